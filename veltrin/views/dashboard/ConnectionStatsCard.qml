import QtQuick
import Veltrin.Views.Dashboard

// The "Connection stats" kind: the connections table card while the wide
// layout is in table mode (the page's slot for the kind says so), else
// the three counts. Each form keeps its own polling; only the shown one
// exists.
Item {
    id: kind

    // Set by the page while its wide layout is in table mode.
    property bool tableMode: false

    objectName: "connectionStatsKind"
    implicitHeight: form.implicitHeight

    Loader {
        id: form
        anchors.fill: parent
        sourceComponent: kind.tableMode ? table : counts
    }
    Component {
        id: counts
        ConnectionCountsCard {}
    }
    Component {
        id: table
        ConnectionsTableCard {}
    }
}

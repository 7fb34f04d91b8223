import QtQuick
import Veltrin.Ui
import Veltrin.Views.Dashboard

// A block inside a card: the colour (default the block colour) in a
// superellipse of `radius`, the content padded; with `tapped` a button
// with the pointer cursor and the focus ring.
FocusScope {
    id: block

    property real radius: 16
    property color color: DashboardStyle.block
    property real padding: 12
    property var tapped: null
    property string semanticLabel: ""
    default property alias content: holder.data
    readonly property bool actionable: typeof tapped === "function"

    function activate() {
        if (!actionable)
            return;
        const call = tapped;
        call();
    }

    implicitWidth: holder.childrenRect.width + 2 * padding
    implicitHeight: holder.childrenRect.height + 2 * padding
    activeFocusOnTab: actionable

    Accessible.role: actionable ? Accessible.Button : Accessible.Grouping
    Accessible.name: semanticLabel
    Accessible.onPressAction: block.activate()
    Accessible.ignored: !visible
    Keys.onSpacePressed: block.activate()
    Keys.onReturnPressed: block.activate()

    SuperellipseShape {
        anchors.fill: parent
        radius: block.radius
        color: block.color
        borderColor: Theme.primary
        borderWidth: block.actionable && block.activeFocus && FocusMovedByKey.moved ? 2 : 0
        SurfaceScope.level: SurfaceScope.Block
    }
    MouseArea {
        objectName: "blockArea"
        anchors.fill: parent
        enabled: block.actionable
        visible: block.actionable
        cursorShape: Qt.PointingHandCursor
        onClicked: block.activate()
    }
    Item {
        id: holder
        x: block.padding
        y: block.padding
        width: block.width - 2 * block.padding
        height: block.height - 2 * block.padding
        SurfaceScope.level: SurfaceScope.Block
    }
}

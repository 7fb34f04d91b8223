import QtQuick
import Veltrin.Views.Dashboard
import Veltrin.Ui

// A section's header in the memory sheet: its title and, at the end, its
// amount ("52.4MB").
Item {
    id: header

    property string title
    property real bytes: 0

    implicitHeight: label.implicitHeight + 32

    Text {
        id: label
        x: 16
        y: 24
        width: header.width - 32 - amount.implicitWidth - 8
        text: header.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Body
    }
    Text {
        id: amount
        objectName: "sectionAmount"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.baseline: label.baseline
        text: DashboardStyle.traffic(header.bytes).replace(" ", "")
        textFormat: Text.PlainText
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Footnote
    }
}

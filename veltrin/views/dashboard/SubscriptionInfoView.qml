import QtQuick
import Veltrin.Ui
import Veltrin.Views.Dashboard

// A subscription in brief: used and total traffic, the expiry date when
// the row has room for it beside the usage, and the usage bar. `info` is
// the map of `subscriptionInfoTexts`; an empty map draws nothing and takes
// no room.
Item {
    id: view

    property var info: ({})
    readonly property bool shown: info.usage !== undefined
    readonly property bool expiryFits: usage.implicitWidth + 12 + expiry.implicitWidth <= width

    visible: shown
    implicitHeight: shown ? usage.implicitHeight + 4 + 4 : 0

    Text {
        id: usage
        objectName: "subscriptionUsage"
        width: view.expiryFits ? view.width - expiry.implicitWidth - 12 : view.width
        text: view.info.usage || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.onSurfaceVariant
        AppText.style: AppText.Subheadline
        AppText.emphasized: true
    }
    Text {
        id: expiry
        objectName: "subscriptionExpiry"
        visible: view.expiryFits
        anchors.right: parent.right
        anchors.baseline: usage.baseline
        text: view.info.expiry || ""
        textFormat: Text.PlainText
        maximumLineCount: 1
        color: Theme.onSurface
        opacity: 0.8
        AppText.style: AppText.Footnote
    }
    Rectangle {
        y: usage.implicitHeight + 4
        width: view.width
        height: 4
        radius: 2
        color: Theme.withOpacity(Theme.primary, 0.15)
        Rectangle {
            objectName: "subscriptionBar"
            width: parent.width * (view.info.progress || 0)
            height: parent.height
            radius: 2
            color: Theme.primary
        }
    }
}

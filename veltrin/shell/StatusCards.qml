import QtQuick
import Veltrin.Shell

// The column of status message cards at the top right, above everything
// else; the content beneath is drawn unchanged.
Item {
    id: cards

    property StatusMessages messages
    property real topOffset: 0

    Column {
        objectName: "statusColumn"
        anchors.right: parent.right
        anchors.rightMargin: 4
        y: cards.topOffset + 8
        width: Math.min(516, cards.width - 8)

        Repeater {
            model: cards.messages
            delegate: MessageCard {}
        }
    }
}

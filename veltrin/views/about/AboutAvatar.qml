import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// One person of the about page: a round picture (the initial on the
// primary container) and the name under it, in a tappable area with a
// focus ring; a tap (or Enter, Space, a screen reader's press) emits
// `opened`, on which the page opens the person's page.
FocusRing {
    id: avatar

    property string name
    property string url
    signal opened

    objectName: "aboutAvatar"
    width: content.width + 8
    height: content.height + 8
    radius: 16
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.description: url
    Accessible.onPressAction: activate()
    Keys.onReturnPressed: activate()
    Keys.onSpacePressed: activate()

    function activate() {
        opened();
    }

    Column {
        id: content
        x: 4
        y: 4
        spacing: 4

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            radius: 28
            color: Theme.primaryContainer
            Text {
                anchors.centerIn: parent
                text: avatar.name.length > 0 ? avatar.name.charAt(0) : ""
                AppText.style: AppText.Title2
                color: Theme.onPrimaryContainer
                Accessible.ignored: true
            }
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: avatar.name
            textFormat: Text.PlainText
            AppText.style: AppText.Caption1
            AppText.emphasized: true
            color: Theme.onSurface
            Accessible.ignored: true
        }
    }
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
    }
    TapHandler {
        onTapped: avatar.activate()
    }
}

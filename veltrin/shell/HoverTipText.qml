import QtQuick
import Veltrin.Shell
import Veltrin.Ui

// A small tooltip below its anchor after a short hover.
Item {
    id: tip

    property bool shown: false
    property string text
    property Item anchor

    visible: opacity > 0
    opacity: shown && delay.fired ? 1 : 0
    z: 1000
    x: anchor ? Math.min(anchor.width / 2 - bubble.width / 2, anchor.width - bubble.width) : 0
    y: anchor ? anchor.height + 4 : 0

    Behavior on opacity {
        NumberAnimation {
            duration: 120
        }
    }

    Timer {
        id: delay
        property bool fired: false
        interval: 500
        running: tip.shown
        onTriggered: fired = true
        onRunningChanged: if (!running) fired = false
    }

    Rectangle {
        id: bubble
        width: label.implicitWidth + 16
        height: label.implicitHeight + 8
        radius: 4
        color: Theme.withOpacity(Theme.onSurface, 0.9)

        Text {
            id: label
            anchors.centerIn: parent
            text: tip.text
            textFormat: Text.PlainText
            color: Theme.surface
            AppText.style: AppText.Caption1
        }
    }
}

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
    }
    // Reset when the hover ends, not when the timer stops: a one-shot timer
    // stops right after it fired, which would hide the tip at once.
    onShownChanged: if (!shown) delay.fired = false

    // Wider texts wrap.
    property real maxWidth: 360

    Rectangle {
        id: bubble
        width: label.width + 16
        height: label.height + 8
        radius: 4
        color: Theme.withOpacity(Theme.onSurface, 0.9)

        Text {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, tip.maxWidth)
            text: tip.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.surface
            AppText.style: AppText.Caption1
        }
    }
}

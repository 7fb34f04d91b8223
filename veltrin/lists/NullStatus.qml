import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Lists

// What a list shows when it has nothing: the picture, a headline, an
// optional explanation and an optional button (any item given as
// `button`), each entering 0, 60, 120 and 120 or 180 ms after the first
// frame by fading in while rising 12 px; the column at most 320 wide,
// 40 % of the free height above it. Compact windows (under 560 high) get a
// 120 px picture and a 12 px gap.
Item {
    id: status

    property string label
    property string description
    property Item button: null
    property int illustration: Illustrations.Data
    readonly property bool compact: (Window.window ? Window.window.height : height) < 560
    readonly property bool entranceSkipped: skipped
    property bool skipped: true

    Component.onCompleted: {
        skipped = EntranceRule.skips(status);
        if (!skipped)
            stagger.forward();
    }

    // One controller for the staggered items: 0..480 ms.
    Controller {
        id: stagger
        duration: 480
        value: 0
    }

    function itemAnimation(delay) {
        if (status.skipped)
            return 1;
        const ms = stagger.value * 480;
        return Math.max(0, Math.min(1, (ms - delay) / 300));
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "nullStatusColumn"
            width: Math.min(320, scroller.width - 64)
            x: (scroller.width - width) / 2
            y: Math.max(24, 24 + (scroller.height - 48 - height) * 0.4)

            FadeSlideEnterTransition {
                anchors.horizontalCenter: parent.horizontalCenter
                animation: status.itemAnimation(0)
                EmptyIllustration {
                    objectName: "picture"
                    illustration: status.illustration
                    size: status.compact ? 120 : 160
                }
            }
            Item {
                width: 1
                height: status.label !== "" ? (status.compact ? 12 : 16) : 0
            }
            FadeSlideEnterTransition {
                width: parent.width
                visible: status.label !== ""
                animation: status.itemAnimation(60)
                Text {
                    objectName: "label"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: status.label
                    color: Theme.onSurface
                    AppText.style: AppText.Headline
                }
            }
            Item {
                width: 1
                height: status.description !== "" ? 8 : 0
            }
            FadeSlideEnterTransition {
                width: parent.width
                visible: status.description !== ""
                animation: status.itemAnimation(120)
                Text {
                    objectName: "description"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: status.description
                    color: Theme.onSurfaceVariant
                    AppText.style: AppText.Subheadline
                }
            }
            Item {
                width: 1
                height: status.button ? 24 : 0
            }
            FadeSlideEnterTransition {
                id: buttonSlot
                anchors.horizontalCenter: parent.horizontalCenter
                visible: status.button !== null
                animation: status.itemAnimation(status.description !== "" ? 180 : 120)
            }
        }
    }

    onButtonChanged: if (button)
        button.parent = buttonSlot
}

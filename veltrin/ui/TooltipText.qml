import QtQuick
import Veltrin.Ui

// Shows the whole text of a text view in a tooltip, on hover (not touch)
// and on long press, only while the text really overflows: elided or cut
// at its maximum number of lines at the width it has now. Put it inside
// the text view it guards:
//   Text { id: t; elide: Text.ElideRight; TooltipText { target: t } }
// The bubble lies over the window's content, below the text (above it when
// there is no room below), kept 8 px from the window's edges.
Item {
    id: root

    property Text target: parent as Text
    readonly property bool overflows: target !== null && target.truncated
    readonly property bool showing: bubble.visible
    property bool pressedLong: false

    anchors.fill: parent

    HoverHandler {
        id: hover
        enabled: root.overflows
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
    }

    TapHandler {
        enabled: root.overflows
        onLongPressed: {
            root.pressedLong = true;
            dismiss.restart();
        }
    }

    Timer {
        id: dismiss
        interval: 1500
        onTriggered: root.pressedLong = false
    }

    function place() {
        const space = bubble.parent;
        const centre = root.mapToItem(space, root.width / 2, root.height / 2);
        bubble.x = Math.max(8, Math.min(centre.x - bubble.width / 2, space.width - bubble.width - 8));
        const below = centre.y + 24;
        bubble.y = below + bubble.height <= space.height - 8 ? below : centre.y - 24 - bubble.height;
    }

    SuperellipseShape {
        id: bubble
        parent: root.Window.window ? root.Window.window.contentItem : root
        visible: root.overflows && (hover.hovered || root.pressedLong)
        z: 1000000
        radius: Theme.components.tooltipRadius
        color: Theme.components.tooltipColor
        width: message.width + 16
        height: Math.max(24, message.height + 8)
        onVisibleChanged: {
            if (visible)
                root.place();
        }

        Text {
            id: message
            anchors.centerIn: parent
            // One line when it fits, wrapped at the window's width otherwise.
            width: Math.min(Math.ceil(oneLine.advanceWidth) + 1, Math.max(0, (bubble.parent ? bubble.parent.width : 0) - 32))
            text: root.target ? root.target.text : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.dark ? "black" : "white"
            AppText.style: AppText.Subheadline
        }

        TextMetrics {
            id: oneLine
            font: message.font
            text: message.text
        }
    }
}

import QtQuick
import Veltrin.Ui
import Veltrin.Dock

// A tooltip bubble over the window's content while a mouse (not touch)
// hovers the parent: `text` (none when empty). Kept 8 px from the window's
// edges, beside the parent in the reading direction.
Item {
    id: tip

    property string text
    readonly property bool showing: bubble.visible

    anchors.fill: parent

    HoverHandler {
        id: hover
        enabled: tip.text !== ""
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
    }

    function place() {
        const space = bubble.parent;
        const rtl = SidebarLayout.rightToLeft;
        const edge = tip.mapToItem(space, rtl ? 0 : tip.width, tip.height / 2);
        const x = rtl ? edge.x - 8 - bubble.width : edge.x + 8;
        bubble.x = Math.max(8, Math.min(x, space.width - bubble.width - 8));
        bubble.y = Math.max(8, Math.min(edge.y - bubble.height / 2, space.height - bubble.height - 8));
    }

    SuperellipseShape {
        id: bubble
        parent: tip.Window.window ? tip.Window.window.contentItem : tip
        visible: tip.text !== "" && hover.hovered
        z: 1000000
        radius: Theme.components.tooltipRadius
        color: Theme.components.tooltipColor
        width: message.implicitWidth + 16
        height: Math.max(24, message.implicitHeight + 8)
        onVisibleChanged: {
            if (visible)
                tip.place();
        }

        Text {
            id: message
            anchors.centerIn: parent
            text: tip.text
            textFormat: Text.PlainText
            color: Theme.dark ? "black" : "white"
            AppText.style: AppText.Subheadline
        }
    }
}

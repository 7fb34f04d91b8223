import QtQuick
import Veltrin.Shell
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind

// The application's own 32-pixel title bar: the whole strip drags the
// window (a double click maximises or restores), with the pin, minimise,
// maximise/restore and close buttons at the end. Their look follows the
// caption's state; the requests go to the caption.
Rectangle {
    id: header

    property WindowCaption caption

    height: 32
    color: Theme.chrome
    // A screen reader meets the strip as the window's title bar.
    Accessible.role: Accessible.TitleBar
    Accessible.name: Window.window ? Window.window.title : ""

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.outlineVariant
    }

    DragHandler {
        target: null
        onActiveChanged: if (active && header.caption) header.caption.startDragging()
    }
    TapHandler {
        onDoubleTapped: if (header.caption) header.caption.toggleMaximized()
    }

    Row {
        objectName: "captionButtons"
        anchors.right: parent.right
        height: parent.height

        Item {
            id: pin
            readonly property bool pinned: header.caption ? header.caption.pinned : false
            width: 32
            height: 32
            Accessible.role: Accessible.Button
            Accessible.name: pinTip.text
            Accessible.onPressAction: if (header.caption) header.caption.togglePin()
            Accessible.ignored: !visible

            Rectangle {
                anchors.centerIn: parent
                width: 28
                height: 28
                radius: 14
                color: pinArea.containsMouse ? Theme.withOpacity(Theme.onSurface, 0.08) : "transparent"
            }
            GlyphIcon {
                anchors.centerIn: parent
                glyph: "pin"
                size: 16
                fill: pin.pinned ? 1 : 0
                color: Theme.onSurface
            }
            MouseArea {
                id: pinArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: if (header.caption) header.caption.togglePin()
            }
            HoverTipText {
                id: pinTip
                shown: pinArea.containsMouse
                text: pin.pinned ? L10n.tr("unpinWindow") : L10n.tr("pinWindow")
                anchor: pin
            }
        }
        CaptionButton {
            tooltip: L10n.tr("minimize")
            onClicked: if (header.caption) header.caption.minimize()
            CaptionIcon {
                anchors.centerIn: parent
                width: 10
                height: 10
                glyph: CaptionIcon.Minimize
            }
        }
        CaptionButton {
            id: maxButton
            readonly property bool restores: header.caption ? header.caption.maximized || header.caption.fullScreen : false
            tooltip: header.caption && header.caption.fullScreen ? L10n.tr("exitFullScreen") : (restores ? L10n.tr("unmaximize") : L10n.tr("maximize"))
            onClicked: if (header.caption) header.caption.toggleMaximized()
            CaptionIcon {
                anchors.centerIn: parent
                width: 10
                height: 10
                glyph: maxButton.restores ? CaptionIcon.Restore : CaptionIcon.Maximize
            }
        }
        CaptionButton {
            id: closeButton
            closeButton: true
            tooltip: L10n.tr("close")
            onClicked: if (header.caption) header.caption.close()
            CaptionIcon {
                anchors.centerIn: parent
                width: 10
                height: 10
                glyph: CaptionIcon.Close
                color: closeButton.alarm ? Theme.role("onError") : Theme.onSurface
            }
        }
    }
}

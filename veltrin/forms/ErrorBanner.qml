import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Forms

// The problem of a form at its top: an info glyph and the text on the
// error container, growing in from the top when a text comes and
// shrinking away when it goes (no height without one).
Item {
    id: banner

    property string text

    readonly property real topMargin: 8
    readonly property real fullHeight: box.implicitHeight + topMargin + 16

    height: text.length > 0 ? fullHeight : 0
    clip: true
    visible: height > 0
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text
    Accessible.ignored: !visible

    Behavior on height {
        NumberAnimation {
            duration: Motion.duration(300)
            easing.type: Easing.OutCubic
        }
    }

    SuperellipseShape {
        id: box
        objectName: "errorBanner"
        y: banner.topMargin
        width: banner.width
        implicitHeight: Math.max(glyph.height, message.implicitHeight) + 32
        height: implicitHeight
        radius: 24
        color: Theme.role("errorContainer")

        GlyphIcon {
            id: glyph
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            glyph: "info"
            size: 20
            color: Theme.role("onErrorContainer")
        }
        Text {
            id: message
            anchors.left: glyph.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: banner.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.role("onErrorContainer")
            AppText.style: AppText.Subheadline
            Accessible.ignored: true
        }
    }
}

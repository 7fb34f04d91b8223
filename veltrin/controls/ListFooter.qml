import QtQuick
import Veltrin.Ui

// A section's footer: the text in the list caption style, left-aligned,
// padded 16, 8, 16, 0 times the adaptive scale (at most 1).
Text {
    id: footer

    property string footerText
    readonly property real scale: Math.min(1, 1 + (Theme.textScale - 1) * 0.5)

    width: parent ? parent.width : implicitWidth
    leftPadding: 16 * scale
    rightPadding: 16 * scale
    topPadding: 8 * scale
    text: footerText
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignLeft
    color: Theme.onSurfaceVariant
    AppText.style: AppText.Caption1
    Accessible.ignored: !visible
}

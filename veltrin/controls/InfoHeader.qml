import QtQuick
import Veltrin.Ui
import Veltrin.Kit

// The header row of a card: an optional glyph, the label (one line, cut
// with an ellipsis) and, at the end, the actions in a row (spacing 4).
// With actions the padding shrinks by 8 above and below and the actions
// stand in a box 16 px higher than the header line.
Item {
    id: header

    property string label
    property string glyph
    default property alias actions: actionRow.data
    readonly property bool hasActions: actionRow.children.length > 0
    readonly property real gap: 8
    readonly property real lineHeight: Math.max(labelText.implicitHeight, glyph.length > 0 ? 24 : 0)

    implicitWidth: 360
    // 16 above and below the line; with actions 8 around their box.
    implicitHeight: lineHeight + 32

    Row {
        id: leading
        x: 16
        width: Math.max(0, header.width - 32 - (header.hasActions ? actionRow.width + 8 : 0))
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        GlyphIcon {
            id: icon
            visible: header.glyph.length > 0
            glyph: header.glyph
            color: Theme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: labelText
            width: leading.width - (icon.visible ? icon.width + leading.spacing : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: header.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            AppText.style: AppText.Headline
            Accessible.role: Accessible.Heading
            Accessible.name: text
            Accessible.ignored: !visible
        }
    }

    Row {
        id: actionRow
        x: header.width - 16 - width
        height: header.lineHeight + 2 * header.gap
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        layoutDirection: Qt.LeftToRight
    }
}

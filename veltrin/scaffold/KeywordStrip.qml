import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Scaffold

// The keyword chips under the bar: a horizontal strip, 16 px at both ends
// and 8 between; each chip's cross deletes its keyword. Keywords are the
// user's text: plain.
ListView {
    id: strip

    property var keywords: []
    // The frame's state (deleteKeyword).
    property var owner

    height: 36
    orientation: ListView.Horizontal
    spacing: 8
    leftMargin: 16
    rightMargin: 16
    clip: true
    model: keywords.map(keyword => ({
                "keyword": keyword,
                "owner": strip.owner,
                "maxWidth": Math.max(0, strip.width - 32)
            }))

    delegate: Item {
        id: chip
        required property var modelData
        objectName: "keyword:" + modelData.keyword
        width: Math.min(label.implicitWidth + 12 + 28, modelData.maxWidth)
        height: 36
        Accessible.role: Accessible.StaticText
        Accessible.name: modelData.keyword

        SuperellipseShape {
            anchors.fill: parent
            radius: 10
            color: (Theme.surface, Theme.surfaceColor(SurfaceScope.raisedLevel))
        }
        Text {
            id: label
            x: 12
            width: chip.width - 12 - 28
            anchors.verticalCenter: parent.verticalCenter
            text: chip.modelData.keyword
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            AppText.style: AppText.Subheadline
        }
        Item {
            objectName: "deleteKeyword"
            x: chip.width - 28
            width: 28
            height: 36
            Accessible.role: Accessible.Button
            Accessible.name: UiLocalizations.close
            Accessible.onPressAction: chip.modelData.owner.deleteKeyword(chip.modelData.keyword)
            GlyphIcon {
                anchors.centerIn: parent
                glyph: BarGlyphs.cross
                size: 16
                color: Theme.onSurfaceVariant
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: chip.modelData.owner.deleteKeyword(chip.modelData.keyword)
            }
        }
    }
}

import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// A card-shaped row that opens further options: the label at the start, a
// trailing text (the owner's, plain) or a chevron at the end; radius 24,
// at least 56 high, 16 px beside and 4 px above and below it.
Item {
    id: more

    property string label
    property string trailing
    property var activated: null

    implicitWidth: 360
    implicitHeight: card.height + 8

    CommonCard {
        id: card
        x: 16
        y: 4
        width: more.width - 32
        height: Math.max(56, labelText.implicitHeight + 20)
        radius: 24
        name: more.label
        activated: more.activated

        Text {
            id: labelText
            x: 16
            width: parent.width - 32 - trailingItem.width - 12
            anchors.verticalCenter: parent.verticalCenter
            text: more.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.onSurface
            AppText.style: AppText.Body
        }
        Item {
            id: trailingItem
            width: more.trailing.length > 0 ? trailingText.implicitWidth : 18
            height: 18
            x: parent.width - 16 - width
            anchors.verticalCenter: parent.verticalCenter
            Text {
                id: trailingText
                anchors.verticalCenter: parent.verticalCenter
                visible: more.trailing.length > 0
                text: more.trailing
                textFormat: Text.PlainText
                maximumLineCount: 1
                color: Theme.onSurfaceVariant
                AppText.style: AppText.Subheadline
            }
            GlyphIcon {
                visible: more.trailing.length === 0
                glyph: "chevronRight"
                size: 18
                color: Theme.onSurfaceVariant
            }
        }
    }
}

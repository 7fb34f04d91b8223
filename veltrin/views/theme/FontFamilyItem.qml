import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Sheets

// Font family: the header, then a card showing "Aa" and the chosen
// family's name (or "Default") drawn in that family; a tap opens the font
// family picker.
Column {
    id: item

    readonly property string family: typeof stored.value === "string" ? stored.value : ""

    width: parent ? parent.width : 360

    function openPicker() {
        Sheets.showSheet(item, picker, {});
    }
    Component {
        id: picker
        FontFamilyView {}
    }

    CellValue {
        id: stored
        cell: "themeSetting"
        field: "fontFamily"
    }

    InfoHeader {
        width: item.width
        label: L10n.tr("fontFamily")
        glyph: "letterA"
    }
    Item {
        width: item.width
        height: card.height + 8
        Rectangle {
            id: card
            objectName: "fontFamilyCard"
            x: 16
            y: 8
            width: parent.width - 32
            height: line.height + 28
            radius: 20
            color: Theme.surfaceColor(SurfaceScope.raisedLevel)
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: L10n.tr("fontFamily") + ", " + name.text
            Accessible.onPressAction: item.openPicker()
            Keys.onSpacePressed: item.openPicker()
            Keys.onReturnPressed: item.openPicker()

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: item.openPicker()
            }

            Row {
                id: line
                x: 16
                y: 14
                width: card.width - 28
                spacing: 12
                // (The theme's font is the chosen family.)
                Text {
                    id: sample
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Aa"
                    AppText.style: AppText.Headline
                    color: Theme.onSurface
                    Accessible.ignored: true
                }
                Text {
                    id: name
                    anchors.verticalCenter: parent.verticalCenter
                    width: line.width - sample.width - chevron.width - 2 * line.spacing
                    text: item.family.length > 0 ? item.family : L10n.tr("defaultText")
                    AppText.style: AppText.Subheadline
                    color: Theme.onSurfaceVariant
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                GlyphIcon {
                    id: chevron
                    anchors.verticalCenter: parent.verticalCenter
                    glyph: "chevronRight"
                    size: 20
                    color: Theme.onSurfaceVariant
                }
            }
        }
    }
}

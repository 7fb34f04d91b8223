import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// One row of the custom profile editor's overview: a glyph, the title, and
// at its end a short text (muted, the accent colour while `active`, the
// error colour while `error`) before a chevron. A tap reports `opened`
// when the row leads somewhere.
ListItem {
    id: sectionRow

    property string glyph
    property string trailingText
    property bool error: false
    property bool active: false
    property var open: null

    kind: open !== null ? ListItem.Open : ListItem.Tap
    opened: open
    // Components reach the row around them (6.4 lints them unbound).
    // qmllint disable unqualified
    leading: Component {
        GlyphIcon {
            glyph: sectionRow.glyph
            color: Theme.onSurfaceVariant
            Accessible.ignored: true
        }
    }
    trailing: Component {
        Row {
            spacing: 8
            Text {
                objectName: "sectionRowText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, sectionRow.width * 0.4)
                text: sectionRow.trailingText
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: sectionRow.error ? Theme.error : sectionRow.active ? (Theme.surface, Theme.role("tertiary")) : Theme.onSurfaceVariant
                AppText.style: AppText.Body
                Accessible.ignored: true
            }
            GlyphIcon {
                visible: sectionRow.open !== null
                anchors.verticalCenter: parent.verticalCenter
                glyph: "chevronRight"
                color: Theme.onSurfaceVariant
                Accessible.ignored: true
            }
        }
    }
    // qmllint enable unqualified
}

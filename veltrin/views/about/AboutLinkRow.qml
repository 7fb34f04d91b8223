import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// One of the about page's links: the glyph on a raised badge, the title,
// the address without its scheme, the open-outside mark; a tap emits
// `opened`, on which the page opens the address (asking first).
ListItem {
    id: link

    property string glyph
    property string url

    signal opened

    objectName: "linkRow"
    subtitle: url.replace(/^[a-z]+:\/\//, "")
    // (The badge reads the row by id.)
    // qmllint disable unqualified
    leading: Component {
        Rectangle {
            width: 40
            height: 40
            radius: 16
            color: Theme.surfaceColor(SurfaceScope.raisedLevel + 1)
            GlyphIcon {
                anchors.centerIn: parent
                glyph: link.glyph
                size: 20
                color: Theme.primary
            }
        }
    }
    // qmllint enable unqualified
    trailing: Component {
        GlyphIcon {
            glyph: "openOutside"
            size: 20
            color: Theme.onSurfaceVariant
        }
    }
    tapped: function () { link.opened(); }
}

import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls

// A group's header in the list: its icon, name and current pick (or its
// server description), a delay test and the fold button. A tap anywhere
// folds or unfolds the group (`toggle`). While it floats pinned above its
// rows, a band of the page's colour behind its upper half hides the cards
// passing under it.
Item {
    id: header

    property string groupName
    property string groupType
    property string icon
    property string subtitle
    property bool unfolded: false
    property bool testing: false
    property bool timeout: false
    property int memberCount: 0
    property string iconStyle: "filled"
    property real floating: 0
    property real lift: 0
    property real coverTop: 0
    property var toggle: null
    property var test: null

    readonly property real adaptive: 1 + (Theme.textScale - 1) * 0.5
    readonly property real radius: 24 * adaptive

    Rectangle {
        visible: header.floating > 0
        y: -header.coverTop
        width: parent.width
        height: header.coverTop + header.height / 2
        color: (Theme.surface, Theme.surfaceColor(SurfaceScope.level))
    }

    CommonCard {
        id: face
        anchors.fill: parent
        radius: header.radius - 4
        glass: false
        name: header.groupName
        activated: function () {
            if (typeof header.toggle === "function")
                header.toggle(header.groupName);
        }
        Accessible.description: header.subtitle

        Row {
            x: 6
            width: parent.width - 12
            height: parent.height
            spacing: 0

            Item {
                id: iconBox
                width: header.iconStyle === "hidden" ? 4 : height + (header.iconStyle === "filled" ? 12 : 12)
                height: parent.height - 12
                anchors.verticalCenter: parent.verticalCenter
                Rectangle {
                    visible: header.iconStyle === "filled"
                    width: parent.height
                    height: parent.height
                    radius: header.radius - 10
                    color: (Theme.surface, Theme.surfaceColor(SurfaceScope.raisedLevel))
                }
                GlyphIcon {
                    visible: header.iconStyle !== "hidden"
                    x: header.iconStyle === "filled" ? 6 * header.adaptive : 2
                    anchors.verticalCenter: parent.verticalCenter
                    size: header.iconStyle === "filled" ? parent.height - 12 * header.adaptive : parent.height
                    glyph: "proxy"
                    color: header.iconStyle === "filled" ? Theme.onSurfaceVariant : Theme.primary
                }
            }
            Column {
                width: parent.width - iconBox.width - actions.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                EmojiText {
                    width: parent.width
                    content: header.groupName
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                    AppText.style: AppText.Callout
                }
                Text {
                    width: parent.width
                    visible: header.subtitle.length > 0
                    text: header.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.weight: Font.DemiBold
                    color: Theme.withOpacity(Theme.onSurface, 0.6)
                    AppText.style: AppText.Caption1
                }
            }
            Row {
                id: actions
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                TonalIconButton {
                    glyph: header.testing ? "refresh" : "bolt"
                    name: header.timeout ? L10n.tr("timeout") + " · " + L10n.tr("delayTest") : L10n.tr("delayTest")
                    activated: header.testing || typeof header.test !== "function" ? null : () => header.test(header.groupName)
                }
                TonalIconButton {
                    glyph: header.unfolded ? "chevronUp" : "chevronDown"
                    name: header.unfolded ? L10n.tr("showLess") : L10n.tr("showMore")
                    activated: () => face.activate()
                }
            }
        }
    }
}

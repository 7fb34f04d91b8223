import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Views.Common

// One member of a group, as the group list places it: the name, a second
// line (server description, type, or the proxy in effect behind a group
// member), the delay and the pick badge, in one of four layouts. A tap
// picks the member (`select`), the delay text tests it (`testDelay`); the
// context menu picks or pins it and copies it into the local proxies.
CommonCard {
    id: card

    property string groupName
    property string groupType
    property string testUrl
    property string description
    property bool pinned: false
    property int delayState: 2
    property string delayText
    property int delayTone: -1
    property string cardType: "standard"
    property bool addable: false
    property var select: null
    property var testDelay: null
    property var addToLocal: null

    readonly property real subheadline: Theme.measure.textHeightOf(AppText.Subheadline)
    readonly property real footnote: Theme.measure.textHeightOf(AppText.Footnote)
    readonly property bool oneline: cardType === "oneline"
    readonly property bool pinnable: groupType === "url-test" || groupType === "fallback"

    objectName: "proxyCard"
    radius: oneline ? 16 : 20
    selectedStroke: true
    glass: false
    activated: function () {
        if (typeof card.select === "function")
            card.select(card.groupName, card.name);
    }
    Accessible.description: card.description

    ContextMenuRegion {
        anchors.fill: parent
        menuItems: {
            const items = [];
            if (card.groupType === "select")
                items.push({
                    "label": L10n.tr("select"),
                    "checked": card.selected,
                    "action": () => card.activate()
                });
            else if (card.pinnable)
                items.push({
                    "label": L10n.tr("preferred"),
                    "checked": card.pinned,
                    "action": () => card.activate()
                });
            if (card.addable && typeof card.addToLocal === "function")
                items.push({
                    "label": L10n.tr("addToLocalProxies"),
                    "action": () => card.addToLocal(card.name)
                });
            return items;
        }
    }

    Item {
        x: 12
        width: card.width - 24
        height: card.height

        Column {
            visible: !card.oneline
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 8

            Item {
                width: parent.width
                height: card.cardType === "compact" ? card.subheadline : 2 * card.subheadline
                EmojiText {
                    width: parent.width - (badge.visible ? badge.width + 6 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    content: card.name
                    elide: Text.ElideRight
                    wrapMode: Text.Wrap
                    maximumLineCount: card.cardType === "compact" ? 1 : 2
                    color: card.foregroundColor
                    AppText.style: AppText.Subheadline
                }
                SelectionBadge {
                    id: badge
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    size: 22
                    visible: card.pinned || card.selected
                    glyph: card.pinned ? "pin" : "check"
                    tonal: card.pinned && !card.selected
                    name: card.pinned ? L10n.tr("preferred") : L10n.tr("select")
                }
            }
            Item {
                width: parent.width
                height: card.footnote
                Text {
                    width: parent.width - (card.cardType === "loose" ? 0 : inlineDelay.width + 8)
                    anchors.verticalCenter: parent.verticalCenter
                    text: card.description
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.withOpacity(card.foregroundColor, 0.7)
                    AppText.style: AppText.Footnote
                }
                ProxyDelayText {
                    id: inlineDelay
                    visible: card.cardType !== "loose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    state: card.delayState
                    text: card.delayText
                    tone: card.delayTone
                    activated: () => card.testDelay(card.groupName, card.name)
                }
            }
            ProxyDelayText {
                visible: card.cardType === "loose"
                state: card.delayState
                text: card.delayText
                tone: card.delayTone
                activated: () => card.testDelay(card.groupName, card.name)
            }
        }

        Row {
            visible: card.oneline
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            spacing: 8
            EmojiText {
                width: parent.width - onelineDelay.width - onelineBadge.width - 16
                anchors.verticalCenter: parent.verticalCenter
                content: card.name
                elide: Text.ElideRight
                maximumLineCount: 1
                color: card.foregroundColor
                AppText.style: AppText.Subheadline
            }
            ProxyDelayText {
                id: onelineDelay
                anchors.verticalCenter: parent.verticalCenter
                state: card.delayState
                text: card.delayText
                tone: card.delayTone
                activated: () => card.testDelay(card.groupName, card.name)
            }
            SelectionBadge {
                id: onelineBadge
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                opacity: card.pinned || card.selected ? 1 : 0
                glyph: card.pinned ? "pin" : "check"
                tonal: card.pinned && !card.selected
                name: card.pinned ? L10n.tr("preferred") : L10n.tr("select")
                Accessible.ignored: opacity === 0 || !visible
            }
        }
    }
}

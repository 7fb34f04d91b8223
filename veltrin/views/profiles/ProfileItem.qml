import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Bind
import Veltrin.Views.Profiles

// One profile's card: its label with the expiry chip, the usage or the
// type under it, the last update (a spinner while it updates) and the
// check of the current profile. A tap makes it current; a secondary click,
// a long press or the menu key opens its menu, which is empty while the
// profile updates. Texts from the profile are plain.
ContextMenuRegion {
    id: item

    required property ProfilesPage profiles
    required property int row
    property string profileType
    property var updated: null

    readonly property bool current: profiles.currentRow === row
    readonly property string label: (profiles.count, profiles.labelAt(row))
    readonly property bool updating: busy.value === true

    // The page's menu entries as popup menu items that act on this row.
    function itemsOf(entries) {
        return entries.map(entry => ({
                    label: entry.label,
                    destructive: entry.destructive,
                    children: entry.children.length > 0 ? itemsOf(entry.children) : undefined,
                    action: entry.children.length > 0 ? undefined : () => item.profiles.act(entry.id, item.row)
                }));
    }

    objectName: "profileCard"
    Accessible.role: Accessible.Grouping
    Accessible.name: label
    Accessible.ignored: !visible
    menuItems: updating ? [] : (profiles.count, profiles.simpleMode, profiles.currentRow, L10n.tr, itemsOf(profiles.menuAt(row)))

    CellValue {
        id: busy
        cell: "isUpdating"
        argument: item.profiles.updatingKeyAt(item.row)
    }
    LastUpdateTimeText {
        id: age
        dateTime: item.updated
        isShort: true
        active: item.visible && item.profileType !== "custom"
    }

    CommonCard {
        id: card
        width: item.width
        height: item.height
        radius: 24
        selected: item.current
        selectedStroke: true
        name: item.label
        activated: () => item.profiles.select(item.row)

        Item {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16

            Column {
                anchors.left: parent.left
                anchors.right: trailing.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                ChipTitle {
                    objectName: "profileLabel"
                    width: parent.width
                    title: item.label
                    expiry: (item.profiles.count, item.profiles.expiryAt(item.row))
                    AppText.style: AppText.Headline
                }
                Text {
                    objectName: "profileSubtitle"
                    width: parent.width
                    text: (item.profiles.count, L10n.tr, item.profiles.subtitleAt(item.row))
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: Theme.withOpacity(card.foregroundColor, 0.8)
                    AppText.style: AppText.Footnote
                }
            }

            Row {
                id: trailing
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                // The spinner and the age cross-fade.
                FadeBox {
                    visible: item.profileType !== "custom"
                    anchors.verticalCenter: parent.verticalCenter
                    width: current ? current.implicitWidth : 0
                    height: 24
                    alignment: Qt.AlignRight | Qt.AlignVCenter
                    key: item.updating
                    sourceComponent: item.updating ? spinner : ageText
                }
                SelectionBadge {
                    visible: item.current
                    anchors.verticalCenter: parent.verticalCenter
                    size: 24
                    glyph: "check"
                    name: item.label
                    // The card itself reads as selected.
                    Accessible.ignored: true
                }
            }
        }
    }

    // Components reach the card around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: spinner
        LoadingRing {
            implicitWidth: 24
            implicitHeight: 24
        }
    }
    Component {
        id: ageText
        Text {
            objectName: "profileUpdated"
            text: age.text
            textFormat: Text.PlainText
            color: Theme.withOpacity(card.foregroundColor, 0.8)
            AppText.style: AppText.Footnote
        }
    }
    // qmllint enable unqualified
}

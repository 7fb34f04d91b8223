import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Scaffold
import Veltrin.Views.Dashboard
import Veltrin.Views.Proxies

// The current profile in a sheet: how many proxy groups, proxies, rules
// and external resources its running configuration has, its subscription's
// usage and expiry, when it was last updated and its extension mode; a
// subscription can be synced from here. Without a current profile the
// sheet is empty. Labels from subscriptions are plain text. Outside simple
// mode the running configuration's external providers follow.
CommonScaffold {
    id: sheet

    readonly property ProfileDetailState detail: detail

    objectName: "profileDetailSheet"
    title: detail.title
    actions: detail.subscription ? [{
            "glyph": "refresh",
            "tooltip": L10n.tr("sync"),
            "isLoading": updating.value === true,
            "onPressed": () => sync.run([detail.profileId])
        }] : []

    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible

    ProfileDetailState {
        id: detail
    }
    CellValue {
        id: updating
        cell: "isUpdating"
        argument: detail.updatingKey
    }
    Command {
        id: sync
        name: "profiles.sync"
    }
    LastUpdateTimeText {
        id: age
        dateTime: detail.lastUpdated
        active: sheet.visible
    }

    Flickable {
        id: scroller
        visible: detail.hasProfile
        anchors.fill: parent
        contentHeight: Math.max(height + 1, content.implicitHeight + BuildContextExtension.contentTopPadding(scroller)
                                + BuildContextExtension.bottomInset(scroller) + 20)
        clip: true

        Column {
            id: content
            x: 16
            y: BuildContextExtension.contentTopPadding(scroller)
            width: scroller.width - 32
            spacing: 0

            // The statistics: two tiles a row, 8 apart.
            Grid {
                id: tiles
                objectName: "profileStats"
                topPadding: 8
                columns: 2
                spacing: 8
                width: parent.width

                Repeater {
                    model: detail.tiles
                    // qmllint disable unqualified
                    delegate: Item {
                        id: tile

                        required property var modelData
                        required property int index
                        // A last tile alone in its row takes the whole row.
                        readonly property bool alone: index === detail.tiles.length - 1 && index % 2 === 0

                        objectName: "stat_" + index
                        width: alone ? tiles.width : (tiles.width - 8) / 2
                        height: column.implicitHeight + 28
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.label + " " + modelData.value
                        Accessible.ignored: !visible

                        SuperellipseShape {
                            anchors.fill: parent
                            radius: 20
                            color: Theme.surfaceColor(SurfaceScope.raisedLevel)
                        }
                        Column {
                            id: column
                            x: 16
                            y: 14
                            width: tile.width - 32
                            spacing: 2
                            Text {
                                objectName: "statValue"
                                text: tile.modelData.value
                                textFormat: Text.PlainText
                                maximumLineCount: 1
                                color: Theme.onSurface
                                AppText.style: AppText.Title2
                                AppText.emphasized: true
                            }
                            Text {
                                width: parent.width
                                text: tile.modelData.label
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                color: Theme.onSurfaceVariant
                                AppText.style: AppText.Footnote
                            }
                        }
                    }
                    // qmllint enable unqualified
                }
            }

            ListSection {
                visible: detail.hasSubscriptionInfo
                width: parent.width
                title: L10n.tr("subscriptionInfo")
                Item {
                    width: parent ? parent.width : 0
                    implicitHeight: info.implicitHeight + 28
                    SubscriptionInfoView {
                        id: info
                        objectName: "subscriptionInfoView"
                        x: 16
                        y: 14
                        width: parent.width - 32
                        info: detail.subscriptionInfo
                    }
                }
            }
            ListSection {
                width: parent.width
                title: L10n.tr("profile")
                ListItem {
                    objectName: "lastUpdatedRow"
                    title: L10n.tr("lastUpdated")
                    trailing: Component {
                        Text {
                            text: age.text // qmllint disable unqualified
                            textFormat: Text.PlainText
                            color: Theme.onSurfaceVariant
                            AppText.style: AppText.Subheadline
                        }
                    }
                }
                ListItem {
                    objectName: "extendModeRow"
                    visible: !detail.custom && !detail.simpleMode
                    title: L10n.tr("extendMode")
                    trailing: Component {
                        Text {
                            text: detail.extendLabel // qmllint disable unqualified
                            textFormat: Text.PlainText
                            color: Theme.onSurfaceVariant
                            AppText.style: AppText.Subheadline
                        }
                    }
                }
            }
            ExternalProvidersSection {
                width: parent.width
                visible: rows.count > 0 && !detail.simpleMode
            }
        }
    }
}

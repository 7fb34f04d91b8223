import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Sheets
import Veltrin.Views.Dashboard
import Veltrin.Views.Connection
import Veltrin.Views.Traffic

// The small form of "Connection stats": the number of live connections
// (asked of the core every 2 seconds), of requests and of DNS queries seen
// since the core's last full setup, side by side. A tile opens its feed's
// page in a sheet.
DashboardCard {
    id: card

    readonly property DashboardConnections live: live
    readonly property var feeds: [L10n.tr("liveConnections"), L10n.tr("recentRequests"), L10n.tr("dnsQueries")]
    readonly property real tileRadius: DashboardLayout.cardRadius(density) - 8

    // The feed's full page in a sheet: the requests and DNS pages open at
    // their end, the connections at the top.
    function openFeed(feed) {
        Sheets.showSnapSheet(card, [connectionsSheet, requestsSheet, dnsSheet][feed], feed === 0 ? 0 : 1.7976931348623157e308);
    }

    objectName: "connectionCountsCard"
    padding: Qt.size(8, 8)
    semanticLabel: L10n.tr("connectionStats")

    DashboardConnections {
        id: live
        host: card
        listWanted: false
    }
    Component {
        id: connectionsSheet
        NestedPagedSheet {
            page: Component {
                ConnectionsView {}
            }
        }
    }
    Component {
        id: requestsSheet
        NestedPagedSheet {
            page: Component {
                RequestsView {}
            }
        }
    }
    Component {
        id: dnsSheet
        NestedPagedSheet {
            page: Component {
                DnsQueriesView {}
            }
        }
    }

    Row {
        id: tiles
        width: parent ? parent.width : 0

        Repeater {
            model: 3
            // qmllint disable unqualified
            delegate: DashboardBlock {
                id: tile

                required property int index

                objectName: "feedTile_" + index
                width: tiles.width / 3
                implicitHeight: column.implicitHeight + 20
                radius: card.tileRadius
                color: hover.hovered ? DashboardStyle.block : "transparent"
                padding: 0
                semanticLabel: card.feeds[index]
                tapped: () => card.openFeed(tile.index)

                HoverHandler {
                    id: hover
                    cursorShape: Qt.PointingHandCursor
                }
                Column {
                    id: column
                    y: 10
                    width: tile.width
                    spacing: 2

                    FeedCount {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(implicitWidth, parent.width - 8)
                        feed: tile.index
                        live: card.live
                        elide: Text.ElideRight
                        color: Theme.onSurface
                        readonly property var figure: DashboardStyle.textStyle(DashboardStyle.Figure, AppText.Title2)
                        AppText.style: figure.slot
                        AppText.emphasized: figure.emphasized
                    }
                    Text {
                        width: Math.min(implicitWidth, parent.width - 8)
                        anchors.horizontalCenter: parent.horizontalCenter
                        readonly property var label: DashboardStyle.textStyle(DashboardStyle.Label)
                        text: card.feeds[tile.index]
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: label.muted ? DashboardStyle.muted : Theme.onSurface
                        font.letterSpacing: label.letterSpacing
                        AppText.style: label.slot
                        AppText.emphasized: label.emphasized
                    }
                }
            }
            // qmllint enable unqualified
        }
    }
}

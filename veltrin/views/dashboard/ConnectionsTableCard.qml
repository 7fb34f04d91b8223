import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard

// The large form of "Connection stats": a tab per feed (live connections,
// recent requests, DNS queries) with its count, over the chosen feed as a
// sortable table of at most 100 rows with resizable columns (widths kept
// per "dashboard.*" table id). The live connections are polled each second
// while their tab shows, else only their number every 2 seconds; the
// requests and DNS tables take their buffer at most once per 300 ms.
DashboardCard {
    id: card

    readonly property ConnectionsTableState table: table
    readonly property real scale: DashboardDensityScope.textScale
    readonly property bool mobile: density === DashboardDensityScope.Mobile
    readonly property bool compact: density === DashboardDensityScope.Compact
    readonly property real tabHeight: (compact ? 32 : 36) * scale
    readonly property real tabInset: radius - (compact ? 32 : 36) / 2
    readonly property real sidePadding: (mobile ? 22 : 20) - 8
    readonly property real rowHeight: (compact ? 32 : 34) * scale
    readonly property real headerHeight: 32 * scale
    readonly property var feeds: [L10n.tr("liveConnections"), L10n.tr("recentRequests"), L10n.tr("dnsQueries")]

    objectName: "connectionsTableCard"
    semanticLabel: L10n.tr("liveConnections")
    padding: Qt.size(sidePadding, tabInset)
    implicitHeight: tabInset + tabHeight + 12 + headerHeight + 3 * rowHeight + 2

    ConnectionsTableState {
        id: table
        host: card
        width: body.width
    }

    Item {
        id: body
        width: parent ? parent.width : 0
        height: card.height - card.tabInset

        // The tabs, then (on the live tab with connections, from 620)
        // the TCP and UDP chips.
        DashboardCappedRow {
            id: strip
            x: card.tabInset - card.sidePadding
            width: body.width - 2 * x
            height: card.tabHeight
            maxTrailingFraction: 0.45
            gap: 8
            leading: Item {
                implicitWidth: tabs.width
                height: card.tabHeight
                Row {
                    id: tabs
                    spacing: 2
                    scale: Math.min(1, parent.width / Math.max(1, implicitWidth))
                    transformOrigin: LayoutMirroring.enabled ? Item.Right : Item.Left
                    Repeater {
                        model: 3
                        // qmllint disable unqualified
                        delegate: DashboardConnectedButton {
                            id: tab
                            required property int index
                            objectName: "feedTab_" + index
                            width: segment.implicitWidth + 28
                            height: card.tabHeight
                            implicitHeight: card.tabHeight
                            selected: table.feed === index
                            first: index === 0
                            last: index === 2
                            outerRadius: card.tabHeight / 2
                            innerRadius: 8
                            color: DashboardStyle.block
                            semanticLabel: card.feeds[index]
                            tapped: () => table.select(tab.index)

                            Row {
                                id: segment
                                anchors.centerIn: parent
                                spacing: 6
                                FeedCount {
                                    anchors.verticalCenter: parent.verticalCenter
                                    feed: tab.index
                                    live: table.connections
                                    color: tab.foreground
                                    AppText.style: AppText.Subheadline
                                    AppText.emphasized: true
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: card.feeds[tab.index]
                                    textFormat: Text.PlainText
                                    maximumLineCount: 1
                                    color: tab.foreground
                                    AppText.style: AppText.Footnote
                                    AppText.emphasized: true
                                }
                            }
                        }
                        // qmllint enable unqualified
                    }
                }
            }
            // Handed over only while shown: the row lays out its trailing
            // part again when it changes.
            trailing: chips.visible ? chips : null
            Row {
                id: chips
                spacing: 8
                visible: table.feed === 0 && table.connections.count > 0 && strip.width >= 620
                DashboardChip {
                    objectName: "tcpChip"
                    label: "TCP " + table.connections.tcpCount
                }
                DashboardChip {
                    objectName: "udpChip"
                    label: "UDP " + table.connections.udpCount
                }
            }
        }

        Item {
            id: tableArea
            y: card.tabHeight + 12
            width: body.width
            height: Math.max(0, body.height - y)

            DashboardTableHeader {
                id: header
                width: parent.width
                height: card.headerHeight
                table: table
            }
            Text {
                objectName: "noData"
                visible: rows.count === 0
                anchors.horizontalCenter: parent.horizontalCenter
                y: header.height + Math.max(0, (tableArea.height - header.height - 24 - height) / 2)
                readonly property var label: DashboardStyle.textStyle(DashboardStyle.Label)
                text: L10n.tr("noData")
                textFormat: Text.PlainText
                color: label.muted ? DashboardStyle.muted : Theme.onSurface
                AppText.style: label.slot
                AppText.emphasized: label.emphasized
            }
            ListView {
                id: rows
                objectName: "tableRows"
                y: header.height
                width: parent.width
                height: tableArea.height - header.height
                clip: true
                visible: count > 0
                topMargin: 2
                model: table.rows
                boundsBehavior: Flickable.StopAtBounds
                reuseItems: true
                // qmllint disable unqualified
                delegate: DashboardTableRow {
                    width: rows.width
                    height: card.rowHeight
                    columns: table.columns
                }
                // qmllint enable unqualified
            }
        }
    }
}

import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Lists
import Veltrin.Bind
import Veltrin.Views.Connection
import Veltrin.Views.Common

// The live connections: polled once a second while the page is active,
// ranked by current speed, searchable and filtered by keyword chips; a
// table from 720 px (sortable, resizable columns kept under the table id
// "connections"), cards below. A record opens its detail sheet; each one
// can be closed, and the bar's action closes them all.
CommonScaffold {
    id: page

    readonly property LiveConnections live: live
    readonly property TrackerTable table: table
    // The columns converted for the engine once per layout, for every row.
    readonly property var columns: table.columns

    objectName: "connectionsPage"
    title: L10n.tr("liveConnections")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    searchHandler: function (text) {
        live.search(text);
    }
    keywordsUpdate: function (keywords) {
        live.updateKeywords(keywords);
    }
    actions: [
        {
            "glyph": "deleteSweep",
            "tooltip": L10n.tr("closeConnections"),
            "onPressed": function () {
                live.closeAll();
            }
        }
    ]

    // The detail shown by the sheet being opened (each sheet keeps its own).
    property var pendingDetail: ({})
    function openDetail(id) {
        const detail = live.detailOf(id);
        if (!detail || !detail.id)
            return;
        page.pendingDetail = detail;
        Sheets.showInSheet(page, detailPage);
    }
    function block(id) {
        live.close(id);
    }
    function keyword(text) {
        page.addKeyword(text);
    }

    LiveConnections {
        id: live
        host: page
        table: table
    }
    TrackerTable {
        id: table
        tableId: "connections"
        live: true
        withAction: true
        width: body.width
        textScale: Theme.textScale
    }
    // Delegates reach the view around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: detailPage
        TrackerInfoDetail {
            title: L10n.tr("details", [L10n.tr("connection")])
            block: page.block
            Component.onCompleted: detail = page.pendingDetail
        }
    }
    // qmllint enable unqualified

    NullStatusSwitcher {
        anchors.fill: parent
        loading: !live.loaded
        isEmpty: live.shownCount === 0
        isSearching: live.searching
        emptyStatus: Component {
            NullStatus {
                label: L10n.tr("nullTip", [L10n.tr("connections")])
            }
        }

        Item {
            id: body
            anchors.fill: parent

            RecordTableHeader {
                id: header
                visible: table.tableShown
                y: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
                table: table
            }

            KeyedAnimatedList {
                id: list
                objectName: "connectionsList"
                anchors.fill: parent
                anchors.topMargin: table.tableShown ? header.y + header.height + 4 : 0
                topMargin: table.tableShown ? 0 : (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(list))
                bottomMargin: (BottomInsetScope.inset, BuildContextExtension.bottomInset(list)) + 16
                clip: table.tableShown
                spacing: table.tableShown ? 0 : 8
                model: live.model
                // Delegates reach the view around them (6.4 lints them unbound).
                // qmllint disable unqualified
                delegate: KeyedRow {
                    id: entry
                    required property int index
                    required property string entryKey
                    required property var metadata
                    required property var chains
                    required property string rule
                    required property string rulePayload
                    required property real upload
                    required property real download
                    required property var uploadSpeed
                    required property var downloadSpeed
                    required property var start

                    // Sized by its form (a row keeps its inset of 8 on each side).
                    Loader {
                        sourceComponent: table.tableShown ? rowForm : cardForm
                    }
                    Component {
                        id: rowForm
                        TrackerInfoTableRow {
                            table: page.table
                            columns: page.columns
                            odd: entry.index % 2 === 1
                            recordId: entry.entryKey
                            metadata: entry.metadata
                            chains: entry.chains
                            rule: entry.rule
                            rulePayload: entry.rulePayload
                            upload: entry.upload
                            download: entry.download
                            uploadSpeed: entry.uploadSpeed
                            downloadSpeed: entry.downloadSpeed
                            start: entry.start
                            readAt: page.live.readAt
                            opened: page.openDetail
                            keyword: page.keyword
                            block: page.block
                        }
                    }
                    Component {
                        id: cardForm
                        TrackerInfoItem {
                            width: entry.width
                            recordId: entry.entryKey
                            metadata: entry.metadata
                            chains: entry.chains
                            rule: entry.rule
                            rulePayload: entry.rulePayload
                            upload: entry.upload
                            download: entry.download
                            uploadSpeed: entry.uploadSpeed
                            downloadSpeed: entry.downloadSpeed
                            start: entry.start
                            readAt: page.live.readAt
                            opened: page.openDetail
                            keyword: page.keyword
                            block: page.block
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}

import QtQuick
import Veltrin.Ui
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Lists
import Veltrin.Bind
import Veltrin.Views.Connection
import Veltrin.Views.Traffic
import Veltrin.Views.Common

// The recent requests, oldest first, followed at the end: a table from
// 720 px (sortable from the bottom up, widths kept under "requests", a time
// column and the amounts moved), cards below. A record opens its detail;
// nothing here closes a connection.
CommonScaffold {
    id: page

    readonly property RequestFeed feed: feed
    readonly property TrackerTable table: table
    readonly property var columns: table.columns

    objectName: "requestsPage"
    title: L10n.tr("recentRequests")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    searchHandler: function (text) {
        feed.search(text);
    }
    keywordsUpdate: function (keywords) {
        feed.updateKeywords(keywords);
    }

    property var pendingDetail: ({})
    function openDetail(id) {
        const detail = feed.detailOf(id);
        if (!detail || !detail.id)
            return;
        page.pendingDetail = detail;
        Sheets.showInSheet(page, detailPage);
    }
    function keyword(text) {
        page.addKeyword(text);
    }

    RequestFeed {
        id: feed
        host: page
        table: table
    }
    TrackerTable {
        id: table
        tableId: "requests"
        live: false
        withAction: false
        width: page.width
        textScale: Theme.textScale
    }
    // qmllint disable unqualified
    Component {
        id: detailPage
        TrackerInfoDetail {
            title: L10n.tr("details", [L10n.tr("request")])
            Component.onCompleted: detail = page.pendingDetail
        }
    }
    // qmllint enable unqualified

    RecordTableHeader {
        id: header
        visible: table.tableShown && body.isEmpty === false
        y: (page.FloatingBarScope.barHeight, BuildContextExtension.contentTopPadding(header))
        z: 1
        table: table
    }

    FeedBody {
        id: body
        anchors.fill: parent
        feed: page.feed
        emptyLabel: L10n.tr("nullTip", [L10n.tr("requests")])
        illustration: Illustrations.Requests
        spacing: table.tableShown ? 0 : 8
        headerHeight: table.tableShown ? header.height + 4 : 0
        // Rows reach the page around them (6.4 lints them unbound).
        // qmllint disable unqualified
        row: Component {
            RequestRow {
                table: page.table
                columns: page.columns
                opened: page.openDetail
                keyword: page.keyword
            }
        }
        // qmllint enable unqualified
    }
}

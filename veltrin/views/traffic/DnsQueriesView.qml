import QtQuick
import Veltrin.Ui
import Veltrin.Scaffold
import Veltrin.Sheets
import Veltrin.Lists
import Veltrin.Bind
import Veltrin.Views.Traffic

// The DNS queries the core reported, oldest first, followed at the end:
// searchable, filtered by a tap on a type or result chip; a query opens
// its detail; the bar's action asks the core to clear its DNS cache.
CommonScaffold {
    id: page

    readonly property DnsFeed feed: feed

    objectName: "dnsPage"
    title: L10n.tr("dnsQueries")
    Accessible.role: Accessible.Pane
    Accessible.name: title
    Accessible.ignored: !visible
    searchHandler: function (text) {
        feed.search(text);
    }
    keywordsUpdate: function (keywords) {
        feed.updateKeywords(keywords);
    }
    actions: [
        {
            "glyph": "broom",
            "tooltip": L10n.tr("clearDnsCache"),
            "onPressed": function () {
                clearing.run([]);
            }
        }
    ]

    property var pendingQuery: ({})
    function openDetail(query) {
        page.pendingQuery = query;
        Sheets.showInSheet(page, detailPage);
    }
    function keyword(text) {
        page.addKeyword(text);
    }

    DnsFeed {
        id: feed
        host: page
    }
    Command {
        id: clearing
        name: "core.clearDnsCache"
    }
    // qmllint disable unqualified
    Component {
        id: detailPage
        DnsQueryDetail {
            Component.onCompleted: query = page.pendingQuery
        }
    }
    // qmllint enable unqualified

    FeedBody {
        anchors.fill: parent
        feed: page.feed
        emptyLabel: L10n.tr("nullTip", [L10n.tr("dnsQueries")])
        illustration: Illustrations.Dns
        // Rows reach the page around them (6.4 lints them unbound).
        // qmllint disable unqualified
        row: Component {
            DnsQueryItem {
                keyword: page.keyword
                opened: page.openDetail
            }
        }
        // qmllint enable unqualified
    }
}

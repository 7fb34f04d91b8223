import QtQuick
import Veltrin.Ui
import Veltrin.Scaffold
import Veltrin.Lists
import Veltrin.Bind
import Veltrin.Views.Traffic

// The log buffer, oldest line first: followed at its end while the reader
// is there, searchable, filtered by a tap on a level chip; the bar's one
// action exports every line of the buffer to a file the user picks.
CommonScaffold {
    id: page

    readonly property LogFeed feed: feed

    objectName: "logsPage"
    title: L10n.tr("logs")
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
            "glyph": "export",
            "tooltip": L10n.tr("exportLogs"),
            "onPressed": function () {
                exporting.run([]);
            }
        }
    ]

    function keyword(text) {
        page.addKeyword(text);
    }

    LogFeed {
        id: feed
        host: page
    }
    Command {
        id: exporting
        name: "logs.export"
    }

    FeedBody {
        anchors.fill: parent
        feed: page.feed
        emptyLabel: L10n.tr("nullTip", [L10n.tr("logs")])
        illustration: Illustrations.Logs
        // Rows reach the page around them (6.4 lints them unbound).
        // qmllint disable unqualified
        row: Component {
            LogItem {
                keyword: page.keyword
            }
        }
        // qmllint enable unqualified
    }
}

import QtQuick
import Veltrin.Kit
import Veltrin.Bind
import Veltrin.Views.Connection
import Veltrin.Views.Traffic

// The connections destination: the live connections and the recent
// requests behind one title menu, the choice kept in the settings
// ("requestFeed"). A feed's page is made the first time it is chosen and
// then kept (its list, sort and scroll survive a switch); only the chosen
// one is active (the live page polls only then), visible and focusable.
Item {
    id: feeds

    readonly property string current: feedSetting.value === "recent" ? "recent" : "live"
    // The feeds shown so far: a page is made once its feed was current.
    property var made: ({})
    readonly property var titleMenuItems: [
        {
            "label": L10n.tr("recentRequests"),
            "checked": feeds.current === "recent",
            "action": function () {
                feeds.choose("recent");
            }
        },
        {
            "label": L10n.tr("liveConnections"),
            "checked": feeds.current === "live",
            "action": function () {
                feeds.choose("live");
            }
        }
    ]

    function choose(feed) {
        if (feed !== feeds.current)
            write.run(["appSetting", "requestFeed", feed]);
    }

    objectName: "connectionFeeds"
    onCurrentChanged: markMade()
    Component.onCompleted: markMade()
    function markMade() {
        if (made[current])
            return;
        const next = Object.assign({}, made);
        next[current] = true;
        made = next;
    }

    CellValue {
        id: feedSetting
        cell: "appSetting"
        field: "requestFeed"
    }
    Command {
        id: write
        name: "settings.write"
    }

    Repeater {
        model: ["recent", "live"]
        // qmllint disable unqualified
        delegate: FocusScope {
            id: slot
            required property string modelData
            readonly property bool shown: feeds.current === modelData
            anchors.fill: parent
            visible: shown
            enabled: shown
            PageActivityScope.active: shown && feeds.PageActivityScope.active
            Loader {
                anchors.fill: parent
                active: feeds.made[slot.modelData] === true
                sourceComponent: slot.modelData === "recent" ? recentPage : livePage
            }
        }
        // qmllint enable unqualified
    }
    // The feeds' pages read the menu entries around them (6.4 lints them unbound).
    // qmllint disable unqualified
    Component {
        id: recentPage
        RequestsView {
            titleMenuItems: feeds.titleMenuItems
        }
    }
    Component {
        id: livePage
        ConnectionsView {
            titleMenuItems: feeds.titleMenuItems
        }
    }
    // qmllint enable unqualified
}

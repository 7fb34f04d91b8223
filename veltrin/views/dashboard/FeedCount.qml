import QtQuick
import Veltrin.Ui
import Veltrin.Views.Dashboard

// A feed's count as the traffic cards show it (grouped digits, compact
// from 100,000): the live connections at once, the requests and DNS
// queries seen at most once per 300 ms, none while the card is hidden.
Text {
    id: count

    // 0 live connections (read from `live`), 1 requests, 2 DNS queries.
    property int feed: 0
    property var live: null
    readonly property real value: feed === 0 ? (live ? live.count : 0) : throttled.count

    text: DashboardStyle.count(value)
    textFormat: Text.PlainText
    maximumLineCount: 1

    ThrottledCount {
        id: throttled
        cell: count.feed === 1 ? "requestCount" : count.feed === 2 ? "dnsQueryCount" : ""
        active: count.visible
    }
}

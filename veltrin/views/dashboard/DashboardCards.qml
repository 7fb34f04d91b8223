pragma Singleton
import QtQuick

// The one-column view of each card kind, by kind name. A card registers
// with one line here (its file in this folder) and sets `built` in its row
// of dashboard_registry.cpp; a kind without a view is skipped by the
// layouts. The page makes one view per kind and keeps it for its life.
QtObject {
    readonly property var files: ({
            "currentOutbound": "CurrentOutboundCard.qml",

            "announcement": "AnnouncementCard.qml",

            "networkSpeed": "NetworkSpeedCard.qml",

            "outboundMode": "OutboundModeCard.qml",

            "vpnButton": "VpnCard.qml",

            "networkTakeover": "NetworkTakeoverCard.qml",

            "serviceStatus": "",

            "profiles": "ProfilesCard.qml",

            "proxyGroups": "",

            "connectionStats": "ConnectionStatsCard.qml",

            "intranetIp": "IntranetIpCard.qml",

            "memoryInfo": "MemoryInfo.qml"
        })

    // The glyph each kind's card header shows (the editor's add rows).
    readonly property var glyphs: ({
            "currentOutbound": "outbound",
            "announcement": "info",
            "networkSpeed": "speedGauge",
            "outboundMode": "outbound",
            "vpnButton": "shield",
            "networkTakeover": "takeover",
            "serviceStatus": "globe",
            "profiles": "navProfiles",
            "proxyGroups": "globe",
            "connectionStats": "swap",
            "intranetIp": "intranet",
            "memoryInfo": "memoryChip"
        })

    // The view's address for a kind ("" when none is built).
    function urlOf(kind) {
        const file = files[kind] || "";
        return file === "" ? "" : Qt.resolvedUrl(file);
    }
}

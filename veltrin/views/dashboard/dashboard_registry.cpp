/*
 * Holds the table of dashboard card kinds and the filters that turn a list of kinds into the cards
 * to show. The table is built once, on first use, and is indexed by the enum value, so its order
 * must follow the enumeration. Lists pass through a platform filter; the placed list then gains
 * the fixed cards and loses unbuilt or repeated kinds. Two helpers convert such lists from and to
 * names.
 */
#include "veltrin/views/dashboard/dashboard_registry.h"

#include "veltrin/views/dashboard/dashboard_layout.h"

namespace veltrin::views {

// One row per kind, in the enumeration's order. A card that lands sets
// its `built` to true (and adds its component to DashboardCards.qml).
const QList<DashboardCardKind> &dashboardCardKinds() {
    using W = DashboardWidget;
    static const QList<DashboardCardKind> kinds{
        {W::currentOutbound, "status", "", "currentOutboundDesc", true},

        {W::announcement, "announcement", "", "", true},

        {W::networkSpeed, "networkSpeed", "", "", true},

        {W::outboundMode, "outboundMode", "", "", true},

        {W::vpnButton, "", "VPN", "", true},

        {W::networkTakeover, "networkTakeover", "", "", true},

        {W::serviceStatus, "serviceStatus", "", "", false},

        {W::profiles, "profile", "", "", true},

        {W::proxyGroups, "proxyGroup", "", "", false},

        {W::connectionStats, "connectionStats", "", "connectionStatsDesc", true},

        {W::intranetIp, "intranetIP", "", "", true},

        {W::memoryInfo, "memoryInfo", "", "memoryInfoDesc", true},
    };
    return kinds;
}

// The enum value is the row index and the row's own kind is not compared, so a row moved or left
// out in the table would return another kind's labels and built flag.
const DashboardCardKind &dashboardCardKind(DashboardWidget kind) { return dashboardCardKinds().at(int(kind)); }

bool dashboardOffers(DashboardWidget kind, SupportPlatform platform) { return platforms(kind).contains(platform); }

QList<DashboardWidget> dashboardPlacedKinds(const QList<DashboardWidget> &cards, SupportPlatform platform,
                                            bool hasAnnouncement, bool providerMode) {
    QList<DashboardWidget> offered;
    for (DashboardWidget card : cards) {
        if (dashboardOffers(card, platform))
            offered.append(card);
    }
    QList<DashboardWidget> placed;
    // The fixed cards join after the platform filter, so they are not tested against the platform
    // here. The first of two equal kinds keeps its place: a, b, a becomes a, b.
    for (DashboardWidget card : withFixedCards(offered, hasAnnouncement, providerMode)) {
        if (dashboardCardKind(card).built && !placed.contains(card))
            placed.append(card);
    }
    return placed;
}

QList<DashboardWidget> wideDashboardWidgetsOf(SupportPlatform platform) {
    using W = DashboardWidget;
    static const QList<W> order{W::currentOutbound, W::networkSpeed,    W::outboundMode, W::networkTakeover,
                                W::vpnButton,       W::intranetIp,      W::profiles,     W::serviceStatus,
                                W::memoryInfo,      W::connectionStats, W::proxyGroups};
    QList<W> offered;
    // The built flag is not looked at here, so serviceStatus stays in the list where the platform
    // offers it; dashboardPlacedKinds is what drops it.
    for (W kind : order) {
        if (dashboardOffers(kind, platform))
            offered.append(kind);
    }
    return offered;
}

QList<DashboardWidget> dashboardKindsOf(const QStringList &names) {
    QList<DashboardWidget> kinds;
    for (const QString &name : names) {
        if (const auto kind = enumFromName<DashboardWidget>(name))
            kinds.append(*kind);
    }
    return kinds;
}

QStringList dashboardNamesOf(const QList<DashboardWidget> &kinds) {
    QStringList names;
    for (DashboardWidget kind : kinds)
        names.append(enumName(kind));
    return names;
}

} // namespace veltrin::views

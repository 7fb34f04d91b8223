#pragma once

// The dashboard's card kinds: each kind's label and description keys, the
// platforms that offer it and whether its view is built. The views
// themselves are named in DashboardCards.qml (kind -> component); a card
// that lands flips `built` here and adds its line there.

#include "veltrin/enum/enums.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace veltrin::views {

struct DashboardCardKind {
    DashboardWidget kind;
    const char *labelKey;       // catalogue key; "" with a fixed label
    const char *fixedLabel;     // the text when not localised, else ""
    const char *descriptionKey; // "" for none
    bool built;
};

// Every kind, in the enumeration's order.
const QList<DashboardCardKind> &dashboardCardKinds();
const DashboardCardKind &dashboardCardKind(DashboardWidget kind);

// Whether `platform` offers the kind.
bool dashboardOffers(DashboardWidget kind, SupportPlatform platform);

// The kinds a layout shows: those offered on `platform`, with the fixed
// cards added (withFixedCards), then those without a built view skipped.
QList<DashboardWidget> dashboardPlacedKinds(const QList<DashboardWidget> &cards, SupportPlatform platform,
                                            bool hasAnnouncement, bool providerMode);

// The wide layout's list while the user has chosen none: status, speed,
// mode, takeover, VPN, intranet IP, profile, services, memory, connection
// stats, proxy groups, less those `platform` does not offer.
QList<DashboardWidget> wideDashboardWidgetsOf(SupportPlatform platform);

// Kinds by their names (unknown names dropped) and back.
QList<DashboardWidget> dashboardKindsOf(const QStringList &names);
QStringList dashboardNamesOf(const QList<DashboardWidget> &kinds);

} // namespace veltrin::views

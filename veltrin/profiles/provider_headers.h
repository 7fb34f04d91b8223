#pragma once

// What a subscription provider says through the response headers of the
// download: title, update interval, links, an announcement, device-limit
// notices and the "orbelith-" family. A profile keeps the relevant headers
// as a map (providerHeadersOf); ProviderHeaders reads them typed, and every
// consumer goes through it instead of the raw map.

#include "veltrin/enum/enums.h"
#include "veltrin/profiles/panel_offers.h"
#include "veltrin/records/values.h"

#include <QSet>
#include <QUrl>

namespace veltrin {

// The headers a profile keeps, under lower-case names, each with its first
// value as received (an empty value included); a header without values is
// skipped, and a later header of the same name replaces an earlier one.
OrderedMap<QString> providerHeadersOf(const QList<std::pair<QString, QStringList>> &responseHeaders);

class ProviderHeaders {
public:
    static constexpr int kAnnouncementLength = 200; // code points
    static constexpr int kMaxFallbackHosts = 5;
    static constexpr qint64 kMaxUpdateIntervalHours = 8784; // 366 days

    ProviderHeaders() = default;
    explicit ProviderHeaders(OrderedMap<QString> headers) : headers_(std::move(headers)) {}

    const OrderedMap<QString> &raw() const { return headers_; }

    // The trimmed value; nothing when missing or blank.
    std::optional<QString> text(const QString &name) const;

    std::optional<QString> title() const;
    std::optional<Duration> updateInterval() const;
    // Links are given only when they are http or https links: nothing
    // else from a provider is opened or fetched.
    std::optional<QString> supportUrl() const;
    std::optional<QString> webPageUrl() const;
    std::optional<QString> fullAnnouncement() const;
    // fullAnnouncement cut to 200 code points plus "…".
    std::optional<QString> announcement() const;
    bool deviceLimitReached() const;
    bool deviceIdUnsupported() const;

    std::optional<QString> serviceName() const;
    std::optional<QString> serviceLogo() const;
    std::optional<QString> serverGroup() const;
    std::optional<LinkOffer> buyPlan() const;
    std::optional<LinkOffer> buyTraffic() const;
    std::optional<PanelBackground> background() const;
    QStringList fallbackHosts() const;
    std::optional<QString> updateManifestUrl() const;
    std::optional<QList<DashboardWidget>> dashboardWidgets() const;
    std::optional<ViewRequest> view() const;
    std::optional<QSet<QString>> appSwitches() const;
    std::optional<QSet<QString>> specials() const;

    bool globalModeAllowed() const;
    bool onlyTun() const;
    bool simpleMode() const;
    bool widgetEditingDenied() const;
    bool oneGroup() const;
    bool providerMode() const;
    bool noVibration() const;
    bool hideIp() const;
    bool noLogo() const;
    bool noService() const;

    // Replacement URLs of the subscription on the fallback hosts, in header
    // order, without repeats of the profile's own or each other's origin.
    // Only http and https replacements are offered.
    QList<QUrl> fallbackUrlsOf(const QUrl &profileUrl) const;

    bool operator==(const ProviderHeaders &other) const { return headers_ == other.headers_; }

private:
    bool flag(const QString &name) const;
    bool special(const char *word) const;

    OrderedMap<QString> headers_;
};

// Base64 text (standard or URL-safe alphabet, padding optional, percent
// escapes of Base64 characters accepted) decoded to well-formed UTF-8.
std::optional<QString> decodeBase64Text(const QString &text);

} // namespace veltrin

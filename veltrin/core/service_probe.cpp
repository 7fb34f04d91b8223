/*
 * Asks the core to test services and to find the outbound IP through a given proxy, then turns the
 * raw replies into typed values. A service check goes out as a list of target ids; reply items are
 * matched back to targets by name and converted one by one. The IP lookup has two steps: the core
 * fetches from a list of source URLs, and the URL in its result later picks the parser for the
 * body. Both steps read the same source list, which is what ties a reply to its format.
 */
#include "veltrin/core/service_probe.h"

#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/config/config_defaults.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/values.h"

#include <array>

namespace veltrin {

VELTRIN_ENUM_TABLE(ServiceTarget, wire(ServiceTarget::disneyPlus, "disney-plus"),
                   wire(ServiceTarget::primeVideo, "prime-video"))

VELTRIN_ENUM_TABLE(ServiceProbeStatus, wire(ServiceProbeStatus::disallowedIsp, "disallowed-isp"),
                   wire(ServiceProbeStatus::unsupportedRegion, "unsupported-region"),
                   wire(ServiceProbeStatus::originalsOnly, "originals-only"),
                   wire(ServiceProbeStatus::comingSoon, "coming-soon"))

namespace {

// Rows are found by position alone, so a new target needs its row at the same place as its
// enumerator. Too few rows still compile and leave null pointers at the end.
struct ServiceLook {
    const char *label; // UTF-8
    const char *icon;
};

// Indexed by ServiceTarget, in declaration order.
constexpr std::array<ServiceLook, EnumMeta<ServiceTarget>::count> kServiceLooks = {{
    {"Google", "google"},
    {"GitHub", "github"},
    {"YouTube", "youtube"},
    {"ChatGPT", "openai"},
    {"Claude", "claude"},
    {"Gemini", "gemini"},
    {"Netflix", "netflix"},
    {"Disney+", "disneyplus"},
    {"Prime Video", "primevideo"},
    {"Spotify", "spotify"},
    {"TikTok", "tiktok"},
    {"Discord", "discord"},
    {"Госуслуги", "gosuslugi"},
    {"Сбербанк", "sberbank"},
    {"VK", "vk"},
    {"Яндекс", "yandex"},
    {"Кинопоиск", "kinopoisk"},
}};

QString nullable(const std::optional<QString> &text) { return text ? *text : QStringLiteral("null"); }

} // namespace

// Labels include Cyrillic text, so they must be decoded as UTF-8; the icon names are plain ASCII,
// for which Latin-1 is enough.
QString serviceTargetLabel(ServiceTarget target) { return QString::fromUtf8(kServiceLooks.at(int(target)).label); }

QString serviceTargetIcon(ServiceTarget target) { return QString::fromLatin1(kServiceLooks.at(int(target)).icon); }

QString serviceTargetIconAsset(ServiceTarget target) {
    return QStringLiteral("assets/images/services/") + serviceTargetIcon(target) + QStringLiteral(".svg");
}

// An id that matches no status becomes failed, so callers get a status for whatever text the core
// sends.
ServiceProbeStatus serviceProbeStatusById(const QString &id) {
    return enumFromWire<ServiceProbeStatus>(id).value_or(ServiceProbeStatus::failed);
}

VELTRIN_RECORD_TABLE_IMPL(ServiceCheck, VELTRIN_SERVICE_CHECK_FIELDS)
VELTRIN_RECORD_COPY_IMPL(ServiceCheck)
VELTRIN_RECORD_VALUE_IMPL(ServiceCheck)

// "ServiceCheck(<status id>, delay: <d>, node: <n>, region: <r>)", absent
// values as null.
QString ServiceCheck::toString() const {
    return QStringLiteral("ServiceCheck(") + serviceProbeStatusId(status()) + QStringLiteral(", delay: ") +
           (delay() ? QString::number(*delay()) : QStringLiteral("null")) + QStringLiteral(", node: ") +
           nullable(node()) + QStringLiteral(", region: ") + nullable(region()) + QStringLiteral(")");
}

// Zero or negative delay and checkedAt, and an empty region, mean "no value" and become nullopt.
// checkedAt arrives in milliseconds and is scaled to microseconds: 1500 becomes 1500000.
ServiceCheck ServiceCheck::of(const ServiceCheckItem &item) {
    return ServiceCheck({
        .status = serviceProbeStatusById(item.status()),
        .delay = item.delay() >= 1 ? std::optional<qint64>(item.delay()) : std::nullopt,
        .chains = item.chains(),
        .region = item.region().isEmpty() ? std::nullopt : std::optional<QString>(item.region()),
        .checkedAt = item.checkedAt() >= 1
                         ? std::optional<DateTime>(DateTime::fromMicrosecondsSinceEpoch(item.checkedAt() * 1000, true))
                         : std::nullopt,
        .coreEpoch = item.coreEpoch(),
        .routeVersion = item.routeVersion(),
        .hits = item.hits(),
    });
}

// The node is the first entry of the chain list; an empty list gives nullopt.
std::optional<QString> ServiceCheck::node() const {
    if (chains().isEmpty())
        return std::nullopt;
    return chains().first();
}

// Puts the known ids first in the given order, dropping unknown and repeated ones, then appends
// the missing targets in enum order. The result holds each target once: {"disney-plus", "x",
// "disney-plus"} gives disneyPlus followed by all the others.
QList<ServiceTarget> orderServiceTargets(const QStringList &orderedIds) {
    QList<ServiceTarget> ordered;
    for (const QString &id : orderedIds) {
        const std::optional<ServiceTarget> target = enumFromWire<ServiceTarget>(id);
        if (target && !ordered.contains(*target))
            ordered.append(*target);
    }
    for (ServiceTarget target : enumValues<ServiceTarget>())
        if (!ordered.contains(target))
            ordered.append(target);
    return ordered;
}

// The core is held by reference and must outlive the task. Items with an unknown name are skipped,
// a repeated name keeps its last item, and a target the core did not answer for is absent from the
// map.
QCoro::Task<QMap<ServiceTarget, ServiceCheck>> checkServices(CoreController &core, QString proxyName,
                                                             QList<ServiceTarget> targets) {
    QStringList names;
    for (ServiceTarget target : targets)
        names.append(serviceTargetId(target));
    // Arguments are built apart: GCC 12 destroys braced temporaries of a
    // co_await expression twice.
    const ServiceCheckParams params({.proxyName = proxyName, .names = names, .timeout = kServiceCheckTimeoutMs});
    auto pendingServiceCheck = core.serviceCheck(params);
    const QList<ServiceCheckItem> items = co_await pendingServiceCheck;
    QMap<ServiceTarget, ServiceCheck> checks;
    for (const ServiceCheckItem &item : items)
        if (const std::optional<ServiceTarget> target = enumFromWire<ServiceTarget>(item.name()))
            checks.insert(*target, ServiceCheck::of(item));
    co_return checks;
}

// Built once on first use and not changed afterwards, so pointers into the list stay valid.
const QList<IpInfoSource> &ipInfoSources() {
    namespace d = configDefaults;
    static const QList<IpInfoSource> sources = {
        {QString::fromLatin1(d::kIpApiUrl), IpInfo::fromIpAPIJson},
        {QString::fromLatin1(d::kIpInfoUrl), IpInfo::fromIpInfoJson},
        {QString::fromLatin1(d::kIpQueryUrl), IpInfo::fromIpQueryJson},
        {QString::fromLatin1(d::kSeeIpUrl), IpInfo::fromSeeIpJson},
        {QString::fromLatin1(d::kIdentMeUrl), IpInfo::fromIdentMeJson},
    };
    return sources;
}

QCoro::Task<std::optional<OutboundIpResult>> lookupOutboundIp(CoreController &core, QString proxyName) {
    QStringList urls;
    for (const IpInfoSource &source : ipInfoSources())
        urls.append(source.url);
    const OutboundIpParams params({.proxyName = proxyName, .urls = urls, .timeout = kOutboundIpTimeoutMs});
    auto pendingOutboundIp = core.outboundIp(params);
    co_return co_await pendingOutboundIp;
}

// Every failure gives nullopt: no result, no body, an unlisted URL, bad JSON or an unexpected
// shape.
std::optional<IpInfo> parseOutboundIp(const std::optional<OutboundIpResult> &result) {
    if (!result || !result->hasBody())
        return std::nullopt;
    // The URL must equal a listed one exactly; an extra trailing slash is enough to find no
    // parser.
    const IpInfoSource *source = nullptr;
    for (const IpInfoSource &candidate : ipInfoSources())
        if (candidate.url == result->url())
            source = &candidate;
    if (!source)
        return std::nullopt;
    Json body;
    try {
        body = parseBoundedJson(result->body().toStdString());
    } catch (const Json::exception &) {
        // Syntax, and numbers past the double range ("1e999", out_of_range).
        return std::nullopt;
    }
    // Valid JSON such as [1] or "text" stops here, so the source parsers are only given objects.
    if (!body.is_object())
        return std::nullopt;
    try {
        return source->parse(body);
    } catch (const FormatError &) {
        return std::nullopt;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

} // namespace veltrin

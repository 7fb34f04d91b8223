#pragma once

// What the dashboard asks the core to probe and how it reads the answers:
// the online services checked through the current route (with the
// statuses the core reports) and the outbound-IP lookup with its five
// IP-information sources.
#include "veltrin/common/enum_support.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/payloads/traffic.h"
#include "veltrin/records/record.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The probed services; the wire name is the service's id, sent to and read
// from the core and kept in the user's ordered list.
VELTRIN_ENUM(ServiceTarget, google, github, youtube, chatgpt, claude, gemini, netflix, disneyPlus, primeVideo, spotify,
             tiktok, discord, gosuslugi, sberbank, vk, yandex, kinopoisk)

inline const QString &serviceTargetId(ServiceTarget target) { return wireName(target); }
// Fixed names, not localised.
QString serviceTargetLabel(ServiceTarget target);
// The stem of the service's badge image.
QString serviceTargetIcon(ServiceTarget target);
// "assets/images/services/<icon>.svg".
QString serviceTargetIconAsset(ServiceTarget target);

// The statuses the core reports; the wire name is the status id.
VELTRIN_ENUM(ServiceProbeStatus, available, unavailable, restricted, disallowedIsp, blocked, unsupportedRegion,
             originalsOnly, comingSoon, timeout, failed)

inline const QString &serviceProbeStatusId(ServiceProbeStatus status) { return wireName(status); }
// The status with that exact id; `failed` for any other text.
ServiceProbeStatus serviceProbeStatusById(const QString &id);

// One service's result as the application keeps it: the delay in
// milliseconds (none below 1), the proxy chain of the request in the core's
// order, the region (none when empty), when it was checked (none below 1),
// the route stamps and hits.
#define VELTRIN_SERVICE_CHECK_FIELDS(F, R)                                                                             \
    F(ServiceProbeStatus, status, ServiceProbeStatus::failed)                                                          \
    F(std::optional<qint64>, delay, std::nullopt)                                                                      \
    F(QStringList, chains, {})                                                                                         \
    F(std::optional<QString>, region, std::nullopt)                                                                    \
    F(std::optional<DateTime>, checkedAt, std::nullopt)                                                                \
    F(qint64, coreEpoch, 0)                                                                                            \
    F(qint64, routeVersion, 0)                                                                                         \
    F(QList<RouteHit>, hits, {})

class ServiceCheck {
    VELTRIN_RECORD(ServiceCheck, VELTRIN_SERVICE_CHECK_FIELDS)
public:
    static ServiceCheck of(const ServiceCheckItem &item);

    // The first entry of the chain.
    std::optional<QString> node() const;
};

// The user's ordered ids first (unknown ids dropped, each service once),
// then every other service in declaration order.
QList<ServiceTarget> orderServiceTargets(const QStringList &orderedIds);

inline constexpr qint64 kServiceCheckTimeoutMs = 10000;
inline constexpr qint64 kOutboundIpTimeoutMs = 6000;

// Asks the core to probe `targets` through `proxyName` ("" while the
// application's traffic is proxied, "DIRECT" otherwise). Services the core
// did not report (or no answer at all) are absent; a failed call raises.
QCoro::Task<QMap<ServiceTarget, ServiceCheck>> checkServices(CoreController &core, QString proxyName,
                                                             QList<ServiceTarget> targets);

// One IP-information source: its URL and the reader of its JSON answer.
struct IpInfoSource {
    QString url;
    std::function<IpInfo(const Json &)> parse;
};
// The five sources, in the order the core tries them.
const QList<IpInfoSource> &ipInfoSources();

// Asks the core which public address traffic through `proxyName` leaves
// from; none when no answer came.
QCoro::Task<std::optional<OutboundIpResult>> lookupOutboundIp(CoreController &core, QString proxyName);

// The address and country of the answer: none for no result, an error, an
// empty body, a URL that is no known source, or a body its source's reader
// cannot read. Raises anything else.
std::optional<IpInfo> parseOutboundIp(const std::optional<OutboundIpResult> &result);

} // namespace veltrin

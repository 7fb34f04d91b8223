#pragma once

// TUN: the application-level switch and adapter settings (`Tun`, held by the
// settings patch), the full TUN override section (`ProfileTun`, held by a
// profile's overrides and as the patch's application-level override) and
// the fifteen overridable TUN keys.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/section_overrides.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

VELTRIN_ENUM(TunOverrideKey, mtu, congestionController, strictRoute, routeAddress, routeExcludeAddress, dnsHijack,
             udpTimeout, disableIcmpForwarding, gso, includeInterface, excludeInterface, includeUid, excludeUid,
             excludeSrcPort, excludeDstPort)
template <> struct IsOverrideKey<TunOverrideKey> : std::true_type {};

using TunOverrideKeys = OrderedSet<TunOverrideKey>;

#define VELTRIN_TUN_RECORD_FIELDS(F, R)                                                                                \
    F(bool, enable, true)                                                                                              \
    F(QString, device, QStringLiteral("Orbelith"))                                                                     \
    F(TunStack, stack, TunStack::mips)                                                                                 \
    F(QStringList, routeAddress, {}, field::key("route-address"))                                                      \
    F(qint64, mtu, 9000)                                                                                               \
    F(QString, congestionController, QStringLiteral("cubic"), field::key("congestion-controller"))                     \
    F(QStringList, routeExcludeAddress, {}, field::key("route-exclude-address"))                                       \
    F(QStringList, includePackage, {}, field::key("include-package"))                                                  \
    F(QStringList, excludePackage, {}, field::key("exclude-package"))

class Tun {
    VELTRIN_RECORD(Tun, VELTRIN_TUN_RECORD_FIELDS)
    VELTRIN_RECORD_JSON(Tun)
public:
    // Tolerant reading ("tun config"): a null value gives the default.
    static Tun safeFormJson(const Json &json);

    // The block the core receives: "enable", "device", "stack" and
    // "auto-route" true, in that order.
    Json coreJson() const;
    // `routeExcludeAddress`, then the private ranges when they bypass TUN.
    QStringList excludedRoutes(bool bypassPrivateRoute) const;
    // True when exclusions swallowed every route (`routes` as given by
    // vpnRouteAddress, tun_routes.h).
    bool excludesEveryRoute(const QStringList &routes, bool bypassPrivateRoute) const;
};

// "0 or less" reads as 9000; anything else is clamped to 1280..65535.
qint64 mtuFromJson(qint64 value);

// The private and special ranges that bypass TUN when the user asks for it.
const QStringList &privateRoutes();

#define VELTRIN_PROFILE_TUN_FIELDS(F, R)                                                                               \
    F(qint64, mtu, 9000)                                                                                               \
    F(QString, congestionController, QStringLiteral("cubic"), field::key("congestion-controller"))                     \
    F(bool, strictRoute, false, field::key("strict-route"))                                                            \
    F(QStringList, routeAddress, {}, field::key("route-address"))                                                      \
    F(QStringList, routeExcludeAddress, {}, field::key("route-exclude-address"))                                       \
    F(QStringList, dnsHijack, (QStringList{QStringLiteral("any:53")}), field::key("dns-hijack"))                       \
    F(qint64, udpTimeout, 300, field::key("udp-timeout"))                                                              \
    F(bool, disableIcmpForwarding, false, field::key("disable-icmp-forwarding"))                                       \
    F(bool, gso, false)                                                                                                \
    F(QStringList, includeInterface, {}, field::key("include-interface"))                                              \
    F(QStringList, excludeInterface, {}, field::key("exclude-interface"))                                              \
    F(QList<qint64>, includeUid, {}, field::key("include-uid"))                                                        \
    F(QList<qint64>, excludeUid, {}, field::key("exclude-uid"))                                                        \
    F(QList<qint64>, excludeSrcPort, {}, field::key("exclude-src-port"))                                               \
    F(QList<qint64>, excludeDstPort, {}, field::key("exclude-dst-port"))

class ProfileTun {
    VELTRIN_RECORD(ProfileTun, VELTRIN_PROFILE_TUN_FIELDS)
    VELTRIN_RECORD_JSON(ProfileTun)
public:
    // Tolerant reading ("tun override").
    static ProfileTun safeFromJson(const Json &json);

    // The overridden keys whose values are not empty, in key order.
    Json overrideJson(const TunOverrideKeys &keys) const;
};

} // namespace veltrin

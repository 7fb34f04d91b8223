/*
 * Reads the TUN settings, brings them into their valid range, and derives what the core and the
 * VPN need from them. Tun::fromJson corrects the MTU and congestion controller after the record
 * reader has run, and safeFormJson wraps it for tolerant reading. coreJson gives a reduced map,
 * while vpnRouteAddress subtracts the excluded routes from the configured ones. ProfileTun holds a
 * profile's override and emits just its chosen keys.
 */
#include "veltrin/config/tun.h"

#include "veltrin/common/cidr.h"
#include "veltrin/config/section_overrides_impl.h"
#include "veltrin/config/tun_routes.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"

#include <algorithm>

namespace veltrin {

VELTRIN_ENUM_TABLE(TunOverrideKey, wire(TunOverrideKey::congestionController, "congestion-controller"),
                   wire(TunOverrideKey::strictRoute, "strict-route"),
                   wire(TunOverrideKey::routeAddress, "route-address"),
                   wire(TunOverrideKey::routeExcludeAddress, "route-exclude-address"),
                   wire(TunOverrideKey::dnsHijack, "dns-hijack"), wire(TunOverrideKey::udpTimeout, "udp-timeout"),
                   wire(TunOverrideKey::disableIcmpForwarding, "disable-icmp-forwarding"),
                   wire(TunOverrideKey::includeInterface, "include-interface"),
                   wire(TunOverrideKey::excludeInterface, "exclude-interface"),
                   wire(TunOverrideKey::includeUid, "include-uid"), wire(TunOverrideKey::excludeUid, "exclude-uid"),
                   wire(TunOverrideKey::excludeSrcPort, "exclude-src-port"),
                   wire(TunOverrideKey::excludeDstPort, "exclude-dst-port"))

VELTRIN_RECORD_IMPL(Tun, VELTRIN_TUN_RECORD_FIELDS)
VELTRIN_RECORD_IMPL(ProfileTun, VELTRIN_PROFILE_TUN_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ProfileTun)

qint64 mtuFromJson(qint64 value) {
    // Zero and negative values mean "not set" and give 9000, while positive ones are clamped: 576
    // becomes 1280 and 70000 becomes 65535.
    if (value <= 0)
        return 9000;
    return std::clamp<qint64>(value, 1280, 65535);
}

const QStringList &privateRoutes() {
    // Beside the private networks the list covers loopback, link-local, multicast and broadcast
    // ranges, for IPv4 and IPv6. It is built once, and callers share it by reference.
    static const QStringList routes{
        QStringLiteral("0.0.0.0/8"),      QStringLiteral("10.0.0.0/8"),         QStringLiteral("127.0.0.0/8"),
        QStringLiteral("169.254.0.0/16"), QStringLiteral("172.16.0.0/12"),      QStringLiteral("192.168.0.0/16"),
        QStringLiteral("224.0.0.0/4"),    QStringLiteral("255.255.255.255/32"), QStringLiteral("fc00::/7"),
        QStringLiteral("fe80::/10"),      QStringLiteral("ff00::/8"),
    };
    return routes;
}

Tun Tun::fromJson(const Json &json) {
    const Tun read = rec::readJson<Tun>(json);
    const qint64 mtu = mtuFromJson(read.mtu());
    const bool noController = read.congestionController().isEmpty();
    // The usual case: nothing needs correcting, so no second record is made.
    if (mtu == read.mtu() && !noController)
        return read;
    Patch patch;
    patch.mtu = mtu;
    if (noController)
        patch.congestionController = QStringLiteral("cubic");
    return read.copyWith(patch);
}

Json Tun::toJson() const { return rec::writeJson(*this); }

Tun Tun::safeFormJson(const Json &json) {
    // Null counts as "nothing stored" and gives the defaults without going through salvaging.
    if (json.is_null())
        return Tun();
    return decodeSalvaging(QStringLiteral("tun config"), json, [](const Json &j) { return Tun::fromJson(j); });
}

Json Tun::coreJson() const {
    const Json full = toJson();
    Json out = Json::object();
    // Indexing const JSON does not add a missing key, so toJson must write these three fields in
    // every case; do not make them omittable.
    out["enable"] = full["enable"];
    out["device"] = full["device"];
    out["stack"] = full["stack"];
    // Fixed here and not taken from the record.
    out["auto-route"] = true;
    return out;
}

QStringList Tun::excludedRoutes(bool bypassPrivateRoute) const {
    // The user's own exclusions come first. Ranges that also appear in the private list are not
    // removed.
    QStringList out = routeExcludeAddress();
    if (bypassPrivateRoute)
        out += privateRoutes();
    return out;
}

bool Tun::excludesEveryRoute(const QStringList &routes, bool bypassPrivateRoute) const {
    // An empty result of vpnRouteAddress has two meanings. With no exclusions it means that no
    // routes were configured; with exclusions it means that nothing was left after subtracting
    // them, and only that case gives true.
    return routes.isEmpty() && !excludedRoutes(bypassPrivateRoute).isEmpty();
}

// `tun` is taken by value so that the coroutine owns it while suspended.
QCoro::Task<QStringList> vpnRouteAddress(Tun tun, bool bypassPrivateRoute) {
    const QStringList excluded = tun.excludedRoutes(bypassPrivateRoute);
    // Exclusions alone are enough to go on: an empty route list with private routes bypassed still
    // reaches the subtraction.
    if (tun.routeAddress().isEmpty() && excluded.isEmpty())
        co_return QStringList();
    auto pendingSubtractCidrsTask = subtractCidrsTask(tun.routeAddress(), excluded);
    co_return co_await pendingSubtractCidrsTask;
}

ProfileTun ProfileTun::safeFromJson(const Json &json) {
    return decodeSalvaging(QStringLiteral("tun override"), json, [](const Json &j) { return ProfileTun::fromJson(j); });
}

// Chosen keys with empty lists or texts are left out, as no keepEmpty set is passed; false and 0
// are kept.
Json ProfileTun::overrideJson(const TunOverrideKeys &keys) const { return overrideJsonOf(toJson(), keys); }

} // namespace veltrin

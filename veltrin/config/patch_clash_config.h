#pragma once

// The user's own core settings, laid over whichever profile is active
// (stored in the settings record under "patchClashConfig"). A change of the
// patch reaches the core by one of two roads: the fields that
// `toUpdateParams` carries go to the running core live; a change anywhere
// else (compared through `setupOnly`) rebuilds the configuration.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/dns.h"
#include "veltrin/config/tun.h"
#include "veltrin/config/update_params.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

// The core's name of a geodata resource: "mmdb", "asn", "geoip", "geosite".
QString geoResourceCoreName(GeoResource resource);

// Geodata download URLs by resource, in insertion order; compares
// regardless of order. Read-only after building: changes give a new map.
class GeoXUrlMap : public KeyedMap<GeoResource, QString> {
public:
    using KeyedMap::KeyedMap;
    GeoXUrlMap() = default;
    // All four resources, each the latest release of the core project's
    // public geodata rule set (config_defaults.h).
    static const GeoXUrlMap &defaults();

    std::optional<QString> value(GeoResource resource) const;
    GeoXUrlMap inserted(GeoResource resource, const QString &url) const;

    // The same entries keyed by the core's names ("mmdb", "geosite", ...).
    OrderedMap<QString> raw() const;
};

using HostsMap = OrderedMap<QString>;

// `geoXUrl` has its own JSON form (keys are the core's resource names), so
// the record's reader and writer handle it beside the machinery.
#define VELTRIN_PATCH_CLASH_CONFIG_FIELDS(F, R)                                                                        \
    F(qint64, mixedPort, 7890, field::key("mixed-port"))                                                               \
    F(qint64, socksPort, 0, field::key("socks-port"))                                                                  \
    F(qint64, port, 0)                                                                                                 \
    F(qint64, redirPort, 0, field::key("redir-port"))                                                                  \
    F(qint64, tproxyPort, 0, field::key("tproxy-port"))                                                                \
    F(Mode, mode, Mode::rule)                                                                                          \
    F(bool, allowLan, false, field::key("allow-lan"))                                                                  \
    F(LogLevel, logLevel, LogLevel::error, field::key("log-level"))                                                    \
    F(bool, ipv6, true)                                                                                                \
    F(FindProcessMode, findProcessMode, FindProcessMode::always, field::key("find-process-mode"))                      \
    F(InterfaceNameMode, interfaceNameMode, InterfaceNameMode::clear, field::key("interface-name-mode"),               \
      field::unknownAsDefault)                                                                                         \
    F(QString, interfaceName, {}, field::key("interface-name"))                                                        \
    F(qint64, keepAliveInterval, 30, field::key("keep-alive-interval"))                                                \
    F(qint64, keepAliveIdle, 15, field::key("keep-alive-idle"))                                                        \
    F(bool, disableKeepAlive, false, field::key("disable-keep-alive"))                                                 \
    F(qint64, routingMark, 0, field::key("routing-mark"))                                                              \
    F(bool, unifiedDelay, true, field::key("unified-delay"))                                                           \
    F(bool, tcpConcurrent, true, field::key("tcp-concurrent"))                                                         \
    F(Tun, tun, {})                                                                                                    \
    F(Dns, dns, {})                                                                                                    \
    F(DnsOverrideKeys, dnsOverrideKeys, {}, field::key("dns-override-keys"))                                           \
    F(ProfileTun, tunOverride, {}, field::key("tun-override"))                                                         \
    F(TunOverrideKeys, tunOverrideKeys, {}, field::key("tun-override-keys"))                                           \
    F(GeoXUrlMap, geoXUrl, GeoXUrlMap::defaults(), field::key("geox-url"))                                             \
    F(GeodataLoader, geodataLoader, GeodataLoader::memconservative, field::key("geodata-loader"))                      \
    F(std::optional<QString>, globalUa, std::nullopt, field::key("global-ua"))                                         \
    F(QString, externalController, {}, field::key("external-controller"))                                              \
    F(QString, secret, {}, field::secret)                                                                              \
    F(HostsMap, hosts, {})                                                                                             \
    F(bool, geoAutoUpdate, false, field::key("geo-auto-update"))                                                       \
    F(qint64, geoUpdateInterval, 24, field::key("geo-update-interval"))

class PatchClashConfig {
    VELTRIN_RECORD(PatchClashConfig, VELTRIN_PATCH_CLASH_CONFIG_FIELDS)
    VELTRIN_RECORD_JSON(PatchClashConfig)
public:
    // The patch with the live fields (those toUpdateParams carries) reset
    // to their defaults: equal `setupOnly` means no rebuild is needed.
    PatchClashConfig setupOnly() const;
    // `authentication`: "user:password" entries; `skipCertVerify`: the
    // opposite of the certificate-check setting.
    UpdateParams toUpdateParams(const QStringList &authentication, bool skipCertVerify) const;
};

// The DNS keys stored patches from before DNS override keys existed are
// read with (they overrode these twenty).
const QStringList &legacyDnsOverrideKeyTexts();

} // namespace veltrin

#pragma once

// The core's DNS section (`Dns` with its `FallbackFilter`), the 32
// overridable DNS keys, the override emit and apply of the section, the
// merge of an override into a configuration's "dns" map, and the splitting
// and joining of nameserver-policy values.
//
// Policy values are held as one text per key, several servers separated by
// ", "; only the JSON handed to the core and to the override editor splits
// them into lists.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/config_defaults.h"
#include "veltrin/config/section_overrides.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

#include <string_view>

namespace veltrin {

// Declaration order is the order of emission and of lookup; it differs
// from the field order of `Dns` on purpose.
VELTRIN_ENUM(DnsOverrideKey, enable, listen, listenRoutingMark, useHosts, useSystemHosts, ipv6, ipv6Timeout,
             respectRules, preferH3, cacheAlgorithm, cacheMaxSize, enhancedMode, fakeIpRange, fakeIpRange6,
             fakeIpFilter, fakeIpFilterMode, fakeIpDisableMapping, fakeIpTtl, defaultNameserver, nameserverPolicy,
             nameserver, fallback, fallbackLazyQuery, proxyServerNameserver, proxyServerNameserverPolicy,
             directNameserver, directNameserverFollowPolicy, fallbackFilterGeoip, fallbackFilterGeoipCode,
             fallbackFilterGeosite, fallbackFilterIpcidr, fallbackFilterDomain)
template <> struct IsOverrideKey<DnsOverrideKey> : std::true_type {};

using DnsOverrideKeys = OrderedSet<DnsOverrideKey>;

// The ten keys an application-level DNS override can carry into a
// subscription or file profile ("listen", "ipv6", "enhanced-mode",
// "fake-ip-filter", "fake-ip-filter-mode", "default-nameserver",
// "nameserver", "fallback", "proxy-server-nameserver", "direct-nameserver").
const DnsOverrideKeys &applicationDnsKeys();

#define VELTRIN_FALLBACK_FILTER_FIELDS(F, R)                                                                           \
    F(bool, geoip, true)                                                                                               \
    F(QString, geoipCode, {}, field::key("geoip-code"))                                                                \
    F(QStringList, geosite, {})                                                                                        \
    F(QStringList, ipcidr, {})                                                                                         \
    F(QStringList, domain, {})

class FallbackFilter {
    VELTRIN_RECORD(FallbackFilter, VELTRIN_FALLBACK_FILTER_FIELDS)
    VELTRIN_RECORD_JSON(FallbackFilter)
};

// Pattern (a domain pattern or a rule-set reference) -> servers, joined by ", ".
using DnsPolicy = OrderedMap<QString>;

#define VELTRIN_DNS_FIELDS(F, R)                                                                                       \
    F(bool, enable, false)                                                                                             \
    F(QString, listen, {})                                                                                             \
    F(qint64, listenRoutingMark, 0, field::key("listen-routing-mark"))                                                 \
    F(bool, preferH3, false, field::key("prefer-h3"))                                                                  \
    F(bool, useHosts, true, field::key("use-hosts"))                                                                   \
    F(bool, useSystemHosts, true, field::key("use-system-hosts"))                                                      \
    F(bool, respectRules, false, field::key("respect-rules"))                                                          \
    F(bool, ipv6, false)                                                                                               \
    F(qint64, ipv6Timeout, 100, field::key("ipv6-timeout"))                                                            \
    F(DnsCacheAlgorithm, cacheAlgorithm, DnsCacheAlgorithm::lru, field::key("cache-algorithm"))                        \
    F(qint64, cacheMaxSize, 4096, field::key("cache-max-size"))                                                        \
    F(QStringList, defaultNameserver, (QStringList{QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1")}),             \
      field::key("default-nameserver"))                                                                                \
    F(DnsMode, enhancedMode, DnsMode::redirHost, field::key("enhanced-mode"))                                          \
    F(QString, fakeIpRange, QStringLiteral("198.18.0.1/16"), field::key("fake-ip-range"))                              \
    F(QString, fakeIpRange6, {}, field::key("fake-ip-range6"))                                                         \
    F(QStringList, fakeIpFilter, configDefaults::fakeIpFilterHosts(), field::key("fake-ip-filter"))                    \
    F(FakeIpFilterMode, fakeIpFilterMode, FakeIpFilterMode::blacklist, field::key("fake-ip-filter-mode"))              \
    F(bool, fakeIpDisableMapping, false, field::key("fake-ip-disable-mapping"))                                        \
    F(qint64, fakeIpTtl, 1, field::key("fake-ip-ttl"))                                                                 \
    F(DnsPolicy, nameserverPolicy, {}, field::key("nameserver-policy"))                                                \
    F(QStringList, nameserver, configDefaults::dnsNameservers())                                                       \
    F(QStringList, fallback, {})                                                                                       \
    F(bool, fallbackLazyQuery, false, field::key("fallback-lazy-query"))                                               \
    F(QStringList, proxyServerNameserver, {}, field::key("proxy-server-nameserver"))                                   \
    F(DnsPolicy, proxyServerNameserverPolicy, {}, field::key("proxy-server-nameserver-policy"))                        \
    F(QStringList, directNameserver, {}, field::key("direct-nameserver"))                                              \
    F(bool, directNameserverFollowPolicy, false, field::key("direct-nameserver-follow-policy"))                        \
    F(FallbackFilter, fallbackFilter, {}, field::key("fallback-filter"))

struct DnsOverrideResult;

class Dns {
    VELTRIN_RECORD(Dns, VELTRIN_DNS_FIELDS)
    VELTRIN_RECORD_JSON(Dns)
public:
    // Tolerant reading ("dns config").
    static Dns safeDnsFromJson(const Json &json);

    // toJson with multi-server policy values split into lists.
    Json overrideReadyJson() const;
    // With `keepEmpty`, every selected key but "nameserver" is emitted even
    // when its value is empty (so an emptied list reaches the core).
    Json overrideJson(const DnsOverrideKeys &keys, bool keepEmpty = false) const;
    std::string overrideYaml(const DnsOverrideKeys &keys) const;
    // YAML typed by the user (label "DNS"). Throws OverrideFormatError,
    // YamlException or the strict reader's error; this record is unchanged.
    DnsOverrideResult applyOverrideYaml(std::string_view text) const;
};

struct DnsOverrideResult {
    Dns dns;
    DnsOverrideKeys keys;
};

// An override laid over a configuration's "dns" map: top-level keys replace
// the base's outright; only "fallback-filter" merges one level deep.
Json mergeDnsOverride(const Json &base, const Json &override);

// Each policy value with two or more servers (separated by runs of ",", " "
// and ";") becomes a list; any other value stays the text it was.
Json splitPolicyServers(const DnsPolicy &policy);
// A map's list values joined with ", ", other values as their text; a value
// that is not a map is given back unchanged.
Json joinPolicyServers(const Json &value);

} // namespace veltrin

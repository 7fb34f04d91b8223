#pragma once

// The core's sniffer section: which protocols the core sniffs to learn a
// connection's domain, and on which ports; its eleven overridable keys (the
// three protocol keys "sniff.HTTP", "sniff.TLS", "sniff.QUIC" override a
// protocol's whole settings) and the merge of an override into a profile's
// own section, in either of the core's two forms.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/section_overrides.h"
#include "veltrin/records/record.h"

#include <string_view>

namespace veltrin {

VELTRIN_ENUM(SnifferOverrideKey, enable, overrideDest, forceDnsMapping, parsePureIp, forceDomain, skipDomain,
             skipSrcAddress, skipDstAddress, sniffHttp, sniffTls, sniffQuic)
template <> struct IsOverrideKey<SnifferOverrideKey> : std::true_type {};

using SnifferOverrideKeys = OrderedSet<SnifferOverrideKey>;

#define VELTRIN_SNIFFER_CONFIG_FIELDS(F, R)                                                                            \
    F(QStringList, ports, {})                                                                                          \
    F(std::optional<bool>, overrideDest, std::nullopt, field::key("override-destination"), field::omitIfAbsent)

// One sniffed protocol. Ports are texts: single ports or ranges ("80",
// "8000-9000"); numbers read from JSON become their decimal text.
class SnifferConfig {
    VELTRIN_RECORD(SnifferConfig, VELTRIN_SNIFFER_CONFIG_FIELDS)
    VELTRIN_RECORD_JSON(SnifferConfig)
};

using SnifferConfigMap = OrderedMap<SnifferConfig>;

#define VELTRIN_SNIFFER_FIELDS(F, R)                                                                                   \
    F(bool, enable, false)                                                                                             \
    F(bool, overrideDest, true, field::key("override-destination"))                                                    \
    F(bool, forceDnsMapping, true, field::key("force-dns-mapping"))                                                    \
    F(bool, parsePureIp, true, field::key("parse-pure-ip"))                                                            \
    F(QStringList, forceDomain, {}, field::key("force-domain"))                                                        \
    F(QStringList, skipDomain, {}, field::key("skip-domain"))                                                          \
    F(QStringList, skipSrcAddress, {}, field::key("skip-src-address"))                                                 \
    F(QStringList, skipDstAddress, {}, field::key("skip-dst-address"))                                                 \
    F(SnifferConfigMap, sniff, {})

struct SnifferOverrideResult;

class Sniffer {
    VELTRIN_RECORD(Sniffer, VELTRIN_SNIFFER_FIELDS)
    VELTRIN_RECORD_JSON(Sniffer)
public:
    // Tolerant reading ("sniffer config").
    static Sniffer safeSnifferFromJson(const Json &json);

    Json overrideJson(const SnifferOverrideKeys &keys) const;
    std::string overrideYaml(const SnifferOverrideKeys &keys) const;
    // YAML typed by the user (label "sniffer"; protocol names under "sniff"
    // are upper-cased). Throws OverrideFormatError, YamlException or the
    // strict reader's error; this record is unchanged.
    SnifferOverrideResult applyOverrideYaml(std::string_view text) const;

    // The settings of a protocol key's protocol (defaults when absent).
    SnifferConfig sniffOf(SnifferOverrideKey key) const;
    // A copy whose protocol of `key` is `config` (appended when absent).
    Sniffer withSniff(SnifferOverrideKey key, const SnifferConfig &config) const;

private:
    // toJson with exactly "HTTP", "TLS" and "QUIC" under "sniff".
    Json overrideReadyJson() const;
};

struct SnifferOverrideResult {
    SnifferOverrideKeys keys;
    Sniffer sniffer;
};

// The profile's sniffer map with an override laid over it. Protocols named
// by the override (compared upper-cased) replace the base's; the base's
// other protocols come first, in either of its forms.
Json mergeSnifferOverride(const Json &base, const Json &override);

// The per-protocol map of a sniffer map: "sniff" when it has entries, else
// the older "sniffing" list with its "port-whitelist".
Json rawSniff(const Json &sniffer);

} // namespace veltrin

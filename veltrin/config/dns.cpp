/*
 * Turns the DNS record into override JSON or YAML for a chosen set of keys, reads edited YAML back
 * into a record, and lays an override over a configuration's "dns" map. The record keeps the
 * servers of a policy entry as one text, while the override form uses lists. Emitting therefore
 * goes through overrideReadyJson, which splits the texts, and applying joins the lists again
 * before the record is decoded. Nothing here changes an existing record; results are returned as
 * new values.
 */
#include "veltrin/config/dns.h"

#include "veltrin/config/section_overrides_impl.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"
#include "veltrin/records/text_form.h"
#include "veltrin/yaml/yaml_writer.h"

#include <QRegularExpression>

namespace veltrin {

// Only keys whose wire name differs from the enumerator are listed; "enable", "listen", "ipv6",
// "nameserver" and "fallback" go by their own names. A dotted name means a key inside the nested
// "fallback-filter" map.
VELTRIN_ENUM_TABLE(
    DnsOverrideKey, wire(DnsOverrideKey::listenRoutingMark, "listen-routing-mark"),
    wire(DnsOverrideKey::useHosts, "use-hosts"), wire(DnsOverrideKey::useSystemHosts, "use-system-hosts"),
    wire(DnsOverrideKey::ipv6Timeout, "ipv6-timeout"), wire(DnsOverrideKey::respectRules, "respect-rules"),
    wire(DnsOverrideKey::preferH3, "prefer-h3"), wire(DnsOverrideKey::cacheAlgorithm, "cache-algorithm"),
    wire(DnsOverrideKey::cacheMaxSize, "cache-max-size"), wire(DnsOverrideKey::enhancedMode, "enhanced-mode"),
    wire(DnsOverrideKey::fakeIpRange, "fake-ip-range"), wire(DnsOverrideKey::fakeIpRange6, "fake-ip-range6"),
    wire(DnsOverrideKey::fakeIpFilter, "fake-ip-filter"), wire(DnsOverrideKey::fakeIpFilterMode, "fake-ip-filter-mode"),
    wire(DnsOverrideKey::fakeIpDisableMapping, "fake-ip-disable-mapping"),
    wire(DnsOverrideKey::fakeIpTtl, "fake-ip-ttl"), wire(DnsOverrideKey::defaultNameserver, "default-nameserver"),
    wire(DnsOverrideKey::nameserverPolicy, "nameserver-policy"),
    wire(DnsOverrideKey::fallbackLazyQuery, "fallback-lazy-query"),
    wire(DnsOverrideKey::proxyServerNameserver, "proxy-server-nameserver"),
    wire(DnsOverrideKey::proxyServerNameserverPolicy, "proxy-server-nameserver-policy"),
    wire(DnsOverrideKey::directNameserver, "direct-nameserver"),
    wire(DnsOverrideKey::directNameserverFollowPolicy, "direct-nameserver-follow-policy"),
    wire(DnsOverrideKey::fallbackFilterGeoip, "fallback-filter.geoip"),
    wire(DnsOverrideKey::fallbackFilterGeoipCode, "fallback-filter.geoip-code"),
    wire(DnsOverrideKey::fallbackFilterGeosite, "fallback-filter.geosite"),
    wire(DnsOverrideKey::fallbackFilterIpcidr, "fallback-filter.ipcidr"),
    wire(DnsOverrideKey::fallbackFilterDomain, "fallback-filter.domain"))

VELTRIN_RECORD_IMPL(FallbackFilter, VELTRIN_FALLBACK_FILTER_FIELDS)
VELTRIN_RECORD_JSON_IMPL(FallbackFilter)
VELTRIN_RECORD_IMPL(Dns, VELTRIN_DNS_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Dns)

const DnsOverrideKeys &applicationDnsKeys() {
    static const DnsOverrideKeys keys{DnsOverrideKey::listen,
                                      DnsOverrideKey::ipv6,
                                      DnsOverrideKey::enhancedMode,
                                      DnsOverrideKey::fakeIpFilter,
                                      DnsOverrideKey::fakeIpFilterMode,
                                      DnsOverrideKey::defaultNameserver,
                                      DnsOverrideKey::nameserver,
                                      DnsOverrideKey::fallback,
                                      DnsOverrideKey::proxyServerNameserver,
                                      DnsOverrideKey::directNameserver};
    return keys;
}

Dns Dns::safeDnsFromJson(const Json &json) {
    return decodeSalvaging(QStringLiteral("dns config"), json, [](const Json &j) { return Dns::fromJson(j); });
}

Json Dns::overrideReadyJson() const {
    Json json = toJson();
    // toJson writes each policy entry as a single text, so both policy maps are replaced here; a
    // policy field added later needs the same step here and its inverse in applyOverrideYaml.
    json["nameserver-policy"] = splitPolicyServers(nameserverPolicy());
    json["proxy-server-nameserver-policy"] = splitPolicyServers(proxyServerNameserverPolicy());
    return json;
}

Json Dns::overrideJson(const DnsOverrideKeys &keys, bool keepEmpty) const {
    DnsOverrideKeys kept;
    if (keepEmpty)
        kept = keys.removed(DnsOverrideKey::nameserver);
    return overrideJsonOf(overrideReadyJson(), keys, kept);
}

std::string Dns::overrideYaml(const DnsOverrideKeys &keys) const { return writeYaml(overrideJson(keys)); }

DnsOverrideResult Dns::applyOverrideYaml(std::string_view text) const {
    // Starting from the split form gives the policy maps the same shape as in the YAML that
    // overrideYaml emits.
    Json json = overrideReadyJson();
    const auto keys = applyOverrideYamlOf<DnsOverrideKey>(text, json, QStringLiteral("DNS"));
    // Without a key set there is nothing to apply: the caller gets an equal record and no keys.
    if (!keys)
        return {*this, {}};
    // Must run before fromJson, since a policy field holds one text per pattern and the JSON still
    // carries lists, even for entries the user did not touch.
    json["nameserver-policy"] = joinPolicyServers(json["nameserver-policy"]);
    json["proxy-server-nameserver-policy"] = joinPolicyServers(json["proxy-server-nameserver-policy"]);
    return {Dns::fromJson(json), *keys};
}

Json mergeDnsOverride(const Json &base, const Json &override) {
    // A base that is not a map counts as empty, so the result then holds the override's keys
    // alone.
    Json out = base.is_object() ? base : Json::object();
    for (auto it = override.begin(); it != override.end(); ++it) {
        if (it.key() == "fallback-filter" && it.value().is_object()) {
            const auto own = out.find("fallback-filter");
            // Merging needs a map on both sides; otherwise control falls through to the plain
            // replacement below. With base {geoip: true, ipcidr: [a]} and override {geoip: false},
            // the result is {geoip: false, ipcidr: [a]}.
            if (own != out.end() && own->is_object()) {
                Json merged = *own;
                for (auto f = it.value().begin(); f != it.value().end(); ++f)
                    merged[f.key()] = f.value();
                *own = std::move(merged);
                continue;
            }
        }
        out[it.key()] = it.value();
    }
    return out;
}

Json splitPolicyServers(const DnsPolicy &policy) {
    static const QRegularExpression separators(QStringLiteral("[, ;]+"));
    Json out = Json::object();
    for (const auto &[pattern, servers] : policy) {
        const QStringList pieces = servers.split(separators, Qt::SkipEmptyParts);
        // "a, b;c" gives three pieces and becomes a list. With one piece or none the original text
        // is stored, not the piece, so an empty value stays empty.
        if (pieces.size() >= 2) {
            Json list = Json::array();
            for (const QString &piece : pieces)
                list.push_back(piece.toStdString());
            out[pattern.toStdString()] = std::move(list);
        } else {
            out[pattern.toStdString()] = servers.toStdString();
        }
    }
    return out;
}

Json joinPolicyServers(const Json &value) {
    if (!value.is_object())
        return value;
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_array()) {
            // Scalars become text too, because the policy map of the record holds only texts.
            out[it.key()] = coreTextForm(it.value());
            continue;
        }
        std::string joined;
        bool first = true;
        for (const Json &server : it.value()) {
            // The flag, rather than a test for empty text, keeps the separator even after an empty
            // first server. ["a", "b"] gives "a, b", a one-element list gives its bare text and an
            // empty list gives "".
            if (!first)
                joined += ", ";
            first = false;
            joined += coreTextForm(server);
        }
        out[it.key()] = joined;
    }
    return out;
}

} // namespace veltrin

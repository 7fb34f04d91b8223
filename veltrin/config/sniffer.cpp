/*
 * Reads and writes the sniffer section and merges overrides into a profile's own sniffer map. For
 * overriding, overrideReadyJson first builds JSON in which the three protocols are present;
 * overrideJson picks the chosen keys from it, and applyOverrideYaml writes typed YAML into it and
 * reads the result back as a new record. mergeSnifferOverride works on plain JSON and relies on
 * rawSniff to bring the older list form into a map per protocol. The Sniffer methods return new
 * values and leave the record as it was.
 */
#include "veltrin/config/sniffer.h"

#include "veltrin/config/section_overrides_impl.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"
#include "veltrin/records/text_form.h"
#include "veltrin/yaml/yaml_writer.h"

namespace veltrin {

// The text after the dot doubles as the key into the `sniff` map (see sniffOf), so renaming it
// here also changes which stored protocol is found.
VELTRIN_ENUM_TABLE(SnifferOverrideKey, wire(SnifferOverrideKey::overrideDest, "override-destination"),
                   wire(SnifferOverrideKey::forceDnsMapping, "force-dns-mapping"),
                   wire(SnifferOverrideKey::parsePureIp, "parse-pure-ip"),
                   wire(SnifferOverrideKey::forceDomain, "force-domain"),
                   wire(SnifferOverrideKey::skipDomain, "skip-domain"),
                   wire(SnifferOverrideKey::skipSrcAddress, "skip-src-address"),
                   wire(SnifferOverrideKey::skipDstAddress, "skip-dst-address"),
                   wire(SnifferOverrideKey::sniffHttp, "sniff.HTTP"), wire(SnifferOverrideKey::sniffTls, "sniff.TLS"),
                   wire(SnifferOverrideKey::sniffQuic, "sniff.QUIC"))

VELTRIN_RECORD_IMPL(SnifferConfig, VELTRIN_SNIFFER_CONFIG_FIELDS)
VELTRIN_RECORD_IMPL(Sniffer, VELTRIN_SNIFFER_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Sniffer)

namespace {

std::string upper(const std::string &text) { return QString::fromStdString(text).toUpper().toStdString(); }

const SnifferOverrideKey kProtocolKeys[] = {SnifferOverrideKey::sniffHttp, SnifferOverrideKey::sniffTls,
                                            SnifferOverrideKey::sniffQuic};

} // namespace

SnifferConfig SnifferConfig::fromJson(const Json &json) {
    // The end iterator stands for "no ports", also when the JSON is no object. Such input, or
    // ports that are no list, goes to the record reader as it is.
    const auto ports = json.is_object() ? json.find("ports") : json.end();
    if (ports == json.end() || !ports->is_array())
        return rec::readJson<SnifferConfig>(json);
    // Ports written as numbers ("80") and as texts ("8000-9000") both read
    // as texts.
    Json copy = json;
    Json &list = copy["ports"];
    // The list [80, "8000-9000"] becomes ["80", "8000-9000"], since the field holds texts only.
    for (Json &element : list)
        element = coreTextForm(element);
    return rec::readJson<SnifferConfig>(copy);
}

Json SnifferConfig::toJson() const { return rec::writeJson(*this); }

Sniffer Sniffer::safeSnifferFromJson(const Json &json) {
    return decodeSalvaging(QStringLiteral("sniffer config"), json, [](const Json &j) { return Sniffer::fromJson(j); });
}

Json Sniffer::overrideReadyJson() const {
    Json json = toJson();
    Json protocols = Json::object();
    // An absent protocol is written with default settings; otherwise emitKeys would give null for
    // its key. Replacing "sniff" as a whole also drops any protocol outside these three.
    for (SnifferOverrideKey key : kProtocolKeys)
        protocols[fieldOf(key).toStdString()] = sniffOf(key).toJson();
    json["sniff"] = std::move(protocols);
    return json;
}

// No keepEmpty set is passed, so a chosen key with an empty list, such as "force-domain", is left
// out of the result.
Json Sniffer::overrideJson(const SnifferOverrideKeys &keys) const { return overrideJsonOf(overrideReadyJson(), keys); }

std::string Sniffer::overrideYaml(const SnifferOverrideKeys &keys) const { return writeYaml(overrideJson(keys)); }

SnifferOverrideResult Sniffer::applyOverrideYaml(std::string_view text) const {
    Json json = overrideReadyJson();
    // A protocol's value is replaced whole, not merged: "sniff: {http: {ports: [80]}}" touches
    // "sniff.HTTP" and discards an override-destination stored there.
    const auto keys = applyOverrideYamlOf<SnifferOverrideKey>(
        text, json, QStringLiteral("sniffer"), [](const QString &name) { return std::optional(name.toUpper()); });
    // Without a document value the record comes back whole, including protocols that
    // overrideReadyJson would have dropped.
    if (!keys)
        return {{}, *this};
    return {*keys, Sniffer::fromJson(json)};
}

SnifferConfig Sniffer::sniffOf(SnifferOverrideKey key) const { return sniff().value(fieldOf(key), SnifferConfig()); }

Sniffer Sniffer::withSniff(SnifferOverrideKey key, const SnifferConfig &config) const {
    return copyWith({.sniff = sniff().inserted(fieldOf(key), config)});
}

Json rawSniff(const Json &sniffer) {
    if (sniffer.is_object()) {
        const auto sniff = sniffer.find("sniff");
        // An empty "sniff" does not hide the older form, which is tried next.
        if (sniff != sniffer.end() && sniff->is_object() && !sniff->empty())
            return *sniff;
    }
    const auto sniffing = sniffer.is_object() ? sniffer.find("sniffing") : sniffer.end();
    if (sniffing == sniffer.end() || !sniffing->is_array())
        return Json::object();
    const auto whitelist = sniffer.find("port-whitelist");
    Json out = Json::object();
    for (const Json &protocol : *sniffing) {
        Json entry = Json::object();
        // The one whitelist applies to each listed protocol: "sniffing" [tls, http] with
        // "port-whitelist" [443] gives TLS and HTTP entries that both hold ports [443]. Without a
        // whitelist the entries are empty maps.
        if (whitelist != sniffer.end() && whitelist->is_array())
            entry["ports"] = *whitelist;
        const std::string name = upper(coreTextForm(protocol));
        out[name] = std::move(entry); // a name listed twice keeps its place
    }
    return out;
}

Json mergeSnifferOverride(const Json &base, const Json &override) {
    Json out = base.is_object() ? base : Json::object();
    for (auto it = override.begin(); it != override.end(); ++it) {
        // Other keys replace the base's value outright, lists included; only a "sniff" map is
        // merged protocol by protocol.
        if (it.key() != "sniff" || !it.value().is_object()) {
            out[it.key()] = it.value();
            continue;
        }
        QStringList overridden;
        for (auto p = it.value().begin(); p != it.value().end(); ++p)
            overridden.append(QString::fromStdString(p.key()).toUpper());
        Json merged = Json::object();
        // The older form is converted only here, when the override brings a "sniff" map; otherwise
        // "sniffing" passes through unchanged.
        const Json own = rawSniff(base);
        for (auto p = own.begin(); p != own.end(); ++p) {
            // With a base of "http" and "TLS" and an override of "HTTP", "http" is dropped, so the
            // result holds "TLS" and the override's "HTTP" instead of two spellings of one
            // protocol.
            if (!overridden.contains(QString::fromStdString(p.key()).toUpper()))
                merged[p.key()] = p.value();
        }
        for (auto p = it.value().begin(); p != it.value().end(); ++p)
            merged[p.key()] = p.value();
        out["sniff"] = std::move(merged);
    }
    return out;
}

} // namespace veltrin

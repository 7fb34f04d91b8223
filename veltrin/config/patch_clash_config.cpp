/*
 * Turns stored JSON into the user's core settings and back, and derives the two views that decide
 * how a change reaches the core. Reading works on a copy of the JSON: older forms are rewritten
 * first, then the key lists are narrowed, then the sections are decoded one by one, and the
 * record's reader takes the rest. The decoded sections are laid over its result at the end. The
 * geodata URLs have their own conversion in both directions.
 */
#include "veltrin/config/patch_clash_config.h"

#include "veltrin/config/config_defaults.h"
#include "veltrin/config/section_overrides_impl.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(PatchClashConfig, VELTRIN_PATCH_CLASH_CONFIG_FIELDS)

// ------------------------------------------------------------- geodata map

QString geoResourceCoreName(GeoResource resource) {
    switch (resource) {
    case GeoResource::MMDB:
        return QStringLiteral("mmdb");
    case GeoResource::ASN:
        return QStringLiteral("asn");
    case GeoResource::GEOIP:
        return QStringLiteral("geoip");
    case GeoResource::GEOSITE:
        return QStringLiteral("geosite");
    }
    // A resource not handled above gets an empty name, so a new enumerator needs a case here and a
    // URL in `defaults`.
    return {};
}

const GeoXUrlMap &GeoXUrlMap::defaults() {
    // Built once, on the first call, and shared by reference afterwards.
    static const GeoXUrlMap map{
        {GeoResource::MMDB, configDefaults::geodataUrl(QStringLiteral("geoip.metadb"))},
        {GeoResource::ASN, configDefaults::geodataUrl(QStringLiteral("GeoLite2-ASN.mmdb"))},
        {GeoResource::GEOIP, configDefaults::geodataUrl(QStringLiteral("geoip.dat"))},
        {GeoResource::GEOSITE, configDefaults::geodataUrl(QStringLiteral("geosite.dat"))},
    };
    return map;
}

std::optional<QString> GeoXUrlMap::value(GeoResource resource) const {
    const QString *url = find(resource);
    return url ? std::optional<QString>(*url) : std::nullopt;
}

GeoXUrlMap GeoXUrlMap::inserted(GeoResource resource, const QString &url) const {
    GeoXUrlMap copy = *this;
    copy.set(resource, url);
    return copy;
}

OrderedMap<QString> GeoXUrlMap::raw() const {
    QList<OrderedMap<QString>::Entry> out;
    out.reserve(entries_.size());
    for (const Entry &e : entries_)
        out.append({geoResourceCoreName(e.first), e.second});
    return OrderedMap<QString>(out);
}

// ------------------------------------------------------------ legacy forms

const QStringList &legacyDnsOverrideKeyTexts() {
    static const QStringList keys{
        QStringLiteral("enable"),
        QStringLiteral("listen"),
        QStringLiteral("use-hosts"),
        QStringLiteral("use-system-hosts"),
        QStringLiteral("ipv6"),
        QStringLiteral("respect-rules"),
        QStringLiteral("prefer-h3"),
        QStringLiteral("enhanced-mode"),
        QStringLiteral("fake-ip-range"),
        QStringLiteral("fake-ip-filter"),
        QStringLiteral("default-nameserver"),
        QStringLiteral("nameserver-policy"),
        QStringLiteral("nameserver"),
        QStringLiteral("fallback"),
        QStringLiteral("proxy-server-nameserver"),
        QStringLiteral("fallback-filter.geoip"),
        QStringLiteral("fallback-filter.geoip-code"),
        QStringLiteral("fallback-filter.geosite"),
        QStringLiteral("fallback-filter.ipcidr"),
        QStringLiteral("fallback-filter.domain"),
    };
    return keys;
}

namespace {

// Patches from before DNS override keys existed overrode a fixed set of
// DNS keys whenever they held a "dns" section.
void withLegacyDnsOverrideKeys(Json &map) {
    // A key list that is present, even an empty one, marks a newer patch and must not be widened
    // to the twenty keys.
    if (map.contains("dns-override-keys") || !map.contains("dns"))
        return;
    map["dns-override-keys"] = rec::writeValue(legacyDnsOverrideKeyTexts());
}

// Patches whose "tun" still held the values that now live in the TUN
// override: rebuild the override and its keys from "tun". Gives the Tun it
// read, so that "tun" is salvaged (and a damage logged) only once.
std::optional<Tun> withLegacyTunOverride(Json &map) {
    if (map.contains("tun-override-keys"))
        return std::nullopt;
    const auto raw = map.find("tun");
    if (raw == map.end() || !raw->is_object())
        return std::nullopt;
    const Tun tun = Tun::safeFormJson(*raw);
    // Looked up in the raw JSON, not through `tun`. Only a boolean true counts: a missing entry or
    // the text "true" gives false.
    const auto strict = raw->find("strict-route");
    const bool strictRoute = strict != raw->end() && strict->is_boolean() && strict->get<bool>();
    const ProfileTun tunOverride({.mtu = tun.mtu(),
                                  .congestionController = tun.congestionController(),
                                  .strictRoute = strictRoute,
                                  .routeAddress = tun.routeAddress(),
                                  .routeExcludeAddress = tun.routeExcludeAddress()});
    QStringList keys;
    // A value becomes an override only where it differs from the plain one tested here. With mtu
    // 1500, "cubic", strict-route true and both route lists empty, the keys are "mtu" and
    // "strict-route".
    if (tun.mtu() != 9000)
        keys.append(QStringLiteral("mtu"));
    if (tun.congestionController() != u"cubic")
        keys.append(QStringLiteral("congestion-controller"));
    if (strictRoute)
        keys.append(QStringLiteral("strict-route"));
    if (!tun.routeAddress().isEmpty())
        keys.append(QStringLiteral("route-address"));
    if (!tun.routeExcludeAddress().isEmpty())
        keys.append(QStringLiteral("route-exclude-address"));
    // All five values are stored, also those without a key. The key list is written even when
    // empty, so the map counts as converted from here on.
    map["tun-override"] = tunOverride.toJson();
    map["tun-override-keys"] = rec::writeValue(keys);
    return tun;
}

// Null stands for the default URLs, while an empty object gives an empty map. One value that is
// not a text fails the whole map.
GeoXUrlMap geoXUrlFromJson(const Json &json) {
    if (json.is_null())
        return GeoXUrlMap::defaults();
    if (!json.is_object())
        rec::throwWrongKind("an object", json);
    QList<GeoXUrlMap::Entry> entries;
    for (auto it = json.begin(); it != json.end(); ++it) {
        const GeoResource resource = geoResourceFromJson(QString::fromStdString(it.key()));
        if (!it.value().is_string())
            rec::throwWrongKindAt(it.key(), "a text", it.value());
        entries.append({resource, QString::fromStdString(it.value().get<std::string>())});
    }
    return GeoXUrlMap(entries);
}

} // namespace

PatchClashConfig PatchClashConfig::fromJson(const Json &json) {
    if (!json.is_object())
        return rec::readJson<PatchClashConfig>(json); // fails with the machinery's text
    Json map = json;
    // Both steps act only when a key list is missing, and the lists they add are narrowed below
    // like stored ones, so they have to run first.
    withLegacyDnsOverrideKeys(map);
    std::optional<Tun> tun = withLegacyTunOverride(map);

    // A process-lookup mode the core does not know turns lookups off.
    if (const auto it = map.find("find-process-mode"); it != map.end() && !it->is_null()) {
        // A number or an unknown text becomes "off" rather than the field's default, `always`. A
        // missing or null entry is left to the record's reader.
        if (!it->is_string() || !enumFromWire<FindProcessMode>(QString::fromStdString(it->get<std::string>())))
            *it = "off";
    }
    overrides::narrowKeyList(map, "dns-override-keys", enumTable<DnsOverrideKey>().wireNames);
    overrides::narrowKeyList(map, "tun-override-keys", enumTable<TunOverrideKey>().wireNames);

    // The legacy step has already decoded this section. Dropping the raw entry avoids a second
    // decoding, and the decoded value comes back through the patch.
    if (tun)
        map.erase("tun");
    else
        tun = takeSection<Tun>(map, "tun", [](const Json &j) { return Tun::safeFormJson(j); });
    const auto dns = takeSection<Dns>(map, "dns", [](const Json &j) { return Dns::safeDnsFromJson(j); });
    const auto tunOverride =
        takeSection<ProfileTun>(map, "tun-override", [](const Json &j) { return ProfileTun::safeFromJson(j); });
    GeoXUrlMap geoXUrl = GeoXUrlMap::defaults();
    if (const auto it = map.find("geox-url"); it != map.end())
        geoXUrl = rec::readAt("geox-url", [&it] { return geoXUrlFromJson(*it); });

    const PatchClashConfig read = rec::readJson<PatchClashConfig>(map);
    // Only sections that were found are set, so the others keep what the reader gave them. The
    // URLs are set each time, because the value read above must replace the reader's own.
    Patch patch;
    if (tun)
        patch.tun = *tun;
    if (dns)
        patch.dns = *dns;
    if (tunOverride)
        patch.tunOverride = *tunOverride;
    patch.geoXUrl = geoXUrl;
    return read.copyWith(patch);
}

Json PatchClashConfig::toJson() const {
    const Json written = rec::writeJson(*this);
    // The machinery writes every field but "geox-url"; it goes in its place,
    // before "geodata-loader".
    Json out = Json::object();
    for (auto it = written.begin(); it != written.end(); ++it) {
        // The URLs are written only when the loop meets this key, so renaming or removing the
        // "geodata-loader" field would drop them from the output.
        if (it.key() == "geodata-loader")
            out["geox-url"] = rec::writeValue(geoXUrl().raw());
        out[it.key()] = it.value();
    }
    return out;
}

// Has to reset the same fields that `toUpdateParams` takes from the record. A field reset here but
// not sent there would change without reaching the core; one sent but not reset would force a
// needless rebuild. A mixed-port going from 7890 to 7891 leaves the two results equal, while a
// socks-port going from 0 to 1080 makes them differ.
PatchClashConfig PatchClashConfig::setupOnly() const {
    const PatchClashConfig d;
    return copyWith({.mixedPort = d.mixedPort(),
                     .mode = d.mode(),
                     .allowLan = d.allowLan(),
                     .logLevel = d.logLevel(),
                     .ipv6 = d.ipv6(),
                     .findProcessMode = d.findProcessMode(),
                     .unifiedDelay = d.unifiedDelay(),
                     .tcpConcurrent = d.tcpConcurrent(),
                     .tun = d.tun(),
                     .geoXUrl = d.geoXUrl(),
                     .externalController = d.externalController(),
                     .secret = d.secret(),
                     .geoAutoUpdate = d.geoAutoUpdate(),
                     .geoUpdateInterval = d.geoUpdateInterval()});
}

// The two arguments come from outside the patch, so comparing `setupOnly` cannot show a change in
// them.
UpdateParams PatchClashConfig::toUpdateParams(const QStringList &authentication, bool skipCertVerify) const {
    return UpdateParams({.tun = tun(),
                         .mixedPort = mixedPort(),
                         .allowLan = allowLan(),
                         .findProcessMode = findProcessMode(),
                         .mode = mode(),
                         .logLevel = logLevel(),
                         .ipv6 = ipv6(),
                         .tcpConcurrent = tcpConcurrent(),
                         .externalController = externalController(),
                         .secret = secret(),
                         .unifiedDelay = unifiedDelay(),
                         .authentication = authentication,
                         .geoAutoUpdate = geoAutoUpdate(),
                         .geoUpdateInterval = geoUpdateInterval(),
                         .geoXUrl = geoXUrl().raw(),
                         .skipCertVerify = skipCertVerify});
}

} // namespace veltrin

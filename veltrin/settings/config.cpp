#include "veltrin/settings/config.h"

#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"

#include <QHash>

namespace veltrin {

namespace {

// Reads one stored field through `read`: a missing key or null gives the
// default; a failure names the key in its path.
template <typename T, typename Read> T readField(const Json &object, const char *key, Read read) {
    const Json *value = rec::presentMember(object, key);
    if (!value)
        return T();
    return rec::readAt(key, [&] { return read(*value); });
}

const Json &requireObject(const Json &value) {
    if (!value.is_object())
        rec::throwWrongKind("an object", value);
    return value;
}

// The generated field reader: fields in declaration order, the first
// damaged one failing the read. The two groups with their own salvaging
// readers (application and theme settings) are read through them.
Config readConfigFields(const Json &map) {
    Config::Data d;
    d.currentProfileId = rec::readMember<std::optional<qint64>>(map, "currentProfileId");
    d.hotKeyActions = rec::readMember<QList<HotKeyAction>>(map, "hotKeyActions");
    d.appSettingProps = readField<AppSettingProps>(
        map, "appSettingProps", [](const Json &v) { return AppSettingProps::safeFromJson(requireObject(v)); });
    d.davProps = rec::readMember<std::optional<DAVProps>>(map, "davProps");
    d.networkProps = rec::readMember<NetworkProps>(map, "networkProps");
    d.vpnProps = rec::readMember<VpnProps>(map, "vpnProps");
    d.themeProps = readField<ThemeProps>(map, "themeProps",
                                         [](const Json &v) { return ThemeProps::safeFromJson(requireObject(v)); });
    d.proxiesStyleProps = rec::readMember<ProxiesStyleProps>(map, "proxiesStyleProps");
    d.windowProps = rec::readMember<WindowProps>(map, "windowGeometry");
    d.patchClashConfig = rec::readMember<PatchClashConfig>(map, "patchClashConfig");
    d.excludeSSIDs = rec::readMember<QStringList>(map, "excludeSSIDs");
    return Config(std::move(d));
}

// Earlier layouts chose the TUN route mode by name; "bypassPrivate" is now
// the private-route flag, which also replaces an explicit TUN route list.
Json withLegacyRouteMode(const Json &map) {
    const auto network = map.find("networkProps");
    if (network == map.end() || !network->is_object() || !network->contains("routeMode") ||
        network->contains("bypassPrivateRoute"))
        return map;
    const bool bypass = (*network)["routeMode"] == "bypassPrivate";
    Json out = map;
    out["networkProps"]["bypassPrivateRoute"] = bypass;
    if (bypass) {
        const auto patch = out.find("patchClashConfig");
        if (patch != out.end() && patch->is_object()) {
            const auto tun = patch->find("tun");
            if (tun != patch->end() && tun->is_object())
                (*tun)["route-address"] = Json::array();
        }
    }
    return out;
}

// The WebDAV object needs its address and user together, so rebuilding it
// value by value from nothing would lose it whole to a damaged password or
// file name. When both are sound texts they seed the rebuild, and only the
// damaged values go (their paths appended to `dropped`).
Json withRepairedDavProps(const Json &map, QStringList &dropped) {
    const auto dav = map.find("davProps");
    if (dav == map.end() || !dav->is_object())
        return map;
    const auto accepts = [](const Json &candidate) { return salvage::decodes(DAVProps::fromJson, candidate); };
    const auto uri = dav->find("uri");
    const auto user = dav->find("user");
    if (accepts(*dav) || uri == dav->end() || user == dav->end())
        return map;
    Json rebuilt{{"uri", *uri}, {"user", *user}};
    if (!accepts(rebuilt))
        return map;
    for (auto it = dav->begin(); it != dav->end(); ++it) {
        if (it.key() == "uri" || it.key() == "user")
            continue;
        rebuilt[it.key()] = it.value();
        if (!accepts(rebuilt)) {
            rebuilt.erase(it.key());
            dropped.append(QStringLiteral("davProps.") + QString::fromStdString(it.key()));
        }
    }
    Json out = map;
    out["davProps"] = std::move(rebuilt);
    return out;
}

// Puts the WebDAV paths where the stored order of the top-level keys has
// them among the other dropped paths.
QStringList inStoredOrder(const Json &map, const QStringList &davPaths, const QStringList &others) {
    if (davPaths.isEmpty())
        return others;
    QHash<QString, int> position;
    int i = 0;
    for (auto it = map.begin(); it != map.end(); ++it)
        position.insert(QString::fromStdString(it.key()), i++);
    const int davPosition = position.value(QStringLiteral("davProps"));
    QStringList out;
    bool placed = false;
    for (const QString &path : others) {
        const QString top = path.section(u'.', 0, 0).section(u'[', 0, 0);
        if (!placed && position.value(top, -1) > davPosition) {
            out += davPaths;
            placed = true;
        }
        out.append(path);
    }
    if (!placed)
        out += davPaths;
    return out;
}

// Earlier layouts switched the DNS override with one top-level flag: on
// keeps the patch's keys among the ten application-level ones, anything
// else turns the override off.
Config withLegacyOverrideDns(const Config &config, const Json &stored) {
    const auto flag = stored.find("overrideDns");
    if (flag == stored.end())
        return config;
    DnsOverrideKeys keys;
    if (flag->is_boolean() && flag->get<bool>()) {
        for (DnsOverrideKey key : config.patchClashConfig().dnsOverrideKeys()) {
            if (applicationDnsKeys().contains(key))
                keys = keys.inserted(key);
        }
    }
    return config.copyWith({.patchClashConfig = PatchClashConfig::Patch{.dnsOverrideKeys = keys}});
}

} // namespace

VELTRIN_RECORD_IMPL(Config, VELTRIN_CONFIG_FIELDS)

Config Config::strictFromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject(recordName, json);
    return withLegacyOverrideDns(readConfigFields(withLegacyRouteMode(json)), json);
}

// The salvaging decoder of salvage.h, with the WebDAV object repaired
// first (see withRepairedDavProps).
Config Config::fromJson(const Json &json) {
    std::exception_ptr firstError;
    try {
        return strictFromJson(json);
    } catch (...) {
        if (!json.is_object())
            throw;
        firstError = std::current_exception();
    }
    QStringList davDropped;
    QStringList dropped;
    Json rebuilt;
    {
        salvage::ProbeScope scope;
        const Json repaired = withRepairedDavProps(json, davDropped);
        rebuilt = salvage::salvageObject(
            repaired, [](const Json &candidate) { return salvage::decodes(strictFromJson, candidate); }, dropped);
    }
    salvage::logDiscarded(QStringLiteral("config"), inStoredOrder(json, davDropped, dropped), firstError);
    salvage::ProbeScope scope;
    return strictFromJson(rebuilt);
}

Config Config::realFromJson(const Json &json) {
    if (json.is_null())
        return Config();
    return fromJson(json);
}

Json Config::toJson() const { return rec::writeJson(*this); }

} // namespace veltrin

/*
 * Builds a complete settings patch from the options in a profile's JSON configuration. Options
 * does the lookups: its typed getters go through read, which yields a value only for a listed key
 * of the right JSON kind, and otherwise they return nothing. syncProfileSettings then gives each
 * option a fallback, which is a record default, a fixed value or the current setting, so one bad
 * option never affects another. authenticationFrom stands apart and reads a single value without
 * Options.
 */
#include "veltrin/settings/profile_settings_sync.h"

#include "veltrin/common/cidr.h"
#include "veltrin/common/json.h"
#include "veltrin/records/text_form.h"

#include <cmath>
#include <functional>

namespace veltrin {

namespace {

enum class Kind { number, boolean, string, map, list };

// Integers and fractions both count as numbers, but a JSON true is not a number and a quoted
// "1280" is just a string. Null matches no kind, so it reads like an absent option.
bool hasKind(const Json &value, Kind kind) {
    switch (kind) {
    case Kind::number:
        return value.is_number();
    case Kind::boolean:
        return value.is_boolean();
    case Kind::string:
        return value.is_string();
    case Kind::map:
        return value.is_object();
    case Kind::list:
        return value.is_array();
    }
    return false;
}

// get_ref throws when the value is not a string, so callers check the kind first.
QString textOf(const Json &value) { return QString::fromStdString(value.get_ref<const std::string &>()); }

// The member `key` of an object; nothing for a missing key or a non-object.
const Json *memberOf(const Json &object, const std::string &key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    // The pointer refers into the object itself and is valid only while that Json lives unchanged.
    return it == object.end() ? nullptr : &*it;
}

// A view for typed lookups. It keeps references to the configuration and the key list, so both
// must outlive it, and the pointers from read and map point into that configuration.
class Options {
public:
    Options(const Json &config, const QStringList &present) : config_(config), present_(present) {}

    // The option when the file sets it and it is of the wanted kind.
    const Json *read(const QString &key, Kind kind) const {
        // The key list decides first: a value that stands in the configuration but is not listed
        // is ignored.
        if (!present_.contains(key))
            return nullptr;
        const bool inTun = key.startsWith(QLatin1StringView("tun."));
        // "tun.mtu" is listed under its full name but found as "mtu" inside config["tun"], so the
        // four characters of the prefix are cut off. Other keys are looked up whole at the top
        // level. A missing or non-object "tun" section yields nothing.
        const Json *section = inTun ? memberOf(config_, "tun") : &config_;
        const Json *value = section ? memberOf(*section, (inTun ? key.mid(4) : key).toStdString()) : nullptr;
        return value && hasKind(*value, kind) ? value : nullptr;
    }

    std::optional<bool> boolean(const QString &key) const {
        const Json *v = read(key, Kind::boolean);
        return v ? std::optional<bool>(v->get<bool>()) : std::nullopt;
    }

    std::optional<QString> string(const QString &key) const {
        const Json *v = read(key, Kind::string);
        return v ? std::optional<QString>(textOf(*v)) : std::nullopt;
    }

    // The number as read (integral or not); nothing when it cannot be held.
    std::optional<double> real(const QString &key) const {
        const Json *v = read(key, Kind::number);
        if (!v)
            return std::nullopt;
        return v->get<double>();
    }

    // The number cut toward zero; nothing when it is no 64-bit integer.
    std::optional<qint64> integer(const QString &key) const {
        const Json *v = read(key, Kind::number);
        if (!v)
            return std::nullopt;
        // is_number_integer is also true for unsigned values, hence the second test. Parsed text
        // stores -1 as signed and 7890 as unsigned, so ordinary positive options take the next
        // branch.
        if (v->is_number_integer() && !v->is_number_unsigned())
            return qint64(v->get<std::int64_t>());
        if (v->is_number_unsigned()) {
            const auto u = v->get<std::uint64_t>();
            // Anything above 9223372036854775807 would not survive the cast to qint64, so it
            // counts as absent.
            return u <= std::uint64_t(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(u))
                                                                          : std::nullopt;
        }
        return integralPart(v->get<double>());
    }

    // An out-of-range number is dropped, not clamped: 1279 for "tun.mtu" gives nothing, and the
    // caller's fallback applies instead of 1280.
    std::optional<qint64> integerIn(const QString &key, qint64 low, qint64 high) const {
        const auto v = integer(key);
        return v && *v >= low && *v <= high ? v : std::nullopt;
    }

    // The first of `values` whose name matches the option in any letter case.
    template <Enumeration E> std::optional<E> enumNamed(const QString &key, const QList<E> &values) const {
        // Only the given values can be the answer, so a caller can narrow the choice: a valid name
        // outside the list is treated like an unknown one.
        const auto text = string(key);
        if (!text)
            return std::nullopt;
        const QString wanted = text->toLower();
        for (E value : values) {
            if (enumName(value).toLower() == wanted)
                return value;
        }
        return std::nullopt;
    }

    // Trimmed text items that the filter keeps; nothing when no list.
    std::optional<QStringList> textList(const QString &key, const std::function<bool(const QString &)> &keep) const {
        const Json *v = read(key, Kind::list);
        if (!v)
            return std::nullopt;
        QStringList out;
        for (const Json &item : *v) {
            if (!item.is_string())
                continue;
            // Trimming precedes the filter, so an item of blanks is already empty when a non-empty
            // test sees it. Items that are not strings are skipped without rejecting the list.
            const QString text = textOf(item).trimmed();
            if (keep(text))
                out.append(text);
        }
        return out;
    }

    const Json *map(const QString &key) const { return read(key, Kind::map); }

private:
    const Json &config_;
    const QStringList &present_;
};

// Looks up the four resources by their core names; other keys in the map are ignored. A resource
// whose entry is missing, empty or not a string keeps its default address.
GeoXUrlMap geoXUrlFrom(const Json &map) {
    QList<GeoXUrlMap::Entry> entries;
    for (GeoResource resource : {GeoResource::MMDB, GeoResource::ASN, GeoResource::GEOIP, GeoResource::GEOSITE}) {
        // The default is dereferenced without a check, so GeoXUrlMap::defaults() must hold every
        // resource named in this loop.
        QString url = *GeoXUrlMap::defaults().value(resource);
        const auto it = map.find(geoResourceCoreName(resource).toStdString());
        if (it != map.end() && it->is_string() && !it->get_ref<const std::string &>().empty())
            url = textOf(*it);
        entries.append({resource, url});
    }
    return GeoXUrlMap(entries);
}

} // namespace

PatchClashConfig syncProfileSettings(const PatchClashConfig &current, const Json &config, const QStringList &present,
                                     const QList<Mode> &modes) {
    const Options o(config, present);
    const PatchClashConfig base;
    const Tun baseTun;

    // Limits the mode to those the caller offers. With rule and direct offered, a profile asking
    // for "global" leaves the current mode in place.
    QList<Mode> modeChoices;
    for (Mode m : {Mode::rule, Mode::global, Mode::direct}) {
        if (modes.contains(m))
            modeChoices.append(m);
    }

    const QString interfaceName = o.string("interface-name").value_or(QString());
    std::optional<QString> globalUa = o.string("global-ua");
    // An empty user agent is turned into an absent one, so the patch never carries an empty text
    // here.
    if (globalUa && globalUa->isEmpty())
        globalUa.reset();
    // Read as a real number so that the range is tested before the fraction is cut: 0.5 is
    // refused, 24.9 becomes 24, and 999999.5 is refused. The test also keeps the later cast within
    // qint64.
    const auto geoUpdateInterval = o.real("geo-update-interval");
    const Json *geoXUrl = o.map("geox-url");
    const auto device = o.string("tun.device");
    const auto congestion = o.string("tun.congestion-controller");
    static const QStringList kCongestionControllers = {"cubic", "reno", "bbr", "bbr3"};
    const auto nonEmpty = [](const QString &text) { return !text.isEmpty(); };

    // Of the current TUN settings only the switch is a fallback here. The other options fall back
    // to a default Tun or an empty list, so a device or stack the user chose is not carried over.
    const Tun tun({
        .enable = o.boolean("tun.enable").value_or(current.tun().enable()),
        .device = device && !device->isEmpty() ? *device : baseTun.device(),
        .stack = o.enumNamed("tun.stack", enumValues<TunStack>()).value_or(baseTun.stack()),
        .routeAddress = o.textList("tun.route-address", isCidr).value_or(QStringList()),
        .mtu = o.integerIn("tun.mtu", 1280, 65535).value_or(baseTun.mtu()),
        .congestionController = congestion && kCongestionControllers.contains(congestion->toLower())
                                    ? congestion->toLower()
                                    : baseTun.congestionController(),
        .routeExcludeAddress = o.textList("tun.route-exclude-address", isCidr).value_or(QStringList()),
        .includePackage = o.textList("tun.include-package", nonEmpty).value_or(QStringList()),
        .excludePackage = o.textList("tun.exclude-package", nonEmpty).value_or(QStringList()),
    });

    // Designated initializers must follow the declaration order of the fields, so a new field
    // belongs at its declared place. One left out would not be taken from `current`; what must
    // survive has to be copied explicitly, as dns and hosts are.
    return PatchClashConfig({
        .mixedPort = o.integerIn("mixed-port", 0, 65535).value_or(base.mixedPort()),
        .socksPort = o.integerIn("socks-port", 0, 65535).value_or(0),
        .port = o.integerIn("port", 0, 65535).value_or(0),
        .redirPort = o.integerIn("redir-port", 0, 65535).value_or(0),
        .tproxyPort = o.integerIn("tproxy-port", 0, 65535).value_or(0),
        .mode = o.enumNamed("mode", modeChoices).value_or(current.mode()),
        .allowLan = o.boolean("allow-lan").value_or(false),
        .logLevel = o.enumNamed("log-level", enumValues<LogLevel>()).value_or(LogLevel::error),
        .ipv6 = o.boolean("ipv6").value_or(true),
        .findProcessMode =
            o.enumNamed("find-process-mode", enumValues<FindProcessMode>()).value_or(FindProcessMode::always),
        .interfaceNameMode = interfaceName.isEmpty() ? InterfaceNameMode::clear : InterfaceNameMode::custom,
        .interfaceName = interfaceName,
        .keepAliveInterval = o.integer("keep-alive-interval").value_or(base.keepAliveInterval()),
        .keepAliveIdle = o.integer("keep-alive-idle").value_or(base.keepAliveIdle()),
        .disableKeepAlive = o.boolean("disable-keep-alive").value_or(false),
        .routingMark = o.integer("routing-mark").value_or(0),
        .unifiedDelay = o.boolean("unified-delay").value_or(true),
        .tcpConcurrent = o.boolean("tcp-concurrent").value_or(true),
        .tun = tun,
        .dns = current.dns(),
        .dnsOverrideKeys = current.dnsOverrideKeys(),
        .tunOverride = current.tunOverride(),
        .tunOverrideKeys = current.tunOverrideKeys(),
        .geoXUrl = geoXUrl ? geoXUrlFrom(*geoXUrl) : GeoXUrlMap::defaults(),
        .geodataLoader =
            o.enumNamed("geodata-loader", enumValues<GeodataLoader>()).value_or(GeodataLoader::memconservative),
        .globalUa = globalUa,
        .externalController = o.string("external-controller").value_or(QString()).trimmed(),
        .secret = o.string("secret").value_or(QString()),
        .hosts = current.hosts(),
        .geoAutoUpdate = o.boolean("geo-auto-update").value_or(false),
        .geoUpdateInterval = geoUpdateInterval && *geoUpdateInterval >= 1 && *geoUpdateInterval <= 999999
                                 ? qint64(std::trunc(*geoUpdateInterval))
                                 : base.geoUpdateInterval(),
    });
}

// Takes the first usable item and passes over the others, so a malformed entry does not hide a
// good one after it.
AuthenticationProps authenticationFrom(const Json &value) {
    if (value.is_array()) {
        for (const Json &item : value) {
            if (!item.is_string())
                continue;
            const QString text = textOf(item);
            // Splitting at the first colon turns "bob:a:b" into user "bob" and password "a:b". An
            // index of -1 means no colon and 0 an empty user, and both are skipped; "bob:" is
            // accepted with an empty password.
            const qsizetype colon = text.indexOf(u':');
            if (colon < 1)
                continue;
            return AuthenticationProps({.enable = true, .username = text.left(colon), .password = text.mid(colon + 1)});
        }
    }
    return AuthenticationProps({.enable = false});
}

} // namespace veltrin

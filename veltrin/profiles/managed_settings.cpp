/*
 * Ties setting keys to the settings fields they stand for, in both directions. One table of core
 * options feeds the option list, the filter over a profile's options, the field-to-key table and
 * the lookup that copies single settings between configurations, so a new row there reaches all of
 * them. Appearance and application keys have no such rule: they are only reported, either as
 * managed or as touched by a field write. The shared tables are function-local statics, built on
 * first use and only read afterwards, so the functions can be called in any order.
 */
#include "veltrin/profiles/managed_settings.h"

#include "veltrin/common/json.h"
#include "veltrin/profiles/panel_offers.h"

#include <QHash>
#include <functional>

namespace veltrin {

namespace {

using P = PatchClashConfig;
// Puts the setting a key stands for from `current` into `result`.
using Keep = std::function<P(const P &result, const P &current)>;

// One row per core option. The option text is stored without the "clash." prefix, which the code
// that builds full keys puts in front.
struct KeyRule {
    QString option;
    // The patch's field paths (record view form) the key stands for; none
    // for "authentication", which lives in the network settings.
    QStringList fields;
    Keep keep; // empty: no field of the patch ("authentication")
};

// The patch carries a single TUN field and is applied to the running result, not to the current
// configuration, so TUN fields kept by earlier keys survive and the others stay as they were.
P keepTun(const P &result, const Tun::Patch &patch) { return result.copyWith({.tun = patch}); }

// Row order is visible outside: managedClashOptionKeys hands the options out in this order. The
// field paths and the lambda of a row must name the same settings, since a write is matched by the
// paths while the value is copied by the lambda.
const QList<KeyRule> &keyRules() {
    static const QList<KeyRule> rules = {
        {"mode", {"mode"}, [](const P &r, const P &c) { return r.copyWith({.mode = c.mode()}); }},
        {"mixed-port", {"mixedPort"}, [](const P &r, const P &c) { return r.copyWith({.mixedPort = c.mixedPort()}); }},
        {"port", {"port"}, [](const P &r, const P &c) { return r.copyWith({.port = c.port()}); }},
        {"socks-port", {"socksPort"}, [](const P &r, const P &c) { return r.copyWith({.socksPort = c.socksPort()}); }},
        {"redir-port", {"redirPort"}, [](const P &r, const P &c) { return r.copyWith({.redirPort = c.redirPort()}); }},
        {"tproxy-port",
         {"tproxyPort"},
         [](const P &r, const P &c) { return r.copyWith({.tproxyPort = c.tproxyPort()}); }},
        {"allow-lan", {"allowLan"}, [](const P &r, const P &c) { return r.copyWith({.allowLan = c.allowLan()}); }},
        {"authentication", {}, {}},
        {"ipv6", {"ipv6"}, [](const P &r, const P &c) { return r.copyWith({.ipv6 = c.ipv6()}); }},
        {"log-level", {"logLevel"}, [](const P &r, const P &c) { return r.copyWith({.logLevel = c.logLevel()}); }},
        {"find-process-mode",
         {"findProcessMode"},
         [](const P &r, const P &c) { return r.copyWith({.findProcessMode = c.findProcessMode()}); }},
        {"interface-name",
         {"interfaceName", "interfaceNameMode"},
         [](const P &r, const P &c) {
             // Name and mode travel together, so a kept name never ends up beside the other
             // configuration's mode. Designated initialisers must follow declaration order, which
             // is why the mode comes first.
             return r.copyWith({.interfaceNameMode = c.interfaceNameMode(), .interfaceName = c.interfaceName()});
         }},
        {"routing-mark",
         {"routingMark"},
         [](const P &r, const P &c) { return r.copyWith({.routingMark = c.routingMark()}); }},
        {"tcp-concurrent",
         {"tcpConcurrent"},
         [](const P &r, const P &c) { return r.copyWith({.tcpConcurrent = c.tcpConcurrent()}); }},
        {"unified-delay",
         {"unifiedDelay"},
         [](const P &r, const P &c) { return r.copyWith({.unifiedDelay = c.unifiedDelay()}); }},
        {"keep-alive-interval",
         {"keepAliveInterval"},
         [](const P &r, const P &c) { return r.copyWith({.keepAliveInterval = c.keepAliveInterval()}); }},
        {"keep-alive-idle",
         {"keepAliveIdle"},
         [](const P &r, const P &c) { return r.copyWith({.keepAliveIdle = c.keepAliveIdle()}); }},
        {"disable-keep-alive",
         {"disableKeepAlive"},
         [](const P &r, const P &c) { return r.copyWith({.disableKeepAlive = c.disableKeepAlive()}); }},
        {"external-controller",
         {"externalController"},
         [](const P &r, const P &c) { return r.copyWith({.externalController = c.externalController()}); }},
        {"secret", {"secret"}, [](const P &r, const P &c) { return r.copyWith({.secret = c.secret()}); }},
        {"geodata-loader",
         {"geodataLoader"},
         [](const P &r, const P &c) { return r.copyWith({.geodataLoader = c.geodataLoader()}); }},
        {"geo-auto-update",
         {"geoAutoUpdate"},
         [](const P &r, const P &c) { return r.copyWith({.geoAutoUpdate = c.geoAutoUpdate()}); }},
        {"geo-update-interval",
         {"geoUpdateInterval"},
         [](const P &r, const P &c) { return r.copyWith({.geoUpdateInterval = c.geoUpdateInterval()}); }},
        {"geox-url", {"geoXUrl"}, [](const P &r, const P &c) { return r.copyWith({.geoXUrl = c.geoXUrl()}); }},
        // An explicitly given absent value clears the user agent.
        {"global-ua", {"globalUa"}, [](const P &r, const P &c) { return r.copyWith({.globalUa = c.globalUa()}); }},
        {"tun.enable", {"tun.enable"}, [](const P &r, const P &c) { return keepTun(r, {.enable = c.tun().enable()}); }},
        {"tun.mtu", {"tun.mtu"}, [](const P &r, const P &c) { return keepTun(r, {.mtu = c.tun().mtu()}); }},
        {"tun.congestion-controller",
         {"tun.congestionController"},
         [](const P &r, const P &c) { return keepTun(r, {.congestionController = c.tun().congestionController()}); }},
        {"tun.device", {"tun.device"}, [](const P &r, const P &c) { return keepTun(r, {.device = c.tun().device()}); }},
        {"tun.stack", {"tun.stack"}, [](const P &r, const P &c) { return keepTun(r, {.stack = c.tun().stack()}); }},
        {"tun.route-address",
         {"tun.routeAddress"},
         [](const P &r, const P &c) { return keepTun(r, {.routeAddress = c.tun().routeAddress()}); }},
        {"tun.route-exclude-address",
         {"tun.routeExcludeAddress"},
         [](const P &r, const P &c) { return keepTun(r, {.routeExcludeAddress = c.tun().routeExcludeAddress()}); }},
    };
    return rules;
}

// Indexed by the full key, for example "clash.tun.mtu". "clash.authentication" is in the index
// too, with an empty routine, so finding a key does not yet mean its routine can be called.
const QHash<QString, Keep> &keepByKey() {
    static const QHash<QString, Keep> index = [] {
        QHash<QString, Keep> out;
        for (const KeyRule &rule : keyRules())
            out.insert(kClashKeyPrefix + rule.option, rule.keep);
        return out;
    }();
    return index;
}

// Several rows may share one key, when a key stands for more than one field.
struct FieldKey {
    QString cell;
    QString path;
    QString key;
};

// Every settings field a key stands for, by the cell and path views write.
const QList<FieldKey> &fieldKeys() {
    static const QList<FieldKey> table = [] {
        const QString patch = QStringLiteral("patchClashConfig");
        const QString app = QStringLiteral("appSetting");
        const QString theme = QStringLiteral("themeSetting");
        const QString style = QStringLiteral("proxiesStyleSetting");
        QList<FieldKey> out;
        // One row per field: "interface-name" gives two rows and "authentication" none, as its
        // field list is empty. Its row is added separately below, under the network settings cell.
        for (const KeyRule &rule : keyRules()) {
            for (const QString &field : rule.fields)
                out.append({patch, field, kClashKeyPrefix + rule.option});
        }
        out.append({QStringLiteral("networkSetting"), QStringLiteral("authentication"),
                    kClashKeyPrefix + QStringLiteral("authentication")});
        const QList<std::pair<QString, QLatin1StringView>> styleFields = {
            {"type", viewkeys::proxiesType},     {"sortType", viewkeys::proxiesSort},
            {"layout", viewkeys::proxiesLayout}, {"iconStyle", viewkeys::proxiesIcon},
            {"cardType", viewkeys::proxiesCard}, {"hideTimeoutProxies", viewkeys::proxiesHideTimeout},
        };
        for (const auto &[field, key] : styleFields)
            out.append({style, field, key});
        // Three fields share the colour key, so writing the colour, the colour list or the style
        // touches the same managed setting.
        const QList<std::pair<QString, QLatin1StringView>> themeFields = {
            {"themeMode", viewkeys::appTheme},    {"liquidGlass", viewkeys::appGlass},
            {"primaryColor", viewkeys::appColor}, {"primaryColors", viewkeys::appColor},
            {"colorStyle", viewkeys::appColor},   {"pureBlack", viewkeys::appBlack},
        };
        for (const auto &[field, key] : themeFields)
            out.append({theme, field, key});
        const QList<std::pair<QString, QLatin1StringView>> appFields = {
            {"floatingNavigationBar", viewkeys::appNavbar},
            {"tabAnimation", viewkeys::appTabs},
            {"hideIp", appkeys::hideIp},
            {"vibration", appkeys::vibration},
            {"dashboardWidgets", appkeys::dashboardWidgets},
            {"dashboardWidgetsChosen", appkeys::dashboardWidgets},
        };
        for (const auto &[field, key] : appFields)
            out.append({app, field, key});
        // The field path is cut from the key itself, after its first dot: "app.autoLaunch" gives
        // "autoLaunch". The rest of each switch key must therefore spell the field name exactly,
        // or writes to that field would match no key.
        for (const std::pair<QString, QString> &word : appSwitchWordKeys())
            out.append({app, word.second.mid(word.second.indexOf(QLatin1Char('.')) + 1), word.second});
        return out;
    }();
    return table;
}

// Whether `inner` is `outer` or a field path below it.
bool atOrBelow(const QString &inner, const QString &outer) {
    // The dot test keeps mere name prefixes apart: "tun.mtu" is below "tun", but
    // "interfaceNameMode" is not below "interfaceName", because the character at index 13 is "M".
    // The size comparison comes first so that at() is not reached with an index past the end when
    // both are equal. An empty outer path matches only an empty inner one or one starting with a
    // dot.
    return inner.startsWith(outer) && (inner.size() == outer.size() || inner.at(outer.size()) == QLatin1Char('.'));
}

} // namespace

const QStringList &managedClashOptionKeys() {
    static const QStringList keys = [] {
        QStringList out;
        for (const KeyRule &rule : keyRules())
            out.append(rule.option);
        return out;
    }();
    return keys;
}

// Two pairs are easy to mix up: the word "autorun" stands for the autoLaunch key, while
// "autostart" stands for autoRun.
const QList<std::pair<QString, QString>> &appSwitchWordKeys() {
    static const QList<std::pair<QString, QString>> words = {
        {"minimize", appkeys::minimizeOnExit},           {"autorun", appkeys::autoLaunch},
        {"shadowstart", appkeys::silentLaunch},          {"autostart", appkeys::autoRun},
        {"autoupdate", appkeys::autoCheckUpdate},        {"openlogs", appkeys::openLogs},
        {"closeconnections", appkeys::closeConnections},
    };
    return words;
}

SettingKeys managedClashKeysOf(const QStringList &present) {
    // Both calls return the same static list, so the two iterators form a valid range.
    static const QSet<QString> options(managedClashOptionKeys().begin(), managedClashOptionKeys().end());
    QList<QString> keys;
    QSet<QString> seen;
    // The order comes from the input, not from the table: "port", "foo", "port", "mode" gives
    // "clash.port", "clash.mode". The match is on the bare option, so an item that already carries
    // the prefix is dropped.
    for (const QString &item : present) {
        if (options.contains(item) && !seen.contains(item)) {
            seen.insert(item);
            keys.append(kClashKeyPrefix + item);
        }
    }
    return SettingKeys(keys);
}

// Only the presence of a value counts, not the value: a request that explicitly turns a switch off
// still manages its key.
SettingKeys managedViewKeysOf(const std::optional<ViewRequest> &request) {
    if (!request)
        return {};
    QList<QString> keys;
    auto add = [&](bool present, QLatin1StringView key) {
        if (present)
            keys.append(key);
    };
    const ViewRequest &r = *request;
    add(r.proxiesType().has_value(), viewkeys::proxiesType);
    add(r.sortType().has_value(), viewkeys::proxiesSort);
    add(r.layout().has_value(), viewkeys::proxiesLayout);
    add(r.iconStyle().has_value(), viewkeys::proxiesIcon);
    add(r.cardType().has_value(), viewkeys::proxiesCard);
    add(r.hideTimeout().has_value(), viewkeys::proxiesHideTimeout);
    add(r.themeMode().has_value(), viewkeys::appTheme);
    add(r.floatingNavigationBar().has_value(), viewkeys::appNavbar);
    add(r.tabAnimation().has_value(), viewkeys::appTabs);
    add(r.liquidGlass().has_value(), viewkeys::appGlass);
    // One test for both fields, so the shared key is added a single time.
    add(r.primaryColor().has_value() || r.colorStyle().has_value(), viewkeys::appColor);
    add(r.pureBlack().has_value(), viewkeys::appBlack);
    return SettingKeys(keys);
}

// The result follows table order, whatever the path. For the cell "themeSetting", the path
// "primaryColors" gives just "view.app.color".
QStringList managedKeysOfField(const QString &cell, const QString &path) {
    QStringList keys;
    for (const FieldKey &entry : fieldKeys()) {
        // The path test runs both ways: the first finds a key for the field itself or one above
        // it, the second finds keys for fields inside a section written as a whole. The last check
        // keeps a key single should several of its rows match.
        if (entry.cell == cell && (atOrBelow(path, entry.path) || atOrBelow(entry.path, path)) &&
            !keys.contains(entry.key))
            keys.append(entry.key);
    }
    return keys;
}

PatchClashConfig keepOwnedSettings(const PatchClashConfig &current, const PatchClashConfig &synced,
                                   const SettingKeys &keys) {
    // Starting from the synced value means that whatever no given key names stays as synced. With
    // an MTU of 9000 in current and 1500 in synced, the key "clash.tun.mtu" gives 9000 and leaves
    // the other TUN fields synced.
    PatchClashConfig result = synced;
    const QHash<QString, Keep> &index = keepByKey();
    for (const QString &key : keys) {
        const auto it = index.constFind(key);
        // Keys of other groups, such as "view." or "app." ones, are not in the index and are
        // skipped. The second test skips "clash.authentication": calling an empty std::function
        // would throw.
        if (it != index.constEnd() && *it)
            result = (*it)(result, current);
    }
    return result;
}

} // namespace veltrin

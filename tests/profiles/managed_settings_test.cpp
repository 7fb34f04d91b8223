/*
 * Checks how settings sent with a profile are merged with the user's own. syncProfileSettings
 * builds a patch from defaults, a few fields of the current patch and the options listed as
 * present; keepOwnedSettings then puts back the fields the user owns. That order matters, because
 * a sync run last would overwrite the owned values. The key functions translate option names and
 * view requests into the ownership keys used by the second step, and headerBackupWithout removes
 * the backup entries that belong to one such key.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/header_settings.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/profiles/panel_offers.h"
#include "veltrin/settings/profile_settings_sync.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::parse;

// A patch whose every field differs from the defaults.
PatchClashConfig userPatch() {
    // A field added here needs a value other than its default. Otherwise the tests below cannot
    // tell a field copied from this patch from one left at its default.
    return PatchClashConfig({
        .mixedPort = 1111,
        .socksPort = 2222,
        .port = 3333,
        .redirPort = 4444,
        .tproxyPort = 5555,
        .mode = Mode::global,
        .allowLan = true,
        .logLevel = LogLevel::debug,
        .ipv6 = false,
        .findProcessMode = FindProcessMode::off,
        .interfaceNameMode = InterfaceNameMode::custom,
        .interfaceName = "eth9",
        .keepAliveInterval = 99,
        .keepAliveIdle = 98,
        .disableKeepAlive = true,
        .routingMark = 7,
        .unifiedDelay = false,
        .tcpConcurrent = false,
        .tun = Tun({.enable = false,
                    .device = "user-tun",
                    .stack = TunStack::gvisor,
                    .routeAddress = {"10.0.0.0/8"},
                    .mtu = 1500,
                    .congestionController = "bbr",
                    .routeExcludeAddress = {"10.1.0.0/16"},
                    .includePackage = {"user.pkg"},
                    .excludePackage = {"user.ex"}}),
        .geoXUrl = GeoXUrlMap{{GeoResource::MMDB, "https://geo.example/user.mmdb"}},
        .geodataLoader = GeodataLoader::standard,
        .globalUa = QString("user-agent"),
        .externalController = "127.0.0.1:9090",
        .secret = "user-secret",
        .hosts = HostsMap{{"a.example", "1.2.3.4"}},
        .geoAutoUpdate = true,
        .geoUpdateInterval = 48,
    });
}

TEST(ManagedSettings, ClashKeysOfPresentOptions) {
    // Keys come in order of first appearance and a repeated option counts once. Matching is
    // case-sensitive, so "Mode" is dropped, as are "dns" and "tun.include-package", which are not
    // managed options.
    EXPECT_EQ(managedClashKeysOf({"dns", "mode", "tun.enable", "mode", "authentication", "Mode", "tun.include-package"})
                  .values(),
              (QStringList{"clash.mode", "clash.tun.enable", "clash.authentication"}));
    EXPECT_TRUE(managedClashKeysOf({}).isEmpty());
    EXPECT_EQ(managedClashOptionKeys().size(), 32);
    EXPECT_EQ(managedClashOptionKeys().first(), "mode");
    EXPECT_EQ(managedClashOptionKeys().last(), "tun.route-exclude-address");
    // Translating the full option list gives 32 keys again, so no option lacks a key and no two
    // options share one.
    EXPECT_EQ(managedClashKeysOf(managedClashOptionKeys()).size(), 32);
}

TEST(ManagedSettings, ViewKeysOfRequest) {
    // An absent request and one with no field set both claim nothing.
    EXPECT_TRUE(managedViewKeysOf(std::nullopt).isEmpty());
    EXPECT_TRUE(managedViewKeysOf(ViewRequest()).isEmpty());
    EXPECT_EQ(managedViewKeysOf(ViewRequest({.colorStyle = ColorStyle::soft})).values(), QStringList{"view.app.color"});
    // The primary colour and the colour style share one key, so setting both still gives a single
    // entry.
    EXPECT_EQ(managedViewKeysOf(ViewRequest({.primaryColor = 0xff112233, .colorStyle = ColorStyle::soft})).values(),
              QStringList{"view.app.color"});
    // A field counts when it is present, whatever its value: hideTimeout and pureBlack are false
    // here and still give their keys.
    EXPECT_EQ(managedViewKeysOf(ViewRequest({.proxiesType = ProxiesType::list,
                                             .sortType = ProxiesSortType::delay,
                                             .layout = ProxiesLayout::tight,
                                             .iconStyle = ProxiesIconStyle::plain,
                                             .cardType = ProxyCardType::compact,
                                             .hideTimeout = false,
                                             .themeMode = ThemeMode::dark,
                                             .floatingNavigationBar = true,
                                             .tabAnimation = TabAnimation::fade,
                                             .liquidGlass = LiquidGlassMode::ultra,
                                             .primaryColor = 1,
                                             .pureBlack = false}))
                  .values(),
              (QStringList{"view.proxies.type", "view.proxies.sort", "view.proxies.layout", "view.proxies.icon",
                           "view.proxies.card", "view.proxies.hidetimeout", "view.app.theme", "view.app.navbar",
                           "view.app.tabs", "view.app.glass", "view.app.color", "view.app.black"}));
}

TEST(ManagedSettings, AppSwitchWords) {
    // The position of each pair is part of the check. Two words are easy to mix up: "autorun"
    // stands for app.autoLaunch, while "autostart" stands for app.autoRun.
    const auto &words = appSwitchWordKeys();
    ASSERT_EQ(words.size(), 7);
    EXPECT_EQ(words.first(), std::make_pair(QString("minimize"), QString("app.minimizeOnExit")));
    EXPECT_EQ(words[1].second, "app.autoLaunch"); // "autorun"
    EXPECT_EQ(words[3], std::make_pair(QString("autostart"), QString("app.autoRun")));
    EXPECT_EQ(words.last().first, "closeconnections");
}

TEST(KeepOwnedSettings, TakesOnlyTheOwnedFields) {
    const PatchClashConfig current = userPatch();
    // A patch of plain defaults, so a field taken over from `current` shows up as a difference.
    const PatchClashConfig synced;
    EXPECT_EQ(keepOwnedSettings(current, synced, {}), synced);
    // Keys that stand for no field of this patch are passed over without an error, whether they
    // are malformed, unknown or belong to another part of the settings.
    EXPECT_EQ(keepOwnedSettings(current, synced,
                                {"clash.authentication", "view.app.theme", "app.hideIp", "no key", "clash.dns"}),
              synced);

    const PatchClashConfig kept =
        keepOwnedSettings(current, synced, {"clash.mixed-port", "clash.tun.mtu", "clash.tun.stack"});
    // TUN settings are merged field by field: the stack and the MTU come from the user, while the
    // device, the routes and the switch stay as synchronised.
    EXPECT_EQ(kept, synced.copyWith({.mixedPort = 1111, .tun = Tun::Patch{.stack = TunStack::gvisor, .mtu = 1500}}));

    // The interface name always travels with its mode.
    const PatchClashConfig onlyName = PatchClashConfig().copyWith({.interfaceName = QString("synced0")});
    // Owning the name alone brings the mode "custom" along with "eth9". The name without its mode
    // could leave a pair that does not fit together.
    EXPECT_EQ(keepOwnedSettings(current, onlyName, {"clash.interface-name"}),
              onlyName.copyWith({.interfaceNameMode = InterfaceNameMode::custom, .interfaceName = QString("eth9")}));

    // Owning every key gives the user's patch except what no key stands for.
    const PatchClashConfig all = keepOwnedSettings(current, synced, managedClashKeysOf(managedClashOptionKeys()));
    // The package lists and the hosts have no key among the managed options, so they keep the
    // synchronised values, which are empty here.
    EXPECT_EQ(all,
              current.copyWith({.tun = Tun::Patch{.includePackage = QStringList(), .excludePackage = QStringList()},
                                .hosts = HostsMap()}));
    EXPECT_EQ(all.globalUa(), QString("user-agent"));

    // An owned absent user agent clears the synchronised one.
    EXPECT_EQ(keepOwnedSettings(PatchClashConfig(), current, {"clash.global-ua"}).globalUa(), std::nullopt);
}

TEST(ProfileSettingsSync, BaseKeepsCurrentOnlyWhereItShould) {
    const PatchClashConfig current = userPatch();
    // The config holds values, but the list of present options passed with it is empty, so none of
    // them is taken.
    const Json config = parse(R"({"mixed-port": 1, "mode": "direct", "tun": {"mtu": 2000}})");
    const PatchClashConfig synced = syncProfileSettings(current, config, {}, {Mode::rule, Mode::direct});
    // What remains is the base: defaults, plus the mode, the TUN switch, the DNS settings and the
    // hosts of the current patch. The MTU is therefore neither the user's 1500 nor the profile's
    // 2000. The mode stays global although it is not among the allowed modes, because that list
    // limits only what the profile may set.
    EXPECT_EQ(synced, PatchClashConfig().copyWith({.mode = Mode::global,
                                                   .tun = Tun::Patch{.enable = false},
                                                   .dns = current.dns(),
                                                   .hosts = current.hosts()}));
}

// One option of a profile and the outcome expected from it. A refused value leaves the default and
// not the user's own value: a bad mixed-port gives 7890, although the current patch has 1111.
struct OptionCase {
    const char *config;
    const char *key; // the option listed as present
    // Takes the finished patch, so a case can look at two related fields at once, such as the
    // interface name and its mode.
    std::function<bool(const PatchClashConfig &)> check;
};

// Numbers are cut toward zero before their range is checked: 8080.7 gives port 8080 and -5.9 gives
// mark -5, but an update interval of 0.5 becomes 0 and is refused, leaving 24. Both ends of a
// range are tried where they matter: an MTU of 1280 or 65535 is taken and 1279 is not, and an
// interval of 999999 is taken where 1000000 is not. 1e30 fits no integer field and leaves the
// default. A number or a switch written as a string is refused, not converted.
TEST(ProfileSettingsSync, OptionsTakenOrRefused) {
    using P = PatchClashConfig;
    const OptionCase cases[] = {
        {R"({"mixed-port": 70000})", "mixed-port", [](const P &p) { return p.mixedPort() == 7890; }},
        {R"({"mixed-port": -1})", "mixed-port", [](const P &p) { return p.mixedPort() == 7890; }},
        {R"({"mixed-port": 8080.7})", "mixed-port", [](const P &p) { return p.mixedPort() == 8080; }},
        {R"({"mixed-port": "8080"})", "mixed-port", [](const P &p) { return p.mixedPort() == 7890; }},
        {R"({"socks-port": 65535})", "socks-port", [](const P &p) { return p.socksPort() == 65535; }},
        {R"({"allow-lan": "true"})", "allow-lan", [](const P &p) { return !p.allowLan(); }},
        {R"({"allow-lan": true})", "allow-lan", [](const P &p) { return p.allowLan(); }},
        {R"({"ipv6": false})", "ipv6", [](const P &p) { return !p.ipv6(); }},
        {R"({"geo-update-interval": 0})", "geo-update-interval",
         [](const P &p) { return p.geoUpdateInterval() == 24; }},
        {R"({"geo-update-interval": 999999})", "geo-update-interval",
         [](const P &p) { return p.geoUpdateInterval() == 999999; }},
        {R"({"geo-update-interval": 1000000})", "geo-update-interval",
         [](const P &p) { return p.geoUpdateInterval() == 24; }},
        {R"({"geo-update-interval": 2.5})", "geo-update-interval",
         [](const P &p) { return p.geoUpdateInterval() == 2; }},
        {R"({"geo-update-interval": 0.5})", "geo-update-interval",
         [](const P &p) { return p.geoUpdateInterval() == 24; }},
        {R"({"log-level": "WARNING"})", "log-level", [](const P &p) { return p.logLevel() == LogLevel::warning; }},
        {R"({"log-level": "verbose"})", "log-level", [](const P &p) { return p.logLevel() == LogLevel::error; }},
        {R"({"find-process-mode": "Strict"})", "find-process-mode",
         [](const P &p) { return p.findProcessMode() == FindProcessMode::strict; }},
        {R"({"geodata-loader": "STANDARD"})", "geodata-loader",
         [](const P &p) { return p.geodataLoader() == GeodataLoader::standard; }},
        {R"({"interface-name": ""})", "interface-name",
         [](const P &p) { return p.interfaceNameMode() == InterfaceNameMode::clear && p.interfaceName().isEmpty(); }},
        {R"({"interface-name": "wlan0"})", "interface-name",
         [](const P &p) { return p.interfaceNameMode() == InterfaceNameMode::custom && p.interfaceName() == "wlan0"; }},
        {R"({"external-controller": "  0.0.0.0:9090 "})", "external-controller",
         [](const P &p) { return p.externalController() == "0.0.0.0:9090"; }},
        {R"({"secret": " s "})", "secret", [](const P &p) { return p.secret() == " s "; }},
        {R"({"global-ua": ""})", "global-ua", [](const P &p) { return !p.globalUa(); }},
        {R"({"global-ua": "ua/1"})", "global-ua", [](const P &p) { return p.globalUa() == QString("ua/1"); }},
        {R"({"routing-mark": -5.9})", "routing-mark", [](const P &p) { return p.routingMark() == -5; }},
        {R"({"keep-alive-idle": 1e30})", "keep-alive-idle", [](const P &p) { return p.keepAliveIdle() == 15; }},
        {R"({"unified-delay": false})", "unified-delay", [](const P &p) { return !p.unifiedDelay(); }},
        {R"({"tun": {"mtu": 1279}})", "tun.mtu", [](const P &p) { return p.tun().mtu() == 9000; }},
        {R"({"tun": {"mtu": 1280}})", "tun.mtu", [](const P &p) { return p.tun().mtu() == 1280; }},
        {R"({"tun": {"mtu": 65535}})", "tun.mtu", [](const P &p) { return p.tun().mtu() == 65535; }},
        {R"({"tun": {"congestion-controller": "BBR"}})", "tun.congestion-controller",
         [](const P &p) { return p.tun().congestionController() == "bbr"; }},
        {R"({"tun": {"congestion-controller": "vegas"}})", "tun.congestion-controller",
         [](const P &p) { return p.tun().congestionController() == "cubic"; }},
        {R"({"tun": {"device": ""}})", "tun.device", [](const P &p) { return p.tun().device() == "Orbelith"; }},
        {R"({"tun": {"device": "utun9"}})", "tun.device", [](const P &p) { return p.tun().device() == "utun9"; }},
        {R"({"tun": {"stack": "System"}})", "tun.stack",
         [](const P &p) { return p.tun().stack() == TunStack::system; }},
        {R"({"tun": {"enable": true}})", "tun.enable", [](const P &p) { return p.tun().enable(); }},
        {R"({"tun": [1]})", "tun.enable", [](const P &p) { return !p.tun().enable(); }},
        {R"({"tun": {"route-address": [" 10.0.0.0/8 ", "10.0.0.0/33", "fe80::/64%eth0", 5]}})", "tun.route-address",
         [](const P &p) { return p.tun().routeAddress() == QStringList{"10.0.0.0/8"}; }},
        {R"({"tun": {"route-exclude-address": ["x"]}})", "tun.route-exclude-address",
         [](const P &p) { return p.tun().routeExcludeAddress().isEmpty(); }},
        {R"({"tun": {"include-package": ["com.app", "   ", 3]}})", "tun.include-package",
         [](const P &p) { return p.tun().includePackage() == QStringList{"com.app"}; }},
        {R"({"geox-url": {"mmdb": "", "asn": 5}})", "geox-url",
         [](const P &p) { return p.geoXUrl() == GeoXUrlMap::defaults(); }},
        {R"({"geox-url": {"GEOIP": "https://g.example/x", "geosite": "https://g.example/site", "other": "y"}})",
         "geox-url",
         [](const P &p) {
             // Resource names are matched in lower case only, so "GEOIP" and "other" are ignored.
             // "geosite" replaces one default and the other defaults stay, which keeps the count
             // at four.
             return p.geoXUrl().entries().size() == 4 &&
                    p.geoXUrl().value(GeoResource::GEOSITE) == QString("https://g.example/site") &&
                    p.geoXUrl().value(GeoResource::GEOIP) == GeoXUrlMap::defaults().value(GeoResource::GEOIP);
         }},
    };
    // The current patch has the TUN switch off.
    const PatchClashConfig current = userPatch();
    // Each case runs twice: once with its option listed as present, and once with only "dns"
    // listed, where the same config must change nothing.
    for (const OptionCase &c : cases) {
        const Json config = parse(c.config);
        // Every mode is allowed here, so the limit on modes cannot affect a case.
        EXPECT_TRUE(c.check(syncProfileSettings(current, config, {c.key}, enumValues<Mode>()))) << c.config;
        // Not listed as present: ignored, the base value stands.
        const PatchClashConfig ignored = syncProfileSettings(current, config, {"dns"}, enumValues<Mode>());
        // The comparison is with a sync of an empty config, which yields the bare base patch.
        EXPECT_EQ(ignored, syncProfileSettings(current, Json::object(), {}, enumValues<Mode>())) << c.config;
    }
}

TEST(ProfileSettingsSync, ModeOnlyAmongAllowedModes) {
    const PatchClashConfig current = PatchClashConfig().copyWith({.mode = Mode::rule});
    const Json config = parse(R"({"mode": "Global"})");
    // "Global" is understood in spite of its capital letter, but it is not among the allowed
    // modes, so the current patch's mode stands. The next check differs only in allowing it.
    EXPECT_EQ(syncProfileSettings(current, config, {"mode"}, {Mode::rule, Mode::direct}).mode(), Mode::rule);
    EXPECT_EQ(syncProfileSettings(current, config, {"mode"}, {Mode::rule, Mode::global, Mode::direct}).mode(),
              Mode::global);
}

TEST(ProfileSettingsSync, SyncThenKeepFollowsOwnership) {
    // The profile sets the port; the user owns the log level.
    const PatchClashConfig current = userPatch();
    const Json config = parse(R"({"mixed-port": 7000, "log-level": "info"})");
    const QStringList present = {"mixed-port", "log-level"};
    const PatchClashConfig synced = syncProfileSettings(current, config, present, enumValues<Mode>());
    // Must run on the result of the sync: the profile's "info" is already in `synced`, and the
    // user's "debug" replaces it here.
    const PatchClashConfig result = keepOwnedSettings(current, synced, {"clash.log-level"});
    EXPECT_EQ(result.mixedPort(), 7000);
    EXPECT_EQ(result.logLevel(), LogLevel::debug);
    // Neither the profile nor the owned keys name the SOCKS port, so it ends at the default 0 and
    // not at the user's 2222.
    EXPECT_EQ(result.socksPort(), 0);
}

TEST(ProfileSettingsSync, AuthenticationFromProfile) {
    struct Case {
        const char *value;
        bool enable;
        const char *user;
        const char *password;
    };
    // The first usable entry wins and later ones are ignored. An entry is split at its first
    // colon, so "alice:pa:ss" gives the password "pa:ss". An entry without a user, without a colon
    // or of another type is skipped, while "carol:" counts with an empty password. Anything but a
    // list, and a list with nothing usable, leaves authentication off with both fields empty.
    const Case cases[] = {
        {R"(["alice:pa:ss", "bob:x"])", true, "alice", "pa:ss"},
        {R"([":nouser", "nocolon", 5, "carol:"])", true, "carol", ""},
        {R"("alice:secret")", false, "", ""},
        {R"([])", false, "", ""},
        {R"(null)", false, "", ""},
        {R"({"alice": "secret"})", false, "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(authenticationFrom(parse(c.value)),
                  AuthenticationProps({.enable = c.enable, .username = c.user, .password = c.password}))
            << c.value;
    }
}

} // namespace

TEST(ManagedSettings, HeaderBackupWithoutAnOwnedKey) {
    // Only the keys matter in this test, so each entry holds the same value.
    OrderedMap<Json> backup;
    // inserted() returns the enlarged map, so its result has to be assigned back on each round.
    for (const char *key : {"theme.color", "proxies.sort", "theme.style", "switch.minimize", "switch.autorun",
                            "theme.swatches", "special.app.hideIp", "app.widgets", "theme.mode"})
        backup = backup.inserted(QString::fromLatin1(key), Json(true));
    // One owned key can cover several backup entries: owning the app colour removes the colour,
    // the style and the swatches but leaves theme.mode, so six of the nine entries remain. A key
    // with no entry in the backup, such as clash.mode, removes nothing.
    const struct {
        const char *owned;
        QStringList removed;
    } cases[] = {
        {"view.app.color", {"theme.color", "theme.style", "theme.swatches"}},
        {"view.proxies.sort", {"proxies.sort"}},
        {"app.minimizeOnExit", {"switch.minimize"}},
        {"app.hideIp", {"special.app.hideIp"}},
        {"app.dashboardWidgets", {"app.widgets"}},
        {"clash.mode", {}},
    };
    for (const auto &c : cases) {
        // Starting from the full key list and taking entries out also checks that the remaining
        // ones keep their order.
        QStringList expected = backup.keys();
        for (const QString &key : c.removed)
            expected.removeOne(key);
        EXPECT_EQ(headerBackupWithout(backup, QString::fromLatin1(c.owned)).keys(), expected) << c.owned;
    }
    // Forced cards keep the user's saved list for when the force ends.
    const OrderedMap<Json> forced = backup.inserted(QStringLiteral("app.widgets.forced"), Json(true));
    // The only difference from the table's app.dashboardWidgets case is the added
    // "app.widgets.forced" entry. With it present nothing is removed, not even "app.widgets".
    EXPECT_EQ(headerBackupWithout(forced, QStringLiteral("app.dashboardWidgets")), forced);
}

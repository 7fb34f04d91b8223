/*
 * Checks the complete settings object: reading it from JSON, repairing it, accepting earlier
 * layouts and writing it out. Config::fromJson salvages: it drops the smallest damaged part it
 * can, keeps the rest and logs one line with the paths. Nested records go through their own
 * readers, and the theme reader logs its own damage. The later tests compare the written defaults
 * with a golden file and send a filled Config through text and back. The captured warnings show
 * whether a layout was accepted silently.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "tests/support/test_paths.h"
#include "veltrin/common/json.h"
#include "veltrin/settings/config.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::parse;

using ConfigTest = test::LogCaptureTest;

TEST_F(ConfigTest, FreshAndEmpty) {
    // Null and an empty object must both lead to the same defaults without a warning.
    EXPECT_EQ(Config::realFromJson(nullptr), Config());
    const Config empty = Config::fromJson(Json::object());
    EXPECT_EQ(empty, Config());
    EXPECT_EQ(empty.currentProfileId(), std::nullopt);
    EXPECT_TRUE(empty.hotKeyActions().isEmpty());
    EXPECT_EQ(empty.davProps(), std::nullopt);
    EXPECT_EQ(empty.appSettingProps().dashboardWidgets(), platformDefaultDashboardWidgets());
    // The theme is missing as a whole here, so it has the default color. An empty theme object
    // would have none.
    EXPECT_EQ(empty.themeProps().primaryColor(), kDefaultPrimaryColor);
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(ConfigTest, DamagedValuesSalvage) {
    // The check runs on the salvaged Config, and lines must equal the complete list of warnings,
    // so an additional line fails the case as well. The name serves only to identify a failed row.
    struct Case {
        const char *name;
        const char *json;
        std::function<void(const Config &)> check;
        QStringList lines;
    };
    const Case cases[] = {
        {"a wrong kind at the top level",
         R"({"currentProfileId": "12", "networkProps": {"systemProxy": true}})",
         [](const Config &c) {
             // The text 12 is not converted to a number. The id is left unset, while the valid
             // networkProps beside it is still read.
             EXPECT_EQ(c.currentProfileId(), std::nullopt);
             EXPECT_TRUE(c.networkProps().systemProxy());
         },
         {"[APP] Discarded damaged config values currentProfileId: currentProfileId: expected a number, found a text"}},
        {"a nested value",
         R"({"networkProps": {"systemProxy": "yes", "appendSystemDns": true}})",
         [](const Config &c) {
             // Only the damaged flag falls back to false. Its neighbour in the same object
             // survives, and the warning gives the dotted path down to the field.
             EXPECT_FALSE(c.networkProps().systemProxy());
             EXPECT_TRUE(c.networkProps().appendSystemDns());
         },
         {"[APP] Discarded damaged config values networkProps.systemProxy: networkProps.systemProxy: expected a "
          "boolean, found a text"}},
        {"a list item",
         R"({"excludeSSIDs": ["home", 5, "office"]})",
         [](const Config &c) {
             // The bad item is taken out and the list closes up, so office moves from index 2 to
             // 1. The index in the warning is that of the stored list.
             EXPECT_EQ(c.excludeSSIDs(), (QStringList{"home", "office"}));
         },
         {"[APP] Discarded damaged config values excludeSSIDs[1]: excludeSSIDs[1]: expected a text, found a number"}},
        {"a theme that is no object",
         R"({"themeProps": "dark", "currentProfileId": 3})",
         [](const Config &c) {
             // A theme that is no object makes the theme reader throw, so here the whole theme
             // returns to its defaults and the warning comes from the config level. The id stored
             // after it must still be read.
             EXPECT_EQ(c.themeProps(), ThemeProps());
             EXPECT_EQ(c.currentProfileId(), 3);
         },
         {"[APP] Discarded damaged config values themeProps: themeProps: expected an object, found a text"}},
        {"the theme reader salvages on its own",
         R"({"themeProps": {"themeMode": "auto", "pureBlack": true}})",
         [](const Config &c) {
             // The warning speaks of theme settings, not config: the theme reader has already
             // dealt with the damage, and the config level must not report it a second time.
             EXPECT_EQ(c.themeProps().themeMode(), ThemeMode::system);
             EXPECT_TRUE(c.themeProps().pureBlack());
         },
         {"[APP] Discarded damaged theme settings values themeMode: `auto` is not one of the supported values: "
          "system, light, dark"}},
        {"a hotkey with an unknown action goes whole",
         R"({"hotKeyActions": [{"action": "fly", "key": 1}, {"action": "tun"}]})",
         [](const Config &c) { EXPECT_EQ(c.hotKeyActions(), QList{HotKeyAction({.action = HotAction::tun})}); },
         {"[APP] Discarded damaged config values hotKeyActions[0]: `fly` is not one of the supported values: start, "
          "view, mode, proxy, tun, ruleMode, globalMode, directMode, delayTest, updateProfiles, copyEnv, exit"}},
        {"a hotkey with a damaged key keeps its action",
         R"({"hotKeyActions": [{"action": "tun", "key": "F1"}]})",
         [](const Config &c) { EXPECT_EQ(c.hotKeyActions(), QList{HotKeyAction({.action = HotAction::tun})}); },
         {"[APP] Discarded damaged config values hotKeyActions[0].key: hotKeyActions[0].key: expected a number, "
          "found a text"}},
        {"a hotkey keeps what follows a damaged key, beside a long list stored first",
         R"({"excludeSSIDs": ["home", "office"], "hotKeyActions": [{"action": "tun", "key": "F1",
             "modifiers": ["control", "hyper"]}, {"action": "fly"}, {"action": "view", "key": 65}]})",
         [](const Config &c) {
             EXPECT_EQ(c.excludeSSIDs(), (QStringList{"home", "office"}));
             // The action is the one field a hotkey cannot do without. The first entry loses its
             // key and the unknown modifier but keeps tun and control; the second has an unknown
             // action and goes whole; view moves up from index 2 to 1.
             EXPECT_EQ(c.hotKeyActions(),
                       (QList{HotKeyAction({.action = HotAction::tun, .modifiers = {KeyboardModifier::control}}),
                              HotKeyAction({.action = HotAction::view, .key = 65})}));
         },
         {"[APP] Discarded damaged config values hotKeyActions[0].key, hotKeyActions[0].modifiers[1], "
          "hotKeyActions[1]: hotKeyActions[0].key: expected a number, found a text"}},
        {"WebDAV: a damaged password keeps address and user",
         R"({"currentProfileId": "x", "davProps": {"uri": "https://d", "user": "u", "password": 5,
             "fileName": "b.zip"}, "excludeSSIDs": [1]})",
         [](const Config &c) {
             // The password is optional, so losing it leaves uri, user and file name in place. A
             // missing user, as in the last case, discards the whole record. The only item of
             // excludeSSIDs is damaged here, and the warning then names the list itself, not
             // excludeSSIDs[0].
             EXPECT_EQ(c.davProps(), DAVProps({.uri = "https://d", .user = "u", .fileName = "b.zip"}));
         },
         {"[APP] Discarded damaged config values currentProfileId, davProps.password, excludeSSIDs: "
          "currentProfileId: expected a number, found a text"}},
        {"WebDAV: a damaged file name",
         R"({"davProps": {"uri": "https://d", "user": "u", "fileName": false}})",
         [](const Config &c) { EXPECT_EQ(c.davProps(), DAVProps({.uri = "https://d", .user = "u"})); },
         {"[APP] Discarded damaged config values davProps.fileName: davProps.fileName: expected a text, found a "
          "boolean"}},
        {"WebDAV: without a user it goes whole",
         R"({"davProps": {"uri": "https://d", "password": "p"}})",
         [](const Config &c) { EXPECT_EQ(c.davProps(), std::nullopt); },
         {"[APP] Discarded damaged config values davProps: davProps: a value must be provided for user"}},
    };
    for (const Case &c : cases) {
        // Warnings add up within a test. Without clearing, each case would also see the lines of
        // the cases before it.
        clearLogs();
        c.check(Config::fromJson(parse(c.json)));
        EXPECT_EQ(warnings(), c.lines) << c.name;
    }
}

TEST_F(ConfigTest, EarlierLayouts) {
    const Config bypass = Config::fromJson(parse(
        R"({"networkProps": {"routeMode": "bypassPrivate"}, "patchClashConfig": {"tun": {"route-address": ["198.18.0.1/16"]}}})"));
    // The old routeMode bypassPrivate turns into the flag, and the stored route addresses are
    // emptied along with it.
    EXPECT_TRUE(bypass.networkProps().bypassPrivateRoute());
    EXPECT_TRUE(bypass.patchClashConfig().tun().routeAddress().isEmpty());

    const Config config = Config::fromJson(parse(
        R"({"networkProps": {"routeMode": "config"}, "patchClashConfig": {"tun": {"route-address": ["198.18.0.1/16"]}}})"));
    // With the old mode config the flag stays off, and the same address list is kept.
    EXPECT_FALSE(config.networkProps().bypassPrivateRoute());
    EXPECT_EQ(config.patchClashConfig().tun().routeAddress(), QStringList{"198.18.0.1/16"});

    const Config both = Config::fromJson(parse(
        R"({"networkProps": {"routeMode": "bypassPrivate", "bypassPrivateRoute": false},
            "patchClashConfig": {"tun": {"route-address": ["198.18.0.1/16"]}}})"));
    // A stored bypassPrivateRoute wins over routeMode. The old mode is then ignored entirely, so
    // the addresses are not emptied either.
    EXPECT_FALSE(both.networkProps().bypassPrivateRoute());
    EXPECT_EQ(both.patchClashConfig().tun().routeAddress(), QStringList{"198.18.0.1/16"});

    // The keys version and proxyChains leave no trace in the result and cause no warning; only the
    // profile id is taken over.
    const Json backup = parse(R"({"version": 3, "proxyChains": [], "currentProfileId": 5})");
    EXPECT_EQ(Config::fromJson(backup), Config({.currentProfileId = 5}));
    EXPECT_TRUE(warnings().isEmpty());
    EXPECT_EQ(Config::fromJson(parse(R"({"davProps": null})")).davProps(), std::nullopt);
}

TEST_F(ConfigTest, EarlierDnsOverrideFlag) {
    using K = DnsOverrideKey;
    // Returns the override keys as they stand after the whole Config has been read, because the
    // old overrideDns flag sits beside the patch and not inside it.
    const auto keysOf = [](const char *json) {
        return Config::fromJson(veltrin::test::parse(json)).patchClashConfig().dnsOverrideKeys();
    };
    // Stored keys: two of the ten application keys and two others.
    EXPECT_EQ(keysOf(R"({"patchClashConfig": {"dns-override-keys": ["enable", "nameserver", "listen", "use-hosts"]}})"),
              (DnsOverrideKeys{K::enable, K::nameserver, K::listen, K::useHosts}));
    // A true flag acts as a filter and adds nothing: of the four stored keys, enable and use-hosts
    // are cut and the two application keys remain, although there are ten of those.
    EXPECT_EQ(keysOf(R"({"overrideDns": true,
                         "patchClashConfig": {"dns-override-keys": ["enable", "nameserver", "listen", "use-hosts"]}})"),
              (DnsOverrideKeys{K::nameserver, K::listen}));
    // A false flag clears the set, even when it holds an application key such as nameserver.
    EXPECT_TRUE(
        keysOf(R"({"overrideDns": false, "patchClashConfig": {"dns-override-keys": ["nameserver"]}})").isEmpty());
    EXPECT_TRUE(keysOf(R"({"overrideDns": "yes"})").isEmpty());

    // The old layout: "dns" without a key list gets the patch reader's
    // legacy set, which the flag then cuts to the application keys.
    const DnsOverrideKeys legacy = keysOf(R"({"overrideDns": true, "patchClashConfig": {"dns": {}}})");
    // The loop below would pass on an empty set without checking anything, so this has to be
    // tested separately.
    EXPECT_FALSE(legacy.isEmpty());
    for (K key : legacy)
        EXPECT_TRUE(applicationDnsKeys().contains(key)) << wireName(key).toStdString();
    EXPECT_TRUE(legacy.contains(K::listen) && legacy.contains(K::nameserver) && !legacy.contains(K::enable));
    // Everything else of the patch is carried over.
    EXPECT_EQ(Config::fromJson(parse(R"({"overrideDns": false, "patchClashConfig": {"mixed-port": 7000}})"))
                  .patchClashConfig()
                  .mixedPort(),
              7000);
    // This also covers the text yes given as the flag above: it is passed over without a warning,
    // unlike other values of a wrong type.
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(ConfigTest, DefaultSettingsFileIsTheGoldenFile) {
    QFile golden(veltrin::test::testPath(ORBELITH_SETTINGS_GOLDEN_DIR "/default_config.json"));
    // This has to stop the test, since nothing could be read from an unopened file and the
    // comparison would be meaningless.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const Json expected = veltrin::test::parse(golden.readAll());
    // A changed default, a new key or a different key order shows up here, and the golden file
    // then has to change with it. Both sides are dumped with the same indent, so the spacing in
    // the file itself does not matter.
    const Json written = Config().toJson();
    // Byte-for-byte in key order, not just equal as values.
    EXPECT_EQ(written.dump(2), expected.dump(2));
    // The opposite direction: reading the file must give back the defaults without any repair.
    EXPECT_EQ(Config::fromJson(expected), Config());
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(ConfigTest, RoundTripThroughTheSettingsFormat) {
    // The profile id is 2 to the power of 58, far beyond 32 bits, so it would be damaged by any
    // step that narrows it.
    const Config config({.currentProfileId = 288230376151711744LL,
                         .hotKeyActions = {HotKeyAction(
                             {.action = HotAction::mode, .key = 65, .modifiers = {KeyboardModifier::control}})},
                         .davProps = DAVProps({.uri = "https://dav", .user = "me", .password = "pw"}),
                         .windowProps = WindowProps({.width = 800, .height = 600, .top = 1, .left = 2}),
                         .excludeSSIDs = {"home"}});
    const Json json = config.toJson();
    EXPECT_EQ(json["currentProfileId"].get<std::int64_t>(), 288230376151711744LL);
    // The member is called windowProps, but its stored key is windowGeometry. The text from
    // toString further down uses the member name.
    EXPECT_TRUE(json.contains("windowGeometry"));
    // The password must not appear in the output as it was entered. The comparison below still
    // expects the full Config back, so reading has to undo whatever writing did to it.
    EXPECT_NE(json["davProps"]["password"], "pw");
    // Going through dump and parse tests the text form that ends up in a file, not just the JSON
    // tree in memory.
    EXPECT_EQ(Config::fromJson(veltrin::test::parse(json.dump())), config);
    EXPECT_TRUE(config.toString().contains("windowProps: WindowProps("));
    EXPECT_FALSE(config.toString().contains("pw,"));
    EXPECT_TRUE(warnings().isEmpty());
}

} // namespace

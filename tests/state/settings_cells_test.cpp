/*
 * Checks the settings cells against a preferences file in a temporary home: their default values,
 * their seeding from a stored record and the saving of the joined record. Data runs in a loop:
 * readStoredConfig yields a Config, buildConfigOverrides turns it into seeds for a StateContainer,
 * controllers change the cells, configProvider joins them again and storeConfig writes the result.
 * The preferences store is shared by the whole process, so the fixture resets it around each test
 * and installs a new one to play a restart. Changes are drained with drainMicrotasks before the
 * tests look at what listeners heard.
 */
#include "tests/state/state_test_support.h"
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/common/preferences.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::await;

namespace {

// A file that cannot be opened gives a null Json. contains() is false on null, so storedConfig()
// then returns null too instead of throwing.
Json readJsonFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Json();
    const QByteArray bytes = file.readAll();
    return veltrin::test::parse(bytes);
}

// The base class is set up first and torn down last, so a store is installed only while the
// temporary home around its file exists.
class SettingsCellsTest : public veltrin::test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        resetPreferencesForTesting();
        installStore();
    }
    // Work that a test left queued runs first, while the store and the home are still there; then
    // the store goes, and the directory last.
    void TearDown() override {
        drainMicrotasks();
        resetPreferencesForTesting();
        TempHomeTest::TearDown();
    }
    // A new store and facade over the same file, as after a restart.
    void installStore() {
        // SetUp has reset already, but tests also call this midway, where an earlier store is
        // still in place. Dropping it means that whatever is read next must have reached the disk.
        resetPreferencesForTesting();
        // The path is handed over as a function, so appPath() is asked when the store calls it and
        // not at this point.
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
    }
    // The "config" member of the settings file, parsed.
    Json storedConfig() const {
        const Json file = readJsonFile(appPath().sharedPreferencesPath());
        if (!file.contains("orbelith.config"))
            return Json();
        // The member's value is JSON text held in a string, so two parses are needed: one for the
        // file and one for this text. get<std::string>() throws if the member is of another type.
        return veltrin::test::parse(file["orbelith.config"].get<std::string>());
    }
};

// Values of the cells of a container built without seeds, from the tables
// of initial values (JSON pointers into the joined record).
TEST_F(SettingsCellsTest, CellsWithoutSeedsHoldTheDefaultTables) {
    // With no overrides, the cells start from their own initial values. Reading configProvider
    // joins them into one record, and its JSON form gives the keys looked up below.
    StateContainer container;
    const Json joined = container.read(configProvider).toJson();

    // A pointer such as "/patchClashConfig/tun/mtu" walks down three levels. On the value side, a
    // braced list made up of pairs that start with a string becomes an object, and another braced
    // list becomes an array. Empty ones are spelled Json::array() or Json::object(), because null
    // equals neither.
    const std::vector<std::pair<const char *, Json>> expected = {
        {"/currentProfileId", nullptr},
        {"/davProps", nullptr},
        {"/hotKeyActions", Json::array()},
        {"/excludeSSIDs", Json::array()},
        // application settings
        {"/appSettingProps/locale", nullptr},
        {"/appSettingProps/dashboardWidgets", {"currentOutbound", "profiles"}},
        {"/appSettingProps/dashboardWidgetsChosen", false},
        {"/appSettingProps/onlyStatisticsProxy", false},
        {"/appSettingProps/showNotificationStopAction", true},
        {"/appSettingProps/showNotificationStats", false},
        {"/appSettingProps/autoLaunch", false},
        {"/appSettingProps/silentLaunch", false},
        {"/appSettingProps/autoRun", false},
        {"/appSettingProps/openLogs", false},
        {"/appSettingProps/closeConnections", true},
        {"/appSettingProps/requestFeed", "live"},
        {"/appSettingProps/delayTestTimeout", 8000},
        {"/appSettingProps/tabAnimation", "fade"},
        {"/appSettingProps/floatingNavigationBar", true},
        {"/appSettingProps/autoCheckUpdate", false},
        {"/appSettingProps/hiddenUpdate", nullptr},
        {"/appSettingProps/sidebarExpanded", true},
        {"/appSettingProps/acceptedDisclaimerVersion", 0},
        {"/appSettingProps/minimizeOnExit", false},
        {"/appSettingProps/menuBarMode", false},
        {"/appSettingProps/hidden", false},
        {"/appSettingProps/developerMode", false},
        {"/appSettingProps/restoreStrategy", "compatible"},
        {"/appSettingProps/showTrayTitle", true},
        {"/appSettingProps/monochromeTrayIcon", true},
        {"/appSettingProps/hideIp", false},
        {"/appSettingProps/vibration", true},
        {"/appSettingProps/editorLineWrap", false},
        {"/appSettingProps/editorFontSize", "standard"},
        {"/appSettingProps/serviceOrder", Json::array()},
        {"/appSettingProps/disabledServices", Json::array()},
        {"/appSettingProps/tableColumnWidths", Json::object()},
        {"/appSettingProps/subscriptionNotices", Json::object()},
        {"/appSettingProps/ownedSettings", Json::array()},
        {"/appSettingProps/panelSetSettings", Json::array()},
        {"/appSettingProps/appliedHeadersUpdate", nullptr},
        {"/appSettingProps/headerBackup", Json::object()},
        // network
        {"/networkProps/systemProxy", false},
        {"/networkProps/bypassDomain",
         {"localhost", "*.local", "127.*", "10.*", "172.16.*", "172.17.*", "172.18.*", "172.19.*", "172.2*", "172.30.*",
          "172.31.*", "192.168.*"}},
        {"/networkProps/bypassPrivateRoute", true},
        {"/networkProps/autoSetSystemDns", true},
        {"/networkProps/appendSystemDns", false},
        {"/networkProps/authentication", {{"enable", false}, {"username", ""}, {"password", ""}}},
        // VPN
        {"/vpnProps/enable", true},
        {"/vpnProps/systemProxy", false},
        {"/vpnProps/ipv6", true},
        {"/vpnProps/allowBypass", false},
        {"/vpnProps/dnsHijacking", false},
        {"/vpnProps/accessControlProps",
         {{"enable", false},
          {"mode", "rejectSelected"},
          {"acceptList", Json::array()},
          {"rejectList", Json::array()},
          {"sort", "none"},
          {"isFilterSystemApp", true},
          {"isFilterNonInternetApp", true}}},
        // theme: the cell's own default follows the system colour
        {"/themeProps/primaryColor", nullptr},
        {"/themeProps/primaryColors",
         {0xFF03A9F4LL, 0xFF007AFFLL, 0xFFCB30E0LL, 0xFFFF2D55LL, 0xFFFF383CLL, 0xFFFF8D28LL, 0xFFFFCC00LL,
          0xFF34C759LL, 0xFF8E8E93LL}},
        {"/themeProps/themeMode", "system"},
        {"/themeProps/colorStyle", "vivid"},
        {"/themeProps/pureBlack", false},
        {"/themeProps/liquidGlass", "none"},
        {"/themeProps/textScale", {{"enable", false}, {"scale", 1.0}}},
        {"/themeProps/systemFontFamily", nullptr},
        // proxies style and window
        {"/proxiesStyleProps",
         {{"type", "list"},
          {"sortType", "none"},
          {"layout", "standard"},
          {"iconStyle", "filled"},
          {"cardType", "standard"},
          {"hideTimeoutProxies", false}}},
        {"/windowGeometry", {{"width", 0.0}, {"height", 0.0}, {"top", nullptr}, {"left", nullptr}, {"scale", nullptr}}},
        // the core patch
        {"/patchClashConfig/mixed-port", 7890},
        {"/patchClashConfig/socks-port", 0},
        {"/patchClashConfig/port", 0},
        {"/patchClashConfig/redir-port", 0},
        {"/patchClashConfig/tproxy-port", 0},
        {"/patchClashConfig/mode", "rule"},
        {"/patchClashConfig/allow-lan", false},
        {"/patchClashConfig/log-level", "error"},
        {"/patchClashConfig/ipv6", true},
        {"/patchClashConfig/find-process-mode", "always"},
        {"/patchClashConfig/interface-name-mode", "clear"},
        {"/patchClashConfig/interface-name", ""},
        {"/patchClashConfig/keep-alive-interval", 30},
        {"/patchClashConfig/keep-alive-idle", 15},
        {"/patchClashConfig/disable-keep-alive", false},
        {"/patchClashConfig/routing-mark", 0},
        {"/patchClashConfig/unified-delay", true},
        {"/patchClashConfig/tcp-concurrent", true},
        {"/patchClashConfig/tun/enable", true},
        {"/patchClashConfig/tun/device", "Orbelith"},
        {"/patchClashConfig/tun/mtu", 9000},
        {"/patchClashConfig/tun/congestion-controller", "cubic"},
        {"/patchClashConfig/dns/enable", false},
        {"/patchClashConfig/tun-override/mtu", 9000},
        {"/patchClashConfig/tun-override/dns-hijack", {"any:53"}},
        {"/patchClashConfig/dns-override-keys", Json::array()},
        {"/patchClashConfig/tun-override-keys", Json::array()},
        {"/patchClashConfig/geodata-loader", "memconservative"},
        {"/patchClashConfig/global-ua", nullptr},
        {"/patchClashConfig/external-controller", ""},
        {"/patchClashConfig/secret", ""},
        {"/patchClashConfig/hosts", Json::object()},
        {"/patchClashConfig/geo-auto-update", false},
        {"/patchClashConfig/geo-update-interval", 24},
    };
    // contains() is asserted before at() is used, since at() throws on a missing key. A missing
    // key therefore ends the test with its pointer named, while a wrong value is reported and the
    // loop goes on. Numbers compare by value, so 0 and 0.0 are equal.
    for (const auto &[pointer, value] : expected) {
        const Json::json_pointer at(pointer);
        ASSERT_TRUE(joined.contains(at)) << pointer;
        EXPECT_EQ(joined.at(at), value) << pointer;
    }

    // The eleven member-picker presets, in order.
    const QList<Filter> filters = container.read(appSettingProvider).filters();
    const QStringList labels{"Hong Kong",
                             "Taiwan",
                             "Japan",
                             "Singapore",
                             "United States",
                             "South Korea",
                             "United Kingdom",
                             "Remaining Traffic",
                             "Expiry Date",
                             "Traffic Reset",
                             "Website & Notices"};
    // Asserted, not merely expected: the loop indexes filters by the count of the labels and would
    // run past the end of a shorter list.
    ASSERT_EQ(filters.size(), labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i)
        EXPECT_EQ(filters[i].label(), labels[i]);
    // The lookarounds let the short "hk" count only where no letter touches it: "HK 01" matches,
    // "bhkx" does not. (?i) applies to the [a-z] classes as well, so capitals block a match too.
    // \s* accepts "hongkong" and "hong kong" alike.
    EXPECT_EQ(filters.first().regex(), QStringLiteral("(?i)🇭🇰|(?<![a-z])hk(?![a-z])|hong\\s*kong|гонконг"));
    EXPECT_EQ(filters.last().regex(), QStringLiteral("(?i)website|telegram|(?<![a-z])tg(?![a-z])|сайт|канал"));

    // The four geodata addresses, one per resource, and a test URL.
    const Json geo = joined.at(Json::json_pointer("/patchClashConfig/geox-url"));
    ASSERT_TRUE(geo.is_object());
    // geo is const, and operator[] on a const Json may be used only for a key that exists, which
    // is why contains() stands left of the &&. rfind with position 0 can match only at the start,
    // so it is a prefix test.
    for (const char *key : {"mmdb", "asn", "geoip", "geosite"})
        EXPECT_TRUE(geo.contains(key) && geo[key].get<std::string>().rfind("https://", 0) == 0) << key;
    EXPECT_TRUE(container.read(appSettingProvider).testUrl().startsWith(QStringLiteral("https://")));
    // Read from the cell itself, because the stored form of the record leaves this setting out.
    EXPECT_TRUE(container.read(appSettingProvider).checkCertificate());

    // Apart from the theme colour, the defaults are the first-start record.
    Json firstStart = Config().toJson();
    // Config() carries the colour 0xFF03A9F4, while an unseeded theme cell carries none, so this
    // member is levelled before the whole records are compared. A default that differs anywhere
    // else fails here, even if the table above does not list it.
    firstStart["themeProps"]["primaryColor"] = nullptr;
    EXPECT_EQ(joined, firstStart);
}

TEST_F(SettingsCellsTest, FirstStartWithNothingSavedSeedsTheFirstStartRecord) {
    // With no settings file, the read must yield a complete first-start record and not an error or
    // a partly filled one.
    const Config restored = await(readStoredConfig());
    EXPECT_EQ(restored, Config());

    // The overrides take the place of the cells' own initial values. That is how the theme colour
    // gets into the container: the record has one, the cell's default does not.
    StateContainer container(buildConfigOverrides(restored));
    EXPECT_EQ(container.read(currentProfileIdProvider), std::nullopt);
    EXPECT_EQ(container.read(davSettingProvider), std::nullopt);
    EXPECT_TRUE(container.read(hotKeyActionsProvider).isEmpty());
    EXPECT_TRUE(container.read(excludeSSIDsProvider).isEmpty());
    EXPECT_EQ(container.read(themeSettingProvider).primaryColor(), std::optional<qint64>(0xFF03A9F4LL));
    // Joining the seeded cells must give back the record they were seeded from; otherwise the
    // first save would already alter the settings.
    EXPECT_EQ(container.read(configProvider), restored);

    // The cell's own default has no colour.
    StateContainer unseeded;
    EXPECT_EQ(unseeded.read(themeSettingProvider).primaryColor(), std::nullopt);
}

TEST_F(SettingsCellsTest, RestoresFromAndSavesToTheSettingsFile) {
    // A Patch changes the members it names and leaves the others as they were, so saved is the
    // default record apart from the values written here.
    Config saved = Config().copyWith({
        .currentProfileId = 42,
        .hotKeyActions = QList<HotKeyAction>{HotKeyAction({.action = HotAction::mode, .key = 65})},
        .appSettingProps = AppSettingProps::Patch{.autoLaunch = true, .checkCertificate = false},
        .davProps = DAVProps({.uri = "https://dav.example", .user = "me", .password = "pw"}),
        .patchClashConfig = PatchClashConfig::Patch{.mixedPort = 7891},
        .excludeSSIDs = QStringList{"home"},
    });
    // Success is reported through the result. It is asserted because the checks that follow need
    // the file.
    ASSERT_TRUE(await(storeConfig(saved)));
    const Json stored = storedConfig();
    EXPECT_EQ(stored["currentProfileId"], 42);
    EXPECT_EQ(stored["patchClashConfig"]["mixed-port"], 7891);
    // It is false in saved but left out of the stored form, so a later read has to fall back on
    // the default.
    EXPECT_FALSE(stored["appSettingProps"].contains("checkCertificate"));
    // The WebDAV password is never stored as typed.
    EXPECT_NE(stored["davProps"]["password"], "pw");

    // A restart: a new store over the file.
    installStore();
    const Config restored = await(readStoredConfig());
    EXPECT_EQ(restored.currentProfileId(), std::optional<qint64>(42));
    // Reading undoes what the write did to the password: the record in memory holds it as typed,
    // though the file does not.
    EXPECT_EQ(restored.davProps()->password(), QStringLiteral("pw"));
    // The certificate check is on again after every start.
    EXPECT_EQ(restored, saved.copyWith({.appSettingProps = AppSettingProps::Patch{.checkCertificate = true}}));

    StateContainer container(buildConfigOverrides(restored));
    // The listener does nothing, but as long as saver lives it watches the join and, through it,
    // the cells that are joined. Without it an unwatched cell would fall back to its seed, and the
    // 7899 written below would be lost before it is saved.
    auto saver = container.listen(configProvider, [](const auto &, const auto &) {});
    EXPECT_EQ(container.read(currentProfileIdProvider), std::optional<qint64>(42));
    EXPECT_EQ(container.read(patchClashConfigProvider).mixedPort(), 7891);
    EXPECT_EQ(container.read(excludeSSIDsProvider), QStringList{"home"});

    // update() passes in the current value and stores what the function returns, so the rest of
    // the restored patch stays as it is.
    container.controller(patchClashConfigProvider)->update([](const PatchClashConfig &p) {
        return p.copyWith({.mixedPort = 7899});
    });
    // The change is let through before the join is read for saving.
    drainMicrotasks();
    ASSERT_TRUE(await(storeConfig(container.read(configProvider))));
    EXPECT_EQ(storedConfig()["patchClashConfig"]["mixed-port"], 7899);
    // Saving after a change in one cell must not lose the others: the id that came from the file
    // goes back into it.
    EXPECT_EQ(storedConfig()["currentProfileId"], 42);

    // Another new store, so that 7899 can only come from the disk.
    installStore();
    EXPECT_EQ(await(readStoredConfig()).patchClashConfig().mixedPort(), 7899);
}

// Reading falls back member by member. "not a port" cannot be a port number, so mixedPort gets its
// default 7890, while the id 7 and the network name beside it are kept. Dropping the whole record
// for one bad value would cost the user all the settings.
TEST_F(SettingsCellsTest, DamagedValueInTheFileCostsOnlyItself) {
    // The record goes in as dumped text and not as a nested object, which is the layout that
    // storedConfig() unpacks.
    Json file = {{"orbelith.config", Json({{"currentProfileId", 7},
                                           {"patchClashConfig", {{"mixed-port", "not a port"}}},
                                           {"excludeSSIDs", {"cafe"}}})
                                         .dump()}};
    writeFile(QStringLiteral("home/shared_preferences.json"), QByteArray::fromStdString(file.dump()));
    // Guards the test itself: if the store used another path, the file written above would never
    // be read.
    ASSERT_EQ(appPath().sharedPreferencesPath(), root() + QStringLiteral("/home/shared_preferences.json"));
    // The store from SetUp is replaced after the write, so nothing it may have held from before
    // can answer the read.
    installStore();
    const Config restored = await(readStoredConfig());
    EXPECT_EQ(restored.currentProfileId(), std::optional<qint64>(7));
    EXPECT_EQ(restored.excludeSSIDs(), QStringList{"cafe"});
    EXPECT_EQ(restored.patchClashConfig().mixedPort(), 7890);
}

// Changes are counted at two levels: on the patch cell itself and on the join built from it, which
// is what a saver listens to.
TEST_F(SettingsCellsTest, EqualUpdatesWakeNoWatcherAndNoSaver) {
    StateContainer container;
    int joins = 0;
    int patches = 0;
    auto saver = container.listen(configProvider, [&](const auto &, const auto &) { ++joins; });
    auto patchWatch = container.listen(patchClashConfigProvider, [&](const auto &, const auto &) { ++patches; });
    auto patch = container.controller(patchClashConfigProvider);

    // 7890 is the port the cell already holds, so the new record equals the old one and no
    // listener is called. Without that comparison, a write that changes nothing would still cause
    // a save.
    patch->update([](const PatchClashConfig &p) { return p.copyWith({.mixedPort = 7890}); });
    drainMicrotasks();
    EXPECT_EQ(patches, 0);
    EXPECT_EQ(joins, 0);

    // The same step with a different port reaches each listener once, which shows that the zeros
    // above come from equality and not from listeners that never fire.
    patch->update([](const PatchClashConfig &p) { return p.copyWith({.mixedPort = 7891}); });
    drainMicrotasks();
    EXPECT_EQ(patches, 1);
    EXPECT_EQ(joins, 1);
    EXPECT_EQ(container.read(configProvider).patchClashConfig().mixedPort(), 7891);
}

// writeConfig spreads a whole record over the cells. A saver must see the old record or the new
// one, but no mixture such as the new profile id with the old theme, because it would write that
// to the file.
TEST_F(SettingsCellsTest, WriteConfigReplacesEveryCell) {
    const Config start = Config().copyWith({.currentProfileId = 1});
    StateContainer container(buildConfigOverrides(start));
    std::vector<Config> saves;
    auto saver = container.listen(configProvider, [&](const auto &, const Config &next) { saves.push_back(next); });

    // The cells already hold this record, so no cell changes and the saver hears nothing.
    writeConfig(container, start);
    drainMicrotasks();
    EXPECT_TRUE(saves.empty());

    // Five members differ from start, and each belongs to a different cell. If writeConfig skipped
    // one of them, the comparison with saves.back() would fail.
    const Config restored = start.copyWith({
        .currentProfileId = 9,
        .davProps = DAVProps({.uri = "https://dav.example", .user = "u"}),
        .themeProps = ThemeProps::Patch{.pureBlack = true},
        .windowProps = WindowProps::Patch{.width = 800.0, .height = 600.0},
        .excludeSSIDs = QStringList{"office"},
    });
    writeConfig(container, restored);
    drainMicrotasks();
    ASSERT_EQ(saves.size(), 1u); // one joined change for the whole restore
    EXPECT_EQ(saves.back(), restored);
    EXPECT_EQ(container.read(currentProfileIdProvider), std::optional<qint64>(9));

    // A restore may also clear what the record lacks.
    writeConfig(container, restored.copyWith({.currentProfileId = std::nullopt, .davProps = std::nullopt}));
    // copyWith tells a member set to nullopt apart from one left out: the first clears the value,
    // the second keeps it. If the two were the same, a restore could not remove the profile id or
    // the WebDAV settings.
    drainMicrotasks();
    EXPECT_EQ(container.read(currentProfileIdProvider), std::nullopt);
    EXPECT_EQ(container.read(davSettingProvider), std::nullopt);
}

// Only the window cell outlives its watchers; the others start again from
// their seed, which is why the saver's listener keeps them for the run.
TEST_F(SettingsCellsTest, OnlyTheWindowCellIsKeptWhileUnwatched) {
    StateContainer container(buildConfigOverrides(Config()));
    // Both cells are changed through a controller and neither has a watcher, so what differs after
    // the drain is due to how each cell is kept.
    container.controller(windowSettingProvider)->setValue(WindowProps({.width = 640.0, .height = 480.0}));
    container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.autoLaunch = true});
    });
    drainMicrotasks();
    // exists() has to be asked before read(), because reading a dropped cell builds it again.
    EXPECT_TRUE(container.exists(windowSettingProvider));
    EXPECT_FALSE(container.exists(appSettingProvider));
    // The settings cell is built anew from its seed here, so autoLaunch is false although true was
    // written. The window cell still holds the 640 it was given.
    EXPECT_EQ(container.read(windowSettingProvider).width(), 640.0);
    EXPECT_FALSE(container.read(appSettingProvider).autoLaunch());

    // Now the join is watched and, through it, the settings cell. The same write as before
    // survives the drain.
    auto saver = container.listen(configProvider, [](const auto &, const auto &) {});
    container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.autoLaunch = true});
    });
    drainMicrotasks();
    EXPECT_TRUE(container.read(appSettingProvider).autoLaunch());
}

} // namespace

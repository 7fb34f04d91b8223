/*
 * Runs the whole start-up migration against a real settings file and database in a temporary home.
 * A test seeds the file, calls runMigration() and then reads file and tables back without going
 * through the migration. restart() stands for a new program start: it replaces the preferences
 * facade, the counting store and the database object over the same files, so a second run sees
 * just what reached the disk. Several tests stop a run part way, by a failing statement or a
 * refused settings write, and check that the next start can convert again without doubling rows.
 */
#include "veltrin/migration/migration.h"

#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/preferences.h"
#include "veltrin/database/table_ops.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// The real settings file, counting the changes that reach it.
class CountingStore : public AtomicFilePreferencesStore {
public:
    CountingStore() : AtomicFilePreferencesStore([] { return appPath().sharedPreferencesPath(); }) {}
    // The arguments are taken by value, so the coroutine owns them for as long as the write is
    // pending.
    QCoro::Task<bool> setValue(QString type, QString name, Json value) override {
        // Counted before the refusal below, so a write that is turned down still shows in the
        // count.
        ++writes;
        // Reports failure by returning false, not by throwing, so the caller has to look at the
        // result. The name is compared here, before it is moved on to the base class.
        if (failConfigWrites && name == u"orbelith.config")
            co_return false;
        auto pendingSetValue = AtomicFilePreferencesStore::setValue(std::move(type), std::move(name), std::move(value));
        co_return co_await pendingSetValue;
    }
    // No coroutine itself: the count rises as soon as it is called, and the base class's task is
    // handed on. failConfigWrites has no effect on removals.
    QCoro::Task<bool> remove(QString name) override {
        ++writes;
        return AtomicFilePreferencesStore::remove(std::move(name));
    }
    // Belongs to this store object. restart() makes a new one, so the count covers the time since
    // the last restart or seed.
    int writes = 0;
    // Refuses just the settings object; version and counter writes still go through. Set it after
    // seed(), which replaces the store.
    bool failConfigWrites = false;
};

class MigrationTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        restart();
    }
    // Lets go of the database and the preferences first, in the reverse order of SetUp(), before
    // the base class ends the temporary home they work in.
    void TearDown() override {
        db.reset();
        resetPreferencesForTesting();
        TempHomeTest::TearDown();
    }

    // A new start: fresh preferences facade and database object over the
    // same files.
    void restart() {
        // The old database object goes before a new one is made over the same file, so two of them
        // never exist side by side.
        db.reset();
        resetPreferencesForTesting();
        store = std::make_shared<CountingStore>();
        installPreferencesStore(store);
        db = std::make_unique<Database>(appPath().databasePath());
    }

    // Uses the current database object and does not restart by itself; call restart() first when
    // the run should stand for a later program start.
    Config runMigration() {
        Migration migration(std::make_shared<AppMigrationStore>(*db));
        return test::await(migration.run());
    }

    // Writes the settings file; keys without the prefix, "config" as a JSON
    // value (stored as its text).
    void seed(const Json &values) {
        // Writes the file directly instead of through the store, so seeding does not count as a
        // write. It replaces the whole file but leaves the database as it is.
        Json file = Json::object();
        for (const auto &[key, value] : values.items())
            file["orbelith." + key] = key == "config" ? Json(value.dump()) : value;
        QDir().mkpath(home());
        QFile out(appPath().sharedPreferencesPath());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QByteArray::fromStdString(file.dump()));
        // Closed before the restart, so that the new store finds the complete text on disk and not
        // a part still in the buffer.
        out.close();
        restart();
    }

    // The settings file, keys without the prefix and "config" decoded.
    Json stored() const {
        const Json file = veltrin::test::parse(readFile(appPath().sharedPreferencesPath()));
        Json out = Json::object();
        // "orbelith." has nine characters, so "orbelith.version" becomes "version". The prefix is
        // cut without being checked; the file is expected to hold no other keys.
        for (const auto &[key, value] : file.items())
            out[key.substr(9)] = key == "orbelith.config" ? veltrin::test::parse(value.get<std::string>()) : value;
        return out;
    }

    // Reads the table through the current database object, so it shows rows that are really
    // stored, not what the migration returned.
    QList<RawProfile> storedProfiles() { return test::await(TableInfoExt<RawProfile>::readable(*db).get()); }

    std::shared_ptr<CountingStore> store;
    std::unique_ptr<Database> db;
};

TEST_F(MigrationTest, FreshInstallationStoresDefaultsAndBothCounters) {
    EXPECT_EQ(runMigration(), Config());
    const Json file = stored();
    // Compares the whole file, so an extra key would fail as well. Both counters are there from
    // the first start, which keeps later starts from treating the defaults as old data.
    EXPECT_EQ(file,
              (Json{{"config", Config().toJson()}, {"version", 1}, {"legacyImported", true}, {"upgradeVersion", 4}}))
        << file.dump();
    // No upgrade step ran: the default colours stay.
    EXPECT_EQ(file["config"]["themeProps"]["primaryColor"], kDefaultPrimaryColor);

    restart();
    EXPECT_EQ(runMigration(), Config());
    EXPECT_EQ(store->writes, 0) << "a current installation writes nothing";
}

TEST_F(MigrationTest, NewerDataVersionIsRefusedBeforeAnythingIsWritten) {
    // The glass setting is one that an upgrade from level 0 would change, so a run that began its
    // work before checking the version would leave a visible trace.
    seed({{"version", 2}, {"config", {{"themeProps", {{"liquidGlass", "standard"}}}}}});
    const QByteArray before = readFile(appPath().sharedPreferencesPath());
    try {
        runMigration();
        FAIL() << "migrated";
    } catch (const MigrationStateError &error) {
        EXPECT_EQ(error.message(), "Local data version 2 is newer than 1.");
    }
    EXPECT_EQ(store->writes, 0);
    EXPECT_EQ(readFile(appPath().sharedPreferencesPath()), before);
    // restart() has already made the database object, so this also shows that the object creates
    // no file until it is used.
    EXPECT_FALSE(QFile::exists(appPath().databasePath()));
}

TEST_F(MigrationTest, PlainWebDavPasswordIsStoredScrambledOnce) {
    // Version, upgrade level and import flag are all current, which leaves the password as the one
    // thing in this file to be rewritten.
    seed({{"version", 1},
          {"upgradeVersion", 4},
          {"legacyImported", true},
          {"config", {{"davProps", {{"uri", "https://dav.example"}, {"user", "u"}, {"password", "s3cret"}}}}}});
    const Config config = runMigration();
    ASSERT_TRUE(config.davProps());
    EXPECT_EQ(config.davProps()->password(), "s3cret");
    const Json password = stored()["config"]["davProps"]["password"];
    EXPECT_NE(password, "s3cret");
    // Reading the stored form gives the plain password back, so the scrambling can be undone by
    // the normal reader.
    EXPECT_EQ(Config::fromJson(stored()["config"]).davProps()->password(), "s3cret");

    restart();
    EXPECT_EQ(runMigration(), config);
    // The stored password is recognised as already scrambled; otherwise each start would scramble
    // it once more and write again.
    EXPECT_EQ(store->writes, 0);
}

TEST_F(MigrationTest, OldCorePatchIsFoldedIntoCurrentSettings) {
    for (const bool ownPatch : {false, true}) {
        SCOPED_TRACE(ownPatch ? "settings with their own patch" : "settings without a patch");
        Json config = {{"excludeSSIDs", {"home"}}};
        if (ownPatch)
            config["patchClashConfig"] = {{"mixed-port", 1234}};
        // The old patch is a text holding JSON, like "config", but seed() encodes only "config",
        // so it is dumped here.
        seed({{"config", config}, {"clash_config", Json{{"mixed-port", 7777}}.dump()}});
        const Config result = runMigration();
        // The patch inside the settings wins: 1234 stays when present, and 7777 from the old key
        // fills in only when the settings have none. The old key is removed either way.
        EXPECT_EQ(result.patchClashConfig().mixedPort(), ownPatch ? 1234 : 7777);
        const Json file = stored();
        EXPECT_FALSE(file.contains("clash_config"));
        EXPECT_EQ(file["version"], 1);
        EXPECT_EQ(file["config"]["patchClashConfig"]["mixed-port"], ownPatch ? 1234 : 7777);
        EXPECT_EQ(file["config"]["excludeSSIDs"], Json{"home"});
    }
}

// The settings object of the oldest layout with a profile, a script and rules.
Json oldestLayout() {
    // Converts to one profile, one script, two rules (the global g1 and r1 of the profile) and one
    // disabled rule. The old id "p1" is also the name of the profile's file.
    return veltrin::test::parse(R"json({
      "proxiesStyle": {"layout": "tight"},
      "scripts": [{"id": "s1", "label": "Script", "content": "main = c => c"}],
      "rules": [{"id": "g1", "value": "DOMAIN,example.com,DIRECT"}],
      "profiles": [{"id": "p1", "label": "Sub", "url": "https://sub.example", "autoUpdateDuration": 86400000000,
        "overwrite": {"type": "standard", "standardOverwrite": {
          "addedRules": [{"id": "r1", "value": "MATCH,Proxy"}], "disabledRuleIds": ["g1"]}}}],
      "currentProfileId": "p1"
    })json");
}

TEST_F(MigrationTest, OldestLayoutMovesIntoTheDatabase) {
    seed({{"config", oldestLayout()}, {"clash_config", Json{{"mixed-port", 7777}}.dump()}});
    {
        // The inner block closes the file, so its content is on disk before the migration copies
        // it.
        QDir().mkpath(home() + "/profiles");
        QFile file(home() + "/profiles/p1.yaml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("proxies: []\n");
    }
    const Config config = runMigration();

    const QList<RawProfile> profiles = storedProfiles();
    ASSERT_EQ(profiles.size(), 1);
    EXPECT_EQ(profiles[0].label(), "Sub");
    EXPECT_EQ(profiles[0].type(), ProfileType::url);
    EXPECT_EQ(config.currentProfileId(), profiles[0].id());
    EXPECT_EQ(config.patchClashConfig().mixedPort(), 7777);
    // The content is found under the new numeric id in the same directory the old file was in.
    EXPECT_EQ(readFile(home() + "/profiles/" + QString::number(profiles[0].id()) + ".yaml"), "proxies: []\n");
    const QList<RawScript> scripts = test::await(TableInfoExt<RawScript>::readable(*db).get());
    ASSERT_EQ(scripts.size(), 1);
    EXPECT_EQ(readFile(home() + "/scripts/" + QString::number(scripts[0].id()) + ".js"), "main = c => c");
    const QList<RawRule> rules = test::await(TableInfoExt<RawRule>::readable(*db).get());
    ASSERT_EQ(rules.size(), 2);
    const QList<RawDisabledRule> disabled = test::await(TableInfoExt<RawDisabledRule>::readable(*db).get());
    ASSERT_EQ(disabled.size(), 1);
    EXPECT_EQ(disabled[0].profileId(), profiles[0].id());

    const Json file = stored();
    EXPECT_EQ(file["version"], 1);
    EXPECT_FALSE(file.contains("clash_config"));
    EXPECT_FALSE(file["config"].contains("profiles")) << "only settings stay in the settings object";
    EXPECT_EQ(file["config"]["currentProfileId"], profiles[0].id());
}

TEST_F(MigrationTest, InterruptedConversionLeavesTheMarkersAndRunsAgain) {
    seed({{"config", oldestLayout()}, {"clash_config", Json{{"mixed-port", 7777}}.dump()}});
    const QByteArray before = readFile(appPath().sharedPreferencesPath());
    // Set on the current database object, so it must come after seed(), whose restart() replaces
    // that object. The restart further down likewise drops it.
    test::await(db->failNextStatementContaining(QStringLiteral("disabled_rules")));
    EXPECT_ANY_THROW(runMigration());
    // The restore rolled back whole, and nothing of the settings changed.
    EXPECT_EQ(readFile(appPath().sharedPreferencesPath()), before);
    EXPECT_TRUE(storedProfiles().isEmpty());

    restart();
    const Config config = runMigration();
    ASSERT_EQ(storedProfiles().size(), 1);
    EXPECT_EQ(config.patchClashConfig().mixedPort(), 7777);
    EXPECT_EQ(stored()["version"], 1);
}

TEST_F(MigrationTest, UnsavedConversionTakesItsRowsBackSoNothingDoubles) {
    seed({{"config", oldestLayout()}});
    // Here the rows are stored successfully and the settings write after them is refused, so no
    // rollback of a failed statement helps; the migration has to remove its rows itself.
    store->failConfigWrites = true;
    try {
        runMigration();
        FAIL() << "migrated";
    } catch (const MigrationStateError &error) {
        EXPECT_EQ(error.message(), "Failed to save migrated preferences");
    }
    EXPECT_TRUE(storedProfiles().isEmpty());
    EXPECT_TRUE(test::await(TableInfoExt<RawRule>::readable(*db).get()).isEmpty());

    restart();
    // The settings still have the old layout, so the conversion starts over. One profile and two
    // rules prove that it found no rows left from the first attempt.
    runMigration();
    EXPECT_EQ(storedProfiles().size(), 1);
    EXPECT_EQ(test::await(TableInfoExt<RawRule>::readable(*db).get()).size(), 2);
}

TEST_F(MigrationTest, RestoreRefusesRowsItCannotTakeBack) {
    AppMigrationStore migrationStore(*db);
    const Profile profile({.id = 5, .label = QStringLiteral("p"), .autoUpdateDuration = Duration(0)});
    // Each set pairs a profile the store could write with one kind of row it refuses. The profile
    // is there to show a partial restore: the table must still be empty afterwards.
    const MigrationData withOthers[] = {
        MigrationData(
            {.profiles = {profile},
             .customProxies = {CustomProxy::fromDefinition(Json::object({{"name", "cp"}, {"type", "socks5"}}), 7)},
             .includesTables = true}),
        MigrationData({.profiles = {profile},
                       .iconSets = {IconSet({.id = 8, .name = QStringLiteral("icons")})},
                       .includesTables = true}),
    };
    for (const MigrationData &data : withOthers)
        EXPECT_THROW(test::await(migrationStore.restore(data)), MigrationStateError);
    EXPECT_TRUE(storedProfiles().isEmpty());
}

TEST_F(MigrationTest, OldLayoutUnderVersionOneIsConvertedAgain) {
    Json config = oldestLayout();
    config["proxiesStyle"] = "not an object"; // the strict reader refuses it
    // The version alone does not prove the layout: a file already marked with 1 but still holding
    // old members has to be converted like an unmarked one.
    seed({{"version", 1}, {"config", config}});
    runMigration();
    EXPECT_EQ(storedProfiles().size(), 1);
    EXPECT_EQ(stored()["version"], 1);
}

TEST_F(MigrationTest, SettingsUpgradeStepsRunFromTheStoredLevel) {
    // Sets the colour style away from its default on purpose, so a reset of the colours can be
    // told from a run that left them alone.
    const auto themed = [](std::optional<qint64> primary, QList<qint64> palette, LiquidGlassMode glass) {
        return Config().copyWith({.themeProps = ThemeProps().copyWith({.primaryColor = primary,
                                                                       .primaryColors = palette,
                                                                       .colorStyle = ColorStyle::soft,
                                                                       .liquidGlass = glass})});
    };
    // From level 2 the palette AF52DE, 007AFF, CB30E0, FF9500 first becomes CB30E0, 007AFF,
    // CB30E0, FF8D28; the second CB30E0 is then dropped and three colours remain. The glass stays
    // standard there, because that change belongs to an earlier level.
    const struct {
        const char *what;
        qint64 upgradeVersion;
        Config stored;
        Config expected;
    } cases[] = {
        {"from 0: colours reset, standard glass becomes ultra", 0,
         themed(0xFF34C759, {0xFF34C759}, LiquidGlassMode::standard),
         Config().copyWith({.themeProps = ThemeProps().copyWith({.liquidGlass = LiquidGlassMode::ultra})})},
        {"from 2: moved colours, repeats dropped at the first place", 2,
         themed(0xFFFF3B30, {0xFFAF52DE, 0xFF007AFF, 0xFFCB30E0, 0xFFFF9500}, LiquidGlassMode::standard),
         themed(0xFFFF383C, {0xFFCB30E0, 0xFF007AFF, 0xFFFF8D28}, LiquidGlassMode::standard)},
        {"from 3: nothing changes", 3, themed(0xFFFF3B30, {0xFFAF52DE}, LiquidGlassMode::standard),
         themed(0xFFFF3B30, {0xFFAF52DE}, LiquidGlassMode::standard)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seed({{"version", 1},
              {"upgradeVersion", c.upgradeVersion},
              {"legacyImported", true},
              {"config", c.stored.toJson()}});
        const Config result = runMigration();
        EXPECT_EQ(result.themeProps(), c.expected.themeProps()) << result.themeProps().toString().toStdString();
        // The file must hold the upgraded settings, not just the returned object, since the raised
        // level keeps the steps from running again.
        EXPECT_EQ(Config::fromJson(stored()["config"]), result);
        EXPECT_EQ(stored()["upgradeVersion"], 4);
    }
}

TEST_F(MigrationTest, DamagedSettingsFileGivesDefaultsWithoutFailing) {
    QDir().mkpath(home());
    QFile out(appPath().sharedPreferencesPath());
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The text breaks off after the first member. It is written by hand because seed() can only
    // produce complete JSON.
    out.write("{\"orbelith.version\": 1,");
    out.close();
    restart();
    EXPECT_EQ(runMigration(), Config());
    // The damaged file keeps its bytes, so falling back to defaults does not destroy what might
    // still be recovered from it.
    EXPECT_EQ(readFile(appPath().sharedPreferencesPath()), "{\"orbelith.version\": 1,");
}

} // namespace

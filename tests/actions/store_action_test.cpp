// Saving the settings, clearing the data and the orphan-file sweep, on the
// real preferences file, SQLite store and directories of a temporary home.

#include "actions_fixture.h"
#include "tests/support/json_text.h"
#include "veltrin/actions/store_action.h"
#include "veltrin/common/preferences.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/database/sql_value.h"

namespace veltrin::test {
namespace {

// The tests save, clear and sweep through the store action and then judge the result by the files
// left in the home directory. Set-up removes what earlier tests left and installs a fresh
// preferences store. A test then starts the core if core calls matter, or makes a plain container
// if they do not. The action is taken through store(), which replaces the exit by a counter, so
// that clearing the data can be followed to its end inside the test process. Debounced saves
// finish later and are waited for with spinUntil.
class StoreActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        // The old file goes before the new store is installed, so the store cannot pick up
        // settings of an earlier test.
        QFile::remove(appPath().sharedPreferencesPath());
        // Earlier tests of the suite leave profile and provider files.
        QDir(appPath().profilesPath()).removeRecursively();
        // The store in use is process-wide, and one that met a damaged file stays unavailable, so
        // each test drops the old store before it installs its own.
        resetPreferencesForTesting();
        // The path is passed as a function and is looked up when the store asks for it, not when
        // the store is made.
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
    }
    // The base is torn down first, so the preferences store is still in place while the container
    // goes away.
    void TearDown() override {
        ActionsTest::TearDown();
        resetPreferencesForTesting();
    }

    // A container without a core, its settings kept alive as the shell does.
    void makeContainer() {
        container = std::make_unique<StateContainer>();
        // The global state is given a bare pointer while the fixture owns the container, so it has
        // to be pointed at the new one as soon as the old one is replaced.
        globalState().setContainer(container.get());
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
    }

    // The action belongs to the current container, so this is called after startCore or
    // makeContainer. The exit hook refers to the fixture and only counts, which lets handleClear
    // return to the test.
    std::shared_ptr<StoreAction> store() {
        auto action = container->controller(storeActionProvider);
        action->setExitForTesting([this]() -> QCoro::Task<void> {
            ++exits;
            co_return;
        });
        return action;
    }

    void setTestUrl(const QString &url) {
        container->controller(appSettingProvider)->update([&](const AppSettingProps &p) {
            return p.copyWith({.testUrl = url});
        });
    }

    // The settings record as the file on disk holds it.
    static std::optional<Json> savedConfig() {
        // A missing file and an empty one both read as no bytes, and both count as nothing saved.
        const QByteArray bytes = readFile(appPath().sharedPreferencesPath());
        if (bytes.isEmpty())
            return std::nullopt;
        const Json file = veltrin::test::parse(bytes);
        const std::string key = std::string(kPreferencesPrefix.data()) + "config";
        if (!file.contains(key))
            return std::nullopt;
        // The record is JSON text held as a string inside the JSON file, so it takes a second
        // parse to reach the fields.
        return veltrin::test::parse(file[key].get<std::string>());
    }

    // Makes the missing parent directories and leaves a single "x" in the file. That is no valid
    // JSON, so the same helper also serves to damage the settings file.
    static void touch(const QString &path) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }

    // Counts how often the action asked to end the process.
    int exits = 0;
};

TEST_F(StoreActionTest, ABurstOfChangesIsSavedOnceWithTheLastValue) {
    makeContainer();
    setTestUrl(QStringLiteral("https://first.test/"));
    store()->savePreferencesDebounce();
    setTestUrl(QStringLiteral("https://second.test/"));
    store()->savePreferencesDebounce();
    // This handles only the events that are due now. The timer of the debounce is still running,
    // so no record may be on disk yet.
    drainEvents();
    EXPECT_FALSE(savedConfig()) << "nothing is written before the quiet period ends";
    ASSERT_TRUE(spinUntil([] { return savedConfig().has_value(); }));
    // The value is checked twice, in the raw file and through the application's own reader, so the
    // two have to agree on where the record is and how it is read.
    EXPECT_EQ((*savedConfig())["appSettingProps"]["testUrl"], "https://second.test/");
    EXPECT_EQ(await(readStoredConfig()).appSettingProps().testUrl(), QStringLiteral("https://second.test/"));
}

TEST_F(StoreActionTest, AFailedSaveReachesTheCallerAndIsLogged) {
    // A damaged settings file leaves the store unavailable for the run.
    touch(appPath().sharedPreferencesPath());
    makeContainer();
    // A direct save hands the error to whoever awaits it. The debounced save that follows has no
    // one waiting, so its failure can show only in the log.
    EXPECT_THROW(await(store()->savePreferences()), std::runtime_error);
    store()->savePreferencesDebounce();
    ASSERT_TRUE(spinUntil([&] { return logs->lines().join('\n').contains("savePreferences"); }));
    EXPECT_TRUE(logs->lines().join('\n').contains("The settings could not be saved"));
}

TEST_F(StoreActionTest, ClearingCancelsThePendingSaveClearsEffectsAndData) {
    // The first clearEffect answers with the core's text, which is only logged.
    startCore(R"({"methods": {"clearEffect": {"result": "effects busy", "once": true}}})");
    putProfiles({fileProfile(3), fileProfile(4)}, {3, 4});
    // Only 7 adds an id: 0 and -2 are not positive, abc is no number, and 3 already belongs to a
    // profile. With profiles 3 and 4 this gives 3, 4 and 7.
    for (const char *dir : {"7", "0", "abc", "3", "-2"})
        QDir().mkpath(appPath().getProvidersRootPath() + "/" + dir);
    // The settings are on disk before the clear, so their absence at the end proves that they were
    // removed and not just never written.
    await(storeConfig(container->read(configProvider)));
    setTestUrl(QStringLiteral("https://late.test/"));
    // This save is still pending when the clear starts. If it survived, it would bring the
    // settings file back after the deletion.
    store()->savePreferencesDebounce();

    await(store()->handleClear());

    QList<qint64> cleared;
    for (const Json &call : calls(QStringLiteral("clearEffect")))
        cleared.append(call["arguments"].get<qint64>());
    // The order in which the effects are cleared is left open, so the ids are sorted before they
    // are compared.
    std::sort(cleared.begin(), cleared.end());
    EXPECT_EQ(cleared, (QList<qint64>{3, 4, 7})) << "profiles and numbered provider directories, each once";
    EXPECT_TRUE(logs->lines().join('\n').contains("effects busy"));
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(QFileInfo::exists(appPath().databasePath()));
    EXPECT_FALSE(QFileInfo::exists(appPath().profilesPath()));
    // Idle time for a save that was not cancelled to do its write before the file is looked at.
    spinUntil([] { return false; }, std::chrono::milliseconds(800));
    EXPECT_FALSE(savedConfig()) << "the cancelled save never writes the settings back";
}

TEST_F(StoreActionTest, ResettingKeepsOnlyTheLockFile) {
    startCore();
    touch(appPath().lockFilePath());
    touch(appPath().homeDirPath() + "/logs/old.log");
    touch(appPath().getScriptPath(5));
    // With true the whole home directory is emptied, including logs and scripts. The call without
    // an argument is covered by the test above.
    await(store()->handleClear(true));
    EXPECT_EQ(exits, 1);
    // Hidden entries are listed too, and the list must match exactly, so a leftover of any kind
    // fails the test.
    EXPECT_EQ(QDir(appPath().homeDirPath()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(appPath().lockFilePath()).fileName()});
}

TEST_F(StoreActionTest, TheSweepDeletesOnlyFilesNoRowRefersTo) {
    makeContainer();
    putProfiles({fileProfile(3)});
    // The rows are written through the DAOs and awaited, so they are in the database before the
    // sweep reads the ids in use.
    await(database().scriptsDao().putAll(
        {toCompanion(Script({.id = 5, .label = QStringLiteral("s5"), .lastUpdateTime = timeFromSeconds(5)}), 0)}));
    await(database().clashProvidersDao().putAll(
        {toCompanion(ClashProvider({.id = 70,
                                    .label = QStringLiteral("r70"),
                                    .url = QStringLiteral("https://rules.test/a.txt"),
                                    .behavior = RuleProviderBehavior::domain,
                                    .format = RuleProviderFormat::text}),
                     0)}));
    // The name comes from the database and is not built here, so the test follows the naming of
    // the application. An empty list gives an empty string, which the next line rejects.
    const QString providerFile = await(database().clashProvidersDao().fileNames().get()).value(0);
    ASSERT_FALSE(providerFile.isEmpty());

    const QStringList kept = {appPath().getProfilePath(3), appPath().getProvidersRootPath() + "/3/rules/x",
                              appPath().getScriptPath(5), appPath().getProviderCachePath(providerFile)};
    // Each kind has a counterpart without a row: profile 9, its provider directory, a script whose
    // name is no id, script 6, and a cached provider file that no row names.
    const QStringList swept = {appPath().getProfilePath(9), appPath().getProvidersRootPath() + "/9/rules/x",
                               appPath().scriptsDirPath() + "/notanumber.js", appPath().getScriptPath(6),
                               appPath().getProviderCachePath(QStringLiteral("gone.txt"))};
    for (const QString &path : kept + swept)
        touch(path);
    // Entries made after the ids were taken are never swept: read the ids
    // "later" than the files above.
    auto action = store();
    // With the clock 5 seconds ahead, the files just made are older than the moment at which the
    // ids are read, and so can be swept.
    action->setClockForTesting([] { return QDateTime::currentDateTime().addSecs(5); });
    await(action->shakingStore());
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : swept)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    // The directory of profile 9 goes as a whole, not just the file inside it.
    EXPECT_FALSE(QFileInfo::exists(appPath().getProvidersRootPath() + "/9"));
}

} // namespace
} // namespace veltrin::test

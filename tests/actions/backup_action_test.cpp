// Backup and restore through the action: a populated home backed up,
// emptied and restored must come back row for row and file for file; an
// archive that is refused or whose tables cannot be written changes nothing.
#include "actions_fixture.h"
#include "tests/files/zip_crafter.h"
#include "veltrin/actions/backup_action.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/database/restore.h"
#include "veltrin/files/backup_archive.h"
#include "veltrin/settings/config.h"
#include "veltrin/state/proxy_chain_cells.h"

#include <QDirIterator>
#include <map>
#include <string>
#include <vector>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Fills a home with rows, files, stored chains and settings, runs the backup and restore action on
// it, and compares text dumps taken before and after. start() has to come first, because it makes
// the container that populate(), empty() and the action use. populate() leaves local_ and
// populated_ behind for later comparison. backupTo() copies the finished archive out through the
// store callback, and restoreFrom() hands such a copy back through the fetch callback. Settings
// changes trigger applies that run later, so restoreAndReapply() and TearDown() wait for them
// before the container goes away.
const QString kChainsKey = QStringLiteral("proxy_chains_10");
const QString kChainsText = QStringLiteral(R"([{"id":"c1","name":"chain","proxies":["a","b"]}])");

// Every row of every table as text, sorted per table.
std::map<std::string, std::vector<std::string>> tableDump() {
    // Rows become plain strings inside the callback, so nothing tied to the connection is used
    // after it ends.
    return await(database().run([](DbConnection &c) {
        std::map<std::string, std::vector<std::string>> out;
        for (const TableInfo *table : schema::allTables()) {
            const SqlRows rows = c.query(QStringLiteral("SELECT * FROM \"%1\"").arg(table->name()));
            QStringList lines;
            for (const QList<SqlValue> &row : rows.rows) {
                QStringList cells;
                for (const SqlValue &value : row)
                    cells.append(sqlValueText(value));
                lines.append(cells.join(QLatin1Char('|')));
            }
            // A SELECT without ORDER BY promises no row order, and restored rows may come back in
            // another one; sorting makes two dumps comparable.
            lines.sort();
            // A table without rows gets no entry, so a table that gains its first row or loses its
            // last one shows up as an extra or missing key.
            for (const QString &line : lines)
                out[table->name().toStdString()].push_back(line.toStdString());
        }
        return out;
    }));
}

// Every file below the backed-up directories of the home: path -> bytes.
std::map<std::string, std::string> fileDump() {
    std::map<std::string, std::string> out;
    const QString home = appPath().homeDirPath();
    for (const char *dir : {"profiles", "scripts", "providers"}) {
        // A directory that does not exist yields no files, so dumping an emptied home gives an
        // empty map instead of an error.
        QDirIterator it(home + QLatin1Char('/') + QLatin1String(dir), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // ASSERT_ macros return without a value and cannot be used in a function that returns
            // one, hence EXPECT_ here.
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            // Cuts the home path and its slash: with the home "/h", "/h/scripts/a" loses three
            // characters and is stored as "scripts/a".
            out[path.mid(home.size() + 1).toStdString()] = file.readAll().toStdString();
        }
    }
    return out;
}

void writeHomeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open ends only this helper; the test is marked as failed, but its caller goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Without TUN, which the re-apply after a restore would switch off here.
Config withoutTun(const Config &config) {
    const PatchClashConfig patch = config.patchClashConfig();
    return config.copyWith({.patchClashConfig = patch.copyWith({.tun = patch.tun().copyWith({.enable = false})})});
}

// Lists directories only, so kept archives lying in the same temporary folder do not count. An
// empty list after an action means that it removed its working directory.
QStringList workDirs() {
    return QDir(appPath().tempPath()).entryList({QStringLiteral("backup*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

class BackupActionTest : public ActionsTest {
protected:
    // A real preferences file: the stored chains and the data version.
    void SetUp() override {
        ActionsTest::SetUp();
        // The old file goes first, then the preferences are reset and given a store over that
        // path, so chains saved by an earlier test cannot turn up in this one.
        QFile::remove(appPath().sharedPreferencesPath());
        resetPreferencesForTesting();
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
        // As after the start-up migration: archives of this layout.
        ASSERT_TRUE(await(preferences().setVersion()));
    }
    void TearDown() override {
        // Settings changes ask for debounced applies; let them end first.
        if (container) {
            // A condition that never holds makes this a plain wait of 100 ms. start() sets the
            // quiet bounds to 20 and 40 ms, so a pending apply has begun by then; without the
            // pause isChangingRun() could still be false just because the run had not started.
            spinUntil([] { return false; }, 100ms);
            spinUntil([&] { return !setup()->isChangingRun(); });
        }
        ActionsTest::TearDown();
        resetPreferencesForTesting();
    }

    void start() {
        startCore();
        // Short bounds keep the tests quick. TearDown() relies on them staying below its wait of
        // 100 ms.
        setup()->setApplyQuietBoundsForTesting(20ms, 40ms);
    }

    std::shared_ptr<BackupAction> backupAction() { return container->controller(backupActionProvider); }

    // Rows in all nine tables, their files (profile 11 has none), stored
    // chains and settings that differ from the defaults.
    void populate(RestoreStrategy strategy) {
        // Created without a link, so this one is local and its content has to be in the backup;
        // the remote one below gets no file. Kept in a member because tests ask for its paths
        // later.
        local_ = ClashProvider::create(QStringLiteral("local rules"));
        const ClashProvider remote =
            ClashProvider::create(QStringLiteral("remote"), QStringLiteral("https://x.test/r"));
        const auto rule = [](qint64 id, std::optional<qint64> profileId, const char *content) {
            return Rule({.id = id,
                         .profileId = profileId,
                         .ruleAction = RuleAction::DOMAIN,
                         .content = QString::fromLatin1(content)});
        };
        // The rows refer to one another by id: rule 30 belongs to no profile and is disabled for
        // profile 10, and the dialer ties proxy 50 to group "g" in profile 10. A restore that
        // renumbered or dropped one side would show in the table dump.
        RestoreInput input{
            .profiles = {fileProfile(10), fileProfile(11)},
            .scripts = {Script({.id = 20, .label = QStringLiteral("s"), .lastUpdateTime = DateTime()})},
            .rules = {rule(30, std::nullopt, "global.test"), rule(31, 10, "a.test")},
            .disabledRules = {DisabledRule({.profileId = 10, .ruleId = 30})},
            .proxyGroups = {ProxyGroup(
                {.profileId = 10, .id = 40, .name = QStringLiteral("g"), .type = GroupType::Selector})},
            .clashProviders = {*local_, remote},
            .customProxies = {CustomProxy::fromDefinition(Json::object({{"name", "cp"}, {"type", "socks5"}}), 50)},
            .iconSets = {IconSet({.id = 60, .name = QStringLiteral("icons")})},
            .isOverride = true,
            .proxyDialers = {ProxyDialer({.profileId = 10, .proxyId = 50, .target = QStringLiteral("g")})}};
        // The database's own restore serves as a bulk insert here. Its isOverride is true
        // whichever strategy was passed in; the strategy itself only goes into the settings below.
        await(database().restore(input));
        writeHomeFile(appPath().getProfilePath(10), "proxies: []\n");
        writeHomeFile(appPath().getScriptPath(20), "const main = c => c;\n");
        writeHomeFile(local_->path(), "payload:\n  - DOMAIN,local.test\n");
        ASSERT_TRUE(await(preferences().setText(kChainsKey, kChainsText)));
        const Config config = container->read(configProvider);
        // Built on the current settings, so whatever is not listed keeps its value. The result is
        // also the expected outcome of restoring everything from the archive.
        populated_ = withoutTun(config).copyWith(
            {.currentProfileId = 10,
             .appSettingProps = config.appSettingProps().copyWith({.restoreStrategy = strategy}),
             .excludeSSIDs = QStringList{QStringLiteral("home-wifi")}});
        writeConfig(*container, populated_);
        drainEvents();
    }

    // An empty home: no rows, no files, no chains, default settings but
    // the restore strategy and the current profile.
    void empty(RestoreStrategy strategy) {
        emptyStore();
        for (const char *dir : {"profiles", "scripts", "providers"})
            QDir(appPath().homeDirPath() + QLatin1Char('/') + QLatin1String(dir)).removeRecursively();
        await(preferences().removeKey(kChainsKey));
        // Starts from a default Config, not the current one, so excludeSSIDs and the other
        // populated values are gone and can only come back from the archive.
        const Config fresh = withoutTun(Config());
        // The current profile stays the archive's, so every restore re-applies it.
        writeConfig(*container, fresh.copyWith({.currentProfileId = 10,
                                                .appSettingProps =
                                                    fresh.appSettingProps().copyWith({.restoreStrategy = strategy})}));
        drainEvents();
    }

    // Backs up into `kept` (outside the working directory).
    void backupTo(const QString &kept) {
        // QFile::copy does not overwrite, so a copy left by an earlier case would make the store
        // callback report false.
        QFile::remove(kept);
        const bool stored = await(backupAction()->backup(
            [kept](QString archive) -> QCoro::Task<bool> { co_return QFile::copy(archive, kept); }));
        ASSERT_TRUE(stored);
    }

    // The callback ignores the path it is offered and returns the archive where it already lies. A
    // refused archive surfaces as an exception, while false stands for a cancelled fetch.
    bool restoreFrom(const QString &archive, RestoreOption option) {
        return await(backupAction()->restore(
            option, [archive](QString) -> QCoro::Task<std::optional<QString>> { co_return archive; }));
    }

    // A completed restore that keeps the current profile asks for a forced
    // re-apply; waits for it to reach the core, so that it does not outlive
    // the test.
    void restoreAndReapply(const QString &archive, RestoreOption option) {
        // Both counters are read before the restore because the request is made during it; a value
        // read afterwards could already include the run being waited for.
        const qint64 requests = setup()->setupRequests();
        const qint64 runs = setup()->appliedRuns();
        ASSERT_TRUE(restoreFrom(archive, option));
        EXPECT_GT(setup()->setupRequests(), requests);
        // Both parts are needed: the count shows that a new run was applied, the flag that no
        // further one is still under way.
        ASSERT_TRUE(spinUntil([&] { return setup()->appliedRuns() > runs && !setup()->isChangingRun(); }));
    }

    // Stays empty until populate() has run and is dereferenced without a check, so tests populate
    // first. Each call to populate() replaces it.
    std::optional<ClashProvider> local_;
    Config populated_;
};

TEST_F(BackupActionTest, BackupRestoresIntoAnEmptyHomeInEveryMode) {
    struct Case {
        RestoreOption option;
        RestoreStrategy strategy;
    };
    // The container is made once and shared by the four cases, so each case begins by emptying
    // what the one before it restored.
    for (const Case &c :
         {Case{RestoreOption::all, RestoreStrategy::compatible}, Case{RestoreOption::all, RestoreStrategy::override},
          Case{RestoreOption::onlyProfiles, RestoreStrategy::override},
          Case{RestoreOption::onlyProfiles, RestoreStrategy::compatible}}) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(enumName(c.option), enumName(c.strategy)).toStdString());
        if (!container)
            start();
        empty(c.strategy);
        populate(c.strategy);
        // Leftovers of the staging older versions did in the home directory.
        writeHomeFile(appPath().homeDirPath() + QStringLiteral("/backup.zip"), "old");
        // Lies under restore/, outside the three directories that fileDump() walks, so it does not
        // change the file count below.
        writeHomeFile(appPath().homeDirPath() + QStringLiteral("/restore/profiles/1.yaml"), "old");
        const auto tables = tableDump();
        const auto files = fileDump();
        // Guards the comparison at the end, which would also hold between two empty dumps.
        ASSERT_EQ(files.size(), 3u); // profile 10, script 20, the local provider

        // A stored data version that was never set still gives an archive
        // whose database is restored.
        if (c.option == RestoreOption::onlyProfiles && c.strategy == RestoreStrategy::compatible) {
            // Nothing in this test sets the version again, so this case has to stay last; a case
            // after it would start without one too.
            ASSERT_TRUE(await(preferences().removeKey(QString(PreferenceKeys::version))));
        }
        const QString archive = appPath().tempPath() + QStringLiteral("/kept.zip");
        backupTo(archive);
        EXPECT_TRUE(workDirs().isEmpty());
        // The backup alone clears both leftovers; no restore has run yet.
        EXPECT_FALSE(QFileInfo::exists(appPath().homeDirPath() + QStringLiteral("/backup.zip")));
        EXPECT_FALSE(QFileInfo::exists(appPath().homeDirPath() + QStringLiteral("/restore")));

        empty(c.strategy);
        // The settings as they are just before the restore, which is what a profiles-only restore
        // has to leave in place.
        const Config before = container->read(configProvider);
        restoreAndReapply(archive, c.option);

        EXPECT_EQ(tableDump(), tables);
        EXPECT_EQ(fileDump(), files);
        EXPECT_EQ(await(preferences().getText(kChainsKey)).value_or(QString()).toStdString(),
                  kChainsText.toStdString());
        // Rows, files and chains come back under both options; only the settings differ. With
        // "all" they are the archive's, with "onlyProfiles" the local ones stay.
        const Json expected = (c.option == RestoreOption::all ? populated_ : before).toJson();
        // The difference of two equal documents is an empty array; on a mismatch the failure
        // message lists just the settings that differ.
        EXPECT_EQ(Json::diff(container->read(configProvider).toJson(), expected), Json::array());
        EXPECT_TRUE(workDirs().isEmpty());
        drainEvents();
    }
}

TEST_F(BackupActionTest, RefusedOrUnwritableArchivesChangeNothing) {
    start();
    populate(RestoreStrategy::override);
    const QString valid = appPath().tempPath() + QStringLiteral("/valid.zip");
    backupTo(valid);

    // Local changes after the backup: a changed file, a profile gone.
    writeHomeFile(appPath().getProfilePath(10), "proxies: [changed]\n");
    // With this row gone the tables no longer match the archive, so a restore that wrote even part
    // of them would show.
    await(database().run(
        [](DbConnection &c) { return c.execute(QStringLiteral("DELETE FROM profiles WHERE id = 11")); }));
    Config local = container->read(configProvider);
    // The archive holds "home-wifi"; a different name here tells whether its settings were taken
    // over.
    local = local.copyWith({.excludeSSIDs = QStringList{QStringLiteral("office")}});
    writeConfig(*container, local);
    drainEvents();

    const QString garbage = appPath().tempPath() + QStringLiteral("/garbage.zip");
    writeHomeFile(garbage, QByteArray(4096, 'x'));
    const QString truncated = appPath().tempPath() + QStringLiteral("/truncated.zip");
    // A zip keeps its directory of entries at the end, so the first half of the file has lost it.
    writeHomeFile(truncated, readFile(valid).left(readFile(valid).size() / 2));
    const QString newer = appPath().tempPath() + QStringLiteral("/newer.zip");
    {
        const QString snapshot = appPath().tempPath() + QStringLiteral("/snapshot.sqlite");
        // VACUUM INTO refuses a target that already has content, so a snapshot from an earlier run
        // has to go first.
        QFile::remove(snapshot);
        await(database().run([snapshot](DbConnection &c) {
            const QList<SqlValue> args{SqlValue(snapshot)};
            return c.execute(QStringLiteral("VACUUM INTO ?"), args);
        }));
        // The snapshot is a real copy of the database, so the version number, 2 against the 1 in
        // the crafted archives below, is what gets this one refused.
        writeBackupArchive(newer, Json{{"version", 2}}, snapshot, {}, appPath().homeDirPath());
    }

    // Names that a file system refuses: a file and a folder of one name, a
    // name of 300 characters.
    const QString clashing = appPath().tempPath() + QStringLiteral("/clashing.zip");
    // The first two entries are ordinary; the third needs profiles/10.yaml to be a folder when it
    // has just been written as a file.
    writeHomeFile(clashing, craftZip({CraftedEntry::file("config.json", R"({"version":1})"),
                                      CraftedEntry::file("profiles/10.yaml", "proxies: []\n"),
                                      CraftedEntry::file("profiles/10.yaml/x", "x")}));
    const QString longName = appPath().tempPath() + QStringLiteral("/long.zip");
    // Common file systems allow 255 bytes for one name, so this entry can be listed in the archive
    // but not unpacked.
    writeHomeFile(longName, craftZip({CraftedEntry::file("config.json", R"({"version":1})"),
                                      CraftedEntry::file("scripts/" + QByteArray(300, 's') + ".js", "x")}));

    // Taken after the local changes, so the expected state is the changed home and not the content
    // of the archive.
    const auto tables = tableDump();
    const auto files = fileDump();
    struct Case {
        const char *name;
        QString archive;
        QString message;
        bool failTables;
    };
    const AppLocalizations &texts = currentAppLocalizations();
    for (const Case &c : {Case{"not a zip", garbage, texts.invalidBackupFile(), false},
                          Case{"truncated", truncated, texts.invalidBackupFile(), false},
                          Case{"newer version", newer, texts.backupFromNewerVersion(), false},
                          Case{"a name both file and folder", clashing, texts.invalidBackupFile(), false},
                          Case{"a 300-character name", longName, texts.invalidBackupFile(), false},
                          Case{"tables fail", valid, QString(), true}}) {
        SCOPED_TRACE(c.name);
        // Armed just before the restore. The archive is valid, so the restore gets as far as
        // writing rows and fails at the first INSERT; files and settings have to stay as they were
        // all the same.
        if (c.failTables)
            await(database().failNextStatementContaining(QStringLiteral("INSERT")));
        try {
            restoreFrom(c.archive, RestoreOption::all);
            ADD_FAILURE() << "restored";
        } catch (const MessageException &error) {
            // Handlers are tried in order: a refused archive arrives as a MessageException with a
            // text for the user, a failed statement falls through to the general handler.
            EXPECT_FALSE(c.failTables);
            EXPECT_EQ(error.message(), c.message);
        } catch (const std::exception &error) {
            EXPECT_TRUE(c.failTables) << error.what();
        }
        EXPECT_EQ(tableDump(), tables);
        // Including profile 11's file, which the archive would have added.
        EXPECT_EQ(fileDump(), files);
        EXPECT_EQ(Json::diff(container->read(configProvider).toJson(), local.toJson()), Json::array());
        EXPECT_EQ(await(preferences().getText(kChainsKey)).value_or(QString()).toStdString(),
                  kChainsText.toStdString());
        EXPECT_TRUE(workDirs().isEmpty());
    }

    // A cancelled fetch: false, nothing read.
    EXPECT_FALSE(await(backupAction()->restore(
        RestoreOption::all, [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; })));
}

TEST_F(BackupActionTest, RestoreClearsCachesOfReplacedProvidersAndRecompilesLocalOnes) {
    start();
    populate(RestoreStrategy::override);
    const QString archive = appPath().tempPath() + QStringLiteral("/kept.zip");
    backupTo(archive);

    // A provider added after the backup, and a compiled set of the local one.
    const ClashProvider later = ClashProvider::create(QStringLiteral("later"), QStringLiteral("https://x.test/l"));
    // Stores the provider's row directly, so the archive made above knows nothing of it.
    RestoreInput added{.clashProviders = {later}};
    await(database().restore(added));
    writeHomeFile(later.path(), "payload: []\n");
    writeHomeFile(later.compiledPath(), "mrs");
    // Only the presence of these files matters to the checks below, so their content is a
    // placeholder.
    writeHomeFile(local_->compiledPath(), "mrs");

    restoreAndReapply(archive, RestoreOption::all);
    EXPECT_FALSE(QFileInfo::exists(later.path()));
    EXPECT_FALSE(QFileInfo::exists(later.compiledPath()));
    // The compiled copy was made from the source before the restore, so it goes, while the source
    // itself is back from the archive.
    EXPECT_FALSE(QFileInfo::exists(local_->compiledPath()));
    EXPECT_TRUE(QFileInfo::exists(local_->path()));
}

TEST_F(BackupActionTest, CancelledOrFailedStoreLeavesNoWorkingDirectory) {
    start();
    populate(RestoreStrategy::compatible);
    // False from the callback means the user cancelled: backup() passes it on as its result and
    // does not throw.
    EXPECT_FALSE(await(backupAction()->backup([](QString) -> QCoro::Task<bool> { co_return false; })));
    EXPECT_THROW(await(backupAction()->backup([](QString) -> QCoro::Task<bool> {
                     // The co_return below is never reached, but it makes the lambda a coroutine,
                     // so the exception travels in the task and is not thrown by the call itself.
                     throw std::runtime_error("upload failed");
                     co_return true;
                 })),
                 std::runtime_error);
    // One check covers both calls, since a directory left by either of them would still be listed.
    EXPECT_TRUE(workDirs().isEmpty());
}

} // namespace

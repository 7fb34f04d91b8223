/*
 * Builds a backup archive and puts one back, each as a body run by withWorkDir, which supplies a
 * fresh directory and deletes it after success or failure. A backup goes from a database snapshot,
 * row ids and settings JSON to a finished file for the caller's store step. A restore stages the
 * archive and hands the data read from it to applyRestore, where the file copies are undone if the
 * database step fails. The set-aside files lie inside the working directory, so undoing has to
 * happen before the body ends.
 */
#include "veltrin/actions/backup_action.h"

#include "veltrin/actions/setup_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/database/restore.h"
#include "veltrin/files/backup_archive.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/settings/config.h"
#include "veltrin/state/proxy_chain_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/setup_cells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace veltrin {

namespace {

// Older versions staged in the home directory; their leftovers go after
// every backup and restore.
void discardLegacyBackupStaging() {
    const QString home = appPath().homeDirPath();
    const QString archive = home + QStringLiteral("/backup.zip");
    if (QFileInfo::exists(archive))
        QFile::remove(archive);
    QDir restoreDir(home + QStringLiteral("/restore"));
    if (restoreDir.exists())
        restoreDir.removeRecursively();
}

// Copies `source` over `target` through a fresh name beside the target and
// a rename, so the target is either the old file or the whole new one.
void replaceBackupFile(const QString &source, const QString &target) {
    // The copy below needs an existing parent directory, which a first restore or the set-aside
    // tree may not have yet.
    ensurePrivateDir(QFileInfo(target).absolutePath());
    // The temporary name shares the target's directory so that the rename stays on one file
    // system. The unique suffix matters because QFile::copy refuses an existing destination.
    const QString temp = target + QStringLiteral(".restore-") + uniqueId();
    QFile in(source);
    if (!in.copy(temp))
        throw FileSystemException(QStringLiteral("copy"), source, in.errorString());
    std::error_code error;
    // std::filesystem::rename replaces an existing target file, whereas QFile::rename would refuse
    // to.
    std::filesystem::rename(std::filesystem::path(temp.toStdString()), std::filesystem::path(target.toStdString()),
                            error);
    if (error) {
        QFile::remove(temp);
        throw FileSystemException(QStringLiteral("rename"), target, QString::fromStdString(error.message()));
    }
}

// A missing file counts as done, and only a failed deletion throws. Callers can therefore pass
// paths that may never have been written.
void removeIfPresent(const QString &path) {
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        throw FileSystemException(QStringLiteral("delete"), path, QStringLiteral("remove failed"));
}

// Puts staged files in place and remembers how to undo it.
class StagedFilesCopy {
public:
    StagedFilesCopy(QString stagingDir, QString homeDir)
        : staging_(std::move(stagingDir)), home_(std::move(homeDir)),
          replaced_(staging_ + QStringLiteral("/replaced")) {}

    // Works through the entries in order and, on any exception, undoes those already noted before
    // passing it on. With A present, B absent and C failing as it is set aside, A gets its old
    // file back, B is removed and C was never touched.
    void copy(const QStringList &entries) {
        // Whatever the archive itself staged under this name is not ours.
        QFile::remove(replaced_);
        QDir(replaced_).removeRecursively();
        try {
            for (const QString &entry : entries) {
                const QString staged = BackupEntries::resolve(staging_, entry);
                // A row whose file is not in the staging directory is skipped, so a file already
                // in the home directory stays as it is.
                if (!QFileInfo(staged).isFile())
                    continue;
                const QString target = BackupEntries::resolve(home_, entry);
                const bool existed = QFileInfo(target).isFile();
                // The old file is set aside by copying, not moving, so the target stays in place
                // until the staged file replaces it.
                if (existed)
                    replaceBackupFile(target, BackupEntries::resolve(replaced_, entry));
                // Noted after the old file is set aside and before the target changes. Noting
                // earlier could make putBack look for a copy that was never made; noting later
                // would miss a file when the replacement fails.
                noted_.append({entry, existed});
                replaceBackupFile(staged, target);
            }
        } catch (...) {
            putBack();
            throw;
        }
    }

    // Best effort: every noted file is attempted; failures are logged.
    void putBack() const {
        for (const auto &[entry, existed] : noted_) {
            const QString target = BackupEntries::resolve(home_, entry);
            try {
                // A file that existed is replaced by its set-aside copy. One that did not exist is
                // deleted, since the restore created it.
                if (existed)
                    replaceBackupFile(BackupEntries::resolve(replaced_, entry), target);
                else
                    removeIfPresent(target);
            } catch (const std::exception &error) {
                commonPrint().log(QStringLiteral("restore: file not put back: ") + compactError(error),
                                  LogLevel::warning);
            }
        }
    }

private:
    // Must stay declared before replaced_, whose initialiser reads this member; the constructor
    // parameter has been moved from by then.
    QString staging_;
    QString home_;
    QString replaced_;
    // Each pair holds an entry and whether its target existed before the copy, which decides how
    // putBack undoes it.
    QList<std::pair<QString, bool>> noted_;
};

// Deletes the cache and compiled rule set of every provider from before
// whose file name no provider of the store has any more.
void clearReplacedProviderCaches(const QList<ClashProvider> &before, const QList<ClashProvider> &now) {
    // Compares file names, not rows. If A and B were there before and only B is now, A's two files
    // go, while B's stay even if its row was replaced.
    QSet<QString> kept;
    for (const ClashProvider &provider : now)
        kept.insert(provider.fileName());
    for (const ClashProvider &provider : before) {
        if (kept.contains(provider.fileName()))
            continue;
        removeIfPresent(provider.path());
        removeIfPresent(provider.compiledPath());
    }
}

// A restored local rule set is compiled again from its restored source.
void clearOutdatedCompiledRuleSets(const QList<ClashProvider> &restored) {
    // Remote providers are skipped here; their compiled files go only through the file name
    // comparison above.
    for (const ClashProvider &provider : restored)
        if (!provider.isRemote())
            removeIfPresent(provider.compiledPath());
}

} // namespace

// The providers are the second argument but come last in the result. Profiles 7 and 9, script 3,
// one local and one remote provider give four entries: 7, 9, 3 and the local provider.
QStringList backupEntriesOf(const QList<qint64> &profileIds, const QList<ClashProvider> &providers,
                            const QList<qint64> &scriptIds) {
    QStringList entries;
    for (const qint64 id : profileIds)
        entries.append(BackupEntries::profile(id));
    for (const qint64 id : scriptIds)
        entries.append(BackupEntries::script(id));
    for (const ClashProvider &provider : providers)
        if (!provider.isRemote())
            entries.append(BackupEntries::provider(provider));
    return entries;
}

QStringList backupEntriesOfData(const MigrationData &data) {
    QList<qint64> profileIds;
    for (const Profile &profile : data.profiles())
        profileIds.append(profile.id());
    QList<qint64> scriptIds;
    for (const Script &script : data.scripts())
        scriptIds.append(script.id());
    return backupEntriesOf(profileIds, data.clashProviders(), scriptIds);
}

// The body is taken by value because a lambda coroutine keeps its captures in the closure, not in
// its own frame. This frame holds the closure until the awaited task has finished.
QCoro::Task<bool> BackupAction::withWorkDir(Body body) {
    const QString dir = appPath().tempPath() + QStringLiteral("/backup") + uniqueId();
    std::exception_ptr failure;
    bool result = false;
    try {
        // Thrown inside the try, so a directory that was only partly created goes through the same
        // cleanup as a failed body.
        if (!QDir().mkpath(dir))
            throw FileSystemException(QStringLiteral("create directory"), dir, QStringLiteral("mkpath failed"));
        QCoro::Task<bool> running = body(dir);
        result = co_await running;
    } catch (...) {
        // The exception is kept rather than passed on at once, so that the cleanup below runs on
        // both paths before the rethrow.
        failure = std::current_exception();
    }
    QDir(dir).removeRecursively();
    discardLegacyBackupStaging();
    if (failure)
        std::rethrow_exception(failure);
    co_return result;
}

// The returned path lies inside workDir and is valid only until withWorkDir removes that
// directory.
QCoro::Task<QString> BackupAction::createArchive(QString workDir) {
    const QString snapshot = workDir + QStringLiteral("/database.sqlite");
    // SQLite's VACUUM INTO writes a consistent copy of the open database, which copying the live
    // file would not guarantee. It fails on a target that already has content, so the snapshot
    // path must be new.
    QCoro::Task<qint64> vacuum = database().run([snapshot](DbConnection &c) {
        const QList<SqlValue> args{SqlValue(snapshot)};
        return c.execute(QStringLiteral("VACUUM INTO ?"), args);
    });
    co_await vacuum;

    QCoro::Task<QList<qint64>> readingProfiles = database().profilesDao().ids().get();
    const QList<qint64> profileIds = co_await readingProfiles;
    QCoro::Task<QList<qint64>> readingScripts = database().scriptsDao().ids().get();
    const QList<qint64> scriptIds = co_await readingScripts;
    QCoro::Task<QList<ClashProvider>> readingProviders = database().clashProvidersDao().query().get();
    const QList<ClashProvider> providers = co_await readingProviders;

    Json configMap = container().read(configProvider).toJson();
    QCoro::Task<qint64> readingVersion = preferences().getVersion();
    // The archive always holds this release's database layout. A stored
    // version that was never set reads 0, which a restore takes for the old
    // layout and would ignore the archive's database: write 1 at least.
    configMap["version"] = std::max<qint64>(co_await readingVersion, 1);
    QCoro::Task<Json> readingChains = proxyChainsBackup(profileIds);
    // The chains travel inside the settings JSON under this key, and applyRestore looks them up by
    // the same name.
    configMap["proxyChains"] = co_await readingChains;

    const QString archive = workDir + QStringLiteral("/backup.zip");
    BackupTaskArgs args{.archivePath = archive,
                        .configMap = configMap,
                        .databaseSnapshotPath = snapshot,
                        .entries = backupEntriesOf(profileIds, providers, scriptIds),
                        .homeDirPath = appPath().homeDirPath()};
    QCoro::Task<void> writing = backupTask(std::move(args));
    co_await writing;
    co_return archive;
}

QCoro::Task<bool> BackupAction::backup(StoreFn store) {
    Body body = [this, store](QString workDir) -> QCoro::Task<bool> {
        QCoro::Task<QString> creating = createArchive(workDir);
        const QString archive = co_await creating;
        // The store step must be done with the archive when its task finishes, because the file is
        // deleted afterwards. An answer of false is passed on as a result, not raised as an error.
        QCoro::Task<bool> storing = store(archive);
        const bool stored = co_await storing;
        co_return stored;
    };
    QCoro::Task<bool> running = withWorkDir(body);
    const bool stored = co_await running;
    co_return stored;
}

QCoro::Task<bool> BackupAction::restore(RestoreOption option, FetchFn fetch) {
    Body body = [this, option, fetch](QString workDir) -> QCoro::Task<bool> {
        QCoro::Task<std::optional<QString>> fetching = fetch(workDir + QStringLiteral("/download.zip"));
        const std::optional<QString> archive = co_await fetching;
        // A cancelled fetch ends here, before anything is staged or changed; withWorkDir still
        // cleans up.
        if (!archive)
            co_return false;
        const QString staging = workDir + QStringLiteral("/staging");
        // Holds the reason for a refusal so that it can be turned into a localized message after
        // the handler. Exceptions other than BackupException pass through unchanged.
        std::optional<BackupFailure> refused;
        std::optional<MigrationData> data;
        try {
            QCoro::Task<MigrationData> reading =
                restoreTask(RestoreTaskArgs{.archivePath = *archive, .stagingDirPath = staging});
            data = co_await reading;
        } catch (const BackupException &error) {
            commonPrint().log(QStringLiteral("backup refused: ") + error.toString() + QStringLiteral(" ") +
                                  error.detail(),
                              LogLevel::warning);
            refused = error.failure();
        }
        if (refused) {
            const AppLocalizations &texts = currentAppLocalizations();
            throw MessageException(*refused == BackupFailure::newerVersion ? texts.backupFromNewerVersion()
                                                                           : texts.invalidBackupFile());
        }
        // Read before applyRestore, because writing the restored settings can change the current
        // profile and applyRestored needs the earlier value.
        const std::optional<qint64> previousProfileId = container().read(currentProfileIdProvider);
        QCoro::Task<void> applying = applyRestore(*data, option, staging);
        co_await applying;
        applyRestored(previousProfileId);
        co_return true;
    };
    QCoro::Task<bool> running = withWorkDir(body);
    const bool restored = co_await running;
    co_return restored;
}

QCoro::Task<void> BackupAction::applyRestore(MigrationData data, RestoreOption option, QString stagingDirPath) {
    // The settings from before the restore supply the strategy below and, in step 9, the values
    // the archive lacks.
    const Config current = container().read(configProvider);

    // 1. Settings, salvaged value by value.
    std::optional<Config> restoredConfig;
    // Parsed before any file or table is touched, so settings that make fromJson throw leave
    // everything as it was. Without this value, step 9 is skipped.
    if (option == RestoreOption::all && data.configMap())
        restoredConfig = Config::fromJson(*data.configMap());

    // 2. Replace the tables only when the archive carries them.
    const bool replace =
        current.appSettingProps().restoreStrategy() == RestoreStrategy::override && data.includesTables();

    // 3. The providers from before, for their caches.
    QCoro::Task<QList<ClashProvider>> readingBefore = database().clashProvidersDao().query().get();
    // Has to be read before the tables change, since afterwards the rows of dropped providers, and
    // with them their file names, may be gone.
    const QList<ClashProvider> providersBefore = co_await readingBefore;

    // 4. Files.
    StagedFilesCopy files(stagingDirPath, appPath().homeDirPath());
    // If this throws, the copy has already undone itself and the tables are not touched.
    files.copy(backupEntriesOfData(data));

    // 5. Tables, in one transaction; on failure the files go back.
    std::exception_ptr tablesFailure;
    try {
        QCoro::Task<void> restoring = database().restore(restoreInputOf(data, replace));
        co_await restoring;
    } catch (...) {
        tablesFailure = std::current_exception();
    }
    if (tablesFailure) {
        // The file copies are undone first, then the database error goes to the caller, so the
        // later steps do not run.
        files.putBack();
        std::rethrow_exception(tablesFailure);
    }

    // 6. Proxy chains; a failure costs only them.
    Json chains;
    const std::optional<Json> configMap = data.configMap();
    // With no settings JSON, one that is not an object, or one without the key, chains keeps its
    // default value and is still handed to restoreProxyChains. The restore option plays no part
    // here.
    if (configMap && configMap->is_object()) {
        const auto found = configMap->find("proxyChains");
        if (found != configMap->end())
            chains = *found;
    }
    QList<qint64> profileIds;
    for (const Profile &profile : data.profiles())
        profileIds.append(profile.id());
    try {
        QCoro::Task<void> writingChains = restoreProxyChains(container(), chains, profileIds);
        co_await writingChains;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("proxy chains not restored: ") + compactError(error), LogLevel::warning);
    }

    // 7, 8. Provider caches.
    QCoro::Task<QList<ClashProvider>> readingNow = database().clashProvidersDao().query().get();
    const QList<ClashProvider> providersNow = co_await readingNow;
    clearReplacedProviderCaches(providersBefore, providersNow);
    clearOutdatedCompiledRuleSets(data.clashProviders());

    // 9. Settings: package lists and WebDAV settings the archive lacks stay.
    if (restoredConfig) {
        Config next = *restoredConfig;
        // Tested on the restored settings: if they carry no packages, the access control settings
        // from before are taken over as a whole.
        if (!next.vpnProps().accessControlProps().hasPackages())
            next = next.copyWith({.vpnProps = next.vpnProps().copyWith(
                                      {.accessControlProps = current.vpnProps().accessControlProps()})});
        // The current WebDAV settings are used only if the archive has none and some exist now.
        if (!next.davProps() && current.davProps())
            next = next.copyWith({.davProps = *current.davProps()});
        writeConfig(container(), next);
    }
}

// Runs after a completed restore. If the current profile id was 7 and still is, the set-up is
// requested here, since the files behind that id may have changed; if it went from 7 to 9, no
// request is made here. No profile before and after also counts as unchanged.
void BackupAction::applyRestored(std::optional<qint64> previousProfileId) {
    container().invalidate(setupStateProvider);
    if (container().read(currentProfileIdProvider) == previousProfileId)
        container().controller(setupActionProvider)->applyProfileDebounce(true);
}

} // namespace veltrin

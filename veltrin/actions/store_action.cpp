// Saving the settings, clearing the application's data and the orphan-file
// sweep.

#include "veltrin/actions/store_action.h"

#include "veltrin/actions/system_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/workers/worker_tasks.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <stdexcept>
#include <vector>

namespace veltrin {

namespace {

const TaskTag kSavePreferencesTag{"savePreferences"};

// Profile ids named by the directories directly inside the providers root:
// whole numbers of 1 or more; links are not followed.
QList<qint64> providerDirectoryIds() {
    QList<qint64> ids;
    const QDir root(appPath().getProvidersRootPath());
    if (!root.exists())
        return ids;
    for (const QFileInfo &entry : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.isSymLink())
            continue;
        bool ok = false;
        const qint64 id = entry.fileName().toLongLong(&ok);
        if (ok && id >= 1 && QString::number(id) == entry.fileName())
            ids.append(id);
    }
    return ids;
}

QCoro::Task<QString> clearEffectOf(CoreController &core, qint64 id) {
    try {
        auto clearing = core.clearEffect(id);
        QString text = co_await std::move(clearing);
        co_return text;
    } catch (const std::exception &error) {
        co_return QStringLiteral("clearEffect(") + QString::number(id) + QStringLiteral(") failed: ") +
            compactError(error);
    }
}

void removeOrThrow(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return;
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        throw std::runtime_error("Cannot delete " + path.toStdString());
}

// Clears the settings, closes the database (a failure is only logged) and
// deletes the database file (with its journal companions, which a new store
// of the same name must not pick up) and the profiles directory.
QCoro::Task<void> clearAppData() {
    auto clearing = preferences().clearPreferences();
    if (!co_await std::move(clearing))
        throw std::runtime_error("Cannot clear the settings");
    try {
        auto closing = database().close();
        co_await std::move(closing);
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("close database failed: ") + compactError(error), LogLevel::warning);
    }
    const QString databaseFile = appPath().databasePath();
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        removeOrThrow(databaseFile + suffix);
    removeOrThrow(appPath().profilesPath());
}

// clearAppData, then the log file closed and everything in the home
// directory but the lock file deleted.
QCoro::Task<void> resetAppData() {
    auto clearing = clearAppData();
    co_await std::move(clearing);
    fileLogger().dispose();
    const QString lock = QFileInfo(appPath().lockFilePath()).absoluteFilePath();
    const QDir home(appPath().homeDirPath());
    for (const QFileInfo &entry :
         home.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.absoluteFilePath() != lock)
            removeOrThrow(entry.absoluteFilePath());
    }
}

} // namespace

void StoreAction::savePreferencesDebounce() {
    // The container (and this action) may end before the quiet period does.
    debouncer().call(kSavePreferencesTag, whileAlive(this, &StoreAction::savePreferences));
}

QCoro::Task<void> StoreAction::savePreferences() {
    Config config = container().read(configProvider);
    auto saving = storeConfig(std::move(config));
    if (!co_await std::move(saving))
        throw std::runtime_error("The settings could not be saved");
}

QCoro::Task<void> StoreAction::clearEffects() {
    QList<qint64> ids;
    for (const Profile &profile : container().read(profilesProvider))
        ids.append(profile.id());
    for (qint64 id : providerDirectoryIds())
        if (!ids.contains(id))
            ids.append(id);
    CoreController &core = coreFacade();
    std::vector<QCoro::Task<QString>> calls;
    calls.reserve(ids.size());
    for (qint64 id : ids)
        calls.push_back(clearEffectOf(core, id));
    for (auto &call : calls) {
        const QString text = co_await std::move(call);
        if (!text.isEmpty())
            commonPrint().log(text, LogLevel::warning);
    }
}

QCoro::Task<void> StoreAction::handleClear(bool everything) {
    debouncer().cancel(kSavePreferencesTag);
    co_await clearEffects();
    auto removing = everything ? resetAppData() : clearAppData();
    co_await std::move(removing);
    if (exit_) {
        auto exiting = exit_();
        co_await std::move(exiting);
        co_return;
    }
    // The one exit sequence of the process, without saving: the cleared
    // settings must not be written back.
    auto exiting = container().controller(systemActionProvider)->handleExit(false);
    co_await std::move(exiting);
}

QCoro::Task<void> StoreAction::shakingStore() {
    StateContainer &cells = container();
    ShakeInput input;
    for (const Profile &profile : cells.read(profilesProvider))
        input.profileIds.insert(profile.id());
    for (const Script &script : cells.controller(scriptsProvider)->list())
        input.scriptIds.insert(script.id());
    // The time the ids were taken: an entry made after it may belong to a
    // row the ids do not know yet and is never swept.
    input.idsTakenAt = currentTime();
    auto readingProfiles = database().profilesDao().ids().get();
    const QList<qint64> profileRows = co_await std::move(readingProfiles);
    auto readingScripts = database().scriptsDao().ids().get();
    const QList<qint64> scriptRows = co_await std::move(readingScripts);
    auto readingProviders = database().clashProvidersDao().fileNames().get();
    const QStringList providerFiles = co_await std::move(readingProviders);
    for (qint64 id : profileRows)
        input.profileIds.insert(id);
    for (qint64 id : scriptRows)
        input.scriptIds.insert(id);
    for (const QString &name : providerFiles)
        input.providerFileNames.insert(name);
    const QDateTime takenAt = input.idsTakenAt;
    auto listing = shakingProfileTask(std::move(input));
    const QStringList orphans = co_await std::move(listing);
    if (orphans.isEmpty())
        co_return;
    // The worker's lambda is built in its own statement: GCC 12 destroys a
    // capturing temporary inside a co_await expression twice.
    auto removal = [orphans, takenAt] { return removeOrphanFiles(orphans, takenAt); };
    auto removing = runInWorker(std::move(removal));
    const QStringList failed = co_await std::move(removing);
    if (!failed.isEmpty())
        throw std::runtime_error("Cannot delete " + failed.join(QStringLiteral(", ")).toStdString());
}

} // namespace veltrin

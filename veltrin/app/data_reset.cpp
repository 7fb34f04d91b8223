/*
 * Deletes stored data one path at a time, checking each path against the resolved data directory
 * before touching it. clearAppData clears the preferences, closes the database, then removes its
 * files and the profiles; resetAppData runs that first and then sweeps what is left at the top
 * level of the home directory. A refused or failed deletion is a FileSystemException: it ends
 * clearAppData, whereas the sweep logs it and goes on.
 */
#include "veltrin/app/data_reset.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/preferences.h"
#include "veltrin/database/database.h"

#include <QDir>
#include <filesystem>
#include <system_error>

namespace veltrin {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QString &text) { return fs::path(text.toStdString()); }

QString textOf(const fs::path &path) { return QString::fromStdString(path.string()); }

[[noreturn]] void refuse(const QString &path, const QString &why) {
    throw FileSystemException(QStringLiteral("Delete"), path, why);
}

} // namespace

bool removeInsideDataDir(const QString &root, const QString &path) {
    std::error_code error;
    const fs::path realRoot = fs::canonical(pathOf(root), error);
    if (error)
        refuse(path, QStringLiteral("the data directory cannot be resolved"));
    const fs::path home = fs::weakly_canonical(pathOf(QDir::homePath()), error);
    if (realRoot == realRoot.root_path() || (!error && realRoot == home))
        refuse(path, QStringLiteral("the data directory is not the application's own"));

    // Normalising comes before the name check: /data/x/.. becomes /data/, which has no file name,
    // and is refused instead of being taken for the directory itself.
    const fs::path target = pathOf(path).lexically_normal();
    if (!target.has_filename() || target.filename() == "." || target.filename() == "..")
        refuse(path, QStringLiteral("not an entry of the data directory"));
    // The parent may hold links of its own (the home directory below a
    // linked folder); resolved, it must still lie in the real root. The
    // entry itself is never followed.
    const fs::path parent = fs::weakly_canonical(target.parent_path(), error);
    if (error)
        refuse(path, QStringLiteral("the parent folder cannot be resolved"));
    const fs::path resolved = parent / target.filename();
    if (!pathIsInside(realRoot, resolved))
        refuse(path, QStringLiteral("outside the data directory"));

    // symlink_status describes the link itself, so a link to a folder goes to the single remove
    // below and never to remove_all.
    const fs::file_status status = fs::symlink_status(resolved, error);
    if (error || status.type() == fs::file_type::not_found)
        return false;
    if (status.type() == fs::file_type::symlink || status.type() != fs::file_type::directory) {
        // remove also returns false without an error when the entry vanished after the status
        // call; only a set error counts as a failure.
        if (!fs::remove(resolved, error) && error)
            refuse(path, QString::fromStdString(error.message()));
        return true;
    }
    // remove_all removes links it meets as links, never what they point at.
    fs::remove_all(resolved, error);
    if (error)
        refuse(path, QString::fromStdString(error.message()));
    return true;
}

QCoro::Task<void> clearAppData() {
    QCoro::Task<bool> clearing = preferences().clearPreferences();
    co_await clearing;
    // A failed close is only logged, so the files are still removed. A failure in clearing the
    // preferences leaves the function before this point, with no file deleted.
    try {
        QCoro::Task<void> closing = database().close();
        co_await closing;
    } catch (...) {
        commonPrint().log(QStringLiteral("close database failed: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
    const QString root = appPath().homeDirPath();
    const QString databaseFile = appPath().databasePath();
    // The empty suffix stands for the database file itself; a file that is absent returns false,
    // which is ignored.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        removeInsideDataDir(root, databaseFile + QLatin1String(suffix));
    removeInsideDataDir(root, appPath().profilesPath());
}

QCoro::Task<void> resetAppData() {
    QCoro::Task<void> clearing = clearAppData();
    co_await clearing;
    fileLogger().dispose();
    const QString root = appPath().homeDirPath();
    // Normalised like the entries below, because the test that spares the lock compares the
    // written paths, not the files.
    const fs::path lock = pathOf(appPath().lockFilePath()).lexically_normal();
    std::error_code error;
    fs::directory_iterator entries(pathOf(root), error);
    if (error) {
        // A missing home directory means nothing is left to reset; one that exists but cannot be
        // listed is an error.
        if (!QDir(root).exists())
            co_return;
        throw FileSystemException(QStringLiteral("List"), root, QString::fromStdString(error.message()));
    }
    // The entries are collected first because an open directory iterator gives no guarantee about
    // entries removed meanwhile.
    std::vector<fs::path> found;
    for (const fs::directory_entry &entry : entries)
        found.push_back(entry.path().lexically_normal());
    for (const fs::path &entry : found) {
        if (entry == lock)
            continue;
        try {
            removeInsideDataDir(root, textOf(entry));
        } catch (const FileSystemException &failure) {
            commonPrint().log(QStringLiteral("reset left ") + QString::fromStdString(entry.filename().string()) +
                                  QStringLiteral(": ") + failure.osError(),
                              LogLevel::warning);
        }
    }
}

} // namespace veltrin

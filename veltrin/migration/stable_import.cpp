/*
 * Copies a sibling data directory into the running program's own in two stages: files are first
 * copied into a staging directory under a shared lock, then renamed into place. settleStableImport
 * drives this through importStableDataForPre and copyStableData, and turns to abandonImport once
 * the user gives up. Importing and rolling back share no memory, only marker files on disk, so a
 * later process can resume or undo what an earlier one began. StableImportSource supplies the
 * directories and the settings and lock operations, so the same steps run over a source set by a
 * test.
 */
#include "veltrin/migration/stable_import.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/preferences_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

namespace veltrin {

VELTRIN_ENUM_TABLE(StableImport)

namespace fs = std::filesystem;

namespace {

// The stable edition's settings file is the user's own data, but it is read
// whole: refuse anything far beyond what a settings file can be.
constexpr qint64 kMaxPreferencesFileBytes = 64LL * 1024 * 1024;

// Settings members that describe one run of the stable edition, not the
// user's choices (names without the store's prefix).
const QStringList &runSpecificPreferenceKeys() {
    static const QStringList keys{QStringLiteral("system_dns_record"), QStringLiteral("system_proxy_applied"),
                                  QStringLiteral("boot_record"), QStringLiteral("applied_config_md5")};
    return keys;
}

// The database's side files, moved before the main file and removed first.
const QStringList &databaseSideFiles() {
    static const QStringList names{QStringLiteral("database.sqlite-wal"), QStringLiteral("database.sqlite-journal")};
    return names;
}

// QFile::encodeName gives the bytes Qt itself uses for a file name, so the std::filesystem calls
// and the QFile calls here reach the same entry; qPath is the way back.
fs::path fsPath(const QString &path) { return fs::path(QFile::encodeName(path).toStdString()); }

QString qPath(const fs::path &path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

QString joinPath(const QString &dir, const QString &name) { return dir + u'/' + name; }

// Looks at the entry itself, so a dangling link counts as present. Lookup errors are not thrown,
// which lets the catch block of importStableDataForPre call this.
bool entryExists(const QString &path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fsPath(path), ec));
}

// Serves the markers, whose existence alone carries the meaning. Writing one that is already there
// is harmless, as on a resumed import.
void writeEmptyFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemException(QStringLiteral("Write"), path, file.errorString());
    file.close();
}

// A directory with its contents, a file or a link; a missing path is left.
void removeImportEntry(const QString &path) {
    // The status is taken without following links, so a link is removed and what it points at
    // stays. Because a missing path is no error, the cleanups can be repeated after an
    // interruption.
    const fs::path p = fsPath(path);
    const fs::file_status status = fs::symlink_status(p);
    if (!fs::exists(status))
        return;
    if (fs::is_directory(status))
        fs::remove_all(p);
    else
        fs::remove(p);
}

// The target goes first because a rename cannot replace a directory that has contents, nor a file
// with a directory. Staging lies inside the home directory, so the rename normally stays on one
// file system and copies no data.
void replaceImportEntry(const QString &entry, const QString &target) {
    removeImportEntry(target);
    fs::rename(fsPath(entry), fsPath(target));
}

// Files and directories only, never through a link: a link (or a device,
// socket, fifo) in the stable edition's directory is left behind.
void copyImportEntry(const fs::path &entry, const fs::path &target) {
    const fs::file_status status = fs::symlink_status(entry);
    if (fs::is_regular_file(status)) {
        // Parent directories come into being only here, on behalf of a file, so a directory
        // without any regular file below it is not recreated in the target.
        fs::create_directories(target.parent_path());
        fs::copy_file(entry, target, fs::copy_options::overwrite_existing);
    } else if (fs::is_directory(status)) {
        for (const fs::directory_entry &child : fs::directory_iterator(entry))
            copyImportEntry(child.path(), target / child.path().filename());
    }
}

// Entries of the stable edition's directory that never travel: its running
// configuration, logs, lock files, the settings file (copied on its own),
// the database (copied last) and any import entry of its own.
bool leftOutOfImport(const QString &name) {
    // Matching by prefix covers the database's side files along with the main file, and the three
    // markers along with the staging directory, as all of them extend those names. abandonImport
    // applies the same test to the promoted list, so a name added here is also no longer removed
    // by a rollback through that list.
    return name == u"config.yaml" || name == u"logs" || name == u".DS_Store" ||
           name == StableImportNames::preferences || name.endsWith(u".lock") ||
           name.startsWith(StableImportNames::database) || name.startsWith(StableImportNames::staging);
}

std::function<void(const QString &)> &stepHook() {
    static std::function<void(const QString &)> hook;
    return hook;
}

// A hook that throws makes the import fail at exactly this step, with the same cleanup as a real
// failure there.
void reachStep(const QString &step) {
    if (stepHook())
        stepHook()(step);
}

std::optional<StableImportSource> &sourceOverride() {
    static std::optional<StableImportSource> source;
    return source;
}

// Expects the caller to hold the lock on the source directory and to have removed an older staging
// directory. Only top-level names are tested against the exclusions; a "logs" directory deeper
// down is copied.
void stageStableData(const QString &stableHome, const QString &staging) {
    fs::create_directories(fsPath(staging));
    const fs::path target = fsPath(staging);
    for (const fs::directory_entry &entry : fs::directory_iterator(fsPath(stableHome))) {
        const QString name = qPath(entry.path().filename());
        if (leftOutOfImport(name))
            continue;
        copyImportEntry(entry.path(), target / entry.path().filename());
    }
    // The "-shm" side file is the running stable edition's shared memory,
    // never part of the data.
    for (const QString &name : {QStringLiteral("database.sqlite"), QStringLiteral("database.sqlite-wal"),
                                QStringLiteral("database.sqlite-journal")}) {
        // These names were passed over by the loop above, so they need their own copy. A side file
        // that is absent is simply not staged.
        const QString from = joinPath(stableHome, name);
        if (entryExists(from))
            copyImportEntry(fsPath(from), target / fsPath(name));
    }
}

void moveStagedIn(const QString &staging, const QString &home) {
    QStringList names;
    for (const fs::directory_entry &entry : fs::directory_iterator(fsPath(staging)))
        names.append(qPath(entry.path().filename()));
    // The complete list includes the database files, although abandonImport filters those out
    // again and adds them by itself.
    names.sort();
    // Written before the first move, so an abandoned import knows what to
    // take back. A rename keeps a torn list from ever being read.
    {
        QSaveFile list(joinPath(home, StableImportNames::promoted));
        if (!list.open(QIODevice::WriteOnly) || list.write(names.join(u'\n').toUtf8()) < 0 || !list.commit())
            throw FileSystemException(QStringLiteral("Write"), list.fileName(), list.errorString());
    }
    reachStep(QStringLiteral("listed"));
    for (const QString &name : names) {
        // Database files wait for the ordered moves below; everything else goes in now.
        if (name.startsWith(StableImportNames::database))
            continue;
        replaceImportEntry(joinPath(staging, name), joinPath(home, name));
        reachStep(QStringLiteral("moved ") + name);
    }
    // After an interrupted earlier attempt the home directory may hold side files that belong to
    // another copy of the database. They must be gone before the new main file arrives, since
    // SQLite would take a journal or log lying beside it for its own.
    for (const QString &name : databaseSideFiles())
        removeImportEntry(joinPath(home, name));
    removeImportEntry(joinPath(home, QStringLiteral("database.sqlite-shm")));
    // The main file arrives last: its presence means the data is complete.
    for (const QString &name : databaseSideFiles() + QStringList{QString(StableImportNames::database)}) {
        const QString from = joinPath(staging, name);
        if (entryExists(from))
            replaceImportEntry(from, joinPath(home, name));
    }
    reachStep(QStringLiteral("moved-database"));
}

QByteArray readPreferencesBytes(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Read"), path, file.errorString());
    if (file.size() > kMaxPreferencesFileBytes)
        throw FileSystemException(QStringLiteral("Read"), path, QStringLiteral("file too large"));
    // Reading one byte past the limit catches a file that grew after the size check: 67108864
    // bytes pass, while 67108865 are refused.
    QByteArray bytes = file.read(kMaxPreferencesFileBytes + 1);
    if (bytes.size() > kMaxPreferencesFileBytes)
        throw FileSystemException(QStringLiteral("Read"), path, QStringLiteral("file too large"));
    return bytes;
}

std::optional<StableImportSource> desktopSource() {
    if (!isPreDesktopApp())
        return std::nullopt;
    const QString home = appPath().homeDirPath();
    const std::optional<QString> stableHome = stableHomeOf(home);
    if (!stableHome)
        return std::nullopt;
    return desktopImportSource(home, *stableHome);
}

// The macOS edition's source does not exist on this platform; the desktop
// source follows it.
std::optional<StableImportSource> findImportSource() {
    // A source set by a test comes before the real lookup, so neither the program's name nor its
    // home directory matters then.
    if (sourceOverride())
        return sourceOverride();
    return desktopSource();
}

} // namespace

std::optional<QString> stableHomeOf(const QString &home) {
    QString trimmed = home;
    // Trailing slashes would leave the last component empty. The size check keeps "/" itself from
    // being chopped to nothing.
    while (trimmed.size() > 1 && trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    const QString last = trimmed.mid(slash + 1);
    // A name that is only ".pre" would point at the parent directory.
    if (!last.endsWith(u".pre") || last.size() <= 4)
        return std::nullopt;
    // For "/data/app.pre/" the trimmed path is "/data/app.pre" and the last slash is at 5, so
    // left(6) gives "/data/" and the result is "/data/app". Without a slash the index is -1,
    // left(0) is empty and "app.pre" gives "app".
    return trimmed.left(slash + 1) + last.chopped(4);
}

std::optional<std::function<void()>> lockStableHome(const QString &stableHome) {
    const QString path = joinPath(stableHome, StableImportNames::lockFile);
    if (!entryExists(path))
        return std::function<void()>([] {});
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw FileSystemException(QStringLiteral("Open"), path, QString::fromLocal8Bit(std::strerror(errno)));
    // LOCK_NB makes the call return at once instead of stalling start-up. Any failure of flock,
    // not just a held lock, is reported as no lock, and the caller then defers.
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    // Closing the descriptor releases the lock. std::function may be copied, so the flag is shared
    // among the copies: a second close could hit an unrelated file that has since received the
    // same descriptor number.
    auto released = std::make_shared<std::once_flag>();
    return std::function<void()>([fd, released] { std::call_once(*released, [fd] { ::close(fd); }); });
}

void copyPreferencesFile(const QString &source, const QString &target) {
    if (!entryExists(source))
        return;
    const QByteArray bytes = readPreferencesBytes(source);
    Json object = parseBoundedJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!object.is_object())
        throw FileSystemException(QStringLiteral("Decode"), source, QStringLiteral("not a JSON object"));
    // The file stores each key with the prefix in front, so it has to be added before erasing.
    for (const QString &key : runSpecificPreferenceKeys())
        object.erase((QString(kPreferencesPrefix) + key).toStdString());
    // Replaced whole through a rename, owner-only like the store's own file.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemException(QStringLiteral("Write"), target, file.errorString());
    // Permissions are narrowed before any content is written, so the settings are not readable by
    // others even for a moment. Until commit succeeds the existing target stays as it was.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = object.dump();
    if (file.write(text.data(), qint64(text.size())) < 0 || !file.commit())
        throw FileSystemException(QStringLiteral("Write"), target, file.errorString());
}

StableImportSource desktopImportSource(const QString &home, const QString &stableHome) {
    // Both paths are captured by value, as the callbacks outlive this call.
    const QString ownPreferences = joinPath(home, StableImportNames::preferences);
    const QString stablePreferences = joinPath(stableHome, StableImportNames::preferences);
    return StableImportSource{
        .home = home,
        .stableHome = stableHome,
        .hasOwnPreferences = [ownPreferences] { return entryExists(ownPreferences); },
        .copyPreferences = [stablePreferences,
                            ownPreferences] { copyPreferencesFile(stablePreferences, ownPreferences); },
        .dropPreferences = [ownPreferences] { removeImportEntry(ownPreferences); },
        .lock = [stableHome] { return lockStableHome(stableHome); },
    };
}

StableImport copyStableData(const StableImportSource &source) {
    const QString &home = source.home;
    // Compared as normalized text, without asking the file system. Importing a directory into
    // itself would put the data at risk in the replace steps.
    if (fsPath(source.stableHome).lexically_normal() == fsPath(home).lexically_normal())
        return StableImport::skipped;
    if (entryExists(joinPath(home, StableImportNames::done)))
        return StableImport::skipped;
    // With a pending marker, a database or settings file in the home directory may come from the
    // unfinished attempt, so their presence does not stop the import below.
    const QString pendingPath = joinPath(home, StableImportNames::pending);
    const bool pending = entryExists(pendingPath);
    // The Pre edition's own data is never overwritten.
    if (!pending && (entryExists(joinPath(home, StableImportNames::database)) || source.hasOwnPreferences()))
        return StableImport::skipped;
    // Without a pending marker nothing has been written yet, so this return leaves no trace. With
    // one, the user still has to decide between retrying and rolling back.
    if (!entryExists(joinPath(source.stableHome, StableImportNames::database)))
        return pending ? StableImport::deferred : StableImport::skipped;

    ensurePrivateDir(home);
    // Marked before the lock is tried and before any file is copied: a busy lock or a crash from
    // here on leaves a start that knows an import is under way.
    writeEmptyFile(pendingPath);
    const std::optional<std::function<void()>> release = source.lock();
    if (!release)
        return StableImport::deferred;
    const QString staging = joinPath(home, StableImportNames::staging);
    try {
        // Settings go straight into the home directory, not through staging, so they are not in
        // the promoted list and a rollback needs dropPreferences for them.
        source.copyPreferences();
        // Leftovers of an earlier attempt would otherwise be mixed with the fresh copy and moved
        // in with it.
        removeImportEntry(staging);
        stageStableData(source.stableHome, staging);
        reachStep(QStringLiteral("staged"));
    } catch (...) {
        (*release)();
        throw;
    }
    (*release)();

    // The lock is already released: from here on only the private staging copy is read.
    moveStagedIn(staging, home);

    // Once this marker exists the check at the top returns skipped, so a crash among the following
    // removals leaves stray entries but never starts the import over.
    writeEmptyFile(joinPath(home, StableImportNames::done));
    removeImportEntry(pendingPath);
    removeImportEntry(staging);
    removeImportEntry(joinPath(home, StableImportNames::promoted));
    return StableImport::imported;
}

void abandonImport(const StableImportSource &source) {
    const QString &home = source.home;
    ensurePrivateDir(home);
    const QString pendingPath = joinPath(home, StableImportNames::pending);
    // Without the marker, the database and settings in the home directory are not the import's, so
    // nothing of them is removed and only the done marker is set.
    if (entryExists(pendingPath)) {
        QStringList names;
        QFile list(joinPath(home, StableImportNames::promoted));
        // No list means that no staged entry was moved yet; the copied settings may still be there
        // and are dropped below.
        if (list.exists()) {
            if (!list.open(QIODevice::ReadOnly))
                throw FileSystemException(QStringLiteral("Read"), list.fileName(), list.errorString());
            const QString text = QString::fromUtf8(list.readAll());
            for (const QString &line : text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
                // Only a single name that the import can have moved in: never
                // a path, "." or "..", nor an entry the import leaves alone
                // (the markers, the lock, logs), whatever the list says.
                if (line.isEmpty() || line == u"." || line == u".." || line.contains(u'/') || line.contains(u'\\') ||
                    line.contains(QChar(0)) || leftOutOfImport(line))
                    continue;
                names.append(line);
            }
        }
        // The filter above rejects every name starting with "database.sqlite", so the database
        // files are added here, whether or not they were listed.
        names += {QStringLiteral("database.sqlite"), QStringLiteral("database.sqlite-wal"),
                  QStringLiteral("database.sqlite-journal"), QStringLiteral("database.sqlite-shm")};
        names.removeDuplicates();
        for (const QString &name : names)
            removeImportEntry(joinPath(home, name));
        source.dropPreferences();
    }
    // Reached only when all removals succeeded. If one throws, the pending marker stays and the
    // rollback can be run again.
    writeEmptyFile(joinPath(home, StableImportNames::done));
    removeImportEntry(pendingPath);
    removeImportEntry(joinPath(home, StableImportNames::staging));
    removeImportEntry(joinPath(home, StableImportNames::promoted));
}

bool isPreDesktopAppPath(const QString &executablePath) {
    // Without any separator the index is -1, and mid(0) keeps the whole name.
    const qsizetype cut = executablePath.contains(u'\\')
                              ? std::max(executablePath.lastIndexOf(u'\\'), executablePath.lastIndexOf(u'/'))
                              : executablePath.lastIndexOf(u'/');
    QString name = executablePath.mid(cut + 1);
    // Only the last extension is cut, and a leading dot is not taken for one: "C:\Apps\Tool.exe"
    // gives "Tool", "Tool.1.exe" gives "Tool.1".
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return name == u"OrbelithPre";
}

bool isPreDesktopApp() {
    static const bool pre = isPreDesktopAppPath(QCoreApplication::applicationFilePath());
    return pre;
}

StableImport importStableDataForPre() {
    // Declared outside the try block so that the handler can look for the pending marker in its
    // home directory.
    std::optional<StableImportSource> source;
    try {
        source = findImportSource();
        if (!source)
            return StableImport::skipped;
        return copyStableData(*source);
    } catch (...) {
        commonPrint().log(QStringLiteral("stable data not copied: ") + compactError(std::current_exception()),
                          LogLevel::info);
        // A failure before the marker was written, including one while finding the source, leaves
        // nothing to resume and lets start-up go on.
        if (source && entryExists(joinPath(source->home, StableImportNames::pending)))
            return StableImport::deferred;
        return StableImport::skipped;
    }
}

void abandonStableImport() {
    if (const std::optional<StableImportSource> source = findImportSource())
        abandonImport(*source);
}

QCoro::Task<void> settleStableImport(std::function<QCoro::Task<bool>()> askRetry) {
    StableImport result = importStableDataForPre();
    while (result == StableImport::deferred) {
        // The task is kept in a local variable so that it stays alive until the answer has
        // arrived.
        QCoro::Task<bool> asking = askRetry();
        const bool retry = co_await asking;
        if (retry) {
            result = importStableDataForPre();
            continue;
        }
        try {
            abandonStableImport();
            co_return;
        } catch (...) {
            // The result is still deferred here, so the loop asks again instead of starting on
            // half-removed data.
            commonPrint().log(QStringLiteral("stable import not rolled back: ") +
                                  compactError(std::current_exception()),
                              LogLevel::info);
        }
    }
}

void setStableImportSourceForTesting(std::optional<StableImportSource> source) { sourceOverride() = std::move(source); }

void setStableImportStepHookForTesting(std::function<void(const QString &step)> hook) { stepHook() = std::move(hook); }

} // namespace veltrin

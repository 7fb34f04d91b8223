/*
 * Builds the application's paths from a few base directories and guards the home directory with a
 * file lock. A base directory is resolved on first use through a Once, which keeps the result or
 * the exception; the getters then join fixed names onto it. Resolving the home directory also
 * creates it, so a getter below it can touch the disk and throw. appPath() hands out one shared
 * object, which tests can replace, and the instance lock takes its path from there by default.
 */
#include "veltrin/common/app_path.h"

#include "veltrin/common/constants.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/common/time_text.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

namespace {

QString join(const QString &a, const QString &b) { return a + u'/' + b; }

QString requireLocation(QStandardPaths::StandardLocation location, const char *what) {
    const QString path = QStandardPaths::writableLocation(location);
    // An empty base would turn the joined paths into ones at the root, such as "/config.yaml", so
    // it is refused here.
    if (path.isEmpty())
        throw FileSystemException(QStringLiteral("Resolve"), QString::fromLatin1(what),
                                  QStringLiteral("the platform reports no such directory"));
    return path;
}

// A directory below the shared temporary directory that only this user can
// use; refuses one that is a link or belongs to somebody else.
QString privateTempDir(const QString &base) {
    // For user id 1000 and the base /tmp this is /tmp/orbelith-1000, so users sharing the base get
    // separate directories.
    const QString dir = join(base, QStringLiteral("orbelith-") + QString::number(::getuid()));
    const QByteArray native = QFile::encodeName(dir);
    // A directory left by an earlier run is expected, so EEXIST passes and the checks below decide
    // whether it may be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw FileSystemException(QStringLiteral("Creation"), dir, QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    // lstat looks at the entry itself: a link to a directory counts as a link and fails the
    // S_ISDIR test below, where stat would have followed it.
    if (::lstat(native.constData(), &st) != 0)
        throw FileSystemException(QStringLiteral("Stat"), dir, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw FileSystemException(QStringLiteral("Creation"), dir,
                                  QStringLiteral("exists but is not a directory owned by this user"));
    ::chmod(native.constData(), 0700);
    return dir;
}

// The slot behind appPath(), filled on first use or by a test. Replacing its content destroys the
// old object, so references taken earlier must not be kept across that.
std::unique_ptr<AppPath> &installed() {
    static std::unique_ptr<AppPath> path;
    return path;
}

} // namespace

QString AppPath::Once::get(const std::function<QString()> &resolve) const {
    // The mutex is held while resolve() runs, so concurrent first callers wait for one result. It
    // is not recursive: a resolver must not ask the same Once again.
    std::lock_guard lock(mutex_);
    if (value_)
        return *value_;
    if (failure_)
        std::rethrow_exception(failure_);
    try {
        value_ = resolve();
        return *value_;
    } catch (...) {
        // The exception is kept and thrown again to later callers, so a directory that becomes
        // available afterwards is not noticed by this object.
        failure_ = std::current_exception();
        throw;
    }
}

// Nothing is looked up here; the functions run when a getter first needs them. A missing download
// directory is reported as nullopt rather than thrown, because it has a fallback.
AppPath::PlatformDirs AppPath::defaultPlatformDirs() {
    PlatformDirs dirs;
    dirs.support = [] { return requireLocation(QStandardPaths::AppDataLocation, "application support directory"); };
    dirs.download = []() -> std::optional<QString> {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    };
    dirs.temporary = [] { return privateTempDir(QDir::tempPath()); };
    dirs.cache = [] { return requireLocation(QStandardPaths::CacheLocation, "application cache directory"); };
    return dirs;
}

AppPath::AppPath(PlatformDirs dirs) : dirs_(std::move(dirs)) {}

QString AppPath::homeDirPath() const {
    return data_.get([this] {
        const QString home = dirs_.support();
        // The directory is created inside the resolver, so a failure to create it is remembered
        // just like a failed lookup.
        ensurePrivateDir(home);
        return home;
    });
}

QString AppPath::downloadDirPath() const {
    return download_.get([this] {
        if (auto dir = dirs_.download())
            return *dir;
        // This enters data_ while download_ is locked, which works because they are separate Once
        // objects. The home resolver must not ask for the download directory in return, or two
        // threads could block each other.
        return homeDirPath();
    });
}

QString AppPath::tempPath() const { return temp_.get(dirs_.temporary); }
QString AppPath::tempFilePath() const { return join(tempPath(), QStringLiteral("temp") + uniqueId()); }
QString AppPath::databasePath() const { return join(homeDirPath(), QStringLiteral("database.sqlite")); }
QString AppPath::configFilePath() const { return join(homeDirPath(), QStringLiteral("config.yaml")); }
QString AppPath::sharedPreferencesPath() const {
    return join(homeDirPath(), QStringLiteral("shared_preferences.json"));
}
QString AppPath::coreCliPath() const { return join(homeDirPath(), QStringLiteral("core-cli.json")); }
QString AppPath::lockFilePath() const { return join(homeDirPath(), QStringLiteral("Veltrin.lock")); }
QString AppPath::profilesPath() const { return join(homeDirPath(), QStringLiteral("profiles")); }

QString AppPath::getProfilePath(qint64 id) const {
    return join(profilesPath(), QString::number(id) + QStringLiteral(".yaml"));
}

QString AppPath::getProvidersRootPath() const { return join(profilesPath(), QStringLiteral("providers")); }

// Profile 7 with the kind "rules" gives profiles/providers/7/rules below the home directory. This
// tree is separate from the one at providerCacheRootPath(), which hangs directly below home.
QString AppPath::getProviderDirPath(qint64 profileId, const QString &kind) const {
    return join(join(getProvidersRootPath(), QString::number(profileId)), kind);
}

void AppPath::ensureProviderDirs(qint64 profileId) const {
    // Every level is the owner's only, also when an older version made it
    // open to others.
    ensurePrivateDir(profilesPath());
    ensurePrivateDir(getProvidersRootPath());
    ensurePrivateDir(join(getProvidersRootPath(), QString::number(profileId)));
    for (const QString &kind : {QStringLiteral("proxies"), QStringLiteral("rules")})
        ensurePrivateDir(getProviderDirPath(profileId, kind));
}

QString AppPath::providerCacheRootPath() const { return join(homeDirPath(), QStringLiteral("providers")); }

QString AppPath::getProviderCachePath(const QString &name) const {
    // One name inside the rules folder (an empty one names the folder):
    // nothing that reaches past it.
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') || name.contains(QChar(0)))
        throw FileSystemException(QStringLiteral("Resolve"), name,
                                  QStringLiteral("not a file name inside the rule providers' folder"));
    // "a.yaml" becomes providers/rules/a.yaml below home. An empty name leaves the folder's path
    // with a trailing slash.
    return join(join(providerCacheRootPath(), QStringLiteral("rules")), name);
}

QString AppPath::scriptsDirPath() const { return join(homeDirPath(), QStringLiteral("scripts")); }

QString AppPath::getScriptPath(qint64 id) const {
    return join(scriptsDirPath(), QString::number(id) + QStringLiteral(".js"));
}

QString AppPath::cacheDir() const { return cache_.get(dirs_.cache); }

QString AppPath::executableDirPath() const {
    const QString dir = QCoreApplication::applicationDirPath();
    // Links in the path are resolved, so the core and helper are sought beside the real directory.
    // canonicalFilePath() is empty when the path does not exist, hence the fallback.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    return canonical.isEmpty() ? dir : canonical;
}

QString AppPath::executableExtension() { return QString(); }

QString AppPath::corePath() const {
    return join(executableDirPath(), QStringLiteral("VeltrinCore") + executableExtension());
}

QString AppPath::helperPath() const { return join(executableDirPath(), appHelperService() + executableExtension()); }

AppPath &appPath() {
    auto &path = installed();
    if (!path)
        path = std::make_unique<AppPath>();
    return *path;
}

void installAppPathForTesting(std::unique_ptr<AppPath> path) { installed() = std::move(path); }

void installAppPathBelowForTesting(const QString &base) {
    AppPath::PlatformDirs dirs;
    // The functions run after this call has returned, so they capture the base by value.
    dirs.support = [base] { return base + QStringLiteral("/home"); };
    dirs.download = [base]() -> std::optional<QString> { return base + QStringLiteral("/downloads"); };
    dirs.temporary = [base] {
        // tempPath() does not create anything itself, so this resolver has to; the home directory
        // is made by homeDirPath().
        QDir().mkpath(base + QStringLiteral("/tmp"));
        return base + QStringLiteral("/tmp");
    };
    dirs.cache = [base] { return base + QStringLiteral("/cache"); };
    installAppPathForTesting(std::make_unique<AppPath>(dirs));
}

QString getBackupFileName() {
    return QStringLiteral("Orbelith_backup_") + show(QDate::currentDate()) + QStringLiteral(".zip");
}

QString logFileName() { return QStringLiteral("Orbelith_") + show(QDate::currentDate()) + QStringLiteral(".log"); }

// ---------------------------------------------------------- SingleInstanceLock

SingleInstanceLock::Outcome SingleInstanceLock::acquire() {
    QString path;
    try {
        path = resolvePath();
        ensurePrivateDir(QFileInfo(path).absolutePath());
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("single instance lock acquire failed ") + compactError(e), LogLevel::warning);
        return Outcome::failed;
    }
    const QByteArray native = QFile::encodeName(path);
    // O_CLOEXEC keeps programs started later from inheriting the descriptor, which would hold the
    // lock beyond this process. O_NOFOLLOW makes the open fail if the file name is a link. The
    // content plays no part, so truncating a file another instance has locked is harmless.
    fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        commonPrint().log(
            QStringLiteral("single instance lock acquire failed ") +
                QStringLiteral("cannot open '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))),
            LogLevel::warning);
        return Outcome::failed;
    }
    // The lock belongs to the open file, not to its existence: the kernel drops it when the
    // process ends, even in a crash, and a leftover file does not block the next start.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Logging may overwrite errno, which is still needed for the outcome below.
        const int err = errno;
        commonPrint().log(
            QStringLiteral("single instance lock acquire failed ") +
                QStringLiteral("cannot lock '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(err))),
            LogLevel::warning);
        return err == EWOULDBLOCK ? Outcome::heldByAnother : Outcome::failed;
    }
    return Outcome::acquired;
}

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

SingleInstanceLock &singleInstanceLock() {
    // A static object keeps the descriptor open until the process exits; a local one would release
    // the lock at the end of its scope.
    static SingleInstanceLock instance;
    return instance;
}

} // namespace veltrin

#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace veltrin {

// The one place that knows where the application keeps its data. Every path
// derives from four platform directories (application support = the home
// directory, downloads, temporary, cache) or from the executable's
// directory. The platform queries are synchronous here, so the getters are
// too; each directory is resolved once per process, and a failed resolution
// is remembered so every later caller fails the same way.
class AppPath {
public:
    struct PlatformDirs {
        std::function<QString()> support;
        std::function<std::optional<QString>()> download; // none: use home
        std::function<QString()> temporary;
        std::function<QString()> cache;
    };

    static PlatformDirs defaultPlatformDirs();

    explicit AppPath(PlatformDirs dirs = defaultPlatformDirs());

    // The home directory; created owner-only (0700) when first resolved.
    QString homeDirPath() const;
    QString downloadDirPath() const;
    // A private (0700, owned by this user) directory below the system's
    // temporary directory, so temporary names cannot be raced by others.
    QString tempPath() const;
    // A fresh name in tempPath() on every call ("temp" + uniqueId).
    QString tempFilePath() const;
    QString databasePath() const;
    QString configFilePath() const;
    QString sharedPreferencesPath() const;
    QString coreCliPath() const;
    QString lockFilePath() const;
    QString profilesPath() const;
    QString getProfilePath(qint64 id) const;
    QString getProvidersRootPath() const;
    QString getProviderDirPath(qint64 profileId, const QString &kind) const;
    void ensureProviderDirs(qint64 profileId) const;
    QString providerCacheRootPath() const;
    // The rules folder for ""; throws FileSystemException for a name that
    // is not one plain file name.
    QString getProviderCachePath(const QString &name) const;
    QString scriptsDirPath() const;
    QString getScriptPath(qint64 id) const;
    QString cacheDir() const;

    QString executableDirPath() const;
    static QString executableExtension();
    QString corePath() const;
    QString helperPath() const;

private:
    class Once {
    public:
        QString get(const std::function<QString()> &resolve) const;

    private:
        mutable std::mutex mutex_;
        mutable std::optional<QString> value_;
        mutable std::exception_ptr failure_;
    };

    PlatformDirs dirs_;
    Once data_, download_, temp_, cache_;
};

AppPath &appPath();
// Tests point the process at a fresh home; nullptr restores the platform's.
void installAppPathForTesting(std::unique_ptr<AppPath> path);
// Installs paths whose directories all lie below `base` ("home",
// "downloads", "tmp", "cache"), for tests and fuzzing.
void installAppPathBelowForTesting(const QString &base);

// "Orbelith_backup_<yyyy-MM-dd>.zip" for today.
QString getBackupFileName();
// "Orbelith_<yyyy-MM-dd>.log" for today (exported log list).
QString logFileName();

// Makes sure only one running instance uses the home directory: an
// exclusive, non-waiting lock on "Veltrin.lock", held until the process ends.
class SingleInstanceLock {
public:
    enum class Outcome {
        acquired,
        heldByAnother, // another process holds the lock
        failed         // the lock file could not be created or opened
    };

    std::function<QString()> resolvePath = [] { return appPath().lockFilePath(); };

    // Creates the home directory first. Failures are logged as a warning
    // "single instance lock acquire failed <text>".
    Outcome acquire();

    ~SingleInstanceLock();

private:
    int fd_ = -1;
};

SingleInstanceLock &singleInstanceLock();

} // namespace veltrin

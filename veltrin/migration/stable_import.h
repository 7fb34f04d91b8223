#pragma once

// The Pre edition's one-time import of the stable edition's data directory.
//
// The two editions install side by side, each with its own data directory;
// the Pre edition's is the stable one's name with ".pre" appended. At the Pre
// edition's first start, while it holds its own single-instance lock and
// before anything reads its settings or database, the stable edition's files
// are copied into a staging directory ("<home>/.stable-import") under a
// shared lock on the stable edition's lock file, then moved into place, the
// database last. Markers in `home` record how far it got:
//
//   ".stable-import-pending"   started, neither finished nor abandoned
//   ".stable-import-promoted"  the names being moved in, written before the first move
//   ".stable-import-done"      finished or abandoned; never attempted again
//
// so that a start after a crash (or a `kill -9`) resumes the import, and a
// user who gives up gets every moved-in entry removed again.
//
// Everything here is blocking file work on the calling thread: it runs once
// during start-up, before any other user of the data directory exists.

#include "veltrin/common/enum_support.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The outcome of one attempt: `skipped` means nothing to do, now or ever;
// `deferred` means an import is under way and did not finish this time.
VELTRIN_ENUM(StableImport, imported, skipped, deferred)

// Names of the import's own entries in the Pre edition's data directory.
namespace StableImportNames {
inline constexpr QLatin1String pending{".stable-import-pending"};
inline constexpr QLatin1String done{".stable-import-done"};
inline constexpr QLatin1String promoted{".stable-import-promoted"};
inline constexpr QLatin1String staging{".stable-import"};
inline constexpr QLatin1String preferences{"shared_preferences.json"};
inline constexpr QLatin1String database{"database.sqlite"};
inline constexpr QLatin1String lockFile{"Veltrin.lock"};
} // namespace StableImportNames

// Where to import from and how to reach the settings files and the lock.
struct StableImportSource {
    QString home;       // the running edition's data directory
    QString stableHome; // the stable edition's
    std::function<bool()> hasOwnPreferences;
    std::function<void()> copyPreferences;
    std::function<void()> dropPreferences;
    // The release operation of the shared lock, or nothing while the stable
    // edition runs.
    std::function<std::optional<std::function<void()>>()> lock;
};

// The source over two directories, with the file-based operations below.
StableImportSource desktopImportSource(const QString &home, const QString &stableHome);

// The directory beside `home` named like its last component without the
// trailing ".pre"; nothing when the name does not end in ".pre" (or is only
// ".pre").
std::optional<QString> stableHomeOf(const QString &home);

// A shared, non-waiting lock on "<stableHome>/Veltrin.lock". No lock file:
// a release that does nothing. The stable edition holding its exclusive
// lock: nothing. Fails (FileSystemException) when the file cannot be opened.
std::optional<std::function<void()>> lockStableHome(const QString &stableHome);

// Copies the settings file without the run-specific members
// ("system_dns_record", "system_proxy_applied", "boot_record",
// "applied_config_md5", each with the store's prefix). A missing source
// does nothing; a file that is not a JSON object fails.
void copyPreferencesFile(const QString &source, const QString &target);

// One attempt at the import (see the file comment); failures are passed on.
StableImport copyStableData(const StableImportSource &source);

// Rolls a started import back and marks it done: removes every name the
// promoted list holds (only single names that an import can have moved in),
// the database files and the copied settings file.
void abandonImport(const StableImportSource &source);

// Whether the executable's file name without extension is "OrbelithPre"
// (a path with a backslash is split with Windows rules).
bool isPreDesktopAppPath(const QString &executablePath);
// The same for the running program, computed once.
bool isPreDesktopApp();

// The import for the running edition: skipped without a source; a failure is
// logged ("stable data not copied: ...") and gives deferred while an import
// is pending, else skipped.
StableImport importStableDataForPre();
// Rolls back the running edition's pending import, when it has a source.
void abandonStableImport();

// Start-up's one call. While the import stays deferred, `askRetry` asks the
// user (true: retry; false: continue without the stable edition's data,
// which rolls the import back). A failing rollback is logged
// ("stable import not rolled back: ...") and the question comes again.
QCoro::Task<void> settleStableImport(std::function<QCoro::Task<bool>()> askRetry);

// Tests: the source the running edition uses (nothing: the real lookup), and
// a hook called at each step of an import ("staged", "listed", "moved
// <name>", "moved-database") that may throw to interrupt it.
void setStableImportSourceForTesting(std::optional<StableImportSource> source);
void setStableImportStepHookForTesting(std::function<void(const QString &step)> hook);

} // namespace veltrin

#pragma once

// The backup archive: one zip holding "config.json" (the settings map),
// "database.sqlite" (a snapshot of the store) and files below the home
// directory (profiles, scripts, local rule providers).
//
// Writing adds the entries deflated, in that order. Reading stages every
// entry into a directory of the caller's under fixed limits and checks, then
// decodes the settings and reads the snapshot's tables:
// - a name that is empty, absolute ("/x"), drive-qualified ("C:x"), holds a
//   backslash or a ".." segment, a symbolic-link entry, an encrypted entry,
//   two entries that stage to the same path, a compression method other
//   than stored or deflate, or more than `kMaxBackupEntries` entries refuse
//   the whole archive, before anything of that entry is written;
// - each entry may unpack to `maxBackupEntryBytes`, all entries together to
//   `maxBackupBytes`; the bytes are counted while inflating, so an entry
//   that lies about its size stops at its limit;
// - every entry's size and CRC-32 are compared with what the archive declares.
// Every refusal is BackupException; file-system errors pass on as they are.
// The snapshot is opened through the database's defensive open for files
// from outside (a newer schema, triggers, views or unknown entities refuse it);
// a snapshot SQLite cannot read is a damaged archive (invalid).

#include "veltrin/common/enum_support.h"
#include "veltrin/common/json.h"
#include "veltrin/common/logger.h"
#include "veltrin/profiles/migration_data.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace veltrin {

class Database;

inline constexpr qint64 maxBackupEntryBytes = 268435456; // 256 MiB
inline constexpr qint64 maxBackupBytes = 1073741824;     // 1 GiB
// Far more than a backup holds (profiles, scripts, rule providers); bounds
// the files a crafted archive can make.
inline constexpr qint64 kMaxBackupEntries = 65536;
inline constexpr int kBackupSettingsVersion = 1;
inline constexpr int kBackupHighestSchemaVersion = 23;

VELTRIN_ENUM(BackupFailure, invalid, newerVersion)

// A refused archive. The text form is "BackupException(invalid)"; `detail`
// says what was wrong (for the log, never shown as it is).
class BackupException : public std::runtime_error, public CompactErrorText {
public:
    explicit BackupException(BackupFailure failure, QString detail = {});
    BackupFailure failure() const { return failure_; }
    const QString &detail() const { return detail_; }
    QString toString() const;
    QString compactText() const override;

private:
    BackupFailure failure_;
    QString detail_;
};

// Writes the archive (created or replaced, 0600). A missing entry file is
// left out; a missing snapshot fails.
void writeBackupArchive(const QString &archivePath, const Json &configMap, const QString &databaseSnapshotPath,
                        const QStringList &entries, const QString &homeDirPath);

struct BackupTaskArgs {
    QString archivePath;
    Json configMap;
    QString databaseSnapshotPath;
    QStringList entries;
    QString homeDirPath;
};
// writeBackupArchive in a background worker.
QCoro::Task<void> backupTask(BackupTaskArgs args);

// What a restore needs of the layers that own the tables and the older
// settings layout.
struct BackupRestoreSteps {
    // The nine lists of a snapshot opened as `db` (profiles, scripts, rules,
    // disabled rules, proxy groups, providers, custom proxies, dialers, icon
    // sets), each through the data-access mapping of its table.
    std::function<QCoro::Task<MigrationData>(Database &db)> readTables;
    // The conversion of a settings map without a version, with the staging
    // directory as its source and target directory.
    std::function<QCoro::Task<MigrationData>(Json configMap, QString stagingDirPath)> convertLegacy;
};
// The steps of a real restore: the tables through the database's access
// objects (rules, disabled marks, groups and dialer links owner by owner, in
// their stored order, global rules first; a row the tolerant lists cannot
// read is left out, one the rule or group reads cannot read fails the
// restore), and the oldest layout's conversion (`migrateLegacyConfig`) in a
// worker over the staging directory.
BackupRestoreSteps defaultBackupRestoreSteps();

// The bounds of one staging (the fixed values above; tests shrink them).
struct BackupLimits {
    qint64 entryBytes = maxBackupEntryBytes;
    qint64 totalBytes = maxBackupBytes;
    qint64 entries = kMaxBackupEntries;
};

// Stages `archivePath` into `stagingDirPath` (created when absent; staged
// files stay there for the caller) and checks every entry. An entry is
// written through an output that stops at its declared size, so one that
// inflates to more never puts more on the disk. Blocking: runs in a worker.
// Throws BackupException.
void extractBackupArchive(const QString &archivePath, const QString &stagingDirPath, BackupLimits limits = {});

// The settings map of a staged "config.json" and its version checks:
// invalid for a syntax error, a value that is no object or a version that is
// not an integer; newerVersion above 1.
Json decodeBackupConfig(const QByteArray &text);
// The user version in the header of a staged snapshot: invalid unless the
// first 100 bytes are an SQLite header (the magic text, a page size, file
// format versions, payload fractions, schema format and text encoding that
// SQLite writes), so that no foreign file reads as a newer schema.
qint32 readBackupSchemaVersion(const QString &snapshotPath);

// Stages the archive in a worker, then reads it back: the legacy conversion
// for a settings map without a version, the settings alone when there is no
// snapshot, else the snapshot's tables through `steps`.
QCoro::Task<MigrationData> readBackupArchive(QString archivePath, QString stagingDirPath,
                                             BackupRestoreSteps steps = defaultBackupRestoreSteps());

struct RestoreTaskArgs {
    QString archivePath;
    QString stagingDirPath;
};
QCoro::Task<MigrationData> restoreTask(RestoreTaskArgs args);

} // namespace veltrin

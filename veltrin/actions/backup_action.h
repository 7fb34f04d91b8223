#pragma once

// Backup and restore.
//
// A backup is one archive (veltrin/files/backup_archive.h) of the settings
// JSON, a snapshot of the database and the files the rows point to that
// cannot be downloaded again: profile files, script files and the files of
// local rule providers. It is built in a fresh working directory below the
// private temporary directory and handed to the caller's store step; the
// working directory (and the home-directory staging of older versions) is
// removed afterwards whatever happened.
//
// A restore fetches an archive into the working directory, lets the archive
// reader check and stage it, then puts it in place in this order: the files
// (the ones it overwrites are kept aside and put back when a later copy or
// the database step fails), the tables in one transaction, the stored proxy
// chains, the caches of rule providers that are gone or changed and,
// unless only profiles were asked for, the settings. A refused archive
// changes nothing.

#include "veltrin/actions/action.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/migration_data.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The archive entries of the given rows, profiles first, then scripts, then
// local rule providers (remote ones are downloaded again), each in the
// order given.
QStringList backupEntriesOf(const QList<qint64> &profileIds, const QList<ClashProvider> &providers,
                            const QList<qint64> &scriptIds);
QStringList backupEntriesOfData(const MigrationData &data);

class BackupAction : public Action {
public:
    // Receives the finished archive's path; answers whether it was stored.
    using StoreFn = std::function<QCoro::Task<bool>(QString archivePath)>;
    // Receives the path a download may write to; answers the archive to
    // read, or none to cancel.
    using FetchFn = std::function<QCoro::Task<std::optional<QString>>(QString downloadPath)>;

    // The store step's answer; every failure passes on.
    QCoro::Task<bool> backup(StoreFn store);
    // False when the fetch gave none, true after a completed restore. A
    // refused archive fails with MessageException (invalidBackupFile or
    // backupFromNewerVersion) and changes nothing.
    QCoro::Task<bool> restore(RestoreOption option, FetchFn fetch);
    // Puts a read archive in place (the order above).
    QCoro::Task<void> applyRestore(MigrationData data, RestoreOption option, QString stagingDirPath);

private:
    using Body = std::function<QCoro::Task<bool>(QString workDir)>;
    QCoro::Task<bool> withWorkDir(Body body);
    QCoro::Task<QString> createArchive(QString workDir);
    void applyRestored(std::optional<qint64> previousProfileId);
};

extern const NotifierCell<BackupAction> backupActionProvider;

} // namespace veltrin

// Backup archives as a restore reads them: the zip staged under small
// limits, the settings decoded, the snapshot opened defensively and its
// tables read, or the oldest settings layout converted.
// Properties: only the documented refusals escape (BackupException, the
// record readers' JsonReadError, file-system and database errors); staging
// keeps every file inside the staging directory, regular, within the entry
// and total limits and the entry count.
#include "veltrin/files/backup_archive.h"
#include "fuzz_support.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/database/sql_value.h"
#include "veltrin/records/record.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <qcoro/qcorotask.h>

using namespace veltrin;

namespace {

const BackupLimits kLimits{.entryBytes = 64 * 1024, .totalBytes = 256 * 1024, .entries = 32};

void checkStaged(const QString &staging) {
    const QString root = QFileInfo(staging).canonicalFilePath() + u'/';
    qint64 total = 0;
    qint64 files = 0;
    QDirIterator it(staging, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        fuzz::check(!info.isSymLink(), "nothing staged is a link", fuzz::text(info.filePath()));
        fuzz::check(info.canonicalFilePath().startsWith(root), "everything staged stays inside the staging directory",
                    fuzz::text(info.filePath()));
        if (info.isDir())
            continue;
        fuzz::check(info.isFile(), "a staged entry is a regular file", fuzz::text(info.filePath()));
        fuzz::check(info.size() <= kLimits.entryBytes, "a staged file is within the entry limit");
        total += info.size();
        ++files;
    }
    fuzz::check(total <= kLimits.totalBytes, "staged files are within the total limit");
    fuzz::check(files <= kLimits.entries, "at most the entry limit of files is staged");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz::quietProcess();
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    QTemporaryDir dir;
    const QString archive = dir.filePath(QStringLiteral("backup.zip"));
    {
        QFile file(archive);
        if (!file.open(QIODevice::WriteOnly))
            fuzz::fail("cannot write the archive");
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    const QString staging = dir.filePath(QStringLiteral("staging"));
    try {
        extractBackupArchive(archive, staging, kLimits);
    } catch (const BackupException &) {
        checkStaged(staging);
        return 0;
    }
    checkStaged(staging);
    // The whole read, staged again by the product's own code (within its
    // full limits, which the staging above already bounded).
    const QString again = dir.filePath(QStringLiteral("again"));
    try {
        QCoro::Task<MigrationData> reading = readBackupArchive(archive, again);
        (void)fuzz::wait(reading);
    } catch (const BackupException &) {
    } catch (const JsonReadError &) {
    } catch (const FileSystemException &) {
    } catch (const DatabaseException &) {
    }
    return 0;
}

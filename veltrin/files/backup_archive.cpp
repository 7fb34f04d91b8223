/*
 * Packs settings, a database snapshot and named home files into one zip, and turns such a zip back
 * into MigrationData. On restore, a worker unpacks the zip into a staging folder, checks
 * config.json and reads the snapshot's header; the coroutine then either converts the older layout
 * or opens the staged snapshot and reads its tables. Each stage relies on the one before: the
 * version decides which path runs, and the header check comes before SQLite sees the file. Content
 * the archive gets wrong ends in BackupException, and failed local file operations end in
 * FileSystemException.
 */
#include "veltrin/files/backup_archive.h"

#include "veltrin/common/json_limits.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/worker.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/migration/legacy_config.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace veltrin {

VELTRIN_ENUM_TABLE(BackupFailure)

BackupException::BackupException(BackupFailure failure, QString detail)
    : std::runtime_error(("BackupException(" + enumName(failure) + ")" +
                          (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail))
                             .toStdString()),
      failure_(failure), detail_(std::move(detail)) {}

// Leaves the detail out; compactText() adds it.
QString BackupException::toString() const { return QStringLiteral("BackupException(") + enumName(failure_) + ')'; }

// Gives the same text as what(), because the constructor builds its message by the same pattern.
// Change both together.
QString BackupException::compactText() const {
    return detail_.isEmpty() ? toString() : toString() + QStringLiteral(": ") + detail_;
}

namespace {

// 1,048,576 bytes, small enough for the unsigned 32-bit lengths that minizip and zlib take per
// call.
constexpr qint64 kArchiveBlock = 1 << 20; // write buffer and stored-copy block
// Also the size of each inflated output piece, so BoundedOutput checks its limit at least once per
// 64 KiB produced.
constexpr int kInflatePiece = 65536;      // compressed input per inflate step

// For faults in the archive's content. Failures of the local disk go through FileSystemException
// instead, so callers can tell the two apart.
[[noreturn]] void refuseArchive(const QString &detail) { throw BackupException(BackupFailure::invalid, detail); }

// Reads errno, so call it directly after the failing system call, before another call can
// overwrite the value.
[[noreturn]] void failFile(const QString &operation, const QString &path) {
    throw FileSystemException(operation, path, QString::fromLocal8Bit(std::strerror(errno)));
}

// ---- writing ----------------------------------------------------------------

struct ZipWriterCloser {
    // Runs when an exception unwinds the writer; the close result is lost here. The normal path
    // releases the handle and closes it itself to see that result.
    void operator()(void *zf) const { zipClose(static_cast<zipFile>(zf), nullptr); }
};

// Zip timestamps hold local wall-clock time without a zone, hence the conversion. Months count
// from 0, so March is passed as 2, while the year is passed in full, which minizip reduces to its
// own 1980 base.
tm_zip zipTimeOf(const QDateTime &time) {
    const QDateTime local = time.toLocalTime();
    tm_zip t{};
    t.tm_sec = uInt(local.time().second());
    t.tm_min = uInt(local.time().minute());
    t.tm_hour = uInt(local.time().hour());
    t.tm_mday = uInt(local.date().day());
    t.tm_mon = uInt(local.date().month() - 1);
    t.tm_year = uInt(local.date().year());
    return t;
}

// Opens one deflated entry made on Unix with these permission bits.
void openZipEntry(zipFile zf, const QString &name, const QDateTime &modified, unsigned permissions, bool large,
                  const QString &archivePath) {
    // Zeroing leaves the raw DOS date at 0, which makes minizip use tmz_date.
    zip_fileinfo info{};
    info.tmz_date = zipTimeOf(modified);
    // Unix keeps the file mode in the upper 16 bits. For 0644 the mode is octal 100644, or 0x81A4,
    // and the field becomes 0x81A40000. The mask drops any type bits the caller's mode carries, so
    // the entry is marked as a regular file.
    info.external_fa = uLong((S_IFREG | (permissions & 07777)) << 16);
    const QByteArray utf8 = name.toUtf8();
    // The high byte 3 names Unix as the host and the low byte 20 means zip version 2.0.
    // extractBackupArchive tests the same high byte before it trusts the mode bits.
    constexpr uLong madeByUnix = (3 << 8) | 20;
    // Bit 11 declares the name as UTF-8; without it, readers may decode non-ASCII names in an old
    // code page.
    constexpr uLong utf8NameFlag = 1 << 11;
    // Negative window bits select raw deflate without a zlib header, which is the form zip entries
    // hold and unpackEntry expects.
    if (zipOpenNewFileInZip4_64(zf, utf8.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                madeByUnix, utf8NameFlag, large ? 1 : 0) != ZIP_OK)
        throw FileSystemException(QStringLiteral("Write"), archivePath, QStringLiteral("cannot add ") + name);
}

// A size of 0 writes nothing, so an empty file still gets a valid entry without data.
void writeZipBytes(zipFile zf, const char *data, qint64 size, const QString &archivePath) {
    if (size > 0 && zipWriteInFileInZip(zf, data, unsigned(size)) != ZIP_OK)
        throw FileSystemException(QStringLiteral("Write"), archivePath, QStringLiteral("zip write failed"));
}

// Closing flushes the last deflate output and records the entry's CRC and sizes, so a full disk
// may show up here rather than in a write.
void closeZipEntry(zipFile zf, const QString &archivePath) {
    if (zipCloseFileInZip(zf) != ZIP_OK)
        throw FileSystemException(QStringLiteral("Write"), archivePath, QStringLiteral("zip entry close failed"));
}

// Hands the open file's bytes to `consume` a block at a time.
template <typename Consume> void forEachFileBlock(QFile &file, const QString &path, Consume consume) {
    // May stay uninitialized because `consume` is told how many bytes are valid. The buffer is
    // reused for the next block, so `consume` must finish with the bytes before it returns.
    QByteArray buffer(kArchiveBlock, Qt::Uninitialized);
    while (true) {
        // A 2.5 MiB file would typically arrive as 1 MiB, 1 MiB and 0.5 MiB, then 0 for the end. A
        // negative count is an error, never an end.
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw FileSystemException(QStringLiteral("Read"), path, file.errorString());
        if (n == 0)
            return;
        consume(buffer.constData(), n);
    }
}

// Streams a file into a new entry, keeping its time and permission bits.
void addFileEntry(zipFile zf, const QString &name, const QString &path, const QString &archivePath) {
    // Opened before the entry is started, so an unreadable file throws without leaving a
    // half-written entry in the archive.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Open"), path, file.errorString());
    const QFileInfo info(path);
    struct stat st {};
    // If stat fails, the entry falls back to ordinary 0644 permissions instead of stopping the
    // backup.
    const unsigned mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode) : 0644u;
    // The zip64 choice goes into the local header ahead of the data, so it is made from the size
    // known now. From 4,294,967,295 bytes on, the 32-bit size fields no longer suffice.
    openZipEntry(zf, name, info.lastModified(), mode, info.size() >= 0xffffffffLL, archivePath);
    forEachFileBlock(file, path, [&](const char *bytes, qint64 n) { writeZipBytes(zf, bytes, n, archivePath); });
    closeZipEntry(zf, archivePath);
}

// The archive file itself, created 0600 without following a link.
void createPrivateArchiveFile(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link. The 0600
    // passed here applies just to a newly created file, so the fchmod that follows also narrows
    // the mode of one that already existed.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        failFile(QStringLiteral("Create"), path);
    ::fchmod(fd, 0600);
    ::close(fd);
}

// ---- reading ----------------------------------------------------------------

// An output file with a byte limit checked before every write: an entry can
// never put more than its limit on the disk.
class BoundedOutput {
public:
    // The limit is the exact size the entry declares; the total allowance is enforced by the
    // caller.
    BoundedOutput(const QString &path, qint64 limit) : path_(path), limit_(limit) {
        const QByteArray native = QFile::encodeName(path);
        // Staged files hold settings and database content, so they are created for the owner
        // alone, whatever mode the entry recorded.
        fd_ = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0)
            failFile(QStringLiteral("Create"), path);
        buffer_.reserve(kArchiveBlock);
    }
    // Releases the descriptor when an exception unwinds. It does not flush, so buffered bytes are
    // dropped unless close() was called first.
    ~BoundedOutput() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BoundedOutput(const BoundedOutput &) = delete;
    BoundedOutput &operator=(const BoundedOutput &) = delete;

    // Checks before counting or buffering. With a limit of 100 and 90 bytes written, adding 20
    // gives 110 and is refused, and none of those 20 bytes reach the buffer.
    void add(const char *data, qint64 size) {
        if (written_ + size > limit_)
            refuseArchive(QStringLiteral("entry unpacks past its declared size of ") + QString::number(limit_) +
                          QStringLiteral(" bytes"));
        written_ += size;
        buffer_.append(data, size);
        if (buffer_.size() >= kArchiveBlock)
            flush();
    }
    // Must be called on success, since up to a block of data may still sit in the buffer.
    void close() {
        flush();
        // The exchange marks the descriptor closed before the result is examined, so the
        // destructor does not close it a second time when failFile throws.
        if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0)
            failFile(QStringLiteral("Close"), path_);
    }
    // Counts accepted bytes, including those still buffered; it matches the file's size once
    // close() has returned.
    qint64 written() const { return written_; }

private:
    void flush() {
        const char *p = buffer_.constData();
        qint64 left = buffer_.size();
        // write() may take fewer bytes than offered, so the loop advances by what was taken. An
        // interrupted call has written nothing and is repeated.
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failFile(QStringLiteral("Write"), path_);
            }
            p += n;
            left -= n;
        }
        buffer_.clear();
    }

    QString path_;
    qint64 limit_;
    // -1 means not open, either because close() ran or because the file could not be created.
    int fd_ = -1;
    qint64 written_ = 0;
    QByteArray buffer_;
};

struct ZipReaderCloser {
    void operator()(void *uf) const { unzClose(static_cast<unzFile>(uf)); }
};
using ZipReader = std::unique_ptr<void, ZipReaderCloser>;

// The staged path of an entry name, or a refusal saying why. Names use "/";
// a backslash, a drive letter, a leading "/", a ".." segment or a control
// character refuse the archive (the writer never makes such names).
QString stagedEntryPath(const QDir &staging, const QString &name) {
    if (name.isEmpty())
        refuseArchive(QStringLiteral("entry without a name"));
    // Tested on the decoded name: U+0000 to U+001F and U+007F are refused.
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c == QChar(0x7f))
            refuseArchive(QStringLiteral("entry name with a control character"));
    }
    if (name.contains(QLatin1Char('\\')))
        refuseArchive(QStringLiteral("entry name with a backslash: ") + name);
    if (name.startsWith(QLatin1Char('/')))
        refuseArchive(QStringLiteral("absolute entry name: ") + name);
    // "C:x" is refused even without a slash after the colon, while "1:x" passes this test because
    // its first character is no letter.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        refuseArchive(QStringLiteral("drive-qualified entry name: ") + name);
    QStringList kept;
    // Skipping empty parts makes "a//b" equal to "a/b". The length test that follows counts
    // encoded bytes, not characters: 100 three-byte characters make 300 bytes, over the usual
    // NAME_MAX of 255.
    for (const QString &segment : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QStringLiteral(".."))
            refuseArchive(QStringLiteral("entry name climbs out of the backup: ") + name);
        // The file system would refuse it with its own words.
        if (QFile::encodeName(segment).size() > NAME_MAX)
            refuseArchive(QStringLiteral("entry name with a part over ") + QString::number(NAME_MAX) +
                          QStringLiteral(" bytes: ") + name.left(80) + QStringLiteral("…"));
        // Dropping "." segments gives "./a" and "a" one staged path, so the caller's duplicate
        // test catches them as the same file.
        if (segment != QStringLiteral("."))
            kept.append(segment);
    }
    // Reached by names made of nothing but dots-and-slashes segments, such as "./.".
    if (kept.isEmpty())
        refuseArchive(QStringLiteral("entry without a file name: ") + name);
    const QString root = QDir::cleanPath(staging.absolutePath());
    const QString candidate = QDir::cleanPath(BackupEntries::resolve(root, kept.join(QLatin1Char('/'))));
    // A second barrier after the segment checks. The slash is part of the comparison because
    // "/tmp/stage2/x" starts with "/tmp/stage" but lies outside it; the length test demands
    // something after that slash.
    if (!candidate.startsWith(root + QLatin1Char('/')) || candidate.size() <= root.size() + 1)
        refuseArchive(QStringLiteral("entry name leaves the backup: ") + name);
    // PATH_MAX counts the terminating zero byte, so a path of exactly that many bytes is already
    // too long.
    if (QFile::encodeName(candidate).size() >= PATH_MAX)
        refuseArchive(QStringLiteral("entry name too long to stage: ") + name.left(80) + QStringLiteral("…"));
    return candidate;
}

// Reads the file back from disk, so the caller's comparison covers the bytes as stored and not
// just what the inflater produced.
quint32 crc32OfFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Open"), path, file.errorString());
    // This call form returns the CRC's starting value, which is then carried from block to block.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    forEachFileBlock(file, path, [&crc](const char *bytes, qint64 n) {
        crc = ::crc32(crc, reinterpret_cast<const Bytef *>(bytes), uInt(n));
    });
    return quint32(crc);
}

// Reads the current entry's raw (compressed) bytes and stores or inflates
// them into `output`.
void unpackEntry(unzFile uf, int method, BoundedOutput &output) {
    int openedMethod = 0;
    int level = 0;
    // The final 1 asks for raw bytes. minizip then neither inflates nor checks the CRC, so
    // unpackEntry inflates and extractBackupArchive verifies size and CRC.
    if (unzOpenCurrentFile2(uf, &openedMethod, &level, 1) != UNZ_OK)
        refuseArchive(QStringLiteral("entry cannot be opened"));
    // Closes the entry on each way out, including a refusal thrown while unpacking.
    struct CurrentCloser {
        unzFile uf;
        ~CurrentCloser() { unzCloseCurrentFile(uf); }
    } closer{uf};
    // Stored data passes straight to the output and uses large blocks; deflated input is kept
    // small because each piece can grow greatly.
    QByteArray input(method == Z_DEFLATED ? kInflatePiece : kArchiveBlock, Qt::Uninitialized);
    auto readRaw = [&]() -> int {
        // 0 marks the end of the entry's data, which both loops below use to stop.
        const int n = unzReadCurrentFile(uf, input.data(), unsigned(input.size()));
        if (n < 0)
            refuseArchive(QStringLiteral("entry data cannot be read"));
        return n;
    };
    // Method 0 is stored data: the raw bytes are the content.
    if (method == 0) {
        while (const int n = readRaw())
            output.add(input.constData(), n);
        return;
    }
    z_stream stream{};
    // Raw deflate again, matching what a zip entry holds.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        throw std::bad_alloc();
    // Declared after the successful init, so inflateEnd meets an initialised stream, also when
    // output.add throws.
    struct InflateEnd {
        z_stream *s;
        ~InflateEnd() { inflateEnd(s); }
    } ender{&stream};
    QByteArray out(kInflatePiece, Qt::Uninitialized);
    bool ended = false;
    while (!ended) {
        const int n = readRaw();
        if (n == 0)
            break;
        stream.next_in = reinterpret_cast<Bytef *>(input.data());
        stream.avail_in = uInt(n);
        // One input piece may fill the output many times: 64 KiB of highly compressed zeros can
        // expand to tens of MiB. Each round hands on at most 64 KiB, so an overlong entry is
        // stopped early.
        while (stream.avail_in > 0 && !ended) {
            stream.next_out = reinterpret_cast<Bytef *>(out.data());
            stream.avail_out = uInt(out.size());
            // Z_BUF_ERROR means no progress was possible this time and is not fatal. Other codes,
            // such as corrupt data or a demand for a preset dictionary, refuse the archive.
            const int rc = inflate(&stream, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                refuseArchive(QStringLiteral("entry is not valid deflate data"));
            // The produced count is the buffer size less the room left: 65536 - 5536 gives 60000
            // bytes.
            output.add(out.constData(), out.size() - qint64(stream.avail_out));
            ended = rc == Z_STREAM_END;
            // No progress despite free output room means the inflater needs more input, so go back
            // and read the next piece.
            if (rc == Z_BUF_ERROR && stream.avail_out != 0)
                break;
        }
    }
    // Drain what the inflater still holds for the output.
    while (!ended) {
        // The input can run out just as the output buffer fills, leaving decoded bytes inside the
        // inflater. Z_FINISH asks for the rest with no further input.
        stream.next_out = reinterpret_cast<Bytef *>(out.data());
        stream.avail_out = uInt(out.size());
        const int rc = inflate(&stream, Z_FINISH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
            refuseArchive(QStringLiteral("entry is not valid deflate data"));
        output.add(out.constData(), out.size() - qint64(stream.avail_out));
        // A full output buffer means more may follow, so the loop goes round again. Free room
        // without the end marker means the data was cut short; an entry marked deflated but
        // holding no bytes is refused here as well.
        if (rc == Z_STREAM_END)
            ended = true;
        else if (stream.avail_out != 0)
            refuseArchive(QStringLiteral("entry's deflate data ends early"));
    }
}

// A folder or a missing entry reads as absent: the caller names what is missing.
std::optional<QByteArray> readSmallFile(const QString &path) {
    // Absence gives nullopt, whereas a file that exists but cannot be opened throws, so a
    // permission problem is not reported as a missing entry.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Open"), path, file.errorString());
    return file.readAll();
}

// The nine lists of a snapshot through the access objects. Rules and groups
// come owner by owner in their stored order, so a restore that gives them
// fresh order keys in list order keeps every owner's order.
QCoro::Task<MigrationData> readSnapshotTables(Database *db) {
    QCoro::Task<QList<Profile>> readingProfiles = db->profilesDao().query().get();
    const QList<Profile> profiles = co_await readingProfiles;
    QCoro::Task<QList<Script>> readingScripts = db->scriptsDao().query().get();
    const QList<Script> scripts = co_await readingScripts;
    QCoro::Task<QList<ClashProvider>> readingProviders = db->clashProvidersDao().query().get();
    const QList<ClashProvider> providers = co_await readingProviders;
    QCoro::Task<QList<CustomProxy>> readingProxies = db->customProxiesDao().query().get();
    const QList<CustomProxy> proxies = co_await readingProxies;
    QCoro::Task<QList<IconSet>> readingIconSets = db->iconSetsDao().query().get();
    const QList<IconSet> iconSets = co_await readingIconSets;

    const RulesDao rulesDao = db->rulesDao();
    const ProxyGroupsDao groupsDao = db->proxyGroupsDao();
    const ProxyDialersDao dialersDao = db->proxyDialersDao();
    // Global rules come first in the combined list, followed by each profile's own rules in the
    // order of `profiles`.
    QCoro::Task<QList<Rule>> readingGlobal = rulesDao.queryGlobalRules().get();
    QList<Rule> rules = co_await readingGlobal;
    QList<DisabledRule> disabled;
    QList<ProxyGroup> groups;
    QList<ProxyDialer> dialers;
    // Rules, disabled ids, groups and dialers are asked for by profile id, so the profile list
    // read above decides whose rows are collected.
    for (const Profile &profile : profiles) {
        const qint64 id = profile.id();
        QCoro::Task<QList<Rule>> readingRules = rulesDao.queryProfileRules(id).get();
        rules += co_await readingRules;
        QCoro::Task<QList<qint64>> readingDisabled = rulesDao.queryDisabledRuleIds(id).get();
        const QList<qint64> disabledIds = co_await readingDisabled;
        // The query returns bare rule ids, so each is paired with its profile again; the same rule
        // may be disabled in several profiles.
        for (const qint64 ruleId : disabledIds)
            disabled.append(DisabledRule({.profileId = id, .ruleId = ruleId}));
        QCoro::Task<QList<ProxyGroup>> readingGroups = groupsDao.query(id).get();
        groups += co_await readingGroups;
        QCoro::Task<QList<ProxyDialer>> readingDialers = dialersDao.query(id).get();
        dialers += co_await readingDialers;
    }
    // The settings map is left unset here; readBackupArchive adds it with copyWith.
    co_return MigrationData({.rules = rules,
                             .scripts = scripts,
                             .profiles = profiles,
                             .disabledRules = disabled,
                             .proxyGroups = groups,
                             .clashProviders = providers,
                             .customProxies = proxies,
                             .proxyDialers = dialers,
                             .iconSets = iconSets,
                             .includesTables = true});
}

} // namespace

// ---- public -------------------------------------------------------------------

void writeBackupArchive(const QString &archivePath, const Json &configMap, const QString &databaseSnapshotPath,
                        const QStringList &entries, const QString &homeDirPath) {
    // Must come before zipOpen64, which opens the existing file by path and truncates it, keeping
    // the 0600 mode. Otherwise minizip would create the file under the process's default mask.
    createPrivateArchiveFile(archivePath);
    std::unique_ptr<void, ZipWriterCloser> writer(
        zipOpen64(QFile::encodeName(archivePath).constData(), APPEND_STATUS_CREATE));
    if (!writer)
        throw FileSystemException(QStringLiteral("Open"), archivePath, QStringLiteral("cannot open a zip writer"));
    zipFile zf = writer.get();
    const QByteArray config = QByteArray::fromStdString(configMap.dump());
    // The settings have no source file, so the entry gets the current time and plain 0644.
    openZipEntry(zf, QStringLiteral("config.json"), QDateTime::currentDateTime(), 0644, false, archivePath);
    writeZipBytes(zf, config.constData(), config.size(), archivePath);
    closeZipEntry(zf, archivePath);
    addFileEntry(zf, QStringLiteral("database.sqlite"), databaseSnapshotPath, archivePath);
    // Entries that are missing or are folders are skipped without an error; those present are
    // stored under the same relative name they were listed by.
    for (const QString &entry : entries) {
        const QString path = BackupEntries::resolve(homeDirPath, entry);
        if (QFileInfo(path).isFile())
            addFileEntry(zf, entry, path, archivePath);
    }
    // release() comes first so the deleter does not close the handle again. This close writes the
    // central directory, without which a reader cannot find the entries, hence the checked result.
    if (zipClose(static_cast<zipFile>(writer.release()), nullptr) != ZIP_OK)
        throw FileSystemException(QStringLiteral("Close"), archivePath, QStringLiteral("zip directory not written"));
}

// The lambda copies the arguments, so the worker holds its own values for as long as it runs.
QCoro::Task<void> backupTask(BackupTaskArgs args) {
    QCoro::Task<void> task = runInWorker([args] {
        writeBackupArchive(args.archivePath, args.configMap, args.databaseSnapshotPath, args.entries, args.homeDirPath);
    });
    co_await task;
}

// Supplies the two replaceable steps of readBackupArchive: reading the snapshot's tables and
// converting the older layout.
BackupRestoreSteps defaultBackupRestoreSteps() {
    BackupRestoreSteps steps;
    // The returned task keeps a pointer to the database, so the database must stay open until the
    // task has finished.
    steps.readTables = [](Database &db) { return readSnapshotTables(&db); };
    // The staging folder is passed for both path arguments. Conversion does file work and
    // therefore goes to a worker, with its own copies of the map and path.
    steps.convertLegacy = [](Json configMap, QString stagingDirPath) {
        return runInWorker([configMap, stagingDirPath]() mutable {
            return migrateLegacyConfig(configMap, stagingDirPath, stagingDirPath);
        });
    };
    return steps;
}

// A refusal partway leaves the entries already unpacked in the staging folder, so its contents
// count for nothing unless this returns normally.
void extractBackupArchive(const QString &archivePath, const QString &stagingDirPath, BackupLimits limits) {
    QDir staging(stagingDirPath);
    if (!QDir().mkpath(stagingDirPath))
        throw FileSystemException(QStringLiteral("Create directory"), stagingDirPath, QStringLiteral("mkpath failed"));
    // minizip returns null both for a missing file and for one that is not a zip. Testing
    // existence first keeps the missing file a file error.
    if (!QFileInfo::exists(archivePath))
        throw FileSystemException(QStringLiteral("Open"), archivePath, QStringLiteral("No such file or directory"));
    // For a non-zip file the function returns quietly, and stageBackup then refuses the archive
    // for having no config.json.
    ZipReader reader(unzOpen64(QFile::encodeName(archivePath).constData()));
    if (!reader)
        return; // no central directory: nothing is staged
    unzFile uf = reader.get();
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(uf, &global) != UNZ_OK)
        refuseArchive(QStringLiteral("unreadable central directory"));
    // A cheap early refusal from the declared count. The loop counts again, since that number is
    // just the archive's own claim.
    if (qint64(global.number_entry) > limits.entries)
        refuseArchive(QStringLiteral("more than ") + QString::number(limits.entries) + QStringLiteral(" entries"));

    // What is left of the total allowance; it shrinks after each verified entry.
    qint64 budget = limits.totalBytes;
    const QString root = QDir::cleanPath(staging.absolutePath());
    QSet<QString> seen;
    QSet<QString> folders; // the folders staged files lie in
    qint64 count = 0;
    for (int rc = unzGoToFirstFile(uf); rc != UNZ_END_OF_LIST_OF_FILE; rc = unzGoToNextFile(uf)) {
        if (rc != UNZ_OK)
            refuseArchive(QStringLiteral("damaged central directory"));
        if (++count > limits.entries)
            refuseArchive(QStringLiteral("more than ") + QString::number(limits.entries) + QStringLiteral(" entries"));
        unz_file_info64 info{};
        // The first call learns the name's length and the second fetches the name into a buffer of
        // that size.
        if (unzGetCurrentFileInfo64(uf, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            refuseArchive(QStringLiteral("unreadable entry"));
        // The extra byte leaves room for the terminator minizip adds; truncate() removes it again,
        // so a zero byte found afterwards belongs to the name itself.
        QByteArray rawName(qsizetype(info.size_filename) + 1, '\0');
        if (unzGetCurrentFileInfo64(uf, &info, rawName.data(), uLong(rawName.size()), nullptr, 0, nullptr, 0) != UNZ_OK)
            refuseArchive(QStringLiteral("unreadable entry"));
        rawName.truncate(qsizetype(info.size_filename));
        if (rawName.contains('\0'))
            refuseArchive(QStringLiteral("entry name with a NUL byte"));
        // Invalid UTF-8 turns into replacement characters. Two raw names that become equal this
        // way are caught by the duplicate test.
        const QString name = QString::fromUtf8(rawName);
        // Folder entries still count towards the entry limit.
        if (name.endsWith(QLatin1Char('/')))
            continue; // a directory: staging creates what files need
        // Bit 0 of the entry's flags marks encryption.
        if (info.flag & 1)
            refuseArchive(QStringLiteral("encrypted entry: ") + name);
        // The upper attribute bits are a Unix mode just when the host byte says Unix. 0xF000 masks
        // the file type and 0xA000 is a symbolic link, so attributes of 0xA1FF0000 are refused.
        const bool madeOnUnix = (info.version >> 8) == 3;
        if (madeOnUnix && ((info.external_fa >> 16) & 0xF000) == 0xA000)
            refuseArchive(QStringLiteral("symbolic-link entry: ") + name);
        const QString target = stagedEntryPath(staging, name);
        // Compared by cleaned path rather than by name, so "a/b" and "./a//b" count as duplicates.
        if (seen.contains(target))
            refuseArchive(QStringLiteral("two entries for ") + name);
        // A name is a file or a folder, never both.
        if (folders.contains(target))
            refuseArchive(QStringLiteral("entry is also the folder of other entries: ") + name);
        // Walks up from the file to the root. With root /s and target /s/a/b/c it visits /s/a/b
        // and /s/a, then stops at /s. Together with the test above, this catches a file "a" and an
        // entry "a/b" in either order.
        for (QString folder = QFileInfo(target).path(); folder.size() > root.size();
             folder = QFileInfo(folder).path()) {
            if (seen.contains(folder))
                refuseArchive(QStringLiteral("entry lies inside another entry: ") + name);
            folders.insert(folder);
        }
        seen.insert(target);
        // Stored (0) and deflated (8) are the two methods unpackEntry handles.
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            refuseArchive(QStringLiteral("unsupported compression method ") + QString::number(info.compression_method) +
                          QStringLiteral(" in ") + name);

        // With 100 bytes per entry and 250 in total, two entries of 90 leave a budget of 70, so
        // the third may declare at most 70.
        const qint64 limit = std::min(limits.entryBytes, budget);
        // Compared as unsigned, so a huge declared size cannot turn negative and slip under the
        // limit. The signed cast for BoundedOutput below relies on this check.
        if (info.uncompressed_size > quint64(limit))
            refuseArchive(name + QStringLiteral(" declares ") + QString::number(info.uncompressed_size) +
                          QStringLiteral(" bytes, over the limit of ") + QString::number(limit));
        const QString parent = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(parent))
            throw FileSystemException(QStringLiteral("Create directory"), parent, QStringLiteral("mkpath failed"));
        // The declared size is the write limit: an entry that is too long stops inside add(), and
        // one that is too short is caught by the size test after close().
        BoundedOutput output(target, qint64(info.uncompressed_size));
        unpackEntry(uf, int(info.compression_method), output);
        // Has to precede the CRC check, which reads the file and would miss bytes still in the
        // buffer.
        output.close();
        if (quint64(output.written()) != info.uncompressed_size)
            refuseArchive(name + QStringLiteral(" unpacks to ") + QString::number(output.written()) +
                          QStringLiteral(" bytes, not the declared ") + QString::number(info.uncompressed_size));
        if (crc32OfFile(target) != quint32(info.crc))
            refuseArchive(QStringLiteral("CRC-32 mismatch in ") + name);
        budget -= output.written();
    }
}

Json decodeBackupConfig(const QByteArray &text) {
    Json config;
    try {
        // The view points into `text`, so nothing is copied before parsing.
        config = parseBoundedJson(std::string_view(text.constData(), size_t(text.size())));
    } catch (const Json::exception &error) {
        // Not only syntax: a number past the double range ("1e999") is the
        // parser's out_of_range.
        refuseArchive(QStringLiteral("config.json is not JSON: ") + QString::fromUtf8(error.what()));
    }
    // Needed before the lookup below, which assumes an object.
    if (!config.is_object())
        refuseArchive(QStringLiteral("config.json is not an object"));
    const auto version = config.find("version");
    // A missing or null version is accepted here; stageBackup reads it as 0, the older layout.
    if (version != config.end() && !version->is_null()) {
        // A value written as 1.0 is a floating-point number to the parser and is refused too.
        if (!version->is_number_integer())
            refuseArchive(QStringLiteral("config.json version is not an integer"));
        // Each sign is compared in its own type. Read as signed, 18446744073709551615 would become
        // -1 and pass as an old version; the unsigned branch keeps it large and reports it as
        // newer.
        if (version->is_number_unsigned() ? version->get<std::uint64_t>() > std::uint64_t(kBackupSettingsVersion)
                                          : version->get<std::int64_t>() > kBackupSettingsVersion)
            throw BackupException(BackupFailure::newerVersion,
                                  QStringLiteral("settings version ") + QString::fromStdString(version->dump()));
    }
    return config;
}

namespace {

// The bytes 00 00 01 02 give 258. Each byte is widened before shifting, since an unsigned char
// would be promoted to signed int and could overflow at 24 bits.
quint32 bigEndian32(const unsigned char *b) {
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]);
}

// What is wrong with the 100-byte header of an SQLite database file, or
// none. The version in it means something only when the rest holds: random
// bytes after the magic text would otherwise read as a newer schema.
std::optional<QString> sqliteHeaderFault(const QByteArray &head) {
    // The length is given explicitly because the magic text's sixteenth byte is a zero. The reads
    // below reach byte 59, so the caller must pass a full header.
    static const QByteArray magic("SQLite format 3\0", 16);
    if (!head.startsWith(magic))
        return QStringLiteral("no SQLite header");
    const auto *b = reinterpret_cast<const unsigned char *>(head.constData());
    // The field has two bytes and cannot hold 65536, so SQLite writes 1 for that size.
    const quint32 pageSize = quint32(b[16]) << 8 | b[17];
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 3000 & 2999
    // is not and is refused.
    const bool pageSizeValid = pageSize == 1 || (pageSize >= 512 && (pageSize & (pageSize - 1)) == 0);
    if (!pageSizeValid)
        return QStringLiteral("page size ") + QString::number(pageSize);
    // File format versions (1 legacy, 2 WAL), the fixed payload fractions
    // 64/32/32, and schema formats 1 to 4.
    if (b[18] < 1 || b[18] > 2 || b[19] < 1 || b[19] > 2)
        return QStringLiteral("file format version");
    if (b[21] != 64 || b[22] != 32 || b[23] != 32)
        return QStringLiteral("payload fractions");
    if (const quint32 schemaFormat = bigEndian32(b + 44); schemaFormat < 1 || schemaFormat > 4)
        return QStringLiteral("schema format ") + QString::number(schemaFormat);
    // 1 is UTF-8, 2 and 3 are the little- and big-endian forms of UTF-16.
    if (const quint32 encoding = bigEndian32(b + 56); encoding < 1 || encoding > 3)
        return QStringLiteral("text encoding ") + QString::number(encoding);
    return std::nullopt;
}

} // namespace

// Takes the version from the raw bytes without opening the database, so a newer snapshot can be
// refused before SQLite touches it.
qint32 readBackupSchemaVersion(const QString &snapshotPath) {
    QFile file(snapshotPath);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Open"), snapshotPath, file.errorString());
    const QByteArray head = file.read(100);
    file.close();
    // The version field occupies bytes 60 to 63, so 64 bytes is the least that contains it. Files
    // of 64 to 99 bytes are refused next, with their length in the message.
    if (head.size() < 64)
        refuseArchive(QStringLiteral("database snapshot shorter than its header"));
    if (head.size() < 100)
        refuseArchive(QStringLiteral("database snapshot is not an SQLite database: header of ") +
                      QString::number(head.size()) + QStringLiteral(" bytes"));
    if (const std::optional<QString> fault = sqliteHeaderFault(head))
        refuseArchive(QStringLiteral("database snapshot is not an SQLite database: ") + *fault);
    // Offset 60 holds SQLite's user_version, a signed 32-bit number stored big-endian.
    return qint32(bigEndian32(reinterpret_cast<const unsigned char *>(head.constData()) + 60));
}

namespace {

// Carries the worker's findings back to the coroutine.
struct StagedBackup {
    Json config;
    // 0 stands for a missing or null version and selects the legacy conversion.
    std::int64_t version = 0;
    bool hasSnapshot = false;
    // Has meaning when hasSnapshot is true; otherwise it stays 0.
    qint32 schemaVersion = 0;
};

// Blocking from start to end, so readBackupArchive runs it in a worker.
StagedBackup stageBackup(const QString &archivePath, const QString &stagingDirPath) {
    extractBackupArchive(archivePath, stagingDirPath);
    const QString configPath = BackupEntries::resolve(stagingDirPath, "config.json");
    const std::optional<QByteArray> text = readSmallFile(configPath);
    if (!text)
        refuseArchive(QStringLiteral("no config.json"));
    StagedBackup staged;
    staged.config = decodeBackupConfig(*text);
    const auto version = staged.config.find("version");
    // The conversion to int64 cannot overflow, because decodeBackupConfig has already refused
    // anything above the supported version.
    staged.version = version == staged.config.end() || version->is_null() ? 0 : version->get<std::int64_t>();
    // The older layout is converted in place: its folders must be folders.
    if (staged.version == 0) {
        // A missing folder is accepted; a regular file under that name is refused before the
        // conversion tries to use it as a folder.
        for (const char *folder : {"profiles", "scripts"}) {
            const QFileInfo entry(BackupEntries::resolve(stagingDirPath, QString::fromLatin1(folder)));
            if (entry.exists() && !entry.isDir())
                refuseArchive(QStringLiteral("the entry ") + QString::fromLatin1(folder) +
                              QStringLiteral(" is not a folder"));
        }
    }
    const QString snapshot = BackupEntries::resolve(stagingDirPath, "database.sqlite");
    // For version 0 a database.sqlite in the archive is ignored and its header is not read.
    staged.hasSnapshot = staged.version != 0 && QFileInfo(snapshot).isFile();
    if (staged.hasSnapshot)
        staged.schemaVersion = readBackupSchemaVersion(snapshot);
    return staged;
}

} // namespace

// Parameters are taken by value because the coroutine suspends, and references could outlive the
// caller's variables.
QCoro::Task<MigrationData> readBackupArchive(QString archivePath, QString stagingDirPath, BackupRestoreSteps steps) {
    QCoro::Task<StagedBackup> staging =
        runInWorker([archivePath, stagingDirPath] { return stageBackup(archivePath, stagingDirPath); });
    const StagedBackup staged = co_await staging;
    if (staged.version == 0) {
        // A missing step is a programming error, not a bad archive, hence logic_error instead of
        // BackupException.
        if (!steps.convertLegacy)
            throw std::logic_error("no conversion of the earlier settings layout is installed");
        QCoro::Task<MigrationData> converting = steps.convertLegacy(staged.config, stagingDirPath);
        MigrationData converted = co_await converting;
        co_return converted;
    }
    // A current-layout backup without a snapshot restores settings alone; includesTables false
    // tells the receiver that the empty lists are not data.
    if (!staged.hasSnapshot)
        co_return MigrationData({.configMap = staged.config, .includesTables = false});
    // Checked before the database is opened, so this case is reported as newerVersion rather than
    // as damage.
    if (staged.schemaVersion > kBackupHighestSchemaVersion)
        throw BackupException(BackupFailure::newerVersion,
                              QStringLiteral("schema version ") + QString::number(staged.schemaVersion));
    if (!steps.readTables)
        throw std::logic_error("no reader of the snapshot's tables is installed");
    // The defensive open for files from outside: nothing of the snapshot
    // runs (no triggers, views or extensions), a newer schema is refused.
    Database db(BackupEntries::resolve(stagingDirPath, "database.sqlite"), DatabaseOpenOptions{.untrusted = true});
    // co_await is not allowed inside a catch handler, so the exception is kept here, the database
    // is closed first, and the failure is handled afterwards.
    std::exception_ptr failure;
    std::optional<MigrationData> tables;
    try {
        QCoro::Task<MigrationData> reading = steps.readTables(db);
        // Filled just when reading succeeds; after the failure test below it is therefore certain
        // to hold a value.
        tables.emplace(co_await reading);
    } catch (...) {
        failure = std::current_exception();
    }
    QCoro::Task<void> closing = db.close();
    co_await closing;
    if (failure) {
        // SQLite's refusals of the snapshot ("file is not a database", a
        // malformed page, an unknown schema) mean a damaged or foreign
        // archive, not a failure of this machine's store.
        try {
            // Rethrown to sort it by type: a DatabaseException becomes an invalid-archive refusal,
            // and anything else leaves unchanged.
            std::rethrow_exception(failure);
        } catch (const DatabaseException &error) {
            refuseArchive(QStringLiteral("database snapshot unreadable: ") + error.message());
        }
    }
    // Joins the two halves of the backup: lists from the snapshot, settings from config.json.
    co_return tables->copyWith({.configMap = staged.config, .includesTables = true});
}

// Passes no steps, so the declared default for that parameter applies.
QCoro::Task<MigrationData> restoreTask(RestoreTaskArgs args) {
    QCoro::Task<MigrationData> task = readBackupArchive(args.archivePath, args.stagingDirPath);
    MigrationData data = co_await task;
    co_return data;
}

} // namespace veltrin

/*
 * Reads, writes, copies and deletes files through Qt and POSIX calls, turning the failures it
 * checks into exceptions that carry the operation, the path and the system's text. Plain writes
 * truncate the target in place. Atomic writes go through a temporary file beside the target, which
 * is filled, flushed to disk and only then renamed over it. Both create missing directories first,
 * through the same helper.
 */
#include "veltrin/common/file_ext.h"

#include "veltrin/common/message_exception.h"
#include "veltrin/common/text_ext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <qcoro/qcorotimer.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

namespace {

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

[[noreturn]] void throwErrno(const char *operation, const QString &path, int err) {
    throw FileSystemException(QString::fromLatin1(operation), path, errnoText(err));
}

// Creates every missing directory of `dir`, each readable by the owner
// only (the ones that exist are left as they are): what the application
// creates holds its own data.
void mkpath(const QString &dir) {
    if (dir.isEmpty() || QFileInfo(dir).isDir())
        return;
    // Cleaning drops a trailing slash; with it, the parent of "/a/b/" would come out as "/a/b"
    // instead of "/a".
    const QString path = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QString parent = QFileInfo(path).path();
    if (parent != path)
        mkpath(parent);
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
        // Saved at once, because the directory check below makes system calls that can overwrite
        // errno. EEXIST is fine when another process has just created the same directory.
        const int err = errno;
        if (err != EEXIST || !QFileInfo(path).isDir())
            throwErrno("Creation", path, err);
    }
}

// Loops because write may take only part of the bytes: if 4 of 10 are accepted, the next call
// starts at offset 4 with 6 left. An interrupted call wrote nothing and is repeated from the same
// offset.
void writeAllFd(int fd, const QByteArray &bytes, const QString &path) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("Write", path, errno);
        }
        done += n;
    }
}

// Writes a fresh temporary file exclusively: a stale leftover of a crashed
// run is removed first, and links are never followed.
void writeTempExclusive(const QString &tempPath, const QByteArray &bytes) {
    // The old file has to go first, since O_EXCL refuses a name that exists.
    const QByteArray native = QFile::encodeName(tempPath);
    ::unlink(native.constData());
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throwErrno("Cannot open file", tempPath, errno);
    try {
        writeAllFd(fd, bytes, tempPath);
        // Must come before the caller's rename; otherwise a system crash could leave the target's
        // name on content that never reached the disk.
        if (::fsync(fd) != 0)
            throwErrno("Flush", tempPath, errno);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Outside the try block, so a failing close is not followed by a second close of the same
    // descriptor. The temporary file is left for the caller to remove.
    if (::close(fd) != 0)
        throwErrno("Close", tempPath, errno);
}

// Qt's default timers may fire a little early; the retry spacing is a
// promise to whoever holds the file, so it uses a precise timer.
QCoro::Task<void> sleepAtLeast(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(delay);
    auto pendingWaitForTimeout = qCoro(timer).waitForTimeout();
    co_await pendingWaitForTimeout;
}

} // namespace

void safeDelete(const QString &path, bool recursive) {
    QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link test is needed to delete
    // those too.
    if (!info.exists() && !info.isSymLink())
        return;
    if (info.isDir() && !info.isSymLink()) {
        // Without the recursive flag only an empty directory can go; rmdir fails on any other.
        if (recursive) {
            if (!QDir(path).removeRecursively())
                throw FileSystemException(QStringLiteral("Deletion"), path, QStringLiteral("cannot delete directory"));
        } else if (::rmdir(QFile::encodeName(path).constData()) != 0) {
            throwErrno("Deletion", path, errno);
        }
        return;
    }
    // ENOENT means the entry vanished after the check above, which is the wanted result.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        throwErrno("Deletion", path, errno);
}

void safeDeletePath(const QString &path) {
    // Looks through links for the kind, but a link to a directory is removed
    // as the link itself: deleting through it would reach outside.
    safeDelete(path, true);
}

void safeWriteAsBytes(const QString &path, const QByteArray &bytes) {
    mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemException(QStringLiteral("Cannot open file"), path, file.errorString());
    if (file.write(bytes) != bytes.size())
        throw FileSystemException(QStringLiteral("Write"), path, file.errorString());
    // QFile buffers, so a full disk may show up only here. Flushing hands the bytes to the system
    // but does not force them to disk.
    if (!file.flush())
        throw FileSystemException(QStringLiteral("Flush"), path, file.errorString());
}

void safeWriteAsString(const QString &path, const QString &text) { safeWriteAsBytes(path, text.toUtf8()); }

void safeCopy(const QString &source, const QString &target) {
    if (!QFileInfo::exists(source)) {
        safeWriteAsBytes(source, {});
        return;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), source, in.errorString());
    // The source is read whole into memory before the target is opened and truncated.
    safeWriteAsBytes(target, in.readAll());
}

namespace detail {

// rename swaps an existing target in one step, but only within one file system, which is why the
// temporary file sits beside its target.
void renameReplacing(const QString &from, const QString &to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwErrno("Rename", from, errno);
}

// Returns a reference to the stored function, so an assignment through it changes the rename for
// the whole process.
RenameFn &atomicRenameHook() {
    static RenameFn hook = renameReplacing;
    return hook;
}

} // namespace detail

// The target is read through its reference again after each pause, so the caller must keep that
// string alive until the task ends.
QCoro::Task<void> writeAsBytesAtomically(const QString &target, const QByteArray &bytes) {
    // The process id keeps two processes apart, but two writes to one target within a process
    // would share this name.
    const QString tempPath = target + u'.' + QString::number(::getpid()) + QStringLiteral(".tmp");
    std::exception_ptr failure;
    try {
        mkpath(QFileInfo(tempPath).absolutePath());
        writeTempExclusive(tempPath, bytes);
        for (int attempt = 1;; ++attempt) {
            try {
                detail::atomicRenameHook()(tempPath, target);
                break;
            } catch (const FileSystemException &) {
                // The tenth failure is passed on, so there are at most nine pauses, about 450 ms.
                // Errors of another type are not retried.
                if (attempt >= 10)
                    throw;
            }
            // Waits after the handler has ended, because C++ does not allow co_await inside a
            // catch block.
            auto pendingSleepAtLeast = sleepAtLeast(std::chrono::milliseconds(50));
            co_await pendingSleepAtLeast;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached by failures of each step above, so no temporary file stays behind, whichever one
    // threw.
    if (failure) {
        ::unlink(QFile::encodeName(tempPath).constData());
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> writeAsStringAtomically(const QString &target, const QString &text) {
    // The temporary byte array is gone after this statement. That works because a QCoro task
    // starts at once and uses the bytes before its first pause; moving their use behind a co_await
    // would break it.
    auto pendingWriteAsBytesAtomically = writeAsBytesAtomically(target, text.toUtf8());
    co_await pendingWriteAsBytesAtomically;
}

std::optional<QString> readStrictTextFile(const QString &path) {
    // Only a file counts: a directory (or a pipe) at the path is "no file",
    // not a read failure.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Read"), path, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so without this check a cut-off file could pass
    // as complete.
    if (file.error() != QFileDevice::NoError)
        throw FileSystemException(QStringLiteral("Read"), path, file.errorString());
    std::optional<QString> text = strictUtf8(bytes);
    if (!text)
        throw TextEncodingException(path);
    return text;
}

// The line must start at the very first byte; a shorter file compares unequal, and a missing one
// throws.
bool isAgeEncrypted(const QString &path) {
    static const QByteArray kArmour = QByteArrayLiteral("-----BEGIN AGE ENCRYPTED FILE-----");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Cannot open file"), path, file.errorString());
    return file.read(kArmour.size()) == kArmour;
}

void ensurePrivateDir(const QString &path) {
    // Existing directories keep their mode here, so the chmod after it is what tightens `path`
    // itself; existing parents are left alone.
    mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
}

void makeOwnerOnly(const QString &path) { ::chmod(QFile::encodeName(path).constData(), 0600); }

// Comparing whole elements keeps "/data/ab" out of "/data/a", which a text prefix test would let
// in. A root with a trailing slash ends in an empty element and matches no ordinary child.
bool pathIsInside(const std::filesystem::path &root, const std::filesystem::path &candidate) {
    auto r = root.begin();
    auto c = candidate.begin();
    for (; r != root.end(); ++r, ++c) {
        if (c == candidate.end() || *r != *c)
            return false;
    }
    // Root is used up here; equal paths leave nothing in the candidate and give false.
    return c != candidate.end();
}

} // namespace veltrin

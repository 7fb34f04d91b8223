#pragma once

#include "veltrin/common/message_exception.h"

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Small file operations used instead of the bare file-system calls. Each
// settles one recurring detail; failures are FileSystemException.

// Deletes the entity at `path` only when it exists; a missing path is no error.
void safeDelete(const QString &path, bool recursive = false);

// Deletes whatever `path` is (following links) recursively; missing is fine.
void safeDeletePath(const QString &path);

// Creates the file and any missing parent directories, then replaces its content.
void safeWriteAsBytes(const QString &path, const QByteArray &bytes);
void safeWriteAsString(const QString &path, const QString &text);

// Copies `source` over `target` (creating the target's directories); when the
// source is missing it is created empty and nothing is copied.
void safeCopy(const QString &source, const QString &target);

// Replaces `target` atomically: readers see the old or the new content, never
// a torn one. Writes "<target>.<pid>.tmp" (created exclusively, flushed to
// disk) and renames it onto the target, retrying a failing rename up to 10
// times 50 ms apart; on failure the temporary file is removed and the first
// error passed on. Writes to one target must be serialised by the caller.
QCoro::Task<void> writeAsStringAtomically(const QString &target, const QString &text);
QCoro::Task<void> writeAsBytesAtomically(const QString &target, const QByteArray &bytes);

// The bytes of a text file are not UTF-8 (a malformed or truncated sequence
// anywhere): operation "Decode". Readers that report a bad encoding in their
// own terms catch this one.
class TextEncodingException : public FileSystemException {
public:
    explicit TextEncodingException(const QString &path)
        : FileSystemException(QStringLiteral("Decode"), path, QStringLiteral("not valid UTF-8")) {}
};

// The one strict reader of a whole text file: nothing when no file is at
// `path`, else its text when every byte is valid UTF-8. A file that cannot be
// read throws FileSystemException (operation "Read"); bytes that are not
// UTF-8 throw TextEncodingException. Blocking: run it in a worker
// (runInWorker) from the event loop.
std::optional<QString> readStrictTextFile(const QString &path);

// True when the file starts with the age format's ASCII-armour begin line.
bool isAgeEncrypted(const QString &path);

// Creates a directory (and its missing parents) readable only by the owner,
// and tightens an existing one to 0700. The write helpers above create
// missing directories the same way (without tightening existing ones).
void ensurePrivateDir(const QString &path);

// Whether `candidate` lies below `root`, element by element (both already
// resolved; the root itself is not below itself).
bool pathIsInside(const std::filesystem::path &root, const std::filesystem::path &candidate);

// Restricts a file to its owner (0600).
void makeOwnerOnly(const QString &path);

namespace detail {
// The rename that completes the atomic replacement; tests swap it to simulate a
// target that another process holds open.
using RenameFn = std::function<void(const QString &from, const QString &to)>;
RenameFn &atomicRenameHook();
void renameReplacing(const QString &from, const QString &to);
} // namespace detail

} // namespace veltrin

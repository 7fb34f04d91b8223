/*
 * Exercises the file helpers on real files below the temporary root of the fixture: deletes,
 * writes that create their parents, copies, atomic replacement and strict text reading. An atomic
 * write puts its text in a temporary file next to the target and then renames it over the target.
 * The rename goes through a replaceable hook, so tests can make it fail a chosen number of times
 * and count the attempts. The hook is shared state that outlives a test, and the fixture therefore
 * restores it after each one.
 */
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <unistd.h>

using namespace veltrin;
using veltrin::test::TempHomeTest;

namespace {

class FileExtTest : public TempHomeTest {
protected:
    void TearDown() override {
        // The hooks set by tests capture local counters by reference. One left in place would
        // touch dead variables on the next atomic write.
        detail::atomicRenameHook() = detail::renameReplacing;
        TempHomeTest::TearDown();
    }
    QString path(const QString &rel) const { return root() + u'/' + rel; }
    QStringList leftovers(const QString &dir) const {
        // Hidden files are listed too, so a temporary file with a leading dot would not go
        // unnoticed. Subdirectories are not searched, so callers pass the directory of the target
        // itself.
        return QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    }
};

TEST_F(FileExtTest, SafeDeleteToleratesMissingAndFollowsTheFileSystemOtherwise) {
    EXPECT_NO_THROW(safeDelete(path(QStringLiteral("missing"))));
    // Here even the parent directory is missing, which has to count as already deleted as well.
    EXPECT_NO_THROW(safeDeletePath(path(QStringLiteral("missing/deeper"))));

    writeFile(QStringLiteral("dir/a/b.txt"), "x");
    // safeDelete refuses a directory with content, and the tree must survive that refusal so that
    // safeDeletePath can remove it recursively on the next line.
    EXPECT_THROW(safeDelete(path(QStringLiteral("dir"))), FileSystemException) << "non-empty without recursive";
    safeDeletePath(path(QStringLiteral("dir")));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("dir"))));

    const QString file = writeFile(QStringLiteral("f.txt"), "x");
    safeDeletePath(file);
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(FileExtTest, SafeDeletePathRemovesALinkNotWhatItPointsTo) {
    writeFile(QStringLiteral("target/keep.txt"), "x");
    // The link points to a directory, the risky case for a recursive delete: following it would
    // empty target.
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("target"))).constData(),
                        QFile::encodeName(path(QStringLiteral("link"))).constData()),
              0);
    safeDeletePath(path(QStringLiteral("link")));
    // QFileInfo::exists follows links and would answer for the target. isSymLink asks about the
    // entry itself.
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("link"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("target/keep.txt"))));
}

TEST_F(FileExtTest, WritesCreateMissingParents) {
    const QString target = path(QStringLiteral("a/b/c.txt"));
    safeWriteAsString(target, QStringLiteral("héllo"));
    // The text is stored as UTF-8, where é takes the two bytes C3 A9.
    EXPECT_EQ(readFile(target), QByteArray("h\xc3\xa9llo"));
    safeWriteAsBytes(target, "replaced");
    EXPECT_EQ(readFile(target), QByteArray("replaced"));
}

TEST_F(FileExtTest, SafeCopy) {
    const QString source = writeFile(QStringLiteral("src.txt"), "content");
    safeCopy(source, path(QStringLiteral("out/dst.txt")));
    EXPECT_EQ(readFile(path(QStringLiteral("out/dst.txt"))), QByteArray("content"));

    // A missing source is created empty and the target is left alone.
    const QString target = writeFile(QStringLiteral("keep.txt"), "old");
    // Both the missing source and its parent directory get created. Copying that new empty file
    // onward would wipe the target, so the copy must stop there.
    safeCopy(path(QStringLiteral("new/missing.txt")), target);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("new/missing.txt"))));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("new/missing.txt"))).size(), 0);
    EXPECT_EQ(readFile(target), QByteArray("old"));
}

TEST_F(FileExtTest, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
    const QString target = path(QStringLiteral("nested/settings.json"));
    // The first write has to create the directory as well, and the second one has to replace an
    // existing file.
    test::await(writeAsStringAtomically(target, QStringLiteral("first")));
    test::await(writeAsStringAtomically(target, QStringLiteral("second")));
    EXPECT_EQ(readFile(target), QByteArray("second"));
    EXPECT_TRUE(leftovers(path(QStringLiteral("nested"))).isEmpty());
}

TEST_F(FileExtTest, AtomicWriteReplacesAStaleTemporaryFileAndNeverFollowsALink) {
    const QString target = path(QStringLiteral("t.json"));
    // This must be the same name the writer uses, the target followed by process id and .tmp, as
    // in t.json.1234.tmp. Otherwise the link planted below would never be in its way.
    const QString temp = target + u'.' + QString::number(::getpid()) + QStringLiteral(".tmp");
    const QString victim = writeFile(QStringLiteral("victim.txt"), "untouched");
    // Opening the stale name for writing would go through the link and overwrite victim.txt. The
    // old entry has to be removed or replaced instead.
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(temp).constData()), 0);
    test::await(writeAsStringAtomically(target, QStringLiteral("new")));
    EXPECT_EQ(readFile(target), QByteArray("new"));
    EXPECT_EQ(readFile(victim), QByteArray("untouched"));
}

TEST_F(FileExtTest, AtomicWriteRetriesWhileTheTargetIsHeld) {
    int attempts = 0;
    // Throwing FileSystemException is what makes the writer try again. Attempts 1 to 4 fail and
    // the fifth hands over to the real rename, so the file really arrives and the count ends at 5.
    detail::atomicRenameHook() = [&](const QString &from, const QString &to) {
        if (++attempts <= 4) // held for ~200 ms
            throw FileSystemException(QStringLiteral("Rename"), from, QStringLiteral("Access is denied"));
        detail::renameReplacing(from, to);
    };
    const QString target = path(QStringLiteral("held.json"));
    test::await(writeAsStringAtomically(target, QStringLiteral("done")));
    EXPECT_EQ(attempts, 5);
    EXPECT_EQ(readFile(target), QByteArray("done"));
}

TEST_F(FileExtTest, AtomicWriteGivesUpAfterTenAttemptsAndCleansUp) {
    int attempts = 0;
    detail::atomicRenameHook() = [&](const QString &from, const QString &) {
        ++attempts;
        throw FileSystemException(QStringLiteral("Rename"), from, QStringLiteral("Access is denied"));
    };
    const QString target = writeFile(QStringLiteral("locked.json"), "old");
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(test::await(writeAsStringAtomically(target, QStringLiteral("new"))), FileSystemException);
    // Ten attempts have nine pauses between them, and nine times 50 ms gives the 450 ms expected
    // as a minimum.
    EXPECT_GE(timer.elapsed(), 450);
    EXPECT_EQ(attempts, 10);
    // The new text only ever reached the temporary file, so the target keeps its old content, and
    // giving up must remove that file too.
    EXPECT_EQ(readFile(target), QByteArray("old"));
    EXPECT_TRUE(leftovers(root()).isEmpty());
}

TEST_F(FileExtTest, AtomicWritePassesOtherErrorsOnAtOnce) {
    int attempts = 0;
    // An exception of another type says nothing about a held file, so it ends the write after one
    // attempt. The temporary file still has to be cleaned up on this path.
    detail::atomicRenameHook() = [&](const QString &, const QString &) {
        ++attempts;
        throw std::logic_error("not a file-system error");
    };
    EXPECT_THROW(test::await(writeAsStringAtomically(path(QStringLiteral("x.json")), QStringLiteral("v"))),
                 std::logic_error);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(leftovers(root()).isEmpty());
}

TEST_F(FileExtTest, RecognisesOnlyArmouredAgeFiles) {
    // Only the text form with its BEGIN line counts. The binary form names age in its header and
    // is still refused, and a file that stops inside the marker must not match by its prefix.
    const struct {
        const char *name;
        QByteArray bytes;
        bool expected;
    } cases[] = {
        {"armoured", "-----BEGIN AGE ENCRYPTED FILE-----\nYWdl\n-----END AGE ENCRYPTED FILE-----\n", true},
        {"binary", "age-encryption.org/v1\n-> X25519 abc\n", false},
        {"short", "-----BEGIN AGE", false},
        {"yaml", "proxies: []\n", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isAgeEncrypted(writeFile(QString::fromLatin1(c.name), c.bytes)), c.expected) << c.name;
    // A missing file is an error here, not a plain "no".
    EXPECT_THROW(isAgeEncrypted(path(QStringLiteral("absent"))), FileSystemException);
}

TEST_F(FileExtTest, ReadsTextFilesStrictly) {
    // In contrast to isAgeEncrypted, an absent file is an ordinary result and gives nullopt
    // instead of an exception.
    EXPECT_EQ(readStrictTextFile(path(QStringLiteral("absent.txt"))), std::nullopt);
    EXPECT_EQ(readStrictTextFile(writeFile(QStringLiteral("empty.txt"), "")), std::optional<QString>(QString()));
    EXPECT_EQ(readStrictTextFile(writeFile(QStringLiteral("text.txt"), "caf\xC3\xA9\n")),
              std::optional<QString>(QStringLiteral("café\n")));

    // C3 opens a two-byte sequence whose second byte is missing. A lenient decoder would put a
    // replacement character there, while the strict one has to throw and name the file.
    const QString truncated = writeFile(QStringLiteral("truncated.txt"), "caf\xC3");
    try {
        readStrictTextFile(truncated);
        ADD_FAILURE() << "a truncated sequence was read";
    } catch (const TextEncodingException &e) {
        EXPECT_EQ(e.path(), truncated);
        EXPECT_EQ(e.operation(), QStringLiteral("Decode"));
    }
    // E9 is é in Latin-1, but in UTF-8 it starts a three-byte sequence, so alone at the end it is
    // invalid.
    EXPECT_THROW(readStrictTextFile(writeFile(QStringLiteral("latin1.txt"), "caf\xE9")), TextEncodingException);

    // Opens, but every read fails (the kernel refuses address 0).
    try {
        // The operation name tells the two faults apart: "Read" when the bytes could not be
        // fetched, "Decode" when they were fetched but are not valid text.
        readStrictTextFile(QStringLiteral("/proc/self/mem"));
        ADD_FAILURE() << "an unreadable file was read";
    } catch (const TextEncodingException &) {
        // This handler stands before the general one so that an encoding fault is recognised even
        // where its type also counts as a FileSystemException.
        ADD_FAILURE() << "a read failure was taken for an encoding fault";
    } catch (const FileSystemException &e) {
        EXPECT_EQ(e.operation(), QStringLiteral("Read"));
    }
}

} // namespace

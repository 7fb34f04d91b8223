/*
 * Tests the one-time copy of a stable edition's data directory into the directory of the Pre
 * edition. An import marks itself as pending, stages the entries, moves them in with the database
 * after the profiles, and ends with a done marker that makes later calls skip. A problem on the
 * way yields "deferred" and keeps the pending marker; the next call then completes the import, or
 * giving up removes what was moved in. The step hook lets tests stop at a named point by throwing,
 * by probing the lock, or by having a child process killed there.
 */
#include "veltrin/migration/stable_import.h"

#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// The environment variable that turns the child test below into an import
// that stops at a step and waits to be killed: "<home>\n<stableHome>\n<step>\n<ready file>".
constexpr const char *kChildEnv = "ORBELITH_STABLE_IMPORT_CHILD";

// Creates missing directories and replaces earlier content, so a loop can fill the same directory
// again. The file is closed on return and its bytes are visible to the import.
void writeBytes(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// exists() follows a link and reports false when its target is missing, so links are asked for
// separately; a dangling link counts as present.
bool present(const QString &path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

// Hidden entries are included because the markers begin with a dot. Sorting by character code puts
// dots before capitals and capitals before small letters, the order the expected lists use. A
// missing directory gives an empty list.
QStringList entriesOf(const QString &dir) {
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

class StableImportTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        stable = root() + QStringLiteral("/Orbelith");
        pre = root() + QStringLiteral("/Orbelith.pre");
        // Hook and source are set for the whole process, not for one object. Both are put in place
        // here and taken back in TearDown(), so that nothing carries over into the next test.
        setStableImportStepHookForTesting({});
        setStableImportSourceForTesting(desktopImportSource(pre, stable));
    }
    void TearDown() override {
        setStableImportStepHookForTesting({});
        setStableImportSourceForTesting(std::nullopt);
        TempHomeTest::TearDown();
    }

    // A stable edition's data directory with everything an import meets.
    void fillStable() {
        // The write-ahead log can hold committed changes that are not yet in the main file, so it
        // and the journal have to travel with the database. The "-shm" file is only an index that
        // SQLite rebuilds, and it is left behind.
        writeBytes(stable + "/database.sqlite", "main database");
        writeBytes(stable + "/database.sqlite-wal", "wal");
        writeBytes(stable + "/database.sqlite-journal", "journal");
        writeBytes(stable + "/database.sqlite-shm", "shm");
        // Only the first two keys may arrive. The other four describe a run of the stable edition
        // on this system and would be wrong for another program's directory.
        const Json prefs = {{"orbelith.config", "{}"},           {"orbelith.version", 1},
                            {"orbelith.system_dns_record", "x"}, {"orbelith.system_proxy_applied", true},
                            {"orbelith.boot_record", 1},         {"orbelith.applied_config_md5", "abc"}};
        writeBytes(stable + "/shared_preferences.json", QByteArray::fromStdString(prefs.dump()));
        writeBytes(stable + "/profiles/1.yaml", "proxies: []\n");
        writeBytes(stable + "/profiles/providers/1/rule/a.yaml", "payload: []\n");
        writeBytes(stable + "/scripts/2.js", "main = c => c");
        writeBytes(stable + "/GEOIP.metadb", "geo");
        writeBytes(stable + "/config.yaml", "running");
        writeBytes(stable + "/logs/Orbelith_2026-01-01.log", "log");
        writeBytes(stable + "/.DS_Store", "ds");
        writeBytes(stable + "/Veltrin.lock", "");
        writeBytes(stable + "/other.lock", "");
        writeBytes(stable + "/.stable-import-done", "");
        QDir().mkpath(stable + "/empty");
        // The link leads out of the data directory and must not be followed or copied. When the
        // directory is filled a second time the link already exists, and the failed call changes
        // nothing.
        QFile::link(root() + "/outside-secret", stable + "/linked");
        writeBytes(root() + "/outside-secret", "secret");
    }

    StableImportSource source() const { return desktopImportSource(pre, stable); }

    // What a completed import leaves in the Pre edition's directory.
    void expectImported() const {
        // The exact list also proves what is gone: the staging directory, the pending marker and
        // the list of moved entries, besides the logs, locks, links and empty directories of the
        // source.
        EXPECT_EQ(entriesOf(pre),
                  (QStringList{".stable-import-done", "GEOIP.metadb", "database.sqlite", "database.sqlite-journal",
                               "database.sqlite-wal", "profiles", "scripts", "shared_preferences.json"}));
        EXPECT_EQ(readFile(pre + "/database.sqlite"), "main database");
        EXPECT_EQ(readFile(pre + "/profiles/providers/1/rule/a.yaml"), "payload: []\n");
        EXPECT_EQ(readFile(pre + "/scripts/2.js"), "main = c => c");
        const Json prefs = veltrin::test::parse(readFile(pre + "/shared_preferences.json").toStdString());
        EXPECT_EQ(prefs, (Json{{"orbelith.config", "{}"}, {"orbelith.version", 1}}));
        // In Qt's permission flags the last two hexadecimal digits stand for group and others. A
        // file with mode 0600 has 0x6600, which leaves 0 under this mask.
        EXPECT_EQ(QFileInfo(pre + "/shared_preferences.json").permissions() & 0x0077, 0) << "owner-only";
    }

    // What a rolled-back import leaves: only the done marker, plus `kept`.
    void expectRolledBack(QStringList kept = {}) const {
        // The done marker stays after a rollback too; it is what keeps a declined import from
        // being offered again.
        kept.append(".stable-import-done");
        kept.sort();
        EXPECT_EQ(entriesOf(pre), kept);
    }

    QString stable;
    QString pre;
};

TEST(StableHomeOf, NamesTheDirectoryBesideWithoutPre) {
    // The ending must be exactly ".pre" in small letters and at the end of the last path
    // component; a trailing slash is ignored.
    const struct {
        const char *home;
        std::optional<QString> stable;
    } cases[] = {
        {"/data/Orbelith.pre", QStringLiteral("/data/Orbelith")},
        {"/data/Orbelith.pre/", QStringLiteral("/data/Orbelith")},
        {"/data/Orbelith", std::nullopt},
        {"/data/Orbelith.PRE", std::nullopt},
        {"/data/.pre", std::nullopt}, // would name the parent itself
        {"/data/Orbelith.pre.old", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stableHomeOf(QString::fromUtf8(c.home)), c.stable) << c.home;
}

TEST(PreEdition, IsTheExecutableNamedOrbelithPre) {
    // Slashes and backslashes both separate, whatever the platform, and ".exe" is ignored. Only
    // the last component counts and its case matters, so a directory of that name is not enough.
    EXPECT_TRUE(isPreDesktopAppPath("/opt/orbelith/OrbelithPre"));
    EXPECT_TRUE(isPreDesktopAppPath("C:\\Program Files\\Orbelith\\OrbelithPre.exe"));
    EXPECT_TRUE(isPreDesktopAppPath("C:/mixed\\OrbelithPre.exe"));
    EXPECT_FALSE(isPreDesktopAppPath("/opt/orbelith/Orbelith"));
    EXPECT_FALSE(isPreDesktopAppPath("/opt/orbelith/orbelithpre"));
    EXPECT_FALSE(isPreDesktopAppPath("/opt/OrbelithPre.d/orbelith"));
    EXPECT_FALSE(isPreDesktopApp()); // the test program
}

TEST_F(StableImportTest, NoSourceSkipsWithoutWriting) {
    setStableImportSourceForTesting(std::nullopt); // the test program is no Pre edition
    fillStable();
    EXPECT_EQ(importStableDataForPre(), StableImport::skipped);
    // The Pre directory is not even created, although the stable one has data ready to copy.
    EXPECT_FALSE(present(pre));
}

TEST_F(StableImportTest, FirstStartBringsEverythingButTheRunSpecificEntries) {
    fillStable();
    EXPECT_EQ(importStableDataForPre(), StableImport::imported);
    expectImported();
    // Nothing of it is repeated.
    writeBytes(stable + "/later.txt", "later");
    EXPECT_EQ(importStableDataForPre(), StableImport::skipped);
    EXPECT_FALSE(present(pre + "/later.txt"));
}

TEST_F(StableImportTest, OwnDataOrNoStableDatabaseSkipsWithoutMarkers) {
    fillStable();
    // A database or a settings file of its own is enough, each alone, to make the Pre edition
    // count as used. No marker is written, so the next start decides afresh.
    writeBytes(pre + "/database.sqlite", "own");
    EXPECT_EQ(copyStableData(source()), StableImport::skipped);
    EXPECT_EQ(entriesOf(pre), QStringList{"database.sqlite"});
    EXPECT_EQ(readFile(pre + "/database.sqlite"), "own");

    QFile::remove(pre + "/database.sqlite");
    writeBytes(pre + "/shared_preferences.json", "{}");
    EXPECT_EQ(copyStableData(source()), StableImport::skipped);
    EXPECT_EQ(entriesOf(pre), QStringList{"shared_preferences.json"});

    QFile::remove(pre + "/shared_preferences.json");
    QFile::remove(stable + "/database.sqlite");
    EXPECT_EQ(copyStableData(source()), StableImport::skipped);
    EXPECT_TRUE(entriesOf(pre).isEmpty());
    // Pending without a stable database waits instead.
    writeBytes(pre + "/.stable-import-pending", "");
    EXPECT_EQ(copyStableData(source()), StableImport::deferred);
}

TEST_F(StableImportTest, RunningStableEditionDefersUntilRetry) {
    fillStable();
    // The stable edition's own single-instance lock.
    const int fd = ::open(QFile::encodeName(stable + "/Veltrin.lock").constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    int asked = 0;
    // Kept in a named variable because the coroutine reads its captures from the lambda object,
    // which must outlive the await. Checks inside use EXPECT, since ASSERT contains a plain return
    // that a coroutine does not allow.
    auto ask = [&]() -> QCoro::Task<bool> {
        ++asked;
        // By the time the user is asked, the import is marked as pending but no database has been
        // moved in, so ending the program at this point loses nothing.
        EXPECT_TRUE(present(pre + "/.stable-import-pending"));
        EXPECT_FALSE(present(pre + "/database.sqlite"));
        ::close(fd); // the user quit the stable edition, then chose Retry
        // True asks for another attempt, which now gets the lock and succeeds; hence a single
        // question.
        co_return true;
    };
    test::await(settleStableImport(ask));
    EXPECT_EQ(asked, 1);
    expectImported();
}

TEST_F(StableImportTest, SharedLockKeepsTheStableEditionOutWhileStaging) {
    fillStable();
    setStableImportStepHookForTesting([this](const QString &step) {
        if (step != u"staged")
            return;
        // The import holds its shared lock while staging. An exclusive request through a separate
        // opening must fail at once, as LOCK_NB does not wait.
        const int fd = ::open(QFile::encodeName(stable + "/Veltrin.lock").constData(), O_RDWR | O_CLOEXEC);
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "a starting stable edition must find its lock taken";
        ::close(fd);
    });
    EXPECT_EQ(importStableDataForPre(), StableImport::imported);
}

TEST_F(StableImportTest, FailureBetweenStepsRetriesOrRollsBack) {
    for (const QString failAt : {QStringLiteral("staged"), QStringLiteral("listed"), QStringLiteral("moved profiles"),
                                 QStringLiteral("moved-database")}) {
        SCOPED_TRACE(failAt.toStdString());
        // Each round starts from an empty Pre directory, so the state left by one failing step
        // does not help the next.
        QDir(pre).removeRecursively();
        fillStable();
        // The exception comes out of the middle of the import, yet the call has to turn it into
        // "deferred" and not let it escape to the caller.
        setStableImportStepHookForTesting([failAt](const QString &step) {
            if (step == failAt)
                throw std::runtime_error("disk full");
        });
        EXPECT_EQ(importStableDataForPre(), StableImport::deferred);
        EXPECT_TRUE(present(pre + "/.stable-import-pending"));
        EXPECT_FALSE(present(pre + "/.stable-import-done"));
        // The stable edition's lock was released.
        const int fd = ::open(QFile::encodeName(stable + "/Veltrin.lock").constData(), O_RDWR | O_CLOEXEC);
        // An exclusive lock is granted only if the import gave up its shared one on the error
        // path; otherwise the stable edition could not start.
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);

        // With the hook gone, the same call has to finish from whatever the failed attempt left:
        // staged files only, a written list, or entries already moved.
        setStableImportStepHookForTesting({});
        EXPECT_EQ(importStableDataForPre(), StableImport::imported);
        expectImported();
    }
}

TEST_F(StableImportTest, GivingUpAfterAFailureRemovesWhatWasMovedIn) {
    fillStable();
    // A log does not make the directory count as used, so the import still runs, and it has to
    // survive the rollback because the import did not bring it.
    writeBytes(pre + "/logs/own.log", "the Pre edition's own log");
    setStableImportStepHookForTesting([](const QString &step) {
        // The latest of the steps used here: the database is already in place, so giving up has
        // the most to remove.
        if (step == u"moved-database")
            throw std::runtime_error("interrupted");
    });
    int asked = 0;
    auto ask = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return false;
    };
    test::await(settleStableImport(ask));
    EXPECT_EQ(asked, 1);
    expectRolledBack({"logs"});
    // Never again.
    setStableImportStepHookForTesting({});
    // Skipped because of the done marker, although the stable edition's data is still there and
    // the Pre directory has no database.
    EXPECT_EQ(importStableDataForPre(), StableImport::skipped);
}

TEST_F(StableImportTest, RollbackRemovesOnlySingleNamesTheImportCanMove) {
    writeBytes(pre + "/.stable-import-pending", "");
    // Of these lines only "profiles", despite its carriage return, and the last one, despite its
    // missing line end, may be removed. Paths with a separator, dots, the empty line, logs, the
    // lock and the done marker are names the import does not move, so they are passed over.
    writeBytes(pre + "/.stable-import-promoted", "profiles\r\n../victim\nsub/inner\n..\n.\n\nlogs\nVeltrin.lock\n"
                                                 ".stable-import-done\nscripts\\x\nGEOIP.metadb");
    writeBytes(pre + "/profiles/1.yaml", "");
    writeBytes(pre + "/sub/inner", "kept");
    writeBytes(pre + "/scripts\\x", "kept");
    writeBytes(pre + "/GEOIP.metadb", "");
    writeBytes(pre + "/logs/own.log", "kept");
    writeBytes(pre + "/Veltrin.lock", "");
    // Not in the list, yet expected to go: settings, the database's side files and the staging
    // directory are removed on a rollback in any case.
    writeBytes(pre + "/shared_preferences.json", "{}");
    writeBytes(pre + "/database.sqlite-shm", "");
    writeBytes(pre + "/.stable-import/database.sqlite", "");
    writeBytes(root() + "/victim", "outside");
    abandonImport(source());
    // The directory "sub" stays with its content, and the file whose name contains a backslash is
    // left alone instead of being read as a path.
    expectRolledBack({"Veltrin.lock", "logs", "scripts\\x", "sub"});
    EXPECT_EQ(readFile(root() + "/victim"), "outside");
    EXPECT_EQ(readFile(pre + "/sub/inner"), "kept");
}

TEST_F(StableImportTest, DamagedStableSettingsDeferWithoutTouchingAnything) {
    fillStable();
    // Valid JSON, but a list where an object is needed. The import cannot filter its keys, so it
    // stops before moving anything and leaves just the pending marker.
    writeBytes(stable + "/shared_preferences.json", "[1, 2]");
    EXPECT_EQ(importStableDataForPre(), StableImport::deferred);
    EXPECT_EQ(entriesOf(pre), QStringList{".stable-import-pending"});
}

// ---- interrupted by kill -9 in a child process

// Runs only as the child of the test below: imports, and at the named step
// tells the parent and waits to be killed.
TEST(StableImportChild, DISABLED_ImportUntilKilled) {
    // The name keeps this out of normal runs; the variable also covers a run in which disabled
    // tests are switched on, where the import would have no directories to work with.
    if (!qEnvironmentVariableIsSet(kChildEnv))
        GTEST_SKIP() << "runs only as the child of KilledImportRollsBackOrResumes";
    // The parent joins the four values with line breaks in this order, so none of the paths may
    // contain one.
    const QStringList args = qEnvironmentVariable(kChildEnv).split(u'\n');
    ASSERT_EQ(args.size(), 4);
    const QString readyFile = args[3];
    const QString stopAt = args[2];
    setStableImportStepHookForTesting([stopAt, readyFile](const QString &step) {
        if (step != stopAt)
            return;
        // The existence of the file is the whole message; it stays empty. Then the loop holds the
        // process at this step, so the disk keeps the state the parent wants to examine.
        QFile ready(readyFile);
        if (ready.open(QIODevice::WriteOnly))
            ready.close();
        for (;;)
            QThread::sleep(1);
    });
    // The directories are passed directly because this process has no fixture that would install a
    // source.
    copyStableData(desktopImportSource(args[0], args[1]));
    FAIL() << "the import was meant to stop at " << stopAt.toStdString();
}

TEST_F(StableImportTest, KilledImportRollsBackOrResumes) {
    for (const QString stopAt : {QStringLiteral("staged"), QStringLiteral("moved profiles")}) {
        for (const bool resume : {true, false}) {
            SCOPED_TRACE(stopAt.toStdString() + (resume ? " resume" : " give up"));
            QDir(pre).removeRecursively();
            fillStable();
            const QString ready = root() + QStringLiteral("/child-ready");
            // Left over from the previous round, it would make the parent believe the new child
            // had already reached its step.
            QFile::remove(ready);

            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(kChildEnv, QStringList{pre, stable, stopAt, ready}.join(u'\n'));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Starts this same test program again; the filter picks the single child test, and the
            // second option is needed because that test is disabled.
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=StableImportChild.DISABLED_ImportUntilKilled"),
                         QStringLiteral("--gtest_also_run_disabled_tests")});
            ASSERT_TRUE(child.waitForStarted());
            // Also ends when the child stops early, so a broken child is reported by the next
            // check instead of being waited for.
            ASSERT_TRUE(test::spinUntil([&] { return QFile::exists(ready) || child.state() == QProcess::NotRunning; }));
            ASSERT_TRUE(QFile::exists(ready)) << "the child ended before its step";
            // SIGKILL cannot be handled, so no destructor or error path of the import runs. Only
            // what is on disk remains, and the system drops the child's lock.
            ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
            // Waits until the process is really gone, so its lock cannot hold up the import below.
            ASSERT_TRUE(child.waitForFinished());
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

            EXPECT_TRUE(present(pre + "/.stable-import-pending"));
            EXPECT_FALSE(present(pre + "/.stable-import-done"));
            // True for both steps: even with the profiles moved in, the database is still missing,
            // so the directory cannot pass for complete.
            EXPECT_FALSE(present(pre + "/database.sqlite"));
            if (resume) {
                EXPECT_EQ(importStableDataForPre(), StableImport::imported);
                expectImported();
            } else {
                // Works on the source installed in SetUp() and needs no earlier attempt in this
                // process; the files left by the child tell it what to remove.
                abandonStableImport();
                expectRolledBack();
                EXPECT_EQ(importStableDataForPre(), StableImport::skipped);
            }
        }
    }
}

} // namespace

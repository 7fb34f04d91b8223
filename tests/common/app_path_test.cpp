/*
 * Checks where the application keeps its files, which names and directories it refuses, and how a
 * single instance lock decides who owns the data directory. The fixture tests read the shared
 * appPath() against the home() and root() of a temporary tree. The resolution tests build their
 * own AppPath from callbacks or from the default rules, so they can count lookups and stage
 * failures. The lock tests work first inside one process and then against a real child
 * application, and read the log to confirm the reason for each refusal.
 */
#include "tests/support/temp_home.h"
#include "tests/support/test_paths.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

using namespace veltrin;
using veltrin::test::TempHomeTest;

namespace {

class AppPathTest : public TempHomeTest {};

TEST_F(AppPathTest, NamesEveryFileBelowTheHomeDirectory) {
    const AppPath &p = appPath();
    const QString h = home();
    // Downloads and cache sit beside the home directory, under root(), while the other entries lie
    // inside it. The two executables are compared by ending only, further down, because their
    // folder is not part of the temporary tree.
    const std::pair<QString, QString> cases[] = {
        {p.homeDirPath(), h},
        {p.databasePath(), h + "/database.sqlite"},
        {p.configFilePath(), h + "/config.yaml"},
        {p.sharedPreferencesPath(), h + "/shared_preferences.json"},
        {p.coreCliPath(), h + "/core-cli.json"},
        {p.lockFilePath(), h + "/Veltrin.lock"},
        {p.profilesPath(), h + "/profiles"},
        {p.getProfilePath(7), h + "/profiles/7.yaml"},
        {p.getProvidersRootPath(), h + "/profiles/providers"},
        {p.getProviderDirPath(42, "rules"), h + "/profiles/providers/42/rules"},
        {p.providerCacheRootPath(), h + "/providers"},
        {p.getProviderCachePath("abc"), h + "/providers/rules/abc"},
        {p.scriptsDirPath(), h + "/scripts"},
        {p.getScriptPath(9), h + "/scripts/9.js"},
        {p.downloadDirPath(), root() + "/downloads"},
        {p.cacheDir(), root() + "/cache"},
    };
    for (const auto &[got, want] : cases)
        EXPECT_EQ(got, want);
    EXPECT_TRUE(p.corePath().endsWith("/VeltrinCore"));
    EXPECT_TRUE(p.helperPath().endsWith("/OrbelithHelperService"));
}

// A rule set's file is one name in the rules folder: a name that reaches
// past it is refused (an empty one names the folder).
TEST_F(AppPathTest, AProviderCacheNameThatLeavesItsFolderIsRefused) {
    // The name with a NUL is built from a QChar because the literal "\0x" would convert to an
    // empty string, which is not a refused name.
    for (const QString &name :
         QStringList{".", "..", "../profiles/7.yaml", "a/b", "/etc/passwd", QString(QChar(0)) + "x"})
        EXPECT_THROW(appPath().getProviderCachePath(name), FileSystemException) << name.toStdString();
    // Two leading dots alone are harmless: only the whole name ".." climbs, so a prefix test would
    // refuse too much.
    EXPECT_EQ(appPath().getProviderCachePath("..abc"), home() + "/providers/rules/..abc");
}

TEST_F(AppPathTest, HomeIsCreatedOwnerOnly) {
    const QFileInfo info(appPath().homeDirPath());
    ASSERT_TRUE(info.isDir());
    // The owner's bits are masked out, so mode 0700 leaves an empty set, while 0750 would leave
    // ReadGroup and ExeGroup and fail.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());
}

TEST_F(AppPathTest, ProviderDirsAreCreatedInOrder) {
    appPath().ensureProviderDirs(42);
    EXPECT_TRUE(QFileInfo(home() + "/profiles/providers/42/proxies").isDir());
    EXPECT_TRUE(QFileInfo(home() + "/profiles/providers/42/rules").isDir());
}

TEST_F(AppPathTest, TempFileNamesAreFreshEachCall) {
    const QString a = appPath().tempFilePath();
    const QString b = appPath().tempFilePath();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(root() + "/tmp/temp"));
}

TEST(AppPathResolution, ResolvesEachDirectoryOnceAndRemembersFailure) {
    QTemporaryDir dir;
    int supportCalls = 0, cacheCalls = 0;
    AppPath::PlatformDirs dirs;
    dirs.support = [&] {
        ++supportCalls;
        return dir.path() + "/home";
    };
    // An empty optional reports that the platform has no such directory, which falls back to home;
    // a throw, as in the cache callback, reaches the caller instead.
    dirs.download = []() -> std::optional<QString> { return std::nullopt; };
    dirs.temporary = [] { return QString("/tmp"); };
    dirs.cache = [&]() -> QString {
        ++cacheCalls;
        throw std::runtime_error("no cache directory");
    };
    AppPath path(dirs);
    // Both calls need the home directory, yet the support callback may run only once between them.
    path.homeDirPath();
    path.databasePath();
    EXPECT_EQ(supportCalls, 1);
    EXPECT_EQ(path.downloadDirPath(), dir.path() + "/home") << "no downloads directory gives home";
    EXPECT_THROW(path.cacheDir(), std::runtime_error);
    // The second throw has to come from the remembered failure, since the callback count must
    // still be 1 afterwards.
    EXPECT_THROW(path.cacheDir(), std::runtime_error);
    EXPECT_EQ(cacheCalls, 1);
}

TEST(AppPathResolution, PrivateTempDirRefusesAForeignOrLinkedDirectory) {
    QTemporaryDir base, elsewhere;
    const QString expected = base.path() + "/orbelith-" + QString::number(::getuid());
    // The link stands at the name the default rules derive for this user before they look for it.
    // Its target is a real directory of the same user, so a check that followed the link would
    // find nothing wrong.
    ASSERT_TRUE(QFile::link(elsewhere.path(), expected));
    // The default rules, over a shared temporary directory we control.
    qputenv("TMPDIR", base.path().toUtf8());
    AppPath path(AppPath::defaultPlatformDirs());
    EXPECT_THROW(path.tempPath(), std::exception);
    // The variable belongs to the whole process and would leak into later tests. EXPECT_THROW does
    // not return on failure, so this line is reached either way.
    qunsetenv("TMPDIR");
}

class SingleInstanceLockTest : public TempHomeTest {};

TEST_F(SingleInstanceLockTest, SecondHolderFailsAtOnceAndAStaleFileIsReused) {
    {
        // Both locks live in one process, where plain POSIX record locks would not conflict with
        // each other. The inner block ends the first holder's life, which is what lets the later
        // acquire succeed.
        SingleInstanceLock first;
        EXPECT_EQ(first.acquire(), SingleInstanceLock::Outcome::acquired);
        SingleInstanceLock second;
        EXPECT_EQ(second.acquire(), SingleInstanceLock::Outcome::heldByAnother);
        // The logger is enabled after the failed acquire, so the warning reaches the file only if
        // earlier messages are kept until then. It is disposed of before the file is read.
        fileLogger().enable();
        fileLogger().dispose();
        // value(0) gives an empty name when the folder has no file, so a missing log fails the
        // text check below instead of indexing out of range.
        const QString log = QString::fromUtf8(readFile(
            fileLogger().directoryPath() + "/" + QDir(fileLogger().directoryPath()).entryList(QDir::Files).value(0)));
        EXPECT_TRUE(log.contains("[WARNING] [APP] single instance lock acquire failed ")) << log.toStdString();
    }
    // The file left behind by an ended holder is simply reopened.
    ASSERT_TRUE(QFileInfo::exists(home() + "/Veltrin.lock"));
    SingleInstanceLock again;
    EXPECT_EQ(again.acquire(), SingleInstanceLock::Outcome::acquired);
}

TEST_F(SingleInstanceLockTest, AnUnopenableLockFileIsAFailureNotAnotherInstance) {
    SingleInstanceLock lock;
    QDir().mkpath(home() + "/Veltrin.lock"); // a directory where the file should be
    EXPECT_EQ(lock.acquire(), SingleInstanceLock::Outcome::failed);
}

TEST_F(SingleInstanceLockTest, ASecondApplicationExitsWithCodeZero) {
    // The application's home is <XDG_DATA_HOME>/Orbelith.
    const QString dataHome = root() + "/xdg";
    SingleInstanceLock held;
    // The path is replaced before acquire() so that this lock takes the very file the child will
    // work out from XDG_DATA_HOME. The object must outlive the child, or the child could become
    // the owner.
    held.resolvePath = [&] { return dataHome + "/Orbelith/Veltrin.lock"; };
    ASSERT_EQ(held.acquire(), SingleInstanceLock::Outcome::acquired);

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome);
    // The offscreen platform lets a Qt application start without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"), {});
    // This is false both when the child cannot start and when it still runs after 20 seconds, and
    // the exit values mean nothing in either case.
    ASSERT_TRUE(app.waitForFinished(20000));
    // The exit code is only meaningful after a normal exit, so a crash is ruled out first.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QStringList logs = QDir(dataHome + "/Orbelith/logs").entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    const QString log = QString::fromUtf8(readFile(dataHome + "/Orbelith/logs/" + logs[0]));
    EXPECT_TRUE(log.contains("] [INFO] [APP] another instance owns the data directory, exiting\n"))
        << log.toStdString();
}

TEST(FileNames, CarryTodaysDate) {
    // In Qt's format strings MM is the month, while mm would give minutes.
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(getBackupFileName(), "Orbelith_backup_" + today + ".zip");
    EXPECT_EQ(logFileName(), "Orbelith_" + today + ".log");
}

} // namespace

// Deleting the application's data: only below its own home directory,
// never through a link, never $HOME; the database's side files go with
// it; a reset keeps exactly the lock file.
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/app/data_reset.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/message_exception.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

class DataResetTest : public TempHomeTest {
protected:
    QString make(const QString &path, const QByteArray &bytes = "x") const {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(DataResetTest, ClearDeletesTheDatabaseWithItsSideFilesAndTheProfiles) {
    const QString home = appPath().homeDirPath();
    const QString db = appPath().databasePath();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        make(db + QLatin1String(suffix));
    make(appPath().profilesPath() + "/1.yaml");
    const QString kept = make(home + "/config.yaml");
    await(clearAppData());
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        EXPECT_FALSE(QFile::exists(db + QLatin1String(suffix))) << suffix;
    EXPECT_FALSE(QFileInfo::exists(appPath().profilesPath()));
    EXPECT_TRUE(QFile::exists(kept));
    // Nothing there is no failure.
    await(clearAppData());
}

TEST_F(DataResetTest, ResetLeavesOnlyTheLockFile) {
    const QString home = appPath().homeDirPath();
    make(appPath().lockFilePath(), "");
    make(home + "/config.yaml");
    make(home + "/logs/Orbelith_2026-01-01.log");
    make(home + "/profiles/2.yaml");
    await(resetAppData());
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              QStringList{QFileInfo(appPath().lockFilePath()).fileName()});
}

TEST_F(DataResetTest, NeverLeavesTheDataDirectoryOrFollowsALink) {
    const QString home = appPath().homeDirPath();
    // A link inside pointing at a folder outside: the link goes, the
    // folder and its file stay.
    const QString outside = make(root() + "/outside/keep.txt");
    ASSERT_TRUE(QFile::link(root() + "/outside", home + "/profiles"));
    ASSERT_TRUE(QFile::link(outside, home + "/database.sqlite"));
    await(clearAppData());
    EXPECT_FALSE(QFileInfo(home + "/profiles").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(home + "/database.sqlite"));
    EXPECT_TRUE(QFile::exists(outside));

    // Paths that lead out, directly or through a linked parent, and the
    // data directory itself are refused.
    ASSERT_TRUE(QFile::link(root() + "/outside", home + "/door"));
    for (const QString &path : {root() + "/outside/keep.txt", home + "/../outside", home + "/door/keep.txt", home,
                                home + "/.", QStringLiteral("/")})
        EXPECT_THROW(removeInsideDataDir(home, path), FileSystemException) << path.toStdString();
    EXPECT_TRUE(QFile::exists(outside));
    // $HOME and the root are never a data directory.
    EXPECT_THROW(removeInsideDataDir(QDir::homePath(), QDir::homePath() + "/x"), FileSystemException);
    EXPECT_THROW(removeInsideDataDir("/", "/x"), FileSystemException);
    EXPECT_TRUE(removeInsideDataDir(home, make(home + "/a/b/c.txt").section('/', 0, -3)));
    EXPECT_FALSE(removeInsideDataDir(home, home + "/missing"));
}

} // namespace
} // namespace veltrin::test

// The process-wide store's worker finishes what it was given before the
// application object goes: the process then runs its static destructors,
// and work still running on the worker (a statement, rows being decoded
// into records) would use what they destroyed.
#include "veltrin/common/app_path.h"
#include "veltrin/database/database.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

constexpr char kMarkerEnv[] = "ORBELITH_STORE_EXIT_MARKER";

} // namespace

// Run by the test below in a child process: gives the store slow work and
// leaves without waiting for it.
TEST(ProcessStoreExitChild, LeavesWorkBehind) {
    const QString marker = qEnvironmentVariable(kMarkerEnv);
    if (marker.isEmpty())
        GTEST_SKIP() << "run by ProcessStoreExit.WorkGivenBeforeTheEndIsFinished";
    installAppPathBelowForTesting(QFileInfo(marker).absolutePath());
    // Started, never awaited: the test returns and the process ends while
    // the worker is still inside it.
    auto work = database().run([marker](DbConnection &) {
        QThread::msleep(300);
        QFile file(marker);
        file.open(QIODevice::WriteOnly);
        file.write("done");
    });
    (void)work;
}

TEST(ProcessStoreExit, WorkGivenBeforeTheEndIsFinished) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("marker"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kMarkerEnv), marker);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ProcessStoreExitChild.LeavesWorkBehind")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(marker)) << "the process ended before its store's work";
}

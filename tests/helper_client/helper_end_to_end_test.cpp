// The application's core lifecycle with the launch policy over the built
// helper service (run here as the current user, its port file in a
// directory of the test) starting the stand-in core: launch through the
// helper, a call over the pipe, a restart, and the direct fallback when the
// helper's core does not match its digest.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_home.h"
#include "tests/support/test_paths.h"
#include "veltrin/core/core_service.h"
#include "veltrin/core/helper_launch.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace veltrin::test {
namespace {

// The parent process id of `pid`, from /proc.
qint64 parentOf(qint64 pid) {
    // The number comes from procfs, so this works only where /proc is mounted. If the process has
    // already gone, the open fails and the result is -1, which equals no real process id and so
    // fails any comparison with a parent.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Each field stands on its own line as a label, a tab and a value. The label is five
    // characters long, so mid(5) leaves the value: "PPid:", a tab and "4242" become 4242 once
    // trimmed.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("PPid:"))
            return line.mid(5).trimmed().toLongLong();
    return -1;
}

// Each test works on its own copies of the helper and the core, so it can replace the core without
// touching the build output. SetUp returns only once the helper has published its port; makeClient
// and makeService then build the application's side on top of it. TearDown goes the other way
// round: the service closes while the helper still runs, because a core the helper owns is stopped
// through the helper.
class HelperEndToEndTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // The library is set up once for the process, and a later test in the same run finds it
        // ready.
        if (!isNimbrelLibInitialized())
            await(NimbrelLib::instance().init());
        logs = std::make_unique<LogCapture>();
        helperPath = root() + QStringLiteral("/OrbelithHelperService");
        corePath = root() + QStringLiteral("/VeltrinCore");
        runtimeDir = root() + QStringLiteral("/run");
        // QFile::copy refuses to overwrite an existing target, so these two lines also depend on a
        // fresh root for each test.
        ASSERT_TRUE(QFile::copy(veltrin::test::testPath(ORBELITH_BIN_DIR "/OrbelithHelperService"), helperPath));
        ASSERT_TRUE(QFile::copy(veltrin::test::testPath(ORBELITH_BIN_DIR "/VeltrinCore"), corePath));

        // Not the application's environment: the core must find the pipe by
        // the path the application sends.
        QProcessEnvironment env;
        // A default-constructed environment is empty, so the helper sees just the variables
        // inserted here and nothing of the test's own.
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("ORBELITH_HELPER_RUNTIME_DIR"), runtimeDir);
        // The test-only switch that lets a build with tests start the stand-in core.
        env.insert(QStringLiteral("ORBELITH_HELPER_ACCEPT_STAND_IN_CORE"), QStringLiteral("1"));
        helper.setProcessEnvironment(env);
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The owner is named by a SID that ends in the effective user id: user 1000 gives
        // S-1-22-1-1000.
        helper.start(helperPath, {QStringLiteral("--owner-sid"), QStringLiteral("S-1-22-1-%1").arg(::geteuid())});
        ASSERT_TRUE(helper.waitForStarted());
        // waitForStarted tells only that the process runs; the port file appears later. The loop
        // polls 500 times at 10 ms, so it gives up after about five seconds, and the assertion
        // after it reports the failure.
        for (int i = 0; i < 500 && !readPublishedHelperPort(runtimeDir, ::geteuid()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(readPublishedHelperPort(runtimeDir, ::geteuid()));
    }

    void TearDown() override {
        // The service is missing when SetUp failed early or the test never called makeService.
        if (service) {
            // An exception from closing must not leave TearDown here, or the helper process and
            // the log capture would not be cleaned up.
            try {
                await(service->close().result());
            } catch (const std::exception &) {
            }
            service.reset();
        }
        if (helper.state() != QProcess::NotRunning) {
            // Ask first, force after five seconds. The wait that follows collects a killed
            // process; when the helper has already finished it returns at once.
            helper.terminate();
            if (!helper.waitForFinished(5000))
                helper.kill();
            helper.waitForFinished();
        }
        // Lets events that are still queued run while the log capture exists.
        drainEvents();
        logs.reset();
        TempHomeTest::TearDown();
    }

    std::shared_ptr<HelperClient> makeClient(std::function<std::optional<QString>()> digest) {
        HelperClientOptions options;
        // The lambdas capture local copies. Naming the members directly would capture the
        // fixture's pointer instead and tie the client to its lifetime.
        const QString dir = runtimeDir;
        options.publishedPort = [dir] { return readPublishedHelperPort(dir, ::geteuid()); };
        options.helperUid = ::geteuid(); // the helper runs as this test
        const QString path = helperPath;
        options.helperPath = [path] { return path; };
        options.readCoreSha256 = std::move(digest);
        return std::make_shared<HelperClient>(options);
    }

    // Reads the manifest in the build output, so the value stays the same after a test has
    // replaced the copied core.
    static std::optional<QString> shippedDigest() {
        return CoreManifest::readCoreSha256(veltrin::test::testPath(ORBELITH_BIN_DIR "/manifest.json"));
    }

    // The application's service with the launch policy over `client`.
    CoreService &makeService(std::shared_ptr<HelperClient> client) {
        // The direct start uses the core in the build output, not the copy beside the helper. That
        // is why it still works once the copy has been altered.
        auto direct = std::make_shared<DirectCoreLauncher>(
            [] { return veltrin::test::testPath(ORBELITH_BIN_DIR "/VeltrinCore"); });
        auto viaHelper = std::make_shared<HelperLauncher>(client);
        // The name is drawn once and captured, so the factory gives the same pipe name however
        // often it is called.
        const QString pipe = freshPipeName();
        service = std::make_unique<CoreService>(CoreService::Parts{
            .resolver =
                std::make_shared<HelperLauncherResolver>(direct, viaHelper, [client] { return client->readiness(); }),
            .transportFactory = [pipe] { return IpcCoreTransport::create(pipe); },
            .timeouts = {},
            .events = nullptr,
        });
        return *service;
    }

    // The shared pointer keeps an old session readable after a restart, so tests can compare its
    // pid and id with those of the next one.
    std::shared_ptr<const DesktopCoreSession> session() const { return service->lifecycle().state().session; }

    // Only the arrival of an answer counts here; its value is not looked at.
    bool answersOverThePipe() {
        const std::optional<CoreResult> answer = await(service->invokeMethod(CoreMethod::getIsInit));
        return answer.has_value();
    }

    std::unique_ptr<LogCapture> logs;
    QString helperPath;
    QString corePath;
    QString runtimeDir;
    // Declared before the service, so the service is destroyed first even when TearDown has not
    // reset it.
    QProcess helper;
    std::unique_ptr<CoreService> service;
};

// Walks one service through three sessions: helper, helper again, then direct. Each session is
// held on to so that the next one can be compared with it.
TEST_F(HelperEndToEndTest, LifecycleRunsTheCoreThroughTheHelperAndFallsBackWhenTheDigestDiffers) {
    ASSERT_TRUE(shippedDigest()) << "the build writes manifest.json beside the application";
    auto client = makeClient(shippedDigest);
    ASSERT_EQ(await(client->readiness()), HelperReadiness::ready);
    CoreService &core = makeService(client);

    await(core.start().result());
    ASSERT_EQ(core.lifecycle().state().phase, DesktopCorePhase::running);
    const auto first = session();
    EXPECT_EQ(first->owner(), CoreProcessOwner::helper);
    EXPECT_EQ(parentOf(first->pid()), helper.processId()) << "the helper owns the core process";
    EXPECT_TRUE(answersOverThePipe());

    await(core.restart().result());
    const auto second = session();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->owner(), CoreProcessOwner::helper);
    EXPECT_NE(second->sessionId, first->sessionId);
    EXPECT_NE(second->pid(), first->pid());
    // The old process may end a little after the restart reports success, so the check waits for
    // it instead of looking once.
    EXPECT_TRUE(spinUntil([&] { return !isProcessAlive(first->pid()); }));
    EXPECT_TRUE(answersOverThePipe());

    // The core beside the helper no longer matches the helper's digest: the
    // helper refuses to start it, and the core is started directly. (The
    // running core's file cannot be written: the new one replaces it.)
    QByteArray tampered = readFile(corePath) + "tampered";
    const QString replacement = writeFile(QStringLiteral("VeltrinCore.new"), tampered);
    // Takes over the permissions, the executable bit among them, so that the changed content is
    // the only difference the helper meets.
    QFile::setPermissions(replacement, QFile::permissions(corePath));
    // POSIX rename replaces an existing target in one step, while QFile::rename refuses to. The
    // running core keeps the old file open under its inode.
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(corePath).constData()), 0);
    await(core.restart().result());
    const auto third = session();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->owner(), CoreProcessOwner::direct);
    // A direct start makes the core a child of this test process, where the two sessions before
    // were children of the helper.
    EXPECT_EQ(parentOf(third->pid()), qint64(::getpid()));
    EXPECT_TRUE(logs->contains(
        QStringLiteral("Helper could not start the Core (HelperException(coreVerificationFailed"), LogLevel::warning));
    // The helper's earlier core must end as well, although its successor was started by another
    // launcher.
    EXPECT_TRUE(spinUntil([&] { return !isProcessAlive(second->pid()); }));
    EXPECT_TRUE(answersOverThePipe());
}

TEST_F(HelperEndToEndTest, ADigestTheHelperDoesNotKnowStartsTheCoreDirectly) {
    // 64 characters is the length of a SHA-256 in hex, so the helper gets a digest of the right
    // form that is just not its own.
    auto client = makeClient([] { return std::optional<QString>(QString(64, u'0')); });
    EXPECT_EQ(await(client->readiness()), HelperReadiness::coreMismatch);
    CoreService &core = makeService(client);
    await(core.start().result());
    ASSERT_TRUE(session());
    // Here the resolver chooses the direct launcher from the readiness alone; no start through the
    // helper has to fail first, unlike after the altered core above.
    EXPECT_EQ(session()->owner(), CoreProcessOwner::direct);
    EXPECT_TRUE(answersOverThePipe());
}

TEST_F(HelperEndToEndTest, HelperRefusesAPipeOutsideTheOwnersPrivateDirectory) {
    auto client = makeClient(shippedDigest);
    const QString session = QString(32, u'a');
    // Three ways out of the private directory: an absolute path elsewhere, a path that begins in
    // the right place and climbs out with "..", and a path that is not absolute.
    for (const QString &address : {QStringLiteral("/tmp/VeltrinCore_") + session,
                                   root() + QStringLiteral("/../VeltrinCore_") + session, QStringLiteral("relative")}) {
        SCOPED_TRACE(address.toStdString());
        try {
            await(client->start(address, session));
            // Records the failure without ending the test, so the remaining addresses are still
            // tried.
            ADD_FAILURE() << "started";
        } catch (const HelperException &e) {
            EXPECT_EQ(e.code(), "invalidRequest");
        }
    }
}

} // namespace
} // namespace veltrin::test

// The helper launcher, its lease, the fallback to a direct start and the
// resolver, against a scripted helper on loopback; the liveness probe and
// the launch-policy helpers as pure functions.
#include "tests/helper_client/client_fixture.h"
#include "tests/support/json_text.h"
#include "veltrin/core/core_lifecycle.h"
#include "veltrin/core/helper_launch.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrin::test {
namespace {

// A launcher that records its starts and hands out leases of nothing.
class RecordingLauncher : public CoreProcessLauncher {
public:
    // A lease without a process behind it: the pid is a filler, and stop reports success without
    // signalling anything. Its owner is direct, which lets a test tell from the lease alone which
    // launcher answered.
    class Lease : public CoreProcessLease {
    public:
        explicit Lease(QString sessionId) : sessionId_(std::move(sessionId)) {}
        QString sessionId() const override { return sessionId_; }
        qint64 pid() const override { return 1; }
        CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
        QCoro::Task<CoreProcessStopResult> stop() override { co_return CoreProcessStopResult{true, true}; }

    private:
        QString sessionId_;
    };

    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override {
        starts.append({pipeName, sessionId});
        // Declared with the base type, so that co_return hands over exactly the pointer type the
        // task promises.
        std::shared_ptr<CoreProcessLease> lease = std::make_shared<Lease>(sessionId);
        co_return lease;
    }

    // Pairs of pipe name and session id, in the order of the calls.
    QList<QPair<QString, QString>> starts;
};

// Unescaped this reads \\.\pipe\VeltrinCore_ followed by the session id. helperCoreAddress turns
// it into a socket path with the same last part.
const QString kPipe = QStringLiteral("\\\\.\\pipe\\VeltrinCore_") + kSession;

// The server's script reads the three answer members afresh at each request, so a test can change
// an answer between two calls, even for a client that already exists. The answers are declared
// before the server, so they are there before it and outlive it.
class LaunchPolicyTest : public HelperClientTest {
protected:
    // The helper's answers by route; none stays silent.
    std::optional<QByteArray> pingAnswer = readyPing();
    // The default is a success that names the test's session and pid 4242, the number the lease
    // checks below look for.
    std::optional<QByteArray> startAnswer =
        jsonAnswer(200, R"({"sessionId":")" + kSession.toUtf8() + R"(","pid":4242})");
    std::optional<QByteArray> stopAnswer =
        jsonAnswer(200, R"({"sessionId":")" + kSession.toUtf8() + R"(","stopped":true})");

    // The ping is matched by its beginning because its target may carry a query; the start must
    // match exactly. Whatever else arrives gets the stop answer.
    ScriptedHttpServer server{[this](const ScriptedRequest &request) -> std::optional<QByteArray> {
        if (request.target.startsWith("/ping"))
            return pingAnswer;
        if (request.target == "/start")
            return startAnswer;
        return stopAnswer;
    }};

    // Cuts each target at its first question mark, so "/ping?a=b" is listed as "/ping" and tests
    // need not know the query.
    QStringList routes() const {
        QStringList out;
        for (const ScriptedRequest &r : server.requests)
            out.append(
                QString::fromUtf8(r.target.left(r.target.indexOf('?') < 0 ? r.target.size() : r.target.indexOf('?'))));
        return out;
    }

    // Each call makes a new client for the same server, so the recorded requests of several
    // clients add up in one list.
    std::shared_ptr<HelperClient> client() { return std::make_shared<HelperClient>(options(server.port())); }

    std::shared_ptr<RecordingLauncher> direct = std::make_shared<RecordingLauncher>();
};

// The same resolver is asked twice, first while the helper refuses the digest and then while it is
// ready, so its choice must follow the current readiness and not an earlier one.
TEST_F(LaunchPolicyTest, ResolverUsesTheHelperOnlyWhenReady) {
    auto helperClient = client();
    auto helper = std::make_shared<HelperLauncher>(helperClient);
    HelperLauncherResolver resolver(direct, helper, [helperClient] { return helperClient->readiness(); });

    pingAnswer =
        httpAnswer(409, R"({"code":"coreSha256Mismatch","message":"m"})", {{"x-orbelith-helper-protocol", "8"}});
    std::shared_ptr<CoreProcessLauncher> launcher = await(resolver.resolve());
    // The direct launcher itself is returned, with no fallback wrapped around it.
    EXPECT_EQ(launcher, direct);
    std::shared_ptr<CoreProcessLease> lease = await(launcher->start(kPipe, kSession));
    EXPECT_EQ(direct->starts.size(), 1);
    // One ping and nothing more: the direct start sent no request to the helper.
    EXPECT_EQ(routes(), QStringList{QStringLiteral("/ping")});

    pingAnswer = readyPing();
    launcher = await(resolver.resolve());
    // A ready helper is still wrapped, because its start can fail after a good ping.
    ASSERT_TRUE(std::dynamic_pointer_cast<FallbackCoreLauncher>(launcher));
    lease = await(launcher->start(kPipe, kSession));
    EXPECT_EQ(lease->owner(), CoreProcessOwner::helper);
    EXPECT_EQ(lease->pid(), 4242);
    EXPECT_EQ(lease->sessionId(), kSession);
    // Still the single start from the first half, so the second went through the helper alone.
    EXPECT_EQ(direct->starts.size(), 1);
    // The core finds the pipe by its socket path.
    const Json body = veltrin::test::parse(server.requests.last().body);
    // The last request is the start. It carries the socket path, not the pipe name the launcher
    // was given.
    EXPECT_EQ(QString::fromStdString(body["address"].get<std::string>()), helperCoreAddress(kPipe));
    EXPECT_TRUE(helperCoreAddress(kPipe).startsWith('/'));
    EXPECT_TRUE(helperCoreAddress(kPipe).endsWith(QStringLiteral("/VeltrinCore_") + kSession));
}

TEST_F(LaunchPolicyTest, HelperThatCannotVerifyOrLaunchFallsBackToADirectStart) {
    // Both codes mean that the helper could not bring the core up, and these are the two cases in
    // which a direct start takes over.
    for (const QByteArray code : {"coreVerificationFailed", "processLaunchFailed"}) {
        SCOPED_TRACE(code.toStdString());
        direct->starts.clear();
        logs->clear();
        // The two refusals arrive with different statuses, 409 and 500, and must lead to the same
        // fallback.
        startAnswer = jsonAnswer(code == "coreVerificationFailed" ? 409 : 500,
                                 R"({"code":")" + code + R"(","message":"Core executable SHA256 mismatch"})");
        FallbackCoreLauncher launcher(std::make_shared<HelperLauncher>(client()), direct);
        std::shared_ptr<CoreProcessLease> lease = await(launcher.start(kPipe, kSession));
        EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);
        ASSERT_EQ(direct->starts.size(), 1);
        // The fallback passes on the same pipe and session, so the application can wait for the
        // core where it already expects it.
        EXPECT_EQ(direct->starts.first(), qMakePair(kPipe, kSession));
        // The third part of the exception's text is its details; this answer has none, so it reads
        // null.
        EXPECT_TRUE(
            logs->contains(QStringLiteral("Helper could not start the Core (HelperException(") + code +
                               QStringLiteral(", Core executable SHA256 mismatch, null)); falling back to direct Core"),
                           LogLevel::warning));
        // The helper was asked to release the session before the fallback.
        EXPECT_EQ(routes().mid(routes().size() - 2), (QStringList{QStringLiteral("/start"), QStringLiteral("/stop")}));
    }

    // Any other refusal passes on, without a direct start.
    direct->starts.clear();
    // A helper that is shutting down says nothing about the core itself, so the caller must see
    // this failure.
    startAnswer = jsonAnswer(503, R"({"code":"helperStopping","message":"the Helper is shutting down"})");
    FallbackCoreLauncher launcher(std::make_shared<HelperLauncher>(client()), direct);
    const auto failure = failureOf(launcher.start(kPipe, kSession));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), "helperStopping");
    EXPECT_TRUE(direct->starts.isEmpty());
}

// After a time-out the client cannot know whether the helper has started the core. The launcher
// therefore asks for a stop of that session before it reports the failure, or a core could be left
// running without a lease.
TEST_F(LaunchPolicyTest, StartThatTimesOutReleasesTheSessionFirst) {
    startAnswer = std::nullopt; // the client gives up after its receive time-out
    HelperLauncher launcher(client());
    const auto failure = failureOf(launcher.start(kPipe, kSession));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), "transportError");
    EXPECT_EQ(routes(), (QStringList{QStringLiteral("/start"), QStringLiteral("/stop")}));
    // The last request is the stop, and it must name the session whose start was given up.
    EXPECT_EQ(veltrin::test::parse(server.requests.last().body)["sessionId"], kSession.toStdString());

    // When the release fails too, it is only logged.
    stopAnswer = std::nullopt;
    // With both routes silent, the caller still gets the failure of the start; that of the release
    // must not replace it.
    const auto again = failureOf(launcher.start(kPipe, kSession));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message(), "Helper start request failed");
    EXPECT_TRUE(logs->contains(QStringLiteral("Failed to release Helper session ") + kSession +
                                   QStringLiteral(" after a start failure: "),
                               LogLevel::warning));
}

// A lease decides from two sources: the helper's answer and, when the helper cannot be reached, a
// probe of the pid. The steps below go through the combinations.
TEST_F(LaunchPolicyTest, LeaseStop) {
    bool alive = true;
    // Each call gives a fresh lease with nothing remembered. The probe reads `alive` by reference,
    // so changing the variable also affects leases made earlier.
    const auto lease = [&] {
        return std::make_shared<HelperCoreLease>(kSession, 4242, client(), [&alive](qint64) { return alive; });
    };
    const QByteArray session = kSession.toUtf8();

    auto stopped = lease();
    EXPECT_EQ(await(stopped->stop()), (CoreProcessStopResult{.signalled = true, .exited = true}));
    // Taken between the two stops; an unchanged count afterwards shows that the second one sent
    // nothing.
    const int requests = server.requests.size();
    EXPECT_EQ(await(stopped->stop()), (CoreProcessStopResult{.signalled = true, .exited = true}));
    EXPECT_EQ(server.requests.size(), requests) << "a successful stop is answered from memory";

    stopAnswer = jsonAnswer(200, R"({"sessionId":")" + session + R"(","stopped":false,"reason":"notRunning"})");
    // A core that was not running counts as exited but not as signalled, and this is no failure.
    EXPECT_EQ(await(lease()->stop()), (CoreProcessStopResult{.signalled = false, .exited = true}));

    // The helper refuses: the failure passes on, and a later call asks again.
    stopAnswer = jsonAnswer(409, R"({"sessionId":")" + session + R"(","stopped":false,"reason":"sessionMismatch"})");
    // The same lease is used for both calls, which shows that a refusal is not remembered the way
    // a success is.
    auto refused = lease();
    auto failure = failureOf(refused->stop());
    ASSERT_TRUE(failure);
    // The reason in the helper's answer becomes the code of the exception.
    EXPECT_EQ(failure->code(), "sessionMismatch");
    stopAnswer = jsonAnswer(200, R"({"sessionId":")" + session + R"(","stopped":true})");
    EXPECT_EQ(await(refused->stop()), (CoreProcessStopResult{.signalled = true, .exited = true}));

    // The helper cannot be reached: released only when the core is gone.
    stopAnswer = std::nullopt;
    auto unreachable = lease();
    // Silence from the helper while the core lives must stay a failure, since nothing shows that
    // the core has ended.
    failure = failureOf(unreachable->stop());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), "transportError");
    alive = false;
    // The same lease with a dead pid: the session counts as ended, and signalled stays false
    // because nobody stopped the core.
    EXPECT_EQ(await(unreachable->stop()), (CoreProcessStopResult{.signalled = false, .exited = true}));
    EXPECT_TRUE(logs->contains(QStringLiteral("Helper is unreachable and Core 4242 has already exited; session ") +
                                   kSession + QStringLiteral(" is released"),
                               LogLevel::warning));

    // No published port counts as unreachable too.
    HelperClientOptions none = options(std::nullopt);
    // Without a port there is nowhere to send the stop, so the probe alone decides.
    auto goneLease = std::make_shared<HelperCoreLease>(kSession, 4242, std::make_shared<HelperClient>(none),
                                                       [](qint64) { return false; });
    EXPECT_EQ(await(goneLease->stop()), (CoreProcessStopResult{.signalled = false, .exited = true}));
}

TEST(ProcessAliveTest, LiveDeadZombieAndInvalid) {
    // To kill(), zero and negative numbers mean process groups, so the probe must turn them away
    // and not take them for a process.
    EXPECT_FALSE(isProcessAlive(0));
    EXPECT_FALSE(isProcessAlive(-5));
    EXPECT_TRUE(isProcessAlive(::getpid()));
    const pid_t child = ::fork();
    // The child only waits to be killed. Should pause return, _exit ends it without running the
    // test program's exit handlers or the rest of this test.
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_TRUE(isProcessAlive(child));
    ::kill(child, SIGKILL);
    // Not yet reaped: a zombie has ended.
    siginfo_t info{};
    ::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT);
    // WNOWAIT leaves the zombie in place, so the pid still exists at this point. A probe that only
    // asked whether the pid can be signalled would call it alive.
    EXPECT_FALSE(isProcessAlive(child));
    ::waitpid(child, nullptr, 0);
    // Now the child has been reaped and its pid is gone altogether.
    EXPECT_FALSE(isProcessAlive(child));
    // One more than a pid_t can hold: a plain cast would turn it into another number, so the range
    // has to be checked first.
    EXPECT_FALSE(isProcessAlive(qint64(std::numeric_limits<pid_t>::max()) + 1));
}

TEST(LaunchPolicyCodesTest, OsErrorsAndPolicyBlockedLaunches) {
    // Builds the error as an exception pointer, the form in which launchOsError takes it.
    const auto helperFailure = [](const char *code, const char *message, std::optional<Json> details = std::nullopt) {
        return std::make_exception_ptr(
            HelperException(QString::fromLatin1(code), QString::fromLatin1(message), details));
    };
    // Puts the helper's error one level down as the cause of a lifecycle failure, so the lookup
    // has to go through the wrapper to find the number.
    const auto wrapped = [](std::exception_ptr cause) {
        DesktopCoreFailure failure;
        failure.code = QStringLiteral("launch_failed");
        failure.cause = std::move(cause);
        return std::make_exception_ptr(failure);
    };
    // `code` is the number expected from launchOsError, empty where none may be found; `blocked`
    // is the verdict expected from isPolicyBlockedLaunch.
    struct Case {
        const char *name;
        std::exception_ptr error;
        std::optional<int> code;
        bool blocked;
    };
    // The details win over the message: "x (os error 5)" with osError 577 gives 577. Details must
    // hold a number, so the string "1260" is ignored, and no number is taken from another helper
    // code or from a foreign exception. Among the numbers found, 1260, 577 and 225 count as
    // blocked, while 5 is reported but does not.
    const QList<Case> cases = {
        {"message code",
         helperFailure("processLaunchFailed", "This program is blocked by group policy. (os error 1260)"), 1260, true},
        {"wrapped", wrapped(helperFailure("processLaunchFailed", "blocked (os error 1260)")), 1260, true},
        {"details first", helperFailure("processLaunchFailed", "x (os error 5)", Json({{"osError", 577}})), 577, true},
        {"virus", helperFailure("processLaunchFailed", "", Json({{"osError", 225}})), 225, true},
        {"other code", helperFailure("processLaunchFailed", "Access is denied. (os error 5)"), 5, false},
        {"details not a number", helperFailure("processLaunchFailed", "no code", Json({{"osError", "1260"}})),
         std::nullopt, false},
        {"other helper code", helperFailure("coreVerificationFailed", "(os error 1260)"), std::nullopt, false},
        {"other error", std::make_exception_ptr(std::runtime_error("os error 1260")), std::nullopt, false},
        {"no cause", wrapped(nullptr), std::nullopt, false},
        {"nothing", nullptr, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launchOsError(c.error), c.code);
        EXPECT_EQ(isPolicyBlockedLaunch(c.error), c.blocked);
    }
}

TEST(LaunchPolicyCodesTest, SmartAppControlState) {
    // Three values have a meaning; another number and a missing value both become unknown, so
    // neither is taken for off.
    EXPECT_EQ(smartAppControlStateOf(0u), SmartAppControlState::off);
    EXPECT_EQ(smartAppControlStateOf(1u), SmartAppControlState::on);
    EXPECT_EQ(smartAppControlStateOf(2u), SmartAppControlState::evaluation);
    EXPECT_EQ(smartAppControlStateOf(3u), SmartAppControlState::unknown);
    EXPECT_EQ(smartAppControlStateOf(std::nullopt), SmartAppControlState::unknown);
    // Where these tests run there is no such state to read, and the real reader answers unknown.
    EXPECT_EQ(readSmartAppControlState(), SmartAppControlState::unknown);
    // The reader is a replaceable global, so the original is kept and put back; otherwise later
    // tests in this process would get the fake state.
    const auto saved = smartAppControlStateReader;
    smartAppControlStateReader = [] { return SmartAppControlState::on; };
    EXPECT_EQ(smartAppControlStateReader(), SmartAppControlState::on);
    smartAppControlStateReader = saved;
}

} // namespace
} // namespace veltrin::test

// The client against the stand-in core, a real child process on the real
// pipe served by libnimbrel.
#include "core_fixture.h"
#include "tests/support/stand_in_calls.h"
#include "tests/support/stand_in_delay.h"
#include "veltrin/core/spill_files.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

class RpcEndToEndTest : public CoreTest {};

TEST_F(RpcEndToEndTest, CallsAreAnsweredAndMatchedById) {
    connectCore();
    initCore();
    EXPECT_EQ(await(client_->invokeAs<bool>(CoreMethod::getIsInit)), std::optional<bool>(true));
    EXPECT_EQ(await(client_->invokeAs<QString>(CoreMethod::getCoreVersion)),
              std::optional<QString>(QStringLiteral("v1.19.0-stand-in")));

    auto proxies = await(client_->invoke(CoreMethod::getProxies, std::nullopt, std::nullopt, CoreResultKind::object));
    ASSERT_TRUE(proxies);
    EXPECT_EQ(proxies->value["proxies"]["Proxy"]["now"], "DIRECT-A");

    Json change = {{"group-name", "Proxy"}, {"proxy-name", "DIRECT-B"}};
    auto changed = await(client_->invoke(CoreMethod::changeProxy, change));
    ASSERT_TRUE(changed);
    // Compared as a whole object, so an added or a missing field fails as well.
    EXPECT_EQ(changed->value, Json({{"message", ""}, {"changed", true}}));

    // A text answer: the empty text is the core's "applied".
    EXPECT_EQ(await(client_->invokeAs<QString>(CoreMethod::setupConfig, Json::object())),
              std::optional<QString>(QString()));
    auto traffic = await(client_->invoke(CoreMethod::getTraffic, Json(true)));
    EXPECT_EQ(traffic->value, Json({{"up", 1024}, {"down", 2048}}));
    EXPECT_EQ(await(client_->invokeAs<bool>(CoreMethod::closeConnections)), std::optional<bool>(true));
}

TEST_F(RpcEndToEndTest, ManyConcurrentCallsEachGetTheirOwnAnswer) {
    connectCore();
    initCore();
    QList<std::optional<CoreResult>> results;
    auto run = [&]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<std::optional<CoreResult>>> calls;
        // A task starts when it is created, so all 20 requests are made before the first answer is
        // awaited. Even calls expect true and odd ones a text, so an answer given to a
        // neighbouring call would show by its type.
        for (int i = 0; i < 20; ++i)
            calls.push_back(client_->invoke(i % 2 ? CoreMethod::getCoreVersion : CoreMethod::getIsInit));
        for (auto &c : calls)
            results.append(co_await c);
    };
    await(run());
    ASSERT_EQ(results.size(), 20);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(results[i]);
        if (i % 2)
            EXPECT_EQ(results[i]->value, "v1.19.0-stand-in");
        else
            EXPECT_EQ(results[i]->value, true);
    }
}

// Calls written from the event loop's thread at once and calls queued behind
// a large frame the core has not read yet go out in the order they were
// made, and each gets its own answer (the core echoes the name it was sent,
// and pushes an event before each answer).
TEST_F(RpcEndToEndTest, CallsQueuedBehindLargeFramesKeepTheirOrderAndAnswers) {
    const QString callLog = root() + QStringLiteral("/calls.jsonl");
    qputenv("VELTRIN_STAND_IN_CALL_LOG", callLog.toUtf8());
    connectCore();
    qunsetenv("VELTRIN_STAND_IN_CALL_LOG");
    initCore();
    constexpr int kCalls = 80;
    auto nameOf = [](int i) { return "p" + std::to_string(i); };
    QList<std::optional<CoreResult>> results;
    auto run = [&]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<std::optional<CoreResult>>> calls;
        for (int i = 0; i < kCalls; ++i) {
            // Every twentieth call is larger than the socket holds.
            const std::string url = i % 20 == 3 ? std::string(300 << 10, char('a' + i % 26)) : "https://probe.test/";
            // Calls 3, 23, 43 and 63 carry 300 << 10 = 307,200 bytes of one repeated letter; the
            // others are small and have to queue behind them.
            Json args = {{"proxy-name", nameOf(i)}, {"timeout", 5000}, {"test-url", url}};
            calls.push_back(client_->invoke(CoreMethod::asyncTestDelay, args, 60s));
            // Now and then wait for an answer to a call made after all of
            // these, so that the calls after it find the queue drained and
            // are written at once again.
            if (i % 40 == 39) {
                // Reached at i = 39 and i = 79. Only the first of these has calls after it, 40 to
                // 79, which then start from a drained queue.
                auto pendingInvoke = client_->invoke(CoreMethod::getIsInit);
                co_await pendingInvoke;
            }
        }
        // Awaited in the order of the calls, so results[i] belongs to call i whatever order the
        // answers arrive in.
        for (auto &c : calls)
            results.append(co_await c);
    };
    await(run());
    ASSERT_EQ(results.size(), kCalls);
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_TRUE(results[i]) << i;
        EXPECT_EQ(results[i]->value["name"], nameOf(i)) << i;
    }
    // The filter leaves out the getIsInit calls made in between, so the list holds exactly the 80
    // calls and index i is call i.
    QList<Json> received = standInCalls(callLog, QStringLiteral("asyncTestDelay"));
    ASSERT_EQ(received.size(), kCalls);
    for (int i = 0; i < kCalls; ++i)
        EXPECT_EQ(received[i]["arguments"]["proxy-name"], nameOf(i)) << i;
}

TEST_F(RpcEndToEndTest, TheCoresErrorObjectBecomesTheException) {
    connectCore(R"({"methods":{"updateConfig":{"action":"error","code":"rule_set_empty","message":"empty",
                  "details":{"name":"ads"}}}})");
    // Code, message and details have to reach the caller as the core sent them, without being
    // wrapped in a transport error.
    auto error = coreErrorOf([&] { await(client_->invoke(CoreMethod::updateConfig, Json::object())); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "rule_set_empty");
    EXPECT_EQ(error->message(), "empty");
    EXPECT_EQ(error->details(), std::optional<Json>(Json({{"name", "ads"}})));
}

TEST_F(RpcEndToEndTest, AResultOfTheWrongTypeFailsAsUnusable) {
    connectCore();
    initCore();
    // The core answers properly, but with a text where a bool is asked for. The failed conversion
    // is reported as a transport error that names the method, so a caller has one exception type
    // to catch.
    auto error = coreErrorOf([&] { await(client_->invokeAs<bool>(CoreMethod::getCoreVersion)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "transport_error");
    EXPECT_EQ(error->message(), "Unable to send getCoreVersion to Core");
}

TEST_F(RpcEndToEndTest, SpilledAnswerIsReadConvertedAndDeleted) {
    connectCore(R"({"connections":250,"spillThreshold":100})");
    initCore();
    auto result = await(client_->invoke(CoreMethod::getConnections));
    ASSERT_TRUE(result);
    // 250 connections are more than the threshold of 100, so the answer travels in a file. The
    // client has already turned it into a list, which is found in converted and not in value.
    auto list = convertedResult<CoreMethod::getConnections>(result->converted);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 250);
    // A common site, sent by the built-in configuration's last rule through its selection.
    EXPECT_EQ((*list)[7].metadata().host(), "chat.example.net");
    EXPECT_EQ((*list)[7].chains(), QStringList({QStringLiteral("DIRECT-A"), QStringLiteral("Proxy")}));
    EXPECT_EQ((*list)[7].upload(), 7 * 1024);
    // The file must be gone by the time the caller has its result; the caller does not delete it.
    EXPECT_TRUE(QDir(spillDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(RpcEndToEndTest, SmallConnectionListsTravelThroughThePipe) {
    connectCore(R"({"connections":2})");
    initCore();
    auto result = await(client_->invoke(CoreMethod::getConnections));
    ASSERT_TRUE(result);
    // An answer through the pipe leaves converted empty and is read from value, so code that asks
    // for connections has to handle both forms.
    EXPECT_FALSE(result->converted);
    EXPECT_EQ(result->value["connections"].size(), 2u);
}

TEST_F(RpcEndToEndTest, BuiltProfileIsASpilledTextReadOnceAndDeleted) {
    connectCore();
    initCore();
    Json base = {{"path", "/profiles/1.yaml"}, {"overlay", "mode: global"}};
    auto path = await(client_->invokeAs<QString>(CoreMethod::buildProfile, base));
    ASSERT_TRUE(path);
    // For this method the client hands over the path itself and leaves the file in place; reading
    // it is the caller's part.
    EXPECT_TRUE(isSpilledPath(*path));
    // Reading also deletes the file, so a path is good for one read and the text has to be kept if
    // it is needed again.
    QString text = await(readSpilledText(*path));
    EXPECT_TRUE(text.startsWith(QStringLiteral("# built by the stand-in core\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("mode: global")));
    EXPECT_FALSE(QFileInfo::exists(*path));
}

TEST_F(RpcEndToEndTest, PushedEventsReachListenersInOrder) {
    RecordingListener first, second;
    // Both listeners are registered before a core connects, so that no event can be missed.
    first.listenTo();
    second.listenTo();
    connectCore(R"({"logLines":4})");
    initCore();
    await(client_->invoke(CoreMethod::startLog));
    Json delayArgs = {{"proxy-name", "DIRECT-A"}, {"timeout", 5000}, {"test-url", "https://probe.test/"}};
    auto delay = await(client_->invoke(CoreMethod::asyncTestDelay, delayArgs, 30s));
    ASSERT_TRUE(delay);
    // The expected delay is worked out from the name by a shared helper, so no figure has to be
    // kept in step here.
    EXPECT_EQ(delay->value["value"], standin::delayOfName("DIRECT-A"));
    // Four log lines and one delay event make five. The answer to the call does not prove that the
    // events have been delivered, so they are waited for separately.
    ASSERT_TRUE(spinUntil([&] { return second.seen.size() >= 5; }));
    const QStringList expected{"log", "log", "log", "log", "delay"};
    EXPECT_EQ(first.seen, expected);
    EXPECT_EQ(second.seen, expected);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(first.payloads[i]["Payload"], "stand-in log line " + std::to_string(i + 1));
    EXPECT_EQ(first.payloads[4]["name"], "DIRECT-A");
}

TEST_F(RpcEndToEndTest, EventCallsWithIdsAreNeverAnsweredAndTouchNoCall) {
    // An event call carrying the id of the next request must not settle it.
    RecordingListener listener;
    listener.listenTo();
    connectCore(R"({"onConnect":[{"id":"1","method":"message","arguments":[
        {"type":"loaded","data":"ads"},"text",7,{"type":"bogus","data":1},{"type":"tunFailed","data":{"x":1}}]}]})");
    auto first = await(client_->invokeAs<bool>(CoreMethod::getIsInit));
    EXPECT_EQ(first, std::optional<bool>(false));
    ASSERT_TRUE(spinUntil([&] { return listener.seen.size() >= 2; }));
    // Of the five arguments the text, the number and the unknown type give no event, and they do
    // not stop the usable one after them. A single line is logged for the whole call.
    EXPECT_EQ(listener.seen, QStringList({"loaded", "tunFailed"}));
    EXPECT_EQ(logs_->count(QStringLiteral("Unable to parse Core event: ")), 1);
}

// ------------------------------------------------------------ misbehaviour

TEST_F(RpcEndToEndTest, PendingCallsFailWhenTheCoreDisconnects) {
    connectCore(R"({"methods":{"getProxies":{"action":"never"},"getTraffic":{"action":"never"},
                  "forceGc":{"action":"disconnect"}}})");
    std::optional<CoreMethodException> errors[3];
    auto run = [&]() -> QCoro::Task<void> {
        // Each call catches its own exception. Otherwise the first co_await below would throw and
        // the other two slots would stay empty.
        auto call = [&](CoreMethod m, int slot) -> QCoro::Task<void> {
            try {
                auto pendingInvoke = client_->invoke(m);
                co_await pendingInvoke;
            } catch (const CoreMethodException &e) {
                errors[slot] = e;
            }
        };
        auto a = call(CoreMethod::getProxies, 0);
        auto b = call(CoreMethod::getTraffic, 1);
        // Made last on purpose: this call makes the core hang up, and the other two have to be
        // waiting by then.
        auto c = call(CoreMethod::forceGc, 2);
        co_await a;
        co_await b;
        co_await c;
    };
    await(run());
    for (auto &e : errors) {
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code(), "transport_disconnected");
        EXPECT_EQ(e->message(), "Core transport disconnected");
        EXPECT_TRUE(e->isCoreUnavailable());
    }
    // Losing the core does not close the pipe: the binding is back in the state in which the next
    // core can connect.
    EXPECT_EQ(binding_->state(), DesktopTransportState::ready);

    // A call made now waits for the next core.
    connectCore();
    EXPECT_EQ(await(client_->invokeAs<bool>(CoreMethod::getIsInit)), std::optional<bool>(false));
}

TEST_F(RpcEndToEndTest, LateAnswerAfterTheDeadlineIsDroppedWithAWarning) {
    connectCore(R"({"methods":{"getProxies":{"action":"delay","delayMs":700,"once":true}}})");
    // Only the first getProxies is delayed, by 700 ms, so this call gives up at 200 ms with its
    // answer still to come.
    auto result = await(client_->invoke(CoreMethod::getProxies, std::nullopt, 200ms));
    // Running out of time gives an empty result and no exception; exceptions stand for errors and
    // lost connections.
    EXPECT_FALSE(result);
    bool warned = false;
    for (const Log &l : logs_->records()) {
        QRegularExpression re(QStringLiteral("Core method getProxies timed out after (\\d+)ms$"));
        auto m = re.match(l.payload);
        if (m.hasMatch() && l.logLevel == LogLevel::warning) {
            warned = true;
            // The logged figure is the time really waited. It has to lie from 200 ms up to the 600
            // ms hard cap of this call, 3 x 200.
            EXPECT_GE(m.captured(1).toInt(), 200);
            EXPECT_LT(m.captured(1).toInt(), 600);
        }
    }
    EXPECT_TRUE(warned);
    // The late answer arrives, is dropped, and the next call still works.
    QElapsedTimer t;
    t.start();
    // The answer is due about 500 ms from here, so 700 ms passes it with room to spare. The loop
    // has to keep running meanwhile, or the answer would not be read at all.
    spinUntil([&] { return t.elapsed() > 700; }, 2s);
    auto next = await(client_->invoke(CoreMethod::getProxies));
    ASSERT_TRUE(next);
    EXPECT_TRUE(next->value.contains("all"));
    EXPECT_FALSE(logs_->contains(QStringLiteral("Failed to parse transport data")));
}

TEST_F(RpcEndToEndTest, LateSpilledAnswerDeletesItsFile) {
    connectCore(R"({"connections":150,"methods":{"getConnections":{"action":"delay","delayMs":500}}})");
    initCore();
    // The call gives up after 150 ms while the answer comes after 500 ms, so no caller is left to
    // take over the file.
    EXPECT_FALSE(await(client_->invoke(CoreMethod::getConnections, std::nullopt, 150ms)));
    // The core writes the file when it answers, late; dropping the answer
    // deletes it.
    QElapsedTimer t;
    t.start();
    // The answer is due about 350 ms from here; 900 ms leaves time for the file to be written,
    // reported and deleted.
    spinUntil([&] { return t.elapsed() > 900; }, 2s);
    EXPECT_TRUE(QDir(spillDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(RpcEndToEndTest, ACallWithoutACoreGivesUpAfterItsTimeOut) {
    // No core is started in this test, so the whole 300 ms go by in waiting for a connection. That
    // ends like an unanswered call: an empty result and a warning.
    auto result = await(client_->invoke(CoreMethod::getTraffic, Json(false), 300ms));
    EXPECT_FALSE(result);
    EXPECT_TRUE(logs_->contains(QStringLiteral("Core method getTraffic timed out after"), LogLevel::warning));
    // Time-out zero: never sent.
    EXPECT_FALSE(await(client_->invoke(CoreMethod::getTraffic, Json(false), 0ms)));
}

struct BadFrameCase {
    const char *name;
    // Used in the scenario and also as the name of the test, so it must be unique and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char *action;
    const char *log; // expected log text, or nullptr
};

class BadFrameTest : public CoreTest, public ::testing::WithParamInterface<BadFrameCase> {};

TEST_P(BadFrameTest, BadAnswersAffectNoCallAndTheCallTimesOut) {
    const BadFrameCase &c = GetParam();
    // The setting once limits the misbehaviour to the first getProxies, so the second one at the
    // end of the test gets a proper answer.
    connectCore(QStringLiteral(R"({"methods":{"getProxies":{"action":"%1","once":true}}})")
                    .arg(QLatin1String(c.action))
                    .toUtf8());
    // The bad frame must neither settle the call nor fail it, even if it was meant as its answer;
    // the call simply runs out its 400 ms.
    EXPECT_FALSE(await(client_->invoke(CoreMethod::getProxies, std::nullopt, 400ms)));
    // Where the case gives no text, the test demands nothing about an error line.
    if (c.log) {
        EXPECT_TRUE(logs_->contains(QLatin1String(c.log), LogLevel::error)) << c.name;
    }
    EXPECT_TRUE(logs_->contains(QStringLiteral("Core method getProxies timed out after")));
    // The connection is still usable.
    EXPECT_TRUE(await(client_->invoke(CoreMethod::getProxies)));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameTest,
    ::testing::Values(BadFrameCase{"numeric id", "numericId", "Failed to parse transport data: "},
                      BadFrameCase{"unknown id", "unknownId", nullptr}, BadFrameCase{"no id", "noId", nullptr},
                      BadFrameCase{"not an object", "nonObject",
                                   "Failed to parse transport data: Core transport data is not an object"},
                      BadFrameCase{"not UTF-8", "badUtf8", "Failed to parse transport data: "},
                      // 50,000 levels under "result", "error.details" or a pushed
                      // call's arguments: refused, costing only that frame.
                      BadFrameCase{"deep result", "deepResult", "nests deeper than 512 levels"},
                      BadFrameCase{"deep details", "deepDetails", "nests deeper than 512 levels"},
                      BadFrameCase{"deep arguments", "deepArguments", "nests deeper than 512 levels"}),
    [](const auto &info) { return std::string(info.param.action); });

TEST_F(RpcEndToEndTest, DuplicateAnswersSettleTheCallOnce) {
    connectCore(R"({"methods":{"getCoreVersion":{"action":"duplicate"}}})");
    EXPECT_EQ(await(client_->invokeAs<QString>(CoreMethod::getCoreVersion)),
              std::optional<QString>(QStringLiteral("v1.19.0-stand-in")));
    // The second copy of the version may arrive while this call is waiting. It must not settle it,
    // and finding no call for a copy is not a parse error either.
    EXPECT_EQ(await(client_->invokeAs<bool>(CoreMethod::getIsInit)), std::optional<bool>(false));
    EXPECT_FALSE(logs_->contains(QStringLiteral("Failed to parse transport data")));
}

TEST_F(RpcEndToEndTest, UnknownCallbackFromTheCoreIsLoggedAndDropped) {
    connectCore(R"({"methods":{"getIsInit":{"action":"callback"}}})");
    // The core makes a call of its own before answering. An unknown method costs only a warning,
    // and the pending call still gets its answer.
    EXPECT_EQ(await(client_->invokeAs<bool>(CoreMethod::getIsInit)), std::optional<bool>(false));
    EXPECT_TRUE(logs_->contains(QStringLiteral("Unknown core callback method: getTraffic"), LogLevel::warning));
}

TEST_F(RpcEndToEndTest, SpillOutsideTheDirectoryIsRefusedAndLeftInPlace) {
    for (const char *action : {"spillOutside", "spillNested"}) {
        SCOPED_TRACE(action);
        processes_.clear();
        connectCore(QStringLiteral(R"({"methods":{"getConfig":{"action":"%1"}}})").arg(QLatin1String(action)).toUtf8());
        initCore();
        const QString profile = writeFile(QStringLiteral("profile.yaml"), "mode: rule\n");
        auto error = coreErrorOf([&] { await(client_->invoke(CoreMethod::getConfig, Json(profile.toStdString()))); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), "spill_error");
        ASSERT_TRUE(
            error->message().startsWith(QStringLiteral("Core answered with a file outside its spill directory: ")));
        // The path is known only from the message, so it is cut out behind the fixed beginning.
        const QString path =
            error->message().mid(QStringLiteral("Core answered with a file outside its spill directory: ").size());
        // A spilled answer is normally deleted once read or dropped. A path outside the spill
        // directory is exempt, because a core could otherwise have any file removed by naming it.
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        // Let the stand-in go before the next round.
        await(binding_->replace(IpcCoreTransport::create(pipeName_)));
        // The replacement is a new transport that has not been opened, and the next round's core
        // needs an open pipe to connect to.
        await(binding_->open());
    }
}

TEST_F(RpcEndToEndTest, ACrashingCoreFailsThePendingCallAndSaysWhy) {
    // startCore instead of connectCore, because the process object is needed later for its exit
    // code and error output.
    QProcess *core = startCore(R"({"methods":{"getProxies":{"action":"crash","message":"runtime error: nil map"}}})");
    await(binding_->waitUntilConnected(10s));
    auto error = coreErrorOf([&] { await(client_->invoke(CoreMethod::getProxies)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "transport_disconnected");
    // The broken connection can be noticed before the process has ended, so its exit is waited for
    // before the exit code is read.
    ASSERT_TRUE(spinUntil([&] { return core->state() == QProcess::NotRunning; }));
    // A Go program that panics exits with 2. The reason is found only on the error output; the
    // failed call says no more than that the connection was lost.
    EXPECT_EQ(core->exitCode(), 2);
    EXPECT_TRUE(core->readAllStandardError().startsWith("panic: runtime error: nil map"));
}

TEST_F(RpcEndToEndTest, APeerThatIsNotTheLaunchedCoreIsRefused) {
    // The process that was launched as the core, and another one that
    // reaches the pipe instead.
    QProcess launched;
    // Any process that never touches the pipe will do; sleep merely provides a live pid that
    // differs from the connecting one.
    launched.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(launched.waitForStarted(5000));
    QProcess *impostor = startCore();
    TransportConnected connection = await(binding_->waitUntilConnected(10s));
    // The connection itself reports who is at the other end, and checkCorePeer compares this pid
    // with the launched one.
    ASSERT_EQ(connection.peerPid, std::optional<quint32>(quint32(impostor->processId())));
    try {
        checkCorePeer(connection, launched.processId());
        ADD_FAILURE() << "a foreign peer was accepted";
    } catch (const CoreStateError &e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Expected Core PID %1, connected %2").arg(launched.processId()).arg(impostor->processId()));
    }
    // Refusing it drops the connection: a fresh transport replaces the old.
    await(binding_->replace(IpcCoreTransport::create(pipeName_)));
    // The refused core is not killed by the test; it ends by itself once its connection is gone.
    EXPECT_TRUE(spinUntil([&] { return impostor->state() == QProcess::NotRunning; }));
    await(binding_->open());
    TransportConnected real = connectCore();
    EXPECT_NO_THROW(checkCorePeer(real, processes_.back()->processId()));
    // Ended and waited for here, since a QProcess must not be destroyed while its process still
    // runs.
    launched.kill();
    launched.waitForFinished(3000);
}

TEST_F(RpcEndToEndTest, CloseFailsPendingCallsAndRefusesNewOnes) {
    connectCore(R"({"methods":{"getProxies":{"action":"never"}}})");
    std::optional<CoreMethodException> pending;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            auto pendingInvoke = client_->invoke(CoreMethod::getProxies);
            co_await pendingInvoke;
        } catch (const CoreMethodException &e) {
            pending = e;
        }
    };
    auto task = run();
    // The condition is never true, so this just runs the loop for 100 ms and lets the call be sent
    // before the close.
    spinUntil([] { return false; }, 100ms);
    await(client_->close());
    ASSERT_TRUE(spinUntil([&] { return pending.has_value(); }));
    EXPECT_EQ(pending->message(), "Core RPC client is closed");
    // After close a new call fails at once with the same error; it does not wait for a core or for
    // its time-out.
    auto after = coreErrorOf([&] { await(client_->invoke(CoreMethod::getIsInit)); });
    ASSERT_TRUE(after);
    EXPECT_EQ(after->code(), "transport_disconnected");
    EXPECT_EQ(after->message(), "Core RPC client is closed");
}

// A client destroyed while its calls wait (for an answer, or for the core to
// connect), closed or not: each call ends with the closed error in a later
// step and touches nothing of the client after.
TEST_F(RpcEndToEndTest, CallsOfADestroyedClientEndWithoutTouchingIt) {
    struct Case {
        const char *name;
        bool coreConnected;
        bool closeFirst;
    };
    const Case cases[] = {
        {"waiting for the core to connect", false, false},
        {"waiting for an answer", true, false},
        {"closed and destroyed in one step", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round destroyed the client, while the binding and its connection live on in
        // the fixture.
        if (!client_)
            client_ = std::make_unique<CoreRpcClient>(*binding_);
        if (c.coreConnected && binding_->state() != DesktopTransportState::connected)
            connectCore(R"({"methods":{"getProxies":{"action":"never"}}})");
        if (!c.coreConnected) {
            ASSERT_NE(binding_->state(), DesktopTransportState::connected);
        }
        std::optional<CoreMethodException> ended;
        auto body = [&]() -> QCoro::Task<void> {
            try {
                // client_ is read before the coroutine is suspended, so the test's own code does
                // not touch the destroyed client when the call ends.
                co_await client_->invoke(CoreMethod::getProxies);
            } catch (const CoreMethodException &e) {
                ended = e;
            }
        };
        QCoro::Task<void> call = body();
        if (c.closeFirst) {
            // Not awaited: the task is dropped at the end of the block and the client is destroyed
            // before the loop runs again, so the close has no later step in which to finish its
            // work.
            QCoro::Task<void> closing = client_->close();
        }
        // Destroys the client while the call is suspended inside it. The call then has to end with
        // the closed error, or the coroutine would wait for ever.
        client_.reset();
        ASSERT_TRUE(spinUntil([&] { return ended.has_value(); }));
        EXPECT_EQ(ended->code(), "transport_disconnected");
        EXPECT_EQ(ended->message(), "Core RPC client is closed");
    }
}

} // namespace

// ------------------------------------------------------------ deadlines

TEST(RpcDeadlines, TheHardCapIsTheShorterOfThreeTimesAndThirtySecondsMore) {
    using std::chrono::microseconds;
    // The cases lie on both sides of 15 s, where the two rules meet: 3 x 15 and 15 + 30 both give
    // 45 s. Below it the triple is shorter, as 1 s gives 3 s; above it the sum is, as 20 s gives
    // 50 s and not 60 s. Zero stays zero.
    const struct {
        microseconds timeout, cap;
    } cases[] = {
        {0ms, 0ms}, {400ms, 1200ms}, {1s, 3s}, {15s, 45s}, {20s, 50s}, {180s, 210s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CoreRpcClient::hardCapFor(c.timeout), c.cap) << c.timeout.count();
    EXPECT_EQ(CoreRpcClient::kConnectionWait, 10s);
}

// Filled in by watchCall and polled by the test, so it has to outlive the call, as do the client
// and the clock passed along with it.
struct WatchedCall {
    bool done = false;
    bool answered = false;
    qint64 endedMs = 0;
};

// One call with the given time-out; records when it ended, in ms of `clock`.
QCoro::Task<void> watchCall(CoreRpcClient &client, std::chrono::milliseconds timeout, const QElapsedTimer &clock,
                            WatchedCall &out) {
    auto pendingInvoke = client.invoke(CoreMethod::getProxies, std::nullopt, timeout);
    std::optional<CoreResult> result = co_await pendingInvoke;
    out.answered = result.has_value();
    out.endedMs = clock.elapsed();
    // Set last, so that the other fields are final once a test sees it.
    out.done = true;
}

TEST_F(RpcEndToEndTest, WithoutAnyAnswerACallEndsAtItsIdleDeadline) {
    connectCore(R"({"methods":{"getProxies":{"action":"never"}}})");
    initCore();
    QElapsedTimer clock;
    clock.start();
    WatchedCall watched;
    auto call = watchCall(*client_, 400ms, clock, watched);
    ASSERT_TRUE(spinUntil([&] { return watched.done; }, 5s));
    EXPECT_FALSE(watched.answered);
    // The idle deadline (400 ms), well before the hard cap (1200 ms).
    EXPECT_GE(watched.endedMs, 390);
    // The lower bound allows for a timer that fires up to 10 ms early. The upper one stays below
    // 1200 ms, so a call ended only by the hard cap would fail here.
    EXPECT_LT(watched.endedMs, 1100);
}

TEST_F(RpcEndToEndTest, AnswersToOtherCallsKeepACallAliveUntilItsHardCap) {
    connectCore(R"({"methods":{"getProxies":{"action":"never"}}})");
    initCore();
    QElapsedTimer clock;
    clock.start();
    WatchedCall watched;
    auto call = watchCall(*client_, 400ms, clock, watched);
    // Another answer every ~100 ms: the core is busy, not gone, so the idle
    // deadline keeps moving; the hard cap (3 x 400 ms) ends the call.
    while (!watched.done && clock.elapsed() < 5000) {
        EXPECT_TRUE(await(client_->invoke(CoreMethod::getCoreVersion)));
        // Sets the pace of about 100 ms, well within the 400 ms idle time, and returns early once
        // the watched call has ended.
        spinUntil([&] { return watched.done; }, 100ms);
    }
    ASSERT_TRUE(watched.done);
    EXPECT_FALSE(watched.answered);
    // With an idle deadline that stood still the call would have ended near 400 ms. Lasting to
    // about 1200 ms shows that the other answers moved it and that the cap did not move.
    EXPECT_GE(watched.endedMs, 1190);
    EXPECT_LT(watched.endedMs, 2500);
    EXPECT_TRUE(logs_->contains(QStringLiteral("Core method getProxies timed out after"), LogLevel::warning));
}

TEST_F(RpcEndToEndTest, TheWaitForAConnectionIsCappedApartFromTheTimeOut) {
    // The cap is 10 s; a shorter one keeps the test fast. A long time-out
    // does not lengthen the wait for a core that never connects.
    client_->setConnectionWaitForTesting(300ms);
    QElapsedTimer clock;
    clock.start();
    WatchedCall watched;
    // By its time-out alone this call could wait 20 s, and its hard cap would be 50 s, so ending
    // within 2 s can only come from the shortened connection wait.
    auto call = watchCall(*client_, 20s, clock, watched);
    ASSERT_TRUE(spinUntil([&] { return watched.done; }, 5s));
    EXPECT_FALSE(watched.answered);
    EXPECT_GE(watched.endedMs, 290);
    EXPECT_LT(watched.endedMs, 2000);
    EXPECT_TRUE(logs_->contains(QStringLiteral("Core method getProxies timed out after"), LogLevel::warning));

    // A core that connects within the cap gets the call.
    client_->setConnectionWaitForTesting(5s);
    // startCore does not wait for the connection, so the call below is made without one. It is
    // held back and goes out when the core connects within the 5 s.
    startCore();
    EXPECT_TRUE(await(client_->invoke(CoreMethod::getProxies, std::nullopt, 20s)));
}

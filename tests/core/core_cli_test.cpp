/*
 * Tests the local command channel through which a second process asks a running application to
 * restart its core, first in process, then with the real binary. CoreCliTest runs a server on this
 * thread's event loop, reads port and token back from the endpoint file, and talks to it over a
 * raw socket or through the client function. These blocking clients go through offLoop, because
 * the server can answer only while this thread spins its loop. The restart callback obeys the
 * shared mode_, which is set before a request is sent. RestartCoreCommandTest launches the binary
 * in its own environment and reads core pids from its standard error.
 */
#include "tests/core/lifecycle_fixture.h"
#include "tests/support/json_text.h"
#include "tests/support/test_paths.h"
#include "veltrin/common/app_path.h"
#include "veltrin/core/core_cli.h"
#include "veltrin/core/core_controller.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>
#include <sys/stat.h>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Runs `work` on another thread while the loop keeps serving; gives its
// result.
template <typename F> auto offLoop(F work, std::chrono::milliseconds limit = 20s) {
    // The async launch policy forces a real thread; a deferred task would run inside get() on this
    // thread and block the very loop that has to serve it.
    auto future = std::async(std::launch::async, std::move(work));
    EXPECT_TRUE(spinUntil([&] { return future.wait_for(0ms) == std::future_status::ready; }, limit));
    // After a missed limit this still blocks until the work ends, so the limit marks the test as
    // failed but does not cut the work short. An exception thrown by the work is rethrown here.
    return future.get();
}

// Sends `request` to the port and gives every byte the other side wrote
// before it closed.
QByteArray exchangeWithCoreCli(quint16 port, QByteArray request) {
    return offLoop([port, request] {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        // A marker text instead of an empty result: tests of broken requests expect an empty
        // answer, and a failed connection must not pass for one.
        if (!socket.waitForConnected(3000))
            return QByteArray("<no connection>");
        socket.write(request);
        socket.waitForBytesWritten(3000);
        QByteArray answer;
        // Ends when the peer closes or when 10 seconds bring no data. That wait has to stay longer
        // than the server's own 3 second limit for a request line, or the silent case would end
        // before the server reacts.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            answer += socket.readAll();
        // Bytes that arrived together with the close are still buffered once the state has left
        // ConnectedState, so they are collected here.
        return answer + socket.readAll();
    });
}

class CoreCliTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        logs_ = std::make_unique<LogCapture>();
        // The directory has to exist before the server writes its endpoint file into it.
        QDir().mkpath(home());
        endpointPath_ = home() + QStringLiteral("/core-cli.json");
    }
    void TearDown() override {
        // The server goes first, since its callbacks capture this fixture; events still queued are
        // then run while the log capture is in place.
        server_.reset();
        drainEvents();
        logs_.reset();
        TempHomeTest::TearDown();
    }

    // Starts a server whose restart does what `mode_` says.
    void startServer() {
        server_ = std::make_unique<CoreCliServer>([this] { return endpointPath_; });
        // Contains co_return and is therefore a coroutine: the exception for "throw" is kept in
        // the task and rises where the server awaits it, not at the call. The captured pointer
        // lives in the lambda object, which must outlast a pending call.
        server_->start([this]() -> QCoro::Task<bool> {
            // Counted before the mode is looked at, so a restart that throws or reports false
            // still counts as one.
            ++restarts_;
            if (mode_ == QStringLiteral("throw"))
                throw CoreStateError(QStringLiteral("core is gone"));
            co_return mode_ == QStringLiteral("true");
        });
        ASSERT_TRUE(server_->isRunning());
        // Port and token are taken from the file, the same way a client process learns them.
        const Json endpoint = parse(readFile(endpointPath_).constData());
        port_ = quint16(endpoint["port"].get<int>());
        token_ = endpoint["token"].get<std::string>();
    }

    // dump() without an indent gives a single line and escapes line breaks inside texts, so the
    // appended newline is the only one and ends the request.
    QByteArray request(const Json &body) const { return QByteArray::fromStdString(body.dump()) + '\n'; }

    std::unique_ptr<LogCapture> logs_;
    QString endpointPath_;
    std::unique_ptr<CoreCliServer> server_;
    quint16 port_ = 0;
    std::string token_;
    // One of "true", "false" or "throw". It is read on each restart, so a test can change it while
    // the server keeps running.
    QString mode_ = QStringLiteral("true");
    int restarts_ = 0;
};

} // namespace

TEST_F(CoreCliTest, AnswersByRequest) {
    startServer();
    // The request is a function of the token, which is drawn when the server starts; the loop
    // below passes it in. The answer is given without its closing newline, and restarts is how
    // often the callback must have run.
    struct Case {
        const char *name;
        std::function<QByteArray(const std::string &token)> request;
        QString mode;
        QByteArray answer;
        int restarts;
    };
    auto body = [](Json j) { return QByteArray::fromStdString(j.dump()) + '\n'; };
    const Case cases[] = {
        {"restart",
         [&](auto t) {
             return body({{"token", t}, {"command", "restart-core"}});
         },
         "true", R"({"ok":true})", 1},
        {"restart, CR LF",
         [&](auto t) {
             // Takes off the newline that body added and ends the line with CR LF instead; the CR
             // must not spoil the JSON.
             return body({{"token", t}, {"command", "restart-core"}}).chopped(1) + "\r\n";
         },
         "true", R"({"ok":true})", 1},
        {"restart reports no success",
         [&](auto t) {
             return body({{"token", t}, {"command", "restart-core"}});
         },
         "false", R"({"ok":false})", 1},
        {"restart raises",
         [&](auto t) {
             return body({{"token", t}, {"command", "restart-core"}});
         },
         "throw", R"({"ok":false,"error":"core is gone"})", 1},
        {"other command",
         [&](auto t) {
             return body({{"token", t}, {"command", "stop"}});
         },
         "true", R"({"ok":false,"error":"unknown command stop"})", 0},
        {"null command",
         [&](auto t) {
             // A null command counts as present: it passes the token check and is named in the
             // error as its JSON text, while the text "stop" above appears without quotes.
             return body({{"token", t}, {"command", nullptr}});
         },
         "true", R"({"ok":false,"error":"unknown command null"})", 0},
        {"no command",
         [&](auto t) {
             // The token is right here, yet a request without a command key gets the same answer
             // as a wrong token.
             return body({{"token", t}});
         },
         "true", R"({"ok":false,"error":"unauthorized"})", 0},
        {"wrong token",
         [&](auto) {
             return body({{"token", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}, {"command", "restart-core"}});
         },
         "true", R"({"ok":false,"error":"unauthorized"})", 0},
        {"token prefix",
         [&](auto t) {
             // A token has 32 characters, so this sends all but the last one: a match on the
             // beginning must not be enough.
             return body({{"token", t.substr(0, 31)}, {"command", "restart-core"}});
         },
         "true", R"({"ok":false,"error":"unauthorized"})", 0},
        {"token not a text",
         [&](auto) {
             // A number in place of the text has to end as a plain refusal, not as a type error
             // that closes the connection without an answer.
             return body({{"token", 5}, {"command", "restart-core"}});
         },
         "true", R"({"ok":false,"error":"unauthorized"})", 0},
        {"not an object", [&](auto) { return QByteArray("[1,2]\n"); }, "true", R"({"ok":false,"error":"unauthorized"})",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mode_ = c.mode;
        // One server handles every row, so the count starts again at zero for each.
        restarts_ = 0;
        EXPECT_EQ(exchangeWithCoreCli(port_, c.request(token_)), c.answer + '\n');
        EXPECT_EQ(restarts_, c.restarts);
    }
}

TEST_F(CoreCliTest, BrokenRequestsAreClosedWithoutAnAnswer) {
    startServer();
    struct Case {
        const char *name;
        QByteArray bytes;
        QString logged;
    };
    // Nothing is sent for "silent", so the server's timeout has to end it. 5000 bytes without a
    // newline pass the 4096 limit before a line is complete. "{token" is a complete line but no
    // JSON, and the byte 0xFF cannot occur in UTF-8.
    const Case cases[] = {
        {"silent", "", "core cli request failed: no request line within 3 seconds"},
        {"line over 4 KiB", QByteArray(5000, 'x'), "core cli request failed: request line longer than 4096 bytes"},
        {"not JSON", "{token\n", "core cli request failed: request is not JSON"},
        {"not UTF-8", "{\"token\": \"\xff\"}\n", "core cli request failed: request is not UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a message left by an earlier row could satisfy the check.
        logs_->clear();
        EXPECT_EQ(exchangeWithCoreCli(port_, c.bytes), QByteArray());
        // The client may see the close before the log line is written, so the line is waited for.
        EXPECT_TRUE(spinUntil([&] { return logs_->lines().join('\n').contains(c.logged); }))
            << logs_->lines().join('\n').toStdString();
    }
    EXPECT_EQ(restarts_, 0);
}

// Any local account can connect as often as it likes: the owner's log gets
// a burst of lines, then only their count.
TEST_F(CoreCliTest, FailedRequestsAreLoggedAtMostABurstPerWindow) {
    startServer();
    // Three times the burst: one third is logged and two thirds are only counted. All of them have
    // to fall into one window for the numbers below to hold.
    constexpr int sent = CoreCliServer::kRefusalLogBurst * 3;
    for (int i = 0; i < sent; ++i)
        EXPECT_EQ(exchangeWithCoreCli(port_, "{token\n"), QByteArray());
    drainEvents();
    EXPECT_EQ(logs_->count(QStringLiteral("core cli request failed: ")), CoreCliServer::kRefusalLogBurst);
    // The count of withheld lines is not written while the window is still open; stop() below
    // brings it out.
    EXPECT_EQ(logs_->count(QStringLiteral("more failed requests not logged")), 0);
    // A valid request is still served.
    EXPECT_EQ(exchangeWithCoreCli(port_, request({{"token", token_}, {"command", "restart-core"}})),
              QByteArray(R"({"ok":true})"
                         "\n"));
    server_->stop();
    EXPECT_TRUE(logs_->contains(
        QStringLiteral("core cli: %1 more failed requests not logged").arg(sent - CoreCliServer::kRefusalLogBurst),
        LogLevel::warning))
        << logs_->lines().join('\n').toStdString();
}

TEST_F(CoreCliTest, EndpointFileIsPrivateAndASecondStartKeepsIt) {
    startServer();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(endpointPath_).constData(), &info), 0);
    // The mask drops the file type bits. Only the owner may read the file, because whoever knows
    // the token can restart the core.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QByteArray first = readFile(endpointPath_);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\{"port":\d+,"token":"[A-Za-z0-9_-]{32}"\}$)"))
                    .match(QString::fromUtf8(first))
                    .hasMatch())
        << first.toStdString();
    // The second callback would report false. The request below is still answered with true, which
    // shows that the first callback, port and token all stay in force.
    server_->start([]() -> QCoro::Task<bool> { co_return false; });
    EXPECT_EQ(readFile(endpointPath_), first);
    EXPECT_FALSE(QFileInfo::exists(endpointPath_ + QStringLiteral(".tmp")));
    EXPECT_EQ(exchangeWithCoreCli(port_, request({{"token", token_}, {"command", "restart-core"}})),
              QByteArray(R"({"ok":true})"
                         "\n"));
}

TEST_F(CoreCliTest, ClientOutcomes) {
    const QString path = endpointPath_;
    // The path is copied into both lambdas, so the worker thread does not touch the fixture.
    auto client = [path](std::chrono::milliseconds wait = 90s) {
        return offLoop([path, wait] { return runRestartCoreCli(path, wait); });
    };
    // No file, a damaged one, one whose instance has ended.
    CoreCliOutcome outcome = client();
    EXPECT_EQ(outcome.exit, CoreCliExit::notRunning);
    EXPECT_EQ(outcome.line, QStringLiteral("Orbelith is not running"));
    // Cut-off JSON, a port given as text, and a port above 65535: each counts as no running
    // instance instead of raising an error.
    for (const QByteArray &content :
         {QByteArray("{"), QByteArray(R"({"port":"1","token":"t"})"), QByteArray(R"({"port":70000,"token":"t"})")}) {
        QFile(path).remove();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        EXPECT_EQ(client().exit, CoreCliExit::notRunning) << content.toStdString();
    }
    // An instance that started and then ended must look to the client just like one that was never
    // there.
    startServer();
    server_.reset();
    drainEvents();
    EXPECT_EQ(client().line, QStringLiteral("Orbelith is not running"));

    startServer();
    mode_ = QStringLiteral("false");
    outcome = client();
    EXPECT_EQ(outcome.exit, CoreCliExit::failed);
    EXPECT_EQ(outcome.line, QStringLiteral("Core restart failed"));
    mode_ = QStringLiteral("throw");
    EXPECT_EQ(client().line, QStringLiteral("Core restart failed: core is gone"));
    mode_ = QStringLiteral("true");
    outcome = client();
    EXPECT_EQ(outcome.exit, CoreCliExit::restarted);
    EXPECT_EQ(outcome.line, QStringLiteral("Core restarted"));
    // Pinned as a number because the outcome leaves the process as its exit code: the command
    // tests below expect 0 after a restart and 2 without an instance.
    EXPECT_EQ(int(CoreCliExit::noAnswer), 3);

    // A server that takes the connection and never answers.
    QTcpServer mute;
    ASSERT_TRUE(mute.listen(QHostAddress::LocalHost, 0));
    QFile f(path);
    // Overwrites the file of the server started above, which is still running, so the client is
    // led to the mute port.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(CoreCliEndpoint{int(mute.serverPort()), QStringLiteral("t")}.toJsonText());
    f.close();
    outcome = client(500ms);
    EXPECT_EQ(outcome.exit, CoreCliExit::noAnswer);
    EXPECT_TRUE(outcome.line.startsWith(QStringLiteral("Orbelith did not answer: "))) << outcome.line.toStdString();
}

// The real application, started twice: once as the running instance, once
// with --restart-core.
class RestartCoreCommandTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        env_ = QProcessEnvironment::systemEnvironment();
        const QString data = root() + QStringLiteral("/xdg-data");
        const QString runtime = root() + QStringLiteral("/xdg-runtime");
        QDir().mkpath(data);
        QDir().mkpath(runtime);
        // Owner-only access, as the XDG base directory specification demands of the runtime
        // directory.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env_.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Lets the application start on a machine without a display.
        env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A value inherited from the test process would otherwise reach the started application.
        env_.remove(QStringLiteral("VELTRIN_STAND_IN_SCENARIO"));
        endpointPath_ = data + QStringLiteral("/Orbelith/core-cli.json");
        // The core's start seeds the geodata from the bundled assets, which
        // the build does not have: small stand-ins in the home directory.
        QDir().mkpath(data + QStringLiteral("/Orbelith"));
        for (const QString &name : CoreController::geodataSeedFiles()) {
            QFile seed(data + QStringLiteral("/Orbelith/") + name);
            ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
            seed.write("geodata");
        }
    }
    void TearDown() override {
        // A test that fails early leaves the application running; it is ended before the base
        // class cleans up.
        if (instance_.state() != QProcess::NotRunning) {
            instance_.kill();
            instance_.waitForFinished(5000);
        }
        TempHomeTest::TearDown();
    }

    struct Run {
        int code = -1;
        QString out;
    };
    Run restartCore() {
        // The environment is copied into the closure, and the QProcess is created, used and
        // destroyed on the worker thread. Meanwhile this thread's loop goes on serving instance_.
        return offLoop([env = env_] {
            QProcess cli;
            cli.setProcessEnvironment(env);
            cli.start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"), {QStringLiteral("--restart-core")});
            cli.waitForFinished(30000);
            return Run{cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput())};
        });
    }
    // Gives the pids of all cores the instance has reported so far, oldest first, not just the new
    // ones: fresh output is appended to instanceLog_ and the whole log is searched again. "Core
    // process 4711 started" yields "4711".
    QStringList corePids() {
        instanceLog_ += QString::fromUtf8(instance_.readAllStandardError());
        QStringList pids;
        auto it = QRegularExpression(QStringLiteral("Core process (\\d+) started")).globalMatch(instanceLog_);
        while (it.hasNext())
            pids.append(it.next().captured(1));
        return pids;
    }

    QProcessEnvironment env_;
    QString endpointPath_;
    QProcess instance_;
    QString instanceLog_;
};

TEST_F(RestartCoreCommandTest, NoInstanceRunning) {
    const Run run = restartCore();
    EXPECT_EQ(run.out, QStringLiteral("Orbelith is not running\n"));
    EXPECT_EQ(run.code, 2);
}

// The build ships no geodata; neither has the home directory any: the core
// starts all the same, and the start says so with one warning.
TEST_F(RestartCoreCommandTest, ABuildWithoutBundledGeodataRestartsItsCore) {
    const QString home = QFileInfo(endpointPath_).absolutePath();
    // Takes away the files that SetUp put there.
    for (const QString &name : CoreController::geodataSeedFiles())
        ASSERT_TRUE(QFile::remove(home + u'/' + name));
    instance_.setProcessEnvironment(env_);
    instance_.start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"), {});
    ASSERT_TRUE(instance_.waitForStarted(5000));
    // The endpoint file is the sign that the instance accepts commands; asking earlier would give
    // "not running".
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(endpointPath_); }, 20s));

    const Run run = restartCore();
    EXPECT_EQ(run.out, QStringLiteral("Core restarted\n"));
    EXPECT_EQ(run.code, 0);
    // A single start in the whole log means that the command itself brought the core up. The call
    // also fills instanceLog_, so it has to come before the checks on that text.
    ASSERT_EQ(corePids().size(), 1);
    EXPECT_EQ(instanceLog_.count(QStringLiteral("Bundled geodata not shipped, the core fetches its own: ")), 1)
        << instanceLog_.toStdString();
    EXPECT_FALSE(instanceLog_.contains(QStringLiteral("Failed to initialize geo data")));
}

TEST_F(RestartCoreCommandTest, RunningInstanceRestartsItsCoreAndRefusesAWrongToken) {
    instance_.setProcessEnvironment(env_);
    instance_.start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"), {});
    ASSERT_TRUE(instance_.waitForStarted(5000));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(endpointPath_); }, 20s));

    Run run = restartCore();
    EXPECT_EQ(run.out, QStringLiteral("Core restarted\n"));
    EXPECT_EQ(run.code, 0);
    ASSERT_EQ(corePids().size(), 1);

    const Json endpoint = parse(readFile(endpointPath_).constData());
    const QByteArray refused = exchangeWithCoreCli(
        quint16(endpoint["port"].get<int>()),
        QByteArray::fromStdString(Json({{"token", "wrong-token"}, {"command", "restart-core"}}).dump()) + '\n');
    EXPECT_EQ(refused, QByteArray(R"({"ok":false,"error":"unauthorized"})"
                                  "\n"));
    // The condition is never met, so this just runs the loop for 300 ms and gives an unwanted
    // restart time to show up in the log.
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(corePids().size(), 1); // nothing restarted

    run = restartCore();
    EXPECT_EQ(run.out, QStringLiteral("Core restarted\n"));
    EXPECT_EQ(run.code, 0);
    const QStringList pids = corePids();
    ASSERT_EQ(pids.size(), 2);
    EXPECT_FALSE(processAlive(pids.at(0).toLongLong()));
    EXPECT_TRUE(processAlive(pids.at(1).toLongLong()));

    // The core never outlives the application.
    instance_.kill();
    instance_.waitForFinished(5000);
    EXPECT_TRUE(spinUntil([&] { return !processAlive(pids.at(1).toLongLong()); }));
}

// The helper client against a scripted server on loopback: readiness and
// its log lines, start and stop with every refusal and time-out, the core
// manifest and the trust in the port file.
#include "tests/helper_client/client_fixture.h"
#include "tests/support/http/full_listen_queue.h"
#include "tests/support/json_text.h"
#include "veltrin/helper_client/loopback_http.h"

#include <QDir>
#include <QFile>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrin::test {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// The scripted server answers with protocol 8 and a path spelled differently from kHelperPath, so
// readiness passes if the client normalises the path before comparing. The recorded request then
// shows what the client itself sent.
TEST_F(HelperClientTest, ReadyPingSendsTheDigestAndComparesTheHelperPath) {
    // Trailing line break, doubled slash: the same file.
    ScriptedHttpServer server(
        [](const ScriptedRequest &) { return readyPing("/opt/orbelith//OrbelithHelperService\r\n"); });
    HelperClient client(options(server.port()));
    EXPECT_EQ(await(client.readiness()), HelperReadiness::ready);
    ASSERT_EQ(server.requests.size(), 1);
    const ScriptedRequest &ping = server.requests.first();
    EXPECT_EQ(ping.method, "GET");
    EXPECT_EQ(ping.target, "/ping?coreSha256=" + kManifestDigest.toUtf8());
    // The port belongs in the Host value, since the server listens on a port other than HTTP's
    // default 80.
    EXPECT_EQ(ping.header("host"), "127.0.0.1:" + QByteArray::number(server.port()));
    // Browsers add Origin to cross-site requests; a native client has no page to name, so the
    // header must be absent.
    EXPECT_FALSE(ping.hasHeader("origin"));

    // The digest is read once per run once it is valid.
    EXPECT_EQ(await(client.readiness()), HelperReadiness::ready);
    // The counter is raised by the readCoreSha256 callback in options(), so two pings with one
    // read show that the client kept the digest.
    EXPECT_EQ(manifestReads, 1);
}

// Each row gives one HTTP answer, the readiness it must lead to and a piece of the warning that
// explains it. The rows differ in status, protocol header or body, so the warning text tells which
// check ended the ping.
TEST_F(HelperClientTest, PingAnswersThatAreNotReady) {
    struct Case {
        QByteArray answer;
        HelperReadiness expected;
        QString warning;
    };
    // This body sits beside a plain-text 409 that also carries protocol 8. The two share status
    // and protocol, so the JSON code is what turns the result from notReady into coreMismatch.
    const QByteArray mismatch = R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})";
    // An absent protocol header is logged as "null". The path row differs from kHelperPath in
    // letter case alone, so the comparison must be case-sensitive. The bytes ff fe are not valid
    // UTF-8 and count as an invalid response, not as a path mismatch.
    const QList<Case> cases = {
        {readyPing(kHelperPath.toUtf8(), "7"), HelperReadiness::notReady, "helper protocol mismatch: 7"},
        {httpAnswer(200, kHelperPath.toUtf8()), HelperReadiness::notReady, "helper protocol mismatch: null"},
        {readyPing("/opt/orbelith/orbelithhelperservice"), HelperReadiness::notReady,
         "helper executable path mismatch"},
        {readyPing("\xff\xfe"), HelperReadiness::notReady, "helper ping returned invalid response"},
        {httpAnswer(409, "No such file or directory (os error 2)", {{"x-orbelith-helper-protocol", "8"}}),
         HelperReadiness::notReady, "helper could not access the Core executable"},
        {httpAnswer(409, "conflict", {{"x-orbelith-helper-protocol", "6"}}), HelperReadiness::notReady,
         "helper returned an unrecognized conflict (protocol 6)"},
        {httpAnswer(409, mismatch, {{"x-orbelith-helper-protocol", "8"}}), HelperReadiness::coreMismatch,
         "Helper Core SHA256 mismatch"},
        {httpAnswer(403, "forbidden", {{"x-orbelith-helper-protocol", "8"}}), HelperReadiness::notReady,
         "helper ping returned HTTP 403 (protocol 8)"},
        {httpAnswer(500, "oops"), HelperReadiness::notReady, "helper ping returned HTTP 500 (protocol null)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.warning.toStdString());
        // Clearing first keeps a warning of the previous row from satisfying the check below.
        logs->clear();
        ScriptedHttpServer server([&](const ScriptedRequest &) { return c.answer; });
        HelperClient client(options(server.port()));
        EXPECT_EQ(await(client.readiness()), c.expected);
        EXPECT_TRUE(logs->contains(c.warning, LogLevel::warning)) << logs->lines().join('\n').toStdString();
        // Without logFailure the same answer logs nothing.
        logs->clear();
        // With no time limit from the caller and logFailure false, the verdict must stay the same
        // while the log stays empty.
        EXPECT_EQ(await(client.readiness(std::nullopt, false)), c.expected);
        EXPECT_TRUE(logs->lines().isEmpty());
    }
}

// The server would answer any ping as ready, so manifestMissing can come from nothing but the
// manifest check, and the connection count shows that the check runs before the network is used.
TEST_F(HelperClientTest, ManifestMissingOrMalformedAsksNothing) {
    ScriptedHttpServer server([](const ScriptedRequest &) { return readyPing(); });
    const QString upper = kManifestDigest.toUpper();
    // In order: a digest in upper case, one of 63 digits instead of 64, a number where a string
    // belongs, an array at the top level, and text that is not JSON.
    const QList<QByteArray> manifests = {
        R"({"coreSha256":")" + upper.toUtf8() + R"("})",
        R"({"coreSha256":")" + kManifestDigest.left(63).toUtf8() + R"("})",
        R"({"coreSha256":42})",
        R"(["not an object"])",
        "not json",
    };
    for (const QByteArray &manifest : manifests) {
        SCOPED_TRACE(manifest.toStdString());
        writeFile(QStringLiteral("manifest.json"), manifest);
        // A new client for each manifest starts without a digest kept from an earlier one.
        HelperClient client(options(server.port()));
        EXPECT_EQ(await(client.readiness()), HelperReadiness::manifestMissing);
        EXPECT_TRUE(logs->contains(QStringLiteral("Core manifest is missing or invalid"), LogLevel::warning));
    }
    QFile::remove(manifestPath);
    HelperClient client(options(server.port()));
    EXPECT_EQ(await(client.readiness()), HelperReadiness::manifestMissing);
    // The count covers the five malformed manifests and the removed file, because the one server
    // outlives all those clients.
    EXPECT_EQ(server.connections, 0);

    // A missing manifest is read again at the next ping.
    writeFile(QStringLiteral("manifest.json"), R"({"coreSha256":")" + kManifestDigest.toUtf8() + R"("})");
    // This is the client that just reported manifestMissing, so a failed read must not be kept the
    // way a valid digest is.
    EXPECT_EQ(await(client.readiness()), HelperReadiness::ready);
}

// With no port there is nothing to connect to. Readiness turns this into notReady and a log line,
// whereas start and stop throw the same helperUnavailable exception to their caller.
TEST_F(HelperClientTest, NoPublishedPortMakesTheHelperUnavailable) {
    HelperClient client(options(std::nullopt));
    EXPECT_EQ(await(client.readiness()), HelperReadiness::notReady);
    EXPECT_TRUE(
        logs->contains(QStringLiteral("helper ping failed: HelperException(helperUnavailable, The Helper has not "
                                      "published its port, null)"),
                       LogLevel::warning));
    // Both calls run to their end while the list is built, before the first pass of the loop. The
    // session id is well formed, so the missing port is what fails them and not the id check.
    for (auto failure :
         {failureOf(client.start(QStringLiteral("/run/x"), kSession)), failureOf(client.stop(kSession))}) {
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), "helperUnavailable");
        EXPECT_EQ(failure->message(), "The Helper has not published its port");
    }
}

// Once the helper is gone (killed, so its port file may stay), any account
// may listen on its port and answer as the helper would.
TEST_F(HelperClientTest, AListenerOfAnotherAccountIsNotTheHelper) {
    // Changing to uid 65534 in the child needs root, so without it the test is skipped rather than
    // failed.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another account (nobody)";
    // The child gets its port from the kernel after the fork, so the parent can learn the number
    // only through this pipe.
    int portPipe[2];
    ASSERT_EQ(::pipe(portPipe), 0);
    // Built before the fork, so the child has the bytes ready and needs little beyond system calls
    // afterwards.
    const QByteArray answer = readyPing();
    const pid_t impostor = ::fork();
    if (impostor == 0) {
        // The group must change first: once the uid is no longer root, the process may not change
        // its gid. The child leaves through _exit, which skips the exit handlers and stream
        // flushing it inherited from the test program. The differing exit codes tell the failed
        // step.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays zero, which asks the kernel for a free one; getsockname below reads back
        // which it chose.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(listener, 8) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            ::_exit(4);
        // The number is converted to host order here, so the parent can use the two bytes from the
        // pipe as they are.
        const quint16 port = ntohs(addr.sin_port);
        if (::write(portPipe[1], &port, sizeof port) != sizeof port)
            ::_exit(5);
        // The loop has no normal end; the parent stops it with SIGKILL. MSG_NOSIGNAL makes a send
        // to a closed connection return an error instead of killing the child with SIGPIPE.
        while (true) { // answers every request as the helper would
            const int fd = ::accept(listener, nullptr, nullptr);
            char request[4096];
            if (fd >= 0 && ::recv(fd, request, sizeof request, 0) > 0 &&
                ::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL) < 0)
                ::_exit(6);
            ::close(fd);
        }
    }
    ::close(portPipe[1]);
    quint16 port = 0;
    // The read blocks until the child is listening, so no connection is tried too early. The
    // parent closed its own write end first: if the child exits before writing, the read then
    // returns 0 and the assertion fails instead of hanging.
    ASSERT_EQ(::read(portPipe[0], &port, sizeof port), ssize_t(sizeof port));
    ::close(portPipe[0]);

    HelperClientOptions impostorPort = options(port);
    // The client expects uid 0 while the listener runs as 65534. The answer itself is a perfect
    // ready ping, so the owner of the listening socket is all that can give it away.
    impostorPort.helperUid = 0;
    HelperClient client(impostorPort);
    // Both results are collected before the child is killed and checked after it is reaped, so a
    // failing assertion below cannot return early and leave the listener running.
    const auto readiness = await(client.readiness());
    const auto start = failureOf(client.start(QStringLiteral("/run/x"), kSession));
    ::kill(impostor, SIGKILL);
    ::waitpid(impostor, nullptr, 0);
    EXPECT_EQ(readiness, HelperReadiness::notReady);
    EXPECT_TRUE(logs->contains(QStringLiteral("is served by another account (uid 65534)"), LogLevel::warning));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->code(), "transportError");
}

// Three limits are tried on a server that accepts the request but sends nothing: a zero limit, a
// caller's limit shorter than the client's, and the client's own. The log text tells which one
// ended the ping.
TEST_F(HelperClientTest, ReadinessTimeLimits) {
    ScriptedHttpServer silent([](const ScriptedRequest &) { return std::nullopt; });
    HelperClient client(options(silent.port()));

    // Below one microsecond: no request at all.
    EXPECT_EQ(await(client.readiness(microseconds(0))), HelperReadiness::notReady);
    // A limit of zero must be caught before connecting, not discovered as a time-out afterwards.
    EXPECT_EQ(silent.connections, 0);

    // The caller's limit ends the ping before the client's own.
    EXPECT_EQ(await(client.readiness(milliseconds(60))), HelperReadiness::notReady);
    // The caller's 60 ms run out well before the 300 ms pingTimeout from options(), hence the
    // deadline message and not the receive time-out's "no answer".
    EXPECT_TRUE(logs->contains(QStringLiteral("helper ping failed: helper ping deadline exceeded")));

    // The client's own receive time-out.
    logs->clear();
    EXPECT_EQ(await(client.readiness()), HelperReadiness::notReady);
    EXPECT_TRUE(logs->contains(QStringLiteral("helper ping failed: no answer from 127.0.0.1")));
}

// Failures below the helper's own protocol share the code transportError and a fixed message for
// start or stop; what really happened is found in the details.
TEST_F(HelperClientTest, StartAndStopFailuresOfTheExchange) {
    ScriptedHttpServer silent([](const ScriptedRequest &) { return std::nullopt; });
    ScriptedHttpServer plain500([](const ScriptedRequest &) { return httpAnswer(500, "boom"); });
    // The header promises 50 body bytes and one follows, so the answer is cut short when the
    // connection ends.
    ScriptedHttpServer closing(
        [](const ScriptedRequest &) { return QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{"); });
    quint16 refusedPort = 0;
    {
        // The probe finds a free port and gives it up at the end of the block, so a later
        // connection there meets no listener and is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        refusedPort = probe.serverPort();
    }
    // This must outlive the loop, as the last row connects to its port and expects a failure in
    // the connecting step, which connectTimeout limits to 200 ms.
    FullListenQueue full;
    struct Case {
        quint16 port;
        QString detailStart;
    };
    const QList<Case> cases = {
        {silent.port(), "no answer from 127.0.0.1"},
        {plain500.port(), "the server answered HTTP 500"},
        {closing.port(), "the connection closed before the answer was complete"},
        {refusedPort, "connection refused"},
        {full.port(), "connecting to 127.0.0.1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.detailStart.toStdString());
        HelperClient client(options(c.port));
        const auto start = failureOf(client.start(QStringLiteral("/run/user/1000/orbelith/x"), kSession));
        ASSERT_TRUE(start);
        EXPECT_EQ(start->code(), "transportError");
        EXPECT_EQ(start->message(), "Helper start request failed");
        ASSERT_TRUE(start->details());
        // The details hold a JSON string. Comparing its beginning leaves room for parts that vary,
        // such as the port number.
        EXPECT_TRUE(QString::fromStdString(start->details()->get<std::string>()).startsWith(c.detailStart))
            << start->toString().toStdString();
        const auto stop = failureOf(client.stop(kSession));
        ASSERT_TRUE(stop);
        EXPECT_EQ(stop->code(), "transportError");
        EXPECT_EQ(stop->message(), "Helper stop request failed");
    }
}

// One server and one client serve the whole test; the server's lambda reads the answer variable by
// reference, so assigning to it sets the next reply.
TEST_F(HelperClientTest, StartAnswers) {
    QByteArray answer;
    ScriptedHttpServer server([&](const ScriptedRequest &) { return answer; });
    HelperClient client(options(server.port()));
    const QString address = QStringLiteral("/run/user/1000/orbelith/VeltrinCore_") + kSession;

    answer = jsonAnswer(200, R"({"sessionId":")" + kSession.toUtf8() + R"(","pid":4242})");
    EXPECT_EQ(await(client.start(address, kSession)), (HelperStartResponse{.sessionId = kSession, .pid = 4242}));
    // The reference points into the server's list of requests, which may move when another is
    // added, so the checks on it come before the next start.
    const ScriptedRequest &request = server.requests.last();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/start");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("content-length"), QByteArray::number(request.body.size()));
    // Comparing parsed JSON makes the order of keys and the spacing irrelevant, while an extra or
    // missing key still fails.
    EXPECT_EQ(veltrin::test::parse(request.body),
              Json({{"address", address.toStdString()}, {"sessionId", kSession.toStdString()}}));

    struct Case {
        QByteArray answer;
        QString code;
        QString message;
        std::optional<Json> details;
    };
    // A well-formed id of 32 digits, so the answer carrying it can be refused only for naming a
    // session other than the requested one.
    const QString other = QString(QStringLiteral("f")).repeated(32);
    // A 200 object with a wrong field gives invalidResponse without details, but a body that is no
    // object is kept there as raw text, as is that of the unexpected 202. An error with both code
    // and message is passed on under its own code, with its details if present. The 503 has a code
    // but no message, so it falls back to transportError.
    const QList<Case> cases = {
        {jsonAnswer(200, R"({"sessionId":")" + kSession.toUtf8() + R"(","pid":0})"), "invalidResponse",
         "Helper returned an invalid start response", std::nullopt},
        {jsonAnswer(200, R"({"sessionId":")" + other.toUtf8() + R"(","pid":7})"), "invalidResponse",
         "Helper returned an invalid start response", std::nullopt},
        {jsonAnswer(200, R"({"sessionId":")" + kSession.toUtf8() + R"(","pid":"7"})"), "invalidResponse",
         "Helper returned an invalid start response", std::nullopt},
        {jsonAnswer(200, "[1,2]"), "invalidResponse", "Helper returned an invalid start response", Json("[1,2]")},
        {jsonAnswer(202, "{}"), "unexpectedStatus", "Helper start returned HTTP 202", Json("{}")},
        {jsonAnswer(409, R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})"),
         "coreVerificationFailed", "Core executable SHA256 mismatch", std::nullopt},
        {jsonAnswer(
             500,
             R"j({"code":"processLaunchFailed","message":"Permission denied (os error 13)","details":{"osError":13}})j"),
         "processLaunchFailed", "Permission denied (os error 13)", Json({{"osError", 13}})},
        {jsonAnswer(503, R"({"code":"helperStopping"})"), "transportError", "Helper start request failed",
         Json("the server answered HTTP 503")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        answer = c.answer;
        const auto failure = failureOf(client.start(address, kSession));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), c.code);
        EXPECT_EQ(failure->message(), c.message);
        EXPECT_EQ(failure->details(), c.details);
    }

    // A malformed session id is refused before any request.
    const int before = server.connections;
    // An upper-case id, one of 31 digits and an empty one each break the rule of 32 lowercase
    // hexadecimal digits in a different way.
    for (const QString &bad : {kSession.toUpper(), kSession.left(31), QString()}) {
        const auto start = failureOf(client.start(address, bad));
        const auto stop = failureOf(client.stop(bad));
        ASSERT_TRUE(start && stop);
        EXPECT_EQ(start->code(), "invalidSessionId");
        EXPECT_EQ(stop->message(), "Core session ID must be 128-bit lowercase hexadecimal");
    }
    EXPECT_EQ(server.connections, before);
}

// A 200 is accepted when its fields agree with each other: stopped true with no reason or a null
// one, or stopped false with notRunning. A session that was not running is thus a normal result,
// not an exception.
TEST_F(HelperClientTest, StopAnswers) {
    QByteArray answer;
    ScriptedHttpServer server([&](const ScriptedRequest &) { return answer; });
    HelperClient client(options(server.port()));
    const QByteArray session = kSession.toUtf8();

    answer = jsonAnswer(200, R"({"sessionId":")" + session + R"(","stopped":true})");
    EXPECT_TRUE(await(client.stop(kSession)).stopped);
    EXPECT_EQ(veltrin::test::parse(server.requests.last().body), Json({{"sessionId", kSession.toStdString()}}));
    EXPECT_EQ(server.requests.last().target, "/stop");
    answer = jsonAnswer(200, R"({"sessionId":")" + session + R"(","stopped":true,"reason":null})");
    EXPECT_TRUE(await(client.stop(kSession)).stopped);
    answer = jsonAnswer(200, R"({"sessionId":")" + session + R"(","stopped":false,"reason":"notRunning"})");
    EXPECT_FALSE(await(client.stop(kSession)).stopped);

    // In order: a reason that does not belong to a 200, a reason given although the stop
    // succeeded, a string in place of the boolean, and no session id.
    for (const QByteArray &invalid : {
             R"({"sessionId":")" + session + R"(","stopped":false,"reason":"sessionMismatch"})",
             R"({"sessionId":")" + session + R"(","stopped":true,"reason":"notRunning"})",
             R"({"sessionId":")" + session + R"(","stopped":"yes"})",
             QByteArray(R"({"stopped":true})"),
         }) {
        answer = jsonAnswer(200, invalid);
        const auto failure = failureOf(client.stop(kSession));
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code(), "invalidResponse");
        EXPECT_EQ(failure->message(), "Helper returned an invalid stop response");
        EXPECT_FALSE(failure->details());
    }

    // The helper's refusal of another session's stop.
    const QByteArray refusal = R"({"sessionId":")" + session + R"(","stopped":false,"reason":"sessionMismatch"})";
    // The same JSON was an invalid response when sent with 200 above; under 409 it is a proper
    // refusal, and its reason becomes the exception's code.
    answer = jsonAnswer(409, refusal);
    const auto refused = failureOf(client.stop(kSession));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), "sessionMismatch");
    EXPECT_EQ(refused->message(), "Helper refused to stop the requested Core session");
    // The whole parsed body is kept as details, not just the reason.
    EXPECT_EQ(refused->details(), veltrin::test::parse(refusal));
}

// Missing details print as null, a JSON string prints without its quotes, and an object prints as
// compact JSON.
TEST_F(HelperClientTest, ExceptionText) {
    EXPECT_EQ(HelperException(QStringLiteral("helperUnavailable"), QStringLiteral("m")).toString(),
              "HelperException(helperUnavailable, m, null)");
    EXPECT_EQ(HelperException(QStringLiteral("transportError"), QStringLiteral("m"), Json("refused")).toString(),
              "HelperException(transportError, m, refused)");
    EXPECT_EQ(HelperException(QStringLiteral("x"), QStringLiteral("m"), Json({{"osError", 5}})).toString(),
              R"(HelperException(x, m, {"osError":5}))");
}

// Calls sendLoopbackRequest directly, without a HelperClient, so the chunk parser's own error
// message is visible instead of being wrapped in a HelperException.
TEST_F(HelperClientTest, ChunkedAnswersAreReadWithinTheBodyLimit) {
    QByteArray chunks;
    ScriptedHttpServer server(
        [&](const ScriptedRequest &) { return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks; });
    auto exchange = [&] {
        LoopbackHttpRequest request;
        request.receiveTimeout = std::chrono::milliseconds(1000);
        return await(sendLoopbackRequest(server.port(), request));
    };
    // Sizes are hexadecimal and count data alone: 5 for "hello" and 6 for " world" with its
    // leading space, 11 bytes together. The text after the semicolon is a chunk extension and must
    // be skipped, and the zero size ends the body.
    chunks = "5\r\nhello\r\n6;name=value\r\n world\r\n0\r\n\r\n";
    EXPECT_EQ(exchange().body, "hello world");

    // Sizes the peer chooses freely: none may reach a sum unchecked.
    const QByteArray refused[] = {
        "1\r\na\r\n7fffffffffffffff\r\n" + QByteArray(64, 'x'),
        "7fffffffffffffff\r\nabc\r\n0\r\n\r\n",
        "ffffffffffffffff1\r\nabc\r\n0\r\n\r\n",
        "100001\r\nabc\r\n0\r\n\r\n", // one byte past 1 MiB
        "-1\r\nabc\r\n0\r\n\r\n",
        "3\r\nabcdef\r\n0\r\n\r\n", // data longer than its size
    };
    // 7fffffffffffffff is the largest signed 64-bit number, so adding it to the one byte already
    // read would overflow. The 17-digit size does not fit 64 bits at all. 100001 is 1048577 in
    // decimal, against a limit of 1048576. In the last body three more data bytes stand where the
    // line break should follow.
    for (const QByteArray &body : refused) {
        SCOPED_TRACE(body.left(40).toStdString());
        chunks = body;
        try {
            exchange();
            // Reached when the exchange returns normally; it records a failure and lets the
            // remaining bodies run.
            ADD_FAILURE() << "accepted";
        } catch (const LoopbackHttpError &e) {
            EXPECT_EQ(e.message(), "malformed chunk in the answer");
        }
    }
}

// A port counts when the directory, the file's owner and mode, and the text all pass. Anything
// else reads as no published port at all, not as an error.
TEST_F(HelperClientTest, PortFileIsTrustedOnlyWhenRootOwnsItAndNobodyElseMayWrite) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to own the files";
    const QString dir = root() + QStringLiteral("/run");
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    const QString port = dir + QStringLiteral("/port");
    const auto writePort = [&](const QByteArray &text, int mode) {
        // Removing the old file gives each case a newly created one, and the chmod afterwards sets
        // the exact mode whatever the umask is.
        QFile::remove(port);
        QFile file(port);
        file.open(QIODevice::WriteOnly);
        file.write(text);
        file.close();
        ::chmod(QFile::encodeName(port).constData(), mode);
    };
    struct Case {
        QByteArray text;
        int mode;
        std::optional<quint16> expected;
    };
    // Mode 0664 lets the group write and 0646 lets others write; either spoils a good number. Of
    // the texts, 65536 is one above the largest port and 0 is no usable port. One line break at
    // the end may be present or missing, but a second is refused.
    const QList<Case> cases = {
        {"47890\n", 0644, 47890},          {"1", 0600, 1},
        {"47890\n", 0664, std::nullopt},   {"47890\n", 0646, std::nullopt},
        {"0\n", 0644, std::nullopt},       {"65536\n", 0644, std::nullopt},
        {"12ab\n", 0644, std::nullopt},    {"\n", 0644, std::nullopt},
        {"47890\n\n", 0644, std::nullopt}, {"-1\n", 0644, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        writePort(c.text, c.mode);
        EXPECT_EQ(readPublishedHelperPort(dir), c.expected);
    }
    // Starts the remaining checks from a file that would be accepted, so each refusal below comes
    // from the one thing changed.
    writePort("47890\n", 0644);
    // Another owner is not trusted.
    EXPECT_EQ(readPublishedHelperPort(dir, 65534), std::nullopt);
    // A directory others may write is not trusted.
    ::chmod(QFile::encodeName(dir).constData(), 0757);
    // The file is still root's with mode 0644, but whoever may write the directory could put
    // another file in its place.
    EXPECT_EQ(readPublishedHelperPort(dir), std::nullopt);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    // Neither is a link in place of the file.
    QFile::rename(port, dir + QStringLiteral("/real"));
    QFile::link(dir + QStringLiteral("/real"), port);
    // The directory is back at 0755 and the link leads to the same good file, so it is the link
    // itself that is refused.
    EXPECT_EQ(readPublishedHelperPort(dir), std::nullopt);
    EXPECT_EQ(readPublishedHelperPort(root() + QStringLiteral("/missing")), std::nullopt);
}

} // namespace
} // namespace veltrin::test

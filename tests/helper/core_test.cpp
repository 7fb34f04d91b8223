// The core behind start and stop: the launch contract, the one managed
// slot, verification, the standard-error reader, the shutdown, and the
// owner check that refuses other accounts.
#include "helper/src/service/hub/core_stderr.h"
#include "tests/helper/helper_fixture.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbelith::helper::test {
namespace {

using nlohmann::json;
using CoreTest = HelperServerTest;

// The newline that ends a line adds no empty element, so "a\nb\n" gives two lines. An empty report
// gives an empty vector, so the size check in the caller fails before anything is indexed.
std::vector<std::string> reportLines(const std::string &report) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(CoreTest, StartLaunchesTheVerifiedCoreConfined) {
    const auto reply = post("/start", startBody('b'));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(reply->header("content-type"), "application/json");
    const json body = json::parse(reply->body);
    const pid_t pid = body["pid"].get<pid_t>();
    // The body is compared as text, with the pid read from it put back in, so the key order and
    // the absence of spaces are part of the contract and not only the values.
    EXPECT_EQ(reply->body, R"({"sessionId":")" + session('b') + R"(","pid":)" + std::to_string(pid) + "}");

    // The core writes its report in its own time, so the test polls for it instead of reading it
    // straight after the reply.
    const auto report = reportLines(waitForReport());
    ASSERT_EQ(report.size(), 4u);
    EXPECT_EQ(report[0], address());                  // the pipe address, its only argument
    EXPECT_EQ(report[1], dir.path());                 // its own directory
    EXPECT_EQ(report[2], std::to_string(pid));        // a process group of its own
    EXPECT_EQ(report[3], std::to_string(::getpid())); // a child of the helper

    EXPECT_EQ(post("/stop", stopBody('b'))->body, R"({"sessionId":")" + session('b') + R"(","stopped":true})");
    // There is no wait before this check: by the time /stop answers, the core must already have
    // ended. Stopping the same session again is no error and gets "notRunning".
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(post("/stop", stopBody('b'))->body,
              R"({"sessionId":")" + session('b') + R"(","stopped":false,"reason":"notRunning"})");
}

TEST_F(CoreTest, ASecondStartReplacesTheFirstCore) {
    const pid_t first = json::parse(post("/start", startBody('b'))->body)["pid"].get<pid_t>();
    const auto second = post("/start", startBody('c'));
    ASSERT_EQ(second->status, 200);
    const pid_t secondPid = json::parse(second->body)["pid"].get<pid_t>();
    EXPECT_NE(first, secondPid);
    // The first core must be gone when the second start answers, because one slot holds one core
    // and the replacement is finished before the reply.
    EXPECT_TRUE(processGone(first));

    // The slot now belongs to session c, so a late stop for b must not end the newer core. An
    // occupied slot gives 409 with "sessionMismatch"; an empty one gives "notRunning".
    const auto mismatch = post("/stop", stopBody('b'));
    EXPECT_EQ(mismatch->status, 409);
    EXPECT_EQ(mismatch->body, R"({"sessionId":")" + session('b') + R"(","stopped":false,"reason":"sessionMismatch"})");
    EXPECT_FALSE(processGone(secondPid));
    EXPECT_EQ(post("/stop", stopBody('c'))->status, 200);
}

// Shows the order inside a start: the running core is stopped first and the new file is verified
// afterwards, so a refused start leaves the slot empty instead of bringing the old core back.
TEST_F(CoreTest, AnotherCoreBuildIsRefusedAfterTheRunningCoreStopped) {
    const pid_t running = json::parse(post("/start", startBody('b'))->body)["pid"].get<pid_t>();
    // A running program cannot be opened for writing: replace the file.
    writeFile(corePath + ".new", readFile(corePath) + "tampered", 0755);
    // The rename puts a new file at the path while the running process keeps the old one. The host
    // still holds the digest taken in SetUp, which the appended bytes no longer match.
    ASSERT_EQ(::rename((corePath + ".new").c_str(), corePath.c_str()), 0);
    const auto reply = post("/start", startBody('c'));
    EXPECT_EQ(reply->status, 409);
    EXPECT_EQ(reply->body, R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})");
    EXPECT_TRUE(processGone(running));
    EXPECT_EQ(post("/stop", stopBody('c'))->body,
              R"({"sessionId":")" + session('c') + R"(","stopped":false,"reason":"notRunning"})");
    EXPECT_EQ(logs(), ""); // a verification failure is answered, not logged
}

TEST_F(CoreTest, AMissingCoreFailsVerification) {
    ::unlink(corePath.c_str());
    const auto reply = post("/start", startBody('b'));
    EXPECT_EQ(reply->status, 409);
    // The message holds a closing parenthesis followed by a quote, which would end a plain raw
    // string early; the x delimiter prevents that.
    EXPECT_EQ(reply->body, R"x({"code":"coreVerificationFailed","message":"No such file or directory (os error 2)"})x");
}

TEST_F(CoreTest, ACoreThatCannotBeLaunchedReportsTheSystemError) {
    // Right digest, but not a program the system can run.
    writeFile(corePath, "plain text, not a program\n", 0755);
    // The fixture's host expects the original core's digest and would refuse this file at
    // verification. A second host with the digest of the new content gets past that step, so the
    // launch itself fails.
    auto plainHost = CoreHost::create(CoreHostConfig{helperPath, sha256OfPath(corePath)});
    const HttpReply reply = plainHost->startCoreTask(address(), session('b'));
    EXPECT_EQ(reply.status, 500u);
    EXPECT_EQ(reply.body, R"x({"code":"processLaunchFailed","message":"Exec format error (os error 8)",)x"
                          R"("details":{"osError":8}})");
    // Unlike a verification failure, a failed launch is both answered and put into the log ring,
    // and the slot stays empty.
    EXPECT_EQ(plainHost->ring().snapshot(), std::vector<std::string>{"Exec format error (os error 8)"});
    EXPECT_FALSE(plainHost->managedPid());
}

TEST_F(CoreTest, ErrorOutputReachesTheLogsAndAnExitEmptiesTheSlot) {
    const std::string stderrPath = dir.path() + "/stderr";
    // Each piece is a case for the reader: a plain line, one ending in CRLF, one with an extra
    // carriage return, an empty line, a line with an invalid UTF-8 byte, and a last line without a
    // newline.
    writeFile(stderrPath, std::string("starting\nabc\r\nabc\r\r\n\nbad \xff byte\nafter bad\nlast"));
    ::setenv("HELPER_TEST_CORE_STDERR", stderrPath.c_str(), 1);
    ::setenv("HELPER_TEST_CORE_EXIT", "3", 1);
    ASSERT_EQ(post("/start", startBody('b'))->status, 200);
    // Only the final carriage return before a newline is removed, so the third line keeps one. The
    // line with the invalid byte is missing, and the exit line comes after all the output.
    std::string expected = "starting\nabc\nabc\r\n\nafter bad\nlast\nCore exited on its own: exit code: 3";
    std::string seen;
    // Output and exit arrive asynchronously, so the logs are polled for up to about 3 seconds,
    // ending as soon as the full text is there.
    for (int i = 0; i < 300 && seen != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = logs();
    }
    EXPECT_EQ(seen, expected);
    // Checked as soon as the exit line can be read, so the slot must be empty by then.
    EXPECT_FALSE(host->managedPid());
    EXPECT_EQ(post("/stop", stopBody('b'))->body,
              R"({"sessionId":")" + session('b') + R"(","stopped":false,"reason":"notRunning"})");
}

TEST_F(CoreTest, AStoppedCoreLeavesNoExitLine) {
    ASSERT_EQ(post("/start", startBody('b'))->status, 200);
    EXPECT_EQ(post("/stop", stopBody('b'))->status, 200);
    // An exit line written late would slip past an immediate check; the pause gives it time to
    // show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(logs(), "");
}

TEST_F(CoreTest, ShutdownStopsTheCoreRemovesThePortAndRefusesStarts) {
    const pid_t pid = json::parse(post("/start", startBody('b'))->body)["pid"].get<pid_t>();
    // The port file has to exist first, or its absence after the shutdown would prove nothing.
    ASSERT_EQ(::access((runtimeDir + "/port").c_str(), F_OK), 0);
    // Joins the server thread, so the shutdown is complete before the checks below. The second
    // call from TearDown then finds nothing to join.
    stopServer();
    EXPECT_TRUE(processGone(pid));
    EXPECT_EQ(::access((runtimeDir + "/port").c_str(), F_OK), -1);
    // No server is left to take a request, so the host is called directly from here on.
    const HttpReply late = host->startCoreTask(address(), session('c'));
    EXPECT_EQ(late.status, 503u);
    EXPECT_EQ(late.body, R"({"code":"helperStopping","message":"the Helper is shutting down"})");
    EXPECT_EQ(host->stopCoreTask(session('c')).status, 200u); // stop keeps working
}

TEST_F(CoreTest, PortFileIsRootOwnedAndNotWritableByOthers) {
    struct stat st {};
    ASSERT_EQ(::stat((runtimeDir + "/port").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // The format is the decimal port followed by one newline.
    EXPECT_EQ(readFile(runtimeDir + "/port"), std::to_string(port) + "\n");
    // A port file others could have written is not trusted.
    ::chmod((runtimeDir + "/port").c_str(), 0666);
    // The content is still valid; only the added write bits for group and others make the reader
    // reject it.
    EXPECT_FALSE(readTrustedPort(runtimeDir));
}

TEST_F(CoreTest, ConnectionsFromAnotherAccountAreClosedUnanswered) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another uid (nobody)";
    auto foreignClient = [this] { return requestAsNobody(port); };
    EXPECT_EQ(foreignClient(), 0);
    EXPECT_EQ(foreignClient(), 0);
    // One line per process run, whatever the number of refusals; the owner
    // is still served.
    const std::string line = "Helper refused a connection from an account other than its owner";
    EXPECT_EQ(logs(), line);
}

// The reader alone, over a real pipe.
std::vector<std::string> pumped(const std::string &bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The writer needs its own thread: a pipe holds a limited amount, so a long input would block
    // the write before the pump began to read. Closing the write end afterwards gives the pump its
    // end of input.
    std::thread writer([&] {
        [[maybe_unused]] ssize_t n = ::write(fds[1], bytes.data(), bytes.size());
        ::close(fds[1]);
    });
    LogRing ring;
    pumpCoreStderr(fds[0], ring);
    // The thread refers to this function's locals, so it must be joined before they go out of
    // scope.
    writer.join();
    return ring.snapshot();
}

TEST(CoreStderr, LinesAsTheCoreWroteThem) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(pumped("abc\r\n"), Lines{"abc"});
    EXPECT_EQ(pumped("abc\r\r\n"), Lines{"abc\r"});
    // A lone newline is one empty line, while input without any bytes, below, gives no line at
    // all.
    EXPECT_EQ(pumped("\n"), Lines{""});
    EXPECT_EQ(pumped("abc"), Lines{"abc"});
    EXPECT_EQ(pumped("a \n"), Lines{"a "});
    EXPECT_EQ(pumped(""), Lines{});
    // A line that is not UTF-8 is dropped alone: reading goes on.
    EXPECT_EQ(pumped("ok\n\xc3(\nnext\n"), (Lines{"ok", "next"}));
    // A line longer than the buffer is assembled across reads.
    const std::string longLine(10000, 'x');
    EXPECT_EQ(pumped(longLine + "\n"), Lines{longLine});
    // An overlong line is cut, at a character boundary.
    const std::string huge = std::string(kMaxLineBytes - 1, 'y') + "\xc3\xa9" + std::string(50000, 'z') + "\nend\n";
    EXPECT_EQ(pumped(huge), (Lines{std::string(kMaxLineBytes - 1, 'y'), "end"}));
}

TEST(CoreStderr, TheRingKeepsTheLast100Lines) {
    LogRing ring;
    for (int i = 1; i <= 150; ++i)
        ring.push(std::to_string(i));
    const auto lines = ring.snapshot();
    // Stops the test before front() and back(), which are undefined on an empty vector. Of 150
    // pushes the oldest 50 are dropped, leaving 51 to 150 in order.
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "51");
    EXPECT_EQ(lines.back(), "150");
}

} // namespace
} // namespace orbelith::helper::test

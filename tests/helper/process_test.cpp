// The built helper program, run as a process beside the stand-in core:
// the service mode end to end, and the core's fate when the helper ends.
#include "helper/src/identity.h"
#include "helper/src/service/hub/service_entry.h"
#include "helper/src/service/platform/placement.h"
#include "helper/src/service/platform/port_file.h"
#include "tests/helper/helper_fixture.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbelith::helper::test {
namespace {

using nlohmann::json;

class HelperProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Orphaned cores come to this process, so that their end can be seen.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        helperPath = dir.path() + "/OrbelithHelperService";
        corePath = dir.path() + "/VeltrinCore";
        copyFile(binPath("OrbelithHelperService"), helperPath);
        copyFile(binPath("VeltrinCore"), corePath);
        runtimeDir = dir.path() + "/run";
        const std::string xdg = dir.path() + "/xdg";
        ::mkdir(xdg.c_str(), 0700);
        ::mkdir((xdg + "/orbelith").c_str(), 0700);

        // The application's side of the core's pipe.
        pipeServer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string socketPath = xdg + "/orbelith/VeltrinCore_" + std::string(32, 'a');
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
        ASSERT_EQ(::bind(pipeServer, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(pipeServer, 4), 0);

        std::vector<std::string> env = {"ORBELITH_HELPER_RUNTIME_DIR=" + runtimeDir, "XDG_RUNTIME_DIR=" + xdg,
                                        "PATH=/usr/bin:/bin"};
        if (acceptStandIn)
            env.push_back(std::string(kAcceptStandInCoreEnv) + "=1");
        std::vector<char *> envp;
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string ownerFlag = "--owner-sid";
        std::string owner = sidOfUid(::geteuid());
        char *argv[] = {helperPath.data(), ownerFlag.data(), owner.data(), nullptr};
        helper = ::fork();
        if (helper == 0) {
            ::execve(helperPath.c_str(), argv, envp.data());
            ::_exit(127);
        }
        for (int i = 0; i < 500 && !port; ++i) {
            port = readTrustedPort(runtimeDir).value_or(0);
            if (!port)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(port, 0);
    }

    void TearDown() override {
        if (helper > 0) {
            ::kill(helper, SIGKILL);
            ::waitpid(helper, nullptr, 0);
        }
        ::close(pipeServer);
    }

    static std::string startBody() {
        return R"({"address":"\\\\.\\pipe\\VeltrinCore_)" + std::string(32, 'a') + R"(","sessionId":")" +
               std::string(32, 'b') + "\"}";
    }

    // Starts the stand-in core and waits for it on the pipe; its pid.
    pid_t startCore() {
        const auto reply = httpExchange(port, rawRequest("POST", "/start", {}, startBody()));
        if (!reply || reply->status != 200) {
            ADD_FAILURE() << (reply ? reply->body : "no reply");
            return -1;
        }
        const pid_t pid = json::parse(reply->body)["pid"].get<pid_t>();
        pollfd p{pipeServer, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 5000), 1) << "the core never reached its pipe";
        coreConnection = ::accept4(pipeServer, nullptr, nullptr, SOCK_CLOEXEC);
        ucred cred{};
        socklen_t len = sizeof cred;
        ::getsockopt(coreConnection, SOL_SOCKET, SO_PEERCRED, &cred, &len);
        EXPECT_EQ(cred.pid, pid);
        return pid;
    }

    // Waits for an orphaned core, now this process's child, to end.
    static bool coreEnded(pid_t pid) {
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Waits up to about 15 s for the helper to end; its wait status.
    std::optional<int> helperEnded() {
        for (int i = 0; i < 1500; ++i) {
            int status = 0;
            if (::waitpid(helper, &status, WNOHANG) == helper) {
                helper = -1;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }

    // CPU time the helper has used, in clock ticks.
    long helperCpuTicks() const {
        const std::string stat = readFile("/proc/" + std::to_string(helper) + "/stat");
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string skip;
        for (int i = 3; i < 14; ++i)
            fields >> skip;
        long user = 0, system = 0;
        fields >> user >> system;
        return user + system;
    }

    bool acceptStandIn = true; // the test-only switch, given at the helper's start
    TempDir dir;
    std::string helperPath, corePath, runtimeDir;
    int pipeServer = -1;
    int coreConnection = -1;
    pid_t helper = -1;
    std::uint16_t port = 0;
};

TEST_F(HelperProcessTest, ServesThePingWithTheBuiltInDigest) {
    const auto reply = httpExchange(port, rawRequest("GET", "/ping?coreSha256=" + sha256OfPath(corePath)));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, helperPath);
    EXPECT_EQ(reply->header("x-orbelith-helper-protocol"), "8");
    struct stat st {};
    ASSERT_EQ(::stat((runtimeDir + "/port").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(HelperProcessTest, RefusesWrongDigestsBrowsersAndOtherAccounts) {
    const auto wrong = httpExchange(port, rawRequest("GET", "/ping?coreSha256=" + std::string(64, '0')));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 409);
    EXPECT_EQ(wrong->body, R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})");
    const auto browser = httpExchange(port, rawRequest("GET", "/logs", {{"Origin", "https://example.com"}}));
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->status, 403);
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another uid (nobody)";
    EXPECT_EQ(requestAsNobody(port), 0);
    EXPECT_EQ(httpExchange(port, rawRequest("GET", "/logs"))->body,
              "Helper ping rejected a Core SHA256 mismatch\n"
              "Helper refused a connection from an account other than its owner");
}

// A build with tests embeds the stand-in core's digest; the stand-in does
// what its pipe peer asks, so without the switch no core is accepted.
class HelperWithoutTestSwitchTest : public HelperProcessTest {
protected:
    void SetUp() override {
        acceptStandIn = false;
        HelperProcessTest::SetUp();
    }
};

TEST_F(HelperWithoutTestSwitchTest, AcceptsNotEvenTheStandInCore) {
    const auto ping = httpExchange(port, rawRequest("GET", "/ping?coreSha256=" + sha256OfPath(corePath)));
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->status, 409);
    EXPECT_EQ(ping->body, R"({"code":"coreSha256Mismatch","message":"Core SHA256 mismatch"})");
    const auto start = httpExchange(port, rawRequest("POST", "/start", {}, startBody()));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 409);
    EXPECT_EQ(start->body, R"({"code":"coreVerificationFailed","message":"Core executable SHA256 mismatch"})");
}

TEST_F(HelperProcessTest, KillingTheHelperEndsItsCore) {
    const pid_t core = startCore();
    ASSERT_GT(core, 0);
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    helper = -1;
    EXPECT_TRUE(coreEnded(core));
    char byte;
    EXPECT_LE(::recv(coreConnection, &byte, 1, 0), 0); // the core's end of the pipe is gone
    ::close(coreConnection);
}

TEST_F(HelperProcessTest, TerminationStopsTheCoreAndRemovesThePort) {
    const pid_t core = startCore();
    ASSERT_GT(core, 0);
    ::kill(helper, SIGTERM);
    int status = -1;
    ::waitpid(helper, &status, 0);
    helper = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(coreEnded(core));
    EXPECT_EQ(::access((runtimeDir + "/port").c_str(), F_OK), -1);
    ::close(coreConnection);
}

TEST_F(HelperProcessTest, RefusesToStartACoreAnotherAccountCouldChange) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another account (nobody)";
    // Hashing and starting through one descriptor does not keep out a write
    // into the same file in between: whoever may write the core, the helper
    // or a folder above them could run code as root.
    struct Case {
        const char *name;
        std::string message;
        std::function<int()> arrange, undo;
    };
    const std::string folder = dir.path();
    const std::string real = corePath + ".real";
    const std::vector<Case> cases = {
        {"core of another account", untrustedPlacementMessage(corePath),
         [&] { return ::chown(corePath.c_str(), 65534, 0); }, [&] { return ::chown(corePath.c_str(), 0, 0); }},
        {"core the group may write", untrustedPlacementMessage(corePath),
         [&] { return ::chmod(corePath.c_str(), 0775); }, [&] { return ::chmod(corePath.c_str(), 0755); }},
        {"helper of another account", untrustedPlacementMessage(helperPath),
         [&] { return ::chown(helperPath.c_str(), 65534, 0); }, [&] { return ::chown(helperPath.c_str(), 0, 0); }},
        {"folder of another account", untrustedPlacementMessage(folder),
         [&] { return ::chown(folder.c_str(), 65534, 0); }, [&] { return ::chown(folder.c_str(), 0, 0); }},
        // Anyone may plant a link of the core's name in a shared folder.
        {"core's folder anyone may write, sticky", untrustedPlacementMessage(folder),
         [&] { return ::chmod(folder.c_str(), 01777); }, [&] { return ::chmod(folder.c_str(), 0700); }},
        {"core is a link to root's core", "Too many levels of symbolic links (os error 40)",
         [&] { return ::rename(corePath.c_str(), real.c_str()) | ::symlink(real.c_str(), corePath.c_str()); },
         [&] { return ::unlink(corePath.c_str()) | ::rename(real.c_str(), corePath.c_str()); }},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(c.arrange(), 0) << c.name;
        const auto reply = httpExchange(port, rawRequest("POST", "/start", {}, startBody()));
        ASSERT_EQ(c.undo(), 0) << c.name;
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->status, 409) << c.name;
        EXPECT_EQ(reply->body, json({{"code", "coreVerificationFailed"}, {"message", c.message}}).dump()) << c.name;
    }
    EXPECT_GT(startCore(), 0); // root's files in root's folders
}

TEST_F(HelperProcessTest, AnUpgradeInPlaceKeepsTheHelpersPath) {
    // An upgrade renames a new file over the running helper, whose own path
    // then reads "<path> (deleted)".
    copyFile(binPath("OrbelithHelperService"), helperPath + ".new");
    ASSERT_EQ(::rename((helperPath + ".new").c_str(), helperPath.c_str()), 0);
    const auto ping = httpExchange(port, rawRequest("GET", "/ping?coreSha256=" + sha256OfPath(corePath)));
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->status, 200);
    EXPECT_EQ(ping->body, helperPath);
    EXPECT_GT(startCore(), 0);

    // With no helper left at its path, the refusal says why.
    ASSERT_EQ(::unlink(helperPath.c_str()), 0);
    const auto start = httpExchange(port, rawRequest("POST", "/start", {}, startBody()));
    ASSERT_TRUE(start);
    EXPECT_EQ(start->status, 409);
    EXPECT_EQ(start->body, json({{"code", "coreVerificationFailed"},
                                 {"message", helperPath + ": No such file or directory (os error 2)"}})
                               .dump());
    ::close(coreConnection);
}

TEST_F(HelperProcessTest, HeldConnectionsNeitherStarveTheOwnerNorBlockTheStop) {
    // More open connections than the helper serves at once, idle or stuck
    // in the middle of a request header.
    auto holdConnections = [this] {
        std::vector<std::unique_ptr<HttpConnection>> held;
        for (int i = 0; i < 300; ++i) {
            held.push_back(std::make_unique<HttpConnection>(port));
            if (i % 2)
                held.back()->send("GET /logs HTTP/1.1\r\nHost: 127.0");
        }
        return held;
    };
    auto held = holdConnections();
    const auto reply = httpExchange(port, rawRequest("GET", "/ping?coreSha256=" + sha256OfPath(corePath)));
    EXPECT_TRUE(reply && reply->status == 200) << "the owner's ping got no answer";

    held = holdConnections();
    ::kill(helper, SIGTERM);
    const auto status = helperEnded();
    ASSERT_TRUE(status) << "the stop never reached the accept loop";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// Another account (in a child of its own) holds `pairs` loopback connections
// between its own sockets, each two rows of the kernel's TCP tables (left
// unaccepted in its listeners' queues, they cost one descriptor each), and
// keeps `waiting` connections to the helper queued, opening a new one
// whenever the helper closes one, at most 4,000 a second; until it is
// killed. Its pid, once the flood runs.
pid_t floodAsNobody(std::uint16_t port, int pairs, int waiting) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(ready[1]);
        char byte = 0;
        const bool running = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return running ? child : -1;
    }
    const auto files = static_cast<rlim_t>(pairs + waiting + 64);
    const rlimit limit{files, files};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(3);
    const int queue = std::min(4000, std::stoi(readFile("/proc/sys/net/core/somaxconn")) - 8);
    // Every socket is closed with a reset: the machine keeps no waiting
    // state of them once the flood ends.
    const linger reset{1, 0};
    sockaddr_in own{};
    for (int i = 0; i < pairs; ++i) {
        if (i % queue == 0) { // the held pairs lie on an address of their own, off the helper's
            const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
            own = {};
            own.sin_family = AF_INET;
            own.sin_addr.s_addr = htonl(0x7F010001); // 127.1.0.1
            socklen_t length = sizeof own;
            if (::bind(listener, reinterpret_cast<sockaddr *>(&own), sizeof own) != 0 ||
                ::listen(listener, queue + 8) != 0 ||
                ::getsockname(listener, reinterpret_cast<sockaddr *>(&own), &length) != 0)
                ::_exit(4);
        }
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        if (::connect(client, reinterpret_cast<sockaddr *>(&own), sizeof own) != 0)
            ::_exit(5);
    }
    sockaddr_in helper{};
    helper.sin_family = AF_INET;
    helper.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    helper.sin_port = htons(port);
    auto connectToHelper = [&helper, &reset] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::connect(fd, reinterpret_cast<sockaddr *>(&helper), sizeof helper);
        return fd;
    };
    std::vector<pollfd> queued;
    for (int i = 0; i < waiting; ++i)
        queued.push_back({connectToHelper(), POLLIN, 0});
    (void)!::write(ready[1], "f", 1);
    while (true) {
        if (::poll(queued.data(), queued.size(), -1) <= 0)
            continue;
        int renewed = 0;
        for (pollfd &p : queued) {
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                ::close(p.fd);
                p = {connectToHelper(), POLLIN, 0};
                ++renewed;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(250) * renewed);
    }
}

TEST_F(HelperProcessTest, AnotherAccountsFloodOfConnectionsLeavesTheOwnerServed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another uid (nobody)";
    // Each connection's owner was once found by reading the whole TCP table
    // on the accept thread: with many rows, the queued connections of
    // another account kept the owner's waiting past any client's patience.
    const pid_t flood = floodAsNobody(port, 16000, 200);
    ASSERT_GT(flood, 0);
    for (int i = 0; i < 3; ++i) {
        const auto reply = httpExchange(port, rawRequest("GET", "/ping?coreSha256=" + sha256OfPath(corePath)));
        EXPECT_TRUE(reply && reply->status == 200) << "ping " << i << " got no answer";
    }
    ::kill(flood, SIGKILL);
    ::waitpid(flood, nullptr, 0);
}

TEST_F(HelperProcessTest, AWaitForConnectionsThatKeepsFailingIsLoggedAndPaused) {
    // Below the count of descriptors it polls, every poll of the accept
    // loop fails (EINVAL); a connection attempt wakes the loop into it.
    rlimit normal{};
    ASSERT_EQ(::prlimit(helper, RLIMIT_NOFILE, nullptr, &normal), 0);
    const rlimit low{1, normal.rlim_max};
    ASSERT_EQ(::prlimit(helper, RLIMIT_NOFILE, &low, nullptr), 0);
    // (The accept that follows the wake fails as well and pauses a second.)
    { HttpConnection wake(port); }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long before = helperCpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = helperCpuTicks() - before;
    ASSERT_EQ(::prlimit(helper, RLIMIT_NOFILE, &normal, nullptr), 0);
    EXPECT_LT(used, ::sysconf(_SC_CLK_TCK) / 4) << "the accept loop spun";

    const auto logs = httpExchange(port, rawRequest("GET", "/logs"));
    ASSERT_TRUE(logs);
    const std::string line = "Helper could not wait for connections: Invalid argument (os error 22)";
    const auto first = logs->body.find(line);
    EXPECT_NE(first, std::string::npos) << logs->body;
    EXPECT_EQ(logs->body.find(line, first + 1), std::string::npos) << "logged more than once:\n" << logs->body;
}

} // namespace
} // namespace orbelith::helper::test

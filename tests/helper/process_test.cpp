// The built helper program, run as a process beside the stand-in core:
// the service mode end to end, and the core's fate when the helper ends.
#include "helper/src/identity.h"
#include "helper/src/service/platform/port_file.h"
#include "tests/helper/helper_fixture.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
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
        copyFile(HELPER_BIN_DIR "/OrbelithHelperService", helperPath);
        copyFile(HELPER_BIN_DIR "/VeltrinCore", corePath);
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

    // Starts the stand-in core and waits for it on the pipe; its pid.
    pid_t startCore() {
        const std::string body = R"({"address":"\\\\.\\pipe\\VeltrinCore_)" + std::string(32, 'a') +
                                 R"(","sessionId":")" + std::string(32, 'b') + "\"}";
        const auto reply = httpExchange(port, rawRequest("POST", "/start", {}, body));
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

} // namespace
} // namespace orbelith::helper::test

/*
 * Runs the real server loop on a thread of the test process, so that tests can reach it over HTTP
 * and also call its CoreHost directly. SetUp installs a core file, takes its digest for the host,
 * starts the thread and waits until the port file can be read; requests before that have no port
 * to go to. The host, the stop signal and the temporary directory are shared between the test and
 * the server thread. Stopping means signalling first and joining second, and a test may do it
 * early because TearDown's repeat has no effect. The process helpers at the end read /proc to tell
 * whether a core has ended.
 */
#pragma once

// A helper server running in the test process on loopback, with the test
// core installed as its core in a temporary directory.
#include "helper/src/identity.h"
#include "helper/src/service/hub/server.h"
#include "helper/src/service/platform/port_file.h"
#include "tests/helper/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace orbelith::helper::test {

// Accepts the server's status calls and drops them, since nothing here observes them.
class NoStatus : public StatusReporter {
public:
    void running() override {}
    void stopPending() override {}
};

class HelperServerTest : public ::testing::Test {
protected:
    // Environment variables belong to the whole process, so those an earlier test set are cleared
    // first; otherwise they would still be set for this test's core.
    void SetUp() override {
        ::unsetenv("HELPER_TEST_CORE_STDERR");
        ::unsetenv("HELPER_TEST_CORE_EXIT");
        corePath = dir.path() + "/VeltrinCore";
        copyFile(binPath(HELPER_TEST_CORE), corePath);
        helperPath = dir.path() + "/OrbelithHelperService";
        writeFile(helperPath, "the helper", 0755); // root's, as the core beside it must be
        reportPath = dir.path() + "/report";
        ::setenv("HELPER_TEST_CORE_REPORT", reportPath.c_str(), 1);
        // The digest comes from the installed copy, so starts pass verification until a test
        // changes that file.
        host = CoreHost::create(CoreHostConfig{helperPath, sha256OfPath(corePath)});
        runtimeDir = dir.path() + "/run";
        server = std::thread([this] {
            try {
                runHelperServer(
                    ServerOptions{sidOfUid(::geteuid()), runtimeDir, "OrbelithHelperService", exchangeTimeout}, host,
                    stop, status);
            } catch (const std::exception &e) {
                // An exception leaving a std::thread would terminate the whole test program. Its
                // text is kept to explain the failed port assertion instead.
                serverFailure = e.what();
            }
        });
        // Waits up to about 5 seconds (500 times 10 ms). Port 0 stands for "not published yet".
        for (int i = 0; i < 500 && !port; ++i) {
            port = readTrustedPort(runtimeDir).value_or(0);
            if (!port)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(port, 0) << serverFailure;
    }

    void TearDown() override { stopServer(); }

    void stopServer() {
        if (server.joinable()) {
            // Must come before the join, which would otherwise wait for a server that has no
            // reason to end.
            stop.request();
            server.join();
        }
    }

    std::optional<HttpResponse> get(const std::string &target,
                                    const std::vector<std::pair<std::string, std::string>> &headers = {}) {
        return httpExchange(port, rawRequest("GET", target, headers));
    }
    std::optional<HttpResponse> post(const std::string &target, const std::string &body,
                                     const std::vector<std::pair<std::string, std::string>> &headers = {}) {
        return httpExchange(port, rawRequest("POST", target, headers, body));
    }
    std::string logs() { return get("/logs")->body; }

    static std::string address(char fill = 'a') { return "\\\\.\\pipe\\VeltrinCore_" + std::string(32, fill); }
    static std::string session(char fill) { return std::string(32, fill); }
    static std::string startBody(char fill) {
        // The raw string keeps the backslashes doubled for JSON: four decode to two and two to
        // one, which gives the same text as address(). Only the session varies.
        return R"({"address":"\\\\.\\pipe\\VeltrinCore_)" + std::string(32, 'a') + R"(","sessionId":")" +
               session(fill) + "\"}";
    }
    static std::string stopBody(char fill) { return R"({"sessionId":")" + session(fill) + "\"}"; }

    // Waits for the core's report file (written once it runs).
    std::string waitForReport() {
        // Gives up after about 5 seconds and returns an empty string, which callers see as a
        // report without lines.
        for (int i = 0; i < 500; ++i) {
            if (::access(reportPath.c_str(), F_OK) == 0)
                return readFile(reportPath);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {};
    }

    // The server thread reads this when SetUp starts it, so a later change has no effect on the
    // running server.
    std::chrono::milliseconds exchangeTimeout = ServerOptions{}.exchangeTimeout; // set before SetUp
    TempDir dir;
    std::string corePath, helperPath, reportPath, runtimeDir;
    std::shared_ptr<CoreHost> host;
    StopSignal stop;
    NoStatus status;
    std::thread server;
    std::string serverFailure;
    std::uint16_t port = 0;
};

// True once process `pid` is gone (or a zombie not yet reaped by anyone).
inline bool processGone(pid_t pid) {
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    if (stat.empty())
        return true;
    // The program name stands in parentheses and may itself contain spaces or a closing one, so
    // the search runs from the end. In "12 (a) b) Z 1" the last parenthesis follows b, and the
    // state letter is two characters further on.
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// For ends that no reply confirms: polls for up to about 3 seconds, where processGone looks once.
inline bool waitUntilGone(pid_t pid) {
    for (int i = 0; i < 300; ++i) {
        if (processGone(pid))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace orbelith::helper::test

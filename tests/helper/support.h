#pragma once

// Test support for the helper: temporary directories, a raw HTTP/1.1
// client, the directory-backed service manager and a manual clock.
#include "helper/src/service/platform/service_manager.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orbelith::helper::test {

// A fresh directory below /tmp, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

void writeFile(const std::string &path, const std::string &bytes, unsigned mode = 0644);
std::string readFile(const std::string &path);
void copyFile(const std::string &from, const std::string &to, unsigned mode = 0755);
// A program built beside the test executable (the helper, the stand-in
// core, the test core), found by the executable's own path: the build
// passes no absolute path in, so the compiled tests are the same in every
// checkout and hit the compiler cache in a clone.
std::string binPath(const std::string &name);
std::string sha256OfPath(const std::string &path);

struct HttpResponse {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    bool closedAfter = false; // it announced the close, and the server closed the connection

    std::optional<std::string> header(const std::string &name) const;
};

// One connection to 127.0.0.1:port; requests are raw HTTP text.
class HttpConnection {
public:
    explicit HttpConnection(std::uint16_t port);
    ~HttpConnection();
    bool connected() const { return fd_ >= 0; }
    void send(const std::string &raw);
    // Nothing when the connection ended before a whole response.
    // `noBody` for the reply to a HEAD request.
    std::optional<HttpResponse> read(bool noBody = false);
    // True when the server closed the connection with nothing sent.
    bool closedWithoutReply();

private:
    int fd_ = -1;
    std::string pending_;
};

// "METHOD target HTTP/1.1" with Host: 127.0.0.1 unless `headers` sets one
// (an empty name-value pair "Host" with value "<none>" leaves it out).
std::string rawRequest(const std::string &method, const std::string &target,
                       const std::vector<std::pair<std::string, std::string>> &headers = {},
                       const std::optional<std::string> &body = std::nullopt);
std::optional<HttpResponse> httpExchange(std::uint16_t port, const std::string &raw);
// Sends a request to `port` from a child process running as `nobody` and
// gives the child's exit code: 0 when the server closed the connection
// without an answer, 3 when the uid could not be changed, 4 when the
// connection failed, 5 when an answer came (needs root).
int requestAsNobody(std::uint16_t port);

// A service manager whose services are JSON records in a directory, with
// behaviours a test may set per service, and a journal of the calls made.
class DirectoryServiceManager : public ServiceManager {
public:
    explicit DirectoryServiceManager(std::string directory) : directory_(std::move(directory)) {}

    void connect(bool create) override;
    void open(const std::string &name) override;
    ServiceState query(const std::string &name) override;
    int stop(const std::string &name) override;
    void remove(const std::string &name) override;
    void create(const ServiceDefinition &definition) override;
    void configureRecovery(const std::string &name, const RecoveryActions &actions) override;
    void start(const std::string &name) override;

    // Test side: a service record, as written.
    void seed(const std::string &name, const std::string &jsonRecord);
    std::string record(const std::string &name) const;
    bool exists(const std::string &name) const;
    const std::vector<std::string> &journal() const { return journal_; }

    // How the next started service behaves: "runs", "stops" (ends during
    // start-up) or "pending" (never leaves StartPending).
    std::string startBehaviour = "runs";
    // Polls for which a deleted service still shows as marked for deletion.
    int deletionPolls = 0;
    bool denyConnect = false;

private:
    std::string path(const std::string &name) const { return directory_ + "/" + name + ".json"; }

    std::string directory_;
    std::vector<std::string> journal_;
};

class ManualClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() override { return now_; }
    void sleep(std::chrono::milliseconds duration) override { now_ += duration; }

private:
    std::chrono::steady_clock::time_point now_{};
};

} // namespace orbelith::helper::test

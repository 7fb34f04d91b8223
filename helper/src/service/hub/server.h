#pragma once

// The loopback server: listens on 127.0.0.1 on a port the system picks,
// publishes the port, checks the owner of every connection before serving
// it, serves HTTP/1.x with one thread per connection, and on stop drains
// the open connections for at most 3 seconds, removes the port file and
// stops the managed core.
#include "helper/src/service/hub/managed_core.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace orbelith::helper {

// The stop request of the service: set once, by a signal or a test; the
// accept loop polls its descriptor, or waits on it when it cannot poll.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    void request();
    bool requested() const { return requested_.load(); }
    int fd() const { return fd_; }
    // Waits at most `limit` for the request; true once it has come.
    bool waitFor(std::chrono::milliseconds limit) const;

private:
    std::atomic<bool> requested_{false};
    int fd_;
    mutable std::mutex mutex_;
    mutable std::condition_variable requestedChanged_;
};

// What the service manager is told (systemd's notification protocol).
class StatusReporter {
public:
    virtual ~StatusReporter() = default;
    // Raise HelperFailure when the report cannot be sent.
    virtual void running() = 0;
    virtual void stopPending() = 0;
};

// Reports over $NOTIFY_SOCKET when systemd set it; nothing otherwise.
class SystemdNotifier : public StatusReporter {
public:
    void running() override;
    void stopPending() override;
};

struct ServerOptions {
    std::string ownerSid;
    std::string runtimeDirectory; // where the port file goes
    std::string serviceName;      // a host name the request guard accepts
    // How long a connection may take to send a request's header (counted
    // from the connection's start or its previous reply) or its body, and
    // to take a reply: a held connection cannot keep its thread and its
    // place among the open connections for ever.
    std::chrono::milliseconds exchangeTimeout{std::chrono::seconds(5)};
};

// Runs until `stop` is requested. Raises HelperFailure when the set-up
// fails ("bind helper server: {}", "read helper server port: {}",
// "publish helper server port: {}", "report helper service running").
void runHelperServer(const ServerOptions &options, const std::shared_ptr<CoreHost> &host, const StopSignal &stop,
                     StatusReporter &status);

} // namespace orbelith::helper

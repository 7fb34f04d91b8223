#pragma once

// The service manager as installation and removal see it: open, query,
// stop, delete, create, configure recovery and start a service by name.
// Failures are ServiceError values whose codes follow the service
// manager's (1056, 1060, 1061, 1062, 1072, 1073) or are errno values.
// Backends: systemd (the product) and a directory of service records
// (tests).
#include <chrono>
#include <string>
#include <vector>

namespace orbelith::helper {

inline constexpr int kErrorServiceAlreadyRunning = 1056;
inline constexpr int kErrorServiceDoesNotExist = 1060;
inline constexpr int kErrorServiceCannotAcceptCtrl = 1061;
inline constexpr int kErrorServiceNotActive = 1062;
inline constexpr int kErrorServiceMarkedForDelete = 1072;
inline constexpr int kErrorServiceExists = 1073;

struct ServiceError {
    int code;
    std::string text; // empty: the code's system text
};

// Service states with the numbers and names that messages print.
enum class ServiceState : int {
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7,
};
const char *serviceStateName(ServiceState state);

struct ServiceDefinition {
    std::string name;
    std::string displayName;
    std::vector<std::string> command; // executable path and its arguments
};

struct RecoveryActions {
    unsigned resetPeriodSeconds = 0;
    std::vector<unsigned> restartDelaysMs; // one restart action each
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // Connects with connect rights, plus create rights when `create`.
    virtual void connect(bool create) = 0;
    // Fails with 1060 when the service does not exist, 1072 when it is
    // marked for deletion.
    virtual void open(const std::string &name) = 0;
    virtual ServiceState query(const std::string &name) = 0;
    // Sends the stop control; returns the raw state number the manager
    // reports afterwards. Fails with 1061, 1062 or another error.
    virtual int stop(const std::string &name) = 0;
    virtual void remove(const std::string &name) = 0;
    virtual void create(const ServiceDefinition &definition) = 0;
    virtual void configureRecovery(const std::string &name, const RecoveryActions &actions) = 0;
    virtual void start(const std::string &name) = 0;
};

// Time as the install and removal waits see it (tests use a manual one).
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void sleep(std::chrono::milliseconds duration) = 0;
};

class SystemClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() override;
    void sleep(std::chrono::milliseconds duration) override;
};

} // namespace orbelith::helper

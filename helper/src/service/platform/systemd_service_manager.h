#pragma once

// The service manager on Linux: a systemd unit file (plus a drop-in for the
// recovery actions) and `systemctl`, always run as an argument list.
#include "helper/src/service/platform/service_manager.h"

#include <memory>
#include <string>
#include <vector>

namespace orbelith::helper {

struct CommandResult {
    int exitCode = -1;
    std::string output; // standard output, bounded
};

class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs argv[0] (an absolute path) with the arguments; raises
    // ServiceError when it cannot be started.
    virtual CommandResult run(const std::vector<std::string> &argv) = 0;
};

class ProcessCommandRunner : public CommandRunner {
public:
    CommandResult run(const std::vector<std::string> &argv) override;
};

inline constexpr const char *kSystemctl = "/usr/bin/systemctl";
inline constexpr const char *kSystemUnitDirectory = "/etc/systemd/system";

// One argument of an ExecStart= line: quoted when it needs to be, with
// systemd's escapes; "%" and "$" are doubled so that systemd expands
// nothing.
std::string systemdQuote(const std::string &argument);
// The unit file text of a service definition.
std::string systemdUnitText(const ServiceDefinition &definition);
// The drop-in text of recovery actions.
std::string systemdRecoveryText(const RecoveryActions &actions);

class SystemdServiceManager : public ServiceManager {
public:
    SystemdServiceManager(CommandRunner &runner, std::string unitDirectory = kSystemUnitDirectory);

    void connect(bool create) override;
    void open(const std::string &name) override;
    ServiceState query(const std::string &name) override;
    int stop(const std::string &name) override;
    void remove(const std::string &name) override;
    void create(const ServiceDefinition &definition) override;
    void configureRecovery(const std::string &name, const RecoveryActions &actions) override;
    void start(const std::string &name) override;

    std::string unitPath(const std::string &name) const;
    std::string dropInDirectory(const std::string &name) const;

private:
    CommandResult systemctl(std::vector<std::string> arguments, bool mustSucceed = true);

    CommandRunner &runner_;
    std::string unitDirectory_;
};

} // namespace orbelith::helper

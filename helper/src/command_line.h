#pragma once

// The helper's command line: `install --owner-pid <pid>` (run by the
// application through pkexec), `uninstall` (by hand) and the service mode
// `--owner-sid <sid>` (run by the service manager), with the installation
// and removal sequences against a ServiceManager.
#include "helper/src/failure.h"
#include "helper/src/service/platform/service_manager.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace orbelith::helper {

struct ServiceModeCommand {
    std::string ownerSid;
};
struct InstallCommand {
    std::uint32_t ownerPid;
};
struct UninstallCommand {};
using HelperCommand = std::variant<ServiceModeCommand, InstallCommand, UninstallCommand>;

// The command the arguments (after the program name) ask for; raises
// HelperFailure with the grammar's message.
HelperCommand parseHelperArguments(const std::vector<std::string> &args);
// Decimal digits with an optional leading "+", from 1 to 4294967295.
bool parseProcessId(const std::string &text, std::uint32_t &pid);

// The service's binary path in Windows command-line form: the executable,
// "--owner-sid" and the SID, each quoted by the usual Windows rules when it
// is empty or holds a blank, tab, line feed, vertical tab or double quote.
// (Kept for the Windows build; the systemd unit quotes for systemd.)
std::string windowsQuotedArgument(const std::string &argument);
std::string windowsServiceBinaryPath(const std::string &executable, const std::string &ownerSid);

// What installation and removal use of the machine.
struct InstallEnvironment {
    ServiceManager &manager;
    Clock &clock;
    std::function<std::string(std::uint32_t)> accountSidOfProcess;
    std::function<std::string()> executablePath;
    std::string serviceName;
    // Raises HelperFailure unless the file at the path may be registered
    // to run as root (requireTrustedPlacement).
    std::function<void(const std::string &)> checkPlacement;
};

void installHelper(std::uint32_t ownerPid, InstallEnvironment &env);
void uninstallHelper(InstallEnvironment &env);
// Stops and deletes the service, then waits until it is gone; succeeds at
// once when there is none.
void removeHelperService(InstallEnvironment &env);
void waitForServiceDeletion(InstallEnvironment &env);

// Runs the command; prints a failure to `err` and gives 1, else 0.
// `serviceMode` runs the service for an owner SID and gives its exit code.
int runHelperCommandLine(const std::vector<std::string> &args, InstallEnvironment &env, std::ostream &err,
                         const std::function<int(const std::string &)> &serviceMode);

} // namespace orbelith::helper

// The helper service's program entry: the command line of install,
// uninstall and the service mode.
#include "helper/src/command_line.h"
#include "helper/src/identity.h"
#include "helper/src/service/hub/service_entry.h"
#include "helper/src/service/platform/placement.h"
#include "helper/src/service/platform/systemd_service_manager.h"

#include <iostream>

namespace orbelith::helper {
// The digest of the one core build this helper starts; generated at build time.
extern const char *const kExpectedCoreSha256;
// True when that digest is the stand-in core's (a build with tests).
extern const bool kExpectedCoreIsStandIn;
} // namespace orbelith::helper

int main(int argc, char **argv) {
    using namespace orbelith::helper;
    const std::vector<std::string> args(argv + 1, argv + argc);
    ProcessCommandRunner runner;
    SystemdServiceManager manager(runner);
    SystemClock clock;
    InstallEnvironment env{
        manager, clock, accountSidOfProcess, currentExecutablePath, serviceName(), requireTrustedPlacement};
    return runHelperCommandLine(args, env, std::cerr, [](const std::string &ownerSid) {
        return runHelperService(ownerSid, acceptedCoreSha256(kExpectedCoreSha256, kExpectedCoreIsStandIn));
    });
}

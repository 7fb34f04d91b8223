#include "helper/src/service/hub/service_entry.h"

#include "helper/src/identity.h"
#include "helper/src/service/hub/server.h"
#include "helper/src/service/platform/port_file.h"
#include "helper/src/service/platform/spawn.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <string_view>
#include <sys/prctl.h>
#include <thread>

namespace orbelith::helper {

std::string acceptedCoreSha256(const std::string &builtIn, bool builtInIsStandIn) {
    const char *accept = std::getenv(kAcceptStandInCoreEnv);
    if (builtInIsStandIn && !(accept && std::string_view(accept) == "1"))
        return std::string(64, '0');
    return builtIn;
}

int runHelperService(const std::string &ownerSid, const std::string &expectedCoreSha256) {
    if (ownerSid.empty())
        return 1; // "the helper service has no owner"
    // Signals are taken by one thread; every other thread (and so every
    // core, which resets the mask) inherits the blocked set.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGCHLD);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Descendants of a core whose parent ended are adopted here and reaped.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    isPreServiceName(); // computed before any thread needs it
    // The cores inherit this: a core running as root accepts its pipe in a
    // directory of the owner. Set before any thread exists.
    const std::optional<uid_t> ownerUid = uidOfSid(ownerSid);
    if (ownerUid)
        ::setenv(kPipeOwnerEnv, std::to_string(*ownerUid).c_str(), 1);
    else
        ::unsetenv(kPipeOwnerEnv);
    static StopSignal stop; // outlives the signal thread
    std::thread([signals] {
        while (true) {
            const timespec second{1, 0};
            const int sig = ::sigtimedwait(&signals, nullptr, &second);
            if (sig == SIGTERM || sig == SIGINT)
                stop.request();
            else
                reapOrphans();
        }
    }).detach();

    SystemdNotifier status;
    const auto host = CoreHost::create(CoreHostConfig{{}, expectedCoreSha256, ownerUid});
    try {
        runHelperServer(ServerOptions{ownerSid, helperRuntimeDirectory(), serviceName()}, host, stop, status);
        return 0;
    } catch (const HelperFailure &) {
        return 1;
    }
}

} // namespace orbelith::helper

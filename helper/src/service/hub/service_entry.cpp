#include "helper/src/service/hub/service_entry.h"

#include "helper/src/identity.h"
#include "helper/src/service/hub/server.h"
#include "helper/src/service/platform/port_file.h"
#include "helper/src/service/platform/spawn.h"

#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/prctl.h>
#include <thread>

namespace orbelith::helper {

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

    isPreServiceName();     // computed before any thread needs it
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
    const auto host = CoreHost::create(CoreHostConfig{{}, expectedCoreSha256});
    try {
        runHelperServer(ServerOptions{ownerSid, helperRuntimeDirectory(), serviceName()}, host, stop, status);
        return 0;
    } catch (const HelperFailure &) {
        return 1;
    }
}

} // namespace orbelith::helper

/*
 * Turns service states into the names that messages print, and backs the clock interface with the
 * monotonic system clock and a real thread sleep.
 */
#include "helper/src/service/platform/service_manager.h"

#include <thread>

namespace orbelith::helper {

const char *serviceStateName(ServiceState state) {
    switch (state) {
    case ServiceState::Stopped:
        return "Stopped";
    case ServiceState::StartPending:
        return "StartPending";
    case ServiceState::StopPending:
        return "StopPending";
    case ServiceState::Running:
        return "Running";
    case ServiceState::ContinuePending:
        return "ContinuePending";
    case ServiceState::PausePending:
        return "PausePending";
    case ServiceState::Paused:
        return "Paused";
    }
    // Reached only by a number outside the enumerators, such as 8 cast to ServiceState; without a
    // default label, compilers can warn about an unhandled state.
    return "Unknown";
}

std::chrono::steady_clock::time_point SystemClock::now() { return std::chrono::steady_clock::now(); }

void SystemClock::sleep(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

} // namespace orbelith::helper

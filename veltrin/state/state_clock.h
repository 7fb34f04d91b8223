#pragma once

// The time source of the cells that wait (the probes' cool-downs and settle
// timers, the route tracker's retries, the IP-quality expiry): the current
// instant and one-shot timers. The application uses Qt's timers; tests seed
// `stateClockProvider` with a clock they advance by hand.
#include "veltrin/cells/cells.h"
#include "veltrin/records/values.h"

#include <chrono>
#include <functional>
#include <memory>

namespace veltrin {

// One armed timer; cancelling it (or dropping the last copy) keeps it from
// firing. Cancelling twice, or after it fired, does nothing.
class StateTimer {
public:
    virtual ~StateTimer() = default;
    virtual void cancel() = 0;
};

class StateClock {
public:
    virtual ~StateClock() = default;
    virtual DateTime now() const = 0;
    // Calls `fire` once on the event loop after `delay`, unless cancelled.
    virtual std::unique_ptr<StateTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
};

// Wall time and QTimer.
std::shared_ptr<StateClock> systemStateClock();

// Kept alive; seed it with another clock in tests.
extern const Cell<std::shared_ptr<StateClock>> stateClockProvider;

} // namespace veltrin

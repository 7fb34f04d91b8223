#pragma once

// The one exit sequence of the process: the cleanup step, closing the
// window, closing the core, then ending the process. It runs at most once;
// later requests wait for the first run. A watchdog ends the process when
// the steps have not finished within the time-out, whatever step hangs.

#include "veltrin/core/async_support.h"

#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class SystemExitCoordinator {
public:
    using Step = std::function<QCoro::Task<void>()>;
    static constexpr std::chrono::milliseconds kTimeout{3000};

    enum class Phase { idle, running, exiting };

    SystemExitCoordinator(std::chrono::milliseconds timeout, Step closeWindow, Step closeCore, Step exitApplication);
    ~SystemExitCoordinator();

    // Runs the sequence with `cleanup` as its first step, once: a later call
    // waits for the first run's outcome and ignores its own cleanup. The
    // outcome (the first failure of a step, or success) is seen only when
    // ending the process did not end it.
    QCoro::Task<void> exit(Step cleanup);

    Phase phase() const { return phase_; }

private:
    QCoro::Task<void> runSequence(core_async::Completer<bool> done, Step cleanup);
    // Starts the exit step the first time, later calls share that one.
    core_async::Completer<bool> exitOnce();
    QCoro::Task<void> runExitStep(core_async::Completer<bool> done);

    std::chrono::milliseconds timeout_;
    Step closeWindow_;
    Step closeCore_;
    Step exitApplication_;
    std::optional<core_async::Completer<bool>> run_;
    std::optional<core_async::Completer<bool>> exiting_;
    std::unique_ptr<QTimer> watchdog_;
    Phase phase_ = Phase::idle;
};

} // namespace veltrin

/*
 * Runs the shutdown as coroutines that callers join through two shared completers: run_ stands for
 * the whole sequence, exiting_ for the last step alone. The steps run one after another, and both
 * the normal end of the sequence and the watchdog's time-out go through exitOnce, so the last step
 * starts a single time. A failing step does not stop the sequence; its exception reaches the
 * waiting callers through the completer.
 */
#include "veltrin/actions/system_exit.h"

namespace veltrin {

SystemExitCoordinator::SystemExitCoordinator(std::chrono::milliseconds timeout, Step closeWindow, Step closeCore,
                                             Step exitApplication)
    : timeout_(timeout), closeWindow_(std::move(closeWindow)), closeCore_(std::move(closeCore)),
      exitApplication_(std::move(exitApplication)) {}

SystemExitCoordinator::~SystemExitCoordinator() = default;

QCoro::Task<void> SystemExitCoordinator::exit(Step cleanup) {
    if (!run_) {
        core_async::Completer<bool> done;
        // Set before runSequence starts, so a call made while the first step is suspended finds it
        // and only waits.
        run_ = done;
        phase_ = Phase::running;
        runSequence(done, std::move(cleanup));
    }
    const core_async::Completer<bool> run = *run_;
    auto waiting = run.result();
    co_await waiting;
}

QCoro::Task<void> SystemExitCoordinator::runSequence(core_async::Completer<bool> done, Step cleanup) {
    std::exception_ptr failure;
    // The watchdog lives on the event loop: the steps only ever wait
    // asynchronously, so a hung step still lets it fire.
    watchdog_ = std::make_unique<QTimer>();
    watchdog_->setSingleShot(true);
    watchdog_->setTimerType(Qt::PreciseTimer);
    QObject::connect(watchdog_.get(), &QTimer::timeout, [this] { exitOnce(); });
    watchdog_->start(int(timeout_.count()));

    // The array copies the callables into the coroutine frame, which keeps each one alive while
    // its step is suspended.
    const Step steps[] = {cleanup, closeWindow_, closeCore_};
    for (const Step &step : steps) {
        try {
            if (step) {
                auto running = step();
                co_await running;
            }
        } catch (...) {
            // Only the first failure is kept, and the loop goes on: a window that fails to close
            // must not leave the core open.
            if (!failure)
                failure = std::current_exception();
        }
    }
    watchdog_->stop();
    try {
        // If the watchdog has fired already, this gets the completer of that exit step and waits
        // for it.
        const core_async::Completer<bool> exiting = exitOnce();
        auto waiting = exiting.result();
        co_await waiting;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        done.fail(failure);
    else
        done.complete(true);
}

core_async::Completer<bool> SystemExitCoordinator::exitOnce() {
    if (!exiting_) {
        core_async::Completer<bool> done;
        exiting_ = done;
        phase_ = Phase::exiting;
        runExitStep(done);
    }
    return *exiting_;
}

QCoro::Task<void> SystemExitCoordinator::runExitStep(core_async::Completer<bool> done) {
    try {
        if (exitApplication_) {
            auto running = exitApplication_();
            co_await running;
        }
        done.complete(true);
    } catch (...) {
        done.fail(std::current_exception());
    }
}

} // namespace veltrin

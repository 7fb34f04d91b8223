/*
 * Sets and clears the desktop's proxy strictly one request at a time and keeps a persistent flag
 * of whether this application set it. apply() and close() wrap their work in a closure and pass it
 * through enqueue() to the serial scheduler, where runApply() or stop() talks to the plugin and
 * record() updates the flag. applied_ covers what this run set, and recorded_ caches what an
 * earlier run left. Both change only inside queued tasks, whereas close() sets closed_ at once.
 */
#include "veltrin/desktop/system_proxy_queue.h"

#include "plugins/proxy/proxy_plugin.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/preferences.h"

#include <atomic>

namespace veltrin {

namespace {

void logProxyFailure() { commonPrint().log(QStringLiteral("update system proxy failed"), LogLevel::warning); }

} // namespace

QCoro::Task<bool> PreferencesSystemProxyOwnership::read() { co_return co_await preferences().getSystemProxyApplied(); }

QCoro::Task<bool> PreferencesSystemProxyOwnership::save(bool applied) {
    co_return co_await preferences().saveSystemProxyApplied(applied);
}

SystemProxyQueue::SystemProxyQueue(ProxyPlugin &proxy, std::shared_ptr<SystemProxyOwnership> ownership)
    : proxy_(proxy), ownership_(std::move(ownership)) {}

QCoro::Task<void> SystemProxyQueue::enqueue(std::function<QCoro::Task<void>()> task) {
    // The catch sits inside the queued task, so a std::exception ends here and the caller's await
    // still completes normally.
    auto guarded = [task = std::move(task)]() -> QCoro::Task<void> {
        try {
            co_await task();
        } catch (const std::exception &error) {
            commonPrint().log(QStringLiteral("update system proxy failed: ") + compactError(error), LogLevel::warning);
        }
    };
    co_await tasks_.run(std::move(guarded));
}

QCoro::Task<void> SystemProxyQueue::apply(ProxyState state) {
    // Named, not built in the awaiting statement: GCC 12 destroys a closure
    // made there twice, releasing the state's data while it is still held.
    std::function<QCoro::Task<void>()> task = [this, state]() { return runApply(state); };
    co_await enqueue(std::move(task));
}

QCoro::Task<void> SystemProxyQueue::close() {
    // Set before queueing, so an apply() still waiting returns at its closed_ check. The final
    // stop() ignores the flag and runs.
    closed_ = true;
    std::function<QCoro::Task<void>()> task = [this]() { return stop(); };
    co_await enqueue(std::move(task));
}

QCoro::Task<void> SystemProxyQueue::runApply(ProxyState state) {
    if (closed_)
        co_return;
    if (state.isStart() && state.systemProxy()) {
        // Stays true even if startProxy reports failure, so a later stop() still asks for a clear.
        applied_ = true;
        recorded_ = false;
        // Written before the request, so that a run that ends abruptly
        // leaves the record behind.
        co_await record(true);
        const bool set = co_await proxy_.startProxy(int(state.port()), state.bassDomain());
        if (!set)
            logProxyFailure();
        co_return;
    }
    co_await stop();
}

QCoro::Task<void> SystemProxyQueue::stop() {
    if (applied_) {
        const bool cleared = co_await proxy_.stopProxy();
        if (!cleared) {
            // applied_ and the stored record stay true, so the next stop() tries again.
            logProxyFailure();
            co_return;
        }
        applied_ = false;
        co_await record(false);
        co_return;
    }
    // Empty means not read yet. If the read throws, it stays empty and the next stop() reads
    // again.
    if (!recorded_)
        recorded_ = co_await ownership_->read();
    if (!*recorded_)
        co_return;
    const bool cleared = co_await proxy_.clearStaleProxy();
    if (!cleared) {
        logProxyFailure();
        co_return;
    }
    recorded_ = false;
    co_await record(false);
}

QCoro::Task<void> SystemProxyQueue::record(bool applied) {
    bool stored = false;
    try {
        stored = co_await ownership_->save(applied);
    } catch (const std::exception &) {
        stored = false;
    }
    if (!stored)
        commonPrint().log(QStringLiteral("Failed to record the system proxy as ") +
                              (applied ? QStringLiteral("set") : QStringLiteral("cleared")),
                          LogLevel::warning);
}

namespace {
std::atomic<bool> queueCreated{false};
} // namespace

SystemProxyQueue &systemProxyQueue() {
    static SystemProxyQueue queue(proxyPlugin());
    // Lets systemProxyQueueCreated() answer without creating the queue itself.
    queueCreated = true;
    return queue;
}

bool systemProxyQueueCreated() { return queueCreated; }

} // namespace veltrin

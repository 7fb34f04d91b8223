#pragma once

#include "veltrin/common/scheduler.h"
#include "veltrin/viewdata/view_states.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ProxyPlugin;

// Whether the system proxy now set on the machine is this application's,
// kept across runs so that a proxy left behind by a crash is cleared at the
// next start.
class SystemProxyOwnership {
public:
    virtual ~SystemProxyOwnership() = default;
    virtual QCoro::Task<bool> read() = 0;
    // True when stored.
    virtual QCoro::Task<bool> save(bool applied) = 0;
};

// The record in the settings file: "system_proxy_applied" true while set,
// the key removed once cleared.
class PreferencesSystemProxyOwnership : public SystemProxyOwnership {
public:
    QCoro::Task<bool> read() override;
    QCoro::Task<bool> save(bool applied) override;
};

// Sets and clears the system proxy one request at a time, in the order the
// proxy states arrive. A failed task is logged ("update system proxy
// failed: ...") and never blocks the ones behind it.
class SystemProxyQueue {
public:
    explicit SystemProxyQueue(ProxyPlugin &proxy, std::shared_ptr<SystemProxyOwnership> ownership =
                                                      std::make_shared<PreferencesSystemProxyOwnership>());

    // Queues one application of the state; completes when it has run.
    QCoro::Task<void> apply(ProxyState state);
    // Stops further applications and queues a final clear of what this run
    // set (or of a stale proxy on record). Called once, at exit.
    QCoro::Task<void> close();

    bool applied() const { return applied_; }
    std::optional<bool> recorded() const { return recorded_; }
    bool closed() const { return closed_; }

private:
    QCoro::Task<void> enqueue(std::function<QCoro::Task<void>()> task);
    QCoro::Task<void> runApply(ProxyState state);
    QCoro::Task<void> stop();
    QCoro::Task<void> record(bool applied);

    ProxyPlugin &proxy_;
    std::shared_ptr<SystemProxyOwnership> ownership_;
    SerialTaskScheduler tasks_;
    bool closed_ = false;
    bool applied_ = false;
    std::optional<bool> recorded_;
};

// The process-wide queue over the proxy plugin, created on first use.
SystemProxyQueue &systemProxyQueue();
// Whether systemProxyQueue() was created (the exit only closes a queue that
// exists).
bool systemProxyQueueCreated();

} // namespace veltrin

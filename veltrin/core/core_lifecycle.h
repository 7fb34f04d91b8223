#pragma once

// The one owner of the proxy core's process sessions in the desktop build.
// Every request (start, restart, close) becomes a numbered intent; one
// worker brings the real situation in line with the newest intent: it
// launches the core through the launcher its resolver picks, waits for the
// core to connect to the application's pipe, checks that the connected peer
// is the launched process, and publishes the state. Requests that arrive
// while the worker is busy are completed together with an outcome: applied
// (their own intent was carried out), coalesced (an equivalent newer one
// was) or superseded (a different newer one overtook them). The loss of a
// running session is reported on `failures`; the lifecycle does not
// restart the core by itself.
#include "veltrin/common/enum_support.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/core/async_support.h"
#include "veltrin/core/core_launch.h"
#include "veltrin/core/core_transport.h"

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

namespace veltrin {

VELTRIN_ENUM(DesktopCorePhase, idle, starting, running, stopping, failed, closed)
VELTRIN_ENUM(CoreLifecycleOutcome, applied, coalesced, superseded)

struct DesktopCoreSession {
    QString sessionId; // 32 lowercase hexadecimal digits
    std::shared_ptr<CoreProcessLease> lease;
    int connectionGeneration = 0;

    qint64 pid() const { return lease->pid(); }
    CoreProcessOwner owner() const { return lease->owner(); }
};

// The published state: its phase, and the session while running.
struct DesktopCoreState {
    DesktopCorePhase phase = DesktopCorePhase::idle;
    std::shared_ptr<const DesktopCoreSession> session;
};

struct CoreLifecycleResult {
    CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
    bool operator==(const CoreLifecycleResult &) const = default;
};

// A request's outcome: awaited with `result()`, shared by every holder.
using CoreLifecycleFuture = core_async::Completer<CoreLifecycleResult>;

struct DesktopCoreTimeouts {
    std::chrono::milliseconds transportOpen{std::chrono::seconds(10)};
    std::chrono::milliseconds connection{std::chrono::seconds(10)};
};

// The only error a request fails with. Codes: "lifecycle_closed",
// "lifecycle_error", "start_failed", "session_mismatch",
// "unexpected_disconnect", "peer_pid_mismatch", "process_cleanup_failed",
// "process_exit_unconfirmed", "stop_failed", "transport_failed".
class DesktopCoreFailure : public std::exception, public UserErrorText {
public:
    QString code;
    DesktopCorePhase phase = DesktopCorePhase::idle;
    qint64 revision = 0;
    std::optional<QString> sessionId;
    std::optional<CoreProcessOwner> owner;
    std::optional<qint64> pid;
    std::optional<int> connectionGeneration;
    std::exception_ptr cause;
    std::optional<QString> crashHeadline;

    // "DesktopCoreFailure(code, DesktopCorePhase.x, revision: n, session: s,
    // owner: CoreProcessOwner.x, pid: p, generation: g, cause: c, crash: h)",
    // absent values as null.
    QString toString() const;
    const char *what() const noexcept override;
    // The crash's headline when the core crashed, else what the cause says.
    QString userText() const override { return crashHeadline.value_or(QString()).trimmed(); }
    std::exception_ptr userTextCause() const override { return cause; }

private:
    mutable QByteArray what_;
};

class DesktopCoreLifecycle {
public:
    using TransportFactory = std::function<std::shared_ptr<IpcCoreTransport>()>;

    DesktopCoreLifecycle(std::shared_ptr<CoreLauncherResolver> resolver, TransportFactory transportFactory,
                         DesktopCoreTimeouts timeouts = {});
    ~DesktopCoreLifecycle();
    DesktopCoreLifecycle(const DesktopCoreLifecycle &) = delete;
    DesktopCoreLifecycle &operator=(const DesktopCoreLifecycle &) = delete;

    CoreLifecycleFuture start();
    CoreLifecycleFuture restart();
    // The first call starts closing; every later call returns that future.
    CoreLifecycleFuture close();

    DesktopCoreTransportBinding &binding() { return *binding_; }
    // Losses of a running session only ("unexpected_disconnect" or
    // "transport_failed", phase running).
    core_async::EventStream<DesktopCoreFailure> &failures() { return failures_; }
    core_async::EventStream<DesktopCoreState> &states() { return states_; }
    const DesktopCoreState &state() const { return state_; }

private:
    enum class Target { running, restarted, stopped, closed };
    enum class Achievement { runningFresh, runningExisting, idle, closed };
    struct Intent {
        qint64 revision = 0;
        Target target = Target::stopped;
    };
    struct PendingCommand {
        Intent intent;
        CoreLifecycleFuture completion;
    };
    struct SessionDisconnect;
    class ConnectionWaiter;

    CoreLifecycleFuture submit(Target target);
    void ensureWorker();
    QCoro::Task<void> runWorker();
    void completeUpTo(const Intent &latest);
    void failUpTo(qint64 revision, const DesktopCoreFailure &failure);
    static bool satisfies(Achievement achievement, Target target);
    static bool targetsCoalesce(Target a, Target b);
    bool wanted() const;

    QCoro::Task<Achievement> reconcile(Intent intent);
    QCoro::Task<Achievement> startForIntent(Intent intent);
    Achievement abandonedStart();
    QCoro::Task<bool> startSession(qint64 revision);
    QCoro::Task<bool> ensureTransportReady();
    QCoro::Task<std::optional<TransportConnected>> waitForConnectionWhileWanted(ConnectionWaiter &waiter);
    QCoro::Task<void> cleanObsoleteLease(std::shared_ptr<CoreProcessLease> lease, qint64 revision);
    QCoro::Task<void> stopSession(std::shared_ptr<const DesktopCoreSession> session, qint64 revision, bool forced);
    QCoro::Task<void> stopUnconfirmedLease(std::shared_ptr<CoreProcessLease> lease, bool forced);
    std::shared_ptr<SessionDisconnect> disconnectFor(const std::shared_ptr<const DesktopCoreSession> &session);
    void clearSession(const std::shared_ptr<const DesktopCoreSession> &session);
    QCoro::Task<void> replaceTransport();

    void handleTransportEvent(const DesktopTransportEvent &event);
    void handleLoss(const QString &code, std::exception_ptr cause);
    QCoro::Task<void> runPostLossStop(std::shared_ptr<CoreProcessLease> lease, core_async::Completer<bool> done);

    DesktopCoreFailure failure(const QString &code, DesktopCorePhase phase, qint64 revision,
                               const std::shared_ptr<const DesktopCoreSession> &session,
                               const std::shared_ptr<CoreProcessLease> &lease = {},
                               std::optional<int> generation = std::nullopt, std::exception_ptr cause = {}) const;
    void publish(DesktopCoreState state);

    std::shared_ptr<CoreLauncherResolver> resolver_;
    TransportFactory transportFactory_;
    DesktopCoreTimeouts timeouts_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    core_async::EventStream<DesktopCoreState> states_;
    core_async::EventStream<DesktopCoreFailure> failures_;
    bool streamsClosed_ = false;
    std::vector<PendingCommand> pending_;
    DesktopCoreState state_;
    std::shared_ptr<const DesktopCoreSession> session_;
    std::shared_ptr<SessionDisconnect> disconnect_;
    bool workerRunning_ = false;
    std::optional<core_async::Completer<bool>> postLossStop_;
    std::shared_ptr<CoreProcessLease> unconfirmedLease_;
    std::optional<CoreLifecycleFuture> closeResult_;
    qint64 revision_ = 0;
    Intent latest_;
    core_async::Completer<bool> intentChanged_;
    bool closing_ = false;
    core_async::EventStream<DesktopTransportEvent>::Subscription transportSubscription_;
};

} // namespace veltrin

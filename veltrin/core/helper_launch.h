#pragma once

// Starting the core through the helper service, which then owns the
// process; the resolver that picks the way for every start (the helper
// when it answers ready, with a direct start as the fallback when it could
// not verify or launch the core; otherwise the direct launcher); the
// process liveness probe; and the launch-policy helpers from which the
// user's explanation of a refused launch is built.
#include "veltrin/common/enum_support.h"
#include "veltrin/core/core_launch.h"
#include "veltrin/helper_client/helper_client.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace veltrin {

// A live process: kill(pid, 0) reaches it and /proc does not show it as a
// zombie. A process of another user (EPERM) counts as alive: the probe
// answers alive when it cannot tell.
bool isProcessAlive(qint64 pid);

using ProcessAliveProbe = std::function<bool(qint64)>;

// Where a core started by the helper (root, another environment) finds the
// application's pipe: the absolute socket path of the pipe name.
QString helperCoreAddress(const QString &pipeName);

class HelperCoreLease : public CoreProcessLease, public std::enable_shared_from_this<HelperCoreLease> {
public:
    HelperCoreLease(QString sessionId, qint64 pid, std::shared_ptr<HelperClient> client, ProcessAliveProbe isAlive);

    QString sessionId() const override { return sessionId_; }
    qint64 pid() const override { return pid_; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::helper; }
    // Memoised; a failed stop is forgotten so that a later call asks again.
    // An unreachable helper releases the session only when the core is
    // seen gone.
    QCoro::Task<CoreProcessStopResult> stop() override;

private:
    QCoro::Task<CoreProcessStopResult> runStop();

    QString sessionId_;
    qint64 pid_;
    std::shared_ptr<HelperClient> client_;
    ProcessAliveProbe isAlive_;
    ResolveOnce<CoreProcessStopResult> stopping_{[this] { return runStop(); },
                                                 ResolveOnce<CoreProcessStopResult>::Failures::retried};
};

class HelperLauncher : public CoreProcessLauncher {
public:
    HelperLauncher(std::shared_ptr<HelperClient> client, ProcessAliveProbe isAlive = isProcessAlive)
        : client_(std::move(client)), isAlive_(std::move(isAlive)) {}

    // Raises the client's HelperException, after asking the helper to stop
    // the session (its answer to the start may have been lost).
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override;

private:
    std::shared_ptr<HelperClient> client_;
    ProcessAliveProbe isAlive_;
};

// The helper first; a direct start for the same pipe and session when the
// helper reports "coreVerificationFailed" or "processLaunchFailed".
class FallbackCoreLauncher : public CoreProcessLauncher {
public:
    FallbackCoreLauncher(std::shared_ptr<CoreProcessLauncher> helper, std::shared_ptr<CoreProcessLauncher> direct)
        : helper_(std::move(helper)), direct_(std::move(direct)) {}
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override;

private:
    std::shared_ptr<CoreProcessLauncher> helper_;
    std::shared_ptr<CoreProcessLauncher> direct_;
};

class HelperLauncherResolver : public CoreLauncherResolver {
public:
    using Readiness = std::function<QCoro::Task<HelperReadiness>()>;

    HelperLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct, std::shared_ptr<CoreProcessLauncher> helper,
                           Readiness readiness)
        : direct_(std::move(direct)), helper_(std::move(helper)), readiness_(std::move(readiness)) {}

    // Pings the helper on every start.
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override;

private:
    std::shared_ptr<CoreProcessLauncher> direct_;
    std::shared_ptr<CoreProcessLauncher> helper_;
    Readiness readiness_;
};

// The operating-system error code of a failed launch: a DesktopCoreFailure's
// cause, or the helper's "processLaunchFailed" (its details' integer
// "osError", else the number in "os error N" in its message); absent for
// anything else. (The direct launcher's start failure carries no code here:
// the process layer does not report one.)
std::optional<int> launchOsError(std::exception_ptr error);

// True for the codes of a launch refused by an application control policy:
// 225 (flagged as unwanted software), 577 (signature not verifiable), 1260
// (blocked by policy).
bool isPolicyBlockedLaunch(std::exception_ptr error);

VELTRIN_ENUM(SmartAppControlState, off, on, evaluation, unknown)

// The state for the policy's stored value: 0 off, 1 on, 2 evaluation,
// anything else or nothing unknown.
SmartAppControlState smartAppControlStateOf(std::optional<quint32> policyValue);
// This system keeps no such policy value: always unknown. Never fails.
SmartAppControlState readSmartAppControlState();
// Replaceable (tests); initially readSmartAppControlState.
extern std::function<SmartAppControlState()> smartAppControlStateReader;

} // namespace veltrin

/*
 * Carries a helper-run core from start to stop and reads the cause of a refused launch. The
 * resolver hands out a launcher, whose start yields a lease; the lease shares the launcher's
 * client and liveness probe and later stops the session by its id. Failures travel as
 * HelperException, and its code decides what follows: a direct start, a lease released without the
 * helper's answer, or an operating-system error code for the policy check.
 */
#include "veltrin/core/helper_launch.h"

#include "nimbrel/wire/socket_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_lifecycle.h"

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>

namespace veltrin {

VELTRIN_ENUM_TABLE(SmartAppControlState)

using core_async::Completer;

bool isProcessAlive(qint64 pid) {
    // kill treats zero and negative pids as process groups, and a larger value would be cut by the
    // cast to pid_t and probe another process.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(pid_t(pid), 0) != 0)
        return errno != ESRCH;
    // A zombie has ended; only its entry waits for its parent.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.read(4096);
    // The process name stands in parentheses and may itself hold ')', so the last one ends it. In
    // "42 (a) b) Z" it is at index 8 and the state letter at 10, which needs at least 11 bytes.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0 || text.size() < close + 3)
        return true;
    return text.at(close + 2) != 'Z';
}

QString helperCoreAddress(const QString &pipeName) {
    try {
        return QString::fromStdString(nimbrel::socketPathForPipeName(pipeName.toStdString()));
    } catch (const nimbrel::SocketPathError &e) {
        // FallbackCoreLauncher does not fall back on this code, so an unusable pipe name fails the
        // start instead of reaching the direct launcher.
        throw HelperException(QStringLiteral("invalidRequest"), QString::fromStdString(e.what()));
    }
}

// ------------------------------------------------------------------- lease

HelperCoreLease::HelperCoreLease(QString sessionId, qint64 pid, std::shared_ptr<HelperClient> client,
                                 ProcessAliveProbe isAlive)
    : sessionId_(std::move(sessionId)), pid_(pid), client_(std::move(client)), isAlive_(std::move(isAlive)) {}

QCoro::Task<CoreProcessStopResult> HelperCoreLease::stop() {
    // Keeps the lease alive across the await, because stopping_ calls runStop through a raw this.
    // The lease must therefore be owned by a shared_ptr.
    auto self = shared_from_this();
    QCoro::Task<CoreProcessStopResult> stopping = stopping_.value();
    CoreProcessStopResult result = co_await stopping;
    co_return result;
}

QCoro::Task<CoreProcessStopResult> HelperCoreLease::runStop() {
    auto self = shared_from_this();
    try {
        auto stopping = client_->stop(sessionId_);
        const HelperStopResponse answer = co_await stopping;
        // Either answer counts as exited; stopped only tells whether the helper had to end the
        // process.
        co_return answer.stopped ? CoreProcessStopResult{.signalled = true, .exited = true}
                                 : CoreProcessStopResult{.signalled = false, .exited = true};
    } catch (const HelperException &e) {
        const bool unreachable =
            e.code() == QLatin1String("transportError") || e.code() == QLatin1String("helperUnavailable");
        // Rethrowing makes stopping_ forget the attempt, so the session stays held and can be
        // stopped later. A pid reused by another process also reads as alive and keeps the error.
        if (!unreachable || isAlive_(pid_))
            throw;
        commonPrint().log(QStringLiteral("Helper is unreachable and Core %1 has already exited; session %2 is released")
                              .arg(pid_)
                              .arg(sessionId_),
                          LogLevel::warning);
    }
    co_return CoreProcessStopResult{.signalled = false, .exited = true};
}

// ---------------------------------------------------------------- launchers

QCoro::Task<std::shared_ptr<CoreProcessLease>> HelperLauncher::start(QString pipeName, QString sessionId) {
    // A handler cannot contain co_await, so the failure is stored here and the release runs after
    // the try block.
    std::exception_ptr failure;
    try {
        const QString address = helperCoreAddress(pipeName);
        auto starting = client_->start(address, sessionId);
        const HelperStartResponse answer = co_await starting;
        std::shared_ptr<CoreProcessLease> lease =
            std::make_shared<HelperCoreLease>(answer.sessionId, answer.pid, client_, isAlive_);
        co_return lease;
    } catch (...) {
        failure = std::current_exception();
    }
    // The helper may have started a core whose answer was lost.
    try {
        // Uses the requested session id, since a failed start leaves no answer to take one from.
        auto releasing = client_->stop(sessionId);
        co_await releasing;
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Failed to release Helper session %1 after a start failure: %2")
                              .arg(sessionId, compactError(e)),
                          LogLevel::warning);
    }
    // The caller gets the start's own failure; a std::exception from the release is only logged.
    std::rethrow_exception(failure);
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> FallbackCoreLauncher::start(QString pipeName, QString sessionId) {
    try {
        auto starting = helper_->start(pipeName, sessionId);
        std::shared_ptr<CoreProcessLease> lease = co_await starting;
        co_return lease;
    } catch (const HelperException &e) {
        // Other codes, such as transportError, leave open whether the helper started a core, and a
        // direct start could then put a second one on the same pipe.
        if (e.code() != QLatin1String("coreVerificationFailed") && e.code() != QLatin1String("processLaunchFailed"))
            throw;
        commonPrint().log(
            QStringLiteral("Helper could not start the Core (%1); falling back to direct Core").arg(e.toString()),
            LogLevel::warning);
    }
    // Outside the handler because it awaits; reached only after one of the two codes above.
    auto direct = direct_->start(pipeName, sessionId);
    std::shared_ptr<CoreProcessLease> lease = co_await direct;
    co_return lease;
}

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> HelperLauncherResolver::resolve() {
    auto asking = readiness_();
    const HelperReadiness readiness = co_await asking;
    std::shared_ptr<CoreProcessLauncher> launcher = direct_;
    if (readiness == HelperReadiness::ready)
        launcher = std::make_shared<FallbackCoreLauncher>(helper_, direct_);
    co_return launcher;
}

// ------------------------------------------------------------ launch policy

namespace {

std::optional<int> helperOsError(const HelperException &e) {
    if (const auto &details = e.details(); details && details->is_object()) {
        const auto it = details->find("osError");
        // is_number_integer is also true for unsigned values, so those are excluded here and get
        // their own range check below. An unsigned 4294967295 exceeds INT_MAX and leaves the
        // message to be searched.
        if (it != details->end() && it->is_number_integer() && !it->is_number_unsigned())
            return it->get<int>();
        if (it != details->end() && it->is_number_unsigned() && it->get<std::uint64_t>() <= unsigned(INT_MAX))
            return int(it->get<std::uint64_t>());
    }
    static const QRegularExpression pattern(QStringLiteral("os error (\\d+)"));
    const QRegularExpressionMatch match = pattern.match(e.message());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int code = match.captured(1).toInt(&ok);
    // toInt fails on overflow: "os error 1260" gives 1260, "os error 99999999999" gives nothing.
    return ok ? std::optional<int>(code) : std::nullopt;
}

} // namespace

std::optional<int> launchOsError(std::exception_ptr error) {
    // A failure's cause may itself be a failure: follow a bounded chain.
    for (int depth = 0; error && depth < 16; ++depth) {
        // An exception_ptr reveals its type only when rethrown and caught.
        try {
            std::rethrow_exception(error);
        } catch (const DesktopCoreFailure &failure) {
            // The exception being handled stays alive although error lets go of it. A null cause
            // ends the loop with no code; otherwise the next pass examines the cause, so a
            // HelperException under one DesktopCoreFailure is read on the second pass.
            error = failure.cause;
            continue;
        } catch (const HelperException &e) {
            if (e.code() != QLatin1String("processLaunchFailed"))
                return std::nullopt;
            return helperOsError(e);
        } catch (...) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool isPolicyBlockedLaunch(std::exception_ptr error) {
    const std::optional<int> code = launchOsError(std::move(error));
    // An absent code equals none of these, so an unknown cause is not reported as blocked.
    return code == 225 || code == 577 || code == 1260;
}

SmartAppControlState smartAppControlStateOf(std::optional<quint32> policyValue) {
    // A missing value must stay distinct from a stored 0, which means off.
    if (!policyValue)
        return SmartAppControlState::unknown;
    switch (*policyValue) {
    case 0:
        return SmartAppControlState::off;
    case 1:
        return SmartAppControlState::on;
    case 2:
        return SmartAppControlState::evaluation;
    default:
        return SmartAppControlState::unknown;
    }
}

SmartAppControlState readSmartAppControlState() { return smartAppControlStateOf(std::nullopt); }

// A mutable global without locking; assigning an empty function would make a call throw
// std::bad_function_call.
std::function<SmartAppControlState()> smartAppControlStateReader = readSmartAppControlState;

} // namespace veltrin

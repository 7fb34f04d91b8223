/*
 * Gets the privileged helper service installed and running, and wraps a few desktop calls.
 * System::authorizeCore() binds the helper's path and this process's id into an install closure
 * and hands it, with the stored readiness probe, to registerHelperService(). That asks once, runs
 * the closure through runElevated() if the helper is not ready, then polls with
 * waitForHelperService(). The probe has to be set on the System object before authorizeCore() is
 * called, or the answer is an error.
 */
#include "veltrin/desktop/system_services.h"

#include "plugins/proxy/proxy_commands.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/device_identity.h"
#include "veltrin/l10n/app_localizations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <qcoro/qcorotimer.h>

namespace veltrin {

namespace {

// Returned by reference so that setElevationCommandForTesting() can replace the text that later
// runElevated() calls read.
QString &elevationCommand() {
    static QString command = QStringLiteral("pkexec");
    return command;
}

} // namespace

QStringList helperInstallArguments(qint64 processId) {
    return {QStringLiteral("install"), QStringLiteral("--owner-pid"), QString::number(processId)};
}

QCoro::Task<bool> waitForHelperService(HelperReadinessProbe readiness, HelperWaitTiming timing) {
    using std::chrono::milliseconds;
    QElapsedTimer watch;
    watch.start();
    // Counts from the start of the wait, so time spent inside the probe uses up the limit too.
    // With a limit of 6000 ms and 1500 ms gone, the next ask gets 4500 ms.
    const auto remaining = [&] { return timing.limit - milliseconds(watch.elapsed()); };
    for (;;) {
        milliseconds left = remaining();
        if (left <= milliseconds(0))
            co_return false;
        HelperReadiness answer = HelperReadiness::notReady;
        try {
            auto pendingReadiness = readiness(left, false);
            answer = co_await pendingReadiness;
        } catch (const std::exception &) {
            // A probe that throws counts as one unanswered ask; the loop goes on until the limit.
            answer = HelperReadiness::notReady;
        }
        // Any other answer, including manifestMissing and coreMismatch, is asked again until the
        // time is up.
        if (answer == HelperReadiness::ready)
            co_return true;
        left = remaining();
        if (left <= milliseconds(0))
            co_return false;
        // The pause is cut to the time left so the wait does not overrun by a whole pause: with
        // 5600 of 6000 ms used, a pause of 1000 ms becomes 400 ms.
        auto pendingSleepFor = QCoro::sleepFor(std::min(timing.pause, left));
        co_await pendingSleepFor;
    }
}

QCoro::Task<AuthorizeCode> registerHelperService(std::function<QCoro::Task<bool>()> install,
                                                 HelperReadinessProbe readiness,
                                                 std::function<void(const QString &)> showError,
                                                 HelperWaitTiming timing) {
    // This first ask uses the client's own time limit and logs failures, unlike the repeated asks
    // in the wait loop. An exception from it is not caught here and reaches the caller.
    auto pendingReadiness = readiness(std::nullopt, true);
    const HelperReadiness state = co_await pendingReadiness;
    switch (state) {
    case HelperReadiness::ready:
        commonPrint().log(QStringLiteral("helper service is ready"));
        co_return AuthorizeCode::none;
    case HelperReadiness::notReady: {
        commonPrint().log(QStringLiteral("helper service is unavailable, requesting elevated installation"),
                          LogLevel::warning);
        auto pendingInstall = install();
        const bool launched = co_await pendingInstall;
        // With the closure from authorizeCore(), false covers a dismissed prompt and a nonzero
        // exit as well as a failed start. Waiting would be pointless then, so the polling is
        // skipped.
        if (!launched) {
            commonPrint().log(QStringLiteral("failed to launch elevated helper installation"), LogLevel::error);
            co_return AuthorizeCode::error;
        }
        // A successful installer exit does not prove that the service answers yet, so success is
        // decided by the probe.
        auto pendingWaitForHelperService = waitForHelperService(readiness, timing);
        const bool ok = co_await pendingWaitForHelperService;
        if (ok)
            commonPrint().log(QStringLiteral("helper service installation completed"));
        else
            commonPrint().log(QStringLiteral("helper service did not become ready after installation"),
                              LogLevel::error);
        co_return ok ? AuthorizeCode::success : AuthorizeCode::error;
    }
    case HelperReadiness::manifestMissing:
        commonPrint().log(
            QStringLiteral(
                "Core manifest is missing or invalid; Helper service unavailable, falling back to direct Core"),
            LogLevel::warning);
        break;
    case HelperReadiness::coreMismatch:
        commonPrint().log(QStringLiteral("the Core on disk does not match the bundled manifest, so the Helper refuses "
                                         "it; a package build may have stripped the binary"),
                          LogLevel::error);
        break;
    }
    // Only manifestMissing and coreMismatch get here; a failed installation has already returned
    // without calling showError, which may be empty.
    if (showError)
        showError(currentAppLocalizations().helperCorruptTip());
    co_return AuthorizeCode::error;
}

QCoro::Task<bool> runElevated(QString program, QStringList arguments, std::chrono::milliseconds timeout) {
    const QString command = elevationCommand();
    // The program becomes the elevation command's first argument, followed by its own, as in:
    // pkexec, helper path, install, --owner-pid, 1234.
    QStringList all{program};
    all += arguments;
    const ProxyCommandRunner runner;
    // Stays -1 when the runner throws, so that case is logged with resultCode -1 and answers
    // false.
    int code = -1;
    try {
        auto pendingRun = runner.run(command, all, timeout);
        const CommandResult result = co_await pendingRun;
        code = result.exitCode;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("elevated run failed: ") + compactError(error), LogLevel::warning);
    }
    commonPrint().log(command + QStringLiteral(": ") + program + u' ' + arguments.join(u' ') +
                          QStringLiteral(" resultCode:") + QString::number(code),
                      LogLevel::warning);
    co_return code == 0;
}

void setElevationCommandForTesting(const QString &command) {
    elevationCommand() = command.isEmpty() ? QStringLiteral("pkexec") : command;
}

QCoro::Task<int> System::init() {
    const DeviceIdentitySources sources;
    // The first file that opens decides the answer, even when it holds no usable VERSION_ID; later
    // paths are tried only if the earlier ones cannot be opened.
    for (const QString &path : sources.osReleasePaths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QHash<QString, QString> release = parseOsRelease(QString::fromUtf8(file.read(16 * 1024)));
        bool ok = false;
        // "22.04" is cut at the first dot and gives 22. A missing or non-numeric value fails the
        // conversion and gives 0.
        const int major = release.value(QStringLiteral("VERSION_ID")).section(u'.', 0, 0).toInt(&ok);
        co_return ok ? major : 0;
    }
    co_return 0;
}

QCoro::Task<AuthorizeCode> System::authorizeCore() {
    if (!readiness_) {
        commonPrint().log(QStringLiteral("helper client is not available; TUN cannot be authorised"), LogLevel::error);
        co_return AuthorizeCode::error;
    }
    const QString helper = appPath().helperPath();
    const qint64 pid = QCoreApplication::applicationPid();
    // A coroutine lambda reads its captures from the closure object, so that object must outlive
    // the task. registerHelperService() takes the closure by value and keeps its copy until it
    // finishes.
    auto install = [helper, pid]() -> QCoro::Task<bool> {
        auto pendingRunElevated = runElevated(helper, helperInstallArguments(pid));
        co_return co_await pendingRunElevated;
    };
    auto pendingRegisterHelperService = registerHelperService(install, readiness_, showError_);
    co_return co_await pendingRegisterHelperService;
}

QString System::launchableCorePath() const { return appPath().corePath(); }

QCoro::Task<void> System::openDirectory(QString path) {
    const QString absolute = QFileInfo(path).absoluteFilePath(); // never read as an option
    const ProxyCommandRunner runner;
    try {
        const QStringList arguments{absolute};
        auto pendingRun = runner.run(QStringLiteral("xdg-open"), arguments, std::chrono::seconds(30));
        co_await pendingRun;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("open directory failed: ") + compactError(error), LogLevel::warning);
    }
}

System &systemPlatform() {
    static System instance;
    return instance;
}

} // namespace veltrin

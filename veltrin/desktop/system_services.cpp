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
    const auto remaining = [&] { return timing.limit - milliseconds(watch.elapsed()); };
    for (;;) {
        milliseconds left = remaining();
        if (left <= milliseconds(0))
            co_return false;
        HelperReadiness answer = HelperReadiness::notReady;
        try {
            answer = co_await readiness(left, false);
        } catch (const std::exception &) {
            answer = HelperReadiness::notReady;
        }
        if (answer == HelperReadiness::ready)
            co_return true;
        left = remaining();
        if (left <= milliseconds(0))
            co_return false;
        co_await QCoro::sleepFor(std::min(timing.pause, left));
    }
}

QCoro::Task<AuthorizeCode> registerHelperService(std::function<QCoro::Task<bool>()> install,
                                                 HelperReadinessProbe readiness,
                                                 std::function<void(const QString &)> showError,
                                                 HelperWaitTiming timing) {
    const HelperReadiness state = co_await readiness(std::nullopt, true);
    switch (state) {
    case HelperReadiness::ready:
        commonPrint().log(QStringLiteral("helper service is ready"));
        co_return AuthorizeCode::none;
    case HelperReadiness::notReady: {
        commonPrint().log(QStringLiteral("helper service is unavailable, requesting elevated installation"),
                          LogLevel::warning);
        const bool launched = co_await install();
        if (!launched) {
            commonPrint().log(QStringLiteral("failed to launch elevated helper installation"), LogLevel::error);
            co_return AuthorizeCode::error;
        }
        const bool ok = co_await waitForHelperService(readiness, timing);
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
    if (showError)
        showError(currentAppLocalizations().helperCorruptTip());
    co_return AuthorizeCode::error;
}

QCoro::Task<bool> runElevated(QString program, QStringList arguments, std::chrono::milliseconds timeout) {
    const QString command = elevationCommand();
    QStringList all{program};
    all += arguments;
    const ProxyCommandRunner runner;
    int code = -1;
    try {
        const CommandResult result = co_await runner.run(command, all, timeout);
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
    for (const QString &path : sources.osReleasePaths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QHash<QString, QString> release = parseOsRelease(QString::fromUtf8(file.read(16 * 1024)));
        bool ok = false;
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
    auto install = [helper, pid]() -> QCoro::Task<bool> {
        co_return co_await runElevated(helper, helperInstallArguments(pid));
    };
    co_return co_await registerHelperService(install, readiness_, showError_);
}

QString System::launchableCorePath() const { return appPath().corePath(); }

QCoro::Task<void> System::openDirectory(QString path) {
    const QString absolute = QFileInfo(path).absoluteFilePath(); // never read as an option
    const ProxyCommandRunner runner;
    try {
        const QStringList arguments{absolute};
        co_await runner.run(QStringLiteral("xdg-open"), arguments, std::chrono::seconds(30));
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("open directory failed: ") + compactError(error), LogLevel::warning);
    }
}

System &systemPlatform() {
    static System instance;
    return instance;
}

} // namespace veltrin

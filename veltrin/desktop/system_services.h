#pragma once

#include "veltrin/common/enum_support.h"
#include "veltrin/enum/enums.h"
#include "veltrin/helper_client/helper_client.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Asks the helper client for readiness: with a time limit (none: the
// client's own) and with failure logging on or off.
using HelperReadinessProbe =
    std::function<QCoro::Task<HelperReadiness>(std::optional<std::chrono::milliseconds> limit, bool logFailures)>;

struct HelperWaitTiming {
    std::chrono::milliseconds limit{6000}; // how long the helper may take to become ready
    std::chrono::milliseconds pause{1000}; // the longest pause between two asks
};

// The helper's installation arguments: "install", "--owner-pid" and the
// process id in decimal, nothing else.
QStringList helperInstallArguments(qint64 processId);

// True once the helper answers ready within the limit: each ask gets the
// time left as its limit and logs no failures; at most one ask at a time.
QCoro::Task<bool> waitForHelperService(HelperReadinessProbe readiness, HelperWaitTiming timing = {});

// Installs the helper when it is not ready: `none` when it already was,
// `success` when installed now and ready in time, `error` otherwise. A
// missing manifest or a rejected core installs nothing and shows
// `helperCorruptTip` through showError.
QCoro::Task<AuthorizeCode> registerHelperService(std::function<QCoro::Task<bool>()> install,
                                                 HelperReadinessProbe readiness,
                                                 std::function<void(const QString &)> showError,
                                                 HelperWaitTiming timing = {});

// Runs a program with raised rights through the elevation command
// ("pkexec"), the arguments as a list. True when the program ran and
// exited with 0 (pkexec answers 126 when the user dismissed the prompt and
// 127 when not authorised). Waits at most `timeout` for the user and the
// program.
QCoro::Task<bool> runElevated(QString program, QStringList arguments,
                              std::chrono::milliseconds timeout = std::chrono::minutes(5));
// Tests replace the elevation command; an empty text restores "pkexec".
void setElevationCommandForTesting(const QString &command);

// The platform object of the application.
class System {
public:
    // The operating system's major version: the first number of
    // os-release's VERSION_ID; 0 when there is none.
    QCoro::Task<int> init();

    // Installs the helper (through runElevated of the helper executable
    // with helperInstallArguments of this process) when TUN is wanted.
    // Without a readiness probe (no helper client in this build) the
    // answer is `error`, logged.
    QCoro::Task<AuthorizeCode> authorizeCore();
    void setHelperReadinessProbe(HelperReadinessProbe probe) { readiness_ = std::move(probe); }
    void setErrorReporter(std::function<void(const QString &)> showError) { showError_ = std::move(showError); }

    // The core executable beside the application.
    QString launchableCorePath() const;

    // Opens the folder in the desktop's file manager ("xdg-open" with the
    // absolute path as its one argument); completes when it has ended.
    QCoro::Task<void> openDirectory(QString path);

private:
    HelperReadinessProbe readiness_;
    std::function<void(const QString &)> showError_;
};

System &systemPlatform();

} // namespace veltrin

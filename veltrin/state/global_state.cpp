/*
 * Keeps the process-wide state and carries failures to the log and the user. reportFailure logs
 * and shows a failure at once, while logBatchFailure logs at once but stores the message for a
 * joint report. Package info and container must be set before they are read, and attach routes log
 * records to one sink on the application's thread.
 */
#include "veltrin/state/global_state.h"

#include "veltrin/cells/state_error.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/error_text.h"
#include "veltrin/state/error_texts.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>

#ifndef ORBELITH_VERSION
#define ORBELITH_VERSION "0.0.0"
#endif

namespace veltrin {

PackageInfo PackageInfo::current() { return PackageInfo{QStringLiteral("Orbelith"), QStringLiteral(ORBELITH_VERSION)}; }

QString PackageInfo::uaWith(const QString &coreVersion) const {
    // Version 1.2.3 with core v1.19.35 gives "Orbelith/v1.2.3 core/v1.19.35 Platform/linux".
    QStringList parts{QStringLiteral("Orbelith/v") + displayVersion()};
    if (!coreVersion.isEmpty())
        parts.append(QStringLiteral("core/") + coreVersion);
    parts.append(QStringLiteral("Platform/linux"));
    return parts.join(u' ');
}

const PackageInfo &GlobalState::packageInfo() const {
    if (!packageInfo_)
        throw StateError(QStringLiteral("globalState.packageInfo is read before start-up set it"));
    return *packageInfo_;
}

void GlobalState::setPackageInfo(PackageInfo info) { packageInfo_ = std::move(info); }

StateContainer &GlobalState::container() const {
    if (!container_)
        throw StateError(QStringLiteral("globalState.container is read before start-up set it"));
    return *container_;
}

// Stores a plain pointer without taking ownership, so the container must outlive its use here;
// after a null, container() throws again.
void GlobalState::setContainer(StateContainer *container) { container_ = container; }

void GlobalState::attach(CommonPrint::Sink logSink) {
    if (attached_)
        return;
    attached_ = true;
    // Shared with each queued call, so a record still waiting in the queue keeps the callable
    // alive after the attached sink is removed.
    auto sink = std::make_shared<const CommonPrint::Sink>(std::move(logSink));
    commonPrint().setAttachedSink([sink](const Log &record) {
        // Without an application object there is no event loop to post to, so the sink runs on the
        // calling thread.
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) {
            (*sink)(record);
            return;
        }
        // Workers log too; the sink (a cell) lives on the event loop.
        QMetaObject::invokeMethod(
            app, [sink, record] { (*sink)(record); }, Qt::QueuedConnection);
    });
}

QString GlobalState::ua() const {
    // The default replaces an empty version, so uaWith does not drop the core part here.
    return packageInfo().uaWith(coreVersion.isEmpty() ? QString(kDefaultCoreVersion) : coreVersion);
}

QString GlobalState::failureLogText(std::exception_ptr failure, const std::optional<QString> &title) {
    // C++ failures carry no stack trace; the title and the short text of
    // the error make the line.
    const QString error = compactError(failure);
    if (!title)
        return error;
    return *title + QStringLiteral(" ===> ") + error;
}

QString GlobalState::failureMessage(std::exception_ptr failure) {
    static std::once_flag installed;
    // Runs once per process, and resetForTesting does not undo it; if the installation throws, the
    // next call tries again.
    std::call_once(installed, installErrorTextRules);
    return l10n::userFacingErrorMessage(failure, currentAppLocalizations());
}

void GlobalState::reportFailure(std::exception_ptr failure, const std::optional<QString> &title, bool silence) {
    // Logged before the message is built and shown, so the line exists even when one of those
    // steps throws.
    commonPrint().log(failureLogText(failure, title), LogLevel::warning);
    const QString message = failureMessage(failure);
    if (silence) {
        dialogs().showNotifier(message, MessageLevel::error);
        return;
    }
    // Not awaited: the caller goes on while the alert is open.
    const QString alertTitle = title ? *title : currentAppLocalizations().tip();
    auto alert = dialogs().showAlert(message, alertTitle);
    Q_UNUSED(alert);
}

void GlobalState::logBatchFailure(const QString &label, std::exception_ptr failure, std::optional<FailedItem> &slot) {
    commonPrint().log(failureLogText(failure, label), LogLevel::warning);
    // The slot belongs to one item of the batch; it stays empty for an item that succeeded, and
    // batchRun passes over it.
    slot = FailedItem{label, failureMessage(failure)};
}

void GlobalState::resetForTesting() {
    packageInfo_.reset();
    measure.reset();
    container_ = nullptr;
    preStart = true;
    appliedMd5.reset();
    appliedCounts.reset();
    coreVersion.clear();
    if (attached_)
        commonPrint().setAttachedSink({});
    // Must be cleared too, or the next attach would return early and install no sink.
    attached_ = false;
}

GlobalState &globalState() {
    static GlobalState instance;
    return instance;
}

} // namespace veltrin

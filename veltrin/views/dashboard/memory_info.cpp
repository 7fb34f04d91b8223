/*
 * Reads the memory use of the app and the core, keeps the latest reading as a snapshot and
 * releases core memory on request. Polling and release both read through readLogged, which turns a
 * failed reading into none, and hand the result to show, which signals only a real change. The
 * coroutines that touch members take an alive token before they first suspend and await it before
 * using a member after a wait. The card stops polling while its sheet is open, and startFrom
 * copies a snapshot from another state.
 */
#include "veltrin/views/dashboard/memory_info.h"

#include "veltrin/bind/core_calls.h"
#include "veltrin/bind/notifier.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/common/process_memory.h"
#include "veltrin/l10n/app_localizations.h"

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <chrono>

namespace veltrin::views {

namespace {
constexpr std::chrono::seconds kPollInterval(2);
// The release's loading state lasts at least this long.
constexpr std::chrono::milliseconds kReleaseHold(500);
} // namespace

// Without core stats the core fields keep their defaults, while the app's own figure still stands.
MemorySnapshot MemorySnapshot::resolve(const std::optional<CoreMemoryStats> &stats, qint64 appRss) {
    MemorySnapshot snapshot;
    snapshot.appRss = appRss;
    if (stats) {
        snapshot.coreRss = stats->rss();
        snapshot.coreStats = stats;
    }
    return snapshot;
}

qint64 MemorySnapshot::coreOther() const { return coreStats ? coreStats->otherBytes() : 0; }

QCoro::Task<MemorySnapshot> readMemorySnapshot() {
    // An app figure that cannot be read counts as 0, not as a failure.
    const qint64 appRss = processResidentBytes().value_or(0);
    QCoro::Task<std::optional<CoreMemoryStats>> reading = bind::coreMemoryStats();
    const std::optional<CoreMemoryStats> stats = co_await reading;
    co_return MemorySnapshot::resolve(stats, appRss);
}

// No answer is a failure, and an answer without a second reading gives the default result.
// Otherwise the drop in the total counts: 300 before and 260 after give 40, while 300 and 310 give
// 0.
MemoryRelease memoryReleaseOf(const MemorySnapshot &before, const std::optional<MemorySnapshot> &after,
                              bool coreAnswered) {
    if (!coreAnswered)
        return MemoryRelease{.failed = true};
    if (!after)
        return {};
    return MemoryRelease{.released = std::max<qint64>(0, before.total() - after->total())};
}

QString memoryReleaseText(const MemoryRelease &release) {
    const AppLocalizations &texts = currentAppLocalizations();
    if (release.failed)
        return texts.releaseMemoryFailed();
    if (release.released > 0)
        return texts.memoryReleasedSize(traffic(double(release.released)).show());
    return texts.memoryReleased();
}

QString memoryShareText(qint64 bytes, qint64 total) {
    // Bytes of 1 in a total of 8 give a share of 12.5; a total of 0 or below gives 0 instead of
    // dividing.
    const double share = total > 0 ? double(bytes) * 100 / double(total) : 0;
    return fixed(share, 1) + u'%';
}

MemoryInfoState::MemoryInfoState(QObject *parent)
    : QObject(parent), lifetime_(std::make_unique<Lifetime>()),
      polling_(QStringLiteral("MemoryInfoState"), kPollInterval,
               [this](kit::ActivePolling::IsCurrent isCurrent) { return poll(std::move(isCurrent)); }) {
    // The card leaves the reading to its sheet while the sheet is open.
    polling_.setExtraCondition([this] { return detail_ || !detailOpen_; });
}

MemoryInfoState::~MemoryInfoState() { lifetime_->end(); }

void MemoryInfoState::setHost(QQuickItem *host) {
    if (host == polling_.host())
        return;
    polling_.setHost(host);
    emit hostChanged();
}

void MemoryInfoState::setDetail(bool detail) {
    if (detail == detail_)
        return;
    detail_ = detail;
    emit detailChanged();
}

void MemoryInfoState::setDetailOpen(bool open) {
    if (open == detailOpen_)
        return;
    // Set before polling is restarted, because the extra condition given to polling_ reads it and
    // would otherwise still see the sheet as open.
    detailOpen_ = open;
    emit detailOpenChanged();
    if (open)
        polling_.stopPolling();
    else
        polling_.restartPolling();
}

void MemoryInfoState::startFrom(MemoryInfoState *other) {
    if (other)
        show(other->snapshot());
}

void MemoryInfoState::show(const MemorySnapshot &snapshot) {
    if (snapshot == snapshot_)
        return;
    snapshot_ = snapshot;
    emit snapshotChanged();
}

QCoro::Task<std::optional<MemorySnapshot>> MemoryInfoState::readLogged() {
    std::optional<MemorySnapshot> snapshot;
    try {
        QCoro::Task<MemorySnapshot> reading = readMemorySnapshot();
        snapshot = co_await reading;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("updateMemory error: ") + compactError(error),
                          bind::coreCallFailureLevel(error));
    }
    co_return snapshot;
}

QCoro::Task<void> MemoryInfoState::poll(kit::ActivePolling::IsCurrent isCurrent) {
    const Alive alive = lifetime_->alive();
    QCoro::Task<std::optional<MemorySnapshot>> reading = readLogged();
    const std::optional<MemorySnapshot> snapshot = co_await reading;
    co_await alive;
    // A reading that failed, or whose round is no longer current, leaves the last snapshot in
    // place.
    if (snapshot && isCurrent())
        show(*snapshot);
}

void MemoryInfoState::release() {
    if (releasing_)
        return;
    // Set before the coroutine starts, since that runs at once up to its first wait; further calls
    // return above until it is cleared.
    releasing_ = true;
    emit releasingChanged();
    // Dropping the task object does not cancel the coroutine, which runs on by itself.
    QCoro::Task<void> running = runRelease();
    Q_UNUSED(running);
}

QCoro::Task<void> MemoryInfoState::runRelease() {
    const Alive alive = lifetime_->alive();
    // The loading state lasts at least kReleaseHold: the wait runs beside
    // the release.
    QCoro::Task<> holding = QCoro::sleepFor(kReleaseHold);
    // The base for the difference is the last snapshot shown, not a fresh reading.
    const MemorySnapshot before = snapshot_;
    bool answered = false;
    try {
        QCoro::Task<bool> collecting = bind::releaseCoreMemory();
        answered = co_await collecting;
        if (!answered)
            commonPrint().log(QStringLiteral("releaseMemory error: the core released nothing"), LogLevel::warning);
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("releaseMemory error: ") + compactError(error),
                          bind::coreCallFailureLevel(error));
    }
    co_await alive;
    std::optional<MemorySnapshot> after;
    if (answered) {
        QCoro::Task<std::optional<MemorySnapshot>> reading = readLogged();
        after = co_await reading;
        co_await alive;
        if (after)
            show(*after);
    }
    // If the release and the reading took 200 ms, this waits about 300 ms more; once they have
    // taken over 500 ms it adds no delay.
    co_await holding;
    co_await alive;
    const MemoryRelease outcome = memoryReleaseOf(before, after, answered);
    const QString message = memoryReleaseText(outcome);
    // Cleared before the outcome is announced, so a handler of releaseFinished can call release
    // again.
    releasing_ = false;
    emit releasingChanged();
    bind::showNotifier(message, outcome.failed ? MessageLevel::error : MessageLevel::success);
    emit releaseFinished(message, !outcome.failed);
}

} // namespace veltrin::views

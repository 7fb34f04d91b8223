/*
 * Ages updating keys by counting timer ticks instead of storing start times. A listener on the key
 * set starts and stops the timer and prunes ages_, while each tick adds a fixed period to the core
 * keys and has the set drop those that reached the limit.
 */
#include "veltrin/actions/updating_action.h"

#include "veltrin/common/logger.h"
#include "veltrin/state/runtime_cells.h"

#include <QTimer>
#include <algorithm>

namespace veltrin {

UpdatingAction::~UpdatingAction() { cancelSweep(); }

void UpdatingAction::setUp() {
    ref().listen(updatingKeysProvider,
                 [this](const std::optional<QSet<QString>> &, const QSet<QString> &keys) { onKeys(keys); },
                 {.fireImmediately = true});
    ref().onDispose([this] { cancelSweep(); });
}

void UpdatingAction::onKeys(const QSet<QString> &keys) {
    // A key that leaves the set loses its age, so it starts from zero if it returns.
    for (auto it = ages_.begin(); it != ages_.end();) {
        if (keys.contains(it.key()))
            ++it;
        else
            it = ages_.erase(it);
    }
    if (keys.isEmpty()) {
        cancelSweep();
        return;
    }
    // A running timer is left alone; restarting it on each change could postpone the sweep again
    // and again.
    if (sweepTimer_)
        return;
    sweepTimer_ = new QTimer(this);
    sweepTimer_->setInterval(interval_);
    connect(sweepTimer_, &QTimer::timeout, this, [this] { sweep(); });
    sweepTimer_->start();
}

void UpdatingAction::sweep() {
    UpdatingKeys &updating = *container().controller(updatingKeysProvider);
    QStringList keys = updating.value().values();
    std::sort(keys.begin(), keys.end());
    QStringList stale;
    for (const QString &key : keys) {
        if (updating.scopeOf(key) != UpdatingScope::core)
            continue;
        // The first sweep to see a key counts a full 30 s, so the sixth gives 180 s.
        const std::chrono::seconds age = ages_.value(key, std::chrono::seconds::zero()) + kSweepPeriod;
        ages_.insert(key, age);
        if (age >= kStaleAge)
            stale.append(key);
    }
    if (stale.isEmpty())
        return;
    commonPrint().log(QStringLiteral("discard stale updating state: ") + stale.join(QStringLiteral(", ")),
                      LogLevel::warning);
    updating.stopKeys(stale);
}

void UpdatingAction::cancelSweep() {
    if (!sweepTimer_)
        return;
    sweepTimer_->stop();
    // deleteLater keeps the timer valid if this runs inside its own timeout signal.
    sweepTimer_->deleteLater();
    sweepTimer_ = nullptr;
}

} // namespace veltrin

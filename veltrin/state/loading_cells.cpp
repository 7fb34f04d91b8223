/*
 * Keeps a boolean flag raised for a minimum time. start() raises it and restarts the clock; stop()
 * lowers it at once or arms a one-shot timer for what is left of kMinimumVisible. A later start()
 * or stop() drops that timer first.
 */
#include "veltrin/state/loading_cells.h"

namespace veltrin {

const CellFamily<LoadingTag, NotifierCell<Loading>> loadingProvider =
    notifierFamily<Loading, LoadingTag>(QStringLiteral("loading"), {.keepAlive = true});

bool Loading::build() {
    ref().onDispose([this] { cancelPendingStop(); });
    return false;
}

void Loading::start() {
    cancelPendingStop();
    startedAt_.emplace();
    startedAt_->start();
    ++startSerial_;
    setValue(true);
}

void Loading::stop() {
    if (!startedAt_) {
        setValue(false);
        return;
    }
    const qint64 elapsed = startedAt_->elapsed();
    if (elapsed >= kMinimumVisible.count()) {
        cancelPendingStop();
        setValue(false);
        return;
    }
    cancelPendingStop();
    pendingStop_ = std::make_unique<QTimer>();
    pendingStop_->setSingleShot(true);
    // A coarse timer may fire early, which would cut the minimum time short.
    pendingStop_->setTimerType(Qt::PreciseTimer);
    // Ties the timeout to the start it was armed for: a later start() raises startSerial_, so an
    // outdated timeout finds a mismatch and leaves the flag up.
    const quint64 armedFor = startSerial_;
    QObject::connect(pendingStop_.get(), &QTimer::timeout, [this, armedFor] {
        if (startSerial_ != armedFor || !mounted())
            return;
        setValue(false);
    });
    // A stop 300 ms after the start waits 1000 - 300 = 700 ms more.
    pendingStop_->start(int(kMinimumVisible.count() - elapsed));
}

void Loading::cancelPendingStop() {
    if (!pendingStop_)
        return;
    pendingStop_->stop();
    // May be called from inside the timer's own signal.
    pendingStop_.release()->deleteLater();
}

} // namespace veltrin

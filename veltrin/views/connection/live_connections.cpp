#include "veltrin/views/connection/live_connections.h"

#include "veltrin/bind/core_calls.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/worker.h"

#include <mutex>
#include <qcoro/qcorotask.h>

namespace veltrin::views {

// The ranker runs on a worker; a refresh beside a poll may rank at the same
// time, so its maps are taken one call at a time.
struct LiveConnections::Ranking {
    std::mutex mutex;
    TrackerSpeedRanker ranker;
};

LiveConnections::LiveConnections(QObject *parent)
    : QObject(parent), ranking_(std::make_shared<Ranking>()), lifetime_(std::make_unique<Lifetime>()),
      polling_(QStringLiteral("LiveConnections"), std::chrono::seconds(1),
               [this](widgets::ActivePolling::IsCurrent isCurrent) { return poll(std::move(isCurrent)); }) {
    // The model shows the filtered list, whichever input changed.
    connect(&list_, &TrackerInfoListController::changed, this, [this] {
        model_.setRecords(list_.shown(), [](const TrackerInfo &record) { return record.id(); });
        emit listChanged();
    });
}

LiveConnections::~LiveConnections() { lifetime_->end(); }

void LiveConnections::setHost(QQuickItem *host) {
    if (host == polling_.host())
        return;
    polling_.setHost(host);
    emit hostChanged();
}

void LiveConnections::setHoldUpdates(bool hold) {
    if (hold == hold_)
        return;
    hold_ = hold;
    emit holdUpdatesChanged();
    if (!hold_ && parked_) {
        QList<TrackerInfo> ranked = std::move(*parked_);
        parked_.reset();
        apply(ranked);
    }
}

QCoro::Task<void> LiveConnections::poll(widgets::ActivePolling::IsCurrent isCurrent) {
    QCoro::Task<void> reading = readAndShow(std::move(isCurrent));
    co_await reading;
}

QCoro::Task<void> LiveConnections::readAndShow(widgets::ActivePolling::IsCurrent isCurrent) {
    const Alive alive = lifetime_->alive();
    std::optional<QList<TrackerInfo>> connections;
    try {
        QCoro::Task<QList<TrackerInfo>> reading = bind::liveConnections();
        connections = co_await reading;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("updateConnections error: ") + compactError(error),
                          bind::coreCallFailureLevel(error));
    }
    co_await alive;
    if (isCurrent && !isCurrent())
        co_return;
    if (!connections) {
        // A first cycle that failed still counts as loaded (the empty view).
        if (!loaded_) {
            loaded_ = true;
            emit loadedChanged();
        }
        co_return;
    }
    const auto readAt = TrackerSpeedRanker::Clock::now();
    const std::shared_ptr<Ranking> ranking = ranking_;
    QList<TrackerInfo> read = std::move(*connections);
    QCoro::Task<QList<TrackerInfo>> ranked = runInWorker([ranking, read, readAt] {
        const std::lock_guard<std::mutex> lock(ranking->mutex);
        return ranking->ranker.rank(read, readAt);
    });
    QList<TrackerInfo> shown = co_await ranked;
    co_await alive;
    if (isCurrent && !isCurrent())
        co_return;
    show(std::move(shown));
}

void LiveConnections::show(QList<TrackerInfo> ranked) {
    if (!loaded_) {
        loaded_ = true;
        apply(ranked);
        emit loadedChanged();
        return;
    }
    if (hold_) {
        parked_ = std::move(ranked); // a later update replaces it
        return;
    }
    apply(ranked);
}

void LiveConnections::apply(const QList<TrackerInfo> &ranked) { list_.setTrackerInfos(ranked); }

void LiveConnections::refresh() {
    QCoro::Task<void> reading = readAndShow({});
    Q_UNUSED(reading);
}

void LiveConnections::close(const QString &id) {
    QCoro::Task<void> running = closing(id);
    Q_UNUSED(running);
}

void LiveConnections::closeAll() {
    QCoro::Task<void> running = closingAll();
    Q_UNUSED(running);
    refresh();
}

QCoro::Task<void> LiveConnections::closing(QString id) {
    const Alive alive = lifetime_->alive();
    try {
        QCoro::Task<void> closingOne = bind::closeConnection(id);
        co_await closingOne;
    } catch (const std::exception &error) {
        // Logged, never left to escape: the list simply keeps the row.
        commonPrint().log(QStringLiteral("closeConnection error: ") + compactError(error),
                          bind::coreCallFailureLevel(error));
        co_return;
    }
    co_await alive;
    refresh();
}

QCoro::Task<void> LiveConnections::closingAll() {
    try {
        QCoro::Task<void> closingEvery = bind::closeAllConnections();
        co_await closingEvery;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("closeConnections error: ") + compactError(error),
                          bind::coreCallFailureLevel(error));
    }
}

} // namespace veltrin::views

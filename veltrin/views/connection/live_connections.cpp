#include "veltrin/views/connection/live_connections.h"

#include "veltrin/bind/core_calls.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/worker.h"
#include "veltrin/sheets/route_settling.h"
#include "veltrin/views/connection/tracker_detail.h"

#include <QThreadPool>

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
               [this](kit::ActivePolling::IsCurrent isCurrent) { return readAndShow(std::move(isCurrent)); }) {
    // A screen of table rows changing at once costs the event loop tens of
    // milliseconds: they are told a few at a time.
    model_.setChangeBudget(std::chrono::milliseconds(4));
    // The model shows the filtered list, whichever input changed.
    connect(&list_, &TrackerInfoListController::changed, this, &LiveConnections::reshow);
}

QList<TrackerInfo> LiveConnections::ordered(const QList<TrackerInfo> &records, const Order &order) {
    if (order.key == TrackerSortKey::none)
        return records;
    kit::RecordSorter<TrackerInfo> sorter;
    const TrackerSortKey key = order.key;
    return sorter.sort(
        records, [key](const TrackerInfo &record) { return trackerSortValue(record, key); },
        kit::RecordSort{QString(), order.descending});
}

LiveConnections::Order LiveConnections::order() const { return orderOf(table_); }

LiveConnections::Order LiveConnections::orderOf(const TrackerTable *table) {
    if (!table || !table->tableShown() || table->sortColumn().isEmpty())
        return {};
    for (const TrackerColumn &column : table->trackerColumns()) {
        if (column.column.id == table->sortColumn())
            return {column.sortKey, table->sortDescending()};
    }
    return {};
}

void LiveConnections::setTable(TrackerTable *table) {
    if (table == table_)
        return;
    if (table_)
        disconnect(table_, nullptr, this, nullptr);
    table_ = table;
    if (table_) {
        connect(table_, &TrackerTable::sortChanged, this, &LiveConnections::reshow);
        // Crossing the table's width brings the ranked order back, or the sort.
        connect(table_, &TrackerTable::layoutChanged, this, [this, shown = table_->tableShown()]() mutable {
            if (table_->tableShown() == shown)
                return;
            shown = table_->tableShown();
            reshow();
        });
    }
    emit tableChanged();
    reshow();
}

void LiveConnections::reshow() {
    // Before the first answer there is nothing to show, and the first list
    // must come in settled.
    if (!loaded_)
        return;
    const QList<TrackerInfo> shown = ordered(list_.shown(), order());
    shownCount_ = shown.size();
    model_.setRecords(shown, [](const TrackerInfo &record) { return record.id(); });
    emit listChanged();
}

QVariant LiveConnections::detailOf(const QString &id) const {
    for (const TrackerInfo &record : list_.state().trackerInfos()) {
        if (record.id() == id)
            return trackerDetailOf(record, [this](const char *key) { return texts_.text(QString::fromLatin1(key)); });
    }
    return {};
}

LiveConnections::~LiveConnections() { lifetime_->end(); }

void LiveConnections::setHost(QQuickItem *host) {
    if (host == polling_.host())
        return;
    polling_.setHost(host);
    // Updates wait while the host's route (or the sheet holding it) moves.
    routeHold_.reset(host ? new sheets::RouteMotionHold(host) : nullptr);
    emit hostChanged();
}

void LiveConnections::setHoldUpdates(bool hold) {
    if (hold == hold_)
        return;
    hold_ = hold;
    emit holdUpdatesChanged();
    if (!hold_ && parked_) {
        Prepared prepared = std::move(*parked_);
        parked_.reset();
        apply(std::move(prepared));
    }
}

QCoro::Task<void> LiveConnections::readAndShow(kit::ActivePolling::IsCurrent isCurrent) {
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
    const QDateTime readAtWall = QDateTime::currentDateTimeUtc();
    const std::shared_ptr<Ranking> ranking = ranking_;
    const TrackerInfosState state = list_.state();
    const KeyedRecordListModel::Snapshot shown = model_.snapshot();
    const Order order = this->order();
    // Ranking, filtering and the model's diff of some 30,000 rows stay off
    // the event loop; the loop only applies the edits.
    // The read list moves into the worker, so that it is freed there too.
    QCoro::Task<Prepared> preparing =
        runInWorker([ranking, read = std::move(*connections), readAt, state, shown, order] {
            QList<TrackerInfo> ranked;
            {
                const std::lock_guard<std::mutex> lock(ranking->mutex);
                // A core answer is outside input: the ranker keeps each id
                // once (its first record), as the keyed list needs.
                ranked = ranking->ranker.rank(read, readAt);
            }
            Prepared prepared;
            prepared.trackerInfos = TrackerInfoListController::nextTrackerInfos(state, ranked);
            prepared.keywords = state.keywords();
            prepared.query = state.query();
            prepared.order = order;
            TrackerInfosState::Patch patch;
            patch.trackerInfos = prepared.trackerInfos;
            const QList<TrackerInfo> next = ordered(state.copyWith(patch).list(), order);
            prepared.shownCount = next.size();
            prepared.plan =
                KeyedRecordListModel::plan(shown, next, [](const TrackerInfo &record) { return record.id(); });
            return prepared;
        });
    Prepared prepared = co_await preparing;
    co_await alive;
    if (isCurrent && !isCurrent())
        co_return;
    prepared.readAt = readAtWall;
    show(std::move(prepared));
}

void LiveConnections::show(Prepared prepared) {
    if (!loaded_) {
        loaded_ = true;
        apply(std::move(prepared));
        emit loadedChanged();
        return;
    }
    if (hold_) {
        parked_ = std::move(prepared); // a later update replaces it
        return;
    }
    if (routeHold_) {
        auto held = std::make_shared<Prepared>(std::move(prepared));
        routeHold_->refresh(); // the page may have reached its route since
        routeHold_->updateWhenRouteSettled([this, held] { apply(std::move(*held)); });
        return;
    }
    apply(std::move(prepared));
}

void LiveConnections::apply(Prepared prepared) {
    // The lists this update replaces (some 30,000 records) are freed on a
    // worker, not between two frames.
    auto retired = std::make_shared<std::pair<TrackerInfosState, KeyedRecordListModel::Snapshot>>(list_.state(),
                                                                                                  model_.snapshot());
    const TrackerInfosState &state = list_.state();
    const bool sameView =
        prepared.keywords == state.keywords() && prepared.query == state.query() && prepared.order == order();
    list_.adoptTrackerInfos(std::move(prepared.trackerInfos));
    if (prepared.readAt.isValid() && prepared.readAt != readAt_) {
        readAt_ = prepared.readAt;
        emit readAtChanged();
    }
    if (sameView) {
        shownCount_ = prepared.shownCount;
        model_.applyPlan(std::move(prepared.plan));
        prepared = {};
        emit listChanged();
    } else { // the user changed the filter or the sort meanwhile: shown through the new one
        prepared = {};
        reshow();
    }
    QThreadPool::globalInstance()->start([retired = std::move(retired)]() mutable { retired.reset(); });
}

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

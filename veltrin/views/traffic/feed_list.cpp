/*
 * Drives a feed page's updates and wraps the row changes of its list model in the signals views
 * rely on. A buffer change passes through the throttler, then waits for the route if a host is
 * set, and only then does the core take the buffer; the core reports back through changed().
 */
#include "veltrin/views/traffic/feed_list.h"

#include <cmath>

namespace veltrin::views {

void FeedEntriesModel::removeHeadRows(qsizetype count, const std::function<void()> &change) {
    // The model's signals want an inclusive last row: three rows removed are 0 to 2.
    beginRemoveRows({}, 0, int(count) - 1);
    change();
    endRemoveRows();
    emit countChanged();
}

void FeedEntriesModel::changedRow(qsizetype row) { emit dataChanged(index(int(row)), index(int(row)), {kEntryRole}); }

void FeedEntriesModel::appendedRows(qsizetype first, qsizetype last, const std::function<void()> &change) {
    beginInsertRows({}, int(first), int(last) - 1);
    change();
    endInsertRows();
    emit countChanged();
}

FeedList::FeedList(QObject *parent) : QObject(parent) {}

FeedList::~FeedList() = default;

void FeedList::setHost(QQuickItem *host) {
    if (host_ == host)
        return;
    host_ = host;
    hold_ = host ? std::make_unique<sheets::RouteMotionHold>(host) : nullptr;
    emit hostChanged();
}

void FeedList::bufferChanged(const TaskTag &tag) {
    // The first change arms the period; the update runs at its end with the
    // buffer as it is then.
    throttler().call(
        tag,
        [self = QPointer<FeedList>(this)] {
            // The page may be destroyed before the period ends, and again before the route
            // settles, hence a check in each callback.
            if (!self)
                return;
            if (self->hold_)
                self->hold_->updateWhenRouteSettled([self] {
                    if (self)
                        self->core_->takeBuffer();
                });
            else
                self->core_->takeBuffer();
        },
        kPeriod);
}

void FeedList::changed(bool refreshed) {
    if (refreshed)
        ++refreshes_;
    // Sent even when no row moved, since following or searching may have changed.
    emit stateChanged();
}

qsizetype FeedList::indexAt(double progress, qsizetype count) {
    if (count <= 0)
        return 0;
    // Progress 0.5 over four rows gives 1.5, rounded to row 2.
    const double at = std::round(std::clamp(progress, 0.0, 1.0) * double(count - 1));
    return std::clamp<qsizetype>(qsizetype(at), 0, count - 1);
}

} // namespace veltrin::views

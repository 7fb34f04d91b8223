#include "veltrin/views/connection/tracker_info_list_controller.h"

#include "veltrin/common/fixed_list.h"

namespace veltrin::views {

TrackerInfoListController::TrackerInfoListController(QObject *parent) : QObject(parent) {}

void TrackerInfoListController::replace(TrackerInfosState next) {
    if (next == state_)
        return;
    state_ = std::move(next);
    emit changed();
}

void TrackerInfoListController::setTrackerInfos(const QList<TrackerInfo> &records) {
    QList<TrackerInfo> next = records;
    if (!state_.autoScrollToEnd()) {
        next = retainTrimmedHead<TrackerInfo, QString>(state_.trackerInfos(), records, kRetainedCap,
                                                       [](const TrackerInfo &record) { return record.id(); });
    }
    TrackerInfosState::Patch patch;
    patch.trackerInfos = std::move(next);
    replace(state_.copyWith(patch));
}

void TrackerInfoListController::search(const QString &query) {
    TrackerInfosState::Patch patch;
    patch.query = query;
    replace(state_.copyWith(patch));
}

void TrackerInfoListController::updateKeywords(const QStringList &keywords) {
    TrackerInfosState::Patch patch;
    patch.keywords = keywords;
    replace(state_.copyWith(patch));
}

void TrackerInfoListController::setAutoScrollToEnd() {
    TrackerInfosState::Patch patch;
    patch.autoScrollToEnd = false;
    replace(state_.copyWith(patch));
}

void TrackerInfoListController::resumeAutoScrollToEnd(const QList<TrackerInfo> &records) {
    TrackerInfosState::Patch patch;
    patch.autoScrollToEnd = true;
    patch.trackerInfos = records;
    replace(state_.copyWith(patch));
}

} // namespace veltrin::views

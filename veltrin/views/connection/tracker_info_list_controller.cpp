/*
 * Holds the list state of a connection view as one value and replaces it whole on each change. The
 * setters patch only the fields they own and pass the result to `replace`, which signals when the
 * value differs. `adoptTrackerInfos` goes around that, for lists worked out elsewhere with
 * `nextTrackerInfos`.
 */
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

QList<TrackerInfo> TrackerInfoListController::nextTrackerInfos(const TrackerInfosState &state,
                                                               const QList<TrackerInfo> &records) {
    if (state.autoScrollToEnd())
        return records;
    // Old and new records are matched by id: holding a, b, c and given b, c, d, the list becomes
    // a, b, c, d.
    return retainTrimmedHead<TrackerInfo, QString>(state.trackerInfos(), records, kRetainedCap,
                                                   [](const TrackerInfo &record) { return record.id(); });
}

void TrackerInfoListController::setTrackerInfos(const QList<TrackerInfo> &records) {
    TrackerInfosState::Patch patch;
    patch.trackerInfos = nextTrackerInfos(state_, records);
    replace(state_.copyWith(patch));
}

void TrackerInfoListController::adoptTrackerInfos(QList<TrackerInfo> records) {
    TrackerInfosState::Patch patch;
    patch.trackerInfos = std::move(records);
    // Patches the state as it is now, so a search typed while the records were worked out
    // survives.
    state_ = state_.copyWith(patch);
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
    // From here on `nextTrackerInfos` takes its retaining branch.
    patch.autoScrollToEnd = false;
    replace(state_.copyWith(patch));
}

void TrackerInfoListController::resumeAutoScrollToEnd(const QList<TrackerInfo> &records) {
    TrackerInfosState::Patch patch;
    // Both fields go in one patch, so `changed` fires at most once and the retained head goes with
    // it.
    patch.autoScrollToEnd = true;
    patch.trackerInfos = records;
    replace(state_.copyWith(patch));
}

} // namespace veltrin::views

#pragma once

// The list state of the connection views: the records, the keywords the
// user tapped, the search text, and whether the view follows the newest
// entry. While it does not follow (the reader scrolled away), records that
// dropped off the head since the last update stay ahead of the new list, so
// what is on screen does not vanish; the list is then capped at 4,000.

#include "veltrin/payloads/runtime_lists.h"

#include <QObject>

namespace veltrin::views {

class TrackerInfoListController : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kRetainedCap = 4000;

    explicit TrackerInfoListController(QObject *parent = nullptr);

    const TrackerInfosState &state() const { return state_; }
    // What the view shows: every keyword equals the process, a chain, the
    // rule or a destination geo code, and every search term occurs.
    QList<TrackerInfo> shown() const { return state_.list(); }
    bool isSearching() const { return state_.isSearching(); }

    void setTrackerInfos(const QList<TrackerInfo> &records);
    // The records `state` would hold after `setTrackerInfos(records)`; pure,
    // for working the next list out away from the event loop.
    static QList<TrackerInfo> nextTrackerInfos(const TrackerInfosState &state, const QList<TrackerInfo> &records);
    // Takes records worked out by `nextTrackerInfos`, keeping the current
    // keywords and query, without telling `changed` (the caller shows them).
    void adoptTrackerInfos(QList<TrackerInfo> records);
    void search(const QString &query);
    void updateKeywords(const QStringList &keywords);
    // The reader scrolled away from the end: stop following, keep the rows.
    void setAutoScrollToEnd();
    // Back at the end: follow again with the full list.
    void resumeAutoScrollToEnd(const QList<TrackerInfo> &records);

signals:
    // Only when the state changed by value.
    void changed();

private:
    void replace(TrackerInfosState next);

    TrackerInfosState state_;
};

} // namespace veltrin::views

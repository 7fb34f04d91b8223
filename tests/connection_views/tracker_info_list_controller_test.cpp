// The connection views' list state: keyword and search filters, changes
// told only when the state differs, and the head kept while the reader is
// away from the end.
#include "connections.h"
#include "veltrin/views/connection/tracker_info_list_controller.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

QStringList listIds(const QList<TrackerInfo> &records) {
    QStringList ids;
    for (const TrackerInfo &record : records)
        ids << record.id();
    return ids;
}

} // namespace

TEST(TrackerInfoListController, KeepsTheHeadWhileNotFollowing) {
    TrackerInfoListController list;
    QSignalSpy changed(&list, &TrackerInfoListController::changed);
    const QList<TrackerInfo> first{connection("a", 0, 0), connection("b", 0, 0), connection("c", 0, 0),
                                   connection("d", 0, 0), connection("e", 0, 0)};
    list.setTrackerInfos(first);
    EXPECT_EQ(changed.size(), 1);
    list.setTrackerInfos(first); // equal by value: nothing told
    EXPECT_EQ(changed.size(), 1);

    // Following: the new list as it is.
    list.setTrackerInfos({connection("d", 0, 0), connection("e", 0, 0)});
    EXPECT_EQ(listIds(list.shown()), QStringList({"d", "e"}));

    // Away from the end: what fell off the head stays ahead of the new list.
    list.resumeAutoScrollToEnd(first);
    list.setAutoScrollToEnd();
    list.setTrackerInfos({connection("d", 0, 0), connection("e", 0, 0), connection("f", 0, 0)});
    EXPECT_EQ(listIds(list.shown()), QStringList({"a", "b", "c", "d", "e", "f"}));

    list.search(QStringLiteral("zzz"));
    EXPECT_TRUE(list.isSearching());
    EXPECT_TRUE(list.shown().isEmpty());
}

// The connection tables' columns at the width classes, the age texts and
// the sort values of records without chains or speeds.
#include "connections.h"
#include "veltrin/views/common/record_table.h"
#include "veltrin/views/connection/tracker_columns.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;
using namespace std::chrono_literals;

namespace {

// Runs the columns through a title lookup that returns the key itself and a fixed header measure,
// so the expected sets depend on neither translations nor fonts.
QStringList columnIds(bool live, double width, bool action) {
    const auto title = [](const char *key) { return QString::fromLatin1(key); };
    // Eight units a character plus 16: a title of 4 characters measures 48, one of 13 measures
    // 120.
    const auto header = [](const QString &text) { return 8.0 * double(text.size()) + 16; };
    QStringList ids;
    for (const TrackerColumn &column : trackerInfoColumns(live, width, action, title, header))
        ids << column.column.id;
    return ids;
}

} // namespace

TEST(TrackerColumns, ColumnSetsByWidth) {
    // The live rows sit on both sides of 1000 and 1200. At 1000 the single traffic column gives
    // way to download and upload and the rule joins; at 1200 protocol and duration join.
    struct Case {
        bool live;
        double width;
        const char *ids;
    } cases[] = {
        {true, 999, "process target exit downloadSpeed uploadSpeed traffic action"},
        {true, 1000, "process target rule exit downloadSpeed uploadSpeed download upload action"},
        {true, 1199, "process target rule exit downloadSpeed uploadSpeed download upload action"},
        {true, 1200, "process target protocol rule exit downloadSpeed uploadSpeed download upload duration action"},
        {false, 999, "time process target rule exit traffic"},
        {false, 1000, "time process target protocol rule exit download upload"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        // The live flag also stands for the action flag, so only live sets are asked for an action
        // column here.
        EXPECT_EQ(columnIds(c.live, c.width, c.live).join(u' '), QString::fromLatin1(c.ids));
    }
    const auto title = [](const char *key) { return QString::fromLatin1(key); };
    const auto header = [](const QString &text) { return 8.0 * double(text.size()) + 16; };
    // The checks below index this widest live set: 2 is protocol, 5 downloadSpeed, 7 download.
    const auto live = trackerInfoColumns(true, 1200, true, title, header);
    // "totalDownload" is 13 characters: 120 beats the least 88; the action
    // column alone is not resizable.
    EXPECT_EQ(live[7].column.width, 120.0);
    EXPECT_EQ(live[2].column.width, 80.0);
    EXPECT_FALSE(live.last().column.resizable);
    EXPECT_TRUE(live[0].column.resizable);
    EXPECT_TRUE(live[5].descendingFirst);
    EXPECT_FALSE(live[0].descendingFirst);
}

TEST(TrackerColumns, DurationTexts) {
    // The unit and the decimals follow from the unrounded seconds: 599 is 9.98 minutes and still
    // prints one decimal, 600 prints none, and 3599 rounds to 60 min without becoming an hour.
    // Negative ages show as zero.
    struct Case {
        qint64 seconds;
        const char *text;
    } cases[] = {{-5, "0 s"},     {0, "0 s"},       {59, "59 s"},    {60, "1.0 min"}, {599, "10.0 min"},
                 {600, "10 min"}, {3599, "60 min"}, {3600, "1.0 h"}, {5400, "1.5 h"}};
    for (const Case &c : cases)
        EXPECT_EQ(trackerDurationText(std::chrono::seconds(c.seconds)), QString::fromLatin1(c.text)) << c.seconds;
    // A fraction of a second is cut, not rounded, or this would already read as a minute.
    EXPECT_EQ(trackerDurationText(59'999'999us), QStringLiteral("59 s"));
}

TEST(TrackerColumns, SortValues) {
    const TrackerInfo record = connection("1", 5, 7, 1000, QStringLiteral("DOMAIN"), QStringLiteral("Example.COM"));
    EXPECT_EQ(trackerSortValue(record, TrackerSortKey::exit).toString(), QString());
    // Type and payload are joined and lowercased, so case does not affect the order.
    EXPECT_EQ(trackerSortValue(record, TrackerSortKey::rule).toString(), QStringLiteral("domain example.com"));
    EXPECT_EQ(trackerSortValue(record, TrackerSortKey::downloadSpeed).toLongLong(), 0);
    // Upload and download added: 5 + 7.
    EXPECT_EQ(trackerSortValue(record, TrackerSortKey::traffic).toLongLong(), 12);
    EXPECT_LT(kit::compareRecordKeys(trackerSortValue(record, TrackerSortKey::duration), 0), 0);
    EXPECT_LT(kit::compareRecordKeys(QStringLiteral("a"), QStringLiteral("b")), 0);
}

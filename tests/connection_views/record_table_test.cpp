// The record tables' sort cycle, the stable sorter (natural order for equal
// keys, newest nearest the end for hosts that show the end, no work for the
// same list and state) and the corner radius by height.
#include "veltrin/views/common/record_table.h"

#include <gtest/gtest.h>

using namespace veltrin::kit;

namespace {

struct Row {
    QString name;
    int size;
};
QStringList namesOf(const QList<Row> &rows) {
    QStringList names;
    for (const Row &row : rows)
        names << row.name;
    return names;
}

} // namespace

TEST(RecordTable, SortCycleAndCornerRadius) {
    std::optional<RecordSort> sort;
    sort = nextRecordSort(sort, QStringLiteral("time"), true);
    EXPECT_EQ(sort, (RecordSort{"time", true}));
    sort = nextRecordSort(sort, QStringLiteral("time"), true);
    EXPECT_EQ(sort, (RecordSort{"time", false}));
    sort = nextRecordSort(sort, QStringLiteral("time"), true);
    EXPECT_FALSE(sort);
    // Another column starts at its own first direction.
    sort = nextRecordSort(RecordSort{"time", true}, QStringLiteral("host"), false);
    EXPECT_EQ(sort, (RecordSort{"host", false}));

    for (const auto &[height, radius] : {std::pair{32.0, 8.0}, {36.0, 8.0}, {84.0, 28.0}, {11.0, 0.0}, {12.0, 4.0}})
        EXPECT_EQ(recordCornerRadius(height), radius) << height;
}

TEST(RecordTable, SorterIsStableAndRemembersItsLastList) {
    const QList<Row> rows{{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}};
    const RecordSorter<Row>::Key size = [](const Row &row) { return QVariant(row.size); };
    RecordSorter<Row> sorter;
    EXPECT_EQ(namesOf(sorter.sort(rows, size, RecordSort{"size", false})), QStringList({"b", "d", "a", "c"}));
    EXPECT_EQ(namesOf(sorter.sort(rows, size, RecordSort{"size", true})), QStringList({"a", "c", "b", "d"}));
    // Shown from the end: the order reads from the end (the smallest last),
    // and among equal keys the newest (d) lies nearest the end.
    EXPECT_EQ(namesOf(sorter.sort(rows, size, RecordSort{"size", false}, true)), QStringList({"a", "c", "b", "d"}));
    EXPECT_EQ(namesOf(sorter.sort(rows, size, std::nullopt)), namesOf(rows));
    EXPECT_EQ(namesOf(sorter.sort(rows, {}, RecordSort{"size", false})), namesOf(rows));

    // The same list object and state: the previous result itself.
    const QList<Row> first = sorter.sort(rows, size, RecordSort{"size", true});
    const QList<Row> again = sorter.sort(rows, size, RecordSort{"size", true});
    EXPECT_TRUE(first.isSharedWith(again));
    const QList<Row> equal(rows.cbegin(), rows.cend());
    EXPECT_FALSE(sorter.sort(equal, size, RecordSort{"size", true}).isSharedWith(first));
}

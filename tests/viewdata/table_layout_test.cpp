// Column widths from descriptions and saved widths, and what one border
// drag saves: the worked cases of the record tables, each a table row.
#include "veltrin/viewdata/table_layout.h"

#include <gtest/gtest.h>

using namespace veltrin::ui;

namespace {

// The zero is the flex share: a column with a width of its own takes no part in dividing the rest.
TableColumn fixedColumn(const char *id, double width, bool resizable = true) {
    return {QString::fromLatin1(id), {}, width, 0, false, resizable};
}
// No width at all, as opposed to a width of zero, marks the column as flexible.
TableColumn flexColumn(const char *id, double flex, bool resizable = true) {
    return {QString::fromLatin1(id), {}, std::nullopt, flex, false, resizable};
}

// The sizes are asserted first so that the loop cannot run past the shorter list. The tolerance
// absorbs rounding in the scaled widths.
void expectWidths(const QList<double> &actual, const QList<double> &expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "column " << i;
}

} // namespace

TEST(TableLayout, WidthsFromColumnsAndSavedWidths) {
    const QList<TableColumn> mixed{fixedColumn("a", 80), flexColumn("b", 1), flexColumn("c", 2)};
    const QList<TableColumn> allFixed{fixedColumn("a", 100), fixedColumn("b", 50)};
    // The saved 120 plus two flexible columns held at 48 make 216, which is scaled down to the 200
    // available.
    const double scaled = 200.0 / 216.0;
    // First row: 380 less the fixed 80 leaves 300, split 1 to 2 into 100 and 200. With a saved at
    // 120, 300 leaves 180, giving 60 and 120. With c saved at 100 it counts as fixed, and b gets
    // the remaining 200. Fixed columns alone add up to 150, so one saved width scales both by 2
    // for 300 and by one half for 75; with nothing saved they keep their widths even when these do
    // not fit.
    struct Case {
        const char *name;
        QList<TableColumn> columns;
        SavedColumnWidths saved;
        double available;
        QList<double> expected;
    } cases[] = {
        {"flexible share the rest", mixed, {}, 380, {80, 100, 200}},
        {"too narrow keeps fixed widths", mixed, {}, 60, {80, 0, 0}},
        {"saved width leaves room", mixed, {{"a", 120}}, 300, {120, 60, 120}},
        {"saved width crowds the flexible ones", mixed, {{"a", 120}}, 200, {120 * scaled, 48 * scaled, 48 * scaled}},
        {"only fixed, saved: scaled up", allFixed, {{"b", 50}}, 300, {200, 100}},
        {"only fixed, saved: scaled down", allFixed, {{"b", 50}}, 75, {50, 25}},
        {"only fixed, nothing saved: kept", allFixed, {}, 75, {100, 50}},
        {"a saved flexible column turns fixed", mixed, {{"c", 100}}, 380, {80, 200, 100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectWidths(tableColumnWidths(c.columns, c.saved, c.available), c.expected);
    }
}

TEST(TableLayout, BorderDragSavesChangedColumnsOnly) {
    // b starts at 60 and can give up 12 before it reaches the minimum of 48, which is why it runs
    // out first in the cases below.
    const QList<TableColumn> four{fixedColumn("a", 100), fixedColumn("b", 60), fixedColumn("c", 100),
                                  fixedColumn("d", 100)};
    const QList<TableColumn> pinned{fixedColumn("a", 100), fixedColumn("b", 60, false), fixedColumn("c", 100),
                                    fixedColumn("d", 100)};
    const QList<double> shown{100, 60, 100, 100};
    // Growing a by 50 takes 12 from b and 38 from c. A drag of 500 gets 12 + 52 + 52 = 116, so a
    // ends at 216. Shrinking b by 30 stops after 12, and c gains just those 12. A column already
    // below 48, like the one shown at 40, is not shrunk further.
    struct Case {
        const char *name;
        QList<TableColumn> columns;
        QList<double> widths;
        // Entries saved earlier survive the drag, even for an id like "x" that no column has. An
        // index outside the columns likewise adds nothing to the saved map.
        SavedColumnWidths saved;
        int index;
        double delta;
        SavedColumnWidths expected;
    } cases[] = {
        {"grow takes from the nearest first", four, shown, {}, 0, 50, {{"a", 150}, {"b", 48}, {"c", 62}}},
        {"grow by more than followers give", four, shown, {}, 0, 500, {{"a", 216}, {"b", 48}, {"c", 48}, {"d", 48}}},
        {"non-resizable follower keeps its width", pinned, shown, {}, 0, 30, {{"a", 130}, {"c", 70}}},
        {"shrink stops at the minimum", four, shown, {}, 1, -30, {{"b", 48}, {"c", 112}}},
        {"shrink of a narrow column does nothing", four, {100, 40, 100, 100}, {{"x", 1}}, 1, -30, {{"x", 1}}},
        {"zero drag copies the saved map", four, shown, {{"a", 100}}, 0, 0, {{"a", 100}}},
        {"changes in the middle save two entries",
         four,
         shown,
         {{"a", 100}},
         2,
         -20,
         {{"a", 100}, {"c", 80}, {"d", 120}}},
        {"index out of range", four, shown, {}, 7, 10, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resizedTableColumns(c.columns, c.widths, c.saved, c.index, c.delta), c.expected);
    }
}

TEST(TableLayout, HandlesOnlyBetweenResizableColumns) {
    const QList<TableColumn> columns{fixedColumn("a", 100), fixedColumn("b", 60), fixedColumn("c", 100, false),
                                     fixedColumn("d", 100)};
    // The border after a lies at 100 and has resizable columns on both sides. The other two
    // borders touch c, which is not resizable, and get no handle.
    const QList<TableBorder> expected{{0, 100}};
    EXPECT_EQ(tableResizeBorders(columns, {100, 60, 100, 100}), expected);
    // A handle needs a column on either side, so a single column has none.
    EXPECT_TRUE(tableResizeBorders({fixedColumn("a", 10)}, {10}).isEmpty());
}

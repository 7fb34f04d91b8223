#pragma once

// Column geometry of the record tables: which width each column gets from
// its description and the user's saved widths, and what one drag of a
// column border does to the saved widths. Pure functions; the views (the
// cells row and the resize handles) and the owners that persist the saved
// widths per table stand above.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace veltrin::ui {

struct TableColumn {
    QString id;    // the saved widths are keyed by it
    QString title; // header label
    // Fixed default width; absent makes the column flexible.
    std::optional<double> width;
    // Share of the remaining width of a flexible column; 0 for fixed ones.
    double flex = 0;
    bool alignEnd = false;
    bool resizable = true;

    bool operator==(const TableColumn &) const = default;
};

// Column id to the width the user dragged it to. An entry fixes that
// column at the saved width, whatever its own width says.
using SavedColumnWidths = QMap<QString, double>;

// Below this a drag takes nothing from a column, and (once widths are
// saved) the least room per flexible column before the layout scales.
inline constexpr double kMinTableColumnWidth = 48;

// One width per column, in column order. Without saved widths, fixed
// columns keep their widths and flexible ones share what is left (maybe
// nothing); once widths are saved, the columns always fill `available`.
QList<double> tableColumnWidths(const QList<TableColumn> &columns, const SavedColumnWidths &savedWidths,
                                double available);

// The saved widths after moving the border at the end of column `index` by
// `delta` (positive widens it). `widths` are the widths shown now. Growing
// takes from the following resizable columns, nearest first, down to the
// minimum each; shrinking gives the freed width to the next column. Only
// columns whose width changed get an entry.
SavedColumnWidths resizedTableColumns(const QList<TableColumn> &columns, const QList<double> &widths,
                                      const SavedColumnWidths &savedWidths, int index, double delta);

// Where the resize handles stand: for each border between two resizable
// columns, the column before it and the border's distance from the start
// edge.
struct TableBorder {
    int column;
    double offset;
    bool operator==(const TableBorder &) const = default;
};
QList<TableBorder> tableResizeBorders(const QList<TableColumn> &columns, const QList<double> &widths);

} // namespace veltrin::ui

/*
 * Computes column widths, applies a border drag to the saved widths and places the resize handles.
 * The three functions share no state: the widths from the first are what the other two expect, and
 * a drag's result is fed back as saved widths for the next layout. Lists are matched by position,
 * saved widths by column id.
 */
#include "veltrin/viewdata/table_layout.h"

#include <algorithm>

namespace veltrin::ui {

QList<double> tableColumnWidths(const QList<TableColumn> &columns, const SavedColumnWidths &savedWidths,
                                double available) {
    QList<std::optional<double>> fixed;
    fixed.reserve(columns.size());
    int flexible = 0;
    double flexSum = 0;
    double fixedSum = 0;
    for (const TableColumn &column : columns) {
        const auto saved = savedWidths.constFind(column.id);
        const std::optional<double> width = saved != savedWidths.cend() ? std::optional(*saved) : column.width;
        fixed.append(width);
        if (width) {
            fixedSum += *width;
        } else {
            ++flexible;
            flexSum += column.flex;
        }
    }

    QList<double> widths;
    widths.reserve(columns.size());
    // Flexible columns share the rest by flex: with 400 available, one fixed at 100 and flexes 1
    // and 2, they get 100 and 200. Once widths are saved, this needs a flexible column and the
    // minimum room for each.
    if (savedWidths.isEmpty() || (flexible > 0 && available - fixedSum >= kMinTableColumnWidth * flexible)) {
        const double rest = std::max(0.0, available - fixedSum);
        for (qsizetype i = 0; i < columns.size(); ++i)
            widths.append(fixed[i] ? *fixed[i] : (flexSum > 0 ? columns[i].flex * rest / flexSum : 0.0));
        return widths;
    }
    double total = 0;
    for (const auto &width : fixed) {
        widths.append(width ? *width : kMinTableColumnWidth);
        total += widths.back();
    }
    // Scaling keeps proportions: widths 100 and 200 in 600 become 200 and 400. The check avoids
    // dividing by zero when there are no columns.
    if (total > 0) {
        const double scale = available / total;
        for (double &width : widths)
            width *= scale;
    }
    return widths;
}

SavedColumnWidths resizedTableColumns(const QList<TableColumn> &columns, const QList<double> &widths,
                                      const SavedColumnWidths &savedWidths, int index, double delta) {
    SavedColumnWidths result = savedWidths;
    if (index < 0 || index >= widths.size() || widths.size() != columns.size())
        return result;
    QList<double> next = widths;
    if (delta > 0) {
        double remaining = delta;
        for (qsizetype i = index + 1; i < next.size() && remaining > 0; ++i) {
            if (!columns[i].resizable)
                continue;
            const double take = std::min(remaining, std::max(0.0, next[i] - kMinTableColumnWidth));
            next[i] -= take;
            remaining -= take;
        }
        // Grows only by what was really taken: a delta of 100 against followers of 100 and 90
        // takes 52 and 42, so the column gains 94 and the total is unchanged.
        next[index] += delta - remaining;
    } else if (index + 1 < next.size()) {
        const double shrink = std::clamp(-delta, 0.0, std::max(0.0, next[index] - kMinTableColumnWidth));
        next[index] -= shrink;
        next[index + 1] += shrink;
    }
    // Untouched widths are exact copies, so comparing doubles with != is reliable here.
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next[i] != widths[i])
            result.insert(columns[i].id, next[i]);
    }
    return result;
}

QList<TableBorder> tableResizeBorders(const QList<TableColumn> &columns, const QList<double> &widths) {
    QList<TableBorder> borders;
    double offset = 0;
    const qsizetype count = std::min(columns.size(), widths.size());
    for (qsizetype i = 0; i + 1 < count; ++i) {
        offset += widths[i];
        if (columns[i].resizable && columns[i + 1].resizable)
            borders.append({int(i), offset});
    }
    return borders;
}

} // namespace veltrin::ui

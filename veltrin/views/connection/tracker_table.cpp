#include "veltrin/views/connection/tracker_table.h"

#include "veltrin/bind/view_calls.h"
#include "veltrin/ui/typography.h"

#include <cmath>

namespace veltrin::views {

namespace {

const char *cellName(TrackerCell cell) {
    switch (cell) {
    case TrackerCell::time:
        return "time";
    case TrackerCell::process:
        return "process";
    case TrackerCell::target:
        return "target";
    case TrackerCell::protocol:
        return "protocol";
    case TrackerCell::rule:
        return "rule";
    case TrackerCell::exit:
        return "exit";
    case TrackerCell::amount:
        return "amount";
    case TrackerCell::amountPerSecond:
        return "amountPerSecond";
    case TrackerCell::duration:
        return "duration";
    case TrackerCell::action:
        return "action";
    }
    return "";
}

// The width a header label needs: the emphasised caption measured on one
// line, rounded up, plus the cell's padding.
double headerWidthOf(const QString &title) {
    const TextStyle style = typography::apply(TextStyle(), AppTextStyle::caption1, true);
    return std::ceil(measureText(title, style.font(), style.lineHeightPx()).intrinsicWidth) + 16;
}

} // namespace

TrackerTable::TrackerTable(QObject *parent) : QObject(parent) {
    connect(&texts_, &l10n::LocalizationsObject::localeChanged, this, &TrackerTable::relayout);
}

void TrackerTable::setTableId(const QString &tableId) {
    if (tableId == tableId_)
        return;
    tableId_ = tableId;
    loaded_ = false;
    relayout();
}

void TrackerTable::setLive(bool live) {
    if (live == live_)
        return;
    live_ = live;
    relayout();
}

void TrackerTable::setWithAction(bool withAction) {
    if (withAction == withAction_)
        return;
    withAction_ = withAction;
    relayout();
}

void TrackerTable::setWidth(double width) {
    if (width == width_)
        return;
    width_ = width;
    relayout();
}

void TrackerTable::setTextScale(double textScale) {
    if (textScale == textScale_)
        return;
    textScale_ = textScale;
    relayout();
}

void TrackerTable::relayout() {
    if (!tableShown()) {
        columns_.clear();
        widths_.clear();
        publish();
        return;
    }
    // Read once, on first use: a change made elsewhere later does not
    // reach a table already shown.
    if (!loaded_ && !tableId_.isEmpty()) {
        saved_ = bind::savedTableColumnWidths(tableId_);
        loaded_ = true;
    }
    columns_ = trackerInfoColumns(
        live_, width_, withAction_, [this](const char *key) { return texts_.text(QString::fromLatin1(key)); },
        headerWidthOf);
    const QList<ui::TableColumn> tableColumns = this->tableColumns();
    widths_ = ui::tableColumnWidths(tableColumns, saved_, width_ - 2 * kInset);
    publish();
}

QList<ui::TableColumn> TrackerTable::tableColumns() const {
    QList<ui::TableColumn> out;
    out.reserve(columns_.size());
    for (const TrackerColumn &column : columns_)
        out.append(column.column);
    return out;
}

void TrackerTable::publish() {
    QVariantList out;
    double x = 0;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const TrackerColumn &c = columns_[i];
        out.append(QVariantMap{{QStringLiteral("id"), c.column.id},
                               {QStringLiteral("title"), c.column.title},
                               {QStringLiteral("width"), widths_.value(i)},
                               {QStringLiteral("x"), x},
                               {QStringLiteral("alignEnd"), c.column.alignEnd},
                               {QStringLiteral("resizable"), c.column.resizable},
                               {QStringLiteral("sortable"), c.sortKey != TrackerSortKey::none},
                               {QStringLiteral("cell"), QString::fromLatin1(cellName(c.cell))},
                               {QStringLiteral("activeColor"), QString::fromLatin1(c.activeColor)}});
        x += widths_.value(i);
    }
    columnMaps_ = out;
    QVariantList borders;
    for (const ui::TableBorder &border : ui::tableResizeBorders(tableColumns(), widths_))
        borders.append(
            QVariantMap{{QStringLiteral("column"), border.column}, {QStringLiteral("offset"), border.offset}});
    borderMaps_ = borders;
    emit layoutChanged();
}

void TrackerTable::tapColumn(const QString &column) {
    for (const TrackerColumn &c : columns_) {
        if (c.column.id != column || c.sortKey == TrackerSortKey::none)
            continue;
        sort_ = kit::nextRecordSort(sort_, column, c.descendingFirst);
        emit sortChanged();
        return;
    }
}

void TrackerTable::resizeColumn(int index, double delta) {
    if (index < 0 || index >= columns_.size())
        return;
    const QList<ui::TableColumn> tableColumns = this->tableColumns();
    saved_ = ui::resizedTableColumns(tableColumns, widths_, saved_, index, delta);
    widths_ = ui::tableColumnWidths(tableColumns, saved_, width_ - 2 * kInset);
    publish();
}

void TrackerTable::saveColumnWidths() {
    if (!tableId_.isEmpty())
        bind::saveTableColumnWidths(tableId_, saved_);
}

void TrackerTable::resetColumnWidths() {
    saved_.clear();
    relayout();
    saveColumnWidths();
}

} // namespace veltrin::views

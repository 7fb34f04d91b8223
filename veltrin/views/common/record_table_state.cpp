/*
 * Turns a frame's width, table id and sort into the column and handle maps that QML reads. A
 * changed id, width, text scale or locale goes through `relayout`, which asks the subclass for its
 * columns, fits them with the saved widths and ends in `publish`. A drag takes a shorter path:
 * `resizeColumn` keeps the columns and recomputes the widths alone, and the settings are written
 * when `saveColumnWidths` is called. Sorting stands apart, as a tap changes `sort_` and emits its
 * own signal without a new layout.
 */
#include "veltrin/views/common/record_table_state.h"

#include "veltrin/bind/view_calls.h"
#include "veltrin/ui/typography.h"

#include <cmath>

namespace veltrin::views {

namespace {

// The width a header label needs: the emphasised caption measured on one
// line, rounded up, plus the cell's padding.
double headerWidthOf(const QString &title) {
    const TextStyle style = typography::apply(TextStyle(), AppTextStyle::caption1, true);
    return std::ceil(measureText(title, style.font(), style.lineHeightPx()).intrinsicWidth) + 16;
}

} // namespace

RecordTable::RecordTable(QObject *parent) : QObject(parent) {
    connect(&texts_, &l10n::LocalizationsObject::localeChanged, this, &RecordTable::relayout);
}

void RecordTable::setTableId(const QString &tableId) {
    if (tableId == tableId_)
        return;
    tableId_ = tableId;
    // Makes the next shown layout read the widths stored under the new id.
    loaded_ = false;
    relayout();
}

void RecordTable::setWidth(double width) {
    if (width == width_)
        return;
    width_ = width;
    relayout();
}

void RecordTable::setTextScale(double textScale) {
    if (textScale == textScale_)
        return;
    textScale_ = textScale;
    relayout();
}

void RecordTable::relayout() {
    const TitleOf title = [this](const char *key) { return texts_.text(QString::fromLatin1(key)); };
    // The subclass is called here too, with `shown` false and its result dropped; publishing the
    // emptied lists then takes the columns and handles away from QML.
    if (!tableShown()) {
        (void)layoutColumns(false, width_, title, headerWidthOf);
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
    columns_ = layoutColumns(true, width_, title, headerWidthOf);
    // The columns share the frame less both insets: 720 leaves 704.
    widths_ = ui::tableColumnWidths(tableColumns(), saved_, width_ - 2 * kInset);
    publish();
}

QList<ui::TableColumn> RecordTable::tableColumns() const {
    QList<ui::TableColumn> out;
    out.reserve(columns_.size());
    for (const RecordTableColumn &column : columns_)
        out.append(column.column);
    return out;
}

void RecordTable::publish() {
    QVariantList out;
    double x = 0;
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        const RecordTableColumn &c = columns_[i];
        // The screen's entries go in first, so an entry of the same name below replaces them.
        QVariantMap map = c.extra;
        map.insert(QStringLiteral("id"), c.column.id);
        map.insert(QStringLiteral("title"), c.column.title);
        map.insert(QStringLiteral("width"), widths_.value(i));
        map.insert(QStringLiteral("x"), x);
        map.insert(QStringLiteral("alignEnd"), c.column.alignEnd);
        map.insert(QStringLiteral("resizable"), c.column.resizable);
        map.insert(QStringLiteral("sortable"), c.sortable);
        out.append(map);
        // Each column starts where the one before ends: widths 100 and 150 give x 0 and 100.
        x += widths_.value(i);
    }
    columnMaps_ = out;
    QVariantList borders;
    for (const ui::TableBorder &border : ui::tableResizeBorders(tableColumns(), widths_))
        borders.append(
            QVariantMap{{QStringLiteral("column"), border.column}, {QStringLiteral("offset"), border.offset}});
    borderMaps_ = borders;
    // Emitted last, so that a handler finds columns and borders of the same layout.
    emit layoutChanged();
}

void RecordTable::tapColumn(const QString &column) {
    for (const RecordTableColumn &c : columns_) {
        if (c.column.id != column || !c.sortable)
            continue;
        sort_ = kit::nextRecordSort(sort_, column, c.descendingFirst);
        emit sortChanged();
        return;
    }
}

void RecordTable::resizeColumn(int index, double delta) {
    if (index < 0 || index >= columns_.size())
        return;
    const QList<ui::TableColumn> tableColumns = this->tableColumns();
    // The drag changes the saved widths, and the shown ones are derived from them as in
    // `relayout`, so a later layout at this width keeps the result.
    saved_ = ui::resizedTableColumns(tableColumns, widths_, saved_, index, delta);
    widths_ = ui::tableColumnWidths(tableColumns, saved_, width_ - 2 * kInset);
    publish();
}

void RecordTable::saveColumnWidths() {
    if (!tableId_.isEmpty())
        bind::saveTableColumnWidths(tableId_, saved_);
}

void RecordTable::resetColumnWidths() {
    // Cleared before the other two calls, since both work from `saved_`.
    saved_.clear();
    relayout();
    saveColumnWidths();
}

} // namespace veltrin::views

#pragma once

// The state of a record table's frame, whatever its records: which columns
// it shows at its width and how wide each is (the user's widths kept per
// table id in the settings), where the resize handles stand, the row and
// header extents, and the sort the header's taps cycle through. Below 720
// the frame shows cards instead and no sort applies. A screen's table says
// which columns there are (`layoutColumns`); `RecordTableHeader` draws the
// header of any of them.

#include "veltrin/l10n/localizations_object.h"
#include "veltrin/viewdata/table_layout.h"
#include "veltrin/views/common/record_table.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace veltrin::views {

// One column as a table shows it: its geometry, whether a tap sorts by it
// and in which direction first, and what the screen's cells read beside
// (added to the column's map for QML).
struct RecordTableColumn {
    ui::TableColumn column;
    bool sortable = false;
    bool descendingFirst = false;
    QVariantMap extra;
};

class RecordTable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A record table's state belongs to its screen")
    // The key of the saved widths ("connections", "requests").
    Q_PROPERTY(QString tableId READ tableId WRITE setTableId NOTIFY layoutChanged)
    // The frame's width; the header and rows are inset 8 on each side.
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY layoutChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY layoutChanged)
    Q_PROPERTY(bool tableShown READ tableShown NOTIFY layoutChanged)
    // One map per column: id, title, width, x, alignEnd, resizable,
    // sortable and the screen's own entries.
    // (A read converts the list for the engine: views read it once per
    // row into a property of their own.)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY layoutChanged)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY layoutChanged)
    // One map per resize handle: column (the one before it), offset.
    Q_PROPERTY(QVariantList borders READ borders NOTIFY layoutChanged)
    Q_PROPERTY(double rowHeight READ rowHeight NOTIFY layoutChanged)
    Q_PROPERTY(double headerHeight READ headerHeight NOTIFY layoutChanged)
    Q_PROPERTY(double rowRadius READ rowRadius NOTIFY layoutChanged)
    Q_PROPERTY(double headerRadius READ headerRadius NOTIFY layoutChanged)
    // "" while unsorted.
    Q_PROPERTY(QString sortColumn READ sortColumn NOTIFY sortChanged)
    Q_PROPERTY(bool sortDescending READ sortDescending NOTIFY sortChanged)

public:
    static constexpr double kTableMinWidth = 720;
    static constexpr double kInset = 8;

    // A title's text for a catalogue key, and the width a header label
    // needs (its measured width plus the header's padding).
    using TitleOf = std::function<QString(const char *key)>;
    using HeaderWidthOf = std::function<double(const QString &title)>;

    QString tableId() const { return tableId_; }
    void setTableId(const QString &tableId);
    double width() const { return width_; }
    void setWidth(double width);
    double textScale() const { return textScale_; }
    void setTextScale(double textScale);

    bool tableShown() const { return width_ >= kTableMinWidth; }
    QVariantList columns() const { return columnMaps_; }
    QVariantList borders() const { return borderMaps_; }
    int columnCount() const { return int(columnMaps_.size()); }
    double rowHeight() const { return 20 * textScale_ + 16; }
    double headerHeight() const { return 16 * textScale_ + 16; }
    double rowRadius() const { return kit::recordCornerRadius(rowHeight()); }
    double headerRadius() const { return kit::recordCornerRadius(headerHeight()); }
    QString sortColumn() const { return sort_ ? sort_->column : QString(); }
    bool sortDescending() const { return sort_ && sort_->descending; }

    const QList<double> &widths() const { return widths_; }
    const ui::SavedColumnWidths &columnWidths() const { return saved_; }

    // A tap on a sortable column's header: the next sort of the cycle.
    Q_INVOKABLE void tapColumn(const QString &column);
    // A drag of the border after column `index` by `delta`; shown at once,
    // saved only by `saveColumnWidths`.
    Q_INVOKABLE void resizeColumn(int index, double delta);
    // The end of a drag: the shown widths go into the settings.
    Q_INVOKABLE void saveColumnWidths();
    // A double tap on a handle: every column back to its default, and the
    // table's entry leaves the settings.
    Q_INVOKABLE void resetColumnWidths();

signals:
    void layoutChanged();
    void sortChanged();

protected:
    explicit RecordTable(QObject *parent = nullptr);

    // The columns the screen's table shows at `width` (none while the
    // table is not shown).
    virtual QList<RecordTableColumn> layoutColumns(bool shown, double width, const TitleOf &title,
                                                   const HeaderWidthOf &headerWidth) = 0;
    // Lays the columns out again (after a change of what `layoutColumns`
    // reads).
    void relayout();

private:
    // Makes the QML forms of the columns and handles, then tells.
    void publish();
    QList<ui::TableColumn> tableColumns() const;

    l10n::LocalizationsObject texts_;
    QString tableId_;
    double width_ = 0;
    double textScale_ = 1;
    bool loaded_ = false;
    ui::SavedColumnWidths saved_;
    QList<RecordTableColumn> columns_;
    QList<double> widths_;
    // What QML reads, made once per layout (cells read them per binding).
    QVariantList columnMaps_;
    QVariantList borderMaps_;
    std::optional<kit::RecordSort> sort_;
};

} // namespace veltrin::views

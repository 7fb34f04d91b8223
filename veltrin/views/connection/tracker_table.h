#pragma once

// The state of a connection table's frame (a record table, see
// veltrin/views/common/record_table_state.h) over the connection tables'
// columns: live connections or recent requests, with or without the close
// action.

#include "veltrin/views/common/record_table_state.h"
#include "veltrin/views/connection/tracker_columns.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::views {

// The base named in full: the QML type registration matches a base class by
// its written name, and only the qualified one finds RecordTable's type (so
// that QML and qmllint see its properties on TrackerTable).
class TrackerTable : public veltrin::views::RecordTable {
    Q_OBJECT
    QML_ELEMENT
    // Live connections (speeds, totals, age) or recent requests.
    Q_PROPERTY(bool live READ live WRITE setLive NOTIFY layoutChanged)
    Q_PROPERTY(bool withAction READ withAction WRITE setWithAction NOTIFY layoutChanged)

public:
    explicit TrackerTable(QObject *parent = nullptr);

    bool live() const { return live_; }
    void setLive(bool live);
    bool withAction() const { return withAction_; }
    void setWithAction(bool withAction);

    const QList<TrackerColumn> &trackerColumns() const { return columns_; }

protected:
    QList<RecordTableColumn> layoutColumns(bool shown, double width, const TitleOf &title,
                                           const HeaderWidthOf &headerWidth) override;

private:
    bool live_ = true;
    bool withAction_ = false;
    QList<TrackerColumn> columns_;
};

} // namespace veltrin::views

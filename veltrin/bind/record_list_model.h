#pragma once

// A list of records as a QML list model, with the records' field names as
// roles: a delegate reads `model.host` or `host` for a record's field
// `host`, in the form record_view.h gives (nested records as maps, dates as
// Dates, enumerations as their wire names, absent optionals as null). One
// model serves every record type; no record declares properties for it.
// The model over a list cell (`create`) is in record_list_model_cells.h,
// for C++ that holds a container: views include no cell header.
#include "veltrin/records/record_view.h"

#include "veltrin/bind/rows_list_model.h"

#include <QList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin {

class StateContainer;
template <typename V> class ValueHandle;

class RecordListModel : public RowsListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit RecordListModel(QObject *parent = nullptr) : RowsListModel(parent) {}

    // Shows `records`. Rows kept from the last list (the common head and
    // tail, by identity) stay as they are, rows at the same place change in
    // place, the rest are inserted or removed, so views keep their delegates.
    // A list of another record type resets the model (its roles change).
    template <rec::RecordType R> void setRecords(const QList<R> &records);

    // A model that follows a list cell for its own life
    // (record_list_model_cells.h).
    template <rec::RecordType R>
    static RecordListModel *create(StateContainer &container, const ValueHandle<QList<R>> &handle,
                                   QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The record at `row` as a map of its fields; empty out of range.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The role of a field, or -1.
    int roleOf(QStringView fieldName) const;

private:
    static constexpr int kFirstRole = Qt::UserRole + 1;
    using Row = std::shared_ptr<const void>;

    void replace(const rec::RecordView &view, QList<Row> next);

    const rec::RecordView *view_ = nullptr;
    QList<Row> rows_;
    // What keeps the model on its cell (a subscription), when it follows one.
    std::shared_ptr<void> held_;
};

template <rec::RecordType R> void RecordListModel::setRecords(const QList<R> &records) {
    QList<Row> next;
    next.reserve(records.size());
    for (const R &record : records)
        next.append(record.sharedData());
    replace(R::recordView(), std::move(next));
}

} // namespace veltrin

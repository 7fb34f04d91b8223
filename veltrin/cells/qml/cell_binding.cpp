/*
 * Carries the state of a cell into QML. apply() stores a value, a loading flag and an error text
 * and signals those that differ, and applyError() sends a failure down the same path. The list
 * model serves plain QVariant rows, and the registration lets QML name both types and the record
 * model.
 */
#include "veltrin/cells/qml/cell_binding.h"
#include "veltrin/cells/qml/record_list_model.h"

#include "veltrin/common/logger.h"

#include <QQmlEngine>

namespace veltrin {

void CellBinding::apply(const QVariant &value, bool loading, const QString &error) {
    // Validity is compared as well, so a change between no value and a value is signalled even if
    // the two compare equal.
    const bool valueChanges = value_ != value || value_.isValid() != value.isValid();
    const bool loadingChanges = loading_ != loading;
    const bool errorChanges = error_ != error;
    // All three fields are stored before the first signal, so a handler of valueChanged already
    // reads the new loading and error state.
    value_ = value;
    loading_ = loading;
    error_ = error;
    if (valueChanges)
        emit valueChanged();
    if (loadingChanges)
        emit loadingChanged();
    if (errorChanges)
        emit errorChanged();
}

// The last value stays in place, so a failure does not blank what is shown; loading ends.
void CellBinding::applyError(std::exception_ptr error) { apply(value_, false, compactError(error)); }

int CellListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant CellListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    if (role == ModelDataRole || role == Qt::DisplayRole)
        return rows_.at(index.row());
    return {};
}

QHash<int, QByteArray> CellListModel::roleNames() const {
    return {{ModelDataRole, QByteArrayLiteral("modelData")}, {Qt::DisplayRole, QByteArrayLiteral("display")}};
}

// A row outside the list gives an invalid QVariant, which QML sees as undefined.
QVariant CellListModel::get(int row) const { return row >= 0 && row < rows_.size() ? rows_.at(row) : QVariant(); }

void registerCellQmlTypes() {
    qmlRegisterUncreatableType<CellBinding>("Orbelith.Cells", 1, 0, "CellBinding",
                                            QStringLiteral("cells are bound from C++"));
    qmlRegisterUncreatableType<CellListModel>("Orbelith.Cells", 1, 0, "CellListModel",
                                              QStringLiteral("cells are bound from C++"));
    qmlRegisterUncreatableType<RecordListModel>("Orbelith.Cells", 1, 0, "RecordListModel",
                                                QStringLiteral("records are shown from C++"));
}

} // namespace veltrin

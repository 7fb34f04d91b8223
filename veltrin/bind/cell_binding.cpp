/*
 * Turns cell readings into property notifications and list rows for QML. The listeners set up by
 * the `create` templates feed `apply` and `applyError`, while the list model answers views from
 * the rows its listener replaces.
 */
#include "veltrin/bind/cell_binding.h"
#include "veltrin/bind/record_list_model.h"

#include "veltrin/state/global_state.h"

namespace veltrin {

void CellBinding::apply(const QVariant &value, bool loading, const QString &error) {
    const bool valueChanges = value_ != value || value_.isValid() != value.isValid();
    const bool loadingChanges = loading_ != loading;
    const bool errorChanges = error_ != error;
    // All three fields are stored before the first signal, so a slot that reads another property
    // sees the same reading.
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

// Passing `value_` back in keeps the last good value on show beside the error.
void CellBinding::applyError(std::exception_ptr error) { apply(value_, false, GlobalState::failureMessage(error)); }

// The list is flat: a valid parent is a row, which has no children.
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

QVariant CellListModel::get(int row) const { return row >= 0 && row < rows_.size() ? rows_.at(row) : QVariant(); }

} // namespace veltrin

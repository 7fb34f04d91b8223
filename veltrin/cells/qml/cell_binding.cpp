#include "veltrin/cells/qml/cell_binding.h"
#include "veltrin/cells/qml/record_list_model.h"

#include "veltrin/common/logger.h"

#include <QQmlEngine>

namespace veltrin {

void CellBinding::apply(const QVariant &value, bool loading, const QString &error) {
    const bool valueChanges = value_ != value || value_.isValid() != value.isValid();
    const bool loadingChanges = loading_ != loading;
    const bool errorChanges = error_ != error;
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

QVariant CellListModel::get(int row) const { return row >= 0 && row < rows_.size() ? rows_.at(row) : QVariant(); }

void CellListModel::replaceRows(QVariantList next) {
    const qsizetype oldSize = rows_.size();
    const qsizetype newSize = next.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && rows_.at(head) == next.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head &&
           rows_.at(oldSize - 1 - tail) == next.at(newSize - 1 - tail))
        ++tail;
    const qsizetype oldMiddle = oldSize - head - tail;
    const qsizetype newMiddle = newSize - head - tail;
    if (oldMiddle == 0 && newMiddle == 0)
        return;
    // Rows present in both lists at the same place change in place; the
    // surplus is removed or inserted after them.
    const qsizetype common = std::min(oldMiddle, newMiddle);
    for (qsizetype i = 0; i < common; ++i)
        rows_[head + i] = next.at(head + i);
    if (common > 0)
        emit dataChanged(index(int(head)), index(int(head + common - 1)));
    if (oldMiddle > newMiddle) {
        beginRemoveRows({}, int(head + common), int(head + oldMiddle - 1));
        rows_.remove(head + common, oldMiddle - common);
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        beginInsertRows({}, int(head + common), int(head + newMiddle - 1));
        for (qsizetype i = common; i < newMiddle; ++i)
            rows_.insert(head + i, next.at(head + i));
        endInsertRows();
    }
    if (oldSize != newSize)
        emit countChanged();
}

void registerCellQmlTypes() {
    qmlRegisterUncreatableType<CellBinding>("Orbelith.Cells", 1, 0, "CellBinding",
                                            QStringLiteral("cells are bound from C++"));
    qmlRegisterUncreatableType<CellListModel>("Orbelith.Cells", 1, 0, "CellListModel",
                                              QStringLiteral("cells are bound from C++"));
    qmlRegisterUncreatableType<RecordListModel>("Orbelith.Cells", 1, 0, "RecordListModel",
                                                QStringLiteral("records are shown from C++"));
}

} // namespace veltrin

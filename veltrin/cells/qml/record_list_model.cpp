/*
 * Shows a list of shared records as a Qt list model whose roles are the fields of a record view.
 * replace() is where rows enter: it picks the view, compares the new rows with the old by pointer
 * and reports the difference. Until its first call there is no view, so the lookups return empty
 * results.
 */
#include "veltrin/cells/qml/record_list_model.h"

#include <algorithm>

namespace veltrin {

int RecordListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant RecordListModel::data(const QModelIndex &index, int role) const {
    if (!view_ || !index.isValid() || index.row() >= rows_.size())
        return QVariant();
    // Roles count up from kFirstRole in field order, as roleNames() hands them out, so the third
    // field has the role kFirstRole + 2.
    const int field = role - kFirstRole;
    if (field < 0 || std::size_t(field) >= view_->values.size())
        return QVariant();
    return view_->values[std::size_t(field)](rows_.at(index.row()).get());
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
    QHash<int, QByteArray> names;
    if (!view_)
        return names;
    for (qsizetype i = 0; i < view_->names.size(); ++i)
        names.insert(kFirstRole + int(i), view_->names[i].toUtf8());
    return names;
}

QVariantMap RecordListModel::get(int row) const {
    if (!view_ || row < 0 || row >= rows_.size())
        return {};
    return rec::toVariantMap(*view_, rows_.at(row).get());
}

int RecordListModel::roleOf(QStringView fieldName) const {
    const int index = view_ ? view_->indexOf(fieldName) : -1;
    return index < 0 ? -1 : kFirstRole + index;
}

void RecordListModel::replace(const rec::RecordView &view, QList<Row> next) {
    const qsizetype oldSize = rows_.size();
    const qsizetype newSize = next.size();
    // Another view means other role names, which Qt lets a model change only through a reset. The
    // view is kept by address and must outlive its use here.
    if (view_ != &view) {
        beginResetModel();
        view_ = &view;
        rows_ = std::move(next);
        endResetModel();
        if (oldSize != newSize)
            emit countChanged();
        return;
    }
    // Records share their data: the same pointer is the same record.
    qsizetype head = 0;
    while (head < oldSize && head < newSize && rows_.at(head) == next.at(head))
        ++head;
    qsizetype tail = 0;
    // The bounds leave out the head, so no row is counted twice: from [A, A] to [A] the head is 1,
    // the tail 0, and one row goes.
    while (tail < oldSize - head && tail < newSize - head &&
           rows_.at(oldSize - 1 - tail) == next.at(newSize - 1 - tail))
        ++tail;
    const qsizetype oldMiddle = oldSize - head - tail;
    const qsizetype newMiddle = newSize - head - tail;
    if (oldMiddle == 0 && newMiddle == 0)
        return;
    // From [A, B, C, D] to [A, X, D] head and tail are 1 and the middles 2 and 1: row 1 is
    // overwritten with X, then row 2 is removed.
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

} // namespace veltrin

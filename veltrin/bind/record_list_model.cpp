/*
 * Shows type-erased records through the current RecordView, whose field order fixes the role
 * numbers. Each new list enters through replace, which resets the model or leaves the row changes
 * to replaceRows. Until the first list, view_ is null and there are no roles.
 */
#include "veltrin/bind/record_list_model.h"

#include <algorithm>

namespace veltrin {

int RecordListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant RecordListModel::data(const QModelIndex &index, int role) const {
    if (!view_ || !index.isValid() || index.row() >= rows_.size())
        return QVariant();
    // Qt's built-in roles come out negative and give no value; Qt::UserRole + 3 reads field 2.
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
    // Another view means other roles, which views read again only after a reset. view_ and rows_
    // change together inside it, so no record is read through another type's functions.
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
    replaceRows(rows_, std::move(next));
}

} // namespace veltrin

#pragma once

// The base of the list models views see: a `count` property and the one way
// of moving from the shown rows to a new list so that views keep the
// delegates of rows that stay.
#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace veltrin {

class RowsListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    // Replaces `rows` (the rows this model shows) with `next`: the common
    // head and tail stay, rows present in both lists at the same place
    // change in place, the surplus is removed or inserted after them.
    template <typename T> void replaceRows(QList<T> &rows, QList<T> next);
};

template <typename T> void RowsListModel::replaceRows(QList<T> &rows, QList<T> next) {
    const qsizetype oldSize = rows.size();
    const qsizetype newSize = next.size();
    qsizetype head = 0;
    while (head < oldSize && head < newSize && rows.at(head) == next.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < oldSize - head && tail < newSize - head && rows.at(oldSize - 1 - tail) == next.at(newSize - 1 - tail))
        ++tail;
    const qsizetype oldMiddle = oldSize - head - tail;
    const qsizetype newMiddle = newSize - head - tail;
    if (oldMiddle == 0 && newMiddle == 0)
        return;
    const qsizetype common = std::min(oldMiddle, newMiddle);
    for (qsizetype i = 0; i < common; ++i)
        rows[head + i] = next.at(head + i);
    if (common > 0)
        emit dataChanged(index(int(head)), index(int(head + common - 1)));
    if (oldMiddle > newMiddle) {
        beginRemoveRows({}, int(head + common), int(head + oldMiddle - 1));
        rows.remove(head + common, oldMiddle - common);
        endRemoveRows();
    } else if (newMiddle > oldMiddle) {
        beginInsertRows({}, int(head + common), int(head + newMiddle - 1));
        for (qsizetype i = common; i < newMiddle; ++i)
            rows.insert(head + i, next.at(head + i));
        endInsertRows();
    }
    if (oldSize != newSize)
        emit countChanged();
}

} // namespace veltrin

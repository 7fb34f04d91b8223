/*
 * Supplies the stateless helpers of the record tables: the sort after a header tap, a radius from
 * a height, and the key order that the sorter's stable sort relies on.
 */
#include "veltrin/views/common/record_table.h"

namespace veltrin::kit {

std::optional<RecordSort> nextRecordSort(const std::optional<RecordSort> &current, const QString &column,
                                         bool descendingFirst) {
    if (current && current->column == column)
        return current->descending == descendingFirst ? std::optional(RecordSort{column, !descendingFirst})
                                                      : std::nullopt;
    return RecordSort{column, descendingFirst};
}

double recordCornerRadius(double height) {
    // The list runs downwards, so the first hit is the largest: height 36 allows 12 and gives 8.
    for (const double radius : {28.0, 24.0, 20.0, 16.0, 8.0, 4.0})
        if (radius <= height / 3)
            return radius;
    return 0;
}

int compareRecordKeys(const QVariant &a, const QVariant &b) {
    const bool texts = a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString;
    if (texts)
        return a.toString().compare(b.toString());
    // One double makes both sides doubles; other keys compare as 64-bit integers, exact even where
    // a double would round.
    if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const qint64 x = a.toLongLong();
    const qint64 y = b.toLongLong();
    return x < y ? -1 : (x > y ? 1 : 0);
}

} // namespace veltrin::kit

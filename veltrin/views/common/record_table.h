#pragma once

// The sort cycle and the sorter of the record tables, and the corner radius
// their header and rows take from their height. The frame, header and row
// views stand on these.

#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>

namespace veltrin::kit {

struct RecordSort {
    QString column;
    bool descending = false;
    bool operator==(const RecordSort &) const = default;
};

// Repeated clicks on one column: its first direction, the other one, then
// unsorted; a click on another column starts that one at its own first.
std::optional<RecordSort> nextRecordSort(const std::optional<RecordSort> &current, const QString &column,
                                         bool descendingFirst);

// The corner radius of a header or row `height` high: the largest of 28,
// 24, 20, 16, 8 and 4 that is at most a third of it, else 0.
double recordCornerRadius(double height);

// Three-way comparison of sort keys: numbers as numbers, texts as texts.
int compareRecordKeys(const QVariant &a, const QVariant &b);

// Sorts records by one column's key, stably (equal keys keep their natural
// order). With `reverse` (hosts that show the newest last), equal keys keep
// the newest nearest the end. Sorting the same list object again with the
// same state gives the previous result without work.
template <typename Record> class RecordSorter {
public:
    using Key = std::function<QVariant(const Record &)>;

    // `key` null (or no sort): the records as they are.
    QList<Record> sort(const QList<Record> &records, const Key &key, const std::optional<RecordSort> &state,
                       bool reverse = false) {
        if (!state || !key)
            return records;
        if (records.isSharedWith(last_) && state == lastState_ && reverse == lastReverse_)
            return result_;
        QList<Record> source = records;
        if (reverse)
            std::reverse(source.begin(), source.end());
        QList<QVariant> keys;
        keys.reserve(source.size());
        for (const Record &record : source)
            keys.append(key(record));
        QList<qsizetype> order(source.size());
        std::iota(order.begin(), order.end(), 0);
        const int sign = state->descending ? -1 : 1;
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return sign * compareRecordKeys(keys[a], keys[b]) < 0; });
        QList<Record> result;
        result.reserve(source.size());
        for (const qsizetype at : order)
            result.append(source[at]);
        if (reverse)
            std::reverse(result.begin(), result.end());
        last_ = records;
        lastState_ = state;
        lastReverse_ = reverse;
        result_ = result;
        return result;
    }

private:
    QList<Record> last_;
    std::optional<RecordSort> lastState_;
    bool lastReverse_ = false;
    QList<Record> result_;
};

} // namespace veltrin::kit

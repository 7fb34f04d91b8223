#pragma once

// The steps that move a list view from the entries it shows to a feed's
// next entries. A feed only appends at its end, drops at its head and
// rewrites entries in place, so the first shown entry still equal to the
// next head tells how many left; the rest of the overlap compares place by
// place and what is beyond it is new. Any two lists give a correct result
// (unrelated ones are a removal of all and an append); a feed's own moves
// give the fewest steps.
//
// `sink` takes: removeHead(count), changeRow(row, entry) and
// appendRows(first, last) over `fresh` (both inclusive-exclusive indices).

#include <QList>

#include <algorithm>

namespace veltrin {

template <typename T, typename Sink> void stepFeed(const QList<T> &shown, const QList<T> &fresh, Sink &&sink) {
    const qsizetype n = shown.size();
    const qsizetype m = fresh.size();
    qsizetype dropped = n;
    if (m > 0) {
        for (qsizetype d = std::max<qsizetype>(0, n - m); d < n; ++d) {
            if (shown[d] == fresh[0]) {
                dropped = d;
                break;
            }
        }
    }
    if (dropped > 0)
        sink.removeHead(dropped);
    const qsizetype overlap = n - dropped;
    for (qsizetype i = 0; i < overlap; ++i) {
        if (!(shown[dropped + i] == fresh[i]))
            sink.changeRow(i, fresh[i]);
    }
    if (overlap < m)
        sink.appendRows(overlap, m);
}

} // namespace veltrin

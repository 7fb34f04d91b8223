#include "veltrin/viewdata/keyed_entries.h"

#include <algorithm>

namespace veltrin::ui {

namespace {

// Which elements of `sequence` form a longest strictly increasing
// subsequence (patience sorting, n log n).
QList<bool> longestIncreasing(const QList<qsizetype> &sequence) {
    const qsizetype n = sequence.size();
    QList<qsizetype> tails; // index into sequence of the tail of each length
    QList<qsizetype> parent(n, -1);
    for (qsizetype i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&](qsizetype index, qsizetype value) { return sequence[index] < value; });
        const qsizetype length = at - tails.begin();
        if (length > 0)
            parent[i] = tails[length - 1];
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<bool> kept(n, false);
    for (qsizetype i = tails.isEmpty() ? -1 : tails.back(); i >= 0; i = parent[i])
        kept[i] = true;
    return kept;
}

} // namespace

QList<KeyedEdit> keyedEditScript(const QList<QString> &from, const QList<QString> &to, qsizetype moveCap,
                                 bool *movesOverCap) {
    if (movesOverCap)
        *movesOverCap = false;
    QHash<QString, qsizetype> target;
    target.reserve(to.size());
    for (qsizetype i = 0; i < to.size(); ++i)
        target.insert(to[i], i);

    QList<KeyedEdit> edits;
    // Removals, from the end so earlier indices hold; runs in one step.
    QList<QString> rows;
    rows.reserve(from.size());
    for (qsizetype i = from.size() - 1; i >= 0;) {
        if (target.contains(from[i])) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first > 0 && !target.contains(from[first - 1]))
            --first;
        edits.append({KeyedEdit::remove, first, i - first + 1, 0});
        i = first - 1;
    }
    for (const QString &key : from)
        if (target.contains(key))
            rows.append(key);

    // Moves: the longest run already in target order stays.
    QList<qsizetype> order;
    order.reserve(rows.size());
    for (const QString &key : rows)
        order.append(target.value(key));
    const QList<bool> stays = longestIncreasing(order);
    QList<qsizetype> movers;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!stays[i])
            movers.append(order[i]);
    if (movers.size() > moveCap) {
        if (movesOverCap)
            *movesOverCap = true;
        return {};
    }
    std::sort(movers.begin(), movers.end());
    // Each mover (by target order) goes right after the kept row or placed
    // mover that precedes it in the target; those are in order already.
    QSet<QString> placed;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (stays[i])
            placed.insert(rows[i]);
    for (const qsizetype t : movers) {
        const QString &key = to[t];
        qsizetype predecessor = -1;
        for (qsizetype p = t - 1; p >= 0; --p) {
            if (placed.contains(to[p])) {
                predecessor = rows.indexOf(to[p]);
                break;
            }
        }
        const qsizetype at = rows.indexOf(key);
        qsizetype dest = predecessor + 1;
        if (at < dest)
            --dest; // the row leaves its place before it is put back
        if (at != dest) {
            edits.append({KeyedEdit::move, at, 1, dest});
            rows.move(at, dest);
        }
        placed.insert(key);
    }

    // Insertions in target order, runs in one step: the kept rows are in
    // target order now, so each new row goes to its target place.
    QSet<QString> known(rows.cbegin(), rows.cend());
    for (qsizetype i = 0; i < to.size();) {
        if (known.contains(to[i])) {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < to.size() && !known.contains(to[end]))
            ++end;
        edits.append({KeyedEdit::insert, i, end - i, 0});
        i = end;
    }
    return edits;
}

} // namespace veltrin::ui

#pragma once

// What the database list cells' files share: list edits that keep ids and
// positions, and the writes that store them. Only those files include it.

#include "veltrin/common/collection_ext.h"
#include "veltrin/common/indexing.h"
#include "veltrin/database/cache_daos.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/profiles/references.h"
#include "veltrin/state/database_lists.h"

#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <utility>

namespace veltrin::list_edits {

inline QFuture<void> finishedFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

// Puts `item` in place of the item with its id, or appends it.
template <typename T> QList<T> replacedOrAppended(const QList<T> &list, const T &item) {
    return copyAndPutLast(list, item, [&item](const T &existing) { return existing.id() == item.id(); });
}

// Moves one item and renumbers `order` by position; gives the items whose
// order changed (the rows to write) beside the new list.
template <typename T>
std::pair<QList<T>, QList<T>> reorderedByPosition(const QList<T> &list, qsizetype oldIndex, qsizetype newIndex) {
    QList<T> next = copyAndReorder(list, oldIndex, newIndex);
    QList<T> changed;
    for (qsizetype i = 0; i < next.size(); ++i) {
        if (next[i].order() == std::optional<qint64>(i))
            continue;
        next[i] = next[i].copyWith({.order = std::optional<qint64>(i)});
        changed.append(next[i]);
    }
    return {next, changed};
}

// An item's order key; an empty one counts as none.
template <typename T> Indexing::Key itemKey(const T &item) {
    if (item.order() && !item.order()->isEmpty())
        return item.order();
    return std::nullopt;
}

// Moves one item and gives it a key between its new neighbours; gives the
// new list and the moved item.
template <typename T>
std::pair<QList<T>, T> movedWithKey(const QList<T> &list, qsizetype oldIndex, qsizetype newIndex) {
    QList<T> next = copyAndReorder(list, oldIndex, newIndex);
    const Indexing::Key before = newIndex > 0 ? itemKey(next[newIndex - 1]) : std::nullopt;
    const Indexing::Key after = newIndex + 1 < next.size() ? itemKey(next[newIndex + 1]) : std::nullopt;
    next[newIndex] = next[newIndex].copyWith({.order = indexing().generateKeyBetween(before, after)});
    return {next, next[newIndex]};
}

// Each of `copies` placed right after the item whose id keys it, with an
// order key between that item and the next (`withOrder(copy, key)` makes
// the placed copy); gives the new list and the placed copies.
template <typename T, typename WithOrder>
std::pair<QList<T>, QList<T>> insertedAfterEach(const QList<T> &current, const QMap<qint64, T> &copies,
                                                WithOrder withOrder) {
    QList<T> next;
    QList<T> placed;
    for (qsizetype i = 0; i < current.size(); ++i) {
        next.append(current[i]);
        const auto found = copies.constFind(current[i].id());
        if (found == copies.constEnd())
            continue;
        const Indexing::Key following = i + 1 < current.size() ? itemKey(current[i + 1]) : std::nullopt;
        const T copy = withOrder(*found, indexing().generateKeyBetween(itemKey(current[i]), following));
        next.append(copy);
        placed.append(copy);
    }
    return {next, placed};
}

template <typename T> std::optional<qsizetype> indexOfId(const QList<T> &list, qint64 id) {
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id() == id)
            return i;
    }
    return std::nullopt;
}

template <typename Row, typename T> DatabaseWrite upsertRow(T item) {
    return [item]() -> QCoro::Task<void> {
        return database().run([row = toCompanion(item)](DbConnection &c) { TableInfoExt<Row>::put(c, row); });
    };
}

// The write that deletes the row `id` of one of the id-keyed tables.
template <typename Row> DatabaseWrite deleteRowById(qint64 id) {
    return [id]() -> QCoro::Task<void> {
        return database().run(
            [id](DbConnection &c) { TableInfoExt<Row>::remove(c, idIn(QStringLiteral("id"), {id})); });
    };
}

template <typename T> QList<T> withoutId(QList<T> items, qint64 id) {
    items.removeIf([id](const T &item) { return item.id() == id; });
    return items;
}

// A move within a positioned list: the new list, and the write that stores
// the rows whose position changed through `putAll`.
template <typename T, typename PutAll>
std::pair<QList<T>, DatabaseWrite> movedByPosition(const QList<T> &items, qsizetype oldIndex, qsizetype newIndex,
                                                   PutAll putAll) {
    const auto [next, changed] = reorderedByPosition(items, oldIndex, newIndex);
    QList<decltype(toCompanion(std::declval<T>()))> rows;
    for (const T &item : changed)
        rows.append(toCompanion(item));
    return {next, [rows, putAll]() -> QCoro::Task<void> { return putAll(rows); }};
}

// Applies a profile rewrite in one transaction straight to the stored
// profiles, for when the profile list cell is gone.
QCoro::Task<void> rewriteProfilesWithoutList(CustomRewrite rewrite);

// A write that stores rows and has no use for how many it changed.
inline QCoro::Task<void> discardCount(QCoro::Task<qint64> task) { co_await task; }

} // namespace veltrin::list_edits

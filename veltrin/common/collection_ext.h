#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <iterator>
#include <optional>
#include <qcoro/qcorogenerator.h>
#include <ranges>
#include <stdexcept>
#include <string>

namespace veltrin {

// Collection helpers used by the state cells and list screens.

namespace detail {
template <typename T, typename Test> QList<T> copyAndPutAt(const QList<T> &list, T element, Test test, bool first) {
    QList<T> out = list;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (test(out[i])) {
            out[i] = std::move(element);
            return out;
        }
    }
    out.insert(first ? 0 : out.size(), std::move(element));
    return out;
}
} // namespace detail

// A copy with the first element passing `test` replaced by `element`; when
// none passes, `element` goes first.
template <typename T, typename Test> QList<T> copyAndPut(const QList<T> &list, T element, Test test) {
    return detail::copyAndPutAt(list, std::move(element), test, true);
}

// The same, but when none passes `element` goes last.
template <typename T, typename Test> QList<T> copyAndPutLast(const QList<T> &list, T element, Test test) {
    return detail::copyAndPutAt(list, std::move(element), test, false);
}

// A move whose indices do not name places in the list: a drag that began
// on a longer list (a database watch may shrink it meanwhile).
class ReorderIndexError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// A copy with the element at `oldIndex` moved to `newIndex` (an index into
// the list after the removal). Indices outside the list throw
// ReorderIndexError before anything is copied.
template <typename T> QList<T> copyAndReorder(const QList<T> &list, qsizetype oldIndex, qsizetype newIndex) {
    if (oldIndex < 0 || oldIndex >= list.size() || newIndex < 0 || newIndex >= list.size())
        throw ReorderIndexError("cannot move item " + std::to_string(oldIndex) + " to " + std::to_string(newIndex) +
                                " in a list of " + std::to_string(list.size()));
    QList<T> out = list;
    T moved = out.takeAt(oldIndex);
    out.insert(newIndex, std::move(moved));
    return out;
}

// In place: drops elements from the front until `capacity` remain; 0 means
// unlimited.
template <typename T> void truncate(QList<T> &list, qsizetype capacity) {
    if (capacity != 0 && list.size() > capacity)
        list.remove(0, list.size() - capacity);
}

template <typename T> T safeLast(const QList<T> &list, T fallback) {
    return list.isEmpty() ? std::move(fallback) : list.last();
}

// In place: removes the element when present, else adds it.
template <typename T> void addOrRemove(QSet<T> &set, const T &element) {
    if (!set.remove(element))
        set.insert(element);
}

// The value under `key`, stored from `produce()` first when the key is
// absent (or, for optional values, holds nothing).
template <typename K, typename V, typename Produce>
V &updateCacheValue(QHash<K, V> &map, const K &key, Produce produce) {
    auto found = map.find(key);
    if (found == map.end())
        found = map.insert(key, produce());
    else if constexpr (requires { found.value().has_value(); })
        if (!found.value().has_value())
            found.value() = produce();
    return found.value();
}

// Lazily: the elements with `separator` between each two neighbours.
template <std::ranges::input_range R, typename T = std::ranges::range_value_t<R>>
QCoro::Generator<T> separated(R items, T separator) {
    bool first = true;
    for (auto &&item : items) {
        if (!first)
            co_yield separator;
        first = false;
        co_yield T(item);
    }
}

// Lazily: exactly `count` elements, the source's first ones, then
// `generate(index)` for each missing position.
template <std::ranges::input_range R, typename Generate, typename T = std::ranges::range_value_t<R>>
QCoro::Generator<T> fill(R items, qsizetype count, Generate generate) {
    qsizetype index = 0;
    for (auto &&item : items) {
        if (index >= count)
            co_return;
        co_yield T(item);
        ++index;
    }
    for (; index < count; ++index)
        co_yield T(generate(index));
}

// Lazily: consecutive lists of `size` elements, the last possibly shorter;
// a size below 2 gives lists of one.
template <std::ranges::input_range R, typename T = std::ranges::range_value_t<R>>
QCoro::Generator<QList<T>> chunks(R items, qsizetype size) {
    const qsizetype n = size < 2 ? 1 : size;
    QList<T> chunk;
    for (auto &&item : items) {
        chunk.append(item);
        if (chunk.size() == n) {
            co_yield chunk;
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        co_yield chunk;
}

} // namespace veltrin

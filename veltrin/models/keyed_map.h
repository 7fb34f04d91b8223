#pragma once

// A map whose keys are not texts (64-bit ids, enumeration values), for
// records that carry such maps (dialer targets by proxy id, hotkeys by
// action). Like OrderedMap: insertion order kept, equality and hash
// regardless of order, read-only after building. No JSON form.

#include "veltrin/models/values.h"

#include <QList>
#include <initializer_list>
#include <utility>

namespace veltrin {

template <typename K, typename V>
class KeyedMap {
public:
    using Entry = std::pair<K, V>;
    using key_type = K;
    using value_type = V;

    KeyedMap() = default;
    KeyedMap(std::initializer_list<Entry> entries) {
        for (const Entry &e : entries)
            set(e.first, e.second);
    }
    explicit KeyedMap(const QList<Entry> &entries) {
        for (const Entry &e : entries)
            set(e.first, e.second);
    }

    const QList<Entry> &entries() const { return entries_; }
    qsizetype size() const { return entries_.size(); }
    bool isEmpty() const { return entries_.isEmpty(); }
    auto begin() const { return entries_.cbegin(); }
    auto end() const { return entries_.cend(); }
    bool contains(const K &key) const { return indexOf(key) >= 0; }
    const V *find(const K &key) const {
        const qsizetype i = indexOf(key);
        return i < 0 ? nullptr : &entries_[i].second;
    }

    // Builder use: a later value for a key replaces the earlier one in place.
    void set(const K &key, const V &value) {
        const qsizetype i = indexOf(key);
        if (i >= 0)
            entries_[i].second = value;
        else
            entries_.append({key, value});
    }

    bool operator==(const KeyedMap &other) const {
        return detail::sameMembers(
            entries_, other.entries_,
            [](const Entry &x, const Entry &y) { return valueEquals(x.first, y.first) && valueEquals(x.second, y.second); },
            [](const Entry &x) { return valueHash(x.first); });
    }
    size_t hashCode() const {
        size_t h = 0x3c6ef372fe94f82bULL;
        for (const Entry &e : entries_)
            h += detail::hashMix(valueHash(e.first), valueHash(e.second)) * 0x9e3779b97f4a7c15ULL + 1;
        return h;
    }
    // "{key: value, other: value}"
    QString toString() const {
        QString out = QStringLiteral("{");
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (i)
                out += QStringLiteral(", ");
            appendText(out, entries_[i].first);
            out += QStringLiteral(": ");
            appendText(out, entries_[i].second);
        }
        return out + u'}';
    }

private:
    qsizetype indexOf(const K &key) const {
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (valueEquals(entries_[i].first, key))
                return i;
        }
        return -1;
    }

    QList<Entry> entries_;
};

} // namespace veltrin

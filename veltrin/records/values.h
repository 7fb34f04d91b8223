#pragma once

// The field kinds of value records beyond the plain ones (QString, qint64,
// double, bool, enumerations, QList, std::optional, Json): general numbers,
// date-times, durations, insertion-ordered sets and maps, and the three
// operations every kind supports: value equality, a matching hash and a
// text form. Records build their equality, hash and text form from these.

#include "veltrin/common/enum_support.h"
#include "veltrin/common/json_fwd.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <concepts>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace veltrin {

// A text that should have held a value in a known format did not (dates).
class FormatError : public std::invalid_argument {
public:
    FormatError(const QString &message, const QString &source)
        : std::invalid_argument((message + QStringLiteral(": ") + source).toStdString()), message_(message),
          source_(source) {}
    const QString &message() const { return message_; }
    const QString &source() const { return source_; }

private:
    QString message_;
    QString source_;
};

// Whole microseconds; written to JSON as that integer.
using Duration = std::chrono::microseconds;

namespace detail {
inline size_t hashMix(size_t seed, size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
size_t hashInteger(qint64 value);
size_t hashDouble(double value);
bool numbersEqual(qint64 a, double b);
QString doubleText(double value);
} // namespace detail

// A general number: an integer or a double, kept as read. Numbers compare
// by value (1 equals 1.0; NaN equals NaN) and hash consistently with that.
class Number {
public:
    Number() : value_(qint64(0)) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Number(T value) : value_(qint64(value)) {}
    template <std::floating_point T> Number(T value) : value_(double(value)) {}

    bool isInt() const { return value_.index() == 0; }
    // The integral part (cut toward zero) of a double.
    qint64 toInt() const;
    double toDouble() const;

    bool operator==(const Number &other) const;
    size_t hashCode() const;
    // "1024", "1.5", "2.0": a double always shows its point.
    QString toString() const;

private:
    std::variant<qint64, double> value_;
};

// An instant with microseconds, held either as UTC or as local time. Two
// values are equal only with the same instant and the same flag.
class DateTime {
public:
    DateTime() = default; // the epoch, UTC
    static DateTime fromMicrosecondsSinceEpoch(qint64 micros, bool isUtc = false);
    static DateTime fromQDateTime(const QDateTime &value);
    static DateTime now(); // local time
    // ISO-8601: a date ("2024-01-02", "20240102", "+002024-01-02"), then
    // optionally "T" or a blank and a time ("13", "13:04", "13:04:05",
    // fractions of a second), then optionally "Z" or an offset ("+02:00",
    // "-0500"). With a zone the value is UTC, without it local time.
    // Throws FormatError("Invalid date format", text).
    static DateTime parse(const QString &text);
    static std::optional<DateTime> tryParse(const QString &text);
    // parse() of UTF-8 text (the common zoned form without a QString).
    static DateTime parseUtf8(std::string_view text);

    qint64 microsecondsSinceEpoch() const { return micros_; }
    qint64 millisecondsSinceEpoch() const;
    bool isUtc() const { return utc_; }
    DateTime toUtc() const { return fromMicrosecondsSinceEpoch(micros_, true); }
    DateTime toLocal() const { return fromMicrosecondsSinceEpoch(micros_, false); }
    QDateTime toQDateTime() const;

    // "2024-01-02T03:04:05.006" (local) / "...006Z" (UTC); microseconds
    // are added when not zero: "2024-01-02T03:04:05.006007Z".
    QString toIso8601String() const;
    QString toString() const { return toIso8601String(); }

    bool operator==(const DateTime &other) const = default;
    // Orders by instant only.
    bool isBefore(const DateTime &other) const { return micros_ < other.micros_; }
    bool isAfter(const DateTime &other) const { return micros_ > other.micros_; }
    size_t hashCode() const { return detail::hashMix(detail::hashInteger(micros_), utc_ ? 1 : 0); }

private:
    qint64 micros_ = 0;
    bool utc_ = true;
};

// "H:MM:SS.ffffff", negative durations with a leading "-".
QString durationText(Duration value);

// Deep equality and hash of untyped JSON: arrays in order, objects in any
// order of members, numbers by value whatever their kind.
bool jsonEquals(const Json &a, const Json &b);
size_t jsonHash(const Json &value);
QString jsonText(const Json &value);

template <typename T> class OrderedSet;
template <typename V> class OrderedMap;

template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T> struct IsQList : std::false_type {};
template <typename T> struct IsQList<QList<T>> : std::true_type {};

// ------------------------------------------------------ equality, hash, text

template <typename T> bool valueEquals(const T &a, const T &b);
template <typename T> size_t valueHash(const T &value);
template <typename T> void appendText(QString &out, const T &value);

template <typename T> bool valueEquals(const T &a, const T &b) {
    if constexpr (std::is_floating_point_v<T>) {
        return a == b || (a != a && b != b);
    } else if constexpr (IsOptional<T>::value) {
        if (!a || !b)
            return !a && !b;
        return valueEquals(*a, *b);
    } else if constexpr (IsQList<T>::value) {
        if (a.constData() == b.constData() && a.size() == b.size())
            return true;
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!valueEquals(a[i], b[i]))
                return false;
        }
        return true;
    } else if constexpr (std::is_same_v<T, Json>) {
        return jsonEquals(a, b);
    } else {
        return a == b;
    }
}

template <typename T> size_t valueHash(const T &value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1231 : 1237;
    } else if constexpr (std::is_integral_v<T>) {
        return detail::hashInteger(qint64(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        return detail::hashDouble(double(value));
    } else if constexpr (std::is_enum_v<T>) {
        return detail::hashInteger(qint64(value)) ^ 0x51ed27;
    } else if constexpr (std::is_same_v<T, QString>) {
        return qHash(value);
    } else if constexpr (std::is_same_v<T, Duration>) {
        return detail::hashInteger(value.count());
    } else if constexpr (IsOptional<T>::value) {
        return value ? valueHash(*value) : 0x2545F491;
    } else if constexpr (IsQList<T>::value) {
        size_t h = 0x3c6ef372;
        for (const auto &element : value)
            h = detail::hashMix(h, valueHash(element));
        return h;
    } else if constexpr (std::is_same_v<T, Json>) {
        return jsonHash(value);
    } else {
        return value.hashCode();
    }
}

template <typename T> void appendText(QString &out, const T &value) {
    if constexpr (std::is_same_v<T, QString>) {
        out += value;
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_integral_v<T>) {
        out += QString::number(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        out += detail::doubleText(double(value));
    } else if constexpr (Enumeration<T>) {
        out += toString(value);
    } else if constexpr (std::is_same_v<T, Duration>) {
        out += durationText(value);
    } else if constexpr (IsOptional<T>::value) {
        if (value)
            appendText(out, *value);
        else
            out += QStringLiteral("null");
    } else if constexpr (IsQList<T>::value) {
        out += u'[';
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += QStringLiteral(", ");
            first = false;
            appendText(out, element);
        }
        out += u']';
    } else if constexpr (std::is_same_v<T, Json>) {
        out += jsonText(value);
    } else {
        out += value.toString();
    }
}

template <typename T> QString valueText(const T &value) {
    QString out;
    appendText(out, value);
    return out;
}

namespace detail {
// Whether two lists hold the same members regardless of order (each member
// of `a` matched by a distinct equal member of `b`).
template <typename T, typename Eq, typename Hash>
bool sameMembers(const QList<T> &a, const QList<T> &b, Eq eq, Hash hash) {
    if (a.size() != b.size())
        return false;
    if (a.constData() == b.constData())
        return true;
    QMultiHash<size_t, qsizetype> index;
    index.reserve(b.size());
    for (qsizetype i = 0; i < b.size(); ++i)
        index.insert(hash(b[i]), i);
    QList<bool> used(b.size(), false);
    for (const T &x : a) {
        bool found = false;
        const size_t hx = hash(x);
        for (auto it = index.constFind(hx); it != index.constEnd() && it.key() == hx; ++it) {
            if (!used[it.value()] && eq(x, b[it.value()])) {
                used[it.value()] = true;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}
} // namespace detail

// A set that keeps its members in insertion order (for storage and output)
// but compares and hashes regardless of order. A repeated member is kept
// once, at its first position. Read-only: changes give a new set.
template <typename T> class OrderedSet {
public:
    using value_type = T;
    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> members) {
        for (const T &m : members)
            addIfAbsent(m);
    }
    explicit OrderedSet(const QList<T> &members) {
        for (const T &m : members)
            addIfAbsent(m);
    }

    const QList<T> &values() const { return items_; }
    qsizetype size() const { return items_.size(); }
    bool isEmpty() const { return items_.isEmpty(); }
    auto begin() const { return items_.cbegin(); }
    auto end() const { return items_.cend(); }
    bool contains(const T &member) const { return indexOf(member) >= 0; }

    OrderedSet inserted(const T &member) const {
        OrderedSet copy = *this;
        copy.addIfAbsent(member);
        return copy;
    }
    OrderedSet removed(const T &member) const {
        OrderedSet copy = *this;
        const qsizetype i = indexOf(member);
        if (i >= 0)
            copy.items_.removeAt(i);
        return copy;
    }

    bool operator==(const OrderedSet &other) const {
        return detail::sameMembers(
            items_, other.items_, [](const T &x, const T &y) { return valueEquals(x, y); },
            [](const T &x) { return valueHash(x); });
    }
    size_t hashCode() const {
        size_t h = 0x6a09e667;
        for (const T &m : items_)
            h += valueHash(m) * 0x9e3779b97f4a7c15ULL + 1;
        return h;
    }
    // "{a, b}"
    QString toString() const {
        QString out = QStringLiteral("{");
        for (qsizetype i = 0; i < items_.size(); ++i) {
            if (i)
                out += QStringLiteral(", ");
            appendText(out, items_[i]);
        }
        return out + u'}';
    }

private:
    qsizetype indexOf(const T &member) const {
        for (qsizetype i = 0; i < items_.size(); ++i) {
            if (valueEquals(items_[i], member))
                return i;
        }
        return -1;
    }
    void addIfAbsent(const T &member) {
        if (indexOf(member) < 0)
            items_.append(member);
    }

    QList<T> items_;
};

// A map whose keys keep their insertion order but that compares and hashes
// regardless of order; a later value for a key replaces the earlier one in
// place. Read-only after building. Used directly for maps whose keys are not
// texts (ids, enumeration values; no JSON form), and as the base of
// OrderedMap.
template <typename K, typename V> class KeyedMap {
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
            [](const Entry &x, const Entry &y) {
                return valueEquals(x.first, y.first) && valueEquals(x.second, y.second);
            },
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

protected:
    qsizetype indexOf(const K &key) const {
        for (qsizetype i = 0; i < entries_.size(); ++i) {
            if (valueEquals(entries_[i].first, key))
                return i;
        }
        return -1;
    }

    QList<Entry> entries_;
};

// A map from text to V: a KeyedMap with text keys, lookups with a fallback,
// copy-and-change helpers, and a JSON form (objects) in the record machinery.
template <typename V> class OrderedMap : public KeyedMap<QString, V> {
    using Base = KeyedMap<QString, V>;

public:
    using Base::Base;
    using typename Base::Entry;
    OrderedMap() = default;

    V value(const QString &key, const V &fallback = V()) const {
        const V *v = this->find(key);
        return v ? *v : fallback;
    }
    QStringList keys() const {
        QStringList out;
        out.reserve(this->entries_.size());
        for (const Entry &e : this->entries_)
            out.append(e.first);
        return out;
    }

    OrderedMap inserted(const QString &key, const V &value) const {
        OrderedMap copy = *this;
        copy.set(key, value);
        return copy;
    }
    OrderedMap removed(const QString &key) const {
        OrderedMap copy = *this;
        const qsizetype i = this->indexOf(key);
        if (i >= 0)
            copy.entries_.removeAt(i);
        return copy;
    }
};

} // namespace veltrin

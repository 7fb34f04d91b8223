#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>

namespace veltrin {

// When a cell's new value counts as "the same" as the old one, watchers are
// not told. The default is the type's own ==; a type without == always
// counts as changed. Specialise for a type that needs another rule (a
// bounded buffer compares by storage identity and version, for example).
template <typename T> struct CellEquality {
    static bool equal(const T &a, const T &b) {
        if constexpr (std::equality_comparable<T>)
            return a == b;
        else
            return false;
    }
};

// Lists compare their sizes first: Qt compares two lists of numbers with
// memcmp, and two empty ones (one without storage) would hand it a null
// pointer.
template <typename T> struct CellEquality<QList<T>> {
    static bool equal(const QList<T> &a, const QList<T> &b) {
        if (a.size() != b.size())
            return false;
        if (a.isEmpty())
            return true;
        if constexpr (std::equality_comparable<T>)
            return a == b;
        else
            return false;
    }
};

// Hash of a family argument; family members are keyed by argument value.
// Uses qHash when the type has one, else std::hash.
template <typename T> struct CellKeyHash {
    std::size_t operator()(const T &value) const {
        if constexpr (requires(const T &v) {
                          { qHash(v, std::size_t(0)) } -> std::convertible_to<std::size_t>;
                      })
            return qHash(value, std::size_t(0));
        else
            return std::hash<T>{}(value);
    }
};

template <typename T> struct CellKeyHash<std::optional<T>> {
    std::size_t operator()(const std::optional<T> &value) const {
        return value ? CellKeyHash<T>{}(*value) * 31 + 1 : 0;
    }
};

// The text of a family argument in a member's name
// ("ipQualityProvider(1.2.3.4)"). Texts as they are, numbers in decimal,
// "null" for an absent optional, else the argument's own toString().
template <typename T> struct CellArgText {
    static QString text(const T &value) {
        if constexpr (std::is_same_v<T, QString>)
            return value;
        else if constexpr (std::is_same_v<T, bool>)
            return value ? QStringLiteral("true") : QStringLiteral("false");
        else if constexpr (std::is_arithmetic_v<T>)
            return QString::number(value);
        else if constexpr (std::is_enum_v<T>)
            return QString::number(static_cast<std::underlying_type_t<T>>(value));
        else
            return value.toString();
    }
};

template <typename T> struct CellArgText<std::optional<T>> {
    static QString text(const std::optional<T> &value) {
        return value ? CellArgText<T>::text(*value) : QStringLiteral("null");
    }
};

} // namespace veltrin

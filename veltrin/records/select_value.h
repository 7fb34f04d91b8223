#pragma once

// A selected collection wrapped so that a cell's selection counts as
// changed only when the collection's content changes, not each time an
// equal collection is built anew: lists compare in order, sets and maps
// regardless of order, elements by their own value equality.

#include "veltrin/records/values.h"

#include <QString>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace veltrin {

namespace detail {
inline QString typeNameOf(const std::type_info &type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
}
} // namespace detail

// Values of different type parameters are different types, and their
// hashes differ by the type as well.
template <typename T> class SelectValue {
public:
    SelectValue() = default;
    explicit SelectValue(T value) : value_(std::move(value)) {}

    const T &value() const { return value_; }

    bool operator==(const SelectValue &other) const { return valueEquals(value_, other.value_); }
    size_t hashCode() const { return detail::hashMix(typeid(SelectValue).hash_code(), valueHash(value_)); }
    friend size_t qHash(const SelectValue &v, size_t seed = 0) noexcept { return v.hashCode() ^ seed; }
    // "SelectValue<T>(value: ...)"
    QString toString() const {
        QString out = QStringLiteral("SelectValue<") + detail::typeNameOf(typeid(T)) + QStringLiteral(">(value: ");
        appendText(out, value_);
        return out + u')';
    }

private:
    T value_{};
};

} // namespace veltrin

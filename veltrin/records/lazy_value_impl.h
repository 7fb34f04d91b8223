#pragma once

// The operations of a lazy field kind (lazy_value.h) for its record's .cpp:
// each one of the value's kind, on the made value. Include after
// record_impl.h; name the kind before the record's VELTRIN_RECORD_IMPL line:
//
//     template <> inline constexpr rec::KindOps rec::kindOps<LazyMetadata> = rec::lazyKindOps<LazyMetadata>();

#include "veltrin/records/lazy_value.h"
#include "veltrin/records/record_impl.h"

namespace veltrin::rec {

template <typename L> struct LazyKindFns {
    using V = typename L::Value;
    using Made = KindFns<V>;

    static const V *made(const void *value) { return &static_cast<const L *>(value)->get(); }
    static bool equals(const void *a, const void *b) { return Made::equals(made(a), made(b)); }
    static size_t hash(const void *value) { return Made::hash(made(value)); }
    static void text(QString &out, const void *value, bool masked) { Made::text(out, made(value), masked); }
    static void apply(void *value, const void *given) {
        static_cast<const Given<L> *>(given)->applyTo(*static_cast<L *>(value));
    }
    static bool absent(const void *) { return false; }
    static void read(void *value, const Json &j) { *static_cast<L *>(value) = L(readValue<V>(j)); }
    static Json write(const void *value) { return writeValue<V>(*made(value)); }
    static void missing(const std::string &key) { Made::missing(key); }
    static QVariant variant(const void *value) { return toVariant<V>(*made(value)); }
    static void fromVariant(void *value, const QVariant &variant) {
        V v = *made(value);
        assignVariant<V>(v, variant);
        *static_cast<L *>(value) = L(std::move(v));
    }
};

template <typename L> constexpr KindOps lazyKindOps() {
    using F = LazyKindFns<L>;
    using V = typename L::Value;
    static_assert(jsonReadable<V>() && jsonWritable<V>() && viewWritable<V>());
    return KindOps{&F::equals, &F::hash,  &F::text,    &F::apply,   &F::absent,
                   &F::read,   &F::write, &F::missing, &F::variant, &F::fromVariant};
}

} // namespace veltrin::rec

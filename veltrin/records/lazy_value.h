#pragma once

// A record field whose value is made when it is first read: `Lazy<T>` holds
// either a value or the bytes it is made from (with the function that reads
// them). A list of thousands of records whose few shown rows read a large
// member then pays for converting only those. Each copy of the field makes
// the value at most once (two threads reading at once may both make it; one
// result is kept), and copying a made field copies the value. To every
// reader the field is just a T.
//
// The bytes lie in a block of UTF-16 text data (a QString's), whose
// reference count the field shares: a decoder can keep a record's own texts
// and the bytes of its lazy fields in one allocation.
//
// Use as a record field: a class that derives from Lazy<T> (it may forward
// T's getters, so `record.member().name()` reads as before), then in the
// header, before the record, `Given` of that class as `LazyGiven` (the
// copy-with request takes a T or T's Patch), and in the record's .cpp, before
// its VELTRIN_RECORD_IMPL line, `kindOps` of that class as `lazyKindOps`
// (lazy_value_impl.h): equality, hash, text, JSON and view values are T's,
// through the made value.

#include "veltrin/records/record.h"

#include <QArrayData>
#include <atomic>
#include <optional>
#include <utility>

namespace veltrin::rec {

template <typename T> class Lazy {
public:
    using Value = T;
    using Block = QTypedArrayData<char16_t>;
    // Reads the value from its bytes. Must not fail: the decoder that kept
    // the bytes has checked them.
    using Make = T (*)(const char *bytes);

    Lazy() : value_(T()) {}
    Lazy(T value) : value_(std::move(value)) {}
    // The value `make(bytes)`, made when first read; `bytes` lie in `block`,
    // and the field takes one of its references.
    Lazy(Block *block, const char *bytes, Make make) : block_(block), bytes_(bytes), make_(make) {}
    Lazy(const Lazy &other) { copyFrom(other); }
    Lazy(Lazy &&other) noexcept
        : value_(std::move(other.value_)), block_(std::exchange(other.block_, nullptr)), bytes_(other.bytes_),
          make_(other.make_), made_(other.takeMade()) {}
    Lazy &operator=(const Lazy &other) {
        if (this != &other) {
            clear();
            copyFrom(other);
        }
        return *this;
    }
    Lazy &operator=(Lazy &&other) noexcept {
        if (this != &other) {
            clear();
            value_ = std::move(other.value_);
            block_ = std::exchange(other.block_, nullptr);
            bytes_ = other.bytes_;
            make_ = other.make_;
            made_.store(other.takeMade(), std::memory_order_relaxed);
        }
        return *this;
    }
    ~Lazy() { clear(); }

    const T &get() const {
        if (value_)
            return *value_;
        if (const T *made = made_.load(std::memory_order_acquire))
            return *made;
        return makeNow();
    }
    operator const T &() const { return get(); }

    // Whether reading the value would make it first (for tests).
    bool pending() const { return !value_ && !made_.load(std::memory_order_acquire); }

private:
    void copyFrom(const Lazy &other) {
        if (other.value_) {
            value_ = other.value_;
        } else if (const T *made = other.made_.load(std::memory_order_acquire)) {
            value_ = *made;
        } else {
            block_ = other.block_;
            bytes_ = other.bytes_;
            make_ = other.make_;
            if (block_)
                block_->ref();
        }
    }
    // Moving or destroying a field is its owner's alone (no reader meanwhile):
    // plain loads and stores, no locked exchange per record.
    const T *takeMade() {
        const T *made = made_.load(std::memory_order_acquire);
        made_.store(nullptr, std::memory_order_relaxed);
        return made;
    }
    void clear() {
        delete takeMade();
        value_.reset();
        if (block_ && !block_->deref())
            Block::deallocate(block_);
        block_ = nullptr;
    }
    const T &makeNow() const {
        const T *made = new T(make_(bytes_));
        const T *expected = nullptr;
        if (made_.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
            return *made;
        delete made; // another thread made it first
        return *expected;
    }

    // Empty while the bytes are held: a made default would share the kind's
    // default data, whose count every decoding thread would touch.
    std::optional<T> value_;
    Block *block_ = nullptr;
    const char *bytes_ = nullptr;
    Make make_ = nullptr;
    mutable std::atomic<const T *> made_{nullptr};
};

// The copy-with request of a lazy field: a value or a nested patch of T,
// applied to the made value. A request that keeps the field leaves it
// unmade.
template <typename L> class LazyGiven : public Given<typename L::Value> {
    using Base = Given<typename L::Value>;

public:
    using Base::Base;
    LazyGiven() = default;

    void applyTo(L &target) const {
        if (!this->isGiven())
            return;
        typename L::Value value = target.get();
        Base::applyTo(value);
        target = L(std::move(value));
    }
};

} // namespace veltrin::rec

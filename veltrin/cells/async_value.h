#pragma once

#include "veltrin/cells/cell_traits.h"
#include "veltrin/cells/state_error.h"

#include <exception>
#include <optional>
#include <utility>

namespace veltrin {

// The value of an asynchronous cell: loading, data or error. While a cell
// reloads it is loading and still carries the previous value (and error), so
// screens keep showing the old result under a progress mark.
//  - isRefreshing: loading again because the cell was invalidated or
//    refreshed explicitly;
//  - isReloading: loading again because a watched cell changed or a reload
//    was asked for.
template <typename T> class AsyncValue {
public:
    AsyncValue() = default; // loading, nothing yet

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.loading_ = false;
        v.value_ = std::move(value);
        return v;
    }
    static AsyncValue error(std::exception_ptr error, std::optional<T> previous = std::nullopt) {
        AsyncValue v;
        v.loading_ = false;
        v.error_ = std::move(error);
        v.value_ = std::move(previous);
        return v;
    }

    // A loading value that keeps what `previous` carried.
    AsyncValue<T> reloadingFrom(const AsyncValue &previous, bool refreshing) const {
        AsyncValue v;
        v.value_ = previous.value_;
        v.error_ = previous.error_;
        v.refreshing_ = refreshing && (previous.value_ || previous.error_);
        v.reloading_ = !refreshing && (previous.value_ || previous.error_);
        return v;
    }

    bool isLoading() const { return loading_; }
    bool hasValue() const { return value_.has_value(); }
    bool hasError() const { return error_ != nullptr; }
    bool isRefreshing() const { return loading_ && refreshing_; }
    bool isReloading() const { return loading_ && reloading_; }

    // The value; rethrows the error when there is one and no value, throws a
    // state error while loading without a value.
    const T &value() const {
        if (value_)
            return *value_;
        if (error_)
            std::rethrow_exception(error_);
        throw StateError(QStringLiteral("the value is still loading"));
    }
    const std::optional<T> &valueOrNull() const { return value_; }
    std::exception_ptr error() const { return error_; }

    template <typename OnData, typename OnError, typename OnLoading>
    auto when(OnData onData, OnError onError, OnLoading onLoading) const {
        if (loading_)
            return onLoading();
        if (error_)
            return onError(error_);
        return onData(*value_);
    }

    bool operator==(const AsyncValue &other) const {
        if (loading_ != other.loading_ || refreshing_ != other.refreshing_ || reloading_ != other.reloading_ ||
            error_ != other.error_ || value_.has_value() != other.value_.has_value())
            return false;
        return !value_ || CellEquality<T>::equal(*value_, *other.value_);
    }

private:
    bool loading_ = true;
    bool refreshing_ = false;
    bool reloading_ = false;
    std::optional<T> value_;
    std::exception_ptr error_;
};

} // namespace veltrin

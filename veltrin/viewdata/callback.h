#pragma once

// Field kinds for the few records that hold behaviour (view-state records,
// navigation items, entry-dialog fields): callbacks and shared immutable
// objects that compare by identity, never by what they do.

#include <QString>
#include <cstring>
#include <functional>
#include <memory>
#include <typeindex>

namespace veltrin {

// A callback. Two callbacks are equal only when they are the same callback
// (copies of one Callback), or when both bind the same member function to
// the same receiver. Two separately made lambdas are never equal, even when
// they do the same.
template <typename Signature> class Callback {
public:
    Callback() = default;
    template <typename Fn>
    requires std::is_constructible_v<std::function<Signature>, Fn &&> &&
        (!std::is_same_v<std::remove_cvref_t<Fn>, Callback>)Callback(Fn &&fn)
        : fn_(std::make_shared<const std::function<Signature>>(std::forward<Fn>(fn))) {}

    // `(receiver->*method)(args...)`; equal to any other binding of the same
    // method to the same receiver.
    template <typename Receiver, typename Method> static Callback bound(Receiver *receiver, Method method) {
        Callback c(
            [receiver, method](auto &&...args) { return (receiver->*method)(std::forward<decltype(args)>(args)...); });
        c.receiver_ = receiver;
        c.methodType_ = std::type_index(typeid(Method));
        static_assert(sizeof(Method) <= sizeof(c.method_));
        std::memcpy(c.method_, &method, sizeof(Method));
        c.methodSize_ = sizeof(Method);
        return c;
    }

    explicit operator bool() const { return fn_ && *fn_; }

    template <typename... Args> auto operator()(Args &&...args) const { return (*fn_)(std::forward<Args>(args)...); }

    bool operator==(const Callback &other) const {
        if (fn_ == other.fn_)
            return true;
        return receiver_ && receiver_ == other.receiver_ && methodType_ == other.methodType_ &&
               methodSize_ == other.methodSize_ && std::memcmp(method_, other.method_, methodSize_) == 0;
    }
    size_t hashCode() const {
        if (receiver_)
            return std::hash<const void *>()(receiver_) ^ methodType_.hash_code();
        return std::hash<const void *>()(fn_.get());
    }
    QString toString() const { return QStringLiteral("Closure"); }

private:
    std::shared_ptr<const std::function<Signature>> fn_;
    const void *receiver_ = nullptr;
    std::type_index methodType_ = std::type_index(typeid(void));
    alignas(std::max_align_t) unsigned char method_[2 * sizeof(void *)] = {};
    size_t methodSize_ = 0;
};

// A shared immutable object compared by identity (the same object), e.g. a
// glyph that navigation items show. T may be incomplete where it is held.
template <typename T> class SharedRef {
public:
    SharedRef() = default;
    SharedRef(std::shared_ptr<const T> value) : value_(std::move(value)) {}

    const T *get() const { return value_.get(); }
    const T &operator*() const { return *value_; }
    const T *operator->() const { return value_.get(); }
    explicit operator bool() const { return bool(value_); }

    bool operator==(const SharedRef &other) const { return value_ == other.value_; }
    size_t hashCode() const { return std::hash<const void *>()(value_.get()); }
    QString toString() const {
        return value_ ? QStringLiteral("Instance@") + QString::number(quintptr(value_.get()), 16)
                      : QStringLiteral("null");
    }

private:
    std::shared_ptr<const T> value_;
};

} // namespace veltrin

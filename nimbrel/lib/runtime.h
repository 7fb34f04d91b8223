#pragma once

// The library's half of the bridge runtime: posting to the application's
// ports, reference-counted native objects, the worker that runs
// asynchronous calls, and the call failure types.
#include "nimbrel/wire/abi.h"
#include "nimbrel/wire/codec.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace nimbrel {

// The error reply of a call (outcome 1, decoded by the call's error decoder).
class CallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Installs the application's posting function (nullptr after shutdown).
void setPostFunction(NimbrelPostFn post);
// Posts one message; false when the port is closed or the runtime is down.
bool postToPort(std::int64_t port, const wire::Bytes &message);

// A native object handed to the application. The application holds one
// strong reference per handle and takes another for the duration of each
// call that borrows it; changes may come from any thread.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted &) = delete;
    RefCounted &operator=(const RefCounted &) = delete;
    virtual ~RefCounted() = default;

    void retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
    void release() const {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // The native memory the object holds, reported to the application.
    virtual std::int32_t externalSize() const = 0;

private:
    mutable std::atomic<int> refs_{1};
};

// The plain success reply of a call that returns nothing.
inline wire::Bytes successReply() { return wire::reply(wire::Outcome::success); }

// The success reply that hands `object` (and its one reference) to the
// application.
wire::Bytes handleReply(const RefCounted *object);

// Owns one reference for the length of a call.
template <typename T> class Borrowed {
public:
    explicit Borrowed(std::uint64_t address) : object_(reinterpret_cast<T *>(static_cast<std::uintptr_t>(address))) {
        if (!object_)
            throw std::invalid_argument("null handle");
    }
    Borrowed(const Borrowed &) = delete;
    Borrowed &operator=(const Borrowed &) = delete;
    ~Borrowed() { object_->release(); }
    T *operator->() const { return object_; }
    T &operator*() const { return *object_; }

private:
    T *object_;
};

// A thread that runs queued jobs in order until stopped.
class Worker {
public:
    Worker() = default;
    ~Worker() { stop(); }

    void submit(std::function<void()> job);
    // Finishes the running job, drops the queued ones and joins the thread.
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::thread thread_;
    bool stopping_ = false;
};

} // namespace nimbrel

#pragma once

// The application's half of the bridge runtime: the loaded library and its
// exports (NimbrelLibWire), reply ports delivered on the event loop, native
// handles with one strong reference each, buffered native streams, and the
// decoding of replies.
#include "nimbrel/api_generated.h"
#include "nimbrel/bridge/nimbrel_errors.h"
#include "nimbrel/wire/abi.h"
#include "nimbrel/wire/codec.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace veltrin {

using NimbrelBytes = nimbrel::wire::Bytes;

enum class NativeHandleType { ipcServer, ropeBridge, ropeUpload };
QString nativeHandleTypeName(NativeHandleType type);

// The loaded library: its path, how it was found, and its exports, each
// resolved by name on first use.
class NimbrelLibWire {
public:
    // Opens the library at `path`; raises NimbrelLoadError.
    static std::shared_ptr<NimbrelLibWire> fromExternalLibrary(const QString &path);

    const QString &path() const { return path_; }

    std::int32_t contentHash();
    void runtimeInit(NimbrelPostFn post);
    NimbrelShutdownFn shutdownFunction();
    std::uint8_t *bufferNew(std::size_t length);
    void bufferFree(std::uint8_t *data, std::size_t length);
    void callSync(std::int32_t id, std::uint8_t *args, std::size_t length, std::uint8_t **reply,
                  std::size_t *replyLength);
    void callAsync(std::int32_t id, std::int64_t port, std::uint8_t *args, std::size_t length);
    NimbrelRefCountFn increment(NativeHandleType type);
    NimbrelRefCountFn decrement(NativeHandleType type);

private:
    NimbrelLibWire(void *library, QString path) : library_(library), path_(std::move(path)) {}
    void *resolve(const std::string &name);

    void *library_;
    QString path_;
    std::mutex mutex_;
    std::map<std::string, void *> exports_;
};

// Reply and stream ports. The library posts from its own threads; every
// message is handed to its port's receiver on the event loop of the thread
// that first used the hub (the main thread), in posting order (see Batch for
// what the library posts on that thread itself).
class NimbrelPortHub : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QByteArray &)>;

    static NimbrelPortHub &instance();

    std::int64_t open(Receiver receiver);
    void close(std::int64_t port);
    bool isOpen(std::int64_t port) const;

    // The posting function handed to the library.
    static bool post(std::int64_t port, const std::uint8_t *data, std::size_t length);

    // While one lives on the hub's thread, what the library posts from that
    // thread (a read it was asked to make there) is kept, and handed to the
    // receivers when the last one ends, in the same loop step: no wake-up
    // of the event loop and no further step. Messages from other threads
    // keep their queued delivery; the order of all of them stays the
    // posting order. Only around a library call made from an event-loop
    // step of its own (a notifier's), never inside a receiver's lock.
    class Batch {
    public:
        Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;
        ~Batch();
    };

private:
    struct Posted {
        std::int64_t port;
        QByteArray message;
    };

    NimbrelPortHub() = default;
    // Hands over what is posted, in order, until nothing is left.
    void drain();

    mutable std::mutex mutex_;
    std::int64_t nextPort_ = 1;
    std::map<std::int64_t, Receiver> receivers_;
    std::deque<Posted> posted_;
    bool drainQueued_ = false;
};

// One native object the application owns a strong reference to. dispose()
// releases it at once; otherwise the destructor does (the finalizer).
class NativeHandle {
public:
    NativeHandle(std::shared_ptr<NimbrelLibWire> wire, NativeHandleType type, std::uint64_t address,
                 std::int32_t externalSize);
    NativeHandle(const NativeHandle &) = delete;
    NativeHandle &operator=(const NativeHandle &) = delete;
    ~NativeHandle();

    void dispose();
    bool isDisposed() const;
    NativeHandleType type() const { return type_; }
    std::uint64_t address() const { return address_; }
    std::int32_t externalSize() const { return externalSize_; }

    // Takes one more reference for a call and gives the address; raises
    // NimbrelStateError naming the type when the handle is disposed.
    std::uint64_t retainForCall();
    // Gives back a reference taken for a call that was never sent.
    void releaseUnsent();

private:
    std::shared_ptr<NimbrelLibWire> wire_;
    NativeHandleType type_;
    std::uint64_t address_;
    std::int32_t externalSize_;
    mutable std::mutex mutex_;
    bool disposed_ = false;
};

// Builds an argument buffer; references taken for handle arguments are given
// back if the call is never sent (an encoding error on a later argument).
class ArgumentWriter {
public:
    ArgumentWriter() = default;
    ArgumentWriter(const ArgumentWriter &) = delete;
    ~ArgumentWriter();

    nimbrel::wire::Writer &out() { return writer_; }
    void handle(NativeHandle &handle);
    void sink(std::int64_t port);
    // The finished buffer; the references now travel with the call.
    NimbrelBytes commit();

private:
    nimbrel::wire::Writer writer_;
    std::vector<NativeHandle *> borrowed_;
    bool committed_ = false;
};

using ErrorDecoder = std::function<void(nimbrel::wire::Reader &)>; // raises

// Raises the call error carried as a text.
void raiseTextError(nimbrel::wire::Reader &r);

// Decodes a reply: outcome 0 gives `result(reader)`, 1 raises through
// `error` (or a failure naming the raw bytes when the call has none), 3
// raises NimbrelFailure with the library's text; anything else is a
// decoding error.
template <typename T>
T decodeReply(const QByteArray &reply, const std::function<T(nimbrel::wire::Reader &)> &result,
              const ErrorDecoder &error);

// Outcome byte and payload split; raises NimbrelDecodeError when empty.
void decodeReplyOutcome(const QByteArray &reply, const ErrorDecoder &error, bool allowEnd,
                        const std::function<void(nimbrel::wire::Reader &)> &onSuccess, bool *ended);

// Sends an asynchronous call whose reply goes to `port`; port 0 for a
// stream's set-up call, which has no reply of its own (everything arrives on
// the sink named in `args`).
void sendAsyncCall(NimbrelLibWire &wire, nimbrel::api::FunctionId id, std::int64_t port, const NimbrelBytes &args);
// Issues an asynchronous call; the future completes with the reply bytes.
QFuture<QByteArray> postAsyncCall(NimbrelLibWire &wire, nimbrel::api::FunctionId id, const NimbrelBytes &args);
// Issues a synchronous call and gives the reply bytes.
QByteArray runSyncCall(NimbrelLibWire &wire, nimbrel::api::FunctionId id, const NimbrelBytes &args);

template <typename T>
T decodeReply(const QByteArray &reply, const std::function<T(nimbrel::wire::Reader &)> &result,
              const ErrorDecoder &error) {
    std::optional<T> value;
    decodeReplyOutcome(
        reply, error, false, [&](nimbrel::wire::Reader &r) { value.emplace(result(r)); }, nullptr);
    return std::move(*value);
}

// A list of records read by their layout in the interface definition
// (`nimbrel::api::<Record>Layout`).
template <typename Layout, typename R> QList<R> readRecordList(nimbrel::wire::Reader &r) {
    QList<R> out;
    const std::uint32_t n = r.count(Layout::kWireBytes);
    out.reserve(static_cast<qsizetype>(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        R item;
        Layout::read(r, item);
        out.append(item);
    }
    return out;
}

template <>
inline void decodeReply<void>(const QByteArray &reply, const std::function<void(nimbrel::wire::Reader &)> &result,
                              const ErrorDecoder &error) {
    decodeReplyOutcome(reply, error, false, result, nullptr);
}

// A stream of native events. Events, errors and the end that arrive before
// anyone listens are kept and delivered, in order, when listen() is called.
template <typename T> class NativeStream {
public:
    using OnEvent = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;
    using Decoder = std::function<T(nimbrel::wire::Reader &)>;

    explicit NativeStream(Decoder decoder) : decoder_(std::move(decoder)) {
        port_ = NimbrelPortHub::instance().open([this](const QByteArray &m) { receive(m); });
    }
    NativeStream(const NativeStream &) = delete;
    ~NativeStream() { closePort(); }

    std::int64_t port() const { return port_; }

    // Starts delivery; only the first call counts.
    void listen(OnEvent onEvent, OnError onError = {}, OnDone onDone = {}) {
        if (listening_)
            return;
        listening_ = true;
        onEvent_ = std::move(onEvent);
        onError_ = std::move(onError);
        onDone_ = std::move(onDone);
        while (!pending_.empty() && listening_) {
            auto item = std::move(pending_.front());
            pending_.pop_front();
            dispatch(std::move(item));
        }
    }

    // Stops listening and closes the port.
    void cancel() {
        listening_ = false;
        pending_.clear();
        onEvent_ = {};
        onError_ = {};
        onDone_ = {};
        closePort();
    }

    bool isDone() const { return done_; }

private:
    struct End {};
    using Item = std::variant<T, std::exception_ptr, End>;

    void receive(const QByteArray &message) {
        if (done_)
            return;
        bool ended = false;
        try {
            decodeReplyOutcome(
                message, raiseTextError, true,
                [&](nimbrel::wire::Reader &r) { push(Item(std::in_place_index<0>, decoder_(r))); }, &ended);
        } catch (...) {
            push(Item(std::in_place_index<1>, std::current_exception()));
            ended = true;
        }
        if (ended) {
            done_ = true;
            closePort();
            push(Item(std::in_place_index<2>));
        }
    }

    void push(Item item) {
        if (listening_ && pending_.empty())
            dispatch(std::move(item));
        else
            pending_.push_back(std::move(item));
    }

    void dispatch(Item item) {
        if (item.index() == 0) {
            if (onEvent_)
                onEvent_(std::get<0>(item));
        } else if (item.index() == 1) {
            if (onError_)
                onError_(std::get<1>(item));
        } else if (onDone_) {
            onDone_();
        }
    }

    void closePort() {
        if (port_ > 0) {
            NimbrelPortHub::instance().close(port_);
            port_ = 0;
        }
    }

    Decoder decoder_;
    std::int64_t port_ = 0;
    std::deque<Item> pending_;
    OnEvent onEvent_;
    OnError onError_;
    OnDone onDone_;
    bool listening_ = false;
    bool done_ = false;
};

// Runs the encoding and sending part of a bridge call: the bridge's own
// failures pass unchanged, anything else met on the way becomes a
// NimbrelFailure (a wire decode error a NimbrelDecodeError) with its text.
template <typename F> auto issueBridgeCall(F &&f) -> decltype(f()) {
    try {
        return f();
    } catch (const NimbrelException &) {
        throw;
    } catch (const nimbrel::wire::DecodeError &e) {
        throw NimbrelDecodeError(QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        throw NimbrelFailure(QString::fromStdString(e.what()));
    }
}

} // namespace veltrin

#pragma once

// The core's pipe as the application serves it: IpcCoreTransport owns one
// native pipe server and turns its events into transport states, connection
// events and frames; DesktopCoreTransportBinding holds the current transport,
// lets the core lifecycle swap it for a fresh one, and gives the RPC client
// streams that stay the same across swaps. The transport accepts every
// connection the server reports, with the peer's process id; whether that
// peer is the launched core is the caller's decision (checkCorePeer).
#include "nimbrel/bridge/nimbrel_records.h"
#include "veltrin/core/async_support.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <variant>

namespace veltrin {

enum class DesktopTransportState { idle, starting, ready, connected, failed, closed };
QString desktopTransportStateName(DesktopTransportState state);

struct TransportReady {};

struct TransportConnected {
    std::optional<quint32> peerPid;
    int generation = 0;
};

struct TransportDisconnected {
    int generation = 0;
    // "IPC error: " + reason; absent for an orderly disconnect.
    std::optional<QString> error;
};

struct TransportFailed {
    std::exception_ptr error;
    QString errorText() const;
};

using DesktopTransportEvent = std::variant<TransportReady, TransportConnected, TransportDisconnected, TransportFailed>;

// What the transport needs of a native pipe server: its events (connected
// with the pid, message, disconnected with an optional reason, failed),
// a synchronous send that raises on failure, and close.
class CorePipeServer {
public:
    using OnEvent = std::function<void(const IpcEvent &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;

    virtual ~CorePipeServer() = default;
    virtual void listen(OnEvent onEvent, OnError onError, OnDone onDone) = 0;
    virtual void cancel() = 0;
    virtual void send(const QByteArray &bytes) = 0;
    virtual QCoro::Task<void> close() = 0;
};

using CorePipeBind = std::function<QCoro::Task<std::shared_ptr<CorePipeServer>>(const QString &)>;

// Binds the native library's pipe server (IpcServer::bind).
QCoro::Task<std::shared_ptr<CorePipeServer>> bindNativeCorePipe(const QString &pipeName);

class IpcCoreTransport : public std::enable_shared_from_this<IpcCoreTransport> {
public:
    static std::shared_ptr<IpcCoreTransport> create(QString pipeName, CorePipeBind bind = bindNativeCorePipe);
    ~IpcCoreTransport();

    const QString &pipeName() const { return pipeName_; }
    DesktopTransportState state() const { return state_; }
    core_async::EventStream<DesktopTransportEvent> &events() { return events_; }
    core_async::EventStream<QByteArray> &frames() { return frames_; }

    QCoro::Task<void> open();
    void send(const QByteArray &bytes);
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::microseconds limit);
    QCoro::Task<void> close();

private:
    IpcCoreTransport(QString pipeName, CorePipeBind bind);
    QCoro::Task<void> runOpen();
    QCoro::Task<void> runClose();
    void onServerEvent(const IpcEvent &event);
    template <typename E> void pass(core_async::EventStream<E> &stream, const E &event);
    void fail(std::exception_ptr error, bool fromServer = false);

    QString pipeName_;
    CorePipeBind bind_;
    core_async::EventStream<DesktopTransportEvent> events_;
    core_async::EventStream<QByteArray> frames_;
    std::shared_ptr<CorePipeServer> server_;
    std::optional<core_async::Completer<bool>> opening_;
    std::optional<core_async::Completer<bool>> closing_;
    DesktopTransportState state_ = DesktopTransportState::idle;
    std::optional<TransportConnected> connection_;
    std::optional<TransportFailed> failure_;
    int generation_ = 0;
    bool handingOver_ = false; // the server is handing over early events
};

class DesktopCoreTransportBinding {
public:
    explicit DesktopCoreTransportBinding(std::shared_ptr<IpcCoreTransport> transport);
    ~DesktopCoreTransportBinding();

    const std::shared_ptr<IpcCoreTransport> &current() const { return transport_; }
    DesktopTransportState state() const { return transport_->state(); }
    QCoro::Task<void> open() { return transport_->open(); }
    void send(const QByteArray &bytes) { transport_->send(bytes); }
    QCoro::Task<TransportConnected> waitUntilConnected(std::chrono::microseconds limit) {
        return transport_->waitUntilConnected(limit);
    }

    core_async::EventStream<DesktopTransportEvent> &events() { return events_; }
    core_async::EventStream<QByteArray> &frames() { return frames_; }

    QCoro::Task<void> replace(std::shared_ptr<IpcCoreTransport> transport);
    QCoro::Task<void> close();

private:
    void forward();
    void stopForwarding();
    QCoro::Task<void> runClose();

    std::shared_ptr<IpcCoreTransport> transport_;
    core_async::EventStream<DesktopTransportEvent> events_;
    core_async::EventStream<QByteArray> frames_;
    core_async::EventStream<DesktopTransportEvent>::Subscription eventsForward_;
    core_async::EventStream<QByteArray>::Subscription framesForward_;
    std::optional<core_async::Completer<bool>> closing_;
};

// The lifecycle's acceptance rule for a pipe connection: the peer must be the
// process it launched. Raises CoreStateError "Expected Core PID <pid>,
// connected <peer>" otherwise (an unknown peer pid prints as null).
void checkCorePeer(const TransportConnected &connection, qint64 launchedPid);

} // namespace veltrin

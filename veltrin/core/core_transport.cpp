#include "veltrin/core/core_transport.h"

#include "nimbrel/bridge/nimbrel_lib.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_method.h"

#include <QSocketNotifier>

namespace veltrin {

using core_async::Completer;
using core_async::runOnce;

QString desktopTransportStateName(DesktopTransportState state) {
    switch (state) {
    case DesktopTransportState::idle:
        return QStringLiteral("idle");
    case DesktopTransportState::starting:
        return QStringLiteral("starting");
    case DesktopTransportState::ready:
        return QStringLiteral("ready");
    case DesktopTransportState::connected:
        return QStringLiteral("connected");
    case DesktopTransportState::failed:
        return QStringLiteral("failed");
    case DesktopTransportState::closed:
        return QStringLiteral("closed");
    }
    return {};
}

QString TransportFailed::errorText() const { return compactError(error); }

namespace {

std::exception_ptr stateError(const QString &message) { return std::make_exception_ptr(CoreStateError(message)); }

// Settles a run-once completer: the error when there is one, else done.
void settle(Completer<bool> &done, std::exception_ptr error) {
    if (error)
        done.fail(error);
    else
        done.complete(true);
}

// The native library's server behind the transport's interface. The
// connected client is read on this thread: a notifier on its socket wakes
// the event loop, which has the library read and raise the events, so an
// answer from the core wakes this thread directly instead of the pipe
// thread first (one sleep and wake-up fewer on every round trip). The
// events still come through the server's stream, in order, handed over in
// the notifier's own loop step once the read is done.
class NativeCorePipeServer : public CorePipeServer {
public:
    explicit NativeCorePipeServer(IpcServer server) : server_(std::move(server)), stream_(server_.events()) {}
    ~NativeCorePipeServer() override {
        unwatch();
        if (stream_)
            stream_->cancel();
    }

    void listen(OnEvent onEvent, OnError onError, OnDone onDone) override {
        stream_->listen(
            [this, onEvent = std::move(onEvent)](const IpcEvent &event) {
                if (event.kind == IpcEventKind::connected)
                    watch(server_.readOnCaller());
                else if (event.kind == IpcEventKind::disconnected)
                    unwatch();
                onEvent(event);
            },
            std::move(onError), std::move(onDone));
    }
    void cancel() override {
        unwatch();
        stream_->cancel();
    }
    void send(const QByteArray &bytes) override { server_.send(bytes); }
    QCoro::Task<void> close() override {
        unwatch();
        auto pendingClose = server_.close();
        co_await pendingClose;
        server_.dispose();
    }

private:
    void watch(int fd) {
        if (notifier_ && int(notifier_->socket()) == fd)
            return;
        unwatch();
        if (fd < 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            // What the read raises reaches the listeners when the read is
            // done, and the calls it answers resume after that, all in this
            // step: nothing here touches the server once they ran, as they
            // may have closed it.
            core_async::PipeStep step;
            NimbrelPortHub::Batch batch;
            int next = -1;
            try {
                next = server_.pump();
            } catch (const std::exception &e) {
                commonPrint().log(QStringLiteral("IPC read failed: ") + QString::fromUtf8(e.what()), LogLevel::warning);
            }
            // The library closed the descriptor when the client went: stop
            // watching it before the loop polls it again.
            if (next < 0)
                unwatch();
        });
    }
    void unwatch() {
        if (!notifier_)
            return;
        notifier_->setEnabled(false);
        // Deleted later: unwatch may run inside the notifier's own signal.
        notifier_.release()->deleteLater();
    }

    IpcServer server_;
    std::shared_ptr<NativeStream<IpcEvent>> stream_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

QCoro::Task<std::shared_ptr<CorePipeServer>> bindNativeCorePipe(const QString &pipeName) {
    auto pendingBind = IpcServer::bind(pipeName);
    IpcServer server = co_await pendingBind;
    co_return std::make_shared<NativeCorePipeServer>(std::move(server));
}

// ---------------------------------------------------------------- transport

std::shared_ptr<IpcCoreTransport> IpcCoreTransport::create(QString pipeName, CorePipeBind bind) {
    return std::shared_ptr<IpcCoreTransport>(new IpcCoreTransport(std::move(pipeName), std::move(bind)));
}

IpcCoreTransport::IpcCoreTransport(QString pipeName, CorePipeBind bind)
    : pipeName_(std::move(pipeName)), bind_(std::move(bind)) {}

IpcCoreTransport::~IpcCoreTransport() {
    if (server_)
        server_->cancel();
}

QCoro::Task<void> IpcCoreTransport::open() {
    auto self = shared_from_this();
    if (state_ == DesktopTransportState::closed)
        throw CoreStateError(QStringLiteral("IPC transport is closed"));
    if (failure_)
        std::rethrow_exception(failure_->error);
    Completer<bool> opening = runOnce(opening_, [this] { runOpen(); });
    auto pendingResult = opening.result();
    co_await pendingResult;
}

QCoro::Task<void> IpcCoreTransport::runOpen() {
    auto self = shared_from_this();
    Completer<bool> opening = *opening_;
    try {
        state_ = DesktopTransportState::starting;
        auto pendingBind_ = bind_(pipeName_);
        std::shared_ptr<CorePipeServer> server = co_await pendingBind_;
        if (state_ == DesktopTransportState::closed) {
            try {
                auto pendingClose = server->close();
                co_await pendingClose;
            } catch (...) {
            }
            throw CoreStateError(QStringLiteral("IPC transport is closed"));
        }
        server_ = server;
        state_ = DesktopTransportState::ready;
        commonPrint().log(QStringLiteral("IPC Ready"), LogLevel::info);
        events_.add(TransportReady{});
        std::weak_ptr<IpcCoreTransport> weak = self;
        // The server hands over what came before its listener inside this
        // call: those events are raised here, in open's step, so they queue.
        handingOver_ = true;
        server_->listen(
            [weak](const IpcEvent &event) {
                if (auto t = weak.lock())
                    t->onServerEvent(event);
            },
            [weak](std::exception_ptr error) {
                if (auto t = weak.lock())
                    t->fail(error, true);
            },
            [weak] {
                if (auto t = weak.lock())
                    t->fail(stateError(QStringLiteral("IPC server stopped unexpectedly")), true);
            });
        handingOver_ = false;
        opening.complete(true);
    } catch (...) {
        handingOver_ = false;
        auto error = std::current_exception();
        // A close during the bind is not a failure of the transport.
        if (state_ != DesktopTransportState::closed)
            fail(error);
        opening.fail(error);
    }
}

// The server's events come in a loop step of their own (the pipe thread
// hands each over to the event loop), so they reach the listeners at once,
// sparing every frame a further step; only while an earlier event of either
// stream still waits for its step do they queue behind it, so the order of
// everything the transport reports stays the order it happened in. Those
// handed over inside open's own step queue as well.
template <typename E> void IpcCoreTransport::pass(core_async::EventStream<E> &stream, const E &event) {
    if (!handingOver_ && events_.idle() && frames_.idle())
        stream.deliverNow(event);
    else
        stream.add(event);
}

void IpcCoreTransport::onServerEvent(const IpcEvent &event) {
    if (state_ == DesktopTransportState::failed || state_ == DesktopTransportState::closed)
        return;
    switch (event.kind) {
    case IpcEventKind::connected: {
        commonPrint().log(event.pid ? QStringLiteral("IPC Connected: %1").arg(*event.pid)
                                    : QStringLiteral("IPC Connected"),
                          LogLevel::info);
        ++generation_;
        connection_ = TransportConnected{event.pid, generation_};
        state_ = DesktopTransportState::connected;
        pass<DesktopTransportEvent>(events_, *connection_);
        break;
    }
    case IpcEventKind::message:
        pass(frames_, event.data);
        break;
    case IpcEventKind::disconnected: {
        if (!connection_)
            return;
        const auto reason = event.message;
        if (reason)
            commonPrint().log(QStringLiteral("IPC Disconnected: ") + *reason, LogLevel::warning);
        else
            commonPrint().log(QStringLiteral("IPC Disconnected"), LogLevel::info);
        const int ended = connection_->generation;
        connection_.reset();
        state_ = DesktopTransportState::ready;
        TransportDisconnected disconnected{ended, std::nullopt};
        if (reason)
            disconnected.error = QStringLiteral("IPC error: ") + *reason;
        pass<DesktopTransportEvent>(events_, disconnected);
        break;
    }
    case IpcEventKind::failed:
        fail(stateError(QStringLiteral("IPC error: ") + event.message.value_or(QString())), true);
        break;
    }
}

void IpcCoreTransport::fail(std::exception_ptr error, bool fromServer) {
    if (state_ == DesktopTransportState::failed || state_ == DesktopTransportState::closed)
        return;
    commonPrint().log(QStringLiteral("IPC error: ") + compactError(error), LogLevel::debug);
    failure_ = TransportFailed{error};
    connection_.reset();
    state_ = DesktopTransportState::failed;
    if (fromServer)
        pass<DesktopTransportEvent>(events_, *failure_);
    else
        events_.add(*failure_);
}

void IpcCoreTransport::send(const QByteArray &bytes) {
    if (state_ == DesktopTransportState::closed)
        throw CoreStateError(QStringLiteral("IPC transport is closed"));
    if (!server_)
        throw CoreStateError(QStringLiteral("IPC transport is not open"));
    server_->send(bytes);
}

QCoro::Task<TransportConnected> IpcCoreTransport::waitUntilConnected(std::chrono::microseconds limit) {
    auto self = shared_from_this();
    if (connection_) {
        // Delivered in a later loop step, as every other outcome.
        Completer<TransportConnected> later;
        core_async::post([later, c = *connection_]() mutable { later.complete(c); });
        auto pendingResult = later.result();
        co_return co_await pendingResult;
    }
    if (failure_)
        std::rethrow_exception(failure_->error);
    Completer<TransportConnected> outcome;
    auto subscription = events_.listen(
        [outcome](const DesktopTransportEvent &event) mutable {
            if (const auto *connected = std::get_if<TransportConnected>(&event))
                outcome.complete(*connected);
            else if (const auto *failed = std::get_if<TransportFailed>(&event))
                outcome.fail(failed->error);
        },
        {}, [outcome]() mutable { outcome.fail(stateError(QStringLiteral("No element"))); });
    auto pendingWaitFor = outcome.waitFor(limit);
    const bool settled = co_await pendingWaitFor;
    subscription.cancel();
    if (!settled)
        throw CoreTimeoutError(QStringLiteral("No connection within %1ms")
                                   .arg(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count()));
    co_return outcome.take();
}

QCoro::Task<void> IpcCoreTransport::close() {
    auto self = shared_from_this();
    Completer<bool> closing = runOnce(closing_, [this] { runClose(); });
    auto pendingResult = closing.result();
    co_await pendingResult;
}

QCoro::Task<void> IpcCoreTransport::runClose() {
    auto self = shared_from_this();
    Completer<bool> closing = *closing_;
    state_ = DesktopTransportState::closed;
    connection_.reset();
    std::exception_ptr error;
    if (server_) {
        try {
            auto pendingClose = server_->close();
            co_await pendingClose;
        } catch (...) {
            error = std::current_exception();
        }
        server_->cancel();
    }
    events_.close();
    frames_.close();
    settle(closing, error);
}

// ------------------------------------------------------------------ binding

DesktopCoreTransportBinding::DesktopCoreTransportBinding(std::shared_ptr<IpcCoreTransport> transport)
    : transport_(std::move(transport)) {
    forward();
}

DesktopCoreTransportBinding::~DesktopCoreTransportBinding() { stopForwarding(); }

void DesktopCoreTransportBinding::forward() {
    // The binding's own streams are the targets; a replaced transport's
    // subscriptions are cancelled, so its late events never arrive here.
    // A forwarded event is already in a step after the one that added it,
    // so it goes on at once, unless something the binding added itself
    // (a replacement's failure, its end) still waits: then it queues behind.
    // As relays, the forwarders run after the transport's direct listeners
    // (waitUntilConnected), so the binding's listeners still see each event
    // after them.
    auto *events = &events_;
    auto *frames = &frames_;
    auto idle = [events, frames] { return events->idle() && frames->idle(); };
    eventsForward_ = transport_->events().relay(
        [events, idle](const DesktopTransportEvent &e) { idle() ? events->deliverNow(e) : events->add(e); },
        [events, idle](std::exception_ptr error) {
            idle() ? events->deliverErrorNow(error) : events->addError(error);
        });
    framesForward_ = transport_->frames().relay(
        [frames, idle](const QByteArray &f) { idle() ? frames->deliverNow(f) : frames->add(f); },
        [frames, idle](std::exception_ptr error) {
            idle() ? frames->deliverErrorNow(error) : frames->addError(error);
        });
}

void DesktopCoreTransportBinding::stopForwarding() {
    eventsForward_.cancel();
    framesForward_.cancel();
}

QCoro::Task<void> DesktopCoreTransportBinding::replace(std::shared_ptr<IpcCoreTransport> transport) {
    if (closing_)
        throw CoreStateError(QStringLiteral("IPC transport binding is closed"));
    if (transport_->state() == DesktopTransportState::connected)
        events_.add(TransportFailed{stateError(QStringLiteral("Connected IPC transport was replaced"))});
    stopForwarding();
    auto old = transport_;
    std::exception_ptr error;
    try {
        auto pendingClose = old->close();
        co_await pendingClose;
    } catch (...) {
        error = std::current_exception();
    }
    transport_ = std::move(transport);
    forward();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<void> DesktopCoreTransportBinding::close() {
    Completer<bool> closing = runOnce(closing_, [this] { runClose(); });
    auto pendingResult = closing.result();
    co_await pendingResult;
}

QCoro::Task<void> DesktopCoreTransportBinding::runClose() {
    Completer<bool> closing = *closing_;
    stopForwarding();
    std::exception_ptr error;
    try {
        auto pendingClose = transport_->close();
        co_await pendingClose;
    } catch (...) {
        error = std::current_exception();
    }
    events_.close();
    frames_.close();
    settle(closing, error);
}

void checkCorePeer(const TransportConnected &connection, qint64 launchedPid) {
    if (connection.peerPid && qint64(*connection.peerPid) == launchedPid)
        return;
    const QString peer = connection.peerPid ? QString::number(*connection.peerPid) : QStringLiteral("null");
    throw CoreStateError(QStringLiteral("Expected Core PID %1, connected %2").arg(launchedPid).arg(peer));
}

} // namespace veltrin

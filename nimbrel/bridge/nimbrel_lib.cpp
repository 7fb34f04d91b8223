/*
 * Forwards the public bridge operations to the native library: a method writes its arguments as
 * bytes, sends them under a function id and turns the reply into a value, a task or a stream.
 * IpcServer checks that it holds a handle, then passes the call to the shared API object, which
 * does the encoding and decoding. Asynchronous calls are sent before their task is returned; only
 * the wait for the reply and its decoding run in a coroutine. The top-level functions reach the
 * API object through the single NimbrelLib, so NimbrelLib::init() has to install it first.
 */
#include "nimbrel/bridge/nimbrel_lib.h"

#include "veltrin/common/logger.h"

#include <QCoreApplication>
#include <QDir>
#include <qcoro/qcorofuture.h>

namespace veltrin {

using nimbrel::api::FunctionId;
using nimbrel::wire::Reader;
using nimbrel::wire::Writer;
namespace codec = nimbrel_codec;

namespace {

// Both parameters are taken by value so that they live in the coroutine frame: the method that
// sent the call has usually returned by the time the reply arrives. An exception thrown by decode
// reaches whoever awaits the task.
template <typename T>
QCoro::Task<T> awaitReply(QFuture<QByteArray> reply, std::function<T(const QByteArray &)> decode) {
    QByteArray bytes = co_await reply;
    co_return decode(bytes);
}

// Opens a stream and sends its set-up call: the owner's handle (if any),
// then the stream's sink.
template <typename T>
std::shared_ptr<NativeStream<T>> openStream(NimbrelLibWire &wire, FunctionId id, NativeHandle *owner,
                                            typename NativeStream<T>::Decoder decoder) {
    // The stream has to exist before the call is sent, because its port number is one of the
    // arguments.
    auto stream = std::make_shared<NativeStream<T>>(std::move(decoder));
    ArgumentWriter args;
    if (owner)
        args.handle(*owner);
    args.sink(stream->port());
    // The reply port is 0 because results come through the sink's port, one message after another,
    // and not as the single reply that postAsyncCall() waits for.
    sendAsyncCall(wire, id, 0, args.commit());
    return stream;
}

// Stands apart from awaitReply() because there is no value to return. The reply is still decoded,
// so that an error or failure in it is raised to the awaiting caller.
QCoro::Task<void> awaitEmptyReply(QFuture<QByteArray> reply, bool hasTextError) {
    QByteArray bytes = co_await reply;
    NimbrelLibApiImpl::decodeEmptyReply(bytes, hasTextError);
}

} // namespace

// --- IpcServer -------------------------------------------------------------------

QCoro::Task<IpcServer> IpcServer::bind(const QString &name) { return NimbrelLib::instance().api().ipcServerBind(name); }

NativeHandle &IpcServer::handle() const {
    if (!handle_)
        throw NimbrelStateError(QStringLiteral("Use of an empty IpcServer"));
    return *handle_;
}

QCoro::Task<void> IpcServer::close() {
    // Called for its check alone: an empty IpcServer throws here, before its null api_ would be
    // dereferenced. events(), send(), readOnCaller() and pump() begin the same way.
    handle();
    return api_->ipcServerClose(*this);
}

std::shared_ptr<NativeStream<IpcEvent>> IpcServer::events() {
    handle();
    return api_->ipcServerEvents(*this);
}

void IpcServer::send(const QByteArray &data) {
    handle();
    api_->ipcServerSend(*this, data);
}

int IpcServer::readOnCaller() {
    handle();
    return api_->ipcServerReadOnCaller(*this);
}

int IpcServer::pump() {
    handle();
    return api_->ipcServerPump(*this);
}

// Does nothing on an empty IpcServer, unlike the operations above. Copies share one NativeHandle,
// so disposing one copy makes the others report isDisposed() as well.
void IpcServer::dispose() {
    if (handle_)
        handle_->dispose();
}

// An empty IpcServer counts as disposed, so this can be asked without risking the exception that
// handle() throws.
bool IpcServer::isDisposed() const { return !handle_ || handle_->isDisposed(); }

std::uint64_t IpcServer::address() const { return handle().address(); }

std::int32_t IpcServer::externalSize() const { return handle().externalSize(); }

// --- encoders and decoders --------------------------------------------------------

NimbrelBytes NimbrelLibApiImpl::encodeText(const QString &text) {
    Writer w;
    codec::writeText(w, text);
    return w.take();
}

// The two texts carry no names or tags, so their order is the only thing that tells the script
// from the configuration.
NimbrelBytes NimbrelLibApiImpl::encodeScriptArgs(const QString &script, const QString &config) {
    Writer w;
    codec::writeText(w, script);
    codec::writeText(w, config);
    return w.take();
}

NimbrelBytes NimbrelLibApiImpl::encodeHotKeySpecs(const QList<HotKeySpec> &specs) {
    Writer w;
    // The count goes first and is written even for an empty list, so clearing the hotkeys sends a
    // count of 0 and nothing after it.
    w.count(static_cast<std::size_t>(specs.size()));
    for (const auto &spec : specs)
        codec::writeHotKeySpec(w, spec);
    return w.take();
}

QString NimbrelLibApiImpl::decodeTextReply(const QByteArray &reply) {
    return decodeReply<QString>(
        reply, [](Reader &r) { return codec::readText(r); }, raiseTextError);
}

QList<HotKeyFailure> NimbrelLibApiImpl::decodeHotKeyFailuresReply(const QByteArray &reply) {
    return decodeReply<QList<HotKeyFailure>>(
        reply,
        [](Reader &r) {
            QList<HotKeyFailure> out;
            std::uint32_t n = r.count(8); // an id and a text's length at least
            for (std::uint32_t i = 0; i < n; ++i)
                out.append(codec::readHotKeyFailure(r));
            return out;
        },
        raiseTextError);
}

// With hasTextError false the error decoder is left empty. decodeReplyOutcome() then reports an
// error reply as a NimbrelFailure showing its bytes in hex, where raiseTextError would give a
// NimbrelCallError with the text.
void NimbrelLibApiImpl::decodeEmptyReply(const QByteArray &reply, bool hasTextError) {
    decodeReply<void>(
        reply, [](Reader &) {}, hasTextError ? ErrorDecoder(raiseTextError) : ErrorDecoder());
}

std::pair<std::uint64_t, std::int32_t> NimbrelLibApiImpl::decodeHandleReply(const QByteArray &reply) {
    return decodeReply<std::pair<std::uint64_t, std::int32_t>>(
        reply,
        [](Reader &r) {
            // The reads stand in separate statements because they must happen in wire order,
            // address first; as arguments of make_pair their order would be unspecified.
            std::uint64_t address = r.handleAddress();
            std::int32_t size = r.i32();
            return std::make_pair(address, size);
        },
        raiseTextError);
}

// --- calls ------------------------------------------------------------------------

QCoro::Task<IpcServer> NimbrelLibApiImpl::ipcServerBind(const QString &name) {
    auto reply = issueBridgeCall([&] { return postAsyncCall(*wire_, FunctionId::ipcServerBind, encodeText(name)); });
    // The decoder holds a shared reference to this object, so the API and its wire outlive the
    // wait. The same reference goes into the IpcServer, and the wire into the handle, which needs
    // it later to release the native reference.
    auto self = shared_from_this();
    return awaitReply<IpcServer>(reply, [self](const QByteArray &bytes) {
        auto [address, size] = decodeHandleReply(bytes);
        auto handle = std::make_shared<NativeHandle>(self->wire_, NativeHandleType::ipcServer, address, size);
        return IpcServer(self, handle);
    });
}

// Closing leaves the handle undisposed: the call takes a reference of its own through
// ArgumentWriter, and the one held by the IpcServer stays until dispose() or the last copy goes.
QCoro::Task<void> NimbrelLibApiImpl::ipcServerClose(IpcServer &server) {
    auto reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(server.handle());
        return postAsyncCall(*wire_, FunctionId::ipcServerClose, args.commit());
    });
    return awaitEmptyReply(reply, false);
}

std::shared_ptr<NativeStream<IpcEvent>> NimbrelLibApiImpl::ipcServerEvents(IpcServer &server) {
    return issueBridgeCall([&] {
        return openStream<IpcEvent>(*wire_, FunctionId::ipcServerEvents, &server.handle(),
                                    [](Reader &r) { return codec::readIpcEvent(r); });
    });
}

// Blocks the calling thread until the library has answered. A text error in the reply is thrown
// from here as NimbrelCallError.
void NimbrelLibApiImpl::ipcServerSend(IpcServer &server, const QByteArray &data) {
    QByteArray reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(server.handle());
        codec::writeByteList(args.out(), data);
        return runSyncCall(*wire_, FunctionId::ipcServerSend, args.commit());
    });
    decodeEmptyReply(reply, true);
}

namespace {

// The empty error decoder means that an error reply to these calls surfaces as NimbrelFailure.
int decodeI32Reply(const QByteArray &reply) {
    return decodeReply<int>(reply, [](Reader &r) { return static_cast<int>(r.i32()); }, {});
}

} // namespace

int NimbrelLibApiImpl::ipcServerReadOnCaller(IpcServer &server) {
    QByteArray reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(server.handle());
        return runSyncCall(*wire_, FunctionId::ipcServerReadOnCaller, args.commit());
    });
    return decodeI32Reply(reply);
}

int NimbrelLibApiImpl::ipcServerPump(IpcServer &server) {
    QByteArray reply = issueBridgeCall([&] {
        ArgumentWriter args;
        args.handle(server.handle());
        return runSyncCall(*wire_, FunctionId::ipcServerPump, args.commit());
    });
    return decodeI32Reply(reply);
}

QCoro::Task<QString> NimbrelLibApiImpl::evaluateScript(const QString &script, const QString &config) {
    auto reply = issueBridgeCall(
        [&] { return postAsyncCall(*wire_, FunctionId::evaluateScript, encodeScriptArgs(script, config)); });
    return awaitReply<QString>(reply, &NimbrelLibApiImpl::decodeTextReply);
}

// No handle owns this stream, so nullptr is passed and the sink is the only argument.
std::shared_ptr<NativeStream<quint32>> NimbrelLibApiImpl::hotKeyEvents() {
    return issueBridgeCall([&] {
        return openStream<quint32>(*wire_, FunctionId::hotKeyEvents, nullptr, [](Reader &r) { return r.u32(); });
    });
}

QCoro::Task<QList<HotKeyFailure>> NimbrelLibApiImpl::setHotKeys(const QList<HotKeySpec> &specs) {
    auto reply =
        issueBridgeCall([&] { return postAsyncCall(*wire_, FunctionId::setHotKeys, encodeHotKeySpecs(specs)); });
    return awaitReply<QList<HotKeyFailure>>(reply, &NimbrelLibApiImpl::decodeHotKeyFailuresReply);
}

QCoro::Task<void> NimbrelLibApiImpl::initApp() {
    auto reply = issueBridgeCall([&] { return postAsyncCall(*wire_, FunctionId::initApp, {}); });
    return awaitEmptyReply(reply, false);
}

// --- NimbrelLib ---------------------------------------------------------------------

NimbrelLib &NimbrelLib::instance() {
    static NimbrelLib lib;
    return lib;
}

// A test path, once set, takes precedence. It is read when init() runs, so setting it later has no
// effect on a library already loaded.
QString NimbrelLib::libraryPath() const {
    if (!testPath_.isEmpty())
        return testPath_;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("libnimbrel.so"));
}

NimbrelLibApi &NimbrelLib::api() const { return *sharedApi(); }

std::shared_ptr<NimbrelLibApi> NimbrelLib::sharedApi() const {
    if (!api_)
        throw NimbrelStateError(
            QStringLiteral("The native bridge has not been initialised: NimbrelLib.init must complete first"));
    return api_;
}

QCoro::Task<void> NimbrelLib::init() {
    // initStarted_ covers the time before api_ is set, and api_ the time after it. Both are tested
    // so that a second call is refused in either phase.
    if (api_ || initStarted_)
        throw NimbrelStateError(
            QStringLiteral("NimbrelLib.init was called twice; the native bridge is initialised once"));
    initStarted_ = true;
    std::shared_ptr<NimbrelLibApiImpl> api;
    try {
        QString path = libraryPath();
        auto wire = NimbrelLibWire::fromExternalLibrary(path);
        std::int32_t reported = wire->contentHash();
        // The hash is compared before runtimeInit(), so a library built from other definitions is
        // refused before it receives the post callback or any encoded call.
        if (reported != nimbrel::api::kContentHash)
            throw NimbrelStateError(
                QStringLiteral("Content hash mismatch: the application expects %1 but the native library %2 "
                               "reports %3. The two sides were built from different interface definitions and "
                               "must be rebuilt together.")
                    .arg(nimbrel::api::kContentHash)
                    .arg(path)
                    .arg(reported));
        wire->runtimeInit(&NimbrelPortHub::post);
        // The library's threads stop when the application object goes away.
        NimbrelShutdownFn shutdown = wire->shutdownFunction();
        // Qt runs post routines while the QCoreApplication is being destroyed. The library may
        // return a null shutdown function, in which case nothing is registered.
        if (shutdown)
            qAddPostRoutine(shutdown);
        // Creates the hub here, before initApp() opens the first port, so that it is already bound
        // to the application's thread.
        NimbrelPortHub::instance();
        api = std::make_shared<NimbrelLibApiImpl>(wire);
        api_ = api;
        commonPrint().log(QStringLiteral("Native library loaded from ") + path, LogLevel::debug);
    } catch (...) {
        // A failed load or hash check clears the flag, so init() can be tried again, for instance
        // after setLibraryPathForTesting().
        initStarted_ = false;
        throw;
    }
    // Runs outside the try block: by now api_ is set, so isInitialized() is true while the
    // start-up call is pending, and a failure of that call does not make init() repeatable.
    auto pendingInitApp = api->initApp();
    co_await pendingInitApp;
}

bool isNimbrelLibInitialized() { return NimbrelLib::instance().isInitialized(); }

QCoro::Task<QString> evaluateScript(const QString &script, const QString &config) {
    return NimbrelLib::instance().api().evaluateScript(script, config);
}

QCoro::Task<QList<HotKeyFailure>> setHotKeys(const QList<HotKeySpec> &specs) {
    return NimbrelLib::instance().api().setHotKeys(specs);
}

std::shared_ptr<NativeStream<quint32>> hotKeyEvents() { return NimbrelLib::instance().api().hotKeyEvents(); }

} // namespace veltrin

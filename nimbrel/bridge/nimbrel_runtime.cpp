/*
 * Loads the native library, calls its exports and carries its answers back to the application's
 * objects. Arguments are copied into a buffer that the library allocates; a synchronous call
 * returns its reply at once, while an asynchronous one names a port to which the library later
 * posts. NimbrelPortHub queues posted messages under a mutex and runs their receivers on its own
 * thread, where they complete futures or feed other open ports. NativeHandle and ArgumentWriter
 * keep the native reference counts balanced around these calls, and decodeReplyOutcome() turns the
 * first byte of a reply into a result or an exception.
 */
#include "nimbrel/bridge/nimbrel_runtime.h"

#include <QCoreApplication>
#include <QFile>
#include <QPromise>
#include <QThread>
#include <cstring>
#include <dlfcn.h>

namespace veltrin {

using nimbrel::wire::Outcome;
using nimbrel::wire::Reader;

// These names are part of the export names that increment() and decrement() look up, as well as of
// error messages, so they must match the library's spelling.
QString nativeHandleTypeName(NativeHandleType type) {
    switch (type) {
    case NativeHandleType::ipcServer:
        return QStringLiteral("IpcServer");
    case NativeHandleType::ropeBridge:
        return QStringLiteral("RopeBridge");
    case NativeHandleType::ropeUpload:
        return QStringLiteral("RopeUpload");
    }
    return QStringLiteral("unknown");
}

// --- NimbrelLibWire ---------------------------------------------------------

std::shared_ptr<NimbrelLibWire> NimbrelLibWire::fromExternalLibrary(const QString &path) {
    // The library starts threads of its own, so it stays loaded for the
    // rest of the process (it is never closed).
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW makes unresolved function symbols fail here and not in the middle of a later call.
    // dlerror() can return null, hence the fallback text.
    if (!library) {
        const char *why = ::dlerror();
        throw NimbrelLoadError(QStringLiteral("cannot load the native library %1: %2")
                                   .arg(path, QString::fromLocal8Bit(why ? why : "unknown error")));
    }
    return std::shared_ptr<NimbrelLibWire>(new NimbrelLibWire(library, path));
}

// Looks an export up once and answers later requests from exports_. The mutex lets several threads
// resolve at the same time, and it is released before the caller invokes the function. A failed
// lookup is not stored, so the next request tries again.
void *NimbrelLibWire::resolve(const std::string &name) {
    std::lock_guard lock(mutex_);
    auto found = exports_.find(name);
    if (found != exports_.end())
        return found->second;
    ::dlerror();
    // The dlerror() call before this one discards any older message, so that the text read on
    // failure belongs to this lookup.
    void *symbol = ::dlsym(library_, name.c_str());
    if (!symbol) {
        const char *why = ::dlerror();
        throw NimbrelLoadError(
            QStringLiteral("the native library has no export %1 (%2; library opened from %3)")
                .arg(QString::fromStdString(name), QString::fromLocal8Bit(why ? why : "symbol not found"), path_));
    }
    exports_.emplace(name, symbol);
    return symbol;
}

// As in the wrappers below, the export is resolved on first use, so a missing one shows up as a
// NimbrelLoadError at the call and not at loading. The cast is unchecked: the function type must
// agree with the library's signature.
std::int32_t NimbrelLibWire::contentHash() {
    return reinterpret_cast<NimbrelContentHashFn>(resolve(nimbrel::abi::kContentHash))();
}

void NimbrelLibWire::runtimeInit(NimbrelPostFn post) {
    reinterpret_cast<NimbrelRuntimeInitFn>(resolve(nimbrel::abi::kRuntimeInit))(post);
}

// The export is not the shutdown function itself but a getter for it, hence the second pair of
// parentheses. The result may be null, which NimbrelLib::init() checks.
NimbrelShutdownFn NimbrelLibWire::shutdownFunction() {
    return reinterpret_cast<NimbrelShutdownFunctionFn>(resolve(nimbrel::abi::kShutdownFunction))();
}

std::uint8_t *NimbrelLibWire::bufferNew(std::size_t length) {
    return reinterpret_cast<NimbrelBufferNewFn>(resolve(nimbrel::abi::kBufferNew))(length);
}

void NimbrelLibWire::bufferFree(std::uint8_t *data, std::size_t length) {
    reinterpret_cast<NimbrelBufferFreeFn>(resolve(nimbrel::abi::kBufferFree))(data, length);
}

void NimbrelLibWire::callSync(std::int32_t id, std::uint8_t *args, std::size_t length, std::uint8_t **reply,
                              std::size_t *replyLength) {
    reinterpret_cast<NimbrelCallSyncFn>(resolve(nimbrel::abi::kCallSync))(id, args, length, reply, replyLength);
}

void NimbrelLibWire::callAsync(std::int32_t id, std::int64_t port, std::uint8_t *args, std::size_t length) {
    reinterpret_cast<NimbrelCallAsyncFn>(resolve(nimbrel::abi::kCallAsync))(id, port, args, length);
}

NimbrelRefCountFn NimbrelLibWire::increment(NativeHandleType type) {
    return reinterpret_cast<NimbrelRefCountFn>(
        resolve(nimbrel::abi::kIncrementPrefix + nativeHandleTypeName(type).toStdString()));
}

NimbrelRefCountFn NimbrelLibWire::decrement(NativeHandleType type) {
    return reinterpret_cast<NimbrelRefCountFn>(
        resolve(nimbrel::abi::kDecrementPrefix + nativeHandleTypeName(type).toStdString()));
}

// --- NimbrelPortHub ----------------------------------------------------------

NimbrelPortHub &NimbrelPortHub::instance() {
    // Never destroyed: library threads may post until the runtime shuts down.
    static NimbrelPortHub *hub = [] {
        auto *h = new NimbrelPortHub;
        // Queued hand-overs run in the event loop of the hub's thread. Without an application
        // object the hub stays on the thread that first asked for it.
        if (auto *app = QCoreApplication::instance())
            h->moveToThread(app->thread());
        return h;
    }();
    return *hub;
}

std::int64_t NimbrelPortHub::open(Receiver receiver) {
    std::lock_guard lock(mutex_);
    // Numbers only go up and are not reused, so a late message for a closed port cannot reach the
    // receiver of a newer one.
    std::int64_t port = nextPort_++;
    receivers_.emplace(port, std::move(receiver));
    return port;
}

// Messages already queued for the port stay in posted_ and are dropped by drain() when it finds no
// receiver.
void NimbrelPortHub::close(std::int64_t port) {
    std::lock_guard lock(mutex_);
    receivers_.erase(port);
}

bool NimbrelPortHub::isOpen(std::int64_t port) const {
    std::lock_guard lock(mutex_);
    return receivers_.count(port) != 0;
}

namespace {
// Batches open on this thread; only the hub's thread ever opens one.
thread_local int batchDepth = 0;
} // namespace

// Can be called from any library thread. The bytes are copied before returning, so the caller
// keeps its buffer. True means only that the message was queued; if the port closes before drain()
// reaches it, it is discarded.
bool NimbrelPortHub::post(std::int64_t port, const std::uint8_t *data, std::size_t length) {
    NimbrelPortHub &hub = instance();
    QByteArray message(reinterpret_cast<const char *>(data), static_cast<qsizetype>(length));
    bool queue = false;
    {
        std::lock_guard lock(hub.mutex_);
        if (hub.receivers_.count(port) == 0)
            return false;
        hub.posted_.push_back(Posted{port, std::move(message)});
        // One queued hand-over serves every message posted before it runs.
        if (batchDepth == 0 && !hub.drainQueued_)
            queue = hub.drainQueued_ = true;
    }
    // The decision was made under the lock, but the event is posted outside it. If three messages
    // arrive before the event loop turns, the first queues the hand-over and the other two are
    // merely appended. Inside a Batch on this thread none is queued, because the end of the batch
    // drains.
    if (queue)
        QMetaObject::invokeMethod(
            &hub,
            [] {
                NimbrelPortHub &h = instance();
                {
                    // The flag is cleared before draining. Were it cleared afterwards, a message
                    // posted just after drain() saw an empty queue would find the flag still set
                    // and wait with no hand-over to deliver it.
                    std::lock_guard lock(h.mutex_);
                    h.drainQueued_ = false;
                }
                h.drain();
            },
            Qt::QueuedConnection);
    return true;
}

// Delivers messages one by one in the order they were posted, until the queue is empty. That
// includes messages posted while it runs.
void NimbrelPortHub::drain() {
    for (;;) {
        Posted next;
        Receiver receiver;
        {
            std::lock_guard lock(mutex_);
            if (posted_.empty())
                return;
            next = std::move(posted_.front());
            posted_.pop_front();
            auto found = receivers_.find(next.port);
            if (found == receivers_.end())
                continue;
            // The receiver is copied and then run without the lock, so it may open or close ports,
            // its own included, without deadlocking or destroying itself while running.
            receiver = found->second;
        }
        receiver(next.message);
    }
}

// Must be created on the hub's thread, since the destructor runs receivers directly on the current
// thread. Q_ASSERT checks this in debug builds only.
NimbrelPortHub::Batch::Batch() {
    Q_ASSERT(QThread::currentThread() == instance().thread());
    ++batchDepth;
}

NimbrelPortHub::Batch::~Batch() {
    // Batches nest: with two open, the inner one only lowers the depth from 2 to 1, and the outer
    // one delivers everything collected.
    if (--batchDepth == 0)
        instance().drain();
}

// --- NativeHandle --------------------------------------------------------------

NativeHandle::NativeHandle(std::shared_ptr<NimbrelLibWire> wire, NativeHandleType type, std::uint64_t address,
                           std::int32_t externalSize)
    : wire_(std::move(wire)), type_(type), address_(address), externalSize_(externalSize) {}

NativeHandle::~NativeHandle() { dispose(); }

// Releases the handle's own reference exactly once, however often it is called and from whichever
// thread. The flag is set under the lock, while the library is called after the lock is released.
void NativeHandle::dispose() {
    {
        std::lock_guard lock(mutex_);
        if (disposed_)
            return;
        disposed_ = true;
    }
    wire_->decrement(type_)(reinterpret_cast<const void *>(static_cast<std::uintptr_t>(address_)));
}

bool NativeHandle::isDisposed() const {
    std::lock_guard lock(mutex_);
    return disposed_;
}

// Takes an extra reference for one call, so the native object survives even if the handle is
// disposed while the call is under way. Checking and incrementing happen under one lock; otherwise
// a dispose() in between could free the object first.
std::uint64_t NativeHandle::retainForCall() {
    std::lock_guard lock(mutex_);
    if (disposed_)
        throw NimbrelStateError(QStringLiteral("Use of a disposed %1").arg(nativeHandleTypeName(type_)));
    wire_->increment(type_)(reinterpret_cast<const void *>(static_cast<std::uintptr_t>(address_)));
    return address_;
}

void NativeHandle::releaseUnsent() {
    wire_->decrement(type_)(reinterpret_cast<const void *>(static_cast<std::uintptr_t>(address_)));
}

// --- ArgumentWriter ------------------------------------------------------------

ArgumentWriter::~ArgumentWriter() {
    // Without commit() the arguments never reached the library, so the references taken for them
    // are given back here. After commit() they belong to the call. The handles are kept as plain
    // pointers and must outlive the writer.
    if (!committed_)
        for (auto *h : borrowed_)
            h->releaseUnsent();
}

void ArgumentWriter::handle(NativeHandle &handle) {
    // Retaining comes first: if the handle is disposed this throws, and nothing has been recorded
    // that the destructor would wrongly release.
    std::uint64_t address = handle.retainForCall();
    borrowed_.push_back(&handle);
    writer_.u64(address);
}

void ArgumentWriter::sink(std::int64_t port) {
    // The port travels as decimal text, not as an integer: port 12 is written as the two
    // characters "12".
    QByteArray digits = QByteArray::number(static_cast<qlonglong>(port));
    writer_.bytes(digits.constData(), static_cast<std::size_t>(digits.size()));
}

NimbrelBytes ArgumentWriter::commit() {
    committed_ = true;
    return writer_.take();
}

// --- replies -------------------------------------------------------------------

void raiseTextError(Reader &r) {
    std::string text = r.text();
    throw NimbrelCallError(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void decodeReplyOutcome(const QByteArray &reply, const ErrorDecoder &error, bool allowEnd,
                        const std::function<void(Reader &)> &onSuccess, bool *ended) {
    if (reply.isEmpty())
        throw NimbrelDecodeError(QStringLiteral("empty reply from the native library"));
    // The reader starts after the outcome byte, so a 5-byte reply holding an i32 leaves it the 4
    // bytes of the number.
    Reader r(reinterpret_cast<const std::uint8_t *>(reply.constData()) + 1, static_cast<std::size_t>(reply.size() - 1));
    auto outcome = static_cast<std::uint8_t>(reply.at(0));
    try {
        switch (outcome) {
        case static_cast<std::uint8_t>(Outcome::success):
            onSuccess(r);
            // Bytes left over after the result mean that the two sides disagree about its layout,
            // so they are treated as a decoding error.
            r.expectEnd();
            return;
        case static_cast<std::uint8_t>(Outcome::error):
            if (!error)
                throw NimbrelFailure(QStringLiteral("received an error reply that this call cannot decode: %1")
                                         .arg(QString::fromLatin1(reply.mid(1).toHex(' '))));
            error(r);
            // An error decoder has to throw. Reaching this line means it returned, and the error
            // must not pass for a success.
            throw NimbrelFailure(QStringLiteral("error reply decoder did not raise"));
        case static_cast<std::uint8_t>(Outcome::endOfStream):
            if (!allowEnd)
                throw NimbrelDecodeError(QStringLiteral("end of stream in the reply of a call"));
            if (ended)
                *ended = true;
            return;
        case static_cast<std::uint8_t>(Outcome::failure): {
            std::string text = r.text();
            throw NimbrelFailure(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        default:
            throw NimbrelDecodeError(QStringLiteral("unknown reply outcome %1").arg(outcome));
        }
    } catch (const nimbrel::wire::DecodeError &e) {
        // Translates the codec's exception, whichever branch read too far or met a bad value, so
        // callers see only the bridge's own type.
        throw NimbrelDecodeError(QString::fromStdString(e.what()));
    }
}

namespace {

// The arguments copied into a buffer the library allocates and takes over.
std::uint8_t *libraryBuffer(NimbrelLibWire &wire, const NimbrelBytes &args) {
    std::uint8_t *buffer = wire.bufferNew(args.size());
    // An empty container's data() may be null, which memcpy does not accept even for a length of
    // zero.
    if (!args.empty())
        std::memcpy(buffer, args.data(), args.size());
    return buffer;
}

} // namespace

void sendAsyncCall(NimbrelLibWire &wire, nimbrel::api::FunctionId id, std::int64_t port, const NimbrelBytes &args) {
    wire.callAsync(static_cast<std::int32_t>(id), port, libraryBuffer(wire, args), args.size());
}

QFuture<QByteArray> postAsyncCall(NimbrelLibWire &wire, nimbrel::api::FunctionId id, const NimbrelBytes &args) {
    auto promise = std::make_shared<QPromise<QByteArray>>();
    promise->start();
    QFuture<QByteArray> future = promise->future();
    auto &hub = NimbrelPortHub::instance();
    // The receiver needs its port number, which is known only once open() returns, so both share
    // this variable. It is filled in before the call is sent, and so before a reply can be
    // delivered.
    auto port = std::make_shared<std::int64_t>(0);
    *port = hub.open([promise, port](const QByteArray &reply) {
        // One-shot: the first message closes the port.
        NimbrelPortHub::instance().close(*port);
        promise->addResult(reply);
        promise->finish();
    });
    // Sent last, because the library may post the reply from another thread before this call
    // returns; post() would refuse it if the port were not open yet.
    sendAsyncCall(wire, id, *port, args);
    return future;
}

QByteArray runSyncCall(NimbrelLibWire &wire, nimbrel::api::FunctionId id, const NimbrelBytes &args) {
    std::uint8_t *reply = nullptr;
    std::size_t replyLength = 0;
    wire.callSync(static_cast<std::int32_t>(id), libraryBuffer(wire, args), args.size(), &reply, &replyLength);
    // Copies the reply so that the library's buffer can be returned to the library's own allocator
    // straight away.
    QByteArray bytes(reinterpret_cast<const char *>(reply), static_cast<qsizetype>(replyLength));
    wire.bufferFree(reply, replyLength);
    return bytes;
}

} // namespace veltrin

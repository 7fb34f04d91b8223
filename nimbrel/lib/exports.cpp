// The exported entry points of libnimbrel.so: the content hash, the runtime
// set-up, buffers, the two dispatchers and the per-type reference counts.
#include "nimbrel/api_generated.h"
#include "nimbrel/lib/editor_calls.h"
#include "nimbrel/lib/hotkeys.h"
#include "nimbrel/lib/ipc_server.h"
#include "nimbrel/lib/runtime.h"
#include "nimbrel/lib/script_engine.h"
#include "nimbrel/wire/abi.h"
#include "nimbrel/wire/codec.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Carries calls from a C interface into the library's C++ objects and brings the answers back as
// bytes. A synchronous call decodes its arguments, runs callSync() and writes its reply on the
// calling thread. An asynchronous one copies its arguments and runs callAsync() on one shared
// worker, which posts the reply to the given port; stream set-ups and scripts branch off before
// that. Outside stream set-up, guarded() turns exceptions into error or failure replies. Argument
// buffers are taken over and freed by the call, while reply buffers belong to the caller, who
// returns them through nimbrel_buffer_free().
#define NIMBREL_EXPORT extern "C" __attribute__((visibility("default")))

namespace nimbrel {

namespace {

using api::FunctionId;
using wire::Bytes;
using wire::Outcome;
using wire::Reader;
using wire::Writer;

// Indices 0 to 5, matching Modifier in hotkeys.cpp; a further modifier needs this count, that enum
// and a case in grabLocked() changed together.
constexpr int kHotKeyModifierCount = 6;

std::int64_t sinkPort(Reader &r) {
    std::string text = r.text();
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        throw wire::DecodeError("invalid stream port: " + text);
    // Nineteen digits can still exceed the 64-bit range: 9999999999999999999 passes the check
    // above, and stoll() then raises std::out_of_range.
    return std::stoll(text);
}

// An id listed in kCalls that no dispatcher handles is reported by name; any other number, which
// the unchecked cast from int32 lets through, is reported as a number.
std::string unavailable(FunctionId id) {
    for (const auto &call : api::kCalls)
        if (call.id == id)
            return std::string(call.name) + " is not available in this build of the library";
    return "unknown function id " + std::to_string(static_cast<int>(id));
}

Bytes i32Reply(std::int32_t v) {
    Writer w;
    w.u8(static_cast<std::uint8_t>(Outcome::success));
    w.i32(v);
    return w.take();
}

Bytes callSync(FunctionId id, Reader &args) {
    switch (id) {
    case FunctionId::ipcServerSend: {
        Borrowed<IpcServerObject> server(args.handleAddress());
        std::uint32_t n = args.count(1);
        const std::uint8_t *data = args.rest();
        // send() writes what the socket takes at once and queues an encoded frame for the rest, so
        // `data` need not outlive this call.
        server->send(data, n);
        return successReply();
    }
    case FunctionId::ipcServerReadOnCaller: {
        Borrowed<IpcServerObject> server(args.handleAddress());
        args.expectEnd();
        // From here on the pipe thread no longer reads from the client, so incoming messages
        // arrive only through ipcServerPump, which answers -1 until this call has been made.
        return i32Reply(server->readOnCaller());
    }
    case FunctionId::ipcServerPump: {
        Borrowed<IpcServerObject> server(args.handleAddress());
        args.expectEnd();
        return i32Reply(server->pump());
    }
    default:
        if (auto reply = callEditorSync(id, args))
            return *reply;
        return wire::textReply(Outcome::failure, unavailable(id));
    }
}

// Runs one asynchronous call on the worker; gives the reply for `port`.
Bytes callAsync(FunctionId id, Reader &args) {
    switch (id) {
    case FunctionId::initApp:
        args.expectEnd();
        return successReply();
    case FunctionId::ipcServerBind: {
        std::string name = args.text();
        args.expectEnd();
        // On return the socket is listening and the pipe thread runs; a set-up step that fails
        // raises CallError, which reaches the caller as an error reply.
        IpcServerObject *server = IpcServerObject::bind(name);
        return handleReply(server);
    }
    case FunctionId::ipcServerClose: {
        Borrowed<IpcServerObject> server(args.handleAddress());
        args.expectEnd();
        // Waits for the pipe thread to end, so it can block; here that holds up the worker and not
        // the application's calling thread.
        server->close();
        return successReply();
    }
    case FunctionId::setHotKeys: {
        // A request is at least its id, key and modifier count; a modifier
        // is a 4-byte index.
        std::vector<HotKeyRequest> requests(args.count(12));
        for (auto &request : requests) {
            request.id = args.u32();
            request.key = args.u32();
            request.modifiers.resize(args.count(4));
            for (auto &m : request.modifiers)
                m = args.enumIndex("HotKeyModifier", kHotKeyModifierCount);
        }
        // Checked before setHotKeys(), so a malformed request leaves the registered set as it was.
        args.expectEnd();
        // Single keys that cannot be grabbed are listed inside a success reply; only hotkeys being
        // unavailable altogether raises CallError.
        auto refusals = setHotKeys(requests);
        Writer w;
        w.u8(static_cast<std::uint8_t>(Outcome::success));
        w.count(refusals.size());
        for (const auto &refusal : refusals) {
            w.u32(refusal.id);
            w.text(refusal.message);
        }
        return w.take();
    }
    default:
        if (auto reply = callEditorAsync(id, args))
            return *reply;
        return wire::textReply(Outcome::failure, unavailable(id));
    }
}

// Keeps the two outcomes apart: CallError, raised for a refused operation, gives `error`, and
// other standard exceptions give `failure`. Its handler comes first because handlers are tried in
// order.
template <typename F> Bytes guarded(F &&run) {
    try {
        return run();
    } catch (const CallError &e) {
        return wire::textReply(Outcome::error, e.what());
    } catch (const std::exception &e) {
        return wire::textReply(Outcome::failure, e.what());
    }
}

// Created on first use and never deleted, so no destructor runs at process exit while a job may
// still be using it.
Worker &callWorker() {
    static Worker *w = new Worker;
    return *w;
}

// The post function is cleared first, before the threads that may still try to post are wound down
// one after the other.
void shutdownRuntime() {
    setPostFunction(nullptr);
    callWorker().stop();
    shutdownScripts();
    shutdownHotKeys();
}

// The cast from void is unchecked: `object` must be the address of the RefCounted part of a live
// object. Null is ignored, here and in releaseObject().
void retainObject(const void *object) {
    if (object)
        static_cast<const RefCounted *>(object)->retain();
}

void releaseObject(const void *object) {
    if (object)
        static_cast<const RefCounted *>(object)->release();
}

} // namespace

} // namespace nimbrel

using namespace nimbrel;

NIMBREL_EXPORT std::int32_t nimbrel_content_hash(void) { return api::kContentHash; }

NIMBREL_EXPORT void nimbrel_runtime_init(NimbrelPostFn post) { setPostFunction(post); }

NIMBREL_EXPORT NimbrelShutdownFn nimbrel_runtime_shutdown_function(void) { return &shutdownRuntime; }

NIMBREL_EXPORT std::uint8_t *nimbrel_buffer_new(std::size_t length) {
    // malloc(0) may return null, so one byte is asked for instead and null can only mean that
    // memory ran out.
    return static_cast<std::uint8_t *>(std::malloc(length ? length : 1));
}

NIMBREL_EXPORT void nimbrel_buffer_free(std::uint8_t *data, std::size_t) { std::free(data); }

static std::uint8_t *toBuffer(const Bytes &bytes, std::size_t *length) {
    auto *out = nimbrel_buffer_new(bytes.size());
    // data() of an empty vector may be null, which memcpy() must not be given even for zero bytes.
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
    *length = bytes.size();
    return out;
}

NIMBREL_EXPORT void nimbrel_call_sync(std::int32_t functionId, std::uint8_t *args, std::size_t length,
                                      std::uint8_t **reply, std::size_t *replyLength) {
    Bytes result = guarded([&] {
        Reader r(args, length);
        return callSync(static_cast<FunctionId>(functionId), r);
    });
    // Freed only after the call has run, because the reader works on this buffer in place.
    std::free(args);
    *reply = toBuffer(result, replyLength);
}

NIMBREL_EXPORT void nimbrel_call_async(std::int32_t functionId, std::int64_t port, std::uint8_t *args,
                                       std::size_t length) {
    // The job runs after this function has returned, so it needs its own copy of the arguments.
    Bytes argBytes(args, args + length);
    std::free(args);
    auto id = static_cast<FunctionId>(functionId);

    // Stream set-up: every message goes to the sink port named in the
    // arguments; the call itself has no reply.
    if (id == FunctionId::ipcServerEvents || id == FunctionId::hotKeyEvents) {
        callWorker().submit([id, argBytes = std::move(argBytes)] {
            Reader r(argBytes);
            std::int64_t sink = 0;
            try {
                if (id == FunctionId::ipcServerEvents) {
                    Borrowed<IpcServerObject> server(r.handleAddress());
                    sink = sinkPort(r);
                    r.expectEnd();
                    server->attachEvents(sink);
                } else {
                    sink = sinkPort(r);
                    r.expectEnd();
                    subscribeHotKeyEvents(sink);
                }
            } catch (const std::exception &e) {
                // `sink` stays 0 until sinkPort() has returned, so only later errors, such as
                // surplus argument bytes, have a port to go to.
                if (sink > 0)
                    postToPort(sink, wire::textReply(Outcome::failure, e.what()));
            }
        });
        return;
    }

    // Scripts run on their own thread so a long one holds up nothing else.
    if (id == FunctionId::evaluateScript) {
        // Arguments are decoded on the calling thread. An empty result means the script was
        // started and its callback will post the answer; a non-empty one is an error reply from
        // guarded() and is posted here.
        Bytes reply = guarded([&] {
            Reader r(argBytes);
            std::string script = r.text();
            std::string config = r.text();
            r.expectEnd();
            evaluateScriptAsync(std::move(script), std::move(config), [port](ScriptResult result) {
                postToPort(port, wire::textReply(result.ok ? Outcome::success : Outcome::error, result.text));
            });
            return Bytes{};
        });
        if (!reply.empty())
            postToPort(port, reply);
        return;
    }

    callWorker().submit([id, port, argBytes = std::move(argBytes)] {
        Bytes reply = guarded([&] {
            Reader r(argBytes);
            return callAsync(id, r);
        });
        // Reached after success and after a caught exception alike, so the waiting port gets its
        // one reply either way.
        postToPort(port, reply);
    });
}

// Every handle type is a RefCounted, so they share one pair of functions.
#define NIMBREL_REFCOUNT(Type)                                                                                         \
    NIMBREL_EXPORT void nimbrel_rc_increment_##Type(const void *object) { retainObject(object); }                      \
    NIMBREL_EXPORT void nimbrel_rc_decrement_##Type(const void *object) { releaseObject(object); }

// Each line defines two symbols, here nimbrel_rc_increment_IpcServer and
// nimbrel_rc_decrement_IpcServer; a new handle type needs a line of its own.
NIMBREL_REFCOUNT(IpcServer)
NIMBREL_REFCOUNT(RopeBridge)
NIMBREL_REFCOUNT(RopeUpload)

// Tests shorten the script time limit so a script that never ends is
// interrupted quickly.
NIMBREL_EXPORT void nimbrel_set_script_time_limit_for_testing(std::int64_t milliseconds) {
    setScriptTimeLimit(std::chrono::milliseconds(milliseconds));
}

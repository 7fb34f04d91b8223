/*
 * Pairs calls sent to the core with the answers that come back over the transport binding.
 * `invoke` enters a call in `pending_` under a fresh id, waits for a connection, sends the frame
 * and sleeps until its completer is settled or a deadline passes. Frames go through `onFrame` to
 * `onAnswer`, which takes the entry out and has it settled, or to `onCoreCall`, which passes
 * events on. A lost transport, `close` and the destructor settle the remaining entries through
 * `failAll`.
 */
#include "veltrin/core/core_rpc_client.h"

#include "veltrin/common/logger.h"
#include "veltrin/core/core_events.h"
#include "veltrin/core/spill_files.h"

namespace veltrin {

using core_async::Completer;
using namespace std::chrono;

namespace {

QString kindName(CoreResultKind kind) {
    switch (kind) {
    case CoreResultKind::any:
        return QStringLiteral("any");
    case CoreResultKind::boolean:
        return QStringLiteral("bool");
    case CoreResultKind::integer:
        return QStringLiteral("int");
    case CoreResultKind::text:
        return QStringLiteral("String");
    case CoreResultKind::object:
        return QStringLiteral("Map");
    case CoreResultKind::list:
        return QStringLiteral("List");
    }
    return {};
}

bool matches(const Json &value, CoreResultKind kind) {
    switch (kind) {
    case CoreResultKind::any:
        return true;
    case CoreResultKind::boolean:
        return value.is_boolean();
    case CoreResultKind::integer:
        return value.is_number_integer();
    case CoreResultKind::text:
        return value.is_string();
    case CoreResultKind::object:
        return value.is_object();
    case CoreResultKind::list:
        return value.is_array();
    }
    return false;
}

// The connection wait of a call: opens the gate when connected, fails it
// with the wait's error.
QCoro::Task<void> waitForConnection(DesktopCoreTransportBinding &binding, microseconds limit, Completer<bool> gate) {
    try {
        if (limit.count() <= 0)
            throw CoreTimeoutError(QStringLiteral("No connection within 0ms"));
        co_await binding.waitUntilConnected(limit);
        gate.complete(true);
    } catch (...) {
        gate.fail(std::current_exception());
    }
}

// A call settled by a transport event while it waits for the connection.
QCoro::Task<void> openGateWhenSettled(Completer<std::optional<CoreResult>> call, Completer<bool> gate) {
    // The wait has no limit because settling the call ends it; a call that times out with its
    // entry still in `pending_` is settled by `removePending`. The false is not read: `invoke`
    // looks at the call's completer instead.
    co_await call.waitFor(core_async::kForever);
    gate.complete(false);
}

CoreMethodException clientClosed() {
    return CoreMethodException(QString::fromLatin1(core_error::transportDisconnected),
                               QStringLiteral("Core RPC client is closed"));
}

CoreMethodException unableToSend(CoreMethod method, const QString &details) {
    return CoreMethodException(QString::fromLatin1(core_error::transportError),
                               QStringLiteral("Unable to send ") + wireName(method) + QStringLiteral(" to Core"),
                               Json(details.toStdString()));
}

} // namespace

microseconds CoreRpcClient::hardCapFor(microseconds timeout) {
    // For t = 10 s this is min(30 s, 40 s) = 30 s, and for the default 180 s it is min(540 s, 210
    // s) = 210 s; the two terms meet at 15 s.
    return std::min(timeout * kHardCapFactor, timeout + duration_cast<microseconds>(kHardCapSlack));
}

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding &binding) : binding_(binding) {
    lastAnswer_.start();
    frameSubscription_ = binding_.frames().listen(
        [this](const QByteArray &bytes) { onFrame(bytes); },
        [](std::exception_ptr error) {
            commonPrint().log(QStringLiteral("Transport data stream error: ") + compactError(error), LogLevel::debug);
        });
    eventSubscription_ = binding_.events().listen([this](const DesktopTransportEvent &e) { onTransportEvent(e); });
}

// The flag is cleared before the calls are failed. `invoke` and `resolveSpilled` share ownership
// of it, so they can still read it once the client's memory is gone.
CoreRpcClient::~CoreRpcClient() {
    *alive_ = false;
    frameSubscription_.cancel();
    eventSubscription_.cancel();
    // Calls in flight resume in a later loop step, see the client gone and
    // end with this error without touching it.
    failAll(clientClosed());
}

QCoro::Task<std::optional<CoreResult>> CoreRpcClient::invoke(CoreMethod method, std::optional<Json> arguments,
                                                             std::optional<microseconds> timeout, CoreResultKind kind) {
    if (closing_)
        throw clientClosed();
    // The client may be destroyed while the call waits: after every wait
    // this flag is read before anything of the client is touched.
    const std::shared_ptr<bool> alive = alive_;
    const QString id = QString::number(++counter_);
    Completer<Outcome> completer;
    // Entered before any wait, so a transport failure or `close` reaches the call even while it
    // has not been sent.
    pending_.emplace(id, Pending{completer, method});
    const microseconds t = timeout.value_or(duration_cast<microseconds>(kDefaultTimeout));
    QElapsedTimer clock;
    clock.start();
    auto elapsed = [&clock] { return microseconds(clock.nsecsElapsed() / 1000); };

    bool timedOut = false;
    std::exception_ptr sendFailure;
    try {
        // Wait for the pipe connection (a transport event may settle the
        // call meanwhile). A connected transport needs no wait.
        if (binding_.state() != DesktopTransportState::connected && !completer.isCompleted()) {
            // The connection wait spends the call's own time too: with the default 180 s it lasts
            // at most 10 s, with a time-out of 3 s at most 3 s.
            const microseconds limit = std::min(connectionWait_, t);
            Completer<bool> gate;
            waitForConnection(binding_, limit, gate);
            openGateWhenSettled(completer, gate);
            co_await gate.waitFor(core_async::kForever);
            if (!*alive)
                throw clientClosed();
            try {
                // `take` raises the error the gate was failed with. Only a connection time-out
                // ends the call quietly; other errors go to the outer catch and become
                // `sendFailure`.
                gate.take();
            } catch (const CoreTimeoutError &) {
                timedOut = true;
            }
        }
        if (!timedOut && !completer.isCompleted()) {
            if (elapsed() >= t) {
                timedOut = true;
            } else {
                CoreMethodCall call{id, method, std::move(arguments)};
                binding_.send(encodeCoreMethodCall(call));
                const microseconds hardCap = hardCapFor(t);
                while (!completer.isCompleted()) {
                    const microseconds sinceStart = elapsed();
                    const microseconds sinceAnswer(lastAnswer_.nsecsElapsed() / 1000);
                    // The idle time counts from the later of the call's start and the last answer
                    // to any call, so a busy core keeps slow calls alive up to the hard cap. With
                    // t = 10 s and another call answered at 8 s, the wake-up at 10 s finds 10 -
                    // min(2, 10) = 8 s left and waits on until 18 s.
                    const microseconds idleLeft = t - std::min(sinceAnswer, sinceStart);
                    const microseconds hardLeft = hardCap - sinceStart;
                    const microseconds left = std::min(idleLeft, hardLeft);
                    if (left.count() <= 0) {
                        timedOut = true;
                        break;
                    }
                    co_await completer.waitFor(left);
                    if (!*alive)
                        throw clientClosed();
                }
            }
        }
    } catch (...) {
        sendFailure = std::current_exception();
    }
    if (!*alive) {
        // Its entry went with the client; what waits on the call ends.
        completer.complete(std::nullopt);
        throw clientClosed();
    }

    // Every way out drops the call's entry, so a late answer finds none and
    // is discarded.
    const bool answered = completer.isCompleted() && !timedOut;
    // `answered` has to be read before this line: `removePending` completes an open completer with
    // none, after which a call that failed to send would look answered.
    removePending(id);
    if (answered) {
        // Raises the error from `settle` or `failAll` if the call was failed. This comes before
        // the `sendFailure` check, so a settled call's own outcome wins over a send error.
        Outcome outcome = completer.take();
        // A converted result has a null JSON value, so null means no result only when `converted`
        // is empty too.
        if (!outcome || (outcome->value.is_null() && !outcome->converted))
            co_return std::nullopt;
        if (outcome->converted || matches(outcome->value, kind))
            co_return outcome;
        throw unableToSend(method, QStringLiteral("type '%1' is not a subtype of type '%2'")
                                       .arg(QString::fromUtf8(outcome->value.type_name()), kindName(kind)));
    }
    if (sendFailure) {
        try {
            std::rethrow_exception(sendFailure);
        } catch (const CoreMethodException &) {
            throw;
        } catch (const std::exception &e) {
            throw unableToSend(method, compactError(e));
        }
    }
    // Time-out: never an error by itself.
    commonPrint().log(QStringLiteral("Core method ") + wireName(method) + QStringLiteral(" timed out after ") +
                          QString::number(duration_cast<milliseconds>(elapsed()).count()) + QStringLiteral("ms"),
                      LogLevel::warning);
    co_return std::nullopt;
}

// An entry already taken by `onAnswer` or `failAll` leaves nothing to do. Otherwise the completer
// is copied out before the erase destroys the entry, then settled so that waits on it end.
void CoreRpcClient::removePending(const QString &id) {
    auto it = pending_.find(id);
    if (it == pending_.end())
        return;
    Completer<Outcome> completer = it->second.completer;
    pending_.erase(it);
    completer.complete(std::nullopt);
}

void CoreRpcClient::onFrame(const QByteArray &bytes) {
    if (closing_)
        return;
    try {
        CoreFrame frame = decodeCoreFrame(bytes.constData(), std::size_t(bytes.size()));
        if (auto *call = std::get_if<CoreMethodCall>(&frame))
            onCoreCall(*call);
        else
            onAnswer(std::get<CoreMethodResponse>(std::move(frame)));
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("Failed to parse transport data: ") + compactError(e), LogLevel::error);
    }
}

void CoreRpcClient::onAnswer(CoreMethodResponse response) {
    // Restarted for every response, even one without an id or with an unknown one, since it
    // extends the idle deadline of the calls in flight.
    lastAnswer_.restart();
    std::optional<Pending> entry;
    if (response.id) {
        auto it = pending_.find(*response.id);
        if (it != pending_.end()) {
            entry = it->second;
            pending_.erase(it);
        }
    }
    if (!entry || entry->completer.isCompleted()) {
        discardSpilledResponse(response);
        return;
    }
    if (!response.file) {
        settle(entry->completer, response);
        return;
    }
    resolveSpilled(entry->completer, std::move(response), entry->method);
}

QCoro::Task<void> CoreRpcClient::resolveSpilled(Completer<Outcome> completer, CoreMethodResponse response,
                                                CoreMethod method) {
    auto alive = alive_;
    CoreMethodResponse resolved = co_await resolveSpilledResponse(std::move(response), method);
    if (*alive)
        settle(completer, resolved);
}

void CoreRpcClient::settle(Completer<Outcome> &completer, const CoreMethodResponse &response) {
    if (completer.isCompleted())
        return;
    // An answer read in a pipe step resumes its caller when that step's
    // reading is done; anywhere else in a later loop step.
    if (response.error) {
        completer.failInStep(std::make_exception_ptr(
            CoreMethodException(response.error->code, response.error->message, response.error->details)));
        return;
    }
    // A null answer still makes a non-empty outcome here; `invoke` is what turns it into none.
    completer.completeInStep(CoreResult{response.result, response.converted});
}

void CoreRpcClient::onCoreCall(const CoreMethodCall &call) {
    // The core pushes its events as method calls of its own, and `message` is the one method
    // taken; no reply is sent.
    if (call.method != CoreMethod::message) {
        commonPrint().log(QStringLiteral("Unknown core callback method: ") + wireName(call.method), LogLevel::warning);
        return;
    }
    for (const CoreEvent &event : coreEventsFromData(call.arguments.value_or(Json())))
        coreEventManager().sendEvent(event);
}

void CoreRpcClient::onTransportEvent(const DesktopTransportEvent &event) {
    if (closing_)
        return;
    if (std::holds_alternative<TransportDisconnected>(event)) {
        failAll(CoreMethodException(QString::fromLatin1(core_error::transportDisconnected),
                                    QStringLiteral("Core transport disconnected")));
    } else if (const auto *failed = std::get_if<TransportFailed>(&event)) {
        failAll(CoreMethodException(QString::fromLatin1(core_error::transportError),
                                    QStringLiteral("Core transport failed"), Json(failed->errorText().toStdString())));
    }
}

void CoreRpcClient::failAll(const CoreMethodException &error) {
    // The map is emptied before any call is settled, so code run by a settlement finds none of
    // these entries; the clear is there because a moved-from map has no guaranteed content.
    // IdOrder makes the calls fail in the order they were numbered.
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto &[id, entry] : pending)
        entry.completer.fail(std::make_exception_ptr(error));
}

QCoro::Task<void> CoreRpcClient::close() {
    // `closing_` is already set when the body runs, as its last line relies on, so `invoke` and
    // `onFrame` turn work away from then on. Later calls share the first one's completer.
    Completer<bool> closing = core_async::runOnce(closing_, [this] {
        failAll(clientClosed());
        frameSubscription_.cancel();
        eventSubscription_.cancel();
        closing_->complete(true);
    });
    co_await closing.result();
}

} // namespace veltrin

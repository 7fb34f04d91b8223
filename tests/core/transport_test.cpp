// The transport's state machine. Most cases run on the real pipe; the
// sequences a real server cannot be made to produce on demand (two
// connections in a row, a disconnection without a client, a bind that is
// still running) use a scripted server.
#include "core_fixture.h"

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Takes the pipe's place: tests push events in with raise() or straight through onEvent, and what
// the transport does to the server stays readable in sent and closed.
class ScriptedServer : public CorePipeServer {
public:
    void listen(OnEvent e, OnError, OnDone d) override {
        // Both callbacks are stored before early is replayed, so a handler that reacts to a
        // replayed event finds them in place. The error callback is not kept; failures are raised
        // as events of kind failed.
        onEvent = std::move(e);
        onDone = std::move(d);
        // As the native stream does: what came before the listener is
        // handed to it at once.
        for (const IpcEvent &event : std::exchange(early, {}))
            onEvent(event);
    }
    void cancel() override { onEvent = {}; }
    void send(const QByteArray &bytes) override { sent.append(bytes); }
    QCoro::Task<void> close() override {
        closed = true;
        co_return;
    }
    void raise(IpcEventKind kind, std::optional<quint32> pid = std::nullopt,
               std::optional<QString> message = std::nullopt) {
        if (onEvent)
            onEvent(IpcEvent{kind, pid, QByteArray(), message});
    }

    OnEvent onEvent;
    OnDone onDone;
    QList<IpcEvent> early;
    QList<QByteArray> sent;
    bool closed = false;
};

class TransportTest : public TempHomeTest {
protected:
    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    // Copies share one state: the bind waits on the copy captured below, and a test releases it
    // through this member.
    core_async::Completer<bool> bindGate;

    std::shared_ptr<IpcCoreTransport> scripted(bool holdBind = false) {
        // Captured by value, so the transport keeps the server that was current at this call even
        // if a test puts another one in the member later.
        auto s = server;
        auto gate = bindGate;
        if (!holdBind)
            gate.complete(true);
        return IpcCoreTransport::create(QStringLiteral("scripted"),
                                        [s, gate](const QString &) -> QCoro::Task<std::shared_ptr<CorePipeServer>> {
                                            auto pendingResult = gate.result();
                                            co_await pendingResult;
                                            co_return s;
                                        });
    }
};

TEST_F(TransportTest, ConnectionsAreNumberedAndDisconnectionsMatched) {
    LogCapture logs;
    auto t = scripted();
    QList<DesktopTransportEvent> events;
    auto sub = t->events().listen([&](const DesktopTransportEvent &e) { events.append(e); });
    await(t->open());
    EXPECT_EQ(t->state(), DesktopTransportState::ready);
    server->raise(IpcEventKind::disconnected); // nobody connected: nothing
    server->raise(IpcEventKind::connected, 41u);
    // A second connection with no disconnection in between gets the next number, and the later
    // disconnection is matched to 2, the current one, not to 1.
    server->raise(IpcEventKind::connected);
    EXPECT_EQ(t->state(), DesktopTransportState::connected);
    server->raise(IpcEventKind::disconnected, std::nullopt, QStringLiteral("reset by peer"));
    EXPECT_EQ(t->state(), DesktopTransportState::ready);
    drainEvents();
    // Ready, two connections and one disconnection. The disconnection raised before anyone
    // connected left no event.
    ASSERT_EQ(events.size(), 4);
    EXPECT_TRUE(std::holds_alternative<TransportReady>(events[0]));
    EXPECT_EQ(std::get<TransportConnected>(events[1]).generation, 1);
    EXPECT_EQ(std::get<TransportConnected>(events[1]).peerPid, std::optional<quint32>(41u));
    EXPECT_EQ(std::get<TransportConnected>(events[2]).generation, 2);
    EXPECT_FALSE(std::get<TransportConnected>(events[2]).peerPid);
    EXPECT_EQ(std::get<TransportDisconnected>(events[3]).generation, 2);
    EXPECT_EQ(std::get<TransportDisconnected>(events[3]).error,
              std::optional<QString>(QStringLiteral("IPC error: reset by peer")));
    EXPECT_TRUE(logs.contains(QStringLiteral("IPC Connected: 41")));
    EXPECT_TRUE(logs.contains(QStringLiteral("IPC Disconnected: reset by peer"), LogLevel::warning));
    bool bare = false;
    // Compares the whole payload, because a search for the text would also be met by "IPC
    // Connected: 41". The connection without a pid has to be logged without the colon.
    for (const Log &l : logs.records())
        bare |= l.payload == QStringLiteral("[APP] IPC Connected");
    EXPECT_TRUE(bare);
    await(t->close());
}

// Server events go to listeners in the step they arrive in, but never ahead
// of an event of either stream still waiting for its step: the order across
// events and frames is the order things happened in, and the binding's
// listeners see each frame after the transport's own listeners.
TEST_F(TransportTest, EventsAndFramesKeepOneOrderThroughTheBinding) {
    // Replayed from within listen(), so both arrive while open() is still running, yet "ready" has
    // to come out first.
    server->early = {IpcEvent{IpcEventKind::connected, 7u, {}, std::nullopt},
                     IpcEvent{IpcEventKind::message, std::nullopt, QByteArray("a"), std::nullopt}};
    DesktopCoreTransportBinding binding(scripted());
    QStringList seen;
    auto se = binding.events().listen([&](const DesktopTransportEvent &e) {
        seen.append(std::holds_alternative<TransportReady>(e)       ? QStringLiteral("ready")
                    : std::holds_alternative<TransportConnected>(e) ? QStringLiteral("connected")
                                                                    : QStringLiteral("other"));
    });
    auto sf = binding.frames().listen([&](const QByteArray &f) { seen.append(QString::fromUtf8(f)); });
    auto direct = binding.current()->frames().listen(
        [&](const QByteArray &f) { seen.append(QStringLiteral("direct ") + QString::fromUtf8(f)); });
    await(binding.open());
    drainEvents();
    auto frame = [&](const char *data) {
        server->onEvent(IpcEvent{IpcEventKind::message, std::nullopt, QByteArray(data), std::nullopt});
    };
    frame("b");
    // This waiting event holds back the binding's delivery of frame c but not the transport's own
    // listener, hence "direct c", "ready", "c" in the expected order.
    binding.events().add(TransportReady{}); // one of the binding's own, still waiting
    frame("c");
    drainEvents();
    // No drain follows: with nothing waiting, a frame has to reach both listeners before onEvent
    // returns.
    frame("d");
    EXPECT_EQ(seen, QStringList({"ready", "connected", "direct a", "a", "direct b", "b", "direct c", "ready", "c",
                                 "direct d", "d"}));
}

TEST_F(TransportTest, AFailureSticksAndEverythingFailsWithIt) {
    auto t = scripted();
    await(t->open());
    server->raise(IpcEventKind::failed, std::nullopt, QStringLiteral("accept failed"));
    EXPECT_EQ(t->state(), DesktopTransportState::failed);
    // The first attempt opens again and the second waits for a connection; both have to give the
    // stored failure, not a new bind or a timeout.
    for (auto attempt : {0, 1}) {
        try {
            if (attempt == 0)
                await(t->open());
            else
                await(t->waitUntilConnected(1s));
            ADD_FAILURE();
        } catch (const CoreStateError &e) {
            EXPECT_EQ(e.message(), "IPC error: accept failed");
        }
    }
    server->raise(IpcEventKind::connected, 1u); // ignored once failed
    EXPECT_EQ(t->state(), DesktopTransportState::failed);
    await(t->close());
    // Closing also works on a failed transport and replaces that state; from then on open and send
    // throw.
    EXPECT_EQ(t->state(), DesktopTransportState::closed);
    EXPECT_THROW(await(t->open()), CoreStateError);
    EXPECT_THROW(t->send("x"), CoreStateError);
}

TEST_F(TransportTest, EndOfTheServerStreamFailsTheTransport) {
    auto t = scripted();
    await(t->open());
    // The stream ends without an error event, and that alone counts as a failure.
    server->onDone();
    EXPECT_EQ(t->state(), DesktopTransportState::failed);
    EXPECT_THROW(await(t->open()), CoreStateError);
}

TEST_F(TransportTest, CloseDuringBindClosesTheNewServer) {
    auto t = scripted(true);
    std::optional<QString> openError;
    // Catches the error inside the coroutine, so the pending open can be left running while the
    // test closes the transport, and the outcome is read from openError later.
    auto open = [&]() -> QCoro::Task<void> {
        try {
            auto pendingOpen = t->open();
            co_await pendingOpen;
        } catch (const CoreStateError &e) {
            openError = e.message();
        }
    };
    // The task starts right away and stops at the gate, which is not yet complete, so the state is
    // starting when it is read.
    auto opening = open();
    EXPECT_EQ(t->state(), DesktopTransportState::starting);
    // Returns while the bind is still held. When the gate opens afterwards, the server arrives at
    // a transport already closed, which has to close it and fail the open, since no caller would
    // receive that server.
    await(t->close());
    bindGate.complete(true);
    ASSERT_TRUE(spinUntil([&] { return openError.has_value(); }));
    EXPECT_EQ(*openError, "IPC transport is closed");
    EXPECT_TRUE(server->closed);
    EXPECT_EQ(t->state(), DesktopTransportState::closed);
}

TEST_F(TransportTest, SendBeforeOpenIsRefused) {
    auto t = scripted();
    try {
        t->send("x");
        ADD_FAILURE();
    } catch (const CoreStateError &e) {
        EXPECT_EQ(e.message(), "IPC transport is not open");
    }
}

TEST_F(TransportTest, WaitingForAConnectionTimesOut) {
    auto t = scripted();
    await(t->open());
    EXPECT_THROW(await(t->waitUntilConnected(50ms)), CoreTimeoutError);
}

TEST_F(TransportTest, ReplacingAConnectedTransportFailsItOnceAndStopsItsEvents) {
    auto first = scripted();
    DesktopCoreTransportBinding binding(first);
    QList<DesktopTransportEvent> events;
    QList<QByteArray> frames;
    auto se = binding.events().listen([&](const DesktopTransportEvent &e) { events.append(e); });
    auto sf = binding.frames().listen([&](const QByteArray &f) { frames.append(f); });
    await(binding.open());
    server->raise(IpcEventKind::connected, 7u);
    drainEvents();
    // Kept because the member is about to be replaced; the new server has to be in place before
    // scripted() captures it.
    auto oldServer = server;
    server = std::make_shared<ScriptedServer>();
    await(binding.replace(scripted()));
    EXPECT_TRUE(oldServer->closed);
    oldServer->onEvent = {}; // cancelled
    drainEvents();
    int failures = 0;
    for (const auto &e : events)
        if (const auto *f = std::get_if<TransportFailed>(&e)) {
            ++failures;
            EXPECT_EQ(f->errorText(), "Connected IPC transport was replaced");
        }
    EXPECT_EQ(failures, 1);
    // The replacement is installed unopened, so the binding needs another open() before frames
    // flow again.
    EXPECT_EQ(binding.state(), DesktopTransportState::idle);
    await(binding.open());
    server->onEvent(IpcEvent{IpcEventKind::message, std::nullopt, "frame", std::nullopt});
    drainEvents();
    EXPECT_EQ(frames, QList<QByteArray>({"frame"}));
    await(binding.close());
    // Closing the binding is final: even a fresh transport is refused.
    EXPECT_THROW(await(binding.replace(scripted())), CoreStateError);
}

} // namespace

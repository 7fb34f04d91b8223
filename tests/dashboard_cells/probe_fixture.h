#pragma once

// A state container over a controller that talks to the stand-in core
// through the real pipe, and a clock the test advances by hand. The
// stand-in writes every call it receives to a log the tests read back.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/stand_in.h"
#include "tests/support/stand_in_calls.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/json.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_rpc_client.h"
#include "veltrin/core/core_transport.h"
#include "veltrin/core/rpc_core_handler.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/probe_cells.h"
#include "veltrin/state/route_tracker.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/state_clock.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <memory>

namespace veltrin::test {

// Opens the process's one store in a home that outlives the tests (each
// test's own home is removed after it).
inline void useSuiteStore();

// Timers fire only when the test advances the clock, in due order.
class ManualClock : public StateClock {
public:
    explicit ManualClock(DateTime start) : now_(start) {}

    DateTime now() const override { return now_; }
    std::unique_ptr<StateTimer> start(std::chrono::milliseconds delay, std::function<void()> fire) override {
        // Due times are in microseconds, hence the factor 1000: a 300 ms delay is due 300,000
        // after now. The sequence number decides between timers due at the same moment, so the one
        // started first fires first.
        auto armed = std::make_shared<Armed>(
            Armed{now_.microsecondsSinceEpoch() + delay.count() * 1000, seq_++, std::move(fire), false});
        timers_.push_back(armed);
        return std::make_unique<Handle>(armed);
    }

    // Moves time forward, firing every due timer at its moment and letting
    // the event loop run after each.
    void advance(std::chrono::milliseconds by) {
        const qint64 target = now_.microsecondsSinceEpoch() + by.count() * 1000;
        // The list is searched afresh on each pass because a callback may start or cancel timers.
        // A timer it starts fires in the same call if it is due by the target: advancing 5 s over
        // a 1 s timer that starts a 2 s one fires both, at 1 s and at 3 s.
        for (;;) {
            std::erase_if(timers_, [](const auto &t) { return t->cancelled; });
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const auto &a, const auto &b) {
                return a->due != b->due ? a->due < b->due : a->seq < b->seq;
            });
            if (next == timers_.end() || (*next)->due > target)
                break;
            std::shared_ptr<Armed> due = *next;
            // Taken out before it fires, since the callback may add timers and so invalidate the
            // iterator; the local shared pointer keeps the entry alive.
            timers_.erase(next);
            // The callback sees its own due moment as now, not the target. The maximum keeps time
            // from running backwards if a timer was started with a negative delay.
            now_ = DateTime::fromMicrosecondsSinceEpoch(std::max(due->due, now_.microsecondsSinceEpoch()), true);
            due->cancelled = true;
            std::function<void()> fire = due->fire;
            fire();
            drainEvents();
        }
        // Time lands exactly on the target even when nothing fired, so steps add up: 999 ms and
        // then 1 ms make one full second.
        now_ = DateTime::fromMicrosecondsSinceEpoch(target, true);
        drainEvents();
    }
    // Cancelled entries stay in the list until the next advance, so they are filtered out here.
    int armed() const {
        return int(std::count_if(timers_.begin(), timers_.end(), [](const auto &t) { return !t->cancelled; }));
    }

private:
    struct Armed {
        qint64 due;
        quint64 seq;
        std::function<void()> fire;
        bool cancelled;
    };
    // The caller's side of a timer. It shares the entry with the clock, so cancelling just sets a
    // flag that advance() acts on. Destroying the handle cancels too, so a cell has to keep it for
    // as long as the timer should be able to fire.
    class Handle : public StateTimer {
    public:
        explicit Handle(std::shared_ptr<Armed> armed) : armed_(std::move(armed)) {}
        ~Handle() override { cancel(); }
        void cancel() override { armed_->cancelled = true; }

    private:
        std::shared_ptr<Armed> armed_;
    };

    DateTime now_;
    quint64 seq_ = 0;
    std::vector<std::shared_ptr<Armed>> timers_;
};

class ProbeTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // The library is set up once per process, so later tests skip this.
        if (!isNimbrelLibInitialized())
            await(NimbrelLib::instance().init());
        logs = std::make_unique<LogCapture>();
        callLog_ = root() + QStringLiteral("/calls.jsonl");
        // Set before start() launches the process, so that the child can inherit it.
        qputenv("VELTRIN_STAND_IN_CALL_LOG", callLog_.toUtf8());
        pipe_ = freshPipeName();
        binding_ = std::make_unique<DesktopCoreTransportBinding>(IpcCoreTransport::create(pipe_));
        await(binding_->open());
        client_ = std::make_unique<CoreRpcClient>(*binding_);
        handler_ = std::make_unique<RpcCoreHandler>(*client_);
        core_ = std::make_unique<CoreController>(*handler_);
        clock = std::make_shared<ManualClock>(DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000LL, true));
    }

    // The container goes first because its cells hold a raw pointer to the controller owned here.
    // The client is closed before the process is killed, and the binding after it. The null checks
    // let this run after a SetUp that stopped half way.
    void TearDown() override {
        container.reset();
        drainEvents();
        if (client_)
            await(client_->close());
        client_.reset();
        if (process_) {
            process_->kill();
            process_->waitForFinished(3000);
        }
        if (binding_)
            await(binding_->close());
        binding_.reset();
        drainEvents();
        logs.reset();
        qunsetenv("VELTRIN_STAND_IN_CALL_LOG");
        TempHomeTest::TearDown();
    }

    // Starts the stand-in core with the scenario, waits for its connection
    // and makes the container: visible, initialised, core connected, proxy
    // running (unless told otherwise).
    void start(const QByteArray &scenario = "{}", bool running = true) {
        process_ = std::make_unique<QProcess>();
        startStandInCore(*process_, pipe_, writeFile(QStringLiteral("scenario.json"), scenario));
        ASSERT_TRUE(process_->waitForStarted(5000));
        await(binding_->waitUntilConnected(std::chrono::seconds(10)));
        std::vector<CellOverride> seeds = {
            stateClockProvider.overrideWithValue(clock), coreHandlerProvider.overrideWithValue(core_.get()),
            appVisibleProvider.overrideWithValue(true), initProvider.overrideWithValue(true),
            coreStatusProvider.overrideWithValue(CoreStatus::connected)};
        // With no run time seeded the proxy counts as stopped, and route().proxied starts out
        // false.
        if (running)
            seeds.push_back(runTimeProvider.overrideWithValue(std::optional<qint64>(1)));
        container = std::make_unique<StateContainer>(seeds);
    }

    std::shared_ptr<RouteTracker> tracker() { return container->controller(routeTrackerProvider); }
    RouteState route() { return container->read(routeTrackerProvider); }
    template <typename V> void set(const NotifierCell<ValueNotifier<V>> &h, V v) {
        container->controller(h)->setValue(std::move(v));
    }

    // Every call of `method` the stand-in received, in order (arguments).
    QList<Json> sent(const char *method) const {
        QList<Json> arguments;
        for (const Json &call : standInCalls(callLog_, QString::fromUtf8(method)))
            arguments.append(call["arguments"]);
        return arguments;
    }
    // Reads the log again on each call, which is what makes it usable as a spinUntil condition.
    int count(const char *method) const { return int(sent(method).size()); }

    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<StateContainer> container;
    std::unique_ptr<LogCapture> logs;

private:
    QString callLog_;
    QString pipe_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    std::unique_ptr<CoreRpcClient> client_;
    std::unique_ptr<RpcCoreHandler> handler_;
    std::unique_ptr<CoreController> core_;
    std::unique_ptr<QProcess> process_;
};

} // namespace veltrin::test

#include "veltrin/common/app_path.h"
#include "veltrin/database/database.h"

#include <QTemporaryDir>

inline void veltrin::test::useSuiteStore() {
    static QTemporaryDir home;
    static bool opened = false;
    if (opened)
        return;
    opened = true;
    installAppPathBelowForTesting(home.path());
    // An empty transaction is enough to make the store open, and it has to happen while the path
    // still points at the lasting home.
    await(database().transaction([](DbConnection &) {}));
    installAppPathForTesting(nullptr);
}

#include "managers_fixture.h"

#include "tests/support/json_text.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/common/json.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/managers/core_manager.h"
#include "veltrin/state/interface_cells.h"

using namespace std::chrono_literals;

namespace veltrin::test {
namespace {

// Short enough for a message window or a quiet period to end within a test; the burst test sets
// its own values because it needs a long quiet period.
const CoreManager::Timings kShortTimings{.messageWindow = 300ms, .groupsQuiet = 50ms};

// Callers drain or poll after sending and do not count on the handlers having run when this
// returns.
void send(CoreEventType type, Json data) { coreEventManager().sendEvent(CoreEvent({.type = type, .data = data})); }

Json logLine(const QString &level, const QString &text) {
    return Json{
        {"LogLevel", level.toStdString()}, {"Payload", text.toStdString()}, {"dateTime", "2024-01-01 00:00:00"}};
}

// Only the id varies. Upload and download start at 0, so other values seen later must come from a
// traffic event.
Json request(const std::string &id) {
    // The braces around DIRECT make a list of one chain entry, not a plain string.
    return Json{{"id", id},
                {"metadata",
                 {{"network", "tcp"},
                  {"type", "HTTPS"},
                  {"sourceIP", "127.0.0.1"},
                  {"destinationIP", "93.184.216.1"},
                  {"sourcePort", "40000"},
                  {"destinationPort", "443"},
                  {"host", "host.example.test"}}},
                {"upload", 0},
                {"download", 0},
                {"start", "2024-01-01T00:00:00.000000000Z"},
                {"chains", {"DIRECT"}},
                {"rule", "MATCH"},
                {"rulePayload", ""}};
}

TEST_F(ManagersTest, CoreEventBurstsFillTheirCellsAndShowOneMessagePerWindow) {
    makeContainer();
    // The group refresh stays pending for the whole test.
    CoreManager manager(*container, coreEventManager(), {.messageWindow = 300ms, .groupsQuiet = 5000ms});

    // All ten errors are meant to fall into one 300 ms window: the first is shown and opens the
    // window, the other nine are only logged.
    for (int i = 1; i <= 10; ++i)
        send(CoreEventType::log, logLine(QStringLiteral("error"), QStringLiteral("core error %1").arg(i)));
    send(CoreEventType::request, request("r1"));
    send(CoreEventType::request, request("r2"));
    // Traffic finds its request by id and the fractions are cut off, not rounded: 12.7 becomes 12
    // and 34.2 becomes 34.
    send(CoreEventType::requestTraffic, Json::array({Json{{"id", "r1"}, {"upload", 12.7}, {"download", 34.2}}}));
    for (const char *domain : {"a.example.test", "b.example.test"})
        send(CoreEventType::dns, Json{{"domain", domain}, {"type", "A"}, {"time", "2024-01-01T00:00:00Z"}});
    // The same loop reported twice gives one message. It appears although an error has just been
    // shown, so the window of the log errors does not hold it back.
    send(CoreEventType::dialerLoop, Json("Chain"));
    send(CoreEventType::dialerLoop, Json("Chain"));
    send(CoreEventType::delay, Json{{"name", "Proxy A"}, {"url", "https://probe.example.test"}, {"value", 120}});
    drainEvents();

    EXPECT_EQ(container->read(logsProvider).size(), 10);
    EXPECT_EQ(container->read(requestCountProvider), 2);
    const FixedList<TrackerInfo> requests = container->read(requestsProvider);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].upload(), 12);
    EXPECT_EQ(requests[0].download(), 34);
    EXPECT_EQ(container->read(dnsQueryCountProvider), 2);
    EXPECT_EQ(container->read(dnsQueriesProvider).size(), 2);
    EXPECT_EQ(presenter->notices,
              QStringList({QStringLiteral("core error 1"),
                           QStringLiteral("Dialing through Chain leads back to the proxy that uses it, so the "
                                          "connection was stopped")}));
    EXPECT_EQ(presenter->levels, QList<MessageLevel>({MessageLevel::error, MessageLevel::error}));
    // The delay result may reach its cell later than the drained events do, so it is polled for.
    ASSERT_TRUE(spinUntil([&] { return !container->read(delayDataSourceProvider).isEmpty(); }));
    EXPECT_TRUE(debouncer().isPending(TaskTag(QStringLiteral("updateDelay"))));
    debouncer().cancel(TaskTag(QStringLiteral("updateDelay")));

    // Lines below error never show; after the window the next error does.
    send(CoreEventType::log, logLine(QStringLiteral("warning"), QStringLiteral("only logged")));
    // Waiting for the throttle itself to end, instead of sleeping 300 ms, ties the next error to
    // the real end of the window.
    ASSERT_TRUE(spinUntil([] { return !throttler().isRunning(TaskTag(QStringLiteral("coreErrorNotifier"))); }));
    send(CoreEventType::log, logLine(QStringLiteral("error"), QStringLiteral("core error later")));
    drainEvents();
    EXPECT_EQ(presenter->notices.size(), 3);
    EXPECT_EQ(presenter->notices.last(), QStringLiteral("core error later"));
    // Ten errors, one warning and the late error: the window and the level filter limit messages,
    // not the log.
    EXPECT_EQ(container->read(logsProvider).size(), 12);
}

TEST_F(ManagersTest, CoreCrashesRestartTheCoreOnlyWhileConnectedAndTwoInARowLeaveItDown) {
    makeContainer(R"({"methods": {"clearDnsCache": {"action": "crash", "message": "stand-in crashed"}}})");
    auto core = container->controller(coreActionProvider);
    await(core->startCore());
    ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    QDateTime now = QDateTime::currentDateTime();
    // The action reads this hand-moved clock, so how long the core has stayed up does not depend
    // on the speed of the machine.
    core->setClockForTesting([&now] { return now; });
    bool foreground = false;
    CoreManager manager(*container, coreEventManager(), kShortTimings);
    manager.setForegroundCheck([&foreground] { return foreground; });
    // The call can fail because the core dies under it. The exception is dropped, since the
    // outcome is judged by the launches, the status and the log.
    auto crash = [&] {
        try {
            await(standIn->controller->clearDnsCache());
        } catch (...) {
        }
    };
    // Launches include the first start, so 2 means one restart. The count alone could rise before
    // the restart is done, so the running flag and the status must agree too.
    auto settled = [&](int launches) {
        return spinUntil([&] {
            return standIn->launcher->launches == launches && !core->restartRunning() &&
                   container->read(coreStatusProvider) == CoreStatus::connected;
        });
    };

    // Not connected: the crash is not ours to handle.
    container->controller(coreStatusProvider)->setValue(CoreStatus::connecting);
    send(CoreEventType::crash, Json("ignored crash"));
    drainEvents();
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(standIn->launcher->launches, 1);
    // Without this the real crash that follows would be ignored as well.
    container->controller(coreStatusProvider)->setValue(CoreStatus::connected);

    // In the background: restarted without a message.
    crash();
    ASSERT_TRUE(settled(2));
    const QString crashText = QStringLiteral("panic: stand-in crashed");
    EXPECT_FALSE(presenter->notices.contains(crashText));
    EXPECT_TRUE(
        logs->contains(QStringLiteral("Core is down, restarting it: panic: stand-in crashed"), LogLevel::warning));

    // In the foreground, 2 s after the restart: shown, and one more in the row.
    foreground = true;
    now = now.addSecs(2);
    crash();
    ASSERT_TRUE(settled(3));
    EXPECT_EQ(presenter->notices.count(crashText), 1);
    // Again only 2 s of uptime, below the 5 s that would end the row. Two restarts are already
    // used up, so this crash leaves the core down.
    now = now.addSecs(2);
    crash();
    ASSERT_TRUE(spinUntil([&] {
        return logs->contains(QStringLiteral("2 restarts in a row did not keep the Core up for 5s, leaving it down: "
                                             "panic: stand-in crashed"),
                              LogLevel::error);
    }));
    // Gives an unwanted fourth launch time to show itself. The three launches are the first start
    // and two restarts.
    spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(standIn->launcher->launches, 3);
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::disconnected);
}

TEST_F(ManagersTest, LogStreamStartsOnlyOnceTheCoreIsConnectedAndCoreReportsReachTheirCells) {
    makeContainer(R"({"logLines": 3})");
    CoreManager manager(*container, coreEventManager(), kShortTimings);
    container->controller(appSettingProvider)->update([](AppSettingProps p) { return p.copyWith({.openLogs = true}); });
    // The condition is never true, so this just runs the event loop for 100 ms, long enough for a
    // stream started too early to leave lines.
    spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(container->read(logsProvider).size(), 0);

    await(container->controller(coreActionProvider)->startCore());
    ASSERT_TRUE(spinUntil([&] { return container->read(logsProvider).size() == 3; }));
    EXPECT_EQ(container->read(logsProvider)[0].payload, QStringLiteral("stand-in log line 1"));

    // A loaded provider is fetched again from the core and replaces its entry.
    auto providers = container->controller(providersProvider);
    await(providers->syncProviders([this] { return standIn->controller->getExternalProviders(); }));
    ASSERT_EQ(container->read(providersProvider).size(), 2);
    // The list is cut to one entry with its count set to 0, so the 12 awaited below can only come
    // from a new fetch.
    providers->setValue({container->read(providersProvider)[0].copyWith({.count = 0})});
    send(CoreEventType::loaded, Json("rules-ads"));
    ASSERT_TRUE(spinUntil([&] { return container->read(providersProvider).constFirst().count() == 12; }));

    // A geodata update the core runs is a running update while it lasts.
    send(CoreEventType::geoUpdate, Json{{"type", "GEOIP"}, {"updating", true}});
    ASSERT_TRUE(spinUntil([&] { return container->read(updatingKeysProvider).size() == 1; }));
    // The running mark is taken away by the end report even when the update was skipped.
    send(CoreEventType::geoUpdate, Json{{"type", "GEOIP"}, {"updating", false}, {"skipped", true}});
    ASSERT_TRUE(spinUntil([&] { return container->read(updatingKeysProvider).isEmpty(); }));
}

TEST_F(ManagersTest, SettingsChangesReachTheSetupAction) {
    makeContainer();
    auto setup = container->controller(setupActionProvider);
    CoreManager manager(*container, coreEventManager(), kShortTimings);
    // Whatever the manager's construction has queued is handled first, so it falls into the count
    // taken next and not into the difference.
    drainEvents();
    const qint64 before = setup->setupRequests();

    // The test URL seen at start is not a change; a new one applies again.
    container->controller(appSettingProvider)->update([](AppSettingProps p) {
        return p.copyWith({.testUrl = QStringLiteral("https://probe.example.test/generate_204")});
    });
    drainEvents();
    EXPECT_EQ(setup->setupRequests(), before + 1);
    // The request is counted at once while the apply itself waits in the debouncer. It is
    // cancelled so that it cannot run in the middle of the next step.
    EXPECT_TRUE(debouncer().isPending(TaskTag(QStringLiteral("applyProfile"))));
    debouncer().cancel(TaskTag(QStringLiteral("applyProfile")));

    // A new current profile runs the full setup, which starts the run-time
    // buffers afresh.
    container->controller(initProvider)->setValue(true);
    send(CoreEventType::request, request("r1"));
    drainEvents();
    // The count must be seen at 1 first; otherwise the 0 awaited below could be the value it
    // started with.
    ASSERT_EQ(container->read(requestCountProvider), 1);
    container->controller(currentProfileIdProvider)->setValue(7);
    ASSERT_TRUE(spinUntil([&] { return container->read(requestCountProvider) == 0; }));
}

} // namespace
} // namespace veltrin::test

// Core start, restarts that merge, relaunches and crash recovery against the
// stand-in core as a real process.
#include "actions_fixture.h"
#include "tests/support/state/heard.h"
#include "veltrin/state/clash_config_cell.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/system_cells.h"

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

// Runs core start, restart, relaunch and crash recovery with a real child process, counting
// process launches to tell merged requests from separate ones. Restart tasks are started first and
// awaited later so that requests overlap, and the container's status cell shows where each
// sequence ended. Crash handling is wired up inside its test, where a listener passes each failure
// to the core action. The last two tests use a connected core for the DNS cache and for reading a
// profile's outbounds.
TEST_F(ActionsTest, StartPreparesTheCoreAndRestartsMergeIntoOneWorker) {
    startCore();
    EXPECT_EQ(calls(QStringLiteral("initClash")).size(), 1);
    EXPECT_EQ(globalState().coreVersion, QStringLiteral("v1.19.0-stand-in"));
    EXPECT_EQ(standIn->launcher->launches, 1);

    // Two requests before the worker restores: one core restart; the state
    // is restored by re-applying the profile (the proxy was off).
    auto first = core()->restartCore();
    auto second = core()->restartCore();
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    EXPECT_EQ(standIn->launcher->launches, 2);
    EXPECT_FALSE(core()->restartRunning());
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    EXPECT_GE(calls(QStringLiteral("setupConfig")).size(), 1);

    // A relaunch asked for during a restart restarts the core once more.
    auto third = core()->restartCore();
    // A relaunch joins only a restart that is under way, shown by the returned value. The third
    // restart brings the launches from 2 to 3 and the relaunch to 4; once idle, the same request
    // returns nothing.
    ASSERT_TRUE(core()->requestRelaunch().has_value());
    EXPECT_TRUE(await(std::move(third)));
    EXPECT_EQ(standIn->launcher->launches, 4);
    EXPECT_FALSE(core()->requestRelaunch().has_value());
}

TEST_F(ActionsTest, RestartBringsTheProxyBackOn) {
    startCore();
    container->controller(initProvider)->setValue(true);
    ASSERT_TRUE(await(setup()->setRunning(true, true)));
    EXPECT_TRUE(await(core()->restartCore()));
    // One call comes from switching the proxy on, the second from restoring it after the restart.
    EXPECT_EQ(calls(QStringLiteral("startListener")).size(), 2);
    EXPECT_TRUE(container->read(isStartProvider));
}

TEST_F(ActionsTest, CrashesRestartTheCoreUntilTwoInARowThenItStaysDown) {
    startCore(R"({"methods": {"clearDnsCache": {"action": "crash", "message": "stand-in crashed"}}})");
    QDateTime now = QDateTime::currentDateTime();
    // The clock reads the local variable by reference, so moving `now` forward changes the time
    // between crashes without any real waiting.
    core()->setClockForTesting([&now] { return now; });
    // The status must leave connected before the restart is asked for, or `settled` could take the
    // old connection for the new one. The restart itself is not awaited here, hence the polling
    // below.
    auto crashes = standIn->service->lifecycle().failures().listen([this](const DesktopCoreFailure &failure) {
        container->controller(coreStatusProvider)->setValue(CoreStatus::disconnected);
        core()->restartAfterCrash(CoreService::crashText(failure));
    });
    // The process dies while handling this call, so the request is expected to fail; the exception
    // is dropped because the test follows the launches and the status instead.
    auto crash = [&] {
        try {
            await(standIn->controller->clearDnsCache());
        } catch (...) {
        }
    };
    // The launch count alone rises before the restart has finished, so the worker must also have
    // ended and the status be connected again.
    auto settled = [&](int launches) {
        return spinUntil([&] {
            return standIn->launcher->launches == launches && !core()->restartRunning() &&
                   container->read(coreStatusProvider) == CoreStatus::connected;
        });
    };

    crash();
    ASSERT_TRUE(settled(2));
    EXPECT_TRUE(
        logs->contains(QStringLiteral("Core is down, restarting it: panic: stand-in crashed"), LogLevel::warning));
    // The crashes come 2 s apart, under the 5 s a restarted core must stay up. The first two
    // crashes lead to launches 2 and 3; the third finds two restarts in a row that did not last,
    // and no fourth launch follows.
    now = now.addSecs(2);
    crash();
    ASSERT_TRUE(settled(3));
    now = now.addSecs(2);
    crash();
    const QString gaveUp =
        QStringLiteral("2 restarts in a row did not keep the Core up for 5s, leaving it down: panic: stand-in crashed");
    ASSERT_TRUE(spinUntil([&] { return logs->contains(gaveUp, LogLevel::error); }));
    // The condition is never true, so this just keeps events running for 300 ms, long enough for
    // an unwanted relaunch to show in the count.
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(standIn->launcher->launches, 3);
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::disconnected);

    // A crash long after the last restart starts counting again.
    now = now.addSecs(60);
    // Called directly because no process is left to crash. The 60 s gap is past the 5 s limit, so
    // the earlier failures no longer count and the core is launched again.
    await(core()->restartAfterCrash(QStringLiteral("later crash")));
    EXPECT_EQ(core()->consecutiveCrashes(), 0);
    EXPECT_EQ(standIn->launcher->launches, 4);
    EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
}

TEST_F(ActionsTest, DnsCacheIsClearedOnlyWhileConnected) {
    startCore();
    await(core()->clearDnsCacheOnNetworkChange());
    EXPECT_EQ(calls(QStringLiteral("clearDnsCache")).size(), 1);
    container->controller(coreStatusProvider)->setValue(CoreStatus::connecting);
    await(core()->clearDnsCacheOnNetworkChange());
    // Still one: the call made while connecting never reached the core.
    EXPECT_EQ(calls(QStringLiteral("clearDnsCache")).size(), 1);
}

// A profile's outbounds come from the container's core: the process's own
// controller never started here, so asking it would never answer.
TEST_F(ActionsTest, AProfilesOutboundsComeFromTheContainersCore) {
    startCore();
    putProfiles({fileProfile(7)}, {7});
    Heard<AsyncValue<ClashConfig>> heard(*container, clashConfigProvider(7));
    // The configuration is loaded asynchronously, so the cell is polled until it leaves loading;
    // the check for a value then tells a loaded profile from a failed one.
    ASSERT_TRUE(spinUntil([&] { return !container->read(clashConfigProvider(7)).isLoading(); }));
    const AsyncValue<ClashConfig> config = container->read(clashConfigProvider(7));
    ASSERT_TRUE(config.hasValue());
    QStringList names;
    for (const ProxyGroup &group : config.value().proxyGroups())
        names.append(group.name());
    EXPECT_EQ(names, QStringList({"Proxy", "Auto"}));
    EXPECT_EQ(calls(QStringLiteral("getProfileOutbounds")).size(), 1);
}

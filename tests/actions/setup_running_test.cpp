// The running state, hot settings and the TUN checks of the setup action
// against the stand-in core.
#include "actions_fixture.h"
#include "veltrin/core/core_method.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/system_cells.h"

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

TEST_F(ActionsTest, SwitchingOnAppliesAndListensAndHotSettingsGoAsAnUpdate) {
    startCore();
    container->controller(initProvider)->setValue(true);
    EXPECT_TRUE(await(setup()->setRunning(true, true)));
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
    EXPECT_EQ(calls(QStringLiteral("startListener")).size(), 1);
    // The running state is kept in several places that have to agree: the start cell, the VPN
    // options, which are present only while running, and the preStart flag, which is cleared.
    EXPECT_TRUE(container->read(isStartProvider));
    EXPECT_TRUE(container->read(runningVpnOptionsProvider).has_value());
    EXPECT_FALSE(globalState().preStart);

    // A live setting reaches the core as an update, without a new setup.
    container->controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        // The two fields appear in the update under their core names, mixed-port and allow-lan.
        return patch.copyWith({.mixedPort = 7999, .allowLan = true});
    });
    await(setup()->updateConfig());
    const QList<Json> updates = calls(QStringLiteral("updateConfig"));
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0]["arguments"]["mixed-port"], 7999);
    EXPECT_EQ(updates[0]["arguments"]["allow-lan"], true);
    // The recorded calls add up over the test, so one setupConfig here is still the one from
    // switching on.
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
    // A burst of changes is one debounced update; the core was not restarted.
    setup()->updateConfigDebounce();
    setup()->updateConfigDebounce();
    // One direct update was sent before, so the two debounced requests bring the total to 2.
    // Without the debounce it would reach 3.
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("updateConfig")).size() == 2; }));
    // The condition is never true, so this only runs the event loop for 300 ms and gives a surplus
    // update time to show up before the count is checked again.
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(calls(QStringLiteral("updateConfig")).size(), 2);
    EXPECT_EQ(standIn->launcher->launches, 1);

    EXPECT_TRUE(await(setup()->setRunning(false)));
    EXPECT_EQ(calls(QStringLiteral("stopListener")).size(), 1);
    // The traffic reset may come after setRunning has returned, so it is awaited by polling.
    EXPECT_TRUE(spinUntil([&] { return calls(QStringLiteral("resetTraffic")).size() == 1; }));
    EXPECT_FALSE(container->read(isStartProvider));
    EXPECT_FALSE(container->read(runningVpnOptionsProvider).has_value());
}

TEST_F(ActionsTest, CoreThatRejectsAHotUpdateOrDoesNotConfirmAStopIsReported) {
    // For updateConfig a text as the result is the core's complaint. For stopListener false means
    // that the stop was not confirmed.
    startCore(R"({"methods": {"updateConfig": {"result": "invalid mixed-port"},
                              "stopListener": {"result": false}}})");
    container->controller(initProvider)->setValue(true);
    ASSERT_TRUE(await(setup()->setRunning(true, true)));

    // A rejected update does not throw here. The core's text reaches the user as a notice instead.
    await(setup()->updateConfig());
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("invalid mixed-port")));

    // Code and message are both checked, so the exception is caught by hand, and the failure after
    // the call is reached only when nothing was thrown.
    try {
        await(setup()->setRunning(false));
        ADD_FAILURE() << "a stop the core did not confirm succeeded";
    } catch (const CoreMethodException &error) {
        // An answer of false is reported like a missing one: the code is no_response and the
        // message names the method.
        EXPECT_EQ(error.code(), QStringLiteral("no_response"));
        EXPECT_EQ(error.message(), QStringLiteral("Core did not answer stopListener"));
    }
    // The local state stays off and the traffic was cleared.
    EXPECT_FALSE(container->read(isStartProvider));
    EXPECT_TRUE(spinUntil([&] { return calls(QStringLiteral("resetTraffic")).size() == 1; }));
}

TEST_F(ActionsTest, SwitchingOnBeforeStartUpWaitsAndALaterRequestWins) {
    startCore();
    // Neither task is awaited yet. The first cannot finish while initProvider is false, which
    // leaves room for the second request to overtake it.
    auto on = setup()->setRunning(true);
    auto off = setup()->setRunning(false);
    // Switching off completes while initProvider is still false, so only switching on waits for
    // the start-up.
    EXPECT_TRUE(await(std::move(off)));
    container->controller(initProvider)->setValue(true);
    // The overtaken request still completes with true once it is released, but it starts no
    // listener and leaves the start cell off.
    EXPECT_TRUE(await(std::move(on)));
    EXPECT_TRUE(calls(QStringLiteral("startListener")).isEmpty());
    EXPECT_FALSE(container->read(isStartProvider));
}

TEST_F(ActionsTest, TunAuthorisationOutcomes) {
    struct Case {
        AuthorizeCode code;
        bool tunAfter;
        TunAuthorizationState state;
        QString notice;
        // This counts the first launch too. The check below subtracts 1, so 1 stands for no new
        // launch and 2 for one restart.
        int launches;
    };
    const QList<Case> cases = {
        {AuthorizeCode::none, true, TunAuthorizationState::authorized, {}, 1},
        {AuthorizeCode::error, false, TunAuthorizationState::none,
         QStringLiteral("TUN could not be authorized, so it was turned off."), 1},
        // Installed now: the core restarts instead of applying.
        {AuthorizeCode::success, true, TunAuthorizationState::authorized, {}, 2},
    };
    startCore();
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.code));
        // One core serves all the cases, so launches are compared by difference and not by total.
        const int launchesBefore = standIn->launcher->launches;
        presenter->notices.clear();
        // The first case ends as authorized. Without this reset the next one would start from that
        // state and not from an open question.
        container->controller(authorizedTunEnableProvider)->setValue(TunAuthorizationState::none);
        // TUN has to be switched on anew in each round because the error case leaves it off.
        container->controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
            return patch.copyWith({.tun = patch.tun().copyWith({.enable = true})});
        });
        // The code is copied into the closure, so the authorizer does not depend on the loop
        // variable.
        setup()->setAuthorizer([code = c.code]() -> QCoro::Task<AuthorizeCode> { co_return code; });
        EXPECT_TRUE(await(setup()->applyProfile({.force = true})));
        EXPECT_EQ(container->read(patchClashConfigProvider).tun().enable(), c.tunAfter);
        EXPECT_EQ(container->read(authorizedTunEnableProvider), c.state);
        // An empty text in the table means that no notice at all is shown, not that an empty one
        // is.
        EXPECT_EQ(noticeTexts(), c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        EXPECT_EQ(standIn->launcher->launches - launchesBefore, c.launches - 1);
    }
}

TEST_F(ActionsTest, TunThatFailsToStartIsTurnedOffAndARestartIsOwed) {
    // The core accepts the setup and reports the TUN failure only when asked, so applyProfile
    // below still returns true and the notice is polled for.
    startCore(R"({"methods": {"getTunFailed": {"result": true}}})");
    container->controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        return patch.copyWith({.tun = patch.tun().copyWith({.enable = true})});
    });
    setup()->setAuthorizer([]() -> QCoro::Task<AuthorizeCode> { co_return AuthorizeCode::none; });
    EXPECT_TRUE(await(setup()->applyProfile()));

    const QString failed = QStringLiteral("TUN could not start, so it was turned off.");
    ASSERT_TRUE(spinUntil([&] { return noticeTexts().contains(failed); }));
    EXPECT_FALSE(container->read(patchClashConfigProvider).tun().enable());
    // The authorisation is withdrawn together with the setting, so the next attempt has to ask the
    // authorizer again.
    EXPECT_EQ(container->read(authorizedTunEnableProvider), TunAuthorizationState::none);

    // Switching TUN on again: authorised at once, but the owed restart
    // comes first.
    const int launches = standIn->launcher->launches;
    container->controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        return patch.copyWith({.tun = patch.tun().copyWith({.enable = true})});
    });
    EXPECT_TRUE(await(setup()->applyProfile({.force = true})));
    // The outcome none causes no launch by itself, as the table of outcomes above shows, so the
    // one extra launch is the owed restart.
    EXPECT_EQ(standIn->launcher->launches, launches + 1);
}

TEST_F(ActionsTest, StartUpStatusStartsTheProxyWhenAutoRunIsOn) {
    startCore();
    // The test does not set initProvider: with autoRun on, initStatus gets as far as the listener
    // without it.
    container->controller(appSettingProvider)->update([](AppSettingProps app) {
        return app.copyWith({.autoRun = true});
    });
    await(setup()->initStatus());
    EXPECT_EQ(calls(QStringLiteral("startListener")).size(), 1);
    EXPECT_TRUE(container->read(isStartProvider));
    EXPECT_FALSE(globalState().preStart);
    // Only once per run of the application.
    await(setup()->initStatus());
    // The total covers both calls of initStatus, so the second one applied nothing.
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
}

TEST_F(ActionsTest, GlobalModeMakesGlobalTheCurrentGroup) {
    startCore();
    putProfiles({fileProfile(1)}, {1});
    setCurrent(1);
    setup()->changeMode(Mode::global);
    EXPECT_EQ(container->read(patchClashConfigProvider).mode(), Mode::global);
    // The mode changes at once, but the group is stored in the profile and follows later. The
    // check for an empty list guards the access to the first profile.
    ASSERT_TRUE(spinUntil([&] {
        const QList<Profile> profiles = container->read(profilesProvider);
        return !profiles.isEmpty() && profiles[0].currentGroupName() == QStringLiteral("GLOBAL");
    }));
}

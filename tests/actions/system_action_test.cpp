// The system action's commands and the exit sequence over a recording
// desktop; the close of the core runs against the stand-in core.
#include "actions_fixture.h"
#include "tests/support/test_paths.h"
#include "veltrin/actions/common_action.h"
#include "veltrin/actions/store_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/core/async_support.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/system_cells.h"

#include <QProcess>
#include <QSet>
#include <stdexcept>

namespace veltrin::test {
namespace {

// What the desktop was asked to do, and how its parts misbehave.
struct DesktopRecord {
    // Names of the steps in the order in which they were called. A step that fails or hangs is in
    // the list as well.
    QStringList events;
    // Steps named here throw after they were recorded.
    QSet<QString> failing;
    // Steps named here never finish. This is looked at before failing, so a step in both sets
    // hangs.
    QSet<QString> hanging;
    // What a capture returns. Empty means that the window has no normal geometry to give at the
    // moment, as when it is maximised.
    std::optional<WindowProps> geometry;
    bool captureFails = false;
    bool relaunchFails = false;
    QString clipboard;
    // The outer optional tells whether the tray was updated at all, the inner one whether that
    // update came with a traffic sample. An update without traffic therefore has a value that is
    // itself empty.
    std::optional<std::optional<Traffic>> traySample;
};

// The parameters are taken by value, so a suspended step owns its record and its name even when
// the caller's copies are gone.
QCoro::Task<void> recordedStep(std::shared_ptr<DesktopRecord> record, QString name) {
    // Recording comes first, so that the order of the calls can be checked even for a step that
    // does not succeed.
    record->events.append(name);
    if (record->hanging.contains(name)) {
        // Nothing completes this completer and the wait has no time limit, so the task stays
        // suspended at this point for good.
        const core_async::Completer<bool> never;
        auto pendingWaitFor = never.waitFor(core_async::kForever);
        co_await pendingWaitFor;
    }
    if (record->failing.contains(name))
        throw std::runtime_error(name.toStdString() + " failed");
}

QCoro::Task<std::optional<WindowProps>> recordedCapture(std::shared_ptr<DesktopRecord> record) {
    record->events.append(QStringLiteral("capture"));
    if (record->captureFails)
        throw std::runtime_error("no geometry");
    std::optional<WindowProps> geometry = record->geometry;
    co_return geometry;
}

// Builds a desktop whose hooks write to the given record and touch no real window, tray or
// clipboard. Each hook that uses the record shares its ownership, so it lives at least as long as
// the desktop does.
SystemDesktop recordingDesktop(const std::shared_ptr<DesktopRecord> &r) {
    // Returns a function and not a task, so each call of the hook starts a new step that is
    // recorded again.
    auto step = [r](const char *name) {
        const QString text = QString::fromLatin1(name);
        return [r, text] { return recordedStep(r, text); };
    };
    SystemDesktop d;
    d.hideWindow = step("hide");
    d.toggleWindow = step("toggle");
    d.closeWindow = step("closeWindow");
    // The geometry passed in is ignored, and the answer comes from the record alone.
    d.captureNormalGeometry = [r](WindowProps) { return recordedCapture(r); };
    d.shutdownTray = step("shutdownTray");
    d.closeSystemProxy = step("closeProxy");
    d.updateTray = [r](StateContainer &, std::optional<Traffic> sample, TrayState) {
        // The sample is stored before the step runs, so it can be read even if the step itself
        // fails.
        r->traySample = sample;
        return recordedStep(r, QStringLiteral("tray"));
    };
    d.copyText = [r](QString text) {
        r->clipboard = text;
        return recordedStep(r, QStringLiteral("copy"));
    };
    d.localIpAddress = [] { return QStringLiteral("192.168.1.20"); };
    // This hook is no coroutine, so its error is thrown at the call itself and not when a task is
    // awaited. The attempt is recorded either way.
    d.relaunchAfterExit = [r] {
        r->events.append(QStringLiteral("relaunch"));
        if (r->relaunchFails)
            throw std::runtime_error("no waiter");
    };
    // Only recorded: the process goes on after the exit sequence, which lets the tests count how
    // often it was asked to end.
    d.endProcess = [r] { r->events.append(QStringLiteral("endProcess")); };
    return d;
}

// Adds the recording desktop and a fresh preferences store to the shared fixture. The desktop is
// set on the class and not on an action, so it holds for the actions of each container a test
// makes.
class SystemActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        resetPreferencesForTesting();
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
        SystemAction::setDesktop(recordingDesktop(record));
    }
    void TearDown() override {
        ActionsTest::TearDown();
        resetPreferencesForTesting();
        // The desktop outlives the test, so it is replaced by one with a record of its own. Late
        // calls then no longer reach this test's record.
        SystemAction::setDesktop(recordingDesktop(std::make_shared<DesktopRecord>()));
    }

    // A container whose core service never started, for the commands that
    // need no core.
    void plainContainer(std::vector<CellOverride> overrides = {}) {
        // The order counts: the subscription goes before the container it listens to, and the
        // container goes before the facade that made it.
        settings = {};
        container.reset();
        standIn = std::make_unique<StandInFacade>();
        container = standIn->makeContainer(std::move(overrides));
        // The global state does not own the container, so it is pointed at the new one before
        // anything reads through it.
        globalState().setContainer(container.get());
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
    }

    // Hands out the action of the current container with short times: 300 ms until the watchdog
    // steps in and 100 ms before the local address is read. A new container has a new action, so
    // after plainContainer this has to be called again.
    std::shared_ptr<SystemAction> system() {
        auto action = container->controller(systemActionProvider);
        action->setExitTimeoutForTesting(std::chrono::milliseconds(300));
        action->setLocalIpDelayForTesting(std::chrono::milliseconds(100));
        return action;
    }

    // Made anew for each test and shared with the desktop, so a test can set failures on it after
    // SetUp has installed the hooks.
    std::shared_ptr<DesktopRecord> record = std::make_shared<DesktopRecord>();
};

TEST_F(SystemActionTest, ExitRunsEveryStepOnceInOrderAndClosesTheCore) {
    startCore();
    // A change that is only in memory. If the exit saved the settings, the locale fr would turn up
    // in the stored ones.
    container->controller(appSettingProvider)->update([](AppSettingProps s) { return s.copyWith({.locale = "fr"}); });
    auto action = system();
    // The first request does not save; the second, with saving, joins it.
    auto first = action->handleExit(false);
    // Both tasks have to complete, but joining does not add the save: the sequence keeps the
    // choice of the request that started it.
    auto second = action->handleExit(true);
    await(std::move(first));
    await(std::move(second));

    // The list is compared as a whole, so it also shows that no step ran twice and that no
    // geometry was captured for a save.
    EXPECT_EQ(record->events, (QStringList{"shutdownTray", "closeProxy", "closeWindow", "endProcess"}));
    EXPECT_EQ(action->exitCoordinator()->phase(), SystemExitCoordinator::Phase::exiting);
    EXPECT_TRUE(logs->contains(QStringLiteral("exit"), LogLevel::info));
    // The core is closed: a core call after exit fails.
    EXPECT_ANY_THROW(await(standIn->controller->getCoreVersion()));
    // Nothing was saved.
    EXPECT_NE(await(readStoredConfig()).appSettingProps().locale(), QStringLiteral("fr"));
}

TEST_F(SystemActionTest, AFailingStepIsRememberedAndTheSequenceGoesOn) {
    struct Case {
        const char *failing;
        // Whether the error comes out of handleExit. A failed tray shutdown is only logged, while
        // the other two are thrown once the sequence is through.
        bool reachesCaller;
    };
    // There is no step called none, so the last case is the plain run without a failure.
    const Case cases[] = {{"shutdownTray", false}, {"closeProxy", true}, {"closeWindow", true}, {"none", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        record->events.clear();
        record->failing = {QString::fromLatin1(c.failing)};
        logs->clear();
        // An action that has exited stays in that phase, so each case needs a new container and
        // with it a new action.
        plainContainer();
        auto action = system();
        auto exiting = action->handleExit(false);
        // Stays empty when nothing is thrown, so a missing error and a wrong error text can be
        // told apart.
        std::optional<QString> failure;
        try {
            await(std::move(exiting));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // Every step still ran, the core was closed and the process was
        // ended once.
        EXPECT_EQ(record->events, (QStringList{"shutdownTray", "closeProxy", "closeWindow", "endProcess"}));
        EXPECT_TRUE(logs->contains(QStringLiteral("exit"), LogLevel::info));
        if (c.reachesCaller)
            EXPECT_EQ(failure, QString::fromLatin1(c.failing) + QStringLiteral(" failed"));
        else
            EXPECT_EQ(failure, std::nullopt);
        // Both sides are truth values, so the log entry must be there in the tray case and must be
        // absent in the other three.
        EXPECT_EQ(logs->contains(QStringLiteral("Tray shutdown failed: shutdownTray failed"), LogLevel::error),
                  c.failing == std::string_view("shutdownTray"));
    }
}

TEST_F(SystemActionTest, TheWatchdogEndsAStalledSequenceOnce) {
    plainContainer();
    // The window step is the third one, so the tray and the proxy are already closed when the
    // sequence stalls.
    record->hanging = {QStringLiteral("closeWindow")};
    auto action = system();
    // This task can never complete while the step hangs, so it is held but not awaited. The test
    // waits for the recorded end of the process instead.
    auto exiting = action->handleExit(false);
    ASSERT_TRUE(spinUntil([&] { return record->events.contains(QStringLiteral("endProcess")); }));
    EXPECT_EQ(action->exitCoordinator()->phase(), SystemExitCoordinator::Phase::exiting);
    // A later request joins the stalled run and ends nothing again.
    auto again = action->handleExit(true);
    drainEvents();
    // The count stays at 1 after the second request, so neither that request nor the watchdog ends
    // the process again.
    EXPECT_EQ(record->events.count(QStringLiteral("endProcess")), 1);
    // The second request asks for saving, yet no capture is recorded, so joining a stalled run
    // starts no save either.
    EXPECT_FALSE(record->events.contains(QStringLiteral("capture")));
}

TEST_F(SystemActionTest, CloseHidesOrExits) {
    struct Case {
        bool minimizeOnExit;
        bool allowed;
        bool exits;
    };
    // Exit needs both conditions: minimizeOnExit off and the argument true. If either one is
    // missing, the window is hidden.
    const Case cases[] = {{true, true, false}, {false, false, false}, {false, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimizeOnExit << c.allowed);
        record->events.clear();
        plainContainer();
        container->controller(appSettingProvider)->update([&](AppSettingProps s) {
            // The locale differs with the argument, es when exit is allowed and ja when it is not,
            // so the stored value tells that this case was saved and not an earlier one.
            return s.copyWith({.locale = c.allowed ? "es" : "ja", .minimizeOnExit = c.minimizeOnExit});
        });
        auto action = system();
        await(action->handleClose(c.allowed));
        EXPECT_EQ(record->events.contains(QStringLiteral("endProcess")), c.exits);
        EXPECT_EQ(record->events.contains(QStringLiteral("hide")), !c.exits);
        // The coordinator exists only once an exit has begun, so hiding the window must leave it
        // null.
        EXPECT_EQ(action->exitCoordinator() != nullptr, c.exits);
        // Saved on either road.
        EXPECT_EQ(await(readStoredConfig()).appSettingProps().locale(), c.allowed ? "es" : "ja");
    }
}

TEST_F(SystemActionTest, SavingKeepsTheLastNormalGeometryAndSurvivesACaptureFailure) {
    plainContainer();
    const WindowProps normal = WindowProps().copyWith({.width = 500, .height = 800});
    container->controller(windowSettingProvider)->setValue(normal);
    auto action = system();

    // Maximised: the capture gives nothing.
    await(action->savePreferences());
    // The record has no geometry yet, so the capture returns nothing and the size already in the
    // cell is kept and saved.
    EXPECT_EQ(container->read(windowSettingProvider), normal);
    EXPECT_EQ(await(readStoredConfig()).windowProps(), normal);

    record->captureFails = true;
    // The width of 520 differs from the 500 saved before, which proves that the settings are still
    // written after the capture has failed.
    container->controller(windowSettingProvider)->setValue(normal.copyWith({.width = 520}));
    await(action->savePreferences());
    EXPECT_TRUE(logs->contains(QStringLiteral("Window geometry capture failed: no geometry"), LogLevel::warning));
    EXPECT_EQ(await(readStoredConfig()).windowProps().width(), 520);

    record->captureFails = false;
    record->geometry = normal.copyWith({.width = 610});
    await(action->savePreferences());
    // A captured geometry takes the place of the stored one: 610 is saved and not the 520 left in
    // the cell.
    EXPECT_EQ(await(readStoredConfig()).windowProps().width(), 610);
}

TEST_F(SystemActionTest, RestartExitsOnlyWhenTheRelaunchIsArranged) {
    plainContainer();
    record->relaunchFails = true;
    auto action = system();
    await(action->handleRestart());
    // The relaunch is tried first. When it fails, no step of the exit has run, so the application
    // stays usable.
    EXPECT_EQ(record->events, QStringList{"relaunch"});
    EXPECT_TRUE(logs->contains(QStringLiteral("Restart failed: no waiter"), LogLevel::error));
    EXPECT_EQ(action->exitCoordinator(), nullptr);

    record->relaunchFails = false;
    record->events.clear();
    // The same action can be asked again, because the failed attempt created no coordinator and
    // left nothing half closed.
    await(action->handleRestart());
    EXPECT_EQ(record->events.first(), QStringLiteral("relaunch"));
    // The relaunch has to be arranged while the process still lives, so it comes first and the end
    // of the process comes last.
    EXPECT_EQ(record->events.last(), QStringLiteral("endProcess"));
}

TEST_F(SystemActionTest, HotkeysFlipOnlyTheirSetting) {
    plainContainer();
    auto action = system();
    // The full record is kept and not just the switch, so the comparison after the second flip
    // also shows that no other network setting changed.
    const NetworkProps network = container->read(networkSettingProvider);
    action->updateSystemProxy();
    EXPECT_NE(container->read(networkSettingProvider).systemProxy(), network.systemProxy());
    action->updateSystemProxy();
    EXPECT_EQ(container->read(networkSettingProvider), network);

    const PatchClashConfig patch = container->read(patchClashConfigProvider);
    action->updateTun();
    // The expected value is the old patch with only the TUN switch turned, so any other difference
    // fails.
    EXPECT_EQ(container->read(patchClashConfigProvider),
              patch.copyWith({.tun = patch.tun().copyWith({.enable = !patch.tun().enable()})}));

    // A profile that allows only TUN: the system-proxy hotkey does nothing.
    plainContainer({systemProxyAllowedProvider.overrideWithValue(false)});
    const NetworkProps before = container->read(networkSettingProvider);
    // The action is fetched again because the one from above belongs to the container that was
    // just replaced.
    system()->updateSystemProxy();
    EXPECT_EQ(container->read(networkSettingProvider), before);
}

TEST_F(SystemActionTest, TheTunAndModeHotkeysFirstTakeAManagedSettingOver) {
    plainContainer();
    const QString tun = QStringLiteral("clash.tun.enable");
    const QString mode = QStringLiteral("clash.mode");
    // Reads the lock anew on each call, so the same helper shows the state before and after a
    // hotkey.
    auto locked = [&](const QString &key) { return container->read(settingLockedProvider(key)); };
    container->controller(managedClashKeysProvider)->set(SettingKeys{{tun, mode}});
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.headerBackup = p.headerBackup().inserted(QStringLiteral("special.noglobal"), Json(true))});
    });
    // Checked first, because without a lock at the start the later checks would pass even if the
    // hotkeys took nothing over.
    ASSERT_TRUE(locked(tun) && locked(mode));
    const PatchClashConfig before = container->read(patchClashConfigProvider);

    system()->updateTun();
    EXPECT_FALSE(locked(tun));
    // Taking over works key by key: the TUN hotkey frees its own setting and leaves the mode
    // locked.
    EXPECT_TRUE(locked(mode));
    EXPECT_NE(container->read(patchClashConfigProvider).tun().enable(), before.tun().enable());

    // The mode hotkey also forgets the mode the subscription took away.
    container->controller(commonActionProvider)->updateMode();
    EXPECT_FALSE(locked(mode));
    EXPECT_NE(container->read(patchClashConfigProvider).mode(), before.mode());
    // A lock is lifted by listing its key as owned by the user, and both keys are kept there in
    // the order in which they were taken over.
    EXPECT_EQ(container->read(appSettingProvider).ownedSettings(), SettingKeys({tun, mode}));
    EXPECT_FALSE(container->read(appSettingProvider).headerBackup().contains(QStringLiteral("special.noglobal")));
}

TEST_F(SystemActionTest, ClearingTheDataEndsThroughTheExitSequenceWithoutSaving) {
    plainContainer();
    // Called only for its effect, the short times. The exit hook of the store action is not
    // replaced in this test, so clearing runs on into the real exit sequence over the recording
    // desktop.
    system();
    container->controller(appSettingProvider)->update([](AppSettingProps s) { return s.copyWith({.locale = "fr"}); });
    await(container->controller(storeActionProvider)->handleClear());
    EXPECT_EQ(record->events, (QStringList{"shutdownTray", "closeProxy", "closeWindow", "endProcess"}));
    // The locale fr was never saved before the clear, so finding it now would mean that the exit
    // wrote the settings back.
    EXPECT_NE(await(readStoredConfig()).appSettingProps().locale(), QStringLiteral("fr"));
}

TEST_F(SystemActionTest, ClipboardTrayAndLocalAddress) {
    plainContainer();
    auto action = system();
    container->controller(patchClashConfigProvider)->update([](PatchClashConfig p) {
        return p.copyWith({.mixedPort = 7890});
    });
    await(action->copyProxyEnv());
    // The three variables are on one line with the same address, and the port is the mixed port
    // set above.
    EXPECT_EQ(record->clipboard,
              QStringLiteral("export http_proxy='http://127.0.0.1:7890' "
                             "https_proxy='http://127.0.0.1:7890' all_proxy='http://127.0.0.1:7890'"));

    await(action->updateTray());
    ASSERT_TRUE(record->traySample.has_value());
    // The tray was updated, as the line before shows, but without a traffic sample.
    EXPECT_FALSE(record->traySample->has_value());

    auto address = container->controller(localIpProvider);
    // The old address is set before the listener is added, so it is not among the values seen.
    address->setValue(QStringLiteral("10.0.0.1"));
    QList<std::optional<QString>> seen;
    // The returned subscription is kept in a variable because the listening depends on it.
    auto watching = container->listen(localIpProvider, [&](const auto &, const auto &next) { seen.append(next); });
    await(action->updateLocalIp());
    // The old address is cleared first and the new one follows after the delay, so an outdated
    // address is not shown in the meantime.
    EXPECT_EQ(seen, (QList<std::optional<QString>>{std::nullopt, QStringLiteral("192.168.1.20")}));
}

// A real process: its core ignores the stop request, and the watchdog still
// ends the process (exit code 0) long before the core's stop wait would.
TEST_F(SystemActionTest, TheWatchdogEndsAProcessWhoseCoreHangs) {
    const QString scenario = appPath().tempPath() + QStringLiteral("/hang.json");
    QFile file(scenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"ignoreTerm": true, "methods": {"shutdown": {"action": "never"}}})");
    file.close();
    // The child gets a home of its own, so its files do not mix with those of this test process.
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTRIN_STAND_IN_SCENARIO"), scenario);
    child.setProcessEnvironment(env);
    child.start(veltrin::test::testPath(EXIT_CHILD), {home.path(), QStringLiteral("400")});
    ASSERT_TRUE(child.waitForStarted());
    // The wait also ends if the child is gone, so an early crash shows at once and does not use up
    // the full waiting time.
    ASSERT_TRUE(spinUntil(
        [&] { return child.readAllStandardOutput().contains("exiting") || child.state() == QProcess::NotRunning; }));
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    // The core's stop alone would take 10 s.
    ASSERT_TRUE(child.waitForFinished(5000)) << "the exit sequence did not end the process";
    // A crash or a kill would not count as a normal exit, so this and the exit code together show
    // that the process ended itself.
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}

} // namespace
} // namespace veltrin::test

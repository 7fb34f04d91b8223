/*
 * Sends native window events to a WindowManager and checks what they lead to: geometry written to
 * the window settings, commands run on the recorded desktop, and the launch-at-login entry on
 * disk. Window queries are answered by a recorder on the window channel, which also shows how
 * often the geometry was read. The work behind geometry and launch at login waits for a quiet
 * time, so the tests stretch or shorten those delays and then check that something is still
 * pending or has happened.
 */
#include "managers_fixture.h"
#include "recording_desktop.h"

#include "tests/support/channel/recording_native.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/desktop/auto_launch.h"
#include "veltrin/managers/window_manager.h"

#include <QFileInfo>

using namespace std::chrono_literals;

namespace veltrin::test {
namespace {

QVariant sendWindowEvent(const char *name) {
    return await(MethodChannel::named(QStringLiteral("window"))
                     .invokeFromNative(QStringLiteral("onEvent"), QVariantMap{{"name", QString::fromLatin1(name)}}));
}

// The condition is never true, so the full time passes while the event loop keeps running and
// delayed work can still fire.
void wait(std::chrono::milliseconds time) {
    spinUntil([] { return false; }, time);
}

class WindowManagerTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        SystemAction::setDesktop(recordingSystemDesktop(steps));
        // The window answers that it is in no special state and has fixed bounds, so a capture is
        // recognised by its 640 by 480.
        native.answers = {{"isMaximized", false},
                          {"isFullScreen", false},
                          {"isMinimized", false},
                          {"getBounds", QVariantMap{{"x", 10}, {"y", 20}, {"width", 640}, {"height", 480}}}};
    }
    void TearDown() override {
        ManagersTest::TearDown();
        SystemAction::setDesktop(recordingSystemDesktop(std::make_shared<DesktopSteps>()));
    }

    // Each capture has to read the bounds, so this count stands for the captures made.
    int boundsReads() const { return int(native.methods().count(QStringLiteral("getBounds"))); }

    std::shared_ptr<DesktopSteps> steps = std::make_shared<DesktopSteps>();
    RecordingNative native{QStringLiteral("window")};
};

TEST_F(WindowManagerTest, GeometryIsCapturedOnlyAfterTheLastLeaveOfASpecialState) {
    makeContainer();
    WindowManager manager(*container);
    const TaskTag saveTag(QStringLiteral("savePreferences"));

    // The delay is long while nothing may be captured and short where a
    // capture must come, so the steps hold on a loaded machine.
    manager.setCaptureDelayForTesting(1h);

    // Maximised again within the delay: nothing is captured.
    sendWindowEvent("unmaximize");
    EXPECT_TRUE(manager.captureIsPending());
    sendWindowEvent("maximize");
    EXPECT_FALSE(manager.captureIsPending());
    EXPECT_EQ(boundsReads(), 0);
    // The full list of calls is compared, so it also shows that no bounds were read. The corners
    // are rounded on leaving the maximised state and squared on entering it.
    EXPECT_EQ(native.methods(), QStringList({"setRoundedCorners", "setRoundedCorners"}));
    EXPECT_EQ(native.argumentsOf(0).value("value"), true);
    EXPECT_EQ(native.argumentsOf(1).value("value"), false);

    // A second leave within the delay: nothing before it ends, then one capture.
    sendWindowEvent("unmaximize");
    sendWindowEvent("leave-full-screen");
    EXPECT_TRUE(manager.captureIsPending());
    EXPECT_EQ(boundsReads(), 0);
    // The new delay counts from the next event on: the leave below replaces the one-hour wait with
    // 20 ms, and three leaves end in one read.
    manager.setCaptureDelayForTesting(20ms);
    sendWindowEvent("leave-full-screen");
    ASSERT_TRUE(spinUntil([&] { return container->read(windowSettingProvider).width() == 640; }));
    EXPECT_EQ(boundsReads(), 1);
    EXPECT_EQ(container->read(windowSettingProvider).height(), 480);

    // Minimised: the pending capture is dropped and a save is asked for.
    manager.setCaptureDelayForTesting(1h);
    sendWindowEvent("leave-full-screen");
    sendWindowEvent("minimize");
    EXPECT_FALSE(manager.captureIsPending());
    EXPECT_TRUE(debouncer().isPending(saveTag));
    // The save is only asked for here; cancelling keeps it from running during the later steps.
    debouncer().cancel(saveTag);
    EXPECT_EQ(boundsReads(), 1);

    // A failing read is logged and writes nothing.
    manager.setCaptureDelayForTesting(20ms);
    native.failing = {QStringLiteral("getBounds")};
    sendWindowEvent("leave-full-screen");
    ASSERT_TRUE(spinUntil([&] { return logs->contains("Window geometry capture failed: ", LogLevel::warning); }));
    // The width kept is the one from the earlier capture, so the failed read did not overwrite it.
    EXPECT_EQ(container->read(windowSettingProvider).width(), 640);
}

TEST_F(WindowManagerTest, WindowEventsRunTheirCommands) {
    const struct {
        const char *event;
        // Decides only what "close" does: hide the window, or run the whole exit. The
        // "should-terminate" row has it set and exits all the same.
        bool keepRunningOnClose;
        QStringList steps;
    } cases[] = {
        {"close", true, {"hide"}},
        {"close", false, {"closeProxy", "closeWindow", "endProcess"}},
        {"should-terminate", true, {"closeProxy", "closeWindow", "endProcess"}},
    };
    for (const auto &c : cases) {
        makeContainer();
        // Limits how long the exit may wait for its steps, so a row stays short.
        container->controller(systemActionProvider)->setExitTimeoutForTesting(300ms);
        container->controller(appSettingProvider)->update([&](AppSettingProps p) {
            return p.copyWith({.minimizeOnExit = c.keepRunningOnClose});
        });
        steps->events.clear();
        WindowManager manager(*container);
        sendWindowEvent(c.event);
        EXPECT_TRUE(spinUntil([&] { return steps->events.size() >= c.steps.size(); })) << c.event;
        // The loop above ends once enough steps are there; this pause lets a surplus step arrive
        // before the exact comparison.
        wait(50ms);
        EXPECT_EQ(steps->events, c.steps) << c.event << " " << c.keepRunningOnClose;
        // The row has gone through an exit, so the next one needs new parts. Database writes still
        // under way are finished before the container they came from is dropped.
        await(drainDatabaseWrites());
        settings = {};
        container.reset();
        globalState().resetForTesting();
        standIn.reset();
    }

    makeContainer();
    WindowManager manager(*container);
    native.calls.clear();
    sendWindowEvent("activate");
    ASSERT_TRUE(spinUntil([&] { return native.methods().contains(QStringLiteral("show")); }));
    sendWindowEvent("zoom");
    // Read without polling, so the setting has to be in place by the time the event is answered.
    EXPECT_TRUE(container->read(appSettingProvider).menuBarMode());
}

TEST_F(WindowManagerTest, LaunchAtLoginFollowsTheLastChangeAfterTheQuietPeriod) {
    QTemporaryDir autostart;
    AutoLaunch &launch = autoLaunch();
    // Points the shared launcher at a temporary directory, so the test leaves the user's own
    // autostart entries alone. Both fields are cleared again at the end because the launcher
    // outlives the test.
    launch.autostartDir = autostart.path();
    launch.executablePath = QStringLiteral("/usr/bin/orbelith");
    makeContainer();
    container->controller(appSettingProvider)->update([](AppSettingProps p) {
        return p.copyWith({.autoLaunch = true});
    });
    WindowManager manager(*container);
    // The waits are chosen around this value: 150 ms without a change must be long enough for a
    // wrong write at start to show.
    manager.setAutoLaunchQuietForTesting(100ms);
    auto set = [&](bool on) {
        container->controller(appSettingProvider)->update([on](AppSettingProps p) {
            return p.copyWith({.autoLaunch = on});
        });
    };

    // The value at start is start-up's business.
    wait(150ms);
    EXPECT_FALSE(QFileInfo::exists(launch.entryPath()));

    set(false);
    set(true);
    // Checked at once, while the quiet period still runs: neither change has been acted on. Off
    // and then on ends at the value the test started with, yet the entry must still be written.
    EXPECT_FALSE(QFileInfo::exists(launch.entryPath()));
    ASSERT_TRUE(spinUntil([&] { return QFileInfo::exists(launch.entryPath()); }));
    set(false);
    ASSERT_TRUE(spinUntil([&] { return !QFileInfo::exists(launch.entryPath()); }));
    launch.autostartDir.clear();
    launch.executablePath.clear();
}

} // namespace
} // namespace veltrin::test

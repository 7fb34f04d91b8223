// The in-window shortcut of the hotkey layer, on a real window (offscreen):
// Ctrl+W hides the window and never exits, though closing would exit.
#include "tests/support/async.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/app/manager_layers.h"

#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

QCoro::Task<void> noteHidden(std::shared_ptr<QStringList> events) {
    events->append(QStringLiteral("hide"));
    co_return;
}

QCoro::Task<QList<HotKeyFailure>> registerNothing(QList<HotKeySpec>) { co_return QList<HotKeyFailure>{}; }

using ShortcutTest = StandInStateTest<RecordingPresenter>;

TEST_F(ShortcutTest, ControlWHidesTheWindowAndNeverExits) {
    makeContainer();
    // Closing the window would end the application.
    container->controller(appSettingProvider)->update([](AppSettingProps p) {
        return p.copyWith({.minimizeOnExit = false});
    });
    auto events = std::make_shared<QStringList>();
    SystemDesktop desktop;
    desktop.hideWindow = [events] { return noteHidden(events); };
    desktop.endProcess = [events] { events->append(QStringLiteral("end")); };
    SystemAction::setDesktop(desktop);

    QWindow window;
    window.resize(200, 120);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    HotKeyManagerLayer layer(*container, registerNothing, {}, &window);

    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(spinUntil([&] { return events->contains(QStringLiteral("hide")); }));
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    spinUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(*events, QStringList{QStringLiteral("hide")});
    SystemAction::setDesktop({});
}

} // namespace
} // namespace veltrin::test

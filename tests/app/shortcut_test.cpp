// The in-window shortcut of the hotkey layer, on a real window (on Xvfb
// under make test) in the application type the program runs: Ctrl+W hides
// the window and never exits, though closing would exit.
#include "tests/support/async.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/app/manager_layers.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

QCoro::Task<void> noteHidden(std::shared_ptr<QStringList> events) {
    events->append(QStringLiteral("hide"));
    co_return;
}

QCoro::Task<QList<HotKeyFailure>> registerNothing(QList<HotKeySpec>) { co_return QList<HotKeyFailure>{}; }

using ShortcutTest = StandInStateTest<RecordingPresenter>;

// Under the application type the program runs (a QApplication) and on the
// window type it shows (a Qt Quick window), as well as on a plain window.
TEST_F(ShortcutTest, ControlWHidesTheWindowAndNeverExits) {
    ASSERT_NE(qobject_cast<QApplication *>(QCoreApplication::instance()), nullptr);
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

    const struct {
        const char *name;
        std::function<std::unique_ptr<QWindow>()> make;
    } windows[] = {
        {"Qt Quick window", [] { return std::make_unique<QQuickWindow>(); }},
        {"plain window", [] { return std::make_unique<QWindow>(); }},
    };
    for (const auto &kind : windows) {
        SCOPED_TRACE(kind.name);
        events->clear();
        std::unique_ptr<QWindow> window = kind.make();
        window->resize(200, 120);
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        HotKeyManagerLayer layer(*container, registerNothing, {}, window.get());

        QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(spinUntil([&] { return events->contains(QStringLiteral("hide")); }));
        // Other keys, and Ctrl+Shift+W, do nothing.
        QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        QTest::keyClick(window.get(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(window.get(), Qt::Key_W);
        spinUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(*events, QStringList{QStringLiteral("hide")});
    }
    SystemAction::setDesktop({});
}

} // namespace
} // namespace veltrin::test

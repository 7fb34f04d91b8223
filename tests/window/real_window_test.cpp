/*
 * Runs the window service against a live Qt Quick window and checks what the window really does:
 * its geometry, visibility, frame flags and closing. Calls go from window() to the native half
 * attached to the QQuickWindow, and the tests read the results from the window and from the host.
 * The fixture installs hooks for the scale, the screen geometry and the scheme registration, and
 * takes them out again afterwards. Frame positions may settle late, so they are polled.
 */
#include "plugins/window/host/window_host.h"
#include "veltrin/desktop/window_service.h"

#include "tests/support/async.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <gtest/gtest.h>

namespace veltrin {
namespace {

using test::await;
using test::spinUntil;

// The window service on a real Qt Quick window through the native half.
class RealWindowTest : public ::testing::Test {
protected:
    // The window comes first because the host and the scale hook keep plain pointers to it. The
    // scheme registration is replaced by a coroutine that does nothing, so init() can run it
    // without effect on the system.
    void SetUp() override {
        quick = std::make_unique<QQuickWindow>();
        host = std::make_unique<WindowHost>(quick.get());
        setScreenGeometry(&geometry);
        window().setWindowScaleSource([w = quick.get()] { return w->devicePixelRatio(); });
        window().setSchemeRegistration([]() -> QCoro::Task<void> { co_return; });
        area = QGuiApplication::primaryScreen()->availableGeometry();
    }
    // The hooks are cleared before the objects they point to go away, and the host is destroyed
    // before its window.
    void TearDown() override {
        window().setSchemeRegistration({});
        window().setWindowScaleSource({});
        setScreenGeometry(nullptr);
        host.reset();
        quick.reset();
    }

    std::unique_ptr<QQuickWindow> quick;
    std::unique_ptr<WindowHost> host;
    QtScreenGeometry geometry;
    QRect area;
};

TEST_F(RealWindowTest, RestoresSavedGeometryAndCapturesItBack) {
    // Offsets from the available area keep the target clear of panels. The saved scale equals the
    // current one, so no conversion should alter the numbers.
    const WindowProps saved({.width = 320,
                             .height = 240,
                             .top = area.top() + 30.0,
                             .left = area.left() + 20.0,
                             .scale = quick->devicePixelRatio()});
    await(window().init(saved));
    // init() applies geometry, frame and close prevention but leaves showing to the caller.
    EXPECT_FALSE(quick->isVisible());
    EXPECT_TRUE(quick->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(host->preventsClose());
    EXPECT_EQ(quick->size(), QSize(320, 240));
    EXPECT_EQ(quick->minimumSize(), QSize(320, 240));

    await(window().show());
    ASSERT_TRUE(quick->isVisible());
    // The window system may apply a move later than the call returns, so the position is awaited
    // rather than read once.
    ASSERT_TRUE(spinUntil([&] { return quick->framePosition() == QPoint(area.left() + 20, area.top() + 30); }))
        << quick->framePosition().x() << "," << quick->framePosition().y();

    // The user moves and resizes the window; the capture follows.
    quick->setFramePosition(QPoint(area.left() + 40, area.top() + 50));
    quick->resize(400, 300);
    // The move has to arrive before the capture, or the old position could be captured.
    ASSERT_TRUE(spinUntil([&] { return quick->framePosition() == QPoint(area.left() + 40, area.top() + 50); }));
    const auto captured = await(window().captureNormalGeometry(saved));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->width(), 400);
    EXPECT_EQ(captured->height(), 300);
    EXPECT_EQ(captured->left(), area.left() + 40.0);
    EXPECT_EQ(captured->top(), area.top() + 50.0);
    EXPECT_EQ(captured->scale(), quick->devicePixelRatio());

    // A fresh start from the captured geometry puts the window back there.
    quick->hide();
    // Moved away first, so that the check below passes only if placeWindow() really restores the
    // position.
    quick->setFramePosition(QPoint(area.left(), area.top()));
    await(window().placeWindow(*captured));
    EXPECT_EQ(quick->size(), QSize(400, 300));
    EXPECT_TRUE(spinUntil([&] { return quick->framePosition() == QPoint(area.left() + 40, area.top() + 50); }));
}

TEST_F(RealWindowTest, ShowHideAndToggleRunInRequestOrder) {
    await(window().placeWindow(WindowProps({.width = 300, .height = 200})));
    await(window().show());
    EXPECT_TRUE(quick->isVisible());
    EXPECT_FALSE(host->skipsTaskbar());

    // Two toggles in quick succession on a visible window: hidden, then
    // shown again.
    QStringList events;
    // The window ends as visible as it began, so the final state alone could not show that both
    // toggles ran. The recorded events do.
    struct Recorder : WindowListener {
        QStringList *events;
        void onWindowShow() override { *events << "show"; }
        void onWindowHide() override { *events << "hide"; }
    } recorder;
    recorder.events = &events;
    desktopWindow().addListener(&recorder);
    // Both are requested before either is awaited. The second has to decide after the first is
    // done; if both looked at the visible window at once, both would hide it.
    auto first = window().toggle();
    auto second = window().toggle();
    // QCoro tasks can be moved but not copied, so they are handed over.
    await(std::move(first));
    await(std::move(second));
    // The recorder and its list are local, so it is taken out before they end.
    desktopWindow().removeListener(&recorder);
    EXPECT_EQ(events, (QStringList{"hide", "show"}));
    EXPECT_TRUE(quick->isVisible());
    EXPECT_FALSE(host->skipsTaskbar());

    await(window().hide());
    EXPECT_FALSE(quick->isVisible());
}

TEST_F(RealWindowTest, ClosingTheBeforeInitWindowRunsTheHoldAction) {
    int closes = 0;
    // Shows the window at 680 by 580 with its normal frame, before init() has run, and returns the
    // function that ends the hold.
    auto release = await(window().holdBeforeInit([&] { ++closes; }));
    EXPECT_TRUE(quick->isVisible());
    EXPECT_EQ(quick->size(), QSize(680, 580));
    EXPECT_FALSE(quick->flags().testFlag(Qt::FramelessWindowHint));

    // The close button is prevented: the window stays, the action runs.
    quick->close();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(quick->isVisible());

    // After the release a close no longer reaches the action, so the count stays at 1.
    release();
    quick->close();
    EXPECT_EQ(closes, 1);

    // The exit-time close really closes.
    await(window().close());
    EXPECT_FALSE(quick->isVisible());
}

} // namespace
} // namespace veltrin

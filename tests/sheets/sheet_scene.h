#pragma once

// A window with a root navigator (the phone layout) whose clock runs on the
// test's time, and the ways a test opens and moves a snap sheet in it.

#include "tests/support/view/view_harness.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/sheets/sheet_functions.h"
#include "veltrin/sheets/sheet_viewport.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

namespace veltrin::test {

struct SheetScene {
    Theme theme{nullptr};
    ViewHarness harness;
    double now = 0;
    ulong stamp = 1000;
    QQuickItem *root = nullptr;
    navigation::Navigator *navigator = nullptr;

    // `declarations`: components and helpers beside the navigator.
    SheetScene(const QByteArray &declarations, QSize size = QSize(400, 800), bool mobile = true) : harness(size) {
        Theme::install(&theme);
        AnimationClock::of(harness.window())->setTimeSourceForTesting([this] { return now; });
        root =
            harness.load("import QtQuick\nimport Veltrin.Ui\nimport Veltrin.Kit\nimport Veltrin.Navigation\n"
                         "import Veltrin.Scrolling\nimport Veltrin.Sheets\n"
                         "Item {\n width: " +
                         QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height()) +
                         "\n ViewScope.isMobile: " + QByteArray(mobile ? "true" : "false") +
                         "\n Navigator { objectName: \"nav\"; anchors.fill: parent; root: true; pageColor: \"white\"\n"
                         "  initialPage: Component { Rectangle { objectName: \"home\"; color: \"gray\" } } }\n" +
                         declarations + "\n}");
        harness.window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
        if (root) {
            navigator = root->findChild<navigation::Navigator *>("nav");
        }
        frames(2);
    }
    ~SheetScene() { Theme::install(nullptr); }

    void frames(int n) {
        AnimationClock *clock = AnimationClock::of(harness.window());
        const int start = clock->frameCount();
        harness.window()->update();
        harness.waitFor([&] {
            harness.window()->update();
            return clock->frameCount() >= start + n;
        });
        QCoreApplication::processEvents();
    }
    void at(double seconds) {
        now = seconds;
        frames(2);
    }
    // Runs the clock on in 1/60 s steps for `seconds`.
    void run(double seconds) {
        const double end = now + seconds;
        while (now < end - 1e-9) {
            at(std::min(end, now + 1.0 / 30));
        }
    }
    QQmlComponent *component(const char *name) const { return root->property(name).value<QQmlComponent *>(); }
    QQuickItem *home() const { return navigator->routes().front()->content(); }
    sheets::SnapSheetRoute *current() const { return qobject_cast<sheets::SnapSheetRoute *>(navigator->current()); }
    // Opens `body` as a snap sheet and lets it come in.
    sheets::SnapSheetRoute *open(const char *body, const QVariantMap &options = {}) {
        sheets::Sheets functions;
        functions.showSheet(home(), component(body), options);
        frames(3);
        run(1);
        return current();
    }
    // The named item in the current route's content.
    template <typename T = QQuickItem> T *find(const char *name) const {
        QQuickItem *content = navigator->current()->content();
        return content ? content->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }
    QPointF inWindow(QQuickItem *item, QPointF local = {}) const { return item->mapToScene(local); }

    void mouse(QEvent::Type type, QPointF pos) {
        stamp += 16;
        QMouseEvent event(type, pos, pos, harness.window()->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(stamp);
        QCoreApplication::sendEvent(harness.window(), &event);
    }
    // A touch drag by `dy` in `steps` moves 16 ms apart (the last of them
    // held for `holdMs` before the release, so that it does not fling).
    static QPointingDevice *touchDevice() {
        static QPointingDevice *device = QTest::createTouchDevice();
        return device;
    }
    void touchDrag(QPointF from, double dy, int steps, bool release = true) {
        QPointingDevice *device = touchDevice();
        QTest::touchEvent(harness.window(), device).press(0, from.toPoint());
        for (int i = 1; i <= steps; ++i) {
            QTest::touchEvent(harness.window(), device).move(0, (from + QPointF(0, dy * i / steps)).toPoint());
        }
        if (release) {
            // Held still before lifting: no fling.
            QTest::qWait(150);
            QTest::touchEvent(harness.window(), device).move(0, (from + QPointF(0, dy)).toPoint());
            QTest::touchEvent(harness.window(), device).release(0, (from + QPointF(0, dy)).toPoint());
        }
    }
    void mouseDrag(QPointF from, double dy, int steps, int holdMs = 200) {
        mouse(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= steps; ++i) {
            mouse(QEvent::MouseMove, from + QPointF(0, dy * i / steps));
        }
        stamp += ulong(holdMs);
        mouse(QEvent::MouseMove, from + QPointF(0, dy));
        mouse(QEvent::MouseButtonRelease, from + QPointF(0, dy));
    }
    // A wheel notch (positive `angle`: up) at `pos`, `afterMs` after the last.
    void wheel(QPointF pos, int angle, ulong afterMs = 1000) {
        stamp += afterMs;
        QWheelEvent event(pos, harness.window()->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        event.setTimestamp(stamp);
        QCoreApplication::sendEvent(harness.window(), &event);
    }
};

} // namespace veltrin::test

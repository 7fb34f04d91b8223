#pragma once

// A window with a root navigator whose clock runs on the test's time.

#include "tests/support/view/view_harness.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route_host.h"
#include "veltrin/ui/animation_clock.h"

#include <QMouseEvent>
#include <QtQml/qqmlextensionplugin.h>

namespace veltrin::test {

struct NavigationScene {
    ViewHarness harness{QSize(400, 300)};
    double now = 0;
    QQuickItem *root = nullptr;
    navigation::Navigator *navigator = nullptr;

    // `pages`: QML declarations beside the navigator (components, helpers);
    // `home`: the first page's item.
    NavigationScene(bool mobile, const QByteArray &pages, const QByteArray &home = "Rectangle { color: \"gray\" }") {
        AnimationClock::of(harness.window())->setTimeSourceForTesting([this] { return now; });
        root = harness.load("import QtQuick\nimport Veltrin.Ui\nimport Veltrin.Kit\nimport Veltrin.Navigation\n"
                            "Item {\n width: 400; height: 300\n ViewScope.isMobile: " +
                            QByteArray(mobile ? "true" : "false") +
                            "\n Navigator { objectName: \"nav\"; anchors.fill: parent; root: true;"
                            " pageColor: \"white\"\n  initialPage: Component { " +
                            home + " } }\n" + pages + "\n}");
        if (root) {
            navigator = root->findChild<navigation::Navigator *>("nav");
        }
        frames(2);
    }
    // Lets `n` frames pass at the current time.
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
    // Moves the clock to `seconds` and lets two frames pass.
    void at(double seconds) {
        now = seconds;
        frames(2);
    }
    QQmlComponent *component(const char *name) const { return root->property(name).value<QQmlComponent *>(); }
    navigation::RouteResult *push(const char *component) {
        return navigation::BaseNavigator::pushFrom(navigator->current()->content(), this->component(component));
    }
    // Pushes `component` and lets its entrance finish (a second later on
    // the clock); the route.
    navigation::Route *pushShown(const char *component) {
        push(component);
        frames(3);
        at(now + 1);
        return navigator->current();
    }
    void mouse(QEvent::Type type, QPointF pos, ulong timestamp) {
        QMouseEvent event(type, pos, pos, harness.window()->mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        event.setTimestamp(timestamp);
        QCoreApplication::sendEvent(harness.window(), &event);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(harness.window(), &event);
    }
};

} // namespace veltrin::test

#pragma once

// What the benchmarks that draw a QML scene share: the scene made and
// placed in a window, items found by name, one frame asked for and waited
// on, the event loop's stalls, and how long a timed run lasts.

#include "bench/frame_record.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>

namespace bench {

// `qml` made in `engine` and placed in `window`, which takes `size` and a
// white background; with `fill` the scene takes the size too.
inline std::unique_ptr<QQuickItem> placeScene(QQmlEngine &engine, const QByteArray &qml, QQuickWindow &window,
                                              QSize size, bool fill = false) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.create()));
    if (!item)
        qFatal("scene: %s", qPrintable(component.errorString()));
    window.resize(size);
    window.setColor(Qt::white);
    if (fill)
        item->setSize(QSizeF(size));
    item->setParentItem(window.contentItem());
    return item;
}

// The first item named `name` in the visual tree below `at` (itself
// included), or null.
inline QQuickItem *itemNamed(QQuickItem *at, QStringView name) {
    if (at->objectName() == name)
        return at;
    for (QQuickItem *child : at->childItems())
        if (QQuickItem *found = itemNamed(child, name))
            return found;
    return nullptr;
}

// How many items below `at` (itself included) are named `name`.
inline int itemsNamed(QQuickItem *at, QStringView name) {
    int count = at->objectName() == name ? 1 : 0;
    for (QQuickItem *child : at->childItems())
        count += itemsNamed(child, name);
    return count;
}

// Counts the window's swaps; `frame` asks for one frame and waits until it
// is on screen.
class FrameStepper {
public:
    explicit FrameStepper(QQuickWindow &window) : window_(window) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] { ++swaps_; });
    }
    void frame() {
        const int before = swaps_;
        window_.update();
        waitUntil([&] { return swaps_ != before; });
    }
    int swaps() const { return swaps_; }

private:
    QQuickWindow &window_;
    int swaps_ = 0;
};

// 300 frames scrolling `flickable` `step` pixels each, down and back, one
// frame drawn per step; `each` runs after every frame.
inline void scrollThereAndBack(FrameStepper &stepper, QQuickItem *flickable, double step,
                               const std::function<void()> &each = {}) {
    const double start = flickable->property("contentY").toDouble();
    for (int i = 1; i <= 300; ++i) {
        flickable->setProperty("contentY", start + (i <= 150 ? i : 300 - i) * step);
        stepper.frame();
        if (each)
            each();
    }
}

// The event loop's stalls: a 1 ms precise timer's lateness; beside it the
// thread's own CPU time between two ticks, the time the loop was busy (not
// descheduled on a loaded machine or waiting for the render thread).
// `take` returns the worst of each since the last take (or the start) and
// begins again.
class StallProbe {
public:
    struct Worst {
        double stall = 0;
        double busy = 0;
    };

    StallProbe() {
        clock_.start();
        ticker_.setTimerType(Qt::PreciseTimer);
        ticker_.setInterval(1);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const double now = double(clock_.nsecsElapsed()) / 1e6;
            const double busy = threadMs();
            if (lastTick_ >= 0) {
                worst_.stall = std::max(worst_.stall, now - lastTick_ - 1);
                worst_.busy = std::max(worst_.busy, busy - lastBusy_);
            }
            lastTick_ = now;
            lastBusy_ = busy;
        });
    }
    void start() { ticker_.start(); }
    void stop() { ticker_.stop(); }
    Worst take() { return std::exchange(worst_, Worst{}); }

private:
    static double threadMs() {
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
    }

    QElapsedTimer clock_;
    QTimer ticker_;
    double lastTick_ = -1;
    double lastBusy_ = -1;
    Worst worst_;
};

} // namespace bench

#pragma once

// The view test harness: a window that loads one QML component and fails
// the test on any QML warning, and golden-image comparison with a
// per-channel tolerance.

#include "tests/support/test_paths.h"

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

// Records the QML and JavaScript warnings logged while it lives, for a
// window made without the harness (the application's own main window)
// and inside every harness.
class QmlWarnings {
public:
    QmlWarnings();
    ~QmlWarnings();
    QmlWarnings(const QmlWarnings &) = delete;
    QmlWarnings &operator=(const QmlWarnings &) = delete;
    // The warnings so far (and forgets them).
    QStringList take();
    // A warning that reached the caller some other way (an engine that
    // reports through its signal rather than the log).
    void add(const QString &warning) { warnings_.append(warning); }

private:
    QStringList warnings_;
    QStringList *outer_ = nullptr;
    QtMessageHandler previousHandler_ = nullptr;
};

class ViewHarness {
public:
    explicit ViewHarness(QSize size = QSize(160, 120));
    ~ViewHarness();

    // Creates the QML text (importing what it needs) as the window's
    // content; null (and a test failure) when it does not load.
    QQuickItem *load(const QByteArray &qml);
    QQuickWindow *window() const { return window_.get(); }
    QQmlEngine &engine() { return engine_; }
    // Whether the window draws through the software scene graph (no
    // display: geometry and shader items draw nothing there, so picture
    // tests skip).
    bool softwareRendering() const;
    // Renders a frame and returns it.
    QImage grab();
    // Spins the event loop (frames keep coming) until `done` or the
    // timeout; whether `done` held.
    bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000);
    // QML warnings so far; the destructor fails the test when any is left.
    QStringList takeWarnings();

private:
    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> window_;
    std::unique_ptr<QQuickItem> root_;
    QmlWarnings warnings_;
};

// The first visible item under `root` (itself included) whose object name
// is `name`; null when none is shown.
QQuickItem *firstShownNamed(QQuickItem *root, const QString &name);

// Compares `actual` with <dir>/<name>.png, each channel of each pixel
// within `tolerance`. On a mismatch writes <name>.actual.png beside the
// golden image. With ORBELITH_UPDATE_GOLDEN=1 a missing or different golden
// image is (re)written instead.
::testing::AssertionResult matchesGoldenIn(const QString &dir, const QImage &actual, const QString &name,
                                           int tolerance);

#ifdef ORBELITH_UI_FIXTURES
// The same in the suite's golden folder (beside its fixtures).
inline ::testing::AssertionResult matchesGolden(const QImage &actual, const QString &name, int tolerance) {
    return matchesGoldenIn(veltrin::test::testPath(ORBELITH_UI_FIXTURES "/../golden"), actual, name, tolerance);
}
#endif

} // namespace veltrin::test

#pragma once

// The main window as the program loads it (its own QML, the application
// root without the managers, the view shell) over the stand-in core, shown
// on the display at 1300 x 850, for the tests that drive a screen of the
// running application. Whatever the window logs as a QML warning fails the
// test.
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/app/application.h"
#include "veltrin/app/main_window.h"
#include "veltrin/app/view_shell.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

// The first shown item of that name (and title, when one is given).
inline QQuickItem *shownNamed(QQuickItem *under, const QString &name, const QString &title = {}) {
    for (QQuickItem *child : under ? under->childItems() : QList<QQuickItem *>()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name && (title.isEmpty() || child->property("title").toString() == title))
            return child;
        if (QQuickItem *found = shownNamed(child, name, title))
            return found;
    }
    return nullptr;
}

class MainWindowAppTest : public StandInStateTest<RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        qmlWarnings = std::make_unique<QmlWarnings>();
        makeContainer();
        prepare();
        frame = std::make_unique<MainWindowFrame>();
        frame->load(*container, QUrl::fromLocalFile(testPath(ORBELITH_MAIN_QML)));
        shell = std::make_unique<ViewShell>(*container, frame->window());
        root = std::make_unique<Application>(
            *container, Application::Options{.attach = attachNone, .window = frame->window(), .buildManagers = false});
        root->start();
        window()->resize(1300, 850);
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    void TearDown() override {
        root.reset();
        shell.reset();
        frame.reset();
        EXPECT_EQ(qmlWarnings->take(), QStringList()) << "the main window logged QML warnings";
        qmlWarnings.reset();
        StandInStateTest::TearDown();
    }
    // The state the window opens over (the container is made).
    virtual void prepare() {}

    QQuickWindow *window() const { return frame->window(); }
    QQuickItem *shown(const char *name, const QString &title = {}) const {
        return shownNamed(window()->contentItem(), QString::fromLatin1(name), title);
    }
    void click(QQuickItem *item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }

    std::unique_ptr<QmlWarnings> qmlWarnings;
    std::unique_ptr<MainWindowFrame> frame;
    std::unique_ptr<ViewShell> shell;
    std::unique_ptr<Application> root;

private:
    static QCoro::Task<void> attachNone() { co_return; }
};

} // namespace veltrin::test

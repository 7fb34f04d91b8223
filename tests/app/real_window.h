#pragma once

// The application's window as the program makes it, over the stand-in
// core: the main window's own QML, the view shell and the application root
// started with nothing to attach, shown at `firstSize()`. A QML warning of
// the window fails the test. Suites set stored state up in `beforeLoad()`
// (the container is made, the window not yet loaded) and wait for what
// their first window shows after `RealWindowTest::SetUp()`; what must
// stand before the state container is made goes in `beforeContainer()`.

#include "tests/support/async.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/app/application.h"
#include "veltrin/app/main_window.h"
#include "veltrin/app/view_shell.h"
#include "veltrin/state/interface_cells.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

// The first shown item of that object name (and title, when one is given).
inline QQuickItem *shownItem(QQuickItem *under, const QString &name, const QString &title = {}) {
    for (QQuickItem *child : under ? under->childItems() : QList<QQuickItem *>()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name && (title.isEmpty() || child->property("title").toString() == title))
            return child;
        if (QQuickItem *found = shownItem(child, name, title))
            return found;
    }
    return nullptr;
}

class RealWindowTest : public StandInStateTest<RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        beforeContainer();
        qmlWarnings = std::make_unique<QmlWarnings>();
        makeContainer();
        beforeLoad();
        frame = std::make_unique<MainWindowFrame>();
        frame->load(*container, QUrl::fromLocalFile(testPath(ORBELITH_MAIN_QML)));
        shell = std::make_unique<ViewShell>(*container, frame->window());
        root = std::make_unique<Application>(
            *container,
            Application::Options{.attach = attachNothing, .window = frame->window(), .buildManagers = false});
        root->start();
        window()->resize(firstSize());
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
    virtual QSize firstSize() const { return {1300, 850}; }
    // What a suite installs before the state container is made.
    virtual void beforeContainer() {}
    virtual void beforeLoad() {}

    QQuickWindow *window() const { return frame->window(); }
    QQuickItem *shown(const QString &name, const QString &title = {}) const {
        return shownItem(window()->contentItem(), name, title);
    }
    void click(QQuickItem *item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    void settle(int ms = 600) {
        spinUntil([] { return false; }, std::chrono::milliseconds(ms));
    }
    // The frames the window draws within `span`.
    int framesWithin(std::chrono::milliseconds span) {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(window(), &QQuickWindow::frameSwapped, window(), [&frames] { ++frames; });
        QTest::qWait(int(span.count()));
        QObject::disconnect(counting);
        return frames;
    }
    // Draws nothing for two seconds once its last motion has ended (given
    // up to twelve seconds to end).
    bool standsStill() {
        for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
        }
        return framesWithin(std::chrono::milliseconds(2000)) == 0;
    }
    // The settings hub, then its row titled `title`.
    void openHubRow(const QString &title) {
        container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
        ASSERT_TRUE(spinUntil([&] { return shown(QStringLiteral("toolsList")) != nullptr; }));
        QQuickItem *list = shown(QStringLiteral("toolsList"));
        // The list makes only the rows in view: scroll until the row is
        // made, then bring it to the middle.
        const auto bounds = [list] {
            const double origin = list->property("originY").toDouble();
            const double end = origin + list->property("contentHeight").toDouble() - list->height();
            return std::pair(origin, std::max(origin, end));
        };
        const auto scrollTo = [&](double y) {
            const auto [top, bottom] = bounds();
            list->setProperty("contentY", std::clamp(y, top, bottom));
        };
        for (int step = 0; step < 40 && !shown(QStringLiteral("formRow"), title); ++step) {
            scrollTo(list->property("contentY").toDouble() + list->height() / 2);
            settle(50);
        }
        QQuickItem *row = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (row = shown(QStringLiteral("formRow"), title)) != nullptr; }));
        const QPointF inList = row->mapToItem(list, QPointF(0, row->height() / 2));
        scrollTo(list->property("contentY").toDouble() + inList.y() - list->height() / 2);
        settle(300);
        click(shown(QStringLiteral("formRow"), title));
    }
    // Every shown control named for a screen reader, nothing off screen
    // handed to one.
    void expectReadable() {
        EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
        EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    }

    // Made after the base's log capture, which takes the message handler.
    std::unique_ptr<QmlWarnings> qmlWarnings;
    std::unique_ptr<MainWindowFrame> frame;
    std::unique_ptr<ViewShell> shell;
    std::unique_ptr<Application> root;

private:
    static QCoro::Task<void> attachNothing() { co_return; }
};

} // namespace veltrin::test

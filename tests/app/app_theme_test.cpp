// The theme page in the running application: the settings hub's "Theme"
// row opens it, a swatch there changes the seed colour, and the page then
// stands still, names every control and exposes nothing hidden.
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/app/application.h"
#include "veltrin/app/main_window.h"
#include "veltrin/app/view_shell.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test::theme_app {
using namespace std::chrono_literals;

QCoro::Task<void> attachNothing() { co_return; }

// The first shown item of that name (and title, when one is given).
QQuickItem *shownIn(QQuickItem *under, const QString &name, const QString &title = {}) {
    for (QQuickItem *child : under ? under->childItems() : QList<QQuickItem *>()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name && (title.isEmpty() || child->property("title").toString() == title))
            return child;
        if (QQuickItem *found = shownIn(child, name, title))
            return found;
    }
    return nullptr;
}

class AppThemeTest : public StandInStateTest<RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        qmlWarnings = std::make_unique<QmlWarnings>();
        makeContainer();
        frame = std::make_unique<MainWindowFrame>();
        frame->load(*container, QUrl::fromLocalFile(testPath(ORBELITH_MAIN_QML)));
        shell = std::make_unique<ViewShell>(*container, frame->window());
        root = std::make_unique<Application>(
            *container,
            Application::Options{.attach = attachNothing, .window = frame->window(), .buildManagers = false});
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
    QQuickWindow *window() const { return frame->window(); }
    QQuickItem *shown(const QString &name, const QString &title = {}) const {
        return shownIn(window()->contentItem(), name, title);
    }
    void click(QQuickItem *item) {
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    int framesWithin(std::chrono::milliseconds span) {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(window(), &QQuickWindow::frameSwapped, window(), [&frames] { ++frames; });
        QTest::qWait(int(span.count()));
        QObject::disconnect(counting);
        return frames;
    }

    std::unique_ptr<QmlWarnings> qmlWarnings;
    std::unique_ptr<MainWindowFrame> frame;
    std::unique_ptr<ViewShell> shell;
    std::unique_ptr<Application> root;
};

TEST_F(AppThemeTest, TheHubOpensTheThemePageWhoseSwatchesSetTheSeedAndWhichStandsStill) {
    container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
    QQuickItem *row = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        row = shown(QStringLiteral("formRow"), QStringLiteral("Theme"));
        return row != nullptr;
    }));
    click(row);
    ASSERT_TRUE(spinUntil([&] { return shown(QStringLiteral("themePage")) != nullptr; }));
    // A new settings record follows the system colour; the first swatch
    // is the default seed.
    QQuickItem *swatch = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        swatch = shown(QStringLiteral("colorSwatch"));
        return swatch != nullptr;
    }));
    ASSERT_FALSE(container->read(themeSettingProvider).primaryColor().has_value());
    click(swatch);
    ASSERT_TRUE(spinUntil([&] {
        return container->read(themeSettingProvider).primaryColor() == std::optional<qint64>(kDefaultPrimaryColor);
    }));
    // Settled (the theme's cross-fade and the page's move are over), the
    // page draws nothing more.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 16000 && framesWithin(1500ms) > 0) {
    }
    EXPECT_EQ(framesWithin(3s), 0);
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
}

} // namespace veltrin::test::theme_app

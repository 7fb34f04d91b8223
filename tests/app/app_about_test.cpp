// The about and developer pages in the running application: the settings
// hub's "About" row opens the about page, five quick taps on its icon
// switch developer mode on (one message), the hub then offers the
// developer page, whose switch turns the mode off again and whose logs
// test adds its lines. The about page stands still, names every control,
// exposes nothing hidden and matches its golden image.
#include "tests/app/real_window.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QAccessible>
#include <QCursor>
#include <QQuickItem>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test::about_app {
using namespace std::chrono_literals;

class AppAboutTest : public RealWindowTest {
protected:
    // The hub's row, pressed as a screen reader does (no pointer is left
    // over the page that opens).
    void openFromHub(const QString &title) {
        container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
        QQuickItem *row = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (row = shown(QStringLiteral("formRow"), title)) != nullptr; }));
        settle();
        QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(reader && reader->actionInterface());
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    void expectGolden(const QString &pageName, const char *golden) {
        QQuickItem *page = shown(pageName);
        ASSERT_TRUE(page);
        const qreal ratio = window()->effectiveDevicePixelRatio();
        const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        EXPECT_TRUE(matchesGoldenIn(
            testPath(ORBELITH_APP_GOLDEN),
            window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), golden, 8));
    }
    void standStill() {
        for (int round = 0; round < 10 && framesWithin(1500ms) > 0; ++round) {
        }
    }
};

TEST_F(AppAboutTest, FiveQuickTapsOnTheIconOpenTheDeveloperPageWhoseSwitchClosesIt) {
    openFromHub(QStringLiteral("About"));
    ASSERT_TRUE(spinUntil([&] { return shown(QStringLiteral("aboutPage")) != nullptr; }));
    // Without a connected core the core pill shows the default version.
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem *pill = shown(QStringLiteral("corePill"));
        return pill && pill->property("label").toString() == QStringLiteral("core: v1.19.35");
    }));
    // The display's pointer off the window, so no row stands hovered.
    QCursor::setPos(window()->screen()->geometry().bottomRight());
    standStill();
    EXPECT_EQ(framesWithin(2s), 0);
    expectReadable();
    expectGolden(QStringLiteral("aboutPage"), "about-page");

    ASSERT_FALSE(container->read(appSettingProvider).developerMode());
    QQuickItem *icon = shown(QStringLiteral("aboutIcon"));
    for (int i = 0; i < 5; ++i)
        click(icon);
    ASSERT_TRUE(spinUntil([&] { return container->read(appSettingProvider).developerMode(); }));
    EXPECT_EQ(presenter->notices, QStringList{QStringLiteral("Developer mode is enabled.")});

    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown(QStringLiteral("aboutPage")) == nullptr; }));
    openFromHub(QStringLiteral("Developer mode"));
    ASSERT_TRUE(spinUntil([&] { return shown(QStringLiteral("developerPage")) != nullptr; }));
    // The taps' pointer moved to the page's empty foot.
    QTest::mouseMove(window(), QPoint(window()->width() / 2, window()->height() - 10));
    standStill();
    EXPECT_EQ(framesWithin(2s), 0);
    expectReadable();
    expectGolden(QStringLiteral("developerPage"), "developer-page");

    const qsizetype before = container->read(logsProvider).list().size();
    click(shown(QStringLiteral("logsTestRow")));
    ASSERT_TRUE(spinUntil([&] { return container->read(logsProvider).list().size() >= before + 1000; }));
    EXPECT_TRUE(container->read(logsProvider).list().last().payload.startsWith(QStringLiteral("[999]")));

    click(shown(QStringLiteral("developerModeRow")));
    ASSERT_TRUE(spinUntil([&] { return !container->read(appSettingProvider).developerMode(); }));
    // The page stays open.
    EXPECT_NE(shown(QStringLiteral("developerPage")), nullptr);
}

} // namespace veltrin::test::about_app

// The dashboard's wide layout in the running application, the first page
// a wide window shows: typed rows of fixed heights by kind and density (a
// card without its wide view keeps its own height where it is taller), a
// last bottom row that fills the page, columns at most 440 wide and the
// grid centred on a very wide window; every control named, the golden
// image at 1280 px, nothing drawn at rest.
#include "tests/app/real_window.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/settings_cells.h"

#include <QAccessible>
#include <QQmlProperty>

namespace veltrin::test::dashboard_wide_app {

using W = DashboardWidget;

class AppDashboardWideTest : public RealWindowTest {
protected:
    // Cards whose content does not depend on the machine.
    void beforeLoad() override {
        kit::Motion::instance()->setReduced(true);
        container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
            return p.copyWith({.dashboardWidgets = QList<W>{W::networkSpeed, W::profiles, W::connectionStats},
                               .dashboardWidgetsChosen = true});
        });
        SystemAction::setDesktop({});
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    QSize firstSize() const override { return {1280, 800}; }
    QQuickItem *page() const { return shown("dashboardPage"); }
    double heightOf(const char *card) const { return shown(card) ? shown(card)->height() : -1; }
};

TEST_F(AppDashboardWideTest, TypedRowsOfFixedHeightsTheLastFillingThePage) {
    ASSERT_TRUE(spinUntil([&] { return shown("card_connectionStats") != nullptr; }));
    settle(800);
    // 1280 x 800 is compact: the middle row 152 high (the profile card's
    // own is less), the top row at least 176 (the speed card has no wide
    // view of that height yet); the bottom row takes the rest of the page.
    EXPECT_EQ(heightOf("card_profiles"), 152);
    EXPECT_GE(heightOf("card_networkSpeed"), 176);
    QQuickItem *scroll = shown("dashboardScroll");
    QQuickItem *last = shown("card_connectionStats");
    const double bottomGap = scroll->height() - last->mapToItem(scroll, QPointF(0, last->height())).y();
    EXPECT_GT(last->height(), 120);
    EXPECT_NEAR(bottomGap, page()->property("bottomPadding").toDouble(), 1)
        << "the last row reaches down to the page's bottom inset";
    QAccessible::setActive(true);
    expectReadable();
    QAccessible::setActive(false);
    // The pointer off the cards and the navigation: no hover in the picture.
    QQuickItem *page = this->page();
    QTest::mouseMove(window(), page->mapToScene(QPointF(page->width() / 2, 40)).toPoint());
    settle(300);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    EXPECT_TRUE(
        matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN),
                        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()),
                        "dashboard-wide", 8));

    // Wider than four columns of 440: the grid stands centred.
    window()->resize(2400, 800);
    QQuickItem *cards = shown("dashboardCards");
    ASSERT_TRUE(spinUntil([&] { return QQmlProperty::read(cards, "cell").toDouble() == 440; }))
        << QQmlProperty::read(cards, "cell").toDouble();
    const double spacing = QQmlProperty::read(cards, "spacing").toDouble();
    EXPECT_DOUBLE_EQ(cards->width(), 4 * 440 + 3 * spacing);
    const double left = cards->mapToItem(scroll, QPointF(0, 0)).x();
    EXPECT_NEAR(left + cards->width() / 2, scroll->width() / 2, 4.5) << "16 and 24 from the sides, the rest shared";
    for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
    }
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
}

} // namespace veltrin::test::dashboard_wide_app

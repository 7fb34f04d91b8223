// The dashboard editor in the running application, reached by the page's
// edit action: a long press drags a card to a new place, a card's remove
// button takes it off and its add row brings it back, every change stored
// at once as the user's own list; the editor names every control, matches
// its golden image, closes on a back request, and the page draws nothing
// at rest afterwards.
#include "tests/app/real_window.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/kit/motion.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/state/settings_cells.h"

#include <QAccessible>

namespace veltrin::test::dashboard_editor_app {

using W = DashboardWidget;

class AppDashboardEditorTest : public RealWindowTest {
protected:
    // Cards whose content does not depend on the machine; motion reduced
    // so the golden image meets no sway.
    void beforeLoad() override {
        kit::Motion::instance()->setReduced(true);
        container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
            return p.copyWith({.dashboardWidgets = QList<W>{W::networkSpeed, W::outboundMode, W::profiles},
                               .dashboardWidgetsChosen = true});
        });
        SystemAction::setDesktop({});
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    QSize firstSize() const override { return {450, 900}; }
    QList<W> stored() const { return container->read(appSettingProvider).dashboardWidgets(); }
    QPoint centreOf(QQuickItem *item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
};

TEST_F(AppDashboardEditorTest, TheEditorMovesRemovesAndAddsCardsAndStoresEachChange) {
    ASSERT_TRUE(spinUntil([&] { return shown("card_profiles") != nullptr; }));
    QAccessible::setActive(true);
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Edit dashboard")));
    ASSERT_TRUE(spinUntil([&] { return shown("dashboardAddable") != nullptr; }));
    EXPECT_EQ(shown("dashboardPage")->property("title").toString(), QStringLiteral("Edit dashboard"));
    // The card's own controls do not react in the editor.
    EXPECT_FALSE(shown("card_outboundMode")->property("item").value<QQuickItem *>()->isEnabled());

    // A long press on the profile card, dragged above the network speed card.
    QQuickItem *profiles = shown("card_profiles");
    QQuickItem *speed = shown("card_networkSpeed");
    const QPoint from = centreOf(profiles);
    const QPoint to(from.x(), int(speed->mapToScene(QPointF(0, 0)).y()) + 10);
    QTest::mousePress(window(), Qt::LeftButton, {}, from);
    QTest::qWait(1100);
    for (int step = 1; step <= 12; ++step) {
        QTest::mouseMove(window(), from + (to - from) * step / 12);
        QTest::qWait(16);
    }
    QTest::mouseRelease(window(), Qt::LeftButton, {}, to);
    ASSERT_TRUE(spinUntil([&] {
        return stored() == QList<W>({W::currentOutbound, W::profiles, W::networkSpeed, W::outboundMode});
    })) <<
        [&] {
            QStringList names;
            for (W kind : stored())
                names << enumName(kind);
            return names.join(u' ').toStdString();
        }();
    const AppSettingProps afterMove = container->read(appSettingProvider);
    EXPECT_TRUE(afterMove.ownedSettings().contains(QString::fromLatin1(appkeys::dashboardWidgets)));

    // Removed: off the stored list at once and offered to add; added back.
    click(shown("dashboardRemove_outboundMode"));
    ASSERT_TRUE(spinUntil([&] { return stored() == QList<W>({W::currentOutbound, W::profiles, W::networkSpeed}); }));
    ASSERT_TRUE(spinUntil([&] { return shown("dashboardAdd_outboundMode") != nullptr; }));
    click(shown("dashboardAdd_outboundMode"));
    ASSERT_TRUE(spinUntil([&] {
        return stored() == QList<W>({W::currentOutbound, W::profiles, W::networkSpeed, W::outboundMode});
    }));
    ASSERT_TRUE(spinUntil([&] { return shown("dashboardAdd_outboundMode") == nullptr; }));
    settle(800);
    expectReadable();
    QQuickItem *page = shown("dashboardPage");
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    EXPECT_TRUE(
        matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN),
                        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()),
                        "dashboard-editor", 8));

    // A back request closes the editor and stays on the page.
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown("dashboardAddable") == nullptr; }));
    EXPECT_EQ(shown("dashboardPage")->property("title").toString(), QStringLiteral("Dashboard"));
    EXPECT_TRUE(shown("card_profiles")->property("item").value<QQuickItem *>()->isEnabled());
    QAccessible::setActive(false);
    for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
    }
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
}

} // namespace veltrin::test::dashboard_editor_app

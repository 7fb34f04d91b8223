// The theme page in the running application: the settings hub's "Theme"
// row opens it, a swatch there changes the seed colour, and the page then
// stands still, names every control and exposes nothing hidden.
#include "tests/app/real_window.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test::theme_app {
using namespace std::chrono_literals;

class AppThemeTest : public RealWindowTest {};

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

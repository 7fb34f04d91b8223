// The theme colours in the running application: the theme page's add
// button opens the custom colour sheet, a colour typed there and confirmed
// becomes the last swatch and the seed, the reset shows, the swatch's menu
// deletes it again after asking; the sheet names every control, matches
// its golden image and draws nothing at rest.
#include "tests/app/real_window.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::test::theme_colors_app {

constexpr qint64 kTyped = 0xFF1A2B3CLL;

class AppThemeColorsTest : public RealWindowTest {
protected:
    // The defaults, the seed stored as the default colour.
    void beforeLoad() override {
        kit::Motion::instance()->setReduced(true);
        container->controller(themeSettingProvider)->update([](const ThemeProps &p) {
            return p.copyWith({.primaryColor = std::optional<qint64>(kDefaultPrimaryColor)});
        });
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    ThemeProps props() const { return container->read(themeSettingProvider); }
    // Scrolls the theme page so that `item` stands in its middle.
    void reveal(QQuickItem *item) {
        QQuickItem *list = shown(QStringLiteral("themeList"));
        ASSERT_NE(list, nullptr);
        const double y = item->mapToItem(list->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        list->setProperty("contentY", std::max(0.0, y - list->height() / 2));
        settle(300);
    }
    void stillAndReadable() {
        EXPECT_TRUE(standsStill());
        expectReadable();
    }
};

TEST_F(AppThemeColorsTest, AColourTypedInTheSheetBecomesASwatchAndItsMenuDeletesIt) {
    openHubRow(QStringLiteral("Theme"));
    QQuickItem *add = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (add = shown(QStringLiteral("addColorButton"))) != nullptr; }));
    settle(500);
    // The defaults: no reset offered.
    EXPECT_EQ(shown(QStringLiteral("themeColorReset")), nullptr);
    reveal(add);
    click(add);
    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = shown(QStringLiteral("customColorSheet"))) != nullptr; }));
    settle(600);
    stillAndReadable();
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    EXPECT_TRUE(
        matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN),
                        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()),
                        "custom-colour-sheet", 8));
    QQuickItem *input = shown(QStringLiteral("hexInput"));
    ASSERT_NE(input, nullptr);
    // The sheet opens on the seed.
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("03A9F4"));
    click(input);
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window(), Qt::Key_Backspace);
    for (const char key : {'1', 'a', '2', 'b', '3', 'c'})
        QTest::keyClick(window(), key);
    ASSERT_TRUE(spinUntil([&] { return input->property("text").toString() == QStringLiteral("1A2B3C"); }));
    // Nothing is stored before the sheet is confirmed.
    EXPECT_FALSE(props().primaryColors().contains(kTyped));
    settle(300);

    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Confirm")));
    ASSERT_TRUE(spinUntil([&] { return props().primaryColor() == std::optional<qint64>(kTyped); }));
    EXPECT_EQ(props().primaryColors().last(), kTyped);
    EXPECT_EQ(props().primaryColors().size(), defaultPrimaryColors().size() + 1);
    QQuickItem *swatch = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        swatch = shownControlNamed(window()->contentItem(), QStringLiteral("#1A2B3C"));
        return swatch != nullptr && shown(QStringLiteral("customColorSheet")) == nullptr;
    }));
    EXPECT_TRUE(swatch->property("selected").toBool());
    EXPECT_NE(shown(QStringLiteral("themeColorReset")), nullptr);
    stillAndReadable();

    // The swatch's menu deletes it after asking; the seed falls back to the
    // default colour, which is still listed.
    reveal(swatch);
    const QPointF centre = swatch->mapToScene(QPointF(swatch->width() / 2, swatch->height() / 2));
    QTest::mouseClick(window(), Qt::RightButton, {}, centre.toPoint());
    QQuickItem *remove = nullptr;
    ASSERT_TRUE(
        spinUntil([&] { return (remove = shownControlNamed(window()->contentItem(), QStringLiteral("Delete"))); }));
    settle(300);
    click(remove);
    QQuickItem *confirm = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (confirm = shown(QStringLiteral("confirm"))) != nullptr; }));
    settle(400);
    click(confirm);
    ASSERT_TRUE(spinUntil([&] { return !props().primaryColors().contains(kTyped); }));
    EXPECT_EQ(props().primaryColor(), std::optional<qint64>(kDefaultPrimaryColor));
    EXPECT_EQ(props().primaryColors(), defaultPrimaryColors());
}

} // namespace veltrin::test::theme_colors_app

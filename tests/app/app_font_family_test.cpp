// The font family picker in the running application: the theme page's
// font card opens it over the families the reader gives (a name that is
// not installed among them), the search is offered, each family comes to
// show in its own font, a choice writes the theme's family and the sheet
// stays; "Default" clears it. Named, golden with text, still at rest.
#include "tests/app/real_window.h"
#include "veltrin/desktop/system_fonts.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::test::font_family_app {

const QStringList kFamilies{
    QStringLiteral("C059"),         QStringLiteral("DejaVu Sans"),    QStringLiteral("DejaVu Sans Mono"),
    QStringLiteral("DejaVu Serif"), QStringLiteral("JetBrains Mono"), QStringLiteral("Nimbus Mono PS"),
    QStringLiteral("Nimbus Roman"), QStringLiteral("Nimbus Sans"),    QStringLiteral("No Such Family"),
    QStringLiteral("P052"),         QStringLiteral("URW Bookman"),    QStringLiteral("Z003"),
};

class AppFontFamilyTest : public RealWindowTest {
protected:
    void beforeContainer() override {
        saved = systemFontFamiliesReader();
        systemFontFamiliesReader() = []() -> QCoro::Task<QStringList> { co_return kFamilies; };
    }
    void beforeLoad() override { kit::Motion::instance()->setReduced(true); }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
        systemFontFamiliesReader() = saved;
    }
    QString family() const { return container->read(themeSettingProvider).fontFamily().value_or(QString()); }
    QQuickItem *row(const QString &title) const { return shown(QStringLiteral("selectionRow"), title); }
    SystemFontFamiliesReader saved;
};

TEST_F(AppFontFamilyTest, TheCardOpensThePickerWhoseChoiceStylesTheInterface) {
    openHubRow(QStringLiteral("Theme"));
    QQuickItem *card = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (card = shown(QStringLiteral("fontFamilyCard"))) != nullptr; }));
    settle(500);
    QQuickItem *list = shown(QStringLiteral("themeList"));
    ASSERT_NE(list, nullptr);
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    settle(300);
    click(card);
    QQuickItem *picker = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (picker = shown(QStringLiteral("fontFamilyView"))) != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return row(QStringLiteral("DejaVu Serif")) != nullptr; }));
    // "Default" is the choice while none is stored; twelve families and the
    // default offer the search.
    EXPECT_TRUE(row(QStringLiteral("Default"))->property("checked").toBool());
    EXPECT_FALSE(picker->property("searchHandler").isNull());
    // The rows in view come to show in their own fonts, the missing family
    // among them (drawn in the fallback, the list intact).
    ASSERT_TRUE(spinUntil([&] {
        return row(QStringLiteral("DejaVu Serif"))->property("titleFamily").toString() ==
                   QStringLiteral("DejaVu Serif") &&
               row(QStringLiteral("No Such Family"))->property("titleFamily").toString() ==
                   QStringLiteral("No Such Family");
    }));
    // The pointer off the list, so that its scroll bar hides.
    QTest::mouseMove(window(), picker->mapToScene(QPointF(picker->width() / 2, 20)).toPoint());
    EXPECT_TRUE(standsStill());
    expectReadable();
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = picker->mapRectToScene(QRectF(0, 0, picker->width(), picker->height()));
    EXPECT_TRUE(
        matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN),
                        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()),
                        "font-family-picker", 8));

    click(row(QStringLiteral("DejaVu Serif")));
    ASSERT_TRUE(spinUntil([&] { return family() == QStringLiteral("DejaVu Serif"); }));
    ASSERT_TRUE(spinUntil([&] { return row(QStringLiteral("DejaVu Serif"))->property("checked").toBool(); }));
    EXPECT_NE(shown(QStringLiteral("fontFamilyView")), nullptr);
    click(row(QStringLiteral("Default")));
    ASSERT_TRUE(spinUntil([&] { return family().isEmpty(); }));
}

} // namespace veltrin::test::font_family_app

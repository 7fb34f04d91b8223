// The filters page in the running application over the stand-in core,
// reached from the settings hub: a new filter whose pattern the core
// rejects keeps the form open with the core's own text under the pattern,
// an edit of the pattern takes the text away at once and the core is
// asked again when the typing pauses, and the accepted filter is stored
// last. The page names every control, matches its golden
// image and draws nothing at rest.
#include "tests/app/real_window.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::test::filters_app {

class AppFiltersTest : public RealWindowTest {
protected:
    void beforeLoad() override { kit::Motion::instance()->setReduced(true); }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    void type(const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window(), *c);
    }
    QList<Filter> filters() const { return container->read(appSettingProvider).filters(); }
};

TEST_F(AppFiltersTest, ARejectedPatternShowsTheCoresTextAndAnAcceptedFilterIsStored) {
    await(container->controller(coreActionProvider)->startCore());
    const qsizetype before = filters().size();
    openHubRow(QStringLiteral("Filters"));
    ASSERT_TRUE(spinUntil([&] { return shown("filtersPage") && shown("filterItem"); }));
    // (The pointer off the rows: no hovered row in the image.)
    QTest::mouseMove(window(), QPoint(window()->width() - 4, window()->height() - 4));
    settle(800);
    expectReadable();
    for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
    }
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
    QQuickItem *page = shown("filtersPage");
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    EXPECT_TRUE(matchesGoldenIn(
        testPath(ORBELITH_APP_GOLDEN),
        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), "filters", 8));

    click(shownButtonNamed(page, QStringLiteral("Add")));
    ASSERT_TRUE(spinUntil([&] { return shown("filterForm") && shown("formRow", QStringLiteral("Regex")); }));
    settle(500);
    click(shownItem(shown("formRow", QStringLiteral("Label")), QStringLiteral("formRowText")));
    type(" Work ");
    QTest::keyClick(window(), Qt::Key_Return);
    type("(x");
    QTest::keyClick(window(), Qt::Key_Return);
    QQuickItem *regexRow = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        regexRow = shown("formRow", QStringLiteral("Regex"));
        return regexRow && regexRow->property("invalid").toBool();
    }));
    QQuickItem *form = shown("filterForm");
    EXPECT_TRUE(form->property("errorText").toString().contains(QStringLiteral("missing closing )")))
        << form->property("errorText").toString().toStdString();
    EXPECT_EQ(filters().size(), before);
    if (!qEnvironmentVariableIsEmpty("ORBELITH_SHOT"))
        window()->grabWindow().save(qEnvironmentVariable("ORBELITH_SHOT"));

    // The edit takes the core's text away at once; the mended pattern saves.
    QTest::keyClick(window(), Qt::Key_Backspace);
    ASSERT_TRUE(spinUntil([&] { return !shown("formRow", QStringLiteral("Regex"))->property("invalid").toBool(); }));
    // Once the typing pauses the core is asked again: "(" is refused too.
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("Regex"))->property("invalid").toBool(); }));
    type("x)");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return filters().size() == before + 1; }));
    EXPECT_EQ(filters().last(), Filter({.label = QStringLiteral("Work"), .regex = QStringLiteral("(x)")}));
    ASSERT_TRUE(spinUntil([&] { return shown("filterForm") == nullptr; }, std::chrono::seconds(20)));
}

} // namespace veltrin::test::filters_app

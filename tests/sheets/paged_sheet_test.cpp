// A sheet holding pages of its own: its height follows the page shown along
// push, pop and drag back (sampled frame by frame: monotone, ending at the
// page's height), back pops the inner page first, new sheets open outside.
#include "sheet_scene.h"
#include "veltrin/sheets/paged_sheet.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::sheets;
using veltrin::test::SheetScene;

namespace {

const QByteArray kPaged = R"(
property Component paged: Component { NestedPagedSheet { objectName: "nested"; page: shortPage } }
property Component owned: Component { NestedPagedSheet { objectName: "nested"; page: shortPage; ownsDismiss: true
    property int asked: 0
    property bool withPages: false
    onDismissRequested: (hasPushedPages) => { asked++; withPages = hasPushedPages } } }
property Component shortPage: Component { Rectangle { objectName: "short"; implicitHeight: 300; color: "white" } }
property Component tallPage: Component { Rectangle { objectName: "tall"; implicitHeight: 500; color: "white" } }
)";

struct PagedScene : SheetScene {
    SnapSheetRoute *sheet = nullptr;
    SheetPagesNavigator *pages = nullptr;
    PagedScene() : SheetScene(kPaged) {
        sheet = open("paged");
        run(0.1); // the body installs itself in the sheet
        pages = find<SheetPagesNavigator>("sheetPages");
    }
    QQuickItem *inner(const char *name) const {
        for (navigation::Route *route : pages->routes()) {
            if (route->content() && route->content()->objectName() == QLatin1String(name)) {
                return route->content();
            }
        }
        return nullptr;
    }
    // The pages' height on every frame for `seconds`.
    std::vector<double> sample(double seconds) {
        std::vector<double> heights;
        const double end = now + seconds;
        while (now < end - 1e-9) {
            at(std::min(end, now + 1.0 / 60));
            heights.push_back(pages->preferredHeight());
        }
        return heights;
    }
};

bool monotone(const std::vector<double> &v, bool rising) {
    for (size_t i = 1; i < v.size(); ++i) {
        if (rising ? v[i] < v[i - 1] - 1e-9 : v[i] > v[i - 1] + 1e-9) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(PagedSheet, HeightFollowsPushPopAndDragBackSmoothly) {
    PagedScene scene;
    ASSERT_TRUE(scene.sheet && scene.pages);
    EXPECT_DOUBLE_EQ(scene.pages->preferredHeight(), 300);
    EXPECT_DOUBLE_EQ(scene.find("nested")->implicitHeight(), 300);
    Sheets().showInSheet(scene.inner("short"), scene.component("tallPage"));
    ASSERT_EQ(scene.pages->depth(), 2);
    std::vector<double> pushing = scene.sample(0.8);
    EXPECT_TRUE(monotone(pushing, true));
    EXPECT_GT(std::count_if(pushing.begin(), pushing.end(), [](double h) { return h > 300 && h < 500; }), 5);
    EXPECT_DOUBLE_EQ(pushing.back(), 500);
    EXPECT_EQ(scene.navigator->depth(), 2); // on the sheet, not on the outer navigator

    // Dragged back half-way: half-way between the two heights; released,
    // it pops and carries on down without a jump.
    QQuickItem *tall = scene.inner("tall");
    const QPointF start = tall->mapToScene(QPointF(40, 100));
    const double width = scene.pages->width();
    scene.mouse(QEvent::MouseButtonPress, start);
    scene.mouse(QEvent::MouseMove, start + QPointF(20, 0));
    for (int i = 1; i <= 10; ++i) {
        scene.mouse(QEvent::MouseMove, start + QPointF(20 + 0.06 * width * i, 0));
    }
    scene.frames(1);
    const double value = scene.pages->current()->animation()->value();
    EXPECT_NEAR(value, 0.4, 0.02);
    EXPECT_NEAR(scene.pages->preferredHeight(), 300 + 200 * value, 1e-6);
    scene.stamp += 300; // held still: no fling
    scene.mouse(QEvent::MouseMove, start + QPointF(20 + 0.6 * width, 0));
    scene.mouse(QEvent::MouseButtonRelease, start + QPointF(20 + 0.6 * width, 0));
    std::vector<double> popping = scene.sample(0.8);
    popping.insert(popping.begin(), 300 + 200 * value);
    EXPECT_TRUE(monotone(popping, false));
    EXPECT_DOUBLE_EQ(popping.back(), 300);
    EXPECT_EQ(scene.pages->depth(), 1);

    // A plain pop shrinks it back along the transition.
    Sheets().showInSheet(scene.inner("short"), scene.component("tallPage"));
    scene.sample(0.8);
    scene.pages->pop();
    std::vector<double> back = scene.sample(0.8);
    EXPECT_TRUE(monotone(back, false));
    EXPECT_GT(std::count_if(back.begin(), back.end(), [](double h) { return h > 300 && h < 500; }), 5);
    EXPECT_DOUBLE_EQ(back.back(), 300);
}

TEST(PagedSheet, BackPopsTheInnerPageFirstAndNewSheetsOpenOutside) {
    PagedScene scene;
    Sheets().showInSheet(scene.inner("short"), scene.component("tallPage"));
    scene.run(0.8);
    QQuickItem *tall = scene.inner("tall");
    Sheets functions;
    EXPECT_TRUE(functions.isSheetPage(tall));
    EXPECT_FALSE(functions.isSheetPage(scene.home()));
    EXPECT_EQ(functions.sheetNavigatorOf(tall), scene.navigator);
    // Back: the inner page goes, the sheet stays.
    EXPECT_TRUE(scene.navigator->maybePop());
    scene.run(0.8);
    EXPECT_EQ(scene.pages->depth(), 1);
    EXPECT_EQ(scene.navigator->current(), scene.sheet);
    // Back again closes the sheet.
    EXPECT_TRUE(scene.navigator->maybePop());
    scene.run(1.5);
    EXPECT_EQ(scene.navigator->depth(), 1);
}

TEST(PagedSheet, AnOwnerVetoesDismissalAndTheSheetStaysAtItsStop) {
    SheetScene scene(kPaged);
    SnapSheetRoute *sheet = scene.open("owned");
    scene.run(0.1);
    QQuickItem *nested = scene.find("nested");
    ASSERT_TRUE(sheet && nested);
    auto *pages = scene.find<SheetPagesNavigator>("sheetPages");
    Sheets().showInSheet(pages->current()->content(), scene.component("tallPage"));
    scene.run(0.8);
    // A barrier tap asks the owner, telling it an inner page is shown.
    scene.mouse(QEvent::MouseButtonPress, QPointF(200, 50));
    scene.mouse(QEvent::MouseButtonRelease, QPointF(200, 50));
    scene.run(0.5);
    EXPECT_EQ(nested->property("asked").toInt(), 1);
    EXPECT_TRUE(nested->property("withPages").toBool());
    EXPECT_EQ(scene.navigator->current(), sheet);
    // A drag-close (a page pulled down and flung) is asked too; refused,
    // the sheet comes back to its smallest stop, fully presented.
    const double height = sheet->model()->height();
    QQuickItem *tall = pages->current()->content();
    ASSERT_EQ(tall->objectName(), QLatin1String("tall"));
    const QPointF from = tall->mapToScene(QPointF(200, 20));
    scene.mouse(QEvent::MouseButtonPress, from);
    for (int i = 1; i <= 5; ++i) {
        scene.mouse(QEvent::MouseMove, from + QPointF(0, 60.0 * i));
    }
    scene.frames(1);
    EXPECT_LT(sheet->presentation(), 1);
    scene.mouse(QEvent::MouseButtonRelease, from + QPointF(0, 300));
    scene.run(1.5);
    EXPECT_EQ(nested->property("asked").toInt(), 2);
    EXPECT_EQ(scene.navigator->current(), sheet);
    EXPECT_DOUBLE_EQ(sheet->presentation(), 1);
    EXPECT_DOUBLE_EQ(sheet->model()->height(), height);
}

TEST(PagedSheet, OnASideSheetATapAboveTheShortPagesDismisses) {
    SheetScene scene(kPaged, QSize(1000, 700), false);
    Sheets().showSheet(scene.home(), scene.component("paged"));
    scene.frames(3);
    scene.run(1);
    ASSERT_EQ(scene.navigator->depth(), 2);
    auto *pages = scene.find<SheetPagesNavigator>("sheetPages");
    ASSERT_TRUE(pages);
    EXPECT_DOUBLE_EQ(pages->height(), 300);
    // On the pages: nothing; above them: the sheet closes.
    const QPointF onPages = pages->mapToScene(QPointF(100, 150));
    scene.mouse(QEvent::MouseButtonPress, onPages);
    scene.mouse(QEvent::MouseButtonRelease, onPages);
    scene.run(0.5);
    EXPECT_EQ(scene.navigator->depth(), 2);
    const QPointF above = pages->mapToScene(QPointF(100, -100));
    scene.mouse(QEvent::MouseButtonPress, above);
    scene.mouse(QEvent::MouseButtonRelease, above);
    scene.run(0.5);
    EXPECT_EQ(scene.navigator->depth(), 1);
}

// The navigation sidebar: the rail and the expanded pane (golden images),
// the desktop form widening in place over 250 ms with labels fading in
// late, the overlay form's elevated copy (toggle, choice, outside tap,
// Escape), the selection bar stretching between rows, and the measures.
#include "tests/dock/dock_scene.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/dock/sidebar_layout.h"

using namespace veltrin;
using namespace veltrin::dock;
using veltrin::test::DockScene;

namespace {

QByteArray sidebarQml(bool desktop) {
    return QByteArray(R"(
Item {
    width: 400; height: 300
    property int page: 0
    property bool open: false
    property var chosen: []
    Rectangle { anchors.fill: parent; color: Theme.page }
    NavigationSidebar {
        objectName: "sidebar"
        x: SidebarLayout.rightToLeft ? parent.width - width : 0
        height: parent.height
        destinations: [
            { glyph: "home", label: "Dashboard" }, { glyph: "search", label: "Proxies" },
            { glyph: "info", label: "Profiles" }, { glyph: "more", label: "A label far too long to fit the pane" }
        ]
        selectedIndex: page
        expanded: open
        toggleable: )") +
           (desktop ? "true" : "false") + R"(
        onToggled: open = !open
        onSelected: index => { chosen = chosen.concat([index]); page = index }
    }
}
)";
}

struct Sidebar : DockScene {
    explicit Sidebar(bool desktop) : DockScene(QSize(400, 300), sidebarQml(desktop)) {}
    QQuickItem *sidebar() const { return item("sidebar"); }
    QQuickItem *pane() const { return sidebar()->findChildren<QQuickItem *>().first(); }
    QVariantList chosen() const { return root->property("chosen").toList(); }
    void click(QQuickItem *target) {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(harness.window(), Qt::LeftButton, {}, centre.toPoint());
    }
    // The named button inside `within` (the rail's pane or the overlay).
    // (Repeater delegates are items of the tree, not QObject children.)
    QQuickItem *button(QQuickItem *within, const char *name) const {
        for (QQuickItem *child : within->childItems()) {
            if (child->objectName() == QLatin1String(name)) {
                return child;
            }
            if (QQuickItem *found = button(child, name)) {
                return found;
            }
        }
        return nullptr;
    }
    QQuickItem *railPane() const {
        for (QQuickItem *child : sidebar()->childItems()) {
            if (child->property("expansion").isValid()) {
                return child;
            }
        }
        return nullptr;
    }
    QQuickItem *overlayPane() const { return sidebar()->property("overlayPane").value<QQuickItem *>(); }
};

} // namespace

TEST(SidebarValues, Measures) {
    EXPECT_EQ(sidebarButtonHeight(1, 15), 40);
    EXPECT_EQ(sidebarButtonHeight(1.4, 15), 46);
    EXPECT_EQ(sidebarWidth(0), 48);
    EXPECT_EQ(sidebarWidth(1), 220);
    EXPECT_EQ(sidebarLabelOpacity(0.4), 0);
    EXPECT_NEAR(sidebarLabelOpacity(0.7), 0.5, 1e-12);
    EXPECT_EQ(sidebarLabelOpacity(1), 1);
    // At rest the bar is 16 tall, 14 below its 44 px row's top.
    EXPECT_EQ(sidebarIndicator(2, 2, 1, 44), QPointF(2 * 44 + 14, 16));
    // Moving down: the lower end arrives by 60 %, the upper starts at 35 %.
    const QPointF early = sidebarIndicator(0, 2, 0.3, 44);
    EXPECT_EQ(early.x(), 14);
    EXPECT_GT(early.y(), 16);
    const QPointF led = sidebarIndicator(0, 2, 0.6, 44);
    EXPECT_NEAR(led.x() + led.y(), 2 * 44 + 14 + 16, 1e-9);
    // Moving up mirrors it.
    const QPointF up = sidebarIndicator(2, 0, 0.3, 44);
    EXPECT_NEAR(up.x() + up.y(), 2 * 44 + 14 + 16, 1e-9);
    EXPECT_LT(up.x(), 2 * 44 + 14);
}

TEST(Sidebar, DesktopFormWidensInPlaceAndLabelsFadeInLate) {
    Sidebar scene(true);
    ASSERT_TRUE(scene.root);
    QQuickItem *pane = scene.railPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(scene.sidebar()->width(), 48);
    QQuickItem *toggle = scene.button(pane, "sidebarToggle");
    ASSERT_TRUE(toggle && scene.button(pane, "destination3") && scene.button(pane, "selectionIndicator"));
    EXPECT_EQ(toggle->property("tooltip").toString(), "Expand");
    // Every label is a tooltip in the rail.
    EXPECT_EQ(scene.button(pane, "destination0")->property("tooltip").toString(), "Dashboard");

    scene.click(toggle);
    scene.at(0.125);
    const double halfway = scene.sidebar()->width();
    EXPECT_GT(halfway, 48);
    EXPECT_LT(halfway, 220);
    scene.runTo(0.3);
    EXPECT_EQ(scene.sidebar()->width(), 220);
    EXPECT_EQ(pane->property("labelOpacity").toDouble(), 1);
    EXPECT_EQ(toggle->property("tooltip").toString(), "Collapse");
    // In the full pane only a label cut short keeps its tooltip.
    EXPECT_EQ(scene.button(pane, "destination0")->property("tooltip").toString(), "");
    EXPECT_EQ(scene.button(pane, "destination3")->property("tooltip").toString(),
              "A label far too long to fit the pane");

    // A choice is reported; the selection bar stretches down then lands.
    QQuickItem *bar = scene.button(pane, "selectionIndicator");
    const double rowHeight = pane->property("rowHeight").toDouble();
    EXPECT_EQ(rowHeight, 44);
    EXPECT_EQ(bar->y(), 14);
    scene.click(scene.button(pane, "destination2"));
    EXPECT_EQ(scene.chosen(), QVariantList({2}));
    scene.at(0.3 + 0.32 * 0.3);
    EXPECT_EQ(bar->y(), 14);
    EXPECT_GT(bar->height(), 16);
    scene.runTo(1);
    EXPECT_EQ(bar->y(), 2 * 44 + 14);
    EXPECT_EQ(bar->height(), 16);
}

TEST(Sidebar, OverlayFormOpensACopyAndClosesOnChoiceTapAndEscape) {
    Sidebar scene(false);
    ASSERT_TRUE(scene.root);
    QQuickItem *pane = scene.railPane();
    QQuickItem *overlay = scene.overlayPane();
    ASSERT_TRUE(overlay);
    const auto shown = [&] { return scene.sidebar()->property("overlayShown").toBool(); };

    // The toggle slides the expanded copy out; the rail stays a rail.
    scene.click(scene.button(pane, "sidebarToggle"));
    EXPECT_TRUE(shown());
    // The barrier outside the pane is a named close button.
    EXPECT_TRUE(test::everyControlNamedIn(scene.harness.window()->contentItem()));
    scene.runTo(0.5);
    EXPECT_EQ(scene.sidebar()->width(), 48);
    EXPECT_EQ(overlay->width(), 220);
    // A choice is reported, then the copy closes.
    scene.click(scene.button(overlay, "destination1"));
    EXPECT_EQ(scene.chosen(), QVariantList({1}));
    scene.runTo(1.0);
    EXPECT_FALSE(shown());

    // A tap on the copy's empty part keeps it; a tap outside closes it.
    scene.click(scene.button(pane, "sidebarToggle"));
    scene.runTo(1.5);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(100, 280));
    scene.runTo(1.6);
    EXPECT_TRUE(shown());
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(350, 200));
    scene.runTo(2.0);
    EXPECT_FALSE(shown());
    EXPECT_EQ(scene.chosen(), QVariantList({1}));

    // Escape closes it; the toggle while opening reverses at once.
    scene.click(scene.button(pane, "sidebarToggle"));
    scene.runTo(2.5);
    QTest::keyClick(scene.harness.window(), Qt::Key_Escape);
    scene.runTo(3.0);
    EXPECT_FALSE(shown());
    scene.click(scene.button(pane, "sidebarToggle"));
    scene.at(3.1);
    scene.click(scene.button(pane, "sidebarToggle"));
    scene.runTo(3.5);
    EXPECT_FALSE(shown());
}

TEST(SidebarPictures, RailAndExpanded) {
    Sidebar scene(true);
    ASSERT_TRUE(scene.root);
    if (scene.harness.softwareRendering()) {
        GTEST_SKIP() << "needs a display (geometry)";
    }
    scene.runTo(0.5);
    EXPECT_TRUE(veltrin::test::matchesGolden(scene.harness.grab(), "sidebar-rail", 8));
    scene.root->setProperty("open", true);
    scene.runTo(1.0);
    EXPECT_TRUE(veltrin::test::matchesGolden(scene.harness.grab(), "sidebar-expanded", 8));
}

TEST(Sidebar, NoIndicatorBeyondTheDestinationsAndDesktopFormDropsTheOverlay) {
    Sidebar scene(false);
    ASSERT_TRUE(scene.root);
    QQuickItem *pane = scene.railPane();
    scene.root->setProperty("page", 4);
    scene.runTo(0.5);
    EXPECT_FALSE(scene.button(pane, "selectionIndicator")->isVisible());
    for (const char *name : {"destination0", "destination1", "destination2", "destination3"}) {
        EXPECT_FALSE(scene.button(pane, name)->property("selected").toBool()) << name;
    }

    // An open overlay is dropped at once when the sidebar becomes the
    // desktop form.
    scene.click(scene.button(pane, "sidebarToggle"));
    scene.runTo(1.0);
    EXPECT_TRUE(scene.sidebar()->property("overlayShown").toBool());
    scene.sidebar()->setProperty("toggleable", true);
    EXPECT_EQ(scene.sidebar()->property("overlayExpansion").toDouble(), 0);
    EXPECT_TRUE(scene.harness.waitFor([&] { return !scene.sidebar()->property("overlayShown").toBool(); }));
}

TEST(Sidebar, InRightToLeftTextTheOverlayGrowsFromTheRightEdgeInsideTheWindow) {
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    struct Restore {
        ~Restore() { QGuiApplication::setLayoutDirection(Qt::LeftToRight); }
    } restore;
    Sidebar scene(false);
    ASSERT_TRUE(scene.root);
    QQuickItem *frame = scene.item("sidebarOverlay");
    ASSERT_TRUE(frame);
    // The rail stays at the start edge, the right.
    EXPECT_EQ(scene.sidebar()->x(), 400 - 48);
    scene.click(scene.button(scene.railPane(), "sidebarToggle"));
    const auto rect = [&] { return frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())); };
    for (double t : {0.125, 0.5}) {
        scene.runTo(t);
        EXPECT_DOUBLE_EQ(rect().right(), 400) << t;
        EXPECT_GE(rect().left(), 0) << t;
    }
    EXPECT_DOUBLE_EQ(rect().width(), 220);
}

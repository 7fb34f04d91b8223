// Grouped rows and the switch in a real window: the section of four rows
// (corners at the ends, separators under all but the last) and the switch
// off, held mid-drag and on against golden images; the controlled toggle
// row; the separator on whole device pixels at a ratio of 1.25 while a
// list scrolls; separators hidden next to a pressed row.
#include "tests/support/view/clock_scene.h"
#include "veltrin/controls/decoration_list_item.h"
#include "veltrin/controls/loading_ring.h"

#include <QQmlProperty>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::controls::DecorationListItem;

namespace {
// Anti-aliased edges differ slightly between rasterisers.
constexpr int kTolerance = 24;

// Two tests load this scene and look the rows up as row0 to row3, so the order here fixes what
// they expect: row0 opens the group, row3 closes it, and the two between have neighbours on both
// sides.
const QByteArray kSection = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Controls
Rectangle {
    width: 320; height: 260
    color: Theme.page
    ListSection {
        objectName: "section"
        x: 12; y: 12; width: 296
        ListItem { objectName: "row0"; title: "Proxy mode"; subtitle: "Rule"; tapped: function() {} }
        ListItem { objectName: "row1"; title: "Allow LAN"; kind: ListItem.Toggle; checked: true; changed: function(v) {} }
        ListItem { objectName: "row2"; title: "Log level"; kind: ListItem.Open; opened: function() {} }
        ListItem { objectName: "row3"; title: "Port"; subtitle: "7890"; kind: ListItem.Input; editRequested: function() {} }
    }
}
)";

// Delegates of a Repeater are found through the item tree.
template <typename T> T *findItem(QQuickItem *item, const QString &name) {
    // A name match ends the search on its branch: an item with the right name but another type
    // gives null from the cast, and its own children are not looked at. The caller's loop then
    // goes on with the next sibling. The item passed in must not be null.
    if (item->objectName() == name) {
        return qobject_cast<T *>(item);
    }
    // childItems() follows visual parents, which is where a Repeater puts its delegates. The walk
    // goes depth first, so with duplicate names the first one down the earliest branch wins.
    for (QQuickItem *child : item->childItems()) {
        if (T *found = findItem<T>(child, name)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

// One pass per theme. Each checks what the rows think of their place in the group before it
// compares pixels, so a wrong position is reported as such and not just as a picture that differs.
TEST(ListRows, AGroupedSectionOfFourRowsMatchesTheGoldenImages) {
    for (const bool dark : {false, true}) {
        // Built anew inside the loop, so the dark pass starts with its own items and clock and
        // carries nothing over from the light one.
        test::ClockScene scene(QSize(320, 260), kSection);
        ASSERT_TRUE(scene.root);
        // The theme has to be set before the clock is moved and the window grabbed, or the picture
        // would show the other palette.
        scene.theme.setSystemDark(dark);
        scene.at(0.1);
        for (int i = 0; i < 4; ++i) {
            auto *row = scene.item<DecorationListItem>(QByteArray("row" + QByteArray::number(i)).constData());
            ASSERT_TRUE(row);
            // The position is 0 for the first row, 1 for a middle one and 2 for the last: the four
            // rows give 0, 1, 1, 2.
            EXPECT_EQ(row->position(), i == 0 ? 0 : i == 3 ? 2 : 1);
            EXPECT_EQ(row->separatorShown(), i < 3) << i;
        }
        // Comes after the row checks so that they still run without a GPU. The skip returns from
        // the whole test, not just from this pass of the loop.
        if (scene.harness.softwareRendering()) {
            GTEST_SKIP() << "software scene graph draws no geometry";
        }
        EXPECT_TRUE(test::matchesGolden(
            scene.harness.grab(), dark ? QStringLiteral("section-dark") : QStringLiteral("section-light"), kTolerance));
    }
}

// A row draws its separator at its lower edge, so the line above row1 belongs to row0. Pressing
// row1 therefore has to reach its neighbour as well, while row2, whose line does not touch row1,
// keeps its own.
TEST(ListRows, APressedRowHidesItsOwnSeparatorAndTheOneAbove) {
    test::ClockScene scene(QSize(320, 260), kSection);
    auto *row0 = scene.item<DecorationListItem>("row0");
    auto *row1 = scene.item<DecorationListItem>("row1");
    auto *row2 = scene.item<DecorationListItem>("row2");
    // The state is set directly, with no pointer event and no clock step before the expectations,
    // so separatorShown() has to be up to date as soon as the setter returns.
    row1->setPressed(true);
    EXPECT_FALSE(row0->separatorShown());
    EXPECT_FALSE(row1->separatorShown());
    EXPECT_TRUE(row2->separatorShown());
    row1->setPressed(false);
    EXPECT_TRUE(row0->separatorShown());
    EXPECT_TRUE(row1->separatorShown());
    // Hover alone does not hide lines; an invalid row hides both.
    row1->setHovered(true);
    EXPECT_TRUE(row0->separatorShown());
    // row1 is still hovered here; the invalid state hides the lines whatever the hover state says.
    row1->setInvalid(true);
    EXPECT_FALSE(row0->separatorShown());
    EXPECT_FALSE(row1->separatorShown());
}

// The row is controlled: checked is bound to the owner's value, and a tap can change it just
// through the changed callback. The follow flag decides whether the owner takes the request, while
// calls counts each request either way.
TEST(ListRows, AToggleRowFlipsThroughItsCallbackAndSnapsBackWhenIgnored) {
    test::ClockScene scene(QSize(320, 120), R"(
import QtQuick
import Veltrin.Controls
Item {
    width: 320; height: 120
    property bool value: false
    property bool follow: true
    property int calls: 0
    ListItem {
        objectName: "row"; width: 320; title: "Allow LAN"; kind: ListItem.Toggle
        checked: parent.value
        changed: function(v) { parent.calls += 1; if (parent.follow) parent.value = v; }
    }
}
)");
    QQuickItem *row = scene.item("row");
    ASSERT_TRUE(row);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(60, 28));
    // Read before the clock moves: the callback runs within the click itself, and the animation of
    // the switch only follows it.
    EXPECT_EQ(scene.root->property("calls").toInt(), 1);
    EXPECT_TRUE(scene.root->property("value").toBool());
    scene.runTo(1.5);
    // The same switch pointer serves the rest of the test, so the row must keep its switch item
    // while the value changes.
    auto *toggle = scene.item("rowSwitch");
    EXPECT_NEAR(toggle->property("position").toDouble(), 1.0, 0.01);

    // The owner ignores the next request: the switch stays on.
    scene.root->setProperty("follow", false);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(60, 28));
    EXPECT_EQ(scene.root->property("calls").toInt(), 2);
    scene.runTo(3.0);
    // The row must not write checked itself. If it did, the binding to the owner's value would be
    // lost and the row would show a state that the owner never accepted.
    EXPECT_TRUE(row->property("checked").toBool());
    EXPECT_NEAR(toggle->property("position").toDouble(), 1.0, 0.01);

    // Dragged to off and released: one request, then back on.
    const QPointF centre = toggle->mapToScene(QPointF(40, toggle->height() / 2));
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, centre.toPoint());
    QTest::mouseMove(scene.harness.window(), (centre - QPointF(10, 0)).toPoint());
    QTest::mouseMove(scene.harness.window(), (centre - QPointF(40, 0)).toPoint());
    // Checked while the button is still down and the clock stands still, so the position has to
    // follow the pointer directly and not through an animation.
    EXPECT_LT(toggle->property("position").toDouble(), 0.5);
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, (centre - QPointF(40, 0)).toPoint());
    // The drag must not count twice, once as a drag and once as a tap on the row: calls goes from
    // 2 to 3. As follow is still false, the thumb then returns to 1.
    EXPECT_EQ(scene.root->property("calls").toInt(), 3);
    scene.runTo(4.5);
    EXPECT_NEAR(toggle->property("position").toDouble(), 1.0, 0.01);

    // Without a handler the switch is disabled and the row ignores taps.
    row->setProperty("changed", QVariant());
    EXPECT_FALSE(toggle->isEnabled());
    EXPECT_FALSE(row->property("actionable").toBool());
}

TEST(Switch, OffMidDragAndOnMatchTheGoldenImages) {
    test::ClockScene scene(QSize(220, 56), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Controls
Rectangle {
    width: 220; height: 56
    color: Theme.page
    Row {
        x: 8; y: 4; spacing: 8
        AppSwitch { name: "off" }
        AppSwitch { objectName: "held"; name: "held" }
        AppSwitch { name: "on"; checked: true }
    }
}
)");
    ASSERT_TRUE(scene.root);
    scene.runTo(1.0);
    // The middle switch held half-way: 10 px of its 20 px travel.
    auto *held = scene.item("held");
    ASSERT_TRUE(held);
    // The press is at x = 20 in the switch, which is off. What counts afterwards is the distance
    // moved, so 10 px over a travel of 20 px gives a toggleValue of 0.5.
    const QPoint thumb = held->mapToScene(QPointF(20, 24)).toPoint();
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, thumb);
    QTest::mouseMove(scene.harness.window(), thumb + QPoint(10, 0));
    // Half a second lets the press effect run to its end, while the held pointer keeps toggleValue
    // where it is. The golden image needs both at rest.
    scene.runTo(1.5);
    EXPECT_NEAR(held->property("toggleValue").toDouble(), 0.5, 1e-9);
    EXPECT_NEAR(held->property("pressValue").toDouble(), 1.0, 1e-9);
    if (!scene.harness.softwareRendering()) {
        EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("switch-states"), kTolerance));
    }
    // Released half-way: counts as on and asks for it once.
    QSignalSpy requests(held, SIGNAL(toggled(bool)));
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, thumb + QPoint(10, 0));
    // Must stop the test on failure, since the next line reads the first entry.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests.at(0).at(0).toBool());
    // The owner did not take it: the thumb runs back.
    scene.runTo(2.5);
    EXPECT_NEAR(held->property("toggleValue").toDouble(), 0.0, 1e-9);
}

TEST(ListRows, TheSeparatorStaysOnWholeDevicePixelsWhileTheListScrolls) {
    test::ClockScene scene(QSize(320, 300), R"(
import QtQuick
import Veltrin.Controls
Flickable {
    width: 320; height: 300
    contentHeight: section.height
    objectName: "list"
    ListSection {
        id: section
        width: 320
        Repeater {
            model: 30
            ListItem { objectName: "row" + index; title: "Row " + index; tapped: function() {}; devicePixelRatio: 1.25 }
        }
    }
}
)");
    auto *list = qobject_cast<QQuickItem *>(scene.root);
    ASSERT_TRUE(list);
    // The display here has a ratio of 1; the rows are told 1.25, as a
    // screen scaled by 1.25 would tell them.
    const double dpr = 1.25;
    // The row is a Repeater delegate, so it is looked up through the item tree. It lies well
    // inside the list and has a separator, unlike the last row.
    auto *row = findItem<DecorationListItem>(list, QStringLiteral("row5"));
    ASSERT_TRUE(row);
    // Apart from 0, none of these offsets is a whole number of device pixels at 1.25: 13.0 gives
    // 16.25 and 2.45 gives 3.0625. Each one shifts the rows by a fraction, which the separator has
    // to make up for.
    for (const double contentY : {0.0, 0.3, 1.1, 2.45, 7.77, 13.0, 20.6}) {
        list->setProperty("contentY", contentY);
        // One frame has to pass after the scroll before the line is read, so that the row can
        // adapt to its new place.
        scene.at(scene.now + 1.0 / 60);
        ASSERT_TRUE(row->paintedOverhang().has_value());
        const QRectF line = row->separatorRect();
        // The rectangle is in the row's coordinates. Mapping it to the scene adds the scroll
        // offset, and the ratio turns the result into device pixels.
        const double bottom = row->mapToScene(QPointF(0, line.bottom())).y() * dpr;
        EXPECT_NEAR(bottom, std::round(bottom), 1e-3) << "contentY " << contentY << " ratio " << dpr;
        // At 1.25 the sum is 0.75 * 1.25 + 0.5 = 1.4375, rounded down to 1, so the line is one
        // device pixel or 0.8 logical pixels high. The lower bound of 1 keeps it from vanishing at
        // small ratios. With a whole height and a whole bottom edge, the top edge is on the grid
        // too.
        EXPECT_NEAR(line.height() * dpr, std::max(1.0, std::floor(0.75 * dpr + 0.5)), 1e-6);
    }
}

TEST(Segmented, ATapOnAnotherSegmentReportsItAndTheIndicatorSlidesWhenTheOwnerTakesIt) {
    test::ClockScene scene(QSize(320, 60), R"(
import QtQuick
import Veltrin.Controls
Item {
    width: 320; height: 60
    property string value: "b"
    property int calls: 0
    SegmentedControl {
        objectName: "control"; x: 10; y: 8; width: 308
        segments: [{ value: "a", label: "Light" }, { value: "b", label: "Dark" }, { value: "c", label: "System" }]
        selected: parent.value
        onPicked: value => { parent.calls += 1; parent.value = value; }
    }
}
)");
    QQuickItem *indicator = scene.item("segmentIndicator");
    ASSERT_TRUE(indicator);
    // "b" is the second of three segments that lie 100 px apart, so the indicator stands at 100
    // and will stand at 200 for "c".
    EXPECT_NEAR(indicator->x(), 100, 1e-6);
    // The chosen segment does not report a tap.
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(164, 30));
    EXPECT_EQ(scene.root->property("calls").toInt(), 0);
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, QPoint(264, 30));
    EXPECT_EQ(scene.root->property("calls").toInt(), 1);
    EXPECT_EQ(scene.root->property("value").toString(), QStringLiteral("c"));
    // An eighth of a second after the tap the indicator must be strictly between both places,
    // which rules out a jump as well as a late start.
    scene.at(scene.now + 0.125);
    EXPECT_GT(indicator->x(), 100);
    EXPECT_LT(indicator->x(), 200);
    scene.runTo(scene.now + 0.3);
    EXPECT_NEAR(indicator->x(), 200, 1e-6);
    // A value that matches no segment hides the indicator.
    scene.root->setProperty("value", QStringLiteral("none"));
    // No clock step comes before this: the indicator is hidden at once rather than sliding away.
    EXPECT_FALSE(indicator->isVisible());
}

TEST(TonalButtons, TheHoverMarkSlidesBetweenTwoButtonsOfAGroup) {
    test::ClockScene scene(QSize(160, 56), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Controls
Rectangle {
    width: 160; height: 56
    color: Theme.page
    TonalButtonGroup {
        objectName: "group"; x: 12; y: 10
        TonalIconButton { objectName: "b0"; name: "Undo"; glyph: "undo"; activated: function() {} }
        TonalIconButton { objectName: "b1"; name: "Lock"; glyph: "lock"; activated: function() {} }
        TonalIconButton { objectName: "b2"; name: "Close"; glyph: "chevronRight"; activated: function() {} }
    }
}
)");
    auto *mark = scene.item("hoverMark");
    ASSERT_TRUE(mark);
    QQuickWindow *window = scene.harness.window();
    // The group starts at x = 12, so 30 is 18 px into it and over the first button. The later move
    // to 66 goes 36 px further, just as far as the mark has to travel from 2 to 38.
    QTest::mouseMove(window, QPoint(30, 28));
    scene.runTo(1.0);
    EXPECT_NEAR(mark->property("fade").toDouble(), 1.0, 1e-3);
    const QRectF first = mark->property("markRect").toRectF();
    EXPECT_NEAR(first.left(), 2, 1e-6);
    // Straight to the neighbour: the one mark slides across.
    QTest::mouseMove(window, QPoint(66, 28));
    // Two frames, a thirtieth of a second together, catch the mark on its way. The golden image
    // below shows this very moment, so other steps would need another image.
    scene.at(scene.now + 1.0 / 60);
    scene.at(scene.now + 1.0 / 60);
    const QRectF between = mark->property("markRect").toRectF();
    EXPECT_GT(between.left(), 2);
    EXPECT_LT(between.left(), 38);
    if (!scene.harness.softwareRendering()) {
        EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("tonal-hover-mark"), kTolerance));
    }
    scene.runTo(scene.now + 1.0);
    EXPECT_NEAR(mark->property("markRect").toRectF().left(), 38, 1e-3);
    // Leaving the group fades it out where it stands.
    QTest::mouseMove(window, QPoint(150, 50));
    scene.runTo(scene.now + 1.0);
    EXPECT_LT(mark->property("fade").toDouble(), 0.01);
}

TEST(LoadingRing, TurnsOnceASecondOnTheClockWithTheRingSizedByItsSide) {
    // For a side of 12 the stroke is 1.5 and the radius 4.25, so the outer edge lies at 4.25 +
    // 0.75 = 5, one pixel inside the half side of 6. The stroke does not grow in proportion: a
    // side of 48 gives 4, not 6. For a tiny side the radius drops to zero or below, which drawing
    // code has to expect.
    EXPECT_DOUBLE_EQ(controls::LoadingRing::strokeWidth(12), 1.5);
    EXPECT_DOUBLE_EQ(controls::LoadingRing::ringRadius(12), 4.25);
    EXPECT_LE(controls::LoadingRing::ringRadius(1.8), 0.0);
    EXPECT_DOUBLE_EQ(controls::LoadingRing::strokeWidth(48), 4);
    test::ClockScene scene(QSize(40, 40), R"(
import QtQuick
import Veltrin.Controls
Item {
    width: 40; height: 40
    Rectangle { anchors.fill: parent; color: "white" }
    LoadingRing { objectName: "ring"; x: 4; y: 4; width: 32; height: 32; color: "#1d3f8f" }
}
)");
    auto *ring = scene.item("ring");
    ASSERT_TRUE(ring);
    // The turn is the fraction of the current second: 3.25 gives 0.25 and 3.75 gives 0.75. The
    // clock jumps there directly, so the angle must come from the time itself and not from adding
    // up frames.
    scene.at(3.25);
    EXPECT_NEAR(ring->property("turn").toDouble(), 0.25, 1e-9);
    if (!scene.harness.softwareRendering()) {
        EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("loading-ring"), kTolerance));
    }
    scene.at(3.75);
    EXPECT_NEAR(ring->property("turn").toDouble(), 0.75, 1e-9);
}

TEST(Chips, ChipsAndBadgesMatchTheGoldenImageAndATonalChipReportsTaps) {
    test::ClockScene scene(QSize(240, 40), R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Controls
Rectangle {
    width: 240; height: 40
    color: Theme.page
    property int taps: 0
    Row {
        x: 8; y: 8; spacing: 8
        TonalChip { objectName: "tonal"; label: "Rule"; backgroundColor: Theme.primary; foregroundColor: Theme.onPrimary; tapped: function() { taps += 1; } }
        MetaChip { label: "Selector, a long label cut short"; width: 80 }
        SelectionBadge { name: "Selected"; size: 24; glyph: "lock" }
        SelectionBadge { name: "Selected"; size: 24; glyph: "lock"; tonal: true }
    }
}
)");
    QQuickItem *tonal = scene.item("tonal");
    ASSERT_TRUE(tonal);
    // The chip's width depends on its label and font, so the middle is computed instead of written
    // as a fixed point.
    const QPoint centre = tonal->mapToScene(QPointF(tonal->width() / 2, tonal->height() / 2)).toPoint();
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(scene.root->property("taps").toInt(), 1);
    // The picture is taken after the tap, at a fixed time on the clock, so both the tap and this
    // time belong to what the golden image shows.
    scene.runTo(0.5);
    if (!scene.harness.softwareRendering()) {
        EXPECT_TRUE(test::matchesGolden(scene.harness.grab(), QStringLiteral("chips"), kTolerance));
    }
}

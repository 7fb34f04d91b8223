// Popup placement tables: every case stays inside the insets plus the
// margin, and the wanted position wins where it fits.
#include "veltrin/navigation/popup_placement.h"

#include <gtest/gtest.h>

using namespace veltrin::navigation;

namespace {

// Without insets, the 16 px margin leaves 16 to 784 across and a bottom limit of 584. The expected
// positions in both tables are worked out from this size.
const QSizeF kOverlay(800, 600);
const QMarginsF kNoInsets;

// One row of the table: where the popup is asked to go, what limits it, and the top left corner it
// must get.
struct PlacementCase {
    const char *name;
    // OverAnchorEnd lines up the right edges of popup and anchor, OverAnchorStart the left edges,
    // and both start 8 px above the anchor's top. For the middle case that gives x = 440 - 200 =
    // 240 and y = 300 - 8 = 292. BelowPoint puts the popup's top left corner at the point itself.
    PopupPlacement placement;
    // For BelowPoint the rectangle has no size and its corner is the point.
    QRectF anchor;
    // An area the popup should not cover, or empty for none. With its top at 280, a 150 tall popup
    // goes to 280 - 8 - 150 = 122. With its top at 50 there is no room above, so it goes 8 px
    // below the bottom edge, 80 + 8 = 88. If neither side has room, the popup takes the place it
    // would have without the area.
    std::optional<QRectF> avoid;
    // Space taken from the overlay's edges; the margin is added inside it. A bottom inset of 250
    // moves the limit to 600 - 250 - 16 = 334, so a 150 tall popup starts at 184.
    QMarginsF insets;
    QSizeF child;
    QPointF expected;
};

class PopupPlacementTable : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PopupPlacementTable, PlacesInsideTheMargin) {
    const PlacementCase &c = GetParam();
    // The delegate stores only the address of the pin, so the pin has to outlive it. A new one for
    // each case keeps an earlier position from leaking into the next.
    PopupPin pin;
    const PopupLayoutDelegate delegate{c.anchor, c.insets, c.placement, c.avoid, &pin};
    const QPointF at = delegate.childPosition(kOverlay, c.child);
    EXPECT_EQ(at, c.expected) << c.name;
    // Working out a position also stores it in the pin, even though the delegate is const.
    EXPECT_TRUE(pin.holds());
    // On screen: the popup keeps the horizontal margin and never enters the media padding.
    EXPECT_GE(at.x(), c.insets.left() + 16) << c.name;
    // The maximum allows for a popup wider than the space. The 900 wide one starts at the margin
    // and ends at 916, past the usual limit of 784.
    EXPECT_LE(at.x() + c.child.width(),
              std::max(c.insets.left() + 16 + c.child.width(), kOverlay.width() - c.insets.right() - 16))
        << c.name;
    // Only the inset is checked at the top, not the margin, because a popup over an anchor may
    // enter the margin: an anchor at 10 gives y = 2.
    EXPECT_GE(at.y(), c.insets.top()) << c.name;
    // The same allowance for height: the 700 tall popup starts at 16 and ends at 716, past 584.
    EXPECT_LE(at.y() + c.child.height(),
              std::max(c.insets.top() + 16 + c.child.height(), kOverlay.height() - c.insets.bottom() - 16))
        << c.name;
}

// Positions that do not fit are moved to the nearest limit. At the right edge the anchor asks for
// 790 - 200 = 590 but 784 - 200 = 584 is the last place that fits; at the left edge 40 - 200 =
// -160 becomes 16. At the bottom, 552 becomes 584 - 150 = 434. A popup below a point at 500 would
// end at 650, so it flips to 500 - 150 = 350; one that is 520 tall fits neither way and is pushed
// up to 584 - 520 = 64.
INSTANTIATE_TEST_SUITE_P(
    Edges, PopupPlacementTable,
    ::testing::Values(PlacementCase{"end, middle",
                                    PopupPlacement::OverAnchorEnd,
                                    QRectF(400, 300, 40, 40),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(240, 292)},
                      // A button 10 px from the right edge: the right edge stops at the 16 px margin.
                      PlacementCase{"end, right edge",
                                    PopupPlacement::OverAnchorEnd,
                                    QRectF(750, 300, 40, 40),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(584, 292)},
                      PlacementCase{"end, left edge",
                                    PopupPlacement::OverAnchorEnd,
                                    QRectF(0, 300, 40, 40),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(16, 292)},
                      // Near the top the popup may enter the margin as far as it wants (8 above the anchor) ...
                      PlacementCase{"start, top edge",
                                    PopupPlacement::OverAnchorStart,
                                    QRectF(100, 10, 40, 40),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(100, 2)},
                      PlacementCase{"start, very top",
                                    PopupPlacement::OverAnchorStart,
                                    QRectF(100, 0, 40, 40),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(100, 0)},
                      // ... never into the media padding.
                      PlacementCase{"start, top padding",
                                    PopupPlacement::OverAnchorStart,
                                    QRectF(100, 24, 40, 40),
                                    {},
                                    QMarginsF(0, 30, 0, 0),
                                    QSizeF(200, 150),
                                    QPointF(100, 30)},
                      PlacementCase{"start, bottom edge",
                                    PopupPlacement::OverAnchorStart,
                                    QRectF(100, 560, 40, 40),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(100, 434)},
                      PlacementCase{"start, bottom keyboard",
                                    PopupPlacement::OverAnchorStart,
                                    QRectF(100, 300, 40, 40),
                                    {},
                                    QMarginsF(0, 0, 0, 250),
                                    QSizeF(200, 150),
                                    QPointF(100, 184)},
                      PlacementCase{"below, middle",
                                    PopupPlacement::BelowPoint,
                                    QRectF(300, 200, 0, 0),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(300, 200)},
                      // Near the bottom: above the point when it fits there ...
                      PlacementCase{"below, bottom edge",
                                    PopupPlacement::BelowPoint,
                                    QRectF(300, 500, 0, 0),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(300, 350)},
                      // ... else pushed up to the bottom limit.
                      PlacementCase{"below, tall near bottom",
                                    PopupPlacement::BelowPoint,
                                    QRectF(300, 500, 0, 0),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 520),
                                    QPointF(300, 64)},
                      PlacementCase{"below, right edge",
                                    PopupPlacement::BelowPoint,
                                    QRectF(790, 100, 0, 0),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(584, 100)},
                      PlacementCase{"below, top edge",
                                    PopupPlacement::BelowPoint,
                                    QRectF(300, 2, 0, 0),
                                    {},
                                    kNoInsets,
                                    QSizeF(200, 150),
                                    QPointF(300, 16)},
                      // An avoided area with room above: above it with an 8 px gap, even with room below.
                      PlacementCase{"avoid, room above", PopupPlacement::BelowPoint, QRectF(300, 300, 0, 0),
                                    QRectF(250, 280, 100, 30), kNoInsets, QSizeF(200, 150), QPointF(300, 122)},
                      PlacementCase{"avoid, no room above", PopupPlacement::BelowPoint, QRectF(300, 60, 0, 0),
                                    QRectF(250, 50, 100, 30), kNoInsets, QSizeF(200, 150), QPointF(300, 88)},
                      PlacementCase{"avoid, no room at all", PopupPlacement::BelowPoint, QRectF(300, 200, 0, 0),
                                    QRectF(0, 100, 800, 400), kNoInsets, QSizeF(200, 150), QPointF(300, 200)},
                      // As large as the space between the insets: at the left and top inset.
                      PlacementCase{"oversized",
                                    PopupPlacement::OverAnchorEnd,
                                    QRectF(400, 300, 40, 40),
                                    {},
                                    kNoInsets,
                                    QSizeF(900, 700),
                                    QPointF(16, 16)}),
    [](const auto &info) {
        // GoogleTest accepts only letters, digits and underscores here, so "end, middle" becomes
        // "end__middle". Names must still differ after this, so two cases that vary only in
        // punctuation would clash.
        std::string name = info.param.name;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(PopupPlacement, ConstraintsKeepTheMarginInsideTheInsets) {
    // The size limit does not depend on a pin, so none is given. The insets are left 10, top 20,
    // right 30 and bottom 40, which add up to 40 across and 60 down; 32 is the margin on two
    // sides.
    const PopupLayoutDelegate delegate{QRectF(), QMarginsF(10, 20, 30, 40), PopupPlacement::BelowPoint, {}, nullptr};
    EXPECT_EQ(delegate.maxChildSize(kOverlay), QSizeF(800 - 40 - 32, 600 - 60 - 32));
    // 20 - 40 - 32 is negative, and the result stops at 0 so that no negative size comes out.
    EXPECT_EQ(delegate.maxChildSize(QSizeF(20, 20)), QSizeF(0, 0));
}

// The first call stores the right edge 440 and the top 292. A width of 260 then gives x = 440 -
// 260 = 180 at the same top. At an overlay width of 420 the stored place no longer counts: the
// right limit is 420 - 16 = 404, so x = 404 - 260 = 144.
TEST(PopupPlacement, PinKeepsTheTopRightWhileThePopupGrowsUntilTheOverlayChanges) {
    PopupPin pin;
    const PopupLayoutDelegate delegate{QRectF(400, 300, 40, 40), kNoInsets, PopupPlacement::OverAnchorEnd, {}, &pin};
    EXPECT_EQ(delegate.childPosition(kOverlay, QSizeF(200, 150)), QPointF(240, 292));
    // A submenu widens and lengthens the popup: the right edge and top stay.
    EXPECT_EQ(delegate.childPosition(kOverlay, QSizeF(260, 250)), QPointF(180, 292));
    // A resized window places it afresh.
    EXPECT_EQ(delegate.childPosition(QSizeF(420, 600), QSizeF(260, 250)), QPointF(144, 292));
    // So does a moved anchor.
    const PopupLayoutDelegate moved{QRectF(300, 100, 40, 40), kNoInsets, PopupPlacement::OverAnchorEnd, {}, &pin};
    // Overlay and popup size are those of the call before, so only the anchor can cause the new
    // place: x = 340 - 260 = 80 and y = 100 - 8 = 92.
    EXPECT_EQ(moved.childPosition(QSizeF(420, 600), QSizeF(260, 250)), QPointF(80, 92));
}

TEST(PopupPlacement, RelayoutWhenThePlacementOrThePinDiffers) {
    // Neither pin is ever used for a placement here, so they differ only by address, and that
    // alone must count as a change.
    PopupPin pin, other;
    const PopupLayoutDelegate a{QRectF(1, 2, 3, 4), kNoInsets, PopupPlacement::OverAnchorEnd, {}, &pin};
    PopupLayoutDelegate b = a;
    EXPECT_FALSE(b.shouldRelayout(a));
    b.pin = &other;
    EXPECT_TRUE(b.shouldRelayout(a));
    // Starting again from a copy of the first delegate before each change means that one field at
    // a time is responsible for the result.
    b = a;
    b.avoid = QRectF(0, 0, 1, 1);
    EXPECT_TRUE(b.shouldRelayout(a));
    b = a;
    b.placement = PopupPlacement::OverAnchorStart;
    EXPECT_TRUE(b.shouldRelayout(a));
    b = a;
    b.insets = QMarginsF(0, 0, 0, 10);
    EXPECT_TRUE(b.shouldRelayout(a));
}

// One row of the caret table. There is no placement choice and no pin: the position follows from
// the caret, the insets, the overlay and the popup's size.
struct CaretCase {
    const char *name;
    // The popup keeps 4 px away from this rectangle. A caret at 100 that is 16 tall puts it at 100
    // + 16 + 4 = 120.
    QRectF caret;
    // The margin inside the insets is 8 px here, not the 16 of the other popup. A left inset of 30
    // gives x = 38.
    QMarginsF insets;
    QSizeF child;
    QPointF expected;
};

class CaretPopupTable : public ::testing::TestWithParam<CaretCase> {};

TEST_P(CaretPopupTable, PlacesBesideTheCaret) {
    const CaretCase &c = GetParam();
    const CaretPopupLayout layout{c.caret, c.insets};
    EXPECT_EQ(layout.childPosition(kOverlay, c.child), c.expected) << c.name;
}

// Above the caret, a 200 tall popup starts at 450 - 4 - 200 = 246. For the 500 tall one, the room
// is 592 - 220 = 372 below and 200 - 4 - 8 = 188 above, so it stays below and is pushed up to 592
// - 500 = 92. In the equal case both rooms are 280, and the tie goes to below: 592 - 400 = 192.
// The keyboard leaves 392 - 320 = 72 below, too little for 150, so the popup goes above at 300 - 4
// - 150 = 146.
INSTANTIATE_TEST_SUITE_P(
    Edges, CaretPopupTable,
    ::testing::Values(
        CaretCase{"below", QRectF(100, 100, 2, 16), kNoInsets, QSizeF(300, 200), QPointF(100, 120)},
        // Lower half, taller than the room below: above, its bottom 4 px above the caret's top.
        CaretCase{"above", QRectF(100, 450, 2, 16), kNoInsets, QSizeF(300, 200), QPointF(100, 246)},
        // Fits neither way, more room below: below, pushed up to the bottom limit.
        CaretCase{"neither, more below", QRectF(100, 200, 2, 16), kNoInsets, QSizeF(300, 500), QPointF(100, 92)},
        // Right edge: shifted left, 8 px inside the insets.
        CaretCase{"right edge", QRectF(780, 100, 2, 16), QMarginsF(0, 0, 20, 0), QSizeF(300, 200), QPointF(472, 120)},
        CaretCase{"left inset", QRectF(2, 100, 2, 16), QMarginsF(30, 0, 0, 0), QSizeF(300, 200), QPointF(38, 120)},
        // Equal room above and below, too tall for either: stays below, clamped.
        CaretCase{"equal rooms", QRectF(100, 292, 2, 16), kNoInsets, QSizeF(300, 400), QPointF(100, 192)},
        CaretCase{"keyboard below", QRectF(100, 300, 2, 16), QMarginsF(0, 0, 0, 200), QSizeF(300, 150),
                  QPointF(100, 146)}),
    [](const auto &info) {
        // The same name rule as in the first table: "right edge" becomes "right_edge".
        std::string name = info.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(CaretPopupLayout, ConstraintsAndRelayout) {
    const CaretPopupLayout layout{QRectF(100, 100, 2, 16), QMarginsF(10, 0, 10, 0)};
    // Room below 600-8-120 = 472, capped at 400; width 800-20-16 = 764, capped at 400.
    EXPECT_EQ(layout.maxChildSize(kOverlay), QSizeF(400, 400));
    // The larger of the two rooms sets the height. Below there is 130 - 8 - 120 = 2, above 100 - 4
    // - 8 = 88, so it is 88. The width is 100 - 20 - 16 = 64.
    EXPECT_EQ(layout.maxChildSize(QSizeF(100, 130)), QSizeF(64, 88));
    CaretPopupLayout moved = layout;
    EXPECT_FALSE(moved.shouldRelayout(layout));
    // A caret that moves by a single pixel is enough to ask for a new layout, so the popup follows
    // the text being typed.
    moved.caret.translate(0, 1);
    EXPECT_TRUE(moved.shouldRelayout(layout));
}

} // namespace

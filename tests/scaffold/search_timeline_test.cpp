// The search morph as a function of time: channel values at the timeline's
// instants (opening and the four returns), the clock's end rule with the
// growth spring, delays, a reversal mid-flight keeping what is on screen
// and its momentum, the origin measures, and each return ending with the
// button back at its measured origin.
#include "veltrin/kit/motion.h"
#include "veltrin/scaffold/search_timeline.h"

#include <gtest/gtest.h>
#include <vector>

using namespace veltrin;
using namespace veltrin::scaffold;
using C = SearchChannel;
using kit::Curves;

namespace {

// Expected values go through the same kit curves as the timeline, so the rows pin when a phase
// runs and which curve it uses, not the curve's own shape.
double easeOut(double p) { return Curves::transform(Curves::EaseOut, p); }
double easeInOut(double p) { return Curves::transform(Curves::EaseInOut, p); }

// Time 0 of a resting run counts as settled, so this opening gets its full delay. A mid-flight run
// passed as the first argument would get none.
SearchMove openFromClosed() { return SearchMove::from(SearchMove::resting(false), 0, true, SearchReturn::group); }
SearchMove closeFromOpen(SearchReturn kind) { return SearchMove::from(SearchMove::resting(true), 0, false, kind); }

// One sampled instant of one channel. Most rows sample halfway through a phase, where a shifted
// start or end shows up as a wrong value.
struct Row {
    double t;
    C channel;
    double expected;
};

// The tolerance only absorbs floating-point rounding. The channel is printed as its enum number,
// since a failing row has no name of its own.
void expectRows(const SearchMove &move, const std::vector<Row> &rows, const char *what) {
    for (const Row &row : rows) {
        EXPECT_NEAR(move.at(row.t)[row.channel], row.expected, 1e-9)
            << what << " channel " << int(row.channel) << " at " << row.t;
    }
}

} // namespace

// Resting runs hold their final frame from time 0, which makes them usable as the starting point
// for SearchMove::from in the helpers above.
TEST(SearchTimeline, RestingRunsAreTheRestingFramesAtOnce) {
    EXPECT_EQ(SearchMove::resting(true).at(0), SearchFrame::open());
    EXPECT_EQ(SearchMove::resting(false).at(0), SearchFrame::closed());
    const SearchFrame open = SearchFrame::open();
    const SearchFrame closed = SearchFrame::closed();
    EXPECT_EQ(open[C::growth], 1);
    EXPECT_EQ(open[C::titleFade], 0);
    EXPECT_EQ(closed[C::leadGlyph], 1);
    EXPECT_EQ(closed[C::swellScale], 1);
    EXPECT_EQ(closed[C::growth], 0);
}

TEST(SearchTimeline, OpeningChannelsAtTheirInstants) {
    const SearchMove move = openFromClosed();
    // Times count from the start of the run. The opening's 0.05 s delay does not shift these
    // channels: leadCollapse is already halfway at 0.04 s and complete at 0.08 s. The swell rises
    // until 0.14 s and is halfway back down at 0.225 s.
    expectRows(move,
               {
                   {0.04, C::leadCollapse, easeOut(0.5)},
                   {0.08, C::leadCollapse, 1},
                   {0.025, C::surfaceFade, 0.5},
                   {0.04, C::titleFade, 0.5},
                   {0.05, C::actionsFade, 0.5},
                   {0.05, C::leadItem, 0.5},
                   {0.14, C::barItems, 0.5},
                   {0.145, C::fieldContent, 0.5},
                   {0.015, C::leadGlyph, 0.5},
                   {0.01, C::leadingFade, 0.5},
                   {0.07, C::swell, easeOut(0.5)},
                   {0.14, C::swell, 1},
                   {0.225, C::swell, 1 - easeInOut(0.5)},
                   {0.2, C::swellScale, 1},
                   {0.2, C::itemScale, 1},
               },
               "opening");
}

TEST(SearchTimeline, ClosingChannelsOfTheFourReturnsAtTheirInstants) {
    using R = SearchReturn;
    // In the group return leadingPull rises, holds at 1 and falls again, so it is sampled three
    // times. The two swells peak one after the other: swell is already half down at 0.265 s, while
    // actionsSwell is only half up at 0.315 s.
    expectRows(closeFromOpen(R::group),
               {
                   {0.25, C::leadCollapse, 1 - easeInOut(0.5)},
                   {0.24, C::surfaceFade, 0.5},
                   {0.135, C::titleFade, 0.5},
                   {0.22, C::actionsFade, 0.5},
                   {0.22, C::leadItem, 0.5},
                   {0.155, C::barItems, 0.5},
                   {0.02, C::fieldContent, 0.5},
                   {0.38, C::leadGlyph, 0.5},
                   {0.315, C::actionsSwell, easeOut(0.5)},
                   {0.455, C::actionsSwell, 1 - easeInOut(0.5)},
                   {0.175, C::leadingFade, 0.5},
                   {0.04, C::leadingPull, 0.5},
                   {0.3, C::leadingPull, 1},
                   {0.405, C::leadingPull, 0.5},
                   {0.11, C::swell, easeOut(0.5)},
                   {0.265, C::swell, 1 - easeInOut(0.5)},
               },
               "group");
    // actionsSwell and lift both follow morphBump, which is 0.8 at 0.51 s, so the button's swell
    // and its lift must agree at that instant.
    expectRows(closeFromOpen(R::morph),
               {
                   {0.66, C::surfaceFade, 0.5},
                   {0.01, C::leadGlyph, 0.5},
                   {0.51, C::actionsSwell, 0.8},
                   {0.51, C::lift, 0.8},
                   {0.615, C::leadItem, 0.5},
                   {0.39, C::paneGlyph, 0.5},
                   {0.155, C::barItems, 0.5},
               },
               "morph");
    // The droplet curve is read on two clocks. Travel reads it from the start of the run, so 0.19
    // s means dropletAt(0.19). swellScale waits at 0.25 and starts the curve 0.31 s in, so at 0.5
    // s it is also at dropletAt(0.19), scaled over the remaining 0.75.
    expectRows(closeFromOpen(R::droplet),
               {
                   {0.07, C::surfaceFade, 0.5},
                   {0.015, C::barItems, 0.5},
                   {0.40, C::leadGlyph, 0.5},
                   {0.01, C::leadItem, 0.5},
                   {0.19, C::travel, (1 - dropletAt(0.19) - 0.71) * 0.25},
                   {0.2, C::swellScale, 0.25},
                   {0.5, C::swellScale, 0.25 + 0.75 * dropletAt(0.19)},
                   {0.025, C::itemScale, 0.5},
               },
               "droplet");
    // Both travel and swellScale read dropletAt at the run's own time, although this return delays
    // its growth by 0.04 s. They are complementary: as the scale nears 1, the travel nears 0.
    expectRows(closeFromOpen(R::pinch),
               {
                   {0.24, C::surfaceFade, 0.5},
                   {0.22, C::leadGlyph, 0.5},
                   {0.3, C::travel, (1 - dropletAt(0.3)) * 0.46},
                   {0.3, C::swellScale, dropletAt(0.3)},
                   {0.11, C::swell, easeOut(0.5)},
               },
               "pinch");
}

TEST(SearchTimeline, BumpsPeakWhereTheyShould) {
    EXPECT_EQ(morphBump(0.25), 0);
    EXPECT_NEAR(morphBump(0.51), 0.8, 1e-12);
    EXPECT_LT(morphBump(0.45), 0.8);
    EXPECT_EQ(dropletBump(0), 0);
    EXPECT_NEAR(dropletBump(0.19), 1, 1e-12);
}

TEST(SearchTimeline, RunsEndAtTheirEndTimeOnceTheGrowthHasSettled) {
    // Without a spring the end time alone decides.
    EXPECT_FALSE(SearchMove::resting(true).isDoneAt(0.2899));
    // The end time is inclusive: the run is done exactly at 0.29 s.
    EXPECT_TRUE(SearchMove::resting(true).isDoneAt(0.29));
    const std::vector<std::pair<SearchReturn, double>> ends{{SearchReturn::group, 0.55},
                                                            {SearchReturn::morph, 0.75},
                                                            {SearchReturn::droplet, 0.8},
                                                            {SearchReturn::pinch, 0.7}};
    for (const auto &[kind, end] : ends) {
        const SearchMove move = closeFromOpen(kind);
        EXPECT_EQ(move.endTime(), end);
        EXPECT_FALSE(move.isDoneAt(end - 0.001));
        // At the end time the spring has the last word, so being done there must equal being
        // settled, whichever way that falls for each return.
        EXPECT_EQ(move.isDoneAt(end), move.growthSettledAt(end));
    }
    // A droplet return started mid-opening still moves at 0.8 s: the run
    // ends only when its spring has settled.
    const SearchMove opening = openFromClosed();
    // At 0.12 s the opening is still under way, so the return inherits its growth and velocity and
    // its spring may need longer than the 0.8 s end time.
    const SearchMove droplet = SearchMove::from(opening, 0.12, false, SearchReturn::droplet);
    // The search starts at the end time because a run cannot be done earlier, even with a settled
    // spring. It then steps by a millisecond to the first settled instant.
    double settled = 0.8;
    while (!droplet.growthSettledAt(settled)) {
        settled += 0.001;
    }
    // If the spring had already settled by 0.8 s the run would rightly be done there, so this
    // check applies only when the loop moved on.
    if (settled > 0.8) {
        EXPECT_FALSE(droplet.isDoneAt(0.8));
    }
    EXPECT_TRUE(droplet.isDoneAt(settled));
    // Exact equality matters: a finished run must land on the resting frame itself, with no
    // leftover from the spring.
    EXPECT_EQ(droplet.at(settled), SearchFrame::closed());
}

TEST(SearchTimeline, DelaysAfterASettledRunAndNoneMidFlight) {
    const SearchMove opening = openFromClosed();
    EXPECT_EQ(opening.delay(), 0.05);
    // Before the delay the spring is asked at time 0: the growth is where it was.
    EXPECT_EQ(opening.growthAt(0.03), 0);
    EXPECT_EQ(opening.growthVelocityAt(0.03), 0);
    // With the delay taken off, the spring has run for 0.05 s here.
    EXPECT_GT(opening.growthAt(0.1), 0);
    EXPECT_EQ(closeFromOpen(SearchReturn::group).delay(), 0.04);
    EXPECT_EQ(closeFromOpen(SearchReturn::pinch).delay(), 0.04);
    EXPECT_EQ(closeFromOpen(SearchReturn::morph).delay(), 0);
    EXPECT_EQ(closeFromOpen(SearchReturn::droplet).delay(), 0);
}

TEST(SearchTimeline, AReversedSearchStartsFromTheFrameOnScreenWithItsMomentum) {
    const SearchMove opening = openFromClosed();
    const SearchMove closing = SearchMove::from(opening, 0.1, false, SearchReturn::group);
    // A delay here would freeze the growth on screen for a moment before it turned round.
    EXPECT_EQ(closing.delay(), 0);
    EXPECT_EQ(closing.start(), opening.at(0.1));
    EXPECT_NEAR(closing.growthAt(0), opening.growthAt(0.1), 1e-12);
    EXPECT_NEAR(closing.growthVelocityAt(0), opening.growthVelocityAt(0.1), 1e-9);
    // The velocity is still positive although the search is closing: the pane keeps growing
    // briefly before the spring pulls it back.
    EXPECT_GT(closing.growthVelocityAt(0), 0);
    // The half-open title comes back from where it stood.
    EXPECT_NEAR(closing.at(0)[C::titleFade], opening.at(0.1)[C::titleFade], 1e-12);
}

TEST(SearchTimeline, OriginsFromTheMeasuredRectangles) {
    const QRectF swell(200, 14, 88, 44);
    // Search button at the group's start (left of the centre).
    const SearchOrigin left = SearchOrigin::of(swell, QRectF(200, 14, 44, 44), std::nullopt);
    EXPECT_FALSE(left.alone);
    EXPECT_EQ(left.from, QRectF(200, 14, 88, 44));
    // The origin runs from the whole swell to what remains of it without the button. The button
    // takes the left 44 px, so the rest starts at 244 and the right edge stays at 288.
    EXPECT_EQ(left.to, QRectF(244, 14, 44, 44));
    // At the group's end.
    const SearchOrigin right = SearchOrigin::of(swell, QRectF(244, 14, 44, 44), std::nullopt);
    EXPECT_EQ(right.from, QRectF(200, 14, 88, 44));
    EXPECT_EQ(right.to, QRectF(200, 14, 44, 44));
    // A lone button with a leading swell of 60 x 50: a 44 square on its centre.
    const SearchOrigin lone = SearchOrigin::of(QRectF(300, 14, 44, 44), std::nullopt, QRectF(10, 10, 60, 50));
    EXPECT_TRUE(lone.alone);
    EXPECT_EQ(lone.from, lone.to);
    // The leading rectangle's centre is (40, 35), and taking 22 from each coordinate gives the
    // square's corner (18, 13).
    EXPECT_EQ(*lone.leading, QRectF(18, 13, 44, 44));
    EXPECT_EQ(lone.toField(), 0);
    // toField is the signed distance from the button's centre to the field's: 200 against 300 +
    // 22, so negative means leftward. Without a field it is 0, as above.
    EXPECT_EQ(lone.withField(QRectF(100, 14, 200, 44)).toField(), 200 - 322);
    EXPECT_EQ(left.at(0.5), QRectF(222, 14, 66, 44));

    using R = SearchReturn;
    // Without an origin, or with a button that shares its swell, the return is group. For a lone
    // button a leading rectangle decides between pinch and droplet, and a false second argument
    // gives morph even when there is one.
    EXPECT_EQ(searchReturnFor(std::nullopt, true), R::group);
    EXPECT_EQ(searchReturnFor(left, true), R::group);
    EXPECT_EQ(searchReturnFor(lone, true), R::pinch);
    EXPECT_EQ(searchReturnFor(SearchOrigin::of(swell, std::nullopt, std::nullopt), true), R::droplet);
    EXPECT_EQ(searchReturnFor(lone, false), R::morph);
}

TEST(SearchTimeline, EachReturnEndsWithTheButtonBackAtItsOrigin) {
    const QRectF field(40, 14, 280, 44);
    const SearchOrigin grouped = SearchOrigin::of(QRectF(200, 14, 88, 44), QRectF(200, 14, 44, 44), std::nullopt);
    const SearchOrigin lone = SearchOrigin::of(QRectF(300, 14, 44, 44), std::nullopt, std::nullopt);
    const SearchOrigin loneLeading = SearchOrigin::of(QRectF(300, 14, 44, 44), std::nullopt, QRectF(16, 14, 44, 44));
    // Width and collapse go straight to searchSwell. The grouped swell is 88 px wide and gives up
    // the button's 44; a lone button has nothing to give up.
    struct Case {
        SearchReturn kind;
        SearchOrigin origin;
        double width, collapse;
    };
    for (const Case &c : std::vector<Case>{{SearchReturn::group, grouped, 88, 44},
                                           {SearchReturn::morph, lone, 44, 0},
                                           {SearchReturn::droplet, lone, 44, 0},
                                           {SearchReturn::pinch, loneLeading, 44, 0}}) {
        const SearchOrigin origin = c.origin.withField(field);
        // The morph and droplet cases share one origin and differ only in the second argument, so
        // this confirms that each case really tests its own return.
        ASSERT_EQ(searchReturnFor(origin, c.kind != SearchReturn::morph), c.kind);
        const SearchMove opening = openFromClosed();
        const SearchMove closing = SearchMove::from(opening, 0.4, false, c.kind);
        // Stepping at 120 frames a second until the run is done also checks that the swell left
        // its resting place at some point. Otherwise a return that never moved would pass the end
        // checks below.
        double t = 0;
        bool moved = false;
        while (!closing.isDoneAt(t)) {
            const SearchFrame f = closing.at(t);
            const auto swell = searchSwell(c.width, c.collapse, c.origin.alone ? std::optional(origin) : std::nullopt,
                                           f, f[C::swell] + f[C::actionsSwell]);
            moved = moved || std::abs(swell.scale - 1) > 1e-3 || std::abs(swell.dx) > 1e-3;
            t += 1.0 / 120;
        }
        EXPECT_TRUE(moved) << int(c.kind);
        const SearchFrame end = closing.at(t);
        EXPECT_EQ(end, SearchFrame::closed()) << int(c.kind);
        const auto swell = searchSwell(c.width, c.collapse, c.origin.alone ? std::optional(origin) : std::nullopt, end,
                                       end[C::swell] + end[C::actionsSwell]);
        EXPECT_EQ(swell.scale, 1);
        EXPECT_EQ(swell.dx, 0);
        // The pane shrinks back into the button's own rectangle.
        EXPECT_EQ(searchPaneRect(origin.at(end[C::leadCollapse]), field, end), origin.from);
    }
}

TEST(SearchTimeline, LiftedRectsAndTheClock) {
    // A swell of 1 adds 16 px to the longest side, at most a quarter of it.
    EXPECT_EQ(liftedRect(QRectF(0, 0, 100, 50), 1), QRectF(-8, -4, 116, 58));
    // A quarter of 40 is 10, less than 16, so the scale is 1.25.
    EXPECT_EQ(liftedRect(QRectF(0, 0, 40, 20), 1), QRectF(-5, -2.5, 50, 25));
    const SearchMove move = SearchMove::resting(true);
    // The clock reports elapsed time as its position, at a constant speed of 1, and takes only its
    // end from the move.
    const SearchClock clock(move);
    EXPECT_EQ(clock.x(0.2), 0.2);
    EXPECT_EQ(clock.dx(0.2), 1);
    EXPECT_FALSE(clock.isDone(0.2));
    EXPECT_TRUE(clock.isDone(0.29));
}

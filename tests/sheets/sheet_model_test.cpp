// The snap sheet's motion model with a recording route: stops from the
// detents, the room, the keyboard and the content, drags and the rubber
// band, releases at several velocities, wheel steps and the settle spring.
#include "veltrin/sheets/sheet_model.h"

#include <gtest/gtest.h>

using namespace veltrin::sheets;

namespace {

struct Presenter : SheetPresenter {
    double value = 1;
    bool reversing = false;
    std::optional<double> restoredAt;
    std::optional<double> closedAt;
    double presentation() const override { return value; }
    bool closing() const override { return reversing; }
    void dragPresentation(double v) override { value = v; }
    void restorePresentation(double velocity) override { restoredAt = velocity; }
    void closeSheet(double velocity) override { closedAt = velocity; }
};

struct Sheet {
    Presenter route;
    SheetModel model;
    explicit Sheet(double room = 800, double keyboard = 0, std::vector<double> detents = {0.5625, 0.9},
                   bool fits = false)
        : model(&route, std::move(detents), fits) {
        model.beginLayout(room, keyboard);
        model.endLayout();
    }
    // Runs the settle spring in 1/60 s frames until it rests.
    int settle() {
        int frames = 0;
        double t = 0;
        model.tick(t);
        while (model.ticking() && frames < 1000) {
            t += 1.0 / 60;
            model.tick(t);
            ++frames;
        }
        return frames;
    }
    int restingIndex() const {
        const auto *r = std::get_if<SheetModel::Resting>(&model.activity());
        return r ? r->index : -1;
    }
};

} // namespace

TEST(SheetModel, StopsFromDetentsRoomKeyboardAndContent) {
    struct Case {
        const char *name;
        double room, keyboard;
        std::vector<double> detents;
        double content; // natural height; 0: taller than the room
        double lowest, highest, top;
    };
    const Case cases[] = {
        {"default detents", 800, 0, {0.5625, 0.9}, 0, 450, 720, 720},
        {"short content keeps the detent height", 800, 0, {0.5625, 0.9}, 300, 450, 450, 720},
        {"a keyboard taller than the empty strip", 800, 300, {0.5625, 0.9}, 300, 300, 300, 786},
        {"on the soft bend", 800, 200, {0.5625, 0.9}, 300, 302.0833333333333, 302.0833333333333, 786},
        {"a full detent stays 14 below the top", 800, 0, {0.5, 1.0}, 0, 400, 786, 786},
    };
    for (const Case &c : cases) {
        Sheet sheet(c.room, c.keyboard, c.detents, true);
        if (c.content > 0) {
            sheet.model.contentMeasured(c.content, c.room);
        }
        const std::vector<double> stops = sheet.model.stops();
        EXPECT_NEAR(stops.front(), c.lowest, 1e-9) << c.name;
        EXPECT_NEAR(stops.back(), c.highest, 1e-9) << c.name;
        EXPECT_NEAR(sheet.model.top(), c.top, 1e-9) << c.name;
    }
    EXPECT_DOUBLE_EQ(Sheet().model.stretchExtent(720), 66);
}

TEST(SheetModel, RubberBandAboveTheTallestStopOnlyForTheSurface) {
    // A room of 1,140 leaves a stretch extent of 100 above 1,026.
    Sheet sheet(1140);
    sheet.model.settleTowards(1);
    sheet.settle();
    ASSERT_EQ(sheet.restingIndex(), 1);
    ASSERT_DOUBLE_EQ(sheet.model.stretchExtent(1026), 100);
    // Content drags never stretch: nothing consumed.
    EXPECT_DOUBLE_EQ(sheet.model.dragBy(100), 0);
    EXPECT_DOUBLE_EQ(sheet.model.height(), 1026);
    EXPECT_DOUBLE_EQ(sheet.model.dragBy(100, true), 100);
    EXPECT_NEAR(sheet.model.height(), 1026 + 100 * (1 - 1 / 1.55), 1e-9);
    // Down again: the stretch goes before the height.
    EXPECT_DOUBLE_EQ(sheet.model.dragBy(-60, true), -60);
    EXPECT_NEAR(sheet.model.height(), 1026 + 100 * (1 - 1 / (0.55 * 40 / 100 + 1)), 1e-9);
    sheet.model.dragBy(-60, true);
    EXPECT_DOUBLE_EQ(sheet.model.height(), 1006);
    // Releasing a stretched sheet springs it back to the tallest stop.
    sheet.model.dragBy(30, true);
    sheet.model.dragEnd(0);
    sheet.settle();
    EXPECT_EQ(sheet.restingIndex(), 1);
}

TEST(SheetModel, ReleasePicksTheNearestStopOrCloses) {
    struct Case {
        const char *name;
        double drag; // from resting at 450, room 800 (stops 450, 720)
        double velocity;
        int stop; // -1: closes
        bool restored;
    };
    const Case cases[] = {
        {"half-way with no velocity takes the lower stop", 135, 0, 0, false},
        {"half-way flung up", 135, 1000, 1, false},
        {"a little up, flung down hard, heads for the smallest and closes", 150, -6000, -1, false},
        {"pulled below the smallest stop, released slowly, comes back", -150, 0, 0, true},
        {"pulled below and flung down closes", -150, -2000, -1, false},
        {"a tie between closing and the smallest stop closes", -225, 0, -1, false},
    };
    for (const Case &c : cases) {
        Sheet sheet;
        sheet.model.dragBy(c.drag);
        sheet.model.dragEnd(c.velocity);
        const bool closed = sheet.route.closedAt.has_value();
        EXPECT_EQ(closed, c.stop < 0) << c.name;
        EXPECT_EQ(sheet.route.restoredAt.has_value(), c.restored) << c.name;
        if (closed) {
            EXPECT_NEAR(*sheet.route.closedAt, c.velocity / 450, 1e-12) << c.name;
        }
        sheet.settle();
        EXPECT_EQ(sheet.restingIndex(), std::max(c.stop, 0)) << c.name;
    }
}

TEST(SheetModel, DragsMoveThePresentationBelowTheSmallestStop) {
    Sheet sheet;
    // Down by 90 from the smallest stop: the sheet slides out by a fifth.
    EXPECT_DOUBLE_EQ(sheet.model.dragBy(-90), -90);
    EXPECT_NEAR(sheet.route.value, 0.8, 1e-12);
    EXPECT_DOUBLE_EQ(sheet.model.height(), 450);
    sheet.model.syncLift();
    EXPECT_NEAR(sheet.model.lift(), 90, 1e-9);
    // Up by 135: the presentation comes back first (90), then the height.
    EXPECT_DOUBLE_EQ(sheet.model.dragBy(135), 135);
    EXPECT_DOUBLE_EQ(sheet.route.value, 1);
    EXPECT_NEAR(sheet.model.height(), 495, 1e-9);
    // While the route closes every drag is swallowed.
    sheet.route.reversing = true;
    EXPECT_DOUBLE_EQ(sheet.model.dragBy(50), 50);
    EXPECT_NEAR(sheet.model.height(), 495, 1e-9);
}

TEST(SheetModel, WheelStepsBetweenStopsAndTheSpringRests) {
    Sheet sheet;
    sheet.model.settleTowards(-1); // already at the smallest
    EXPECT_FALSE(sheet.model.settling());
    sheet.model.settleTowards(1);
    EXPECT_TRUE(sheet.model.settling());
    EXPECT_TRUE(sheet.model.open()); // settling towards the tallest stop counts
    const int frames = sheet.settle();
    EXPECT_GT(frames, 10);
    EXPECT_LT(frames, 60);
    EXPECT_EQ(sheet.restingIndex(), 1);
    EXPECT_FALSE(sheet.model.settling());
    sheet.model.settleTowards(1); // no stop above
    EXPECT_FALSE(sheet.model.settling());
    // A release within 0.5 of a stop and slower than 10 rests at once.
    sheet.model.dragBy(-0.3);
    sheet.model.dragEnd(5);
    EXPECT_FALSE(sheet.model.ticking());
    EXPECT_EQ(sheet.restingIndex(), 1);
    // The route starts closing during a settle: it holds where it is.
    sheet.model.settleTowards(-1);
    sheet.model.tick(0);
    sheet.model.tick(0.05);
    const double h = sheet.model.height();
    sheet.model.stop();
    EXPECT_FALSE(sheet.model.ticking());
    EXPECT_DOUBLE_EQ(sheet.model.height(), h);
}

TEST(SheetModel, ContentThatShrinksDuringASettleMovesTheStopWithoutAJump) {
    Sheet sheet(800, 0, {0.5625, 0.9}, true);
    sheet.model.settleTowards(1);
    sheet.model.tick(0);
    sheet.model.tick(0.05);
    const double before = sheet.model.height();
    sheet.model.contentMeasured(600, 720);
    EXPECT_DOUBLE_EQ(sheet.model.height(), before);
    sheet.settle();
    EXPECT_DOUBLE_EQ(sheet.model.height(), 600);
}

TEST(SheetSpring, VelocityIsTheDerivativeOfThePosition) {
    for (const double ratio : {1.0, 0.8, 0.3}) {
        const SheetSpring spring(10, ratio, 120, -900, {0.5, 10});
        for (const double t : {0.0, 0.03, 0.1, 0.25}) {
            const double h = 1e-6;
            const double numeric = (spring.offset(t + h) - spring.offset(t - h)) / (2 * h);
            EXPECT_NEAR(spring.dx(t), numeric, 1e-3) << ratio << " " << t;
        }
        EXPECT_DOUBLE_EQ(spring.x(5), 10);
    }
}

TEST(SheetSpring, LaunchKeepsOnlyVelocityTowardsTheTarget) {
    struct Case {
        bool soft;
        double distance, velocity, ratio, start;
    };
    const double w = kSheetOmega;
    const Case cases[] = {
        {true, 100, -500, 1, 0},                          // away: dropped
        {true, 100, 0, 1, 0},                             // none
        {true, 100, 0.15 * w * 100, 0.9, 0.15 * w * 100}, // slow: kept, slightly bouncy
        {true, 100, 2 * w * 100, 0.8, 0.75 * w * 100},    // fast: capped
        {false, -0.5, -2 * w * 0.5, 1, -w * 0.5},         // presentation: capped at omega
    };
    for (const Case &c : cases) {
        const auto [ratio, start] = sheetLaunch(c.soft, c.distance, c.velocity);
        EXPECT_NEAR(ratio, c.ratio, 1e-12) << c.distance << " " << c.velocity;
        EXPECT_NEAR(start, c.start, 1e-9) << c.distance << " " << c.velocity;
    }
}

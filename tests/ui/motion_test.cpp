// Springs and friction against a numerical integration of their equations
// of motion, the spring curve's end rule, and motion on a window's clock.
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/simulation.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// x'' = (-k (x - end) - c x') / m by fourth-order Runge-Kutta.
std::pair<double, double> integrateSpring(const SpringDescription &s, double x, double v, double end, double until) {
    // Fixed step of 0.1 ms. The loop stops 1e-12 short of the end so that rounding in the summed t
    // cannot add a step: until 0.05 gives 500 steps.
    const double h = 1e-4;
    const auto acc = [&](double px, double pv) { return (-s.stiffness * (px - end) - s.damping * pv) / s.mass; };
    for (double t = 0; t < until - 1e-12; t += h) {
        // Four slope samples per step: at the start, twice at the midpoint, and at the end,
        // weighted 1, 2, 2, 1. All are taken before x and v change, so both advance from the same
        // state.
        const double k1x = v, k1v = acc(x, v);
        const double k2x = v + h / 2 * k1v, k2v = acc(x + h / 2 * k1x, v + h / 2 * k1v);
        const double k3x = v + h / 2 * k2v, k3v = acc(x + h / 2 * k2x, v + h / 2 * k2v);
        const double k4x = v + h * k3v, k4v = acc(x + h * k3x, v + h * k3v);
        x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        v += h / 6 * (k1v + 2 * k2v + 2 * k3v + k4v);
    }
    return {x, v};
}

} // namespace

TEST(SpringSimulation, ClosedFormsFollowTheEquationOfMotion) {
    struct Case {
        SpringDescription spring;
        SpringSimulation::Kind kind;
    };
    // The kind follows from damping squared against 4 x mass x stiffness. In the last case 40 x 40
    // = 1600 exceeds 4 x 2 x 50 = 400, so it is overdamped; a damping ratio of 1 makes the two
    // equal.
    const Case cases[] = {
        {SpringDescription::withDampingRatio(1, 100, 1.0), SpringSimulation::Kind::critical},
        {kDropletSpring, SpringSimulation::Kind::under},
        {SpringDescription{2, 50, 40}, SpringSimulation::Kind::over},
    };
    for (const Case &c : cases) {
        // Starts at 10 and heads for 110, but with velocity -40 it first moves away from the
        // target, so the velocity term is tested too.
        const SpringSimulation sim(c.spring, 10, 110, -40);
        EXPECT_EQ(sim.kind(), c.kind);
        EXPECT_NEAR(sim.x(0), 10, 1e-9);
        EXPECT_NEAR(sim.dx(0), -40, 1e-9);
        for (double t : {0.05, 0.2, 0.5, 1.0}) {
            // The argument order differs from the simulation's: here the velocity comes before the
            // end.
            const auto [x, v] = integrateSpring(c.spring, 10, -40, 110, t);
            EXPECT_NEAR(sim.x(t), x, 1e-5) << int(c.kind) << " t=" << t;
            EXPECT_NEAR(sim.dx(t), v, 1e-4) << int(c.kind) << " t=" << t;
        }
        EXPECT_FALSE(sim.isDone(0.1));
        // The overdamped spring is the slowest: its distance fades roughly as exp(-1.34 t), so
        // after 10 s less than 0.001 of the initial 100 is left.
        EXPECT_TRUE(sim.isDone(10));
    }
}

TEST(SpringSimulation, DropletSpringHasDampingRatioPointEight) {
    EXPECT_NEAR(kDropletSpring.dampingRatio(), 0.8, 1e-12);
    // Damping is 2 x ratio x sqrt(mass x stiffness), here 1.6 x sqrt(165), about 20.55. Together
    // with the ratio above this fixes the product of the droplet's mass and stiffness at 165.
    EXPECT_NEAR(SpringDescription::withDampingRatio(1, 165, 0.8).damping, kDropletSpring.damping, 1e-12);
}

TEST(FrictionSimulation, VelocityDecaysByDragPerSecond) {
    const FrictionSimulation sim(0.135, 100, 800);
    EXPECT_DOUBLE_EQ(sim.x(0), 100);
    // Velocity is the starting speed times drag to the power t: 800, then 108 after one second and
    // 14.58 after two.
    EXPECT_NEAR(sim.dx(1), 800 * 0.135, 1e-9);
    EXPECT_NEAR(sim.dx(2), 800 * 0.135 * 0.135, 1e-9);
    // The resting place is the limit of x(t): 100 - 800 / ln(0.135), about 499.5.
    EXPECT_NEAR(sim.x(60), sim.finalX(), 1e-6);
    EXPECT_GT(sim.finalX(), 100);
    EXPECT_FALSE(sim.isDone(1));
    EXPECT_TRUE(sim.isDone(10));
    // Numerical check of x(t) as the integral of dx.
    double integral = 100;
    const int steps = 100000;
    // Midpoint rule over the first second, starting from x(0) = 100. Sampling at the left edges
    // instead would be off by about 0.003, far beyond the tolerance below.
    for (int i = 0; i < steps; ++i) {
        integral += sim.dx((i + 0.5) / steps) / steps;
    }
    EXPECT_NEAR(sim.x(1), integral, 1e-6);
}

TEST(SpringCurve, EndsExactlyAtOneWhateverTheSpring) {
    // Settled well before T: no correction, the curve is the motion.
    const SpringCurve settled(SpringDescription::withDampingRatio(1, 400, 1.0), 2.0);
    EXPECT_NEAR(settled.residual(), 0, 1e-9);
    const SpringSimulation free(SpringDescription::withDampingRatio(1, 400, 1.0), 0, 1, 0);
    // The curve takes a fraction of its duration, the simulation takes seconds: 0.1 of 2 s is 0.2
    // s.
    EXPECT_NEAR(settled.transform(0.1), free.x(0.2), 1e-9);

    // Far from rest at T: a visible linear correction.
    const SpringCurve rushed(SpringDescription{1, 20, 30}, 0.1);
    EXPECT_GT(rushed.residual(), 0.5);
    // The residual is what the motion still lacks at T, and it is added in proportion to the
    // fraction: halfway, at 0.05 s, half of it. At 1 the whole residual closes the gap.
    EXPECT_NEAR(rushed.transform(0.5),
                free.x(0) * 0 + SpringSimulation({1, 20, 30}, 0, 1, 0).x(0.05) + rushed.residual() * 0.5, 1e-12);

    for (double duration : {0.2, 0.404, 0.45, 0.65, 3.0}) {
        for (const SpringDescription &spring : {kDropletSpring, SpringDescription{1, 20, 30}}) {
            const SpringCurve curve(spring, duration);
            // Compared exactly, not within a tolerance, so rounding may not show at either end,
            // whether or not the spring has settled by then.
            EXPECT_EQ(curve.transform(0), 0.0);
            EXPECT_EQ(curve.transform(1), 1.0);
        }
    }
    // The droplet spring overshoots in the middle of a long enough curve.
    const SpringCurve droplet(kDropletSpring, 0.65);
    // A damping ratio of 0.8 overshoots by only exp(-0.8 pi / 0.6), about 1.5 percent, so the
    // curve is scanned in 101 samples for its peak.
    double peak = 0;
    for (int i = 0; i <= 100; ++i) {
        peak = std::max(peak, droplet.transform(i / 100.0));
    }
    EXPECT_GT(peak, 1.0);
}

TEST(AnimationClock, SpringMotionSettlesOnTheWindowClock) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    width: 100; height: 100
    property alias motion: motion
    SpringMotion { id: motion; target: 0; stiffness: 300; damping: 2 * Math.sqrt(300) }
    Rectangle { objectName: "box"; width: 10; height: 10; x: motion.value }
}
)");
    ASSERT_TRUE(root);
    auto *motion = root->property("motion").value<SpringMotion *>();
    ASSERT_TRUE(motion);
    auto *clock = AnimationClock::of(harness.window());
    // The count is read before the target changes, so the difference below covers the whole
    // motion.
    const int framesBefore = clock->frameCount();
    QList<double> seen;
    QObject::connect(motion, &SpringMotion::valueChanged, [&] { seen.append(motion->value()); });
    motion->setTarget(80);
    EXPECT_TRUE(motion->running());
    ASSERT_TRUE(harness.waitFor([&] { return !motion->running(); }));
    // Exact equality: on stopping, the value must land on the target itself, not merely near it.
    EXPECT_EQ(motion->value(), 80.0);
    // Several frames must have passed, which rules out a jump straight to the target.
    EXPECT_GT(clock->frameCount() - framesBefore, 3);
    // Critically damped from rest: it never passes the target.
    for (double v : seen) {
        EXPECT_LE(v, 80.0);
    }
    auto *box = root->findChild<QQuickItem *>(QStringLiteral("box"));
    EXPECT_EQ(box->x(), 80.0);
    // With no motion left running the clock must stop asking for frames.
    EXPECT_FALSE(clock->isTicking());
}

TEST(AnimationClock, TicksWithTheFrameTime) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load("import QtQuick\nimport Veltrin.Ui\nSpringMotion { target: 0 }");
    ASSERT_TRUE(root);
    auto *motion = qobject_cast<SpringMotion *>(root);
    ASSERT_TRUE(motion);
    double fakeNow = 0;
    auto *clock = AnimationClock::of(harness.window());
    // The clock reads fakeNow by reference, so assigning to it is what moves time from here on.
    clock->setTimeSourceForTesting([&] { return fakeNow; });
    motion->setTarget(1);
    // Frames come, but with the time standing still the spring stays put.
    harness.waitFor([] { return false; }, 100);
    EXPECT_EQ(motion->value(), 0.0);
    fakeNow = 0.05;
    // Time is frozen at 0.05, so however many frames pass, the first value above 0 is the one for
    // 0.05 s.
    ASSERT_TRUE(harness.waitFor([&] { return motion->value() > 0; }));
    // The QML sets neither stiffness nor damping, so the default description has to give the same
    // motion.
    const SpringSimulation expected(SpringDescription{}, 0, 1, 0);
    EXPECT_NEAR(motion->value(), expected.x(0.05), 1e-12);
    // One leap far past the settling time: the next tick must finish the motion on its target.
    fakeNow = 100;
    ASSERT_TRUE(harness.waitFor([&] { return !motion->running(); }));
    EXPECT_EQ(motion->value(), 1.0);
}

TEST(AnimationClock, FrictionMotionCoastsToRestOnTheWindowClock) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
Item {
    width: 100; height: 100
    property alias motion: motion
    FrictionMotion { id: motion; drag: 0.001 }
    Rectangle { objectName: "box"; width: 10; height: 10; y: motion.value }
}
)");
    ASSERT_TRUE(root);
    auto *motion = root->property("motion").value<FrictionMotion *>();
    ASSERT_TRUE(motion);
    // The clock's time moves 20 ms a frame, whatever the machine's speed.
    double fakeNow = 0;
    auto *clock = AnimationClock::of(harness.window());
    clock->setTimeSourceForTesting([&] { return fakeNow += 0.02; });
    // Done before the signal is connected, so the list holds values from the fling alone.
    motion->jumpTo(10);
    // Rest lies at 10 + 300 / ln(1000), about 53.43.
    const FrictionSimulation expected(0.001, 10, 300);
    QList<double> seen;
    QObject::connect(motion, &FrictionMotion::valueChanged, [&] { seen.append(motion->value()); });
    // Called by name through the meta-object, so fling has to stay invokable, as QML needs it.
    QMetaObject::invokeMethod(motion, "fling", Q_ARG(double, 300));
    EXPECT_TRUE(motion->running());
    // The resting place is known as soon as the fling starts, before it has run its course.
    EXPECT_DOUBLE_EQ(motion->finalValue(), expected.finalX());
    const int framesBefore = clock->frameCount();
    ASSERT_TRUE(harness.waitFor([&] { return !motion->running(); }));
    EXPECT_GT(clock->frameCount() - framesBefore, 3);
    // It slows down without turning back and rests where the simulation ends.
    for (qsizetype i = 1; i < seen.size(); ++i) {
        // Equal neighbours are allowed; only a step backwards fails.
        EXPECT_GE(seen[i], seen[i - 1]);
    }
    EXPECT_DOUBLE_EQ(motion->value(), expected.finalX());
    EXPECT_EQ(motion->velocity(), 0.0);
    EXPECT_DOUBLE_EQ(root->findChild<QQuickItem *>(QStringLiteral("box"))->y(), expected.finalX());
    EXPECT_FALSE(clock->isTicking());
    // A fling of no speed changes nothing.
    motion->fling(0);
    EXPECT_FALSE(motion->running());
}

/*
 * Exercises window placement, geometry capture and the ordering of show, hide and toggle requests
 * against a recorded native side. The fixture hands fixed displays and a fixed window scale to the
 * shared window() service, while RecordingNative answers the "window" channel with prepared values
 * and notes the calls in order. A test sets up screens or answers, awaits a request and compares
 * the recorded methods and arguments. The recorder has to exist before the request is made, and
 * the fixture's sources have to be taken back before the fixture is destroyed.
 */
#include "tests/support/channel/recording_native.h"
#include "veltrin/desktop/window_service.h"

#include "tests/support/async.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace veltrin {
namespace {

using test::await;
using test::RecordingNative;

// With failing set, both display queries throw, while the cursor query still answers the origin.
class FixedScreens : public ScreenGeometry {
public:
    Display primary;
    QList<Display> displays;
    bool failing = false;
    Display primaryDisplay() override {
        if (failing)
            throw std::runtime_error("no screens");
        return primary;
    }
    QList<Display> allDisplays() override {
        if (failing)
            throw std::runtime_error("no screens");
        return displays;
    }
    QPointF cursorScreenPoint() override { return {}; }
};

class WindowServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        screens.primary = Display{QSizeF(1000, 800), QPointF(0, 0), QSizeF(1000, 800), 1.0};
        screens.displays = {screens.primary};
        setScreenGeometry(&screens);
        // The lambda reads scale when it is called, so a test can change the scale after SetUp.
        window().setWindowScaleSource([this] { return scale; });
    }
    void TearDown() override {
        // Both hooks lead into this fixture; left in place, later window() calls would reach a
        // destroyed object.
        setScreenGeometry(nullptr);
        window().setWindowScaleSource({});
    }

    // The (method, arguments) pairs of the calls sent by `place`.
    QList<MethodCall> place(const WindowProps &props) {
        // The recorder lives for this one request, so the returned list starts at the request's
        // first call.
        RecordingNative native(QStringLiteral("window"));
        await(window().placeWindow(props));
        return native.calls;
    }

    FixedScreens screens;
    double scale = 1.0;
};

QVariantMap sizeMap(double w, double h) { return {{"width", w}, {"height", h}}; }
QVariantMap pointMap(double x, double y) { return {{"x", x}, {"y", y}}; }

TEST_F(WindowServiceTest, PlacementWithoutSavedGeometryFitsAndCentresAtTheTop) {
    // Width 0 counts as no saved size, and then the height 700 is not taken over either: 450 x 720
    // comes out. Centring gives x = (1000 - 450) / 2 = 275, with y at the top of the area.
    const auto calls = place(WindowProps({.width = 0, .height = 700}));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].method, "setMinimumSize");
    EXPECT_EQ(calls[0].arguments.toMap(), sizeMap(380, 400));
    EXPECT_EQ(calls[1].arguments.toMap(), sizeMap(450, 720));
    EXPECT_EQ(calls[2].arguments.toMap(), pointMap(275, 0));
}

TEST_F(WindowServiceTest, OversizedSavedSizeIsClampedToTheWorkArea) {
    const auto calls = place(WindowProps({.width = 1200, .height = 1100}));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].arguments.toMap(), sizeMap(380, 400));
    // Both sides are cut, 1200 to 1000 and 1100 to 800, which leaves x = (1000 - 1000) / 2 = 0.
    EXPECT_EQ(calls[1].arguments.toMap(), sizeMap(1000, 800));
    EXPECT_EQ(calls[2].arguments.toMap(), pointMap(0, 0));
}

TEST_F(WindowServiceTest, SmallWindowGetsItsOwnSizeAsMinimum) {
    const auto calls = place(WindowProps({.width = 300, .height = 200}));
    // The size lies below the usual 380 x 400 minimum, so the minimum gives way to it.
    EXPECT_EQ(calls[0].arguments.toMap(), sizeMap(300, 200));
}

TEST_F(WindowServiceTest, SavedPositionOnASecondDisplayComesBackScaled) {
    Display second{QSizeF(1000, 800), QPointF(1000, 0), QSizeF(1000, 760), 2.0};
    screens.displays = {screens.primary, second};
    scale = 2.0;
    // Saved at scale 1 at x 2100 (device pixels 2100): inside the second
    // display's work area scaled by 2 (2000..4000).
    const WindowProps props({.width = 500, .height = 600, .top = 100, .left = 2100, .scale = 1.0});
    auto calls = place(props);
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[1].arguments.toMap(), sizeMap(500, 600));
    // The device position is divided by the current window scale: 2100 / 2 = 1050 and 100 / 2 =
    // 50. The size is sent undivided.
    EXPECT_EQ(calls[2].arguments.toMap(), pointMap(1050, 50));

    // That display is gone: top centre of the primary area, size clamped.
    screens.displays = {screens.primary};
    // At x 2100 the window lies outside the one remaining area, 0..1000, so its saved position is
    // dropped. Width 1500 is cut to 1000, while height 600 fits and stays.
    calls = place(props.copyWith({.width = 1500.0}));
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[1].arguments.toMap(), sizeMap(1000, 600));
    EXPECT_EQ(calls[2].arguments.toMap(), pointMap(0, 0));
}

TEST_F(WindowServiceTest, OnlyTheTitleStripCountsForASavedPosition) {
    // The window's top is above the screen; only its lower part is visible.
    const WindowProps props({.width = 400, .height = 600, .top = -100, .left = 100, .scale = 1.0});
    // The window spans y -100 to 500, so a plain overlap test would accept it. Its title strip is
    // off screen, though, and the position is refused.
    EXPECT_FALSE(restoredWindowPosition(props, screens.displays, 1.0));
    EXPECT_EQ(restoredWindowPosition(props.copyWith({.top = 10.0}), screens.displays, 1.0), QPointF(100, 10));
    // A display without a visible origin never holds it.
    EXPECT_FALSE(restoredWindowPosition(props.copyWith({.top = 10.0}),
                                        {Display{QSizeF(1000, 800), std::nullopt, std::nullopt, 1.0}}, 1.0));
}

TEST_F(WindowServiceTest, FailingScreenQueriesOnlyResize) {
    screens.failing = true;
    const auto calls = place(WindowProps({.width = 0, .height = 0}));
    // With no area to fit or centre in, the minimum and the size are sent but no position. The
    // zero sizes become 450 x 900.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[1].arguments.toMap(), sizeMap(450, 900));
}

TEST_F(WindowServiceTest, CaptureYieldsNothingForSpecialStatesAndEmptyBounds) {
    RecordingNative native(QStringLiteral("window"));
    native.answers = {{"isMaximized", false},
                      {"isFullScreen", false},
                      {"isMinimized", false},
                      {"getBounds", QVariantMap{{"x", 10}, {"y", 20}, {"width", 640}, {"height", 480}}}};
    const WindowProps props({.width = 1, .height = 1});
    // The properties go in as 1 x 1, so 640 x 480 can come only from the getBounds answer.
    const auto captured = await(window().captureNormalGeometry(props));
    ASSERT_TRUE(captured);
    EXPECT_EQ(captured->width(), 640);
    EXPECT_EQ(captured->height(), 480);
    // Each state is switched on alone and reset afterwards, which shows that any one of them is
    // enough to give nothing.
    for (const char *state : {"isMaximized", "isFullScreen", "isMinimized"}) {
        native.answers[state] = true;
        EXPECT_FALSE(await(window().captureNormalGeometry(props))) << state;
        native.answers[state] = false;
    }
    native.answers["getBounds"] = QVariantMap{{"x", 10}, {"y", 20}, {"width", 0}, {"height", 480}};
    EXPECT_FALSE(await(window().captureNormalGeometry(props)));
    // A state query that gets no answer fails the capture; it is not taken as "not minimized".
    native.answers.remove("isMinimized");
    EXPECT_THROW(await(window().captureNormalGeometry(props)), PlatformException);
}

TEST_F(WindowServiceTest, AFailingRequestFailsOnlyItsCaller) {
    RecordingNative native(QStringLiteral("window"));
    native.failing << "hide";
    native.answers["isVisible"] = true;
    auto failing = window().hide();
    // Issued before the first request is awaited, so it has to get past the failure of hide.
    auto later = window().show();
    EXPECT_THROW(await(std::move(failing)), PlatformException);
    await(std::move(later));
    // After its failure hide sends no setSkipTaskbar of its own; the one recorded belongs to show
    // and carries false.
    EXPECT_EQ(native.methods(), (QStringList{"hide", "show", "focus", "setSkipTaskbar"}));
    EXPECT_EQ(native.argumentsOf(3), (QVariantMap{{"value", false}}));
}

TEST_F(WindowServiceTest, ToggleDecidesOnlyAfterEarlierRequestsFinished) {
    RecordingNative native(QStringLiteral("window"));
    bool visible = true;
    // The delay keeps hide unfinished for a while, so a second toggle that did not wait would read
    // the old visibility.
    native.delays["hide"] = 50;
    native.onCall = [&](const MethodCall &call) {
        if (call.method == "hide")
            visible = false;
        if (call.method == "show")
            visible = true;
    };
    native.answers["isVisible"] = true;
    auto first = window().toggle();
    auto second = window().toggle();
    // The answer of the second query reflects the finished hide.
    native.onCall = [&, previous = native.onCall](const MethodCall &call) {
        previous(call);
        native.answers["isVisible"] = visible;
    };
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(native.methods(),
              (QStringList{"isVisible", "hide", "setSkipTaskbar", "isVisible", "show", "focus", "setSkipTaskbar"}));
    EXPECT_TRUE(visible);
}

TEST_F(WindowServiceTest, ShowBeforeInitLogsFailuresAndKeepsAVisibleWindow) {
    RecordingNative native(QStringLiteral("window"));
    native.answers["isVisible"] = true;
    await(window().showBeforeInit());
    // An already visible window ends the sequence at the query: neither show nor focus follows.
    EXPECT_EQ(native.methods(), (QStringList{"ensureInitialized", "setPreventClose", "setTitleBarStyle", "isVisible"}));
    EXPECT_EQ(native.argumentsOf(2).value("style"), "normal");

    native.calls.clear();
    native.failing << "setPreventClose";
    test::LogCapture logs;
    // The await must return normally here, as the failure ends up in the log and not with the
    // caller.
    await(window().showBeforeInit());
    EXPECT_TRUE(logs.contains(QStringLiteral("show window before init failed ")));
}

} // namespace
} // namespace veltrin

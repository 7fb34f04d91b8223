/*
 * Drives the window wrapper against a recorded native side and checks both directions of the
 * "window" channel. Outgoing calls are recorded in order with their arguments, and the recorder
 * can be given answers or told to fail by method name. Incoming events are sent through the same
 * channel and must reach the registered listeners by name. The wrapper is reached through
 * desktopWindow(), so listeners added in a test have to be removed before they go out of scope.
 * The last test works through the arithmetic of centring.
 */
#include "plugins/window/desktop_window.h"
#include "tests/support/channel/recording_native.h"

#include "tests/support/async.h"

#include <gtest/gtest.h>

namespace veltrin {
namespace {

using test::await;
using test::RecordingNative;

TEST(DesktopWindowTest, SetBoundsSendsOnlyTheGivenHalves) {
    // Has to exist before the first call: it takes the native end of the channel and stores what
    // arrives.
    RecordingNative native(QStringLiteral("window"));
    await(desktopWindow().setBounds(QPointF(10, 20), std::nullopt));
    await(desktopWindow().setBounds(std::nullopt, QSizeF(300, 400)));
    await(desktopWindow().setBounds(QPointF(1, 2), QSizeF(3, 4)));
    ASSERT_EQ(native.calls.size(), 3);
    // The absent size is left out of the map rather than sent as null, so the native side can tell
    // which half to leave alone.
    EXPECT_EQ(native.argumentsOf(0), (QVariantMap{{"x", 10.0}, {"y", 20.0}}));
    EXPECT_EQ(native.argumentsOf(1), (QVariantMap{{"width", 300.0}, {"height", 400.0}}));
    // QVariantMap sorts its keys, so this order is alphabetical and says nothing about the order
    // of sending.
    EXPECT_EQ(native.argumentsOf(2).keys(), (QStringList{"height", "width", "x", "y"}));
}

TEST(DesktopWindowTest, CallsCarryTheirFixedArguments) {
    RecordingNative native(QStringLiteral("window"));
    await(desktopWindow().setTitleBarStyle(TitleBarStyle::hidden));
    await(desktopWindow().show());
    await(desktopWindow().setPreventClose());
    await(desktopWindow().setSkipTaskbar(true));
    await(desktopWindow().hide());
    // The indexes follow the order of the calls above. The values not passed there, such as
    // inactive and windowButtonVisibility, are filled in by the wrapper.
    EXPECT_EQ(native.argumentsOf(0), (QVariantMap{{"style", "hidden"}, {"windowButtonVisibility", true}}));
    EXPECT_EQ(native.argumentsOf(1), (QVariantMap{{"inactive", false}}));
    EXPECT_EQ(native.argumentsOf(2), (QVariantMap{{"value", true}}));
    EXPECT_EQ(native.argumentsOf(3), (QVariantMap{{"value", true}}));
    // hide sends no arguments at all, which is an invalid QVariant and not an empty map.
    EXPECT_FALSE(native.calls.at(4).arguments.isValid());
}

TEST(DesktopWindowTest, QueriesAnsweredWithNullFailAsBadResult) {
    RecordingNative native(QStringLiteral("window"));
    // Caught by hand because code and message are both checked. The recorder has no answer set for
    // isVisible, so null comes back and must not pass as false.
    try {
        await(desktopWindow().isVisible());
        FAIL() << "no failure";
    } catch (const PlatformException &error) {
        EXPECT_EQ(error.code(), "bad_result");
        EXPECT_EQ(error.message(), "isVisible answered null");
    }
    // Integers are given on purpose of the wire format: they must still convert to the rectangle's
    // floating-point values.
    native.answers["getBounds"] = QVariantMap{{"x", 5}, {"y", 6}, {"width", 70}, {"height", 80}};
    EXPECT_EQ(await(desktopWindow().getBounds()), QRectF(5, 6, 70, 80));
    // From here on the native side fails this method, and the failure has to surface at the await.
    native.failing << "hide";
    EXPECT_THROW(await(desktopWindow().hide()), PlatformException);
}

TEST(DesktopWindowTest, WithoutANativeHalfCallsFail) {
    // No recorder lives in this test, so nothing answers the channel. That requires recorders from
    // earlier tests to have released it.
    EXPECT_THROW(await(desktopWindow().focus()), MethodNotImplemented);
}

// Notes events in order of arrival. The onClose hook runs after the note, from inside the
// delivery, so a test can change the listener list at that point.
struct CountingListener : WindowListener {
    QStringList seen;
    std::function<void()> onClose;
    void onWindowClose() override {
        seen << "close";
        if (onClose)
            onClose();
    }
    void onWindowGeometryChanged() override { seen << "geometry"; }
    void onWindowEnterFullScreen() override { seen << "enter"; }
};

// Plays the native side calling in. It waits for the call to finish, so the listeners can be
// checked as soon as it returns.
QVariant sendEvent(const QVariant &arguments, const QString &method = QStringLiteral("onEvent")) {
    return await(MethodChannel::named(QStringLiteral("window")).invokeFromNative(method, arguments));
}

TEST(DesktopWindowTest, EventsReachListenersByExactWireName) {
    CountingListener a, b;
    desktopWindow().addListener(&a);
    desktopWindow().addListener(&b);
    sendEvent(QVariantMap{{"name", "geometry-changed"}});
    // A name in another spelling, a map without a name and a null argument are dropped silently.
    // An unknown method, further down, is answered with an error instead.
    sendEvent(QVariantMap{{"name", "geometryChanged"}});
    sendEvent(QVariantMap{{"name", "enter-full-screen"}});
    sendEvent(QVariantMap{{"other", "close"}});
    sendEvent(QVariant());
    // Registration is by address and both listeners are local, so they must go before the scope
    // ends.
    desktopWindow().removeListener(&a);
    desktopWindow().removeListener(&b);
    EXPECT_EQ(a.seen, (QStringList{"geometry", "enter"}));
    EXPECT_EQ(b.seen, (QStringList{"geometry", "enter"}));
    try {
        sendEvent(QVariant(), QStringLiteral("resize"));
        FAIL() << "accepted";
    } catch (const MethodNotImplemented &error) {
        EXPECT_EQ(error.message(), "resize is not an event");
    }
}

TEST(DesktopWindowTest, ListenerChangesDuringDeliveryApplyAsDescribed) {
    CountingListener first, second, late;
    // Runs while first is being told about the close, before second has had its turn.
    first.onClose = [&] {
        desktopWindow().removeListener(&second);
        desktopWindow().addListener(&late);
    };
    desktopWindow().addListener(&first);
    desktopWindow().addListener(&second);
    sendEvent(QVariantMap{{"name", "close"}});
    // Removal takes effect at once, even within the running delivery, while a listener added
    // during it waits for the next event.
    EXPECT_TRUE(second.seen.isEmpty());
    EXPECT_TRUE(late.seen.isEmpty());
    // Without this the second close would run the hook again and register late once more.
    first.onClose = nullptr;
    sendEvent(QVariantMap{{"name", "close"}});
    EXPECT_EQ(late.seen, QStringList{"close"});
    desktopWindow().removeListener(&first);
    desktopWindow().removeListener(&late);
}

TEST(DesktopWindowTest, CentresOnTheDisplayUnderThePointer) {
    // hidden is the largest and comes first in the list, but has no position, so it can never
    // contain the pointer.
    Display primary{QSizeF(1000, 800), QPointF(0, 0), QSizeF(1000, 760), 1.0};
    Display second{QSizeF(1200, 900), QPointF(1000, 0), std::nullopt, 2.0};
    Display hidden{QSizeF(5000, 5000), std::nullopt, std::nullopt, std::nullopt};
    const QList<Display> all{hidden, primary, second};
    // The pointer is on second, which has no visible size, so its full size counts: 1000 + (1200 -
    // 400) / 2 = 1400 across and (900 - 300) / 2 = 300 down.
    EXPECT_EQ(centredPosition(QSizeF(400, 300), primary, all, QPointF(1500, 10)), QPointF(1400, 300));
    // Outside every rectangle: the primary display's visible area.
    EXPECT_EQ(centredPosition(QSizeF(400, 300), primary, all, QPointF(-50, 3000)), QPointF(300, 230));
    // Larger than the area: left of and above its origin.
    EXPECT_EQ(centredPosition(QSizeF(1200, 900), primary, all, QPointF(5, 5)), QPointF(-100, -70));
}

} // namespace
} // namespace veltrin

// The location-permission cell over the real "wifi_ssid" channel, whose
// native half the test scripts: when it asks, what replaces what, and the
// failures it logs.
#include "plugins/channel/method_channel.h"
#include "probe_fixture.h"
#include "veltrin/state/location_permissions.h"
#include "veltrin/state/settings_cells.h"

#include <qcoro/qcorotimer.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Scripts the native side of the permission channel and checks what the cell asks, keeps and logs.
// A test sets the answers in check and request, calls refresh() or request() on the cell, then
// compares its value with the recorded method names. The exclusion list decides whether a refresh
// goes on from checking to asking. The channel is found by name and its handler points into the
// fixture, so TearDown removes the handler before the members go.
class LocationPermissionsTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        logs = std::make_unique<LogCapture>();
        MethodChannel::named(QStringLiteral("wifi_ssid"))
            .setNativeHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
                calls.append(call.method);
                // The answer is picked before the wait below, so changing the fields during a slow
                // call doesn't alter it. Any method other than checkPermission gets the request
                // answer.
                const QVariant answer = call.method == QStringLiteral("checkPermission") ? check : request;
                if (slow) {
                    // The wait suspends the handler and keeps the call in flight while the test
                    // goes on.
                    auto pendingSleepFor = QCoro::sleepFor(std::chrono::milliseconds(20));
                    co_await pendingSleepFor;
                }
                // An invalid QVariant scripts a failure, which reaches the caller as a
                // PlatformException.
                if (!answer.isValid())
                    throw PlatformException(QStringLiteral("UNAVAILABLE"), QStringLiteral("no permission service"));
                co_return answer;
            });
        container = std::make_unique<StateContainer>();
        // Keeps the exclusion cell listened to for the whole test, so the list set in one step is
        // still there in the next.
        keep = container->listen(excludeSSIDsProvider, [](const auto &, const auto &) {});
    }
    void TearDown() override {
        MethodChannel::named(QStringLiteral("wifi_ssid")).setNativeHandler({});
        // The subscription is released before the container it belongs to.
        keep = {};
        container.reset();
        logs.reset();
        TempHomeTest::TearDown();
    }
    WifiSsidPermission value() { return container->read(locationPermissionsProvider); }
    std::shared_ptr<LocationPermissions> cell() { return container->controller(locationPermissionsProvider); }
    void exclusions(QStringList list) { container->controller(excludeSSIDsProvider)->setValue(std::move(list)); }

    // 0 is granted, 1 denied and 2 permanently denied; an invalid value makes that call throw.
    QVariant check = 1, request = 0; // denied, then granted when asked
    bool slow = false;
    QStringList calls;
    std::unique_ptr<LogCapture> logs;
    std::unique_ptr<StateContainer> container;
    CellSubscription keep;
};

TEST_F(LocationPermissionsTest, AsksOnceWhileExclusionsAreSetAndAgainOnlyAfterTheyWereEmptied) {
    await(cell()->refresh());
    EXPECT_EQ(calls, QStringList({QStringLiteral("checkPermission")})) << "no exclusions: never asked";
    EXPECT_EQ(value(), WifiSsidPermission::denied);

    exclusions({QStringLiteral("Home")});
    request = 1; // the user declines
    await(cell()->refresh());
    EXPECT_EQ(calls.count(QStringLiteral("requestPermission")), 1);
    EXPECT_TRUE(cell()->asked());
    // The check still says denied and the list is still filled, but the earlier question stands,
    // so the count stays at 1.
    await(cell()->refresh());
    EXPECT_EQ(calls.count(QStringLiteral("requestPermission")), 1) << "asked once";

    // The refresh with an empty list is what clears the earlier question; the next filled list is
    // then asked about again.
    exclusions({});
    await(cell()->refresh());
    exclusions({QStringLiteral("Office")});
    request = 0;
    await(cell()->refresh());
    EXPECT_EQ(calls.count(QStringLiteral("requestPermission")), 2);
    // The check still answers 1, so the granted value comes from the request.
    EXPECT_EQ(value(), WifiSsidPermission::granted);
}

TEST_F(LocationPermissionsTest, APermanentDenialGivesWayOnlyToAGrant) {
    // The order matters, as each row starts from the value the row before left. The same answer 1
    // changes nothing after a permanent denial but gives denied after a grant.
    const struct {
        int answer;
        WifiSsidPermission after;
    } steps[] = {
        {2, WifiSsidPermission::permanentlyDenied},
        {1, WifiSsidPermission::permanentlyDenied},
        {0, WifiSsidPermission::granted},
        {1, WifiSsidPermission::denied},
    };
    for (const auto &s : steps) {
        check = s.answer;
        await(cell()->refresh());
        EXPECT_EQ(value(), s.after) << s.answer;
    }
}

TEST_F(LocationPermissionsTest, FailuresAreLoggedAndARequestInFlightGivesNone) {
    check = QVariant();
    await(cell()->refresh());
    EXPECT_TRUE(logs->contains(QStringLiteral("checkPermission error ")));
    EXPECT_EQ(value(), WifiSsidPermission::denied);

    check = 1;
    request = QVariant();
    exclusions({QStringLiteral("Home")});
    await(cell()->refresh());
    EXPECT_TRUE(logs->contains(QStringLiteral("requestPermission error ")));
    // A request that throws doesn't count as asked, so a later refresh may ask again.
    EXPECT_FALSE(cell()->asked());

    request = 0;
    slow = true;
    // The task starts running when it is called and is left waiting in the slow handler; the
    // second request then finds it in flight and returns an empty optional rather than a
    // permission.
    QCoro::Task<std::optional<WifiSsidPermission>> first = cell()->request();
    const std::optional<WifiSsidPermission> second = await(cell()->request());
    EXPECT_FALSE(second) << "the first request is still in flight";
    EXPECT_EQ(await(std::move(first)), std::optional<WifiSsidPermission>(WifiSsidPermission::granted));
}

} // namespace

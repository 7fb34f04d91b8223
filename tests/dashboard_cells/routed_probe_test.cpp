// The routed probes over the stand-in core: launching, coalescing and the
// cool-down, route stamps, results held for a route check, invalidation
// when the route moves, and the two concrete measurements.
#include "probe_fixture.h"
#include "veltrin/state/settings_cells.h"

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

using IpEntry = ProbeEntry<IpInfo>;

// Adds shortcuts to the outbound IP probe. entry() reads the published state, so it shows what a
// card would see, not what the probe holds internally.
class RoutedProbeTest : public ProbeTest {
protected:
    std::shared_ptr<OutboundIpProbe> outbound() { return container->controller(outboundIpProbeProvider); }
    IpEntry entry(const QString &key) { return container->read(outboundIpProbeProvider).entryOf(key); }
    // Counts what the probe cell publishes.
    int published = 0;
    CellSubscription heard;
    void listen() {
        heard = container->listen(outboundIpProbeProvider, [this](const auto &, const auto &) { ++published; });
    }
};

const IpInfo kStandInIp = IpInfo({.ip = QStringLiteral("203.0.113.7"), .countryCode = QStringLiteral("NL")});
const QList<RouteHit> kStandInHits = {RouteHit(
    {.host = QStringLiteral("ip.example.test"), .proxy = QStringLiteral("Proxy"), .exit = QStringLiteral("DIRECT-A")})};

// A watched key waits until the tracker is live, then launches once however many watchers it has.
// One answer fills two entries: the key that was asked for, and the node the request left through.
TEST_F(RoutedProbeTest, WatchLaunchesOnceLiveStampsTheRouteAndLearnsTheServingNode) {
    start();
    listen();
    auto probe = outbound();
    set(appVisibleProvider, false);
    probe->watch(QString());
    probe->watch(QString());
    drainEvents();
    EXPECT_EQ(count("outboundIp"), 0) << "nothing launches while hidden";
    EXPECT_EQ(entry(QString()).phase, ProbePhase::empty);

    set(appVisibleProvider, true);
    // Becoming visible is enough to launch the waiting key; the test does not mark it again.
    ASSERT_TRUE(spinUntil([&] { return entry(QString()).phase == ProbePhase::fresh; }));
    EXPECT_EQ(count("outboundIp"), 1);
    EXPECT_EQ(sent("outboundIp")[0]["proxy-name"], "") << "proxied: the core's own route";
    const RouteStamp stamp{.coreEpoch = 1, .routeVersion = 3, .hostEpoch = 1, .proxied = true, .hits = kStandInHits};
    EXPECT_EQ(entry(QString()), (IpEntry{ProbePhase::fresh, kStandInIp, stamp}));
    // The node that served the request: same address, the node's hits.
    EXPECT_EQ(entry(QStringLiteral("DIRECT-A")),
              (IpEntry{ProbePhase::fresh, kStandInIp, RouteStamp{1, 3, 1, true, {}}}));

    // A fresh key is not probed again by a new watcher; one unwatch of two
    // keeps it watched.
    probe->unwatch(QString());
    probe->watch(QString());
    drainEvents();
    EXPECT_EQ(count("outboundIp"), 1);
    EXPECT_TRUE(probe->isWatched(QString()));
    // The key has two watchers here (two, less one, plus one), yet the probe holds a single
    // attachment to the tracker. It gives that up when its last watcher leaves, as the count of 0
    // below shows.
    EXPECT_EQ(tracker()->attachCount(), 1);
    probe->unwatch(QString());
    probe->unwatch(QString());
    EXPECT_EQ(tracker()->attachCount(), 0);
}

// Forced marks, made by refresh(), launch without regard to the cool-down; plain marks, such as
// those of a resume, wait until it is over.
TEST_F(RoutedProbeTest, MarksOfOneTurnLaunchTogetherAndThePlainOnesWaitOutTheCoolDown) {
    // Each answer carries an error, so the entries end as failed, which is the phase a resume
    // probes again.
    start(R"({"methods":{"outboundIp":{"result":{"error":"no source answered","core-epoch":1,"route-version":3}}}})");
    listen();
    auto probe = outbound();
    tracker()->attach(); // live before the marks
    // With the route already live, the marks below are not held up by a subscription still under
    // way.
    ASSERT_TRUE(spinUntil([&] { return route().live; }));
    probe->watch(QStringLiteral("Auto"));
    probe->refresh({QStringLiteral("Other")}); // forced: probed though unwatched
    probe->refresh({QStringLiteral("Auto")});
    drainEvents();
    // Three marks lead to two calls, because Auto's watch and its refresh merge into one.
    ASSERT_TRUE(spinUntil([&] { return count("outboundIp") == 2; }));
    ASSERT_TRUE(spinUntil([&] { return entry(QStringLiteral("Auto")).phase == ProbePhase::failed; }));
    QStringList names;
    for (const Json &args : sent("outboundIp"))
        names.append(QString::fromStdString(args["proxy-name"].get<std::string>()));
    EXPECT_EQ(names, QStringList({QStringLiteral("Auto"), QStringLiteral("Other")}));
    EXPECT_FALSE(entry(QStringLiteral("Auto")).value);

    // Resuming re-probes failed entries of watched keys: a plain mark,
    // which waits until five seconds after the last launch.
    tracker()->markResumed();
    drainEvents();
    // The clock has not moved since the launch, so the whole five seconds lie ahead: nothing at
    // 4999 ms, one call at 5000 ms. Other failed as well but has no watcher, so the resume leaves
    // it alone.
    EXPECT_EQ(count("outboundIp"), 2);
    clock->advance(4999ms);
    EXPECT_EQ(count("outboundIp"), 2);
    clock->advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return count("outboundIp") == 3; }));
    ASSERT_TRUE(spinUntil([&] { return entry(QStringLiteral("Auto")).phase == ProbePhase::failed; }));

    // A refresh is forced: no waiting, and the probing entry keeps the value.
    probe->refresh({QStringLiteral("Auto")});
    drainEvents();
    // No time has passed since the third launch, so a plain mark would still be waiting here.
    ASSERT_TRUE(spinUntil([&] { return count("outboundIp") == 4; }));
}

// checkRoutes is JSON text pasted into the scenario as that method's entry; confirmed tells
// whether the held result should then be shown.
struct RouteCheckCase {
    const char *checkRoutes;
    bool confirmed;
};

class RouteCheckTest : public RoutedProbeTest, public ::testing::WithParamInterface<RouteCheckCase> {};

// A result stamped with version 3 while the tracker knows version 2 may have been measured over
// another route. It is held back until the core says whether its hits still apply.
TEST_P(RouteCheckTest, AResultOfAnOlderRouteVersionWaitsForTheRouteCheck) {
    // The tracker sits at route version 2; the answers come at 3.
    start(QByteArray(R"({"methods":{"watchRoute":{"result":{"core-epoch":1,"route-version":2}},"checkRoutes":)") +
          GetParam().checkRoutes + "}}");
    auto probe = outbound();
    probe->watch(QString());
    ASSERT_TRUE(spinUntil([&] { return count("checkRoutes") == 1; }));
    // The argument is a list of routes, each a list of hits, so [0][0] is the first hit of the one
    // route sent.
    EXPECT_EQ(sent("checkRoutes")[0]["routes"][0][0]["exit"], "DIRECT-A");
    if (GetParam().confirmed) {
        ASSERT_TRUE(spinUntil([&] { return entry(QString()).phase == ProbePhase::fresh; }));
        EXPECT_EQ(entry(QString()).stamp->routeVersion, 3) << "shown with the newer version";
        EXPECT_EQ(entry(QString()).value, kStandInIp);
        ASSERT_TRUE(spinUntil([&] { return count("watchRoute") >= 2; }))
            << "a newer route version asks the tracker to subscribe again";
        clock->advance(5s);
        // Five seconds would be enough for a waiting plain mark to launch, so a count of one shows
        // that the accepted result left none behind.
        EXPECT_EQ(count("outboundIp"), 1);
    } else {
        // Until a result is accepted the entry stays probing, and the held value does not show
        // through.
        EXPECT_EQ(entry(QString()).phase, ProbePhase::probing);
        EXPECT_FALSE(entry(QString()).value);
        clock->advance(5s); // the re-probe is a plain mark
        ASSERT_TRUE(spinUntil([&] { return count("outboundIp") == 2; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Checks, RouteCheckTest,
                         ::testing::Values(
                             // The stand-in confirms routes that leave through DIRECT-A.
                             RouteCheckCase{"{}", true},
                             // Fewer flags than routes sent.
                             RouteCheckCase{R"({"result":{"core-epoch":1,"route-version":3,"held":[]}})", false},
                             // Another core epoch than the stamp's.
                             RouteCheckCase{R"({"result":{"core-epoch":7,"route-version":3,"held":[true]}})", false}));

// A move makes existing results stale. Watched keys lose value and stamp and are probed again
// after a short settle delay; keys without a watcher are dropped.
TEST_F(RoutedProbeTest, ARouteMoveReprobesWatchedKeysAfterTheSettleDelayAndDropsTheOthers) {
    start();
    auto probe = outbound();
    probe->watch(QString());
    // Waits for the node's entry, which arrives with the answer for the watched key, so that there
    // is an unwatched entry to drop.
    ASSERT_TRUE(spinUntil([&] { return entry(QStringLiteral("DIRECT-A")).phase == ProbePhase::fresh; }));
    clock->advance(5s);

    tracker()->bumpHostEpoch();
    drainEvents();
    EXPECT_EQ(entry(QString()), (IpEntry{ProbePhase::probing, std::nullopt, std::nullopt}));
    EXPECT_EQ(entry(QStringLiteral("DIRECT-A")).phase, ProbePhase::empty) << "nobody watches the node";
    // A burst of moves leads to one re-probe, 300 ms after the first.
    clock->advance(200ms);
    tracker()->bumpHostEpoch();
    drainEvents();
    clock->advance(99ms);
    // 200 + 99 ms is 299 ms after the first move. If the second move started the delay anew, the
    // launch would come at 500 ms instead of 300 ms.
    EXPECT_EQ(count("outboundIp"), 1);
    clock->advance(1ms);
    ASSERT_TRUE(spinUntil([&] { return entry(QString()).phase == ProbePhase::fresh; }));
    EXPECT_EQ(count("outboundIp"), 2);
    // Epoch 1 plus two bumps: the single probe ran after both moves and carries the latest epoch.
    EXPECT_EQ(entry(QString()).stamp->hostEpoch, 3);

    // Stopping the proxy moves the route too.
    set(runTimeProvider, std::optional<qint64>()); // proxy stopped
    drainEvents();
    ASSERT_FALSE(route().proxied);
    // 300 ms after the previous launch is enough, far less than the five seconds a plain mark
    // waits, so a re-probe after a move is not held by the cool-down.
    clock->advance(300ms);
    ASSERT_TRUE(spinUntil([&] { return entry(QString()).phase == ProbePhase::fresh; }));
    EXPECT_EQ(sent("outboundIp").last()["proxy-name"], "DIRECT") << "stopped: the direct outbound is measured";
    EXPECT_FALSE(entry(QString()).stamp->proxied);
}

TEST_F(RoutedProbeTest, AnUnwatchedPendingKeyIsForgottenButAPendingRefreshSurvives) {
    start();
    auto probe = outbound();
    tracker()->attach(); // another card keeps the route live
    probe->watch(QStringLiteral("A"));
    ASSERT_TRUE(spinUntil([&] { return entry(QStringLiteral("A")).phase == ProbePhase::fresh; }));
    tracker()->bumpHostEpoch();
    drainEvents();
    ASSERT_EQ(entry(QStringLiteral("A")).phase, ProbePhase::probing);
    // Removing the last watcher takes the pending settle mark along with the entry, as the call
    // count at the end confirms.
    probe->unwatch(QStringLiteral("A"));
    drainEvents();
    EXPECT_EQ(entry(QStringLiteral("A")).phase, ProbePhase::empty);

    probe->watch(QStringLiteral("B"));
    probe->refresh({QStringLiteral("B")});
    // The watch left a plain mark and the refresh a forced one. Only the plain one depends on a
    // watcher, so B is still probed: A's first call and this one make two.
    probe->unwatch(QStringLiteral("B"));
    ASSERT_TRUE(spinUntil([&] { return count("outboundIp") == 2; }));
    EXPECT_EQ(sent("outboundIp")[1]["proxy-name"], "B");
    // This is when A's settle delay would have ended; a mark left behind would show as a third
    // call.
    clock->advance(300ms);
    EXPECT_EQ(count("outboundIp"), 2) << "A's settle mark went with its watcher";
}

// Both calls get the same answer, which lists google alone. A target fails either because its
// status says so, and then keeps a value to show, or because the answer lacks it, and then has
// none.
TEST_F(RoutedProbeTest, ServiceStatusSendsTheRouteAndTellsFailedStatusesApart) {
    start(R"({"methods":{"serviceCheck":{"result":[
        {"name":"google","status":"timeout","core-epoch":1,"route-version":3,
         "hits":[{"host":"google.example.test","proxy":"Proxy","exit":"DIRECT-A"}]}]}}})",
          false);
    auto status = container->controller(serviceStatusProvider);
    auto entryOf = [&](ServiceTarget t) { return container->read(serviceStatusProvider).entryOf(t); };
    status->watch(ServiceTarget::google);
    status->watch(ServiceTarget::github);
    ASSERT_TRUE(spinUntil([&] {
        return entryOf(ServiceTarget::google).phase == ProbePhase::failed &&
               entryOf(ServiceTarget::github).phase == ProbePhase::failed;
    }));
    EXPECT_EQ(count("serviceCheck"), 2) << "one call per target";
    // The proxy was not started, so the check is sent over the direct outbound.
    EXPECT_EQ(sent("serviceCheck")[0]["proxy-name"], "DIRECT");
    EXPECT_EQ(sent("serviceCheck")[0]["names"], Json::array({"google"}));
    ASSERT_TRUE(entryOf(ServiceTarget::google).value) << "the timeout is shown with its check";
    EXPECT_EQ(entryOf(ServiceTarget::google).value->status(), ServiceProbeStatus::timeout);
    EXPECT_FALSE(entryOf(ServiceTarget::github).value) << "not in the answer";
    EXPECT_FALSE(container->read(serviceStatusProvider).isLoading(ServiceTarget::google));
}

// Settings are cleaned up on reading: unknown and repeated ids in the order are ignored, targets
// not listed follow in their default order, and disabling everything counts as disabling nothing.
TEST_F(RoutedProbeTest, ServiceTargetsFollowTheUsersOrderAndDisabledList) {
    start();
    auto settings = container->listen(appSettingProvider, [](const auto &, const auto &) {});
    const QList<ServiceTarget> all = enumValues<ServiceTarget>();
    QStringList allIds;
    for (ServiceTarget t : all)
        allIds.append(serviceTargetId(t));
    // In the second case "nope" and the second "vk" drop out, vk leads, and google is disabled, so
    // github comes next and 17 - 1 = 16 remain. In the third, all ids are disabled and the full 17
    // come back, so the card is not left empty.
    const struct {
        QStringList order, disabled;
        QList<ServiceTarget> firstEnabled;
        qsizetype enabledCount;
    } cases[] = {
        {{}, {}, {ServiceTarget::google, ServiceTarget::github}, 17},
        {{"vk", "nope", "vk", "google"}, {"google"}, {ServiceTarget::vk, ServiceTarget::github}, 16},
        {{}, allIds, {ServiceTarget::google, ServiceTarget::github}, 17},
    };
    for (const auto &c : cases) {
        // Each case sets both lists, so nothing carries over from the one before.
        container->controller(appSettingProvider)->update([&](const AppSettingProps &p) {
            return p.copyWith({.serviceOrder = c.order, .disabledServices = c.disabled});
        });
        const QList<ServiceTarget> enabled = container->read(enabledServiceTargetsProvider);
        EXPECT_EQ(enabled.size(), c.enabledCount);
        EXPECT_EQ(enabled.mid(0, 2), c.firstEnabled);
        // The full list ignores the disabled ids, whichever case is set.
        EXPECT_EQ(container->read(serviceTargetsProvider).size(), 17);
    }
    EXPECT_EQ(container->read(shownServiceCountProvider), 2);
}

} // namespace

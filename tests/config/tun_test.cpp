// TUN settings: reading rules, the core's block, routes, override emit.

#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/tun.h"
#include "veltrin/config/tun_routes.h"

#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::LogCapture;

namespace {

using veltrin::test::parse;

TEST(Tun, DefaultsAndWrittenForm) {
    const Tun tun;
    EXPECT_EQ(
        tun.toJson().dump(),
        R"({"enable":true,"device":"Orbelith","stack":"mips","route-address":[],"mtu":9000,)"
        R"("congestion-controller":"cubic","route-exclude-address":[],"include-package":[],"exclude-package":[]})");
    EXPECT_EQ(Tun::fromJson(Json::object()), tun);
    EXPECT_EQ(Tun::fromJson(tun.toJson()), tun);
    // The core's block is narrower than the stored form: MTU, routes, congestion controller and
    // packages stay out, and auto-route, which toJson does not write, is added.
    EXPECT_EQ(tun.coreJson().dump(), R"({"enable":true,"device":"Orbelith","stack":"mips","auto-route":true})");
    EXPECT_TRUE(tun.toString().startsWith("Tun(enable: true, device: Orbelith, stack: TunStack.mips, "));
}

TEST(Tun, MtuIsClampedOnlyByTheTunReader) {
    // Zero and negative values mean "not set" and give the default 9000. Positive ones lose their
    // fraction and are held within 1280 to 65535, so 1 becomes 1280, 70000 becomes 65535 and
    // 1500.7 becomes 1500.
    const std::pair<double, qint64> cases[] = {{0, 9000},    {-5, 9000},     {1, 1280},    {70000, 65535},
                                               {1500, 1500}, {1500.7, 1500}, {1280, 1280}, {65535, 65535}};
    for (const auto &[stored, read] : cases) {
        Json json = Json::object();
        json["mtu"] = stored;
        EXPECT_EQ(Tun::fromJson(json).mtu(), read) << stored;
    }
    // A profile's value is kept as stored, so 100 is not raised to 1280 here.
    EXPECT_EQ(ProfileTun::fromJson(parse(R"({"mtu": 100})")).mtu(), 100);
    EXPECT_EQ(Tun({.mtu = 100}).mtu(), 100) << "the constructor keeps what it is given";
}

TEST(Tun, EmptyCongestionControllerMeansCubicOnlyInTun) {
    EXPECT_EQ(Tun::fromJson(parse(R"({"congestion-controller": ""})")).congestionController(), "cubic");
    EXPECT_EQ(ProfileTun::fromJson(parse(R"({"congestion-controller": ""})")).congestionController(), "");
    // The fallback belongs to the congestion controller alone; an empty device name stays empty.
    EXPECT_EQ(Tun::fromJson(parse(R"({"device": ""})")).device(), "");
}

TEST(Tun, UnknownStackFailsStrictlyAndIsSalvagedTolerantly) {
    try {
        (void)Tun::fromJson(parse(R"({"stack": "lwip"})"));
        ADD_FAILURE();
    } catch (const ArgumentError &e) {
        // The value is text, as it should be, but names no stack, so the error is an ArgumentError
        // rather than a JsonReadError. The message lists the accepted names in order, so a new
        // stack changes this text.
        EXPECT_EQ(e.message(), "`lwip` is not one of the supported values: gvisor, system, mixed, mips");
    }
    LogCapture logs;
    const Tun tun = Tun::safeFormJson(parse(R"({"stack": "lwip", "enable": false, "mtu": 1400})"));
    // Only the stack falls back to its default; enable and mtu, stored beside it, survive.
    EXPECT_EQ(tun, Tun({.enable = false, .mtu = 1400}));
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith("[APP] Discarded damaged tun config values stack: "))
        << logs.lines()[0].toStdString();
    EXPECT_EQ(Tun::safeFormJson(Json()), Tun());
}

TEST(ProfileTun, ReadsAndWritesEveryKey) {
    const ProfileTun dflt;
    EXPECT_EQ(dflt.dnsHijack(), QStringList{"any:53"});
    // One key for each of the 15 values of TunOverrideKey, written even when the field holds its
    // default.
    EXPECT_EQ(dflt.toJson().size(), 15u);
    const ProfileTun tun = ProfileTun::fromJson(parse(
        R"({"mtu": 1500, "strict-route": true, "dns-hijack": [], "include-uid": [1000, 1001.9], "exclude-dst-port": [53]})"));
    // Only a missing dns-hijack falls back to "any:53", so a stored empty list has to be told
    // apart from no list.
    EXPECT_EQ(tun.dnsHijack(), QStringList()) << "an empty list stays empty";
    EXPECT_EQ(tun.includeUid(), (QList<qint64>{1000, 1001}));
    EXPECT_EQ(ProfileTun::fromJson(tun.toJson()), tun);
    EXPECT_THROW((void)ProfileTun::fromJson(parse(R"({"exclude-uid": ["root"]})")), JsonReadError);

    LogCapture logs;
    // The tolerant reader drops just the entry that is no number, keeps 1 and 2 in order and logs
    // the position of the bad one.
    EXPECT_EQ(ProfileTun::safeFromJson(parse(R"({"exclude-uid": [1, "root", 2], "gso": true})")),
              ProfileTun({.gso = true, .excludeUid = {1, 2}}));
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith("[APP] Discarded damaged tun override values exclude-uid[1]: "));
}

TEST(ProfileTun, OverrideJsonLeavesEmptyListsToTheProfile) {
    EXPECT_EQ(ProfileTun().overrideJson({TunOverrideKey::routeAddress}), Json::object());
    EXPECT_EQ(ProfileTun().overrideJson({TunOverrideKey::gso}).dump(), R"({"gso":false})");
    const ProfileTun tun({.mtu = 1400, .routeAddress = {"10.0.0.0/8"}});
    // The output follows declaration order, not the order of the request. dns-hijack was never set
    // on this object, but its default list is not empty, so overriding the key sends "any:53".
    EXPECT_EQ(tun.overrideJson({TunOverrideKey::routeAddress, TunOverrideKey::dnsHijack, TunOverrideKey::mtu}).dump(),
              R"({"mtu":1400,"route-address":["10.0.0.0/8"],"dns-hijack":["any:53"]})");
}

TEST(TunRoutes, ExcludedRoutesAndEmptiness) {
    const Tun tun;
    EXPECT_TRUE(tun.excludedRoutes(false).isEmpty());
    EXPECT_EQ(tun.excludedRoutes(true), privateRoutes());
    EXPECT_EQ(privateRoutes().size(), 11);
    const Tun own({.routeExcludeAddress = {"10.0.0.0/8"}});
    EXPECT_EQ(own.excludedRoutes(true).first(), "10.0.0.0/8");
    EXPECT_EQ(own.excludedRoutes(true).size(), 12) << "duplicates stay";

    // An empty route list is ambiguous. With exclusions in force it means that they removed
    // everything; without them it means that nothing was restricted. The flag decides which.
    EXPECT_TRUE(tun.excludesEveryRoute({}, true));
    EXPECT_FALSE(tun.excludesEveryRoute({}, false));
    EXPECT_FALSE(tun.excludesEveryRoute({"1.0.0.0/8"}, true));
}

TEST(TunRoutes, NothingToRouteOrExcludeAnswersAtOnce) {
    auto task = vpnRouteAddress(Tun(), false);
    // Readiness has to be checked before await, which would also wait for a worker to finish and
    // so hide the difference.
    EXPECT_TRUE(task.isReady()) << "no worker for an empty answer";
    EXPECT_TRUE(veltrin::test::await(std::move(task)).isEmpty());
}

TEST(TunRoutes, PrivateRangesAreCutFromTheWholeSpace) {
    const QStringList routes = veltrin::test::await(vpnRouteAddress(Tun(), true));
    ASSERT_FALSE(routes.isEmpty());
    EXPECT_EQ(routes.first(), "1.0.0.0/8");
    for (const QString &privateRange : privateRoutes())
        EXPECT_FALSE(routes.contains(privateRange)) << privateRange.toStdString();
    EXPECT_TRUE(routes.contains("11.0.0.0/8"));
    // The lower half of the IPv6 space stays in one piece, as no excluded range cuts into it.
    EXPECT_TRUE(routes.contains("::/1"));
    EXPECT_FALSE(Tun().excludesEveryRoute(routes, true));

    const QStringList own = veltrin::test::await(vpnRouteAddress(Tun({.routeAddress = {"10.0.0.0/8"}}), true));
    // The only IPv4 route is private; IPv6 was not restricted.
    ASSERT_FALSE(own.isEmpty());
    // A colon occurs only in IPv6 blocks, so this shows that no IPv4 block is left.
    for (const QString &block : own)
        EXPECT_TRUE(block.contains(u':')) << block.toStdString();
    EXPECT_EQ(own.first(), "::/1");
}

} // namespace

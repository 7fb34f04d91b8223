// The payloads of the core's query methods and pushed events: exact keys
// written (golden JSON) and the strict readers of the answers.
#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/json.h"
#include "veltrin/payloads/core_event.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/payloads/proxies_data.h"
#include "veltrin/profiles/external_provider.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// The dumped text is compared rather than parsed values, so this pins the spelling of the keys,
// their order and how empty values are written.
TEST(CorePayloads, ParamsWriteExactlyTheirKeys) {
    EXPECT_EQ(ChangeProxyParams({.groupName = "G", .proxyName = "P"}).toJson().dump(),
              R"({"group-name":"G","proxy-name":"P"})");
    EXPECT_EQ(OutboundIpParams({.proxyName = "DIRECT", .urls = {"https://a"}, .timeout = 6000}).toJson().dump(),
              R"({"proxy-name":"DIRECT","urls":["https://a"],"timeout":6000})");
    EXPECT_EQ(ServiceCheckParams({.proxyName = "", .names = {"netflix"}, .timeout = 10000}).toJson().dump(),
              R"({"proxy-name":"","names":["netflix"],"timeout":10000})");
    const RouteHit hit({.host = "h", .proxy = "p", .exit = "e"});
    // The second route has no hits and must still appear as [], or a route after it would move up
    // one place in the list.
    EXPECT_EQ(CheckRoutesParams({.routes = {{hit}, {}}}).toJson().dump(),
              R"({"routes":[[{"host":"h","proxy":"p","exit":"e"}],[]]})");
}

// The readers fill absent keys with a default, and writing the result back shows which one: "" for
// texts, 0 for numbers, [] for lists. The exception is the error of OutboundIpResult, which
// becomes null, so no error and an empty error text stay apart.
TEST(CorePayloads, ResultsReadAbsentKeysAsEmpty) {
    EXPECT_EQ(ChangeProxyResult::fromJson(Json::object()), ChangeProxyResult({.message = "", .changed = false}));
    const ServiceCheckItem item = ServiceCheckItem::fromJson(Json::object());
    EXPECT_EQ(item, ServiceCheckItem());
    EXPECT_EQ(item.toJson().dump(),
              R"({"name":"","status":"","region":"","delay":0,"chains":[],"checked-at":0,"core-epoch":0,)"
              R"("route-version":0,"hits":[]})");
    EXPECT_EQ(OutboundIpResult::fromJson(Json::object()).toJson().dump(),
              R"({"url":"","body":"","delay":0,"chains":[],"error":null,"core-epoch":0,"route-version":0,)"
              R"("hits":[],"node-hits":[]})");
    EXPECT_EQ(RouteCheck::fromJson(Json::object()).toJson().dump(), R"({"core-epoch":0,"route-version":0,"held":[]})");
    // Fractions are cut off, not rounded: 3.9 becomes 3.
    EXPECT_EQ(RouteSnapshot::fromJson(veltrin::test::parse(R"({"core-epoch":3.9,"route-version":2})")).toJson().dump(),
              R"({"core-epoch":3,"route-version":2})");
    EXPECT_EQ(CoreMemoryStats::fromJson(veltrin::test::parse(R"({"rss":100,"heapInuse":10})")).toJson().dump(),
              R"({"rss":100,"heapInuse":10,"heapIdle":0,"stackInuse":0,"runtimeOther":0})");
    // What is left of rss once the known parts are taken off: 100 - 10 - 20 = 70, with the unset
    // fields counting as 0.
    EXPECT_EQ(CoreMemoryStats({.rss = 100, .heapInuse = 10, .heapIdle = 20}).otherBytes(), 70);
    // 10 - 20 would give -10; the result stops at 0.
    EXPECT_EQ(CoreMemoryStats({.rss = 10, .heapInuse = 20}).otherBytes(), 0);
}

// The counterpart of the defaults above: a key may be absent, but one that is present with the
// wrong kind of value fails the whole read. One bad list element is enough, as the 1 after a good
// true in "held" shows. The type of the exception is left open.
TEST(CorePayloads, ResultsFailOnWrongKinds) {
    EXPECT_ANY_THROW(ChangeProxyResult::fromJson(veltrin::test::parse(R"({"changed":"yes"})")));
    EXPECT_ANY_THROW(OutboundIpResult::fromJson(veltrin::test::parse(R"({"hits":[1]})")));
    EXPECT_ANY_THROW(OutboundIpResult::fromJson(veltrin::test::parse(R"({"error":5})")));
    EXPECT_ANY_THROW(RouteCheck::fromJson(veltrin::test::parse(R"({"held":[true,1]})")));
    EXPECT_ANY_THROW(ServiceCheckItem::fromJson(veltrin::test::parse(R"({"checked-at":"now"})")));
}

TEST(CorePayloads, OutboundIpAnswerWithAnErrorHasNoBody) {
    const OutboundIpResult r =
        OutboundIpResult::fromJson(veltrin::test::parse(R"({"url":"u","body":"{\"ip\":\"1.1.1.1\"}","error":"timeout",)"
                                                        R"("node-hits":[{"host":"h"}]})"));
    EXPECT_FALSE(r.hasBody());
    EXPECT_EQ(r.nodeHits(), QList<RouteHit>({RouteHit({.host = "h"})}));
    // Passing std::nullopt sets the error to none, which copyWith has to tell apart from a field
    // that was not passed. With the error gone, the same body counts again.
    EXPECT_TRUE(r.copyWith({.error = std::nullopt}).hasBody());
}

TEST(CorePayloads, RouteCheckCountsMissingFlagsAsNotHeld) {
    const RouteCheck check = RouteCheck::fromJson(veltrin::test::parse(R"({"core-epoch":1,"held":[true]})"));
    EXPECT_TRUE(check.holds(0));
    // Only one flag was read, so index 1 lies past the list; holds answers false there instead of
    // failing.
    EXPECT_FALSE(check.holds(1));
}

TEST(Delay, ReadsAndWrites) {
    const Delay d = Delay::fromJson(veltrin::test::parse(R"({"name":"HK","url":"https://t","value":120.7})"));
    EXPECT_EQ(d.value(), 120);
    EXPECT_EQ(d.toJson().dump(), R"({"name":"HK","url":"https://t","value":120})");
    // A missing value is allowed and reads as no value, unlike the missing url in the next check.
    EXPECT_FALSE(Delay::fromJson(veltrin::test::parse(R"({"name":"HK","url":"u"})")).value());
    EXPECT_ANY_THROW(Delay::fromJson(veltrin::test::parse(R"({"name":"HK"})")));
    EXPECT_ANY_THROW(Delay::fromJson(veltrin::test::parse(R"({"name":"HK","url":"u","value":"slow"})")));
}

TEST(ProxiesData, RequiresBothMembersAndIndexesByName) {
    const ProxiesData data = ProxiesData::fromJson(veltrin::test::parse(
        R"({"proxies":{"G":{"type":"Selector","all":["a"],"now":"a"},"a":{"type":"Shadowsocks"}},"all":["G","a"]})"));
    EXPECT_EQ(data.all(), QStringList({"G", "a"}));
    ASSERT_TRUE(data.proxies().find(QStringLiteral("G")));
    EXPECT_EQ((*data.proxies().find(QStringLiteral("G")))["now"], "a");
    EXPECT_FALSE(data.proxies().find(QStringLiteral("missing")));
    EXPECT_EQ(ProxiesData::fromJson(data.toJson()), data);
    EXPECT_EQ(data.toJson().begin().key(), "proxies");

    // The same members in another order are the same data.
    const ProxiesData reordered = ProxiesData::fromJson(veltrin::test::parse(
        R"({"all":["G","a"],"proxies":{"a":{"type":"Shadowsocks"},"G":{"now":"a","all":["a"],"type":"Selector"}}})"));
    EXPECT_EQ(reordered, data);
    // Equal values must have equal hashes, so the hash may not depend on the order of the object
    // members either.
    EXPECT_EQ(reordered.hashCode(), data.hashCode());

    EXPECT_ANY_THROW(ProxiesData::fromJson(veltrin::test::parse(R"({"proxies":{}})")));
    EXPECT_ANY_THROW(ProxiesData::fromJson(veltrin::test::parse(R"({"all":[]})")));
    EXPECT_ANY_THROW(ProxiesData::fromJson(veltrin::test::parse(R"({"proxies":[],"all":[]})")));
    EXPECT_ANY_THROW(ProxiesData::fromJson(veltrin::test::parse(R"({"proxies":{},"all":[1]})")));
    EXPECT_TRUE(ProxiesData().proxies().isEmpty());
    EXPECT_TRUE(ProxiesData().all().isEmpty());
}

TEST(ExternalProvider, ReadsTheCoreFormAndWritesItsOwn) {
    const Json answer = veltrin::test::parse(R"({"name":"p1","type":"Proxy","path":"./p1.yaml","count":12.9,
        "subscription-info":{"Upload":1,"Download":2,"Total":30,"Expire":0},
        "vehicle-type":"HTTP","update-at":"2024-01-02T03:04:05.5Z"})");
    // The core capitalises the keys inside subscription-info (Upload), while toJson writes them in
    // lower case (upload), so the answer and the written text differ. On the way the count 12.9 is
    // cut to 12 and the seconds 05.5 become 05.500.
    const ExternalProvider p = ExternalProvider::fromJson(answer);
    EXPECT_EQ(p.count(), 12);
    ASSERT_TRUE(p.subscriptionInfo());
    EXPECT_EQ(p.subscriptionInfo()->total(), 30);
    EXPECT_EQ(p.updatingKey(), "provider_p1");
    EXPECT_EQ(p.toJson().dump(), R"({"name":"p1","type":"Proxy","path":"./p1.yaml","count":12,)"
                                 R"("subscription-info":{"upload":1,"download":2,"total":30,"expire":0},)"
                                 R"("vehicle-type":"HTTP","update-at":"2024-01-02T03:04:05.500Z"})");

    Json noDate = answer;
    noDate.erase("update-at");
    EXPECT_ANY_THROW(ExternalProvider::fromJson(noDate));
    Json badDate = answer;
    badDate["update-at"] = "later";
    EXPECT_ANY_THROW(ExternalProvider::fromJson(badDate));
    Json badInfo = answer;
    badInfo["subscription-info"] = "lots";
    EXPECT_ANY_THROW(ExternalProvider::fromJson(badInfo));
    Json noInfo = answer;
    noInfo.erase("subscription-info");
    noInfo.erase("path");
    // subscription-info and path are optional, so both may be missing at once, whereas a missing
    // update-at fails.
    const ExternalProvider bare = ExternalProvider::fromJson(noInfo);
    EXPECT_FALSE(bare.subscriptionInfo());
    EXPECT_FALSE(bare.path());
}

TEST(CoreEvent, ReadsTheTypeByWireName) {
    const CoreEvent e = CoreEvent::fromJson(veltrin::test::parse(R"({"type":"requestTraffic","data":[{"id":"1"}]})"));
    EXPECT_EQ(e.type(), CoreEventType::requestTraffic);
    EXPECT_EQ(e.data(), veltrin::test::parse(R"([{"id":"1"}])"));
    EXPECT_EQ(e.toJson().dump(), R"({"type":"requestTraffic","data":[{"id":"1"}]})");
    EXPECT_TRUE(CoreEvent::fromJson(veltrin::test::parse(R"({"type":"tunFailed"})")).data().is_null());
    try {
        CoreEvent::fromJson(veltrin::test::parse(R"({"type":"nope"})"));
        // Reached only when fromJson did not throw; without it, a reader that accepts an unknown
        // type would pass.
        ADD_FAILURE();
    } catch (const ArgumentError &error) {
        // Only the start is compared, so the list of supported values may grow after delay without
        // breaking this.
        EXPECT_TRUE(error.message().startsWith("`nope` is not one of the supported values: log, delay"))
            << error.what();
    }
    // A missing type is refused with the same exception as an unknown one.
    EXPECT_THROW(CoreEvent::fromJson(veltrin::test::parse(R"({"data":1})")), ArgumentError);
}

} // namespace

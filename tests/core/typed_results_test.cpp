// Typed core calls: each method gives its own result type, converted from
// the stand-in core's real answers (piped or spilled).
#include "core_fixture.h"
#include "tests/support/stand_in_delay.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

class TypedResultsTest : public CoreTest {};

TEST_F(TypedResultsTest, EachMethodGivesItsOwnType) {
    connectCore();
    initCore();
    // The result type is chosen at compile time from the method's enum value, so a wrong mapping
    // stops the build instead of failing a run.
    static_assert(std::is_same_v<CoreResultType<CoreMethod::getConnections>, QList<TrackerInfo>>);

    std::optional<bool> init = await(client_->call<CoreMethod::getIsInit>());
    EXPECT_EQ(init, std::optional<bool>(true));
    std::optional<QString> version = await(client_->call<CoreMethod::getCoreVersion>());
    EXPECT_EQ(version, std::optional<QString>(QStringLiteral("v1.19.0-stand-in")));

    std::optional<ProxiesData> proxies = await(client_->call<CoreMethod::getProxies>());
    ASSERT_TRUE(proxies);
    // The built-in configuration: GLOBAL, its groups, its proxies, the core's own outbounds.
    EXPECT_EQ(proxies->all(), QStringList({"GLOBAL", "Proxy", "Auto", "DIRECT-A", "DIRECT-B", "DIRECT", "REJECT",
                                           "REJECT-DROP", "PASS", "COMPATIBLE"}));
    ASSERT_TRUE(proxies->proxies().find(QStringLiteral("Proxy")));
    EXPECT_EQ((*proxies->proxies().find(QStringLiteral("Proxy")))["now"], "DIRECT-A");

    // A refused change is still an answer: the optional is filled, changed() is false and the
    // core's reason is in message(). Nothing is thrown.
    std::optional<ChangeProxyResult> changed = await(client_->call<CoreMethod::changeProxy>(
        ChangeProxyParams({.groupName = "Proxy", .proxyName = "NOPE"}).toJson()));
    ASSERT_TRUE(changed);
    EXPECT_FALSE(changed->changed());
    EXPECT_EQ(changed->message(), QStringLiteral("proxy NOPE not found in Proxy"));

    // The two numbers differ, so a conversion that swapped up and down would fail here.
    std::optional<Traffic> traffic = await(client_->call<CoreMethod::getTraffic>(Json(true)));
    ASSERT_TRUE(traffic);
    EXPECT_EQ(traffic->up().toInt(), 1024);
    EXPECT_EQ(traffic->down().toInt(), 2048);

    std::optional<Delay> delay = await(client_->call<CoreMethod::asyncTestDelay>(
        Json({{"proxy-name", "DIRECT-A"}, {"timeout", 5000}, {"test-url", "https://t.test"}})));
    ASSERT_TRUE(delay);
    EXPECT_EQ(delay->name(), QStringLiteral("DIRECT-A"));
    EXPECT_EQ(delay->value(), std::optional<qint64>(standin::delayOfName("DIRECT-A")));

    // Only the file's path goes to the core, not its text. Of the two rules just the MATCH one is
    // expected back, and proxyGroups() is a count, here 2 for Proxy and Auto.
    const QString profile =
        writeFile(QStringLiteral("profile.yaml"), "mixed-port: 7890\nproxy-groups:\n"
                                                  "  - {name: Proxy, type: select, proxies: [DIRECT]}\n"
                                                  "  - {name: Auto, type: url-test, proxies: [DIRECT]}\n"
                                                  "rules: ['DOMAIN,a.example.test,DIRECT', 'MATCH,Proxy']\n");
    std::optional<ProfileBase> base = await(client_->call<CoreMethod::getProfileBase>(Json(profile.toStdString())));
    ASSERT_TRUE(base);
    EXPECT_EQ(base->matchRules(), QStringList({"MATCH,Proxy"}));
    EXPECT_EQ(base->proxyGroups(), 2);
}

// The same list whichever way it came: converted on the loop from a piped
// answer, or in the spill worker from a spilled one.
TEST_F(TypedResultsTest, ConnectionsArriveAsRecordsPipedOrSpilled) {
    // 150 connections against a threshold of 100 make this answer spill.
    connectCore(R"({"connections":150,"spillThreshold":100})");
    initCore();
    std::optional<QList<TrackerInfo>> spilled = await(client_->call<CoreMethod::getConnections>());
    ASSERT_TRUE(spilled);
    ASSERT_EQ(spilled->size(), 150);
    EXPECT_EQ((*spilled)[3].metadata().host(), QStringLiteral("mail.example.com"));
    // The spill file has to be gone by the time the caller holds the records.
    EXPECT_TRUE(QDir(spillDir()).entryList(QDir::Files).isEmpty());

    // The piped form of the same answer converts to the same records.
    std::optional<CoreResult> raw = await(client_->invoke(CoreMethod::getConnections));
    ASSERT_TRUE(raw);
    // A spilled answer reaches invoke() already converted, so coreResultAs has only to hand the
    // records out.
    ASSERT_TRUE(raw->converted);
    EXPECT_EQ(coreResultAs<CoreMethod::getConnections>(*raw), *spilled);
    Json piped = {{"connections", Json::array()}};
    // The JSON is rebuilt from the records themselves, so the comparison below also checks that
    // toJson() loses nothing the converter reads.
    for (const TrackerInfo &info : *spilled)
        piped["connections"].push_back(info.toJson());
    // With nothing converted beforehand, coreResultAs must read the JSON itself.
    EXPECT_EQ(coreResultAs<CoreMethod::getConnections>(CoreResult{piped, nullptr}), *spilled);
}

TEST_F(TypedResultsTest, ListRowsKeepTheirItemsOrDropOddOnes) {
    connectCore(R"({"methods":{
        "validateProxies":{"result":["", null, "bad cipher", 7]},
        "serviceCheck":{"result":[{"name":"a","status":"ok","delay":12}, "odd", {"name":"b"}]},
        "decodeShareLinks":{"result":[[{"name":"x"}, 1], "not a list"]},
        "compileRuleSet":{"result":{"behavior":"domain","format":"mrs"}}}})");
    initCore();
    // No entry is dropped: null becomes an empty string and 7 becomes "7", so four answers stay
    // four and each keeps its index.
    EXPECT_EQ(await(client_->call<CoreMethod::validateProxies>(Json::array())),
              std::optional<QStringList>(QStringList({"", "", "bad cipher", "7"})));
    auto items = await(client_->call<CoreMethod::serviceCheck>(Json::object()));
    ASSERT_TRUE(items);
    // The bare string is dropped and the rows close up, which puts b at index 1. An object without
    // status and delay is still kept.
    ASSERT_EQ(items->size(), 2);
    EXPECT_EQ((*items)[0].delay(), 12);
    EXPECT_EQ((*items)[1].name(), QStringLiteral("b"));
    auto links = await(client_->call<CoreMethod::decodeShareLinks>(Json::array()));
    ASSERT_TRUE(links);
    // The stray 1 is dropped from the first row, while the row that is no list turns into an empty
    // one, so the outer list keeps its two places.
    EXPECT_EQ(*links, (QList<QList<Json>>{{Json({{"name", "x"}})}, {}}));
    EXPECT_EQ(await(client_->call<CoreMethod::compileRuleSet>(Json::object())),
              std::optional<RuleSetKind>(RuleSetKind(RuleProviderBehavior::domain, RuleProviderFormat::mrs)));
}

TEST_F(TypedResultsTest, UnreadableAnswersFailWithTheConvertersError) {
    connectCore(R"({"methods":{
        "compileRuleSet":{"result":{"behavior":"domain","format":"zip"}},
        "asyncTestDelay":{"result":{"name":"a"}},
        "getIsInit":{"result":"yes"}}})");
    initCore();
    // An unknown name is an argument error, not a core failure.
    EXPECT_THROW(await(client_->call<CoreMethod::compileRuleSet>(Json::object())), ArgumentError);
    // This answer is an object, as wanted, but has only a name, so the failure comes from the
    // converter's reading.
    EXPECT_THROW(await(client_->call<CoreMethod::asyncTestDelay>(Json::object())), JsonReadError);
    // The JSON type is still checked by the client before any converter.
    auto error = coreErrorOf([&] { await(client_->call<CoreMethod::getIsInit>()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "transport_error");
}

TEST_F(TypedResultsTest, NoAnswerGivesNone) {
    // Two different silences: the first method never answers, the second answers with null.
    connectCore(R"({"methods":{"getTraffic":{"action":"never"}, "getProxyDefinition":{"result":null}}})");
    initCore();
    // The short timeout ends the wait, and running out of time gives an empty optional, not an
    // exception.
    EXPECT_FALSE(await(client_->call<CoreMethod::getTraffic>(Json(true), std::chrono::milliseconds(200))));
    EXPECT_FALSE(await(client_->call<CoreMethod::getProxyDefinition>(Json("x"))));
}

} // namespace

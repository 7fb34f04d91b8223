// The service and outbound-IP probes: their wire names, the reading of the
// core's items and of each IP source's answer, and the calls they make.
#include "handler_fixture.h"
#include "veltrin/config/config_defaults.h"
#include "veltrin/core/service_probe.h"

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// The wire id is its own spelling, not the enumerator's: disneyPlus travels as "disney-plus".
// Label, icon and asset are separate names again, so chatgpt is labelled "ChatGPT" but drawn with
// "openai", and the Disney asset file drops the hyphen its id has.
TEST(ServiceTargets, WireNamesLabelsAndIcons) {
    const QList<ServiceTarget> all = enumValues<ServiceTarget>();
    ASSERT_EQ(all.size(), 17);
    EXPECT_EQ(serviceTargetId(ServiceTarget::disneyPlus), "disney-plus");
    EXPECT_EQ(serviceTargetId(ServiceTarget::primeVideo), "prime-video");
    EXPECT_EQ(serviceTargetLabel(ServiceTarget::chatgpt), "ChatGPT");
    EXPECT_EQ(serviceTargetIcon(ServiceTarget::chatgpt), "openai");
    EXPECT_EQ(serviceTargetLabel(ServiceTarget::yandex), QString::fromUtf8("Яндекс"));
    EXPECT_EQ(serviceTargetIconAsset(ServiceTarget::disneyPlus), "assets/images/services/disneyplus.svg");
}

// Saved ids come first in the user's order. An id that matches no target is dropped and a repeated
// one counts once, so the four entries here give two targets and the other 15 follow.
TEST(ServiceTargets, TheUsersOrderFirstThenTheRest) {
    const QList<ServiceTarget> ordered = orderServiceTargets(
        {QStringLiteral("netflix"), QStringLiteral("unknown"), QStringLiteral("google"), QStringLiteral("netflix")});
    ASSERT_EQ(ordered.size(), 17);
    // github in third place is the first target in enum order that the user did not list.
    EXPECT_EQ(ordered.mid(0, 3),
              QList<ServiceTarget>({ServiceTarget::netflix, ServiceTarget::google, ServiceTarget::github}));
    // Taking the two chosen targets out of the enum's own order leaves the expected tail, so the
    // comparison checks its order as well as its content.
    QList<ServiceTarget> rest = enumValues<ServiceTarget>();
    rest.removeAll(ServiceTarget::netflix);
    rest.removeAll(ServiceTarget::google);
    EXPECT_EQ(ordered.mid(2), rest);
}

// Matching is by exact text: a change of case, a space for the hyphen or an empty id all fall back
// to failed instead of raising an error.
TEST(ServiceProbeStatuses, ExactIdsOnlyElseFailed) {
    const struct {
        const char *id;
        ServiceProbeStatus status;
    } cases[] = {
        {"available", ServiceProbeStatus::available},
        {"disallowed-isp", ServiceProbeStatus::disallowedIsp},
        {"unsupported-region", ServiceProbeStatus::unsupportedRegion},
        {"originals-only", ServiceProbeStatus::originalsOnly},
        {"coming-soon", ServiceProbeStatus::comingSoon},
        {"timeout", ServiceProbeStatus::timeout},
        {"COMING-SOON", ServiceProbeStatus::failed},
        {"coming soon", ServiceProbeStatus::failed},
        {"", ServiceProbeStatus::failed},
    };
    for (const auto &c : cases)
        EXPECT_EQ(serviceProbeStatusById(QString::fromLatin1(c.id)), c.status) << c.id;
}

// Zero and empty values in the core's item mean "not known" and become empty optionals, so a delay
// of 0 is never shown as a measured 0. The first item has no chains at all, which leaves the node
// empty too.
TEST(ServiceChecks, ReadFromTheCoresItem) {
    const ServiceCheck empty = ServiceCheck::of(ServiceCheckItem::fromJson(
        {{"name", "google"}, {"status", "blocked"}, {"delay", 0}, {"region", ""}, {"checked-at", 0}}));
    EXPECT_EQ(empty.status(), ServiceProbeStatus::blocked);
    EXPECT_FALSE(empty.delay());
    EXPECT_FALSE(empty.region());
    EXPECT_FALSE(empty.checkedAt());
    EXPECT_FALSE(empty.node());
    EXPECT_EQ(empty.toString(), "ServiceCheck(blocked, delay: null, node: null, region: null)");

    // The node is taken from the first entry of "chains", here "node-1" and not the group "Proxy"
    // after it. The extra pair of braces around the hit makes "hits" a list holding one object.
    const Json item = {{"name", "netflix"},
                       {"status", "originals-only"},
                       {"delay", 120},
                       {"region", "NL"},
                       {"chains", {"node-1", "Proxy"}},
                       {"checked-at", 1700000000000LL},
                       {"core-epoch", 2},
                       {"route-version", 9},
                       {"hits", {{{"host", "netflix.com"}, {"proxy", "Proxy"}, {"exit", "node-1"}}}}};
    const ServiceCheck full = ServiceCheck::of(ServiceCheckItem::fromJson(item));
    EXPECT_EQ(full.delay(), std::optional<qint64>(120));
    EXPECT_EQ(full.node(), std::optional<QString>(QStringLiteral("node-1")));
    EXPECT_EQ(full.checkedAt()->millisecondsSinceEpoch(), 1700000000000LL);
    EXPECT_EQ(full.routeVersion(), 9);
    ASSERT_EQ(full.hits().size(), 1);
    EXPECT_EQ(full.hits()[0].exit(), "node-1");
    EXPECT_EQ(full.toString(), "ServiceCheck(originals-only, delay: 120, node: node-1, region: NL)");
    // Equality goes by value: two checks read separately from the same item are equal, and their
    // hashes must then agree or hashed containers would treat them as different.
    EXPECT_EQ(full, ServiceCheck::of(ServiceCheckItem::fromJson(item)));
    EXPECT_EQ(qHash(full), qHash(ServiceCheck::of(ServiceCheckItem::fromJson(item))));
    EXPECT_NE(full, empty);
}

// Builds an answer without an error. The url matters as much as the body, because it decides which
// fields the parser reads.
OutboundIpResult answerFrom(const QString &url, const char *body) {
    return OutboundIpResult({.url = url, .body = QString::fromUtf8(body)});
}

// The sources disagree on field names: the address is "query" in the first and "ip" in the others,
// and the country code is "countryCode", "country", "location.country_code", "country_code" or
// "cc". In the second source "country" holds the code, while elsewhere it holds the full name, so
// reading the last body with the second source's fields would give "Sweden" instead of "SE".
TEST(OutboundIp, EachSourcesAnswerIsReadWithItsOwnFields) {
    namespace d = configDefaults;
    const QList<IpInfoSource> &sources = ipInfoSources();
    // The loop below indexes the sources by position, so a different count has to stop the test
    // here.
    ASSERT_EQ(sources.size(), 5);
    // Bodies written from each service's documented answer.
    const struct {
        const char *url;
        const char *body;
        const char *ip;
        const char *country;
    } cases[] = {
        {d::kIpApiUrl,
         R"({"status":"success","country":"Netherlands","countryCode":"NL","city":"Amsterdam","query":"203.0.113.7"})",
         "203.0.113.7", "NL"},
        {d::kIpInfoUrl, R"({"ip":"198.51.100.4","city":"Berlin","region":"Berlin","country":"DE","org":"AS64500"})",
         "198.51.100.4", "DE"},
        {d::kIpQueryUrl,
         R"({"ip":"2001:db8::1","isp":{"asn":"AS64501"},"location":{"country":"Japan","country_code":"JP","city":"Tokyo"}})",
         "2001:db8::1", "JP"},
        {d::kSeeIpUrl, R"({"ip":"192.0.2.8","country_code":"FR","country":"France","timezone":"Europe/Paris"})",
         "192.0.2.8", "FR"},
        {d::kIdentMeUrl, R"({"ip":"192.0.2.9","aso":"Example","asn":64502,"cc":"SE","country":"Sweden"})", "192.0.2.9",
         "SE"},
    };
    // Row i belongs to source i, which also pins the order of the list. A new or moved source
    // needs its row in the same place.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(cases[i].url);
        EXPECT_EQ(sources[i].url, QString::fromLatin1(cases[i].url));
        const std::optional<IpInfo> info = parseOutboundIp(answerFrom(sources[i].url, cases[i].body));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->ip(), cases[i].ip);
        EXPECT_EQ(info->countryCode(), cases[i].country);
    }
}

// Every bad answer ends in an empty optional and not in an exception, so a caller has one outcome
// to handle.
TEST(OutboundIp, UnreadableOrUnusableAnswersGiveNothing) {
    const QString ipApi = QString::fromLatin1(configDefaults::kIpApiUrl);
    const QString ipInfo = QString::fromLatin1(configDefaults::kIpInfoUrl);
    const QString ipQuery = QString::fromLatin1(configDefaults::kIpQueryUrl);
    // The lookup itself returns an optional, so an absent answer is valid input. Each other row
    // breaks one thing: a missing or wrongly typed field, an unknown url, or text that is no JSON
    // object. The number 1e999 spoils the whole answer although both needed fields are fine, and
    // in the last row a set error outweighs a readable body.
    const std::optional<OutboundIpResult> cases[] = {
        std::nullopt,
        // Source 2 without "country".
        answerFrom(ipInfo, R"({"ip":"198.51.100.4"})"),
        // A country code that is not a text.
        answerFrom(ipApi, R"({"query":"203.0.113.7","countryCode":7})"),
        answerFrom(ipQuery, R"({"ip":"2001:db8::1","location":"JP"})"),
        // Not one of the sources, though the body is fine.
        answerFrom(QStringLiteral("https://elsewhere.example.test/json"), R"({"ip":"1.2.3.4","country":"NL"})"),
        answerFrom(ipApi, ""),
        answerFrom(ipApi, "<html>rate limited</html>"),
        answerFrom(ipApi, R"(["203.0.113.7"])"),
        // A number past the double range.
        answerFrom(ipApi, R"({"query":"203.0.113.7","countryCode":"JP","lat":1e999})"),
        OutboundIpResult({.url = ipInfo,
                          .body = QStringLiteral(R"({"ip":"1.2.3.4","country":"NL"})"),
                          .error = QStringLiteral("dial tcp: i/o timeout")}),
    };
    for (const auto &c : cases)
        EXPECT_FALSE(parseOutboundIp(c)) << (c ? c->toString().toStdString() : "null");
}

// Gives each test a controller built on the base fixture's handler, so a test can script the
// core's replies with connectCore and then inspect what was sent.
class ServiceProbeTest : public HandlerTest {
protected:
    void SetUp() override {
        // The base goes first because the controller is constructed from *handler_.
        HandlerTest::SetUp();
        controller_ = std::make_unique<CoreController>(*handler_);
    }
    void TearDown() override {
        // Reverse order of SetUp: the controller is released before the base cleans up what it was
        // built on.
        controller_.reset();
        HandlerTest::TearDown();
    }
    std::unique_ptr<CoreController> controller_;
};

// The timeout sent in the request and the limit handed to the handler for the call are two
// separate values, and both are pinned here.
TEST_F(ServiceProbeTest, ServicesAreCheckedByIdWithinTheirBudget) {
    connectCore();
    const QMap<ServiceTarget, ServiceCheck> checks =
        await(checkServices(*controller_, QStringLiteral("DIRECT"), {ServiceTarget::netflix, ServiceTarget::google}));
    // The names go out as wire ids in the order the caller gave them.
    EXPECT_EQ(lastSent(CoreMethod::serviceCheck),
              std::optional<Json>({{"proxy-name", "DIRECT"}, {"names", {"netflix", "google"}}, {"timeout", 10000}}));
    EXPECT_EQ(handler_->lastLimit, std::optional<std::chrono::microseconds>(65s));
    // Indexing a const QMap with a missing key returns a default-constructed value, so the size is
    // checked before the entries are read.
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[ServiceTarget::netflix].status(), ServiceProbeStatus::originalsOnly);
    EXPECT_FALSE(checks[ServiceTarget::netflix].region());
    EXPECT_EQ(checks[ServiceTarget::google].status(), ServiceProbeStatus::available);
    EXPECT_EQ(checks[ServiceTarget::google].node(), std::optional<QString>(QStringLiteral("DIRECT")));
}

// Answers are matched to targets by name. "somewhere" is no known service and is dropped, and the
// second "google" item replaces the first, turning blocked into available with a delay of 30.
TEST_F(ServiceProbeTest, UnknownServicesAreSkippedAndLaterItemsWin) {
    connectCore(R"({"methods":{"serviceCheck":{"result":[
        {"name":"google","status":"blocked"},{"name":"somewhere","status":"available"},
        {"name":"google","status":"available","delay":30}]}}})");
    const QMap<ServiceTarget, ServiceCheck> checks =
        await(checkServices(*controller_, QString(), {ServiceTarget::google}));
    ASSERT_EQ(checks.keys(), QList<ServiceTarget>({ServiceTarget::google}));
    EXPECT_EQ(checks[ServiceTarget::google].status(), ServiceProbeStatus::available);
    EXPECT_EQ(checks[ServiceTarget::google].delay(), std::optional<qint64>(30));
}

// The two probes fail in different ways: a service check that gets no answer yields an empty map,
// while an error sent by the core for the IP lookup is raised to the caller with its code.
TEST_F(ServiceProbeTest, NoAnswerGivesNoChecksAndAFailureIsRaised) {
    connectCore(R"({"methods":{"serviceCheck":{"action":"never","once":true},
                               "outboundIp":{"action":"error","code":"probe_failed","message":"no route"}}})");
    // Bounds the wait for the reply that never comes, so the test goes on after 200 ms.
    handler_->callLimit = 200ms;
    EXPECT_TRUE(await(checkServices(*controller_, QString(), {ServiceTarget::github})).isEmpty());
    // Cleared so that the lookup runs without the shortened limit.
    handler_->callLimit.reset();
    auto error = coreErrorOf([&] { await(lookupOutboundIp(*controller_, QString())); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "probe_failed");
}

// The request carries the urls of all sources in list order, so the list is compared whole.
TEST_F(ServiceProbeTest, TheOutboundIpIsLookedUpThroughEverySource) {
    connectCore();
    const std::optional<OutboundIpResult> result = await(lookupOutboundIp(*controller_, QString()));
    Json urls = Json::array();
    for (const IpInfoSource &source : ipInfoSources())
        urls.push_back(source.url.toStdString());
    // An empty proxy name is still sent, as "", and not left out.
    EXPECT_EQ(lastSent(CoreMethod::outboundIp),
              std::optional<Json>({{"proxy-name", ""}, {"urls", urls}, {"timeout", 6000}}));
    EXPECT_EQ(handler_->lastLimit, std::optional<std::chrono::microseconds>(17s));
    // The raw answer goes straight into the parser, which works only if the reply names one of the
    // known source urls.
    const std::optional<IpInfo> info = parseOutboundIp(result);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ip(), "203.0.113.7");
    EXPECT_EQ(info->countryCode(), "NL");
}

} // namespace

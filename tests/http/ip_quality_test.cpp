#include "http_fixture.h"
#include "tests/support/json_text.h"
#include "veltrin/common/json.h"
#include "veltrin/http/ip_quality_lookup.h"

namespace veltrin::test {
namespace {

using http::IpQualityLookupException;

Json ipInfo(const char *text) { return veltrin::test::parse(text); }

TEST(IpInfoParseTest, TypesFlagsAndNames) {
    auto parse = [](const char *text) { return http::ipQualityFromIpInfo(ipInfo(text), "1.2.3.4"); };
    auto education = parse(R"({"ip":"1.2.3.4","company":{"type":"education"}})");
    EXPECT_EQ(education.quality.type(), IpType::business);
    EXPECT_FALSE(education.inferred);
    EXPECT_EQ(parse(R"({"ip":"1.2.3.4","privacy":{"hosting":true},"company":{"type":"isp"}})").quality.type(),
              IpType::hosting);
    auto named = parse(R"({"ip":"1.2.3.4","org":"AS13335 Example CLOUD Ltd"})");
    EXPECT_EQ(named.quality.organization().value_or(""), QStringLiteral("Example CLOUD Ltd"));
    EXPECT_EQ(named.quality.asn().value_or(0), 13335);
    EXPECT_EQ(named.quality.type(), IpType::hosting);
    EXPECT_FALSE(named.inferred);
    auto plain = parse(R"({"ip":"1.2.3.4","org":"AS1 Corner Shop"})");
    EXPECT_TRUE(plain.inferred);
    EXPECT_EQ(plain.quality.type(), IpType::residential);
    auto flags = parse(R"({"ip":"1.2.3.4","privacy":{"vpn":false,"relay":true,"proxy":"true"}})");
    EXPECT_TRUE(flags.quality.isVpn());
    EXPECT_FALSE(flags.quality.isProxy());
    EXPECT_EQ(parse(R"({"ip":"1.2.3.4","hostname":"static.host.example"})").quality.type(), IpType::hosting);
}

class IpQualityLookupTest : public HttpFixture {
protected:
    IpQuality lookup(TestHttpServer &server, const QString &ip) {
        return test::await(http::lookupIpQuality(*client, ip, http::CancelToken(), {server.url("")}));
    }
    QList<IpQualityLookupException::Failure> failures(TestHttpServer &server, const QString &ip) {
        try {
            lookup(server, ip);
        } catch (const IpQualityLookupException &e) {
            return e.failures();
        }
        ADD_FAILURE() << "lookup did not fail";
        return {};
    }
};

TEST_F(IpQualityLookupTest, AnswersAndFailuresFromTheService) {
    TestHttpServer server;
    server.route("/8.8.8.8/json", [](const TestRequest &) {
        return TestReply::text(200, R"({"ip":"8.8.8.8","org":"AS15169 Google LLC","hostname":"dns.google"})");
    });
    server.route("/9.9.9.9/json", [](const TestRequest &) { return TestReply::text(200, R"({"ip":"1.1.1.1"})"); });
    server.route("/5.5.5.5/json", [](const TestRequest &) { return TestReply::text(429, "slow down"); });
    server.route("/6.6.6.6/json", [](const TestRequest &) { return TestReply::text(404, "no"); });
    server.route("/7.7.7.7/json", [](const TestRequest &) { return TestReply::text(200, R"({"ip":"7.7.7.7"})"); });

    const IpQuality google = lookup(server, "8.8.8.8");
    EXPECT_EQ(google.type(), IpType::hosting);
    EXPECT_EQ(google.asn().value_or(0), 15169);
    using S = IpQualitySourceStatus;
    const auto only = [](S status) {
        return QList<IpQualityLookupException::Failure>{{IpQualitySource::ipInfo, status}};
    };
    EXPECT_EQ(failures(server, "9.9.9.9"), only(S::ipMismatch));
    EXPECT_EQ(failures(server, "5.5.5.5"), only(S::rateLimited));
    EXPECT_EQ(failures(server, "6.6.6.6"), only(S::failed));
    // An inferred answer is used when no definite one comes.
    EXPECT_EQ(lookup(server, "7.7.7.7").type(), IpType::residential);
}

TEST_F(IpQualityLookupTest, OnlyAnAddressGoesIntoThePath) {
    TestHttpServer server;
    for (const QString &bad :
         {QStringLiteral("../admin"), QStringLiteral("1.2.3.4/../x"), QStringLiteral("host.example"),
          QStringLiteral(""), QStringLiteral(" 1.2.3.4"), QStringLiteral("1.2.3.4?x=1")})
        EXPECT_EQ(failures(server, bad).size(), 1) << bad.toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
    server.route("/2001:db8::1/json", [](const TestRequest &) {
        return TestReply::text(200, R"({"ip":"2001:db8::1","company":{"type":"isp"}})");
    });
    EXPECT_EQ(lookup(server, "2001:db8::1").type(), IpType::residential);
}

} // namespace
} // namespace veltrin::test

/*
 * Checks the decision functions of the HTTP layer as plain calls, then the request object that
 * relies on them against local servers. The first tests need no network: they pin the proxy
 * choice, the certificate answer, file names, body sniffing, failure classes and version order.
 * The RequestTest cases run on HttpFixture and steer http::Request through its state reader and
 * its release source. Two of them change the process-wide default QSslConfiguration, so they save
 * it first and put it back at the end; a new test that touches it must do the same.
 */
#include "http_fixture.h"
#include "tests/support/log_capture.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/http/content_disposition.h"
#include "veltrin/http/decompress.h"
#include "veltrin/http/proxy_rule.h"
#include "veltrin/http/request.h"

#include <QSslConfiguration>

namespace veltrin::test {
namespace {

using http::ProxyRuleInputs;

TEST(ProxyRuleTest, DecisionPerState) {
    const QUrl remote(QStringLiteral("https://sub.example/path"));
    ProxyRuleInputs running{.started = true, .mixedPort = 7890, .port = 0};
    EXPECT_EQ(http::findProxyForInputs(running, remote), QStringLiteral("PROXY localhost:7890"));
    // The loopback address goes direct while the name localhost is proxied. Tests further down
    // depend on this: they ask for localhost URLs when a request has to be able to reach the
    // proxy.
    EXPECT_EQ(http::findProxyForInputs(running, QUrl(QStringLiteral("http://127.0.0.1:9090/x"))),
              QStringLiteral("DIRECT"));
    EXPECT_EQ(http::findProxyForInputs(running, QUrl(QStringLiteral("http://localhost/x"))),
              QStringLiteral("PROXY localhost:7890"));
    // Either port alone is enough: with mixedPort at 0 the plain port 7891 is taken, and with both
    // at 0 the answer is DIRECT.
    EXPECT_EQ(http::findProxyForInputs({.started = true, .mixedPort = 0, .port = 7891}, remote),
              QStringLiteral("PROXY localhost:7891"));
    EXPECT_EQ(http::findProxyForInputs({.started = true, .mixedPort = 0, .port = 0}, remote), QStringLiteral("DIRECT"));
    // A usable port is set in these three cases, so DIRECT can come only from the stopped,
    // suspended or safe-mode state.
    EXPECT_EQ(http::findProxyForInputs({.started = false, .mixedPort = 7890}, remote), QStringLiteral("DIRECT"));
    EXPECT_EQ(http::findProxyForInputs({.started = true, .suspended = true, .mixedPort = 7890}, remote),
              QStringLiteral("DIRECT"));
    EXPECT_EQ(http::findProxyForInputs({.started = true, .safeMode = true, .mixedPort = 7890}, remote),
              QStringLiteral("DIRECT"));
    // Credentials go in front of the host unescaped, so a password with an @ leaves two of them in
    // the rule.
    EXPECT_EQ(http::findProxyForInputs({.started = true, .mixedPort = 7890, .credentials = {QStringLiteral("u:p@ss")}},
                                       remote),
              QStringLiteral("PROXY u:p@ss@localhost:7890"));
    // An empty reader is a valid argument and gives DIRECT, which is the state before start-up.
    EXPECT_EQ(http::findProxyForReader({}, remote), QStringLiteral("DIRECT"));

    // Parsing has to split at the last @: for "u:p@ss@localhost:7890", a split at the first would
    // give "ss@localhost" as the host. Blanks around the rule are ignored.
    const auto parsed = http::proxyOf(QStringLiteral(" PROXY u:p@ss@localhost:7890 "));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->credentials.value_or(""), QStringLiteral("u:p@ss"));
    EXPECT_EQ(parsed->host, QStringLiteral("localhost"));
    EXPECT_EQ(parsed->port, 7890);
    // DIRECT gives an empty result, but a port that is not a number throws, so a caller has to be
    // ready for both.
    EXPECT_FALSE(http::proxyOf(QStringLiteral("DIRECT")));
    EXPECT_THROW(http::proxyOf(QStringLiteral("PROXY localhost:x")), std::invalid_argument);
}

TEST(ProxyRuleTest, CertificateRuleLogsAndFollowsTheSetting) {
    LogCapture logs;
    const http::StateReader off = [] { return ProxyRuleInputs{.checkCertificate = false}; };
    const http::StateReader on = [] { return ProxyRuleInputs{.checkCertificate = true}; };
    EXPECT_TRUE(http::allowBadCertificateForReader(off, testCertificate().certificate, "h.example", 443));
    EXPECT_FALSE(http::allowBadCertificateForReader(on, testCertificate().certificate, "h.example", 443));
    // Without a reader the certificate is refused, as if checking were switched on.
    EXPECT_FALSE(http::allowBadCertificateForReader({}, testCertificate().certificate, "h.example", 443));
    // "issued by localhost" comes from the test certificate, not from the host argument, which is
    // h.example here.
    EXPECT_TRUE(
        logs.contains("untrusted certificate for h.example:443 issued by localhost, check: false", LogLevel::warning));
    // Accepted and refused certificates are both logged, one line for each of the three calls.
    EXPECT_EQ(logs.matching("untrusted certificate for").size(), 3);
}

TEST(ContentDispositionTest, FileNames) {
    using http::getFileNameForDisposition;
    EXPECT_FALSE(getFileNameForDisposition(std::nullopt));
    // The extended filename* wins although it stands second. Its percent escapes are UTF-8 bytes,
    // three for each of the two Chinese characters.
    EXPECT_EQ(getFileNameForDisposition(
                  QStringLiteral("attachment; filename=\"plain.yaml\"; filename*=UTF-8''%E4%B8%AD%E6%96%87.yaml")),
              QStringLiteral("中文.yaml"));
    // This filename* lacks the charset and apostrophes, so it is passed over and the plain
    // parameter counts, even though it comes later.
    EXPECT_EQ(getFileNameForDisposition(QStringLiteral("attachment; filename*=broken.yaml; filename=plain.yaml")),
              QStringLiteral("plain.yaml"));
    // A language tag between the apostrophes.
    EXPECT_EQ(getFileNameForDisposition(QStringLiteral("attachment; filename*=UTF-8'en'%C3%A9.yaml; filename=e.yaml")),
              QStringLiteral("é.yaml"));
    // A semicolon inside quotes belongs to the name and must not end the parameter.
    EXPECT_EQ(getFileNameForDisposition(QStringLiteral("attachment; filename=\"a;b.yaml\"")),
              QStringLiteral("a;b.yaml"));
    EXPECT_FALSE(getFileNameForDisposition(QStringLiteral("inline")));
}

TEST(DecompressTest, RecognitionAndEdges) {
    EXPECT_EQ(http::unlabeledCodecOf(QByteArray("\x1f\x8b", 2)), http::UnlabeledCodec::gzip);
    EXPECT_EQ(http::unlabeledCodecOf(QByteArray("\x78\x9c", 2)), http::UnlabeledCodec::zlib);
    // Read as one 16-bit number, 78 9c is 30876, a multiple of 31 as a zlib header requires; 78 9d
    // is 30877 and is not.
    EXPECT_EQ(http::unlabeledCodecOf(QByteArray("\x78\x9d", 2)), http::UnlabeledCodec::none);
    EXPECT_EQ(http::unlabeledCodecOf(QByteArray("\x1f", 1)), http::UnlabeledCodec::none);
    // The length 17 is the two header bytes plus 15 characters. Data that merely starts like zlib
    // comes back unchanged instead of failing.
    const QByteArray fakeZlib("\x78\x9cnot zlib at all", 17);
    EXPECT_EQ(http::decompressUnlabeled(fakeZlib).value(), fakeZlib);
    const QByteArray zlib = qCompress(QByteArray("hello")).mid(4); // qCompress prefixes a length
    EXPECT_EQ(http::decompressUnlabeled(zlib).value(), "hello");
    // The second argument limits the decoded size and is inclusive: "hello" has 5 bytes, so 5
    // passes and 4 gives no result.
    EXPECT_EQ(http::decompressUnlabeled(zlib, 5).value(), "hello");
    EXPECT_FALSE(http::decompressUnlabeled(zlib, 4));
}

TEST(HostFailureTest, Classes) {
    using http::HostFailure;
    using http::hostFailureOf;
    using K = http::HttpClientException::Kind;
    // Wraps a value by its static type, so pass the concrete exception type or the classifier will
    // not recognise it.
    auto e = [](auto value) { return std::make_exception_ptr(value); };
    auto status = [](int code) {
        http::HttpResponseHead head;
        head.status = code;
        return http::HttpClientException(K::badResponse, {}, nullptr, head);
    };
    EXPECT_EQ(hostFailureOf(e(http::SocketException("lookup", 11001))), HostFailure::hard);
    // No error code is given here, so the message text alone has to make this failure hard.
    EXPECT_EQ(hostFailureOf(e(http::SocketException("Connection refused"))), HostFailure::hard);
    EXPECT_EQ(hostFailureOf(e(http::SocketException("reset", 104))), HostFailure::soft);
    EXPECT_EQ(hostFailureOf(e(http::HttpClientException(K::receiveTimeout, {}))), HostFailure::soft);
    EXPECT_EQ(hostFailureOf(e(status(410))), HostFailure::hard);
    EXPECT_EQ(hostFailureOf(e(status(500))), HostFailure::soft);
    EXPECT_EQ(hostFailureOf(e(MessageException("too large"))), HostFailure::hard);
    // A connectionError is judged by the cause nested inside it, which is why the wrapped
    // exceptions are built in two layers.
    EXPECT_EQ(hostFailureOf(e(http::HttpClientException(K::connectionError, {}, e(http::SocketException("x", -2))))),
              HostFailure::hard);
    EXPECT_EQ(hostFailureOf(e(http::HttpClientException(K::connectionError, {}, e(http::TlsException("x"))))),
              HostFailure::hard);
}

TEST(ReleaseCheckTest, VersionComparison) {
    // A missing part counts as zero.
    EXPECT_EQ(http::compareVersions("1.2.0", "1.2"), 0);
    EXPECT_GT(http::compareVersions("1.3.0", "1.2.9"), 0);
    // Parts compare as numbers: 2 is below 10, although as text "1.2" would sort after "1.10".
    EXPECT_LT(http::compareVersions("1.2.0-beta", "1.10.0"), 0);
}

using RequestTest = HttpFixture;

TEST_F(RequestTest, ReleaseCheckFallsBackToTheRedirectAndAlwaysVerifiesTls) {
    TestHttpServer web(true);
    web.route("/repos/o/r/releases/latest",
              [](const TestRequest &) { return TestReply::text(200, R"({"tag_name":"v9.0.0"})"); });
    http::Request request;
    request.setStateReader([] { return ProxyRuleInputs{.checkCertificate = false}; });
    // The API address and the web address both point at the same server; the paths tell the two
    // roads apart.
    request.setReleaseSource({web.url("/"), web.url("/"), "o", "r"});
    // The user's setting accepts untrusted certificates, but the release
    // check does not: the self-signed server fails on both roads.
    LogCapture logs;
    EXPECT_THROW(test::await(request.latestRelease()), http::HttpClientException);
    // The warning shows that the API road was tried and failed before the exception came out of
    // the second road.
    EXPECT_FALSE(logs.matching("latest release API failed: ").isEmpty());

    // With the server's certificate trusted, the API answers; the web page's
    // redirect serves when the API fails.
    QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    // Starts from a copy of the saved configuration, so the roots already present stay trusted
    // next to the test's own.
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(testCertificate().certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    request.setReleaseSource({web.url("/", "localhost"), web.url("/", "localhost"), "o", "r"});
    EXPECT_EQ(test::await(request.checkForUpdate("8.1.0"))["tag_name"], "v9.0.0");
    // The same version is no update, which is reported as a null JSON value and not as an error.
    EXPECT_TRUE(test::await(request.checkForUpdate("9.0.0")).is_null());
    web.route("/repos/o/r/releases/latest", [](const TestRequest &) { return TestReply::text(503, "down"); });
    web.route("/o/r/releases/latest", [](const TestRequest &) {
        return TestReply::redirect(302, "https://localhost/o/r/releases/tag/v9.1.0");
    });
    // v9.1.0 appears only in the redirect's target, so this value proves that the tag was read
    // from there and not from the API.
    EXPECT_EQ(test::await(request.latestRelease())["tag_name"], "v9.1.0");
    QSslConfiguration::setDefaultConfiguration(saved);
}

TEST_F(RequestTest, BeforeStartUpEveryRequestIsDirectAndUntrustedCertificatesAreRefused) {
    TestHttpServer plain;
    TestHttpServer secure(true);
    plain.route("/sub", [](const TestRequest &) { return TestReply::text(200, "direct"); });
    secure.route("/sub", [](const TestRequest &) { return TestReply::text(200, "secure"); });
    TestHttpProxy proxy;
    http::Request request; // no state reader yet
    // The URL uses localhost on purpose. A loopback address would bypass the proxy anyway, and the
    // empty request list below would then prove nothing.
    EXPECT_EQ(test::await(request.getFileResponseForUrl(plain.url("/sub", "localhost").toString())).text(),
              QStringLiteral("direct"));
    EXPECT_TRUE(proxy.requestLines().isEmpty());
    LogCapture logs;
    EXPECT_THROW(test::await(request.getTextResponseForUrl(secure.url("/sub").toString())), http::HttpClientException);
    EXPECT_TRUE(logs.contains("untrusted certificate for 127.0.0.1:" + QString::number(secure.port()) +
                              " issued by localhost, check: true"));
    EXPECT_FALSE(logs.matching("getTextResponseForUrl error HttpClientException [connection error]").isEmpty());

    // Once the reader says the proxy runs, the same download goes through it.
    request.setStateReader([&] { return ProxyRuleInputs{.started = true, .mixedPort = proxy.port()}; });
    EXPECT_EQ(test::await(request.getFileResponseForUrl(plain.url("/sub", "localhost").toString())).text(),
              QStringLiteral("direct"));
    EXPECT_EQ(proxy.requestLines().size(), 1);
}

TEST_F(RequestTest, ShippedRootsAreTrustedByLaterClients) {
    TestHttpServer secure(true);
    secure.route("/s", [](const TestRequest &) { return TestReply::text(200, "trusted"); });
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    LogCapture logs;
    http::trustCoreRoots(root() + QStringLiteral("/absent.crt"));
    http::trustCoreRoots(writeFile("garbage.crt", "not a certificate"));
    // The absent file and the unreadable one leave a single error line between them, and neither
    // keeps the good bundle from loading afterwards.
    EXPECT_EQ(logs.matching("trustCoreRoots error ").size(), 1);
    http::trustCoreRoots(writeFile("bundle.crt", testCertificate().certificate.toPem()));
    http::RequestOptions strict;
    // Strict checking leaves trust in the loaded bundle as the one way for this request to
    // succeed.
    strict.strictTls = true;
    // Created after the bundle was loaded, because the test is about clients that come later.
    http::QtHttpTransport fresh({});
    // The deleter does nothing because the transport lives on the stack; it is declared before the
    // client and so outlives it.
    http::HttpClient trusting(std::shared_ptr<http::HttpTransport>(&fresh, [](http::HttpTransport *) {}));
    EXPECT_EQ(test::await(trusting.get(secure.url("/s", "localhost"), strict)).text(), QStringLiteral("trusted"));
    QSslConfiguration::setDefaultConfiguration(saved);
}

} // namespace
} // namespace veltrin::test

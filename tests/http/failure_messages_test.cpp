#include "http_fixture.h"
#include "veltrin/common/json.h"
#include "veltrin/core/core_method.h"
#include "veltrin/l10n/error_text.h"

namespace veltrin::test {
namespace {

using http::HttpClientException;

using FailureMessageTest = HttpFixture;

// Every message a network failure can become, each from a real failure.
TEST_F(FailureMessageTest, EachKindFromARealServerGivesItsMessage) {
    const AppLocalizations &l = englishTexts();
    TestHttpServer server;
    TestHttpServer secure(true);
    for (int status : {401, 403, 407, 404, 410, 429, 500, 503, 418})
        server.route("/" + QByteArray::number(status),
                     [status](const TestRequest &) { return TestReply::text(status, "no"); });
    server.route("/slow", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, "late");
        reply.headDelayMs = 2000;
        return reply;
    });
    secure.route("/s", [](const TestRequest &) { return TestReply::text(200, "s"); });

    struct Row {
        int status;
        QString message;
    };
    for (const Row &row : {Row{401, l.networkAccessDeniedError(401)}, Row{403, l.networkAccessDeniedError(403)},
                           Row{407, l.networkAccessDeniedError(407)}, Row{404, l.networkNotFoundError(404)},
                           Row{410, l.networkNotFoundError(410)}, Row{429, l.networkRateLimitedError()},
                           Row{500, l.networkServerError(500)}, Row{503, l.networkServerError(503)},
                           Row{418, l.networkBadResponseError(418)}})
        EXPECT_EQ(messageOf(failureOf(server.url("/" + QString::number(row.status)))), row.message) << row.status;
    EXPECT_EQ(
        messageOf(failureOf(server.url("/401"))),
        QStringLiteral("The server denied access (HTTP 401). The link may have expired, or the credentials are wrong"));

    http::RequestOptions quick;
    quick.timeout = std::chrono::milliseconds(300);
    EXPECT_EQ(messageOf(failureOf(server.url("/slow"), quick)),
              QStringLiteral("The request timed out. Check your network or proxy, then try again"));
    EXPECT_EQ(messageOf(failureOf(QUrl(QStringLiteral("http://127.0.0.1:") + QString::number(closedLoopbackPort())))),
              QStringLiteral("Couldn't connect to the server. Check your network connection or proxy settings"));
    EXPECT_EQ(messageOf(failureOf(QUrl(QStringLiteral("http://no-such-host.invalid/sub")))),
              QStringLiteral("Couldn't resolve the server address. Check that the URL is correct and DNS is working"));
    EXPECT_EQ(messageOf(failureOf(secure.url("/s"))),
              QStringLiteral("Secure connection failed. The server's certificate may be invalid, or the connection is "
                             "being intercepted"));
    // A body that ends short of its announced length.
    server.route("/short", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, "12345678");
        reply.announcedLength = 10;
        return reply;
    });
    const std::exception_ptr shortBody = failureOf(server.url("/short"));
    EXPECT_EQ(messageOf(shortBody), l.networkConnectionError());
    try {
        std::rethrow_exception(shortBody);
    } catch (const HttpClientException &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Connection closed while receiving data")));
    }
    http::CancelToken token;
    token.cancel();
    http::RequestOptions cancelled;
    cancelled.cancel = token;
    EXPECT_EQ(messageOf(failureOf(server.url("/404"), cancelled)), QStringLiteral("The request was cancelled"));
    EXPECT_EQ(messageOf(failureOf(QUrl(QStringLiteral("gopher://127.0.0.1/")))),
              QStringLiteral("Network request failed: Only http and https URLs are fetched, not \"gopher\""));
    // A bad response without an answer attached.
    EXPECT_EQ(http::networkErrorMessage(HttpClientException(HttpClientException::Kind::badResponse, {}), l),
              QStringLiteral("Unknown network error"));
}

TEST_F(FailureMessageTest, FailureTextsNeverCarryCredentialsTokensOrQueries) {
    TestHttpServer server;
    server.route("/api/v1/client/subscribe", [](const TestRequest &) { return TestReply::text(404, "gone"); });
    const QString url = QStringLiteral("http://alice:hunter2@127.0.0.1:") + QString::number(server.port()) +
                        QStringLiteral("/api/v1/client/subscribe?token=0123456789abcdef");
    const std::exception_ptr failure = failureOf(QUrl(url));
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientException &e) {
        const QString text = QString::fromUtf8(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("/api/v1/client/subscribe"))) << text.toStdString();
        for (const char *secret : {"alice", "hunter2", "token", "0123456789abcdef"})
            EXPECT_FALSE(text.contains(QLatin1String(secret))) << text.toStdString();
    }
    EXPECT_EQ(http::redactedUrl(QStringLiteral("https://u:p@host.example/sub/a1b2c3d4e5f6a7b8c9/x?token=1#frag")),
              QStringLiteral("https://host.example/sub/***/x"));
    EXPECT_EQ(http::redactedUrl(QStringLiteral("not a url")), QStringLiteral("<invalid URL>"));
}

TEST_F(FailureMessageTest, WebDavAndCoreFailures) {
    const AppLocalizations &l = englishTexts();
    auto message = [&](const std::exception &e) { return http::networkErrorMessage(e, l).value_or("<none>"); };
    EXPECT_EQ(message(http::DAVException("denied", 401)), l.networkAccessDeniedError(401));
    EXPECT_EQ(message(http::DAVException("no answer")), l.networkConnectionError());
    EXPECT_EQ(message(CoreMethodException("request_bad_response", "503 Service Unavailable")),
              l.networkServerError(503));
    EXPECT_EQ(message(CoreMethodException("request_bad_response", "502 bad", Json{{"statusCode", "404"}})),
              l.networkServerError(502));
    EXPECT_EQ(message(CoreMethodException("request_bad_response", "x", Json{{"statusCode", 404}})),
              l.networkNotFoundError(404));
    EXPECT_EQ(message(CoreMethodException("request_error", "lookup failed", Json{{"reason", "dns"}})),
              l.networkHostLookupError());
    EXPECT_EQ(message(CoreMethodException("request_error", "weird", Json{{"reason", "other"}})),
              QStringLiteral("Network request failed: weird"));
    EXPECT_EQ(message(CoreMethodException("request_error", "", Json{{"reason", "other"}})),
              QStringLiteral("Unknown network error"));
    EXPECT_EQ(message(CoreMethodException("rule_set_empty", "empty")), QStringLiteral("<none>"));
    // A bare socket failure is no recognised network failure.
    EXPECT_FALSE(http::networkErrorMessage(http::SocketException("Connection refused", 111), l));
}

TEST_F(FailureMessageTest, ClientFailuresAreClassifiedByTheirCause) {
    const AppLocalizations &l = englishTexts();
    using K = HttpClientException::Kind;
    auto wrapped = [](std::exception_ptr cause, const QString &message = {}) {
        return HttpClientException(K::connectionError, message, cause);
    };
    EXPECT_EQ(http::networkErrorMessage(
                  wrapped(std::make_exception_ptr(http::SocketException("Failed host lookup: 'x'"))), l),
              l.networkHostLookupError());
    EXPECT_EQ(http::networkErrorMessage(wrapped(std::make_exception_ptr(http::TlsException("bad", true))), l),
              l.networkTlsError());
    EXPECT_EQ(http::networkErrorMessage(wrapped(nullptr, "closed"), l), l.networkConnectionError());
}

TEST_F(FailureMessageTest, TransientFailures) {
    using K = HttpClientException::Kind;
    auto status = [](int code) {
        http::HttpResponseHead head;
        head.status = code;
        return HttpClientException(K::badResponse, {}, nullptr, head);
    };
    EXPECT_TRUE(http::isTransientNetworkError(status(408)));
    EXPECT_TRUE(http::isTransientNetworkError(status(429)));
    EXPECT_TRUE(http::isTransientNetworkError(status(502)));
    EXPECT_FALSE(http::isTransientNetworkError(status(404)));
    EXPECT_FALSE(http::isTransientNetworkError(status(400)));
    EXPECT_TRUE(http::isTransientNetworkError(http::HttpTimeoutException("late")));
    EXPECT_TRUE(http::isTransientNetworkError(std::make_exception_ptr(http::SocketException("reset"))));
    EXPECT_FALSE(http::isTransientNetworkError(HttpClientException(K::cancelled, {})));
    EXPECT_FALSE(http::isTransientNetworkError(std::runtime_error("other")));
}

TEST_F(FailureMessageTest, UserFacingTextsUseTheNetworkStage) {
    http::installNetworkErrorText();
    http::HttpResponseHead head;
    head.status = 404;
    const HttpClientException failure(HttpClientException::Kind::badResponse, {}, nullptr, head);
    EXPECT_EQ(l10n::userFacingErrorMessage(failure, englishTexts()), englishTexts().networkNotFoundError(404));
    l10n::setErrorTextRule(l10n::ErrorTextStage::network, {});
}

} // namespace
} // namespace veltrin::test

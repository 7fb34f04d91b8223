/*
 * Runs the HTTP client against loopback servers and proxies and checks both what comes back and
 * what was sent. A test first sets up its routes, then uses get for a request that should succeed
 * or failureOf for one that should not, and judges the failure by its kind or its message. The
 * servers keep the requests they received, so headers and targets can be examined afterwards.
 * proxyDecision and acceptBadCertificates are settings of the fixture that take effect on the
 * requests made after they are set.
 */
#include "http_fixture.h"
#include "tests/support/http/h2_test_server.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/http/decompress.h"

#include <QTimer>

namespace veltrin::test {
namespace {

using http::HttpClientException;
using Kind = HttpClientException::Kind;

// Rethrowing is the way to learn the type behind an exception pointer, which must not be null. A
// foreign exception also gives Kind::other, so tests that expect this kind often check the message
// as well.
Kind kindOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientException &e) {
        return e.kind();
    } catch (...) {
        return Kind::other;
    }
}

// Exceeding the size cap is reported as a MessageException with a text for the user, not as a kind
// of HttpClientException, so the text is compared.
bool isTooLarge(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const MessageException &e) {
        return e.message() == QStringLiteral("The file is too large to download");
    } catch (...) {
        return false;
    }
}

using HttpClientTest = HttpFixture;

// The chain is /same, then /next on the same server, then /final on a second one. Each hop shows
// which headers the client carries over.
TEST_F(HttpClientTest, RedirectAcrossOriginsDropsAuthorizationAndCookie) {
    TestHttpServer first, second;
    second.route("/final", [](const TestRequest &) { return TestReply::text(200, "landed"); });
    first.route("/same", [&](const TestRequest &) { return TestReply::redirect(302, "/next"); });
    first.route("/next",
                [&](const TestRequest &) { return TestReply::redirect(307, second.url("/final").toEncoded()); });

    http::RequestOptions options;
    options.headers.set(QStringLiteral("Cookie"), QStringLiteral("session=secret"));
    options.headers.set(QStringLiteral("X-Kept"), QStringLiteral("yes"));
    // The credentials stand only in the first URL. The redirect to "/next" does not repeat them,
    // so the client has to carry them along itself.
    const http::HttpResponse response = get(QUrl(first.url("/same").toString().replace("://", "://user:pw@")), options);

    EXPECT_EQ(response.text(), QStringLiteral("landed"));
    EXPECT_EQ(response.redirects.size(), 2);
    EXPECT_EQ(response.url.port(), second.port());
    // Within the origin the credentials and the cookie go along ...
    const TestRequest hop = first.requestsTo("/next").value(0);
    // value(0) gives an empty request when none arrived, so a missing hop fails these checks
    // without a crash. The expected value is "Basic " and the Base64 of user:pw, dXNlcjpwdw==.
    EXPECT_EQ(hop.header("authorization").value_or(""), "Basic " + QByteArray("user:pw").toBase64());
    EXPECT_EQ(hop.header("cookie").value_or(""), "session=secret");
    // ... and never to another origin (another port is another origin).
    const TestRequest landed = second.requestsTo("/final").value(0);
    EXPECT_FALSE(landed.header("authorization"));
    EXPECT_FALSE(landed.header("cookie"));
    // An ordinary header does cross over, so only the sensitive ones are removed and not the
    // caller's whole set.
    EXPECT_EQ(landed.header("x-kept").value_or(""), "yes");
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAreFetchedAlsoAfterARedirect) {
    for (const QString &url : {QStringLiteral("ftp://127.0.0.1/file"), QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("javascript:alert(1)")}) {
        const std::exception_ptr failure = failureOf(QUrl(url));
        EXPECT_EQ(kindOf(failure), Kind::other) << url.toStdString();
        EXPECT_TRUE(messageOf(failure).startsWith("Network request failed: Only http and https URLs are fetched"))
            << messageOf(failure).toStdString();
    }
    TestHttpServer server;
    // The scheme is checked again for the redirect's target; otherwise a server could point the
    // client at a local file.
    server.route("/to-file", [](const TestRequest &) { return TestReply::redirect(302, "file:///etc/passwd"); });
    EXPECT_EQ(kindOf(failureOf(server.url("/to-file"))), Kind::other);
}

TEST_F(HttpClientTest, RedirectsStopAtTheLimit) {
    TestHttpServer server;
    server.route("/loop", [](const TestRequest &) { return TestReply::redirect(302, "/loop"); });
    const std::exception_ptr failure = failureOf(server.url("/loop"));
    EXPECT_EQ(kindOf(failure), Kind::other);
    EXPECT_EQ(server.requestsTo("/loop").size(), 6); // the first request and five redirects
}

TEST_F(HttpClientTest, StatusesOutsideTheSuccessRangeAndPartialAnswersAreRefused) {
    TestHttpServer server;
    for (int status : {199, 200, 204, 206, 300, 404})
        server.route("/" + QByteArray::number(status), [status](const TestRequest &) {
            // A 204 answer has no body by definition, so the route sends none.
            TestReply reply = TestReply::text(status, status == 204 ? QByteArray() : "body");
            if (status == 300)
                reply.headers.clear(); // a 300 without a location is an answer, not a redirect
            return reply;
        });
    EXPECT_EQ(get(server.url("/200")).status, 200);
    EXPECT_EQ(get(server.url("/204")).status, 204);
    // 206 lies within the 2xx range but is refused as well: no range was asked for, and part of a
    // file must not pass for the whole.
    for (int status : {199, 206, 300, 404}) {
        const std::exception_ptr failure = failureOf(server.url("/" + QString::number(status)));
        // Unwrapped by hand because kindOf would drop the status, which is checked here too.
        try {
            std::rethrow_exception(failure);
        } catch (const HttpClientException &e) {
            EXPECT_EQ(e.kind(), Kind::badResponse) << status;
            EXPECT_EQ(e.status().value_or(0), status);
        }
    }
}

TEST_F(HttpClientTest, UserInformationBecomesBasicAuthorizationOverTheCallersHeader) {
    TestHttpServer server;
    server.route("/sub", [](const TestRequest &) { return TestReply::text(200, "ok"); });
    http::RequestOptions options;
    // The name is in lower case on purpose: header names ignore case, and the URL's credentials
    // must replace this value, not be sent beside it.
    options.headers.set(QStringLiteral("authorization"), QStringLiteral("Bearer caller"));
    QUrl url = server.url("/sub?token=abc");
    // %40 is an at sign and %3A a colon, so the user is "us@er" and the password "pa:ss". They
    // must be decoded before they are joined and encoded as Base64.
    const QString text = url.toString().replace("://", "://us%40er:pa%3Ass@");
    get(QUrl(text), options);
    const TestRequest seen = server.requestsTo("/sub").value(0);
    EXPECT_EQ(seen.header("authorization").value_or(""), "Basic " + QByteArray("us@er:pa:ss").toBase64());
    // The query reaches the server unchanged, and the user information is no part of the target.
    EXPECT_EQ(seen.target, "/sub?token=abc");
}

TEST_F(HttpClientTest, AnnouncedLengthOverTheCapFailsBeforeTheBody) {
    TestHttpServer server;
    server.route("/announced", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, "short");
        // The body itself has five bytes, so only the announced length can cause the failure.
        reply.announcedLength = http::kDownloadLimit + 1;
        return reply;
    });
    EXPECT_TRUE(isTooLarge(failureOf(server.url("/announced"))));
}

TEST_F(HttpClientTest, UnannouncedBodyStopsAtTheCapWhileStreaming) {
    TestHttpServer server;
    server.route("/big", [](const TestRequest &) {
        TestReply reply;
        reply.generatedBytes = http::kDownloadLimit + 1;
        reply.announcedLength = -2; // no length: the client counts
        return reply;
    });
    server.route("/exact", [](const TestRequest &) {
        TestReply reply;
        // A body of exactly the cap is still accepted; the limit is passed at one byte more, as in
        // the route above.
        reply.generatedBytes = http::kDownloadLimit;
        return reply;
    });
    EXPECT_TRUE(isTooLarge(failureOf(server.url("/big"))));
    EXPECT_EQ(get(server.url("/exact")).body.size(), http::kDownloadLimit);
}

TEST_F(HttpClientTest, LabelledGzipIsDecodedAndAGzipBombStopsAtTheCap) {
    TestHttpServer server;
    // One byte over the cap once decoded, but a run of one letter packs very small. Counting the
    // bytes received would not notice it; the decoded bytes have to be counted.
    const QByteArray bomb = gzipOf(QByteArray(http::kDownloadLimit + 1, 'z'));
    // Confirms that the packed form is small, without which the test would prove nothing about
    // decoding.
    ASSERT_LT(bomb.size(), 1024 * 1024);
    server.route("/bomb", [bomb](const TestRequest &) {
        return TestReply::text(200, bomb, {{"Content-Encoding", "gzip"}});
    });
    server.route("/small", [](const TestRequest &) {
        return TestReply::text(200, gzipOf("proxies: []\n"), {{"Content-Encoding", "gzip"}});
    });
    EXPECT_TRUE(isTooLarge(failureOf(server.url("/bomb"))));
    const http::HttpResponse small = get(server.url("/small"));
    EXPECT_EQ(small.body, "proxies: []\n");
    // Once the body is decoded the header must go, or a reader of the response could try to decode
    // it a second time.
    EXPECT_FALSE(small.headers.contains(QStringLiteral("content-encoding")));
    EXPECT_EQ(server.requestsTo("/small").value(0).header("accept-encoding").value_or(""), "gzip");
}

// Without a Content-Encoding header the client returns the packed bytes as they are, and
// decompressDownload looks at the content in a second step.
TEST_F(HttpClientTest, UnlabelledGzipIsInflatedAfterwardsWithTheSameCap) {
    TestHttpServer server;
    server.route("/plain-gzip", [](const TestRequest &) { return TestReply::text(200, gzipOf("mixed-port: 7890\n")); });
    server.route("/plain-bomb", [](const TestRequest &) {
        return TestReply::text(200, gzipOf(QByteArray(http::kDownloadLimit + 1, 0)));
    });
    // Begins with the two gzip marker bytes, followed by eight characters of plain text, ten bytes
    // in all. Data that only looks like gzip must come back unchanged.
    server.route("/fake", [](const TestRequest &) { return TestReply::text(200, QByteArray("\x1f\x8bnot gzip", 10)); });
    const http::HttpResponse labelless = get(server.url("/plain-gzip"));
    EXPECT_EQ(await(http::decompressDownload(labelless.body)), "mixed-port: 7890\n");
    const http::HttpResponse fake = get(server.url("/fake"));
    EXPECT_EQ(await(http::decompressDownload(fake.body)), fake.body);
    const http::HttpResponse bomb = get(server.url("/plain-bomb"));
    // The download itself succeeds because the packed bytes are few; the cap is met only while
    // inflating.
    EXPECT_THROW(await(http::decompressDownload(bomb.body)), MessageException);
}

TEST_F(HttpClientTest, ASlowBodyRunsIntoTheTimeLimitOfTheWholeTransfer) {
    TestHttpServer server;
    server.route("/slow", [](const TestRequest &) {
        // 100 bytes in pieces of 10 with 200 ms between them take about two seconds. No single
        // pause reaches the limit of 500 ms, so only a clock over the whole transfer can end it.
        TestReply reply = TestReply::text(200, QByteArray(100, 'x'));
        reply.chunkSize = 10;
        reply.chunkDelayMs = 200;
        return reply;
    });
    http::RequestOptions options;
    options.timeout = std::chrono::milliseconds(500);
    const std::exception_ptr failure = failureOf(server.url("/slow"), options);
    EXPECT_EQ(kindOf(failure), Kind::receiveTimeout);
    EXPECT_EQ(messageOf(failure), englishTexts().networkTimeoutError());
}

TEST_F(HttpClientTest, ConnectTimeOutEndsOnceTheRequestHasGoneOut) {
    // A slow answer after the request went out is no connect failure, over
    // HTTP/1.1, TLS and HTTP/2 alike.
    TestHttpServer plain;
    TestHttpServer secure(true);
    H2TestServer h2;
    auto slow = [](const TestRequest &) {
        TestReply reply = TestReply::text(200, "late");
        // Three times the connect limit of 200 ms used below, so a connect timer left running
        // would end the request.
        reply.headDelayMs = 600;
        return reply;
    };
    plain.route("/slow", slow);
    secure.route("/slow", slow);
    h2.route("/slow",
             [](const H2TestRequest &) { return H2TestReply{.status = 200, .body = "late", .headDelayMs = 600}; });
    // A proxy that never answers CONNECT: the request never goes out.
    TestHttpProxy stalled;
    stalled.setTunnelMode(TestHttpProxy::TunnelMode::stall);
    acceptBadCertificates = true;

    // Goes to the transport below the client, where the connect limit can be set for a single
    // request. The exchange stays in scope until its head has arrived.
    auto statusOf = [&](const QUrl &url) {
        http::HttpRequest request;
        request.url = url;
        request.connectTimeout = std::chrono::milliseconds(200);
        std::unique_ptr<http::HttpExchange> exchange = transport->start(request);
        return await(exchange->head()).status;
    };
    for (const QUrl &url : {plain.url("/slow"), secure.url("/slow"), h2.url("/slow")})
        EXPECT_EQ(statusOf(url), 200) << url.toString().toStdString();
    EXPECT_EQ(h2.requests().size(), 1); // the HTTP/2 road was taken

    // The stalled proxy does accept the connection, so an open socket alone must not end the
    // connect limit: the tunnel has to stand and the request go out first.
    proxyDecision = QStringLiteral("PROXY localhost:") + QString::number(stalled.port());
    try {
        statusOf(secure.url("/slow", QStringLiteral("localhost")));
        ADD_FAILURE() << "tunnelled";
    } catch (const HttpClientException &e) {
        // The same limit of 200 ms now applies, and the failure is one of connecting, not of
        // receiving.
        EXPECT_EQ(e.kind(), Kind::connectionTimeout) << e.what();
    }
}

TEST_F(HttpClientTest, ProxyDecisionSendsHttpAndHttpsThroughTheLoopbackProxy) {
    TestHttpServer plain;
    TestHttpServer secure(true);
    plain.route("/p", [](const TestRequest &) { return TestReply::text(200, "plain"); });
    secure.route("/s", [](const TestRequest &) { return TestReply::text(200, "secure"); });
    TestHttpProxy proxy;
    proxyDecision = QStringLiteral("PROXY localhost:") + QString::number(proxy.port());
    acceptBadCertificates = true;
    EXPECT_EQ(get(plain.url("/p", QStringLiteral("localhost"))).text(), QStringLiteral("plain"));
    EXPECT_EQ(get(secure.url("/s", QStringLiteral("localhost"))).text(), QStringLiteral("secure"));
    // Asserted, because the next lines index into the list.
    ASSERT_EQ(proxy.requestLines().size(), 2);
    // Over a proxy a plain request names the full URL in its first line, while https asks for a
    // tunnel with CONNECT and sends its own request inside it.
    EXPECT_TRUE(proxy.requestLines()[0].startsWith(QStringLiteral("GET http://localhost:")));
    EXPECT_TRUE(proxy.requestLines()[1].startsWith(QStringLiteral("CONNECT localhost:")));
}

TEST_F(HttpClientTest, TunnelsThroughAProxyThatDemandsCredentials) {
    TestHttpServer secure(true);
    secure.route("/s", [](const TestRequest &) { return TestReply::text(200, "tunnelled"); });
    TestHttpProxy proxy;
    proxy.requireCredentials(QStringLiteral("user:pa:ss"));
    // The first colon ends the user name, so the password is "pa:ss" with a colon of its own, and
    // the at sign separates the credentials from the host.
    proxyDecision = QStringLiteral("PROXY user:pa:ss@localhost:") + QString::number(proxy.port());
    acceptBadCertificates = true;
    EXPECT_EQ(get(secure.url("/s", QStringLiteral("localhost"))).text(), QStringLiteral("tunnelled"));
    // Looks for the value anywhere in the list, so an earlier attempt without credentials would
    // not matter.
    EXPECT_TRUE(proxy.proxyAuthorizations().contains("Basic " + QByteArray("user:pa:ss").toBase64()));
    EXPECT_TRUE(proxy.requestLines().last().startsWith(QStringLiteral("CONNECT localhost:")));
}

TEST_F(HttpClientTest, UntrustedCertificateFollowsTheDecisionUnlessTheRequestIsStrict) {
    TestHttpServer secure(true);
    secure.route("/s", [](const TestRequest &) { return TestReply::text(200, "secure"); });
    acceptBadCertificates = false;
    const std::exception_ptr refused = failureOf(secure.url("/s"));
    EXPECT_EQ(messageOf(refused), englishTexts().networkTlsError());
    // Only the decision changes; server and certificate stay the same, so the earlier refusal must
    // not be remembered.
    acceptBadCertificates = true;
    EXPECT_EQ(get(secure.url("/s")).text(), QStringLiteral("secure"));
    http::RequestOptions strict;
    // The fixture still accepts bad certificates at this point, so the refusal comes from the
    // strict request alone.
    strict.strictTls = true;
    EXPECT_EQ(messageOf(failureOf(secure.url("/s"), strict)), englishTexts().networkTlsError());
}

TEST_F(HttpClientTest, CancellingEndsTheRequestAtOnce) {
    TestHttpServer server;
    server.route("/wait", [](const TestRequest &) {
        TestReply reply = TestReply::text(200, "late");
        reply.headDelayMs = 3000;
        return reply;
    });
    http::CancelToken token;
    // The lambda holds a copy of the token, and so does the request's options; the copies share
    // their state, so cancelling one reaches the running request. It is mutable because cancel
    // changes the token.
    QTimer::singleShot(100, [token]() mutable { token.cancel(); });
    http::RequestOptions options;
    options.cancel = token;
    const std::exception_ptr failure = failureOf(server.url("/wait"), options);
    // Cancelled after 100 ms, well before the answer due at 3000 ms, and reported as its own kind
    // and not as a time-out.
    EXPECT_EQ(kindOf(failure), Kind::cancelled);
    EXPECT_EQ(messageOf(failure), englishTexts().networkCancelledError());
}

TEST_F(HttpClientTest, AcceptedUntrustedCertificateNeitherStallsNorKeepsTheConnection) {
    TestHttpServer server(true);
    server.route("/p", [](const TestRequest &) { return TestReply::text(200, "x"); });
    acceptBadCertificates = true;
    http::RequestOptions options;
    // Turns a stall into a failed request after three seconds, where the test would otherwise
    // hang.
    options.timeout = std::chrono::milliseconds(3000);
    // The next request starts while the first one's connection is let go.
    EXPECT_EQ(get(server.url("/p"), options).text(), QStringLiteral("x"));
    EXPECT_EQ(get(server.url("/p"), options).text(), QStringLiteral("x"));
    // Once nothing runs, the accepted connection is not kept.
    drainEvents();
    // Counted only after the pending events have run, so that the earlier connections have been
    // let go.
    const int before = server.connections();
    EXPECT_EQ(get(server.url("/p"), options).text(), QStringLiteral("x"));
    // Exactly one more connection: the request opened its own and did not reuse one accepted
    // before.
    EXPECT_EQ(server.connections(), before + 1);
}

} // namespace
} // namespace veltrin::test

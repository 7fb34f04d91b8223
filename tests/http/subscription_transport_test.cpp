/*
 * Drives the download adapter, which tries HTTP/2 over a connection pool and hands a request to an
 * HTTP/1.1 transport when HTTP/2 cannot carry it, against local servers and proxies. The fixture
 * passes in callbacks that read its proxy decision, certificate answer and user agent when they
 * are called, so a test changes these fields between requests. Failures are flattened into a
 * FailureShape for comparison, while pool keys, attempts and server connection counts show whether
 * a connection was shared, dropped or opened again. The limits are short but real times, and
 * several waits are chosen to fit them.
 */
#include "http_fixture.h"
#include "tests/support/http/h2_test_server.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/http/download_adapter.h"

namespace veltrin::test {
namespace {

using http::HttpClientException;
using Kind = HttpClientException::Kind;
using namespace std::chrono_literals;

// The failure's kind, its cause's type and message.
struct FailureShape {
    // Stays at other when the failure is not an HttpClientException.
    Kind kind = Kind::other;
    QString cause; // "socket", "tls", "protocol", "h2", "message", ""
    // The cause's message if there is a cause, otherwise that of the outer exception.
    QString text;
    // Can become true only for a TLS cause.
    bool certificate = false;
};

// Rethrows the failure to learn its type, then does the same with the cause an HttpClientException
// carries. For example, a connectionTimeout wrapping a SocketException "Connection timed out"
// gives that kind, "socket" and that text. The argument must not be null, because
// std::rethrow_exception needs a real exception. Unknown types are swallowed and leave the
// defaults in place.
FailureShape shapeOf(std::exception_ptr failure) {
    FailureShape shape;
    auto causeOf = [&](std::exception_ptr cause) {
        try {
            std::rethrow_exception(cause);
        } catch (const http::SocketException &e) {
            shape.cause = QStringLiteral("socket");
            shape.text = e.message();
        } catch (const http::TlsException &e) {
            shape.cause = QStringLiteral("tls");
            shape.text = e.message();
            shape.certificate = e.isCertificateFailure();
        } catch (const http::HttpProtocolException &e) {
            shape.cause = QStringLiteral("protocol");
            shape.text = e.message();
        } catch (...) {
        }
    };
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientException &e) {
        shape.kind = e.kind();
        // With a cause present the outer message is dropped, so the rows below compare the precise
        // socket, TLS or protocol text.
        if (e.cause())
            causeOf(e.cause());
        else
            shape.text = e.message();
    } catch (const http::H2NotSupportedException &e) {
        // This exception arrives bare, without an HttpClientException around it, so kind keeps its
        // default.
        shape.cause = QStringLiteral("h2");
        shape.text = e.message();
    } catch (const MessageException &e) {
        shape.cause = QStringLiteral("message");
        shape.text = e.message();
    } catch (...) {
    }
    return shape;
}

// A client over the subscription transport with short limits; its HTTP/1.1
// fallback is the Qt transport of the fixture (the same rules).
class SubscriptionTransportTest : public HttpFixture {
protected:
    // The order matters: certificateDecision is copied into the fallback options and into the
    // adapter, so it has to be set before both, and http1 has to exist before the adapter takes
    // it.
    void SetUp() override {
        HttpFixture::SetUp();
        // The test's own certificate is the only one ever accepted.
        acceptBadCertificates = true;
        // The question is counted before it is answered, so refusals count as well. The hook runs
        // in the middle of the handshake, which lets a test act at exactly that point.
        certificateDecision = [this](const QSslCertificate &certificate, const QString &, int) {
            ++certificateQuestions;
            if (onCertificateQuestion)
                onCertificateQuestion();
            return acceptBadCertificates && certificate == testCertificate().certificate;
        };
        http::QtTransportOptions fallbackOptions;
        // Reads the field on each call, so assigning proxyDecision later affects the next request
        // without rebuilding anything.
        fallbackOptions.proxyDecision = [this](const QUrl &) { return proxyDecision; };
        fallbackOptions.allowBadCertificate = certificateDecision;
        http1 = std::make_shared<http::QtHttpTransport>(fallbackOptions);
        // The waits in the tests lean on these values: 500 ms must outlast the handshake limit of
        // 400 ms, and requests that are meant to share a connection must follow each other within
        // the idle time of 600 ms.
        http::H2PoolOptions limits;
        limits.connectTimeout = 400ms;
        limits.tunnelTimeout = 400ms;
        limits.handshakeTimeout = 400ms;
        limits.idleTimeout = 600ms;
        adapter = std::make_shared<http::DownloadAdapter>(
            certificateDecision, [this](const QUrl &) { return proxyDecision; }, http1, [this] { return userAgent; },
            limits);
        // Replaces the client of the base fixture, so its request helpers go through the adapter.
        client = std::make_unique<http::HttpClient>(adapter);
    }

    QString proxyTo(quint16 port) { return QStringLiteral("PROXY 127.0.0.1:") + QString::number(port); }

    std::function<bool(const QSslCertificate &, const QString &, int)> certificateDecision;
    // Optional; runs on every certificate question, before the answer is given.
    std::function<void()> onCertificateQuestion;
    // Both transports ask through the same function, so a fallback that opened its own TLS
    // connection would raise this count too.
    int certificateQuestions = 0;
    // Read through a callback, and sent only when the caller sets no User-Agent of its own.
    QString userAgent = QStringLiteral("Orbelith/v1.0.0 core/v1 Platform/linux");
    std::shared_ptr<http::QtHttpTransport> http1;
    std::shared_ptr<http::DownloadAdapter> adapter;
};

// Headers are a list of pairs and not a map, because some tests need the same name twice.
H2TestReply reply(int status, QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
    H2TestReply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

TEST_F(SubscriptionTransportTest, ConcurrentRequestsShareOneTunnelAndConnectionPerKey) {
    H2TestServer server;
    TestHttpProxy proxy;
    server.route("/a", [](const H2TestRequest &) { return reply(200, "first"); });
    server.route("/b", [](const H2TestRequest &) { return reply(200, "second"); });
    proxyDecision = proxyTo(proxy.port());

    // Both tasks start before either is awaited, so the second request arrives while the first is
    // still connecting and has to join that attempt instead of opening a tunnel of its own.
    QCoro::Task<http::HttpResponse> one = client->get(server.url("/a?x=1"));
    QCoro::Task<http::HttpResponse> two = client->get(server.url("/b"));
    EXPECT_EQ(await(std::move(one)).text(), QStringLiteral("first"));
    EXPECT_EQ(await(std::move(two)).text(), QStringLiteral("second"));

    // One tunnel, one TLS connection, two streams on it.
    EXPECT_EQ(proxy.requestLines(), QStringList{QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1").arg(server.port())});
    EXPECT_EQ(server.connections(), 1);
    ASSERT_EQ(server.requests().size(), 2);
    // Equal connection numbers show that the two requests were streams of one connection.
    EXPECT_EQ(server.requests()[0].connection, server.requests()[1].connection);
    const H2TestRequest &first = server.requests()[0];
    EXPECT_EQ(first.header(":method").value_or(""), "GET");
    EXPECT_EQ(first.header(":scheme").value_or(""), "https");
    EXPECT_EQ(first.header(":authority").value_or(""), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(first.header(":path").value_or(""), "/a?x=1");
    const QString tunnelKey = proxyDecision + QStringLiteral(" https://127.0.0.1:") + QString::number(server.port());
    EXPECT_EQ(adapter->pool().keys(), QStringList{tunnelKey});
    EXPECT_EQ(adapter->pool().attemptsStarted(), 1);

    // The proxy switched off: another key, a new direct connection, reused
    // while it is used ...
    proxyDecision = QStringLiteral("DIRECT");
    EXPECT_EQ(get(server.url("/a")).text(), QStringLiteral("first"));
    EXPECT_EQ(get(server.url("/b")).text(), QStringLiteral("second"));
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(proxy.requestLines().size(), 1);
    // The tunnel is still pooled under its old key, because its idle time has not yet run out.
    EXPECT_EQ(adapter->pool().keys().size(), 2);
    // ... and both close after the idle time.
    EXPECT_TRUE(spinUntil([&] { return adapter->pool().keys().isEmpty() && server.openConnections() == 0; }));
    // The next request connects again.
    EXPECT_EQ(get(server.url("/a")).text(), QStringLiteral("first"));
    // The three are the tunnelled connection, the first direct one and this new one.
    EXPECT_EQ(server.connections(), 3);
}

TEST_F(SubscriptionTransportTest, HeadersAreNormalisedForBothTransports) {
    H2TestServer h2;
    TestHttpServer plain;
    h2.route("/h", [](const H2TestRequest &) { return reply(200, "ok"); });
    plain.route("/h", [](const TestRequest &) { return TestReply::text(200, "ok"); });
    // Straight to the transport: a client keeps one value per name.
    auto exchange = [&](const QUrl &url) {
        http::HttpRequest request;
        request.url = url;
        // Each character outside ASCII becomes one question mark, not one per UTF-8 byte: the two
        // here take 2 and 3 bytes, yet "Zo? ?" is expected.
        request.headers.add(QStringLiteral("X-Name"), QStringLiteral("Zo\u00eb \u4e2d"));
        request.headers.add(QStringLiteral("X-List"), QStringLiteral("a"));
        request.headers.add(QStringLiteral("X-List"), QStringLiteral("b"));
        request.headers.add(QStringLiteral("User-Agent"), QStringLiteral("Caller"));
        std::unique_ptr<http::HttpExchange> running = adapter->start(request);
        EXPECT_EQ(await(running->head()).status, 200);
        // Reads until nextChunk gives nothing, so the exchange has finished before it is
        // destroyed.
        while (await(running->nextChunk())) {
        }
    };
    exchange(h2.url("/h"));
    exchange(plain.url("/h"));

    // value(0) gives an empty request if none arrived, so the checks below fail cleanly instead of
    // reading past the end of the list.
    const H2TestRequest sent = h2.requests().value(0);
    EXPECT_EQ(sent.header("x-name").value_or(""), "Zo? ?");
    // Repeated names are joined into one field in the order in which they were added.
    EXPECT_EQ(sent.header("x-list").value_or(""), "a, b");
    EXPECT_EQ(sent.header("user-agent").value_or(""), "Caller");
    EXPECT_EQ(sent.header("accept-encoding").value_or(""), "gzip");
    // The plain http server can be reached only by the fallback, so equal values here show that
    // the headers are prepared before the transport is chosen.
    const TestRequest fellBack = plain.requestsTo("/h").value(0);
    EXPECT_EQ(fellBack.header("x-name").value_or(""), "Zo? ?");
    EXPECT_EQ(fellBack.header("x-list").value_or(""), "a, b");
    EXPECT_EQ(fellBack.header("user-agent").value_or(""), "Caller");
    EXPECT_EQ(fellBack.header("accept-encoding").value_or(""), "gzip");

    // Without a caller's value, the source's user agent goes along.
    get(h2.url("/h"));
    EXPECT_EQ(h2.requests().value(1).header("user-agent").value_or(""), userAgent.toUtf8());
}

TEST_F(SubscriptionTransportTest, RequestsHttp2CannotCarryGetTheHttp11Answer) {
    TestHttpServer plain;
    // One TLS server takes no part in protocol selection and the other picks http/1.1 outright.
    // Both must end in the fallback.
    TestHttpServer tlsNoAlpn(true);
    TestHttpServer tlsHttp11(true);
    tlsHttp11.setApplicationProtocols({QByteArrayLiteral("http/1.1")});
    H2TestServer redirecting;
    for (TestHttpServer *server : {&plain, &tlsNoAlpn, &tlsHttp11})
        server->route("/p", [](const TestRequest &) {
            // The unusual status 203 and the extra header make it clear that the answer came from
            // this handler.
            return TestReply::text(203, "from HTTP/1.1", {{"X-Served", "1.1"}});
        });
    // The redirect leads from an https origin to a plain http one, so the transport has to be
    // chosen anew for the second hop.
    redirecting.route("/r", [&](const H2TestRequest &) {
        return reply(302, {}, {{"location", plain.url("/p").toEncoded()}});
    });
    // The HTTP/1.1 transport alone, for the answer to compare with.
    http::QtTransportOptions directOptions;
    directOptions.allowBadCertificate = certificateDecision;
    http::HttpClient direct(std::make_shared<http::QtHttpTransport>(directOptions));
    struct Case {
        const char *label;
        QUrl url;
        QUrl answering; // the HTTP/1.1 server's address that answers
    };
    const QList<Case> cases = {
        {"plain http URL", plain.url("/p"), plain.url("/p")},
        {"server without ALPN", tlsNoAlpn.url("/p"), tlsNoAlpn.url("/p")},
        {"server selecting http/1.1", tlsHttp11.url("/p"), tlsHttp11.url("/p")},
        {"redirect from h2 to http", redirecting.url("/r"), plain.url("/p")},
    };
    for (const auto &[label, url, answering] : cases) {
        SCOPED_TRACE(label);
        const http::HttpResponse response = get(url);
        // Asks the answering address directly, without the adapter, to get the answer that the
        // fallback should match.
        const http::HttpResponse expected = await(direct.get(answering));
        EXPECT_EQ(response.status, 203);
        EXPECT_EQ(response.body, expected.body);
        EXPECT_EQ(response.headers.value(QStringLiteral("x-served")),
                  expected.headers.value(QStringLiteral("x-served")));
        // After the redirect this is the address that finally answered, /p on the plain server,
        // and not the /r that was asked for.
        EXPECT_EQ(response.url, expected.url);
    }
    // No HTTP/2 connection was kept for the HTTP/1.1 servers.
    for (const QString &key : adapter->pool().keys())
        EXPECT_TRUE(key.endsWith(QLatin1Char(':') + QString::number(redirecting.port()))) << key.toStdString();
}

TEST_F(SubscriptionTransportTest, ServerAcceptingNoOfferedProtocolIsNotSupported) {
    NoProtocolTlsServer server;
    // Uses the HTTP/2 transport bare. Behind the adapter this failure would lead to the HTTP/1.1
    // fallback and could not be seen here.
    http::H2Transport h2(
        std::make_shared<http::H2Pool>([](const QUrl &) { return QStringLiteral("DIRECT"); }, certificateDecision));
    http::HttpRequest request;
    request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(server.port()));
    std::unique_ptr<http::HttpExchange> exchange = h2.start(request);
    std::exception_ptr failure;
    try {
        // The failure surfaces when the head is awaited; start() has already returned an exchange
        // by then.
        await(exchange->head());
    } catch (...) {
        failure = std::current_exception();
    }
    EXPECT_EQ(shapeOf(failure).cause, QStringLiteral("h2")) << shapeOf(failure).text.toStdString();
    EXPECT_EQ(shapeOf(failure).text, QStringLiteral("h2 protocol not supported"));
}

TEST_F(SubscriptionTransportTest, CancelledBeforeHttp2IsRuledOutDoesNotFallBack) {
    TestHttpServer tlsOnly11(true);
    tlsOnly11.route("/p", [](const TestRequest &) { return TestReply::text(200, "late"); });
    http::CancelToken cancel;
    // Cancels during the handshake with a server that speaks only HTTP/1.1, which is just before
    // the adapter would learn that it has to fall back.
    onCertificateQuestion = [&] { cancel.cancel(); };
    http::RequestOptions options;
    options.cancel = cancel;
    const std::exception_ptr failure = failureOf(tlsOnly11.url("/p"), options);
    EXPECT_EQ(shapeOf(failure).kind, Kind::cancelled);
    drainEvents();
    // The condition is never true, so this simply keeps the event loop running for 200 ms. A
    // fallback started by mistake would have time to reach the server.
    spinUntil([] { return false; }, 200ms);
    EXPECT_TRUE(tlsOnly11.requestsTo("/p").isEmpty());
}

TEST_F(SubscriptionTransportTest, RequestGivingUpWhileConnectingLeavesThePoolUsable) {
    // Accepts the TCP connection but never answers the TLS handshake.
    SilentTcpServer silent;
    const QUrl url(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.port()));
    http::RequestOptions options;
    // Shorter than the handshake limit of 400 ms, so the request gives up while its connection
    // attempt is still under way.
    options.timeout = 100ms;
    EXPECT_EQ(shapeOf(failureOf(url, options)).kind, Kind::receiveTimeout);
    // The abandoned attempt ends on its own time; the next request starts afresh.
    EXPECT_TRUE(spinUntil([&] { return adapter->pool().attemptsStarted() == 1; }));
    // 500 ms outlasts the rest of the first attempt. Without this wait the next request could join
    // the old attempt, and the count below would stay at 1.
    spinUntil([] { return false; }, 500ms);
    // No request timeout is set this time, so the pool's own handshake limit ends the attempt and
    // names the reason.
    EXPECT_EQ(shapeOf(failureOf(url)).text, QStringLiteral("TLS handshake timed out"));
    EXPECT_EQ(adapter->pool().attemptsStarted(), 2);
}

TEST_F(SubscriptionTransportTest, ConnectionFailuresFollowTheTable) {
    // The two differ in where they hang: against the stalled listener even the TCP connect does
    // not complete, while the silent server connects and then says nothing.
    StalledListener stalled;
    SilentTcpServer silent;
    H2TestServer server;
    server.route("/x", [](const H2TestRequest &) { return reply(200, "x"); });
    TestHttpProxy stalling, closing, refusing407, refusing2000, refusing201;
    stalling.setTunnelMode(TestHttpProxy::TunnelMode::stall);
    closing.setTunnelMode(TestHttpProxy::TunnelMode::close);
    refusing407.setTunnelMode(TestHttpProxy::TunnelMode::refuse, "HTTP/1.1 407 Proxy Authentication Required");
    // 2000 begins with 200, so a check of the first three digits alone would wrongly open the
    // tunnel.
    refusing2000.setTunnelMode(TestHttpProxy::TunnelMode::refuse, "HTTP/1.1 2000 OK");
    // Even another 2xx status does not open the tunnel.
    refusing201.setTunnelMode(TestHttpProxy::TunnelMode::refuse, "HTTP/1.1 201 Created");
    const QString timeoutText = englishTexts().networkTimeoutError();
    const QString connectionText = englishTexts().networkConnectionError();

    struct Row {
        const char *label;
        QString decision;
        QUrl url;
        Kind kind;
        QString cause;
        QString text;
        // What the user is shown. Several precise causes share one text, so it is checked apart
        // from the technical message.
        QString userText;
    };
    const QUrl stalledUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(stalled.port()));
    const QList<Row> rows = {
        {"server connect", QStringLiteral("DIRECT"), stalledUrl, Kind::connectionTimeout, QStringLiteral("socket"),
         QStringLiteral("Connection timed out"), timeoutText},
        {"proxy connect", proxyTo(stalled.port()), server.url("/x"), Kind::connectionTimeout, QStringLiteral("socket"),
         QStringLiteral("Connection timed out"), timeoutText},
        {"TLS handshake", QStringLiteral("DIRECT"), QUrl(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.port())),
         Kind::connectionTimeout, QStringLiteral("socket"), QStringLiteral("TLS handshake timed out"), timeoutText},
        {"proxy never answers", proxyTo(stalling.port()), server.url("/x"), Kind::connectionTimeout,
         QStringLiteral("socket"), QStringLiteral("Proxy tunnel timed out"), timeoutText},
        {"proxy answers 407", proxyTo(refusing407.port()), server.url("/x"), Kind::connectionError,
         QStringLiteral("socket"),
         QStringLiteral("Proxy refused the tunnel: HTTP/1.1 407 Proxy Authentication Required"), connectionText},
        {"proxy answers 2000", proxyTo(refusing2000.port()), server.url("/x"), Kind::connectionError,
         QStringLiteral("socket"), QStringLiteral("Proxy refused the tunnel: HTTP/1.1 2000 OK"), connectionText},
        {"proxy answers 201", proxyTo(refusing201.port()), server.url("/x"), Kind::connectionError,
         QStringLiteral("socket"), QStringLiteral("Proxy refused the tunnel: HTTP/1.1 201 Created"), connectionText},
        {"proxy closes", proxyTo(closing.port()), server.url("/x"), Kind::connectionError, QStringLiteral("socket"),
         QStringLiteral("Proxy closed the tunnel"), connectionText},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // Has to be set before the request, since the decision is read while the request starts.
        proxyDecision = row.decision;
        const std::exception_ptr failure = failureOf(row.url);
        const FailureShape shape = shapeOf(failure);
        EXPECT_EQ(shape.kind, row.kind);
        EXPECT_EQ(shape.cause, row.cause);
        EXPECT_EQ(shape.text, row.text);
        EXPECT_EQ(messageOf(failure), row.userText);
    }
    // None of these reached the server or fell back over HTTP/1.1.
    EXPECT_TRUE(server.requests().isEmpty());
    // Failed attempts leave no entry behind, so a later request cannot pick up a dead connection.
    EXPECT_TRUE(adapter->pool().keys().isEmpty());
}

TEST_F(SubscriptionTransportTest, ProxyAcceptingWithHttp10AndCredentialsOpensTheTunnel) {
    H2TestServer server;
    server.route("/x", [](const H2TestRequest &) { return reply(200, "tunnelled"); });
    TestHttpProxy proxy;
    // The password holds an @ and the user name a letter outside ASCII, which tests both the split
    // at the last @ and the encoding of the header.
    proxy.requireCredentials(QStringLiteral("us\u00e9r:p@ss"));
    // An HTTP/1.0 answer with free wording opens the tunnel: the status code decides, not the
    // version or the phrase.
    proxy.setTunnelMode(TestHttpProxy::TunnelMode::forward, "HTTP/1.0 200 Whatever you say");
    proxyDecision = QStringLiteral("PROXY us\u00e9r:p@ss@127.0.0.1:") + QString::number(proxy.port());
    EXPECT_EQ(get(server.url("/x")).text(), QStringLiteral("tunnelled"));
    // The Basic value is made from the UTF-8 bytes, so the accented letter counts as two bytes
    // before the base64 step.
    EXPECT_EQ(proxy.proxyAuthorizations().value(0), "Basic " + QStringLiteral("us\u00e9r:p@ss").toUtf8().toBase64());
}

TEST_F(SubscriptionTransportTest, RefusedCertificateFailsAsTlsWithoutFallback) {
    H2TestServer server;
    server.route("/x", [](const H2TestRequest &) { return reply(200, "x"); });
    // Takes effect at once, because the callback reads the field when it is asked.
    acceptBadCertificates = false;
    const std::exception_ptr failure = failureOf(server.url("/x"));
    const FailureShape shape = shapeOf(failure);
    EXPECT_EQ(shape.kind, Kind::connectionError);
    EXPECT_EQ(shape.cause, QStringLiteral("tls"));
    // Marks the certificate as the reason, as opposed to some other TLS failure.
    EXPECT_TRUE(shape.certificate);
    EXPECT_EQ(messageOf(failure), englishTexts().networkTlsError());
    // Asked once: the HTTP/1.1 transport never tried.
    EXPECT_EQ(certificateQuestions, 1);
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(SubscriptionTransportTest, BodyIsCheckedAgainstContentLength) {
    H2TestServer server;
    // Sends one content-length field per entry of lengths, whether or not they agree with the
    // body, so wrong and doubled values can be produced.
    auto route = [&](const QByteArray &path, QByteArray body, QList<QByteArray> lengths) {
        QList<std::pair<QByteArray, QByteArray>> headers;
        for (const QByteArray &length : lengths)
            headers.append({"content-length", length});
        server.route(path, [body, headers](const H2TestRequest &) { return reply(200, body, headers); });
    };
    route("/longer", QByteArray(12, 'a'), {"10"});
    route("/shorter", QByteArray(8, 'a'), {"10"});
    route("/exact", QByteArray(10, 'a'), {"10"});
    // The second value has blanks around it. Once trimmed, both say 10, and equal repeats are
    // accepted.
    route("/twice", QByteArray(10, 'a'), {"10", " 10 "});
    // One of the two values matches the body, but values that contradict each other are still
    // refused.
    route("/conflicting", QByteArray(10, 'a'), {"10", "11"});
    route("/unreadable", QByteArray(10, 'a'), {"ten"});
    route("/none", QByteArray(10, 'a'), {});
    // Also the text for lengths that conflict or cannot be read, not just for a body that is too
    // long: 12 bytes against a stated 10.
    const QString tooLong = QStringLiteral("Content-Length does not match the body");
    // A body that ends early, 8 bytes against a stated 10, is reported like a lost connection
    // although the connection itself stays open.
    const QString cutShort = QStringLiteral("Connection closed while receiving data");
    const QList<std::pair<const char *, QString>> rows = {
        {"/longer", tooLong},      {"/shorter", cutShort},   {"/exact", {}}, {"/twice", {}},
        {"/conflicting", tooLong}, {"/unreadable", tooLong}, {"/none", {}},
    };
    for (const auto &[path, text] : rows) {
        SCOPED_TRACE(path);
        const QUrl url = server.url(QString::fromLatin1(path));
        // An empty text marks a row that has to succeed with the full ten bytes.
        if (text.isEmpty()) {
            EXPECT_EQ(get(url).body, QByteArray(10, 'a'));
            continue;
        }
        const FailureShape shape = shapeOf(failureOf(url));
        EXPECT_EQ(shape.kind, Kind::connectionError);
        EXPECT_EQ(shape.cause, QStringLiteral("protocol"));
        EXPECT_EQ(shape.text, text);
    }
    // Stream failures leave the connection in use.
    EXPECT_EQ(server.connections(), 1);
}

TEST_F(SubscriptionTransportTest, GzipIsUndoneOnlyForASingleGzipEncoding) {
    H2TestServer server;
    // 18 bytes repeated 200 times make 3600, which packs to a clearly different size, so a mix-up
    // of the two forms would show.
    const QByteArray plain = QByteArray("subscription body ").repeated(200);
    const QByteArray packed = gzipOf(plain);
    // The encoding name is matched without regard to case or to the blanks around it.
    server.route("/gzip", [&](const H2TestRequest &) {
        return reply(200, packed,
                     {{"content-encoding", " GZip "}, {"content-length", QByteArray::number(packed.size())}});
    });
    server.route("/two", [&](const H2TestRequest &) {
        return reply(200, packed, {{"content-encoding", "gzip"}, {"content-encoding", "br"}});
    });
    const http::HttpResponse decoded = get(server.url("/gzip"));
    EXPECT_EQ(decoded.body, plain);
    // Both fields described the packed body, so they are removed once it is unpacked; the old
    // length would contradict the new body.
    EXPECT_FALSE(decoded.headers.contains(QStringLiteral("content-encoding")));
    EXPECT_FALSE(decoded.headers.contains(QStringLiteral("content-length")));
    // With a second encoding named, the body is passed on still packed, and the headers stay so
    // that the caller can tell.
    const http::HttpResponse kept = get(server.url("/two"));
    EXPECT_EQ(kept.body, packed);
    EXPECT_EQ(kept.headers.values(QStringLiteral("content-encoding")).size(), 2);
}

TEST_F(SubscriptionTransportTest, PeerInputIsBounded) {
    H2TestServer server;
    // Every field is tiny, so it is the sum of 300 that goes over the limit and not a single long
    // value.
    server.route("/headers", [](const H2TestRequest &) {
        H2TestReply r = reply(200, "x");
        for (int i = 0; i < 300; ++i)
            r.headers.append({"x-h" + QByteArray::number(i), "v"});
        return r;
    });
    server.route("/badheader", [](const H2TestRequest &) { return reply(200, "x", {{"x-bad", "a\r\nb"}}); });
    // More than the stream and connection windows: read as it drains.
    const QByteArray big(12 * 1024 * 1024, 'b');
    server.route("/big", [&](const H2TestRequest &) { return reply(200, big); });
    server.route("/reset", [](const H2TestRequest &) {
        H2TestReply r = reply(200, "part");
        r.resetAfterBody = true;
        return r;
    });
    server.route("/cut", [](const H2TestRequest &) {
        // Promises 100 bytes but sends 4 before the connection closes, so the client cannot take
        // the short body for a complete one.
        H2TestReply r = reply(200, "part", {{"content-length", "100"}});
        r.closeAfterBody = true;
        return r;
    });

    EXPECT_EQ(shapeOf(failureOf(server.url("/headers"))).text, QStringLiteral("HTTP/2 header block too large"));
    EXPECT_EQ(shapeOf(failureOf(server.url("/badheader"))).text,
              QStringLiteral("HTTP/2 answer with an invalid header field"));
    EXPECT_EQ(get(server.url("/big")).body.size(), big.size());
    const FailureShape reset = shapeOf(failureOf(server.url("/reset")));
    EXPECT_EQ(reset.kind, Kind::connectionError);
    EXPECT_TRUE(reset.text.startsWith(QStringLiteral("HTTP/2 stream reset by the server"))) << reset.text.toStdString();
    // The refused headers, the large body and the reset all stayed on one connection: a failing
    // stream does not take the others down with it.
    EXPECT_EQ(server.connections(), 1);

    // Answers dropped unread (a refused status) give their flow-control
    // window back: more of them than the connection's window, then a body
    // larger than it, all on one connection.
    server.route("/refused", [](const H2TestRequest &) { return reply(404, QByteArray(900 * 1024, 'n')); });
    // Twelve bodies of 900 KiB come to about 10.5 MiB. If unread bytes were not credited back, the
    // connection window would run dry and a later request would stall.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(shapeOf(failureOf(server.url("/refused"))).kind, Kind::badResponse);
    EXPECT_EQ(get(server.url("/big")).body.size(), big.size());
    EXPECT_EQ(server.connections(), 1);

    // A connection that breaks leaves the pool; the next request connects again.
    const FailureShape cut = shapeOf(failureOf(server.url("/cut")));
    EXPECT_EQ(cut.kind, Kind::connectionError);
    EXPECT_EQ(cut.text, QStringLiteral("Connection closed while receiving data"));
    // The pool may notice the break slightly after the request fails, so this waits; asking sooner
    // could meet the dying connection.
    EXPECT_TRUE(spinUntil([&] { return adapter->pool().keys().isEmpty(); }));
    EXPECT_EQ(get(server.url("/big")).body.size(), big.size());
    // Exactly one new connection was made, the one that replaced the broken connection.
    EXPECT_EQ(server.connections(), 2);
}

} // namespace
} // namespace veltrin::test

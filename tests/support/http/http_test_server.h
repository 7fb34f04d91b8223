#pragma once

// Loopback HTTP and HTTPS servers and an HTTP proxy for the HTTP layer's
// tests, on the test's own event loop. The HTTPS server uses a self-signed
// certificate for "localhost" and 127.0.0.1 that openssl makes at test time
// (nothing is committed). Handlers describe each answer: fixed bodies,
// bodies streamed in chunks with delays (slow bodies), generated bodies of
// any size (oversize), answers without a length, or a connection closed
// early.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <optional>

class QTcpSocket;

namespace veltrin::test {

struct TestRequest {
    QByteArray method;
    QByteArray target; // as on the request line
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    std::optional<QByteArray> header(const QByteArray &name) const;
    QByteArray path() const; // the target without the query
};

struct TestReply {
    int status = 200;
    QByteArray reason = "OK";
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Send the body in pieces of this size, `chunkDelayMs` apart (slow body).
    int chunkSize = 0;
    int chunkDelayMs = 0;
    // A generated body of this many bytes ("a"), streamed as the socket drains.
    qint64 generatedBytes = -1;
    // Announce this length instead of the real one; -2 announces none and
    // closes the connection after the body.
    qint64 announcedLength = -1;
    // Wait this long before the head.
    int headDelayMs = 0;

    static TestReply text(int status, const QByteArray &body, QList<std::pair<QByteArray, QByteArray>> headers = {});
    static TestReply redirect(int status, const QByteArray &location);
};

using TestHandler = std::function<TestReply(const TestRequest &)>;

// The self-signed certificate and key (made once per process).
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};
const TestCertificate &testCertificate();

class TestHttpServer : public QTcpServer {
public:
    explicit TestHttpServer(bool tls = false);
    ~TestHttpServer() override;

    // The application protocols a TLS server selects (ALPN); none by default.
    void setApplicationProtocols(QList<QByteArray> protocols) { protocols_ = std::move(protocols); }

    // Handler for a path (without query); unknown paths answer 404.
    void route(const QByteArray &path, TestHandler handler);
    quint16 port() const { return serverPort(); }
    // "http(s)://<host>:<port><path>", host 127.0.0.1 unless named.
    QUrl url(const QString &pathAndQuery, const QString &host = QStringLiteral("127.0.0.1")) const;
    const QList<TestRequest> &requests() const { return requests_; }
    QList<TestRequest> requestsTo(const QByteArray &path) const;
    int connections() const { return connections_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const TestRequest &request);

    bool tls_;
    QList<QByteArray> protocols_;
    QMap<QByteArray, TestHandler> routes_;
    QList<TestRequest> requests_;
    int connections_ = 0;
};

// An HTTP proxy on loopback: CONNECT tunnels and proxy-form requests,
// forwarding to the named target. With credentials set, a request without
// the matching "Proxy-Authorization: Basic" gets 407.
class TestHttpProxy : public QTcpServer {
public:
    TestHttpProxy();
    ~TestHttpProxy() override;

    void requireCredentials(const QString &userColonPassword) { credentials_ = userColonPassword; }
    // How CONNECT is answered: forwarded with `statusLine` once the target
    // answers, refused with `statusLine`, never answered, or the connection
    // closed without a word.
    enum class TunnelMode { forward, refuse, stall, close };
    void setTunnelMode(TunnelMode mode, QByteArray statusLine = "HTTP/1.1 200 Connection established") {
        tunnelMode_ = mode;
        statusLine_ = std::move(statusLine);
    }
    quint16 port() const { return serverPort(); }
    // Request lines seen ("CONNECT localhost:443 HTTP/1.1", "GET http://...").
    const QStringList &requestLines() const { return lines_; }
    const QList<QByteArray> &proxyAuthorizations() const { return authorizations_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    std::optional<QString> credentials_;
    TunnelMode tunnelMode_ = TunnelMode::forward;
    QByteArray statusLine_ = "HTTP/1.1 200 Connection established";
    QStringList lines_;
    QList<QByteArray> authorizations_;
};

// A port on loopback where nothing listens.
quint16 closedLoopbackPort();

} // namespace veltrin::test

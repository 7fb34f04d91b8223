#pragma once

// An HTTP/2 server on loopback (nghttp2 framing over TLS with the test's
// self-signed certificate) for the subscription transport's tests. It
// selects the application protocols it is given ("h2" by default; set
// others to make it refuse HTTP/2), counts connections and keeps every
// request with its pseudo-headers. Handlers describe each answer: fixed
// bodies with any headers (several values of one name, lengths that do not
// match), a delayed head, a stream reset or the connection closed after
// the head, oversized header blocks.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QUrl>
#include <functional>
#include <optional>
#include <thread>

namespace veltrin::test {

struct H2TestRequest {
    QList<std::pair<QByteArray, QByteArray>> headers; // pseudo-headers first, as received
    int connection = 0;                               // the server's number of the connection

    std::optional<QByteArray> header(const QByteArray &name) const;
    QByteArray path() const; // ":path" without the query
};

struct H2TestReply {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Wait this long before the head.
    int headDelayMs = 0;
    // After the head (and the body, when any): reset the stream, or close
    // the whole connection without ending the stream.
    bool resetAfterBody = false;
    bool closeAfterBody = false;
};

using H2TestHandler = std::function<H2TestReply(const H2TestRequest &)>;

class H2TestServer : public QTcpServer {
public:
    explicit H2TestServer(QList<QByteArray> applicationProtocols = {QByteArrayLiteral("h2")});
    ~H2TestServer() override;

    void route(const QByteArray &path, H2TestHandler handler);
    quint16 port() const { return serverPort(); }
    // "https://<host>:<port><path>", host 127.0.0.1 unless named.
    QUrl url(const QString &pathAndQuery, const QString &host = QStringLiteral("127.0.0.1")) const;
    const QList<H2TestRequest> &requests() const { return requests_; }
    // Connections accepted, and those whose TLS handshake completed.
    int connections() const { return connections_; }
    int openConnections() const { return open_; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend struct H2TestSession;
    QList<QByteArray> protocols_;
    QMap<QByteArray, H2TestHandler> routes_;
    QList<H2TestRequest> requests_;
    int connections_ = 0;
    int open_ = 0;
};

// A TCP server that accepts and never says a word (a TLS handshake that
// never ends).
class SilentTcpServer : public QTcpServer {
public:
    SilentTcpServer();
    quint16 port() const { return serverPort(); }

protected:
    void incomingConnection(qintptr descriptor) override;
};

// A TLS server (OpenSSL, its own thread) that accepts none of the
// application protocols a client offers: it ends every handshake with the
// "no_application_protocol" alert.
class NoProtocolTlsServer {
public:
    NoProtocolTlsServer();
    ~NoProtocolTlsServer();
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

// A loopback port whose accept queue is full: a TCP connect to it does not
// complete (the kernel drops the handshake) until the object goes.
class StalledListener {
public:
    StalledListener();
    ~StalledListener();
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    QList<int> fillers_;
    quint16 port_ = 0;
};

} // namespace veltrin::test

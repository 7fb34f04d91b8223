/*
 * Runs a scripted HTTP/1.1 server, plain or TLS, and a recording HTTP proxy, both on loopback and
 * driven by the Qt event loop. On the server, serve() collects bytes per connection, takeRequest()
 * cuts complete requests from them, and handle() records each one, calls its route's handler and
 * writes the reply whole, in timed pieces or as generated data. The proxy parses a request head,
 * checks credentials, then connects upstream and relays raw bytes both ways. testCertificate()
 * makes one certificate per process for the TLS servers to share.
 */
#include "http_test_server.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace veltrin::test {

// Ignores case, as HTTP/1.1 field names require, and returns the first match when a name is
// repeated.
std::optional<QByteArray> TestRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// The target "/a?b=1" gives "/a", the form in which routes are looked up.
QByteArray TestRequest::path() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

// The reason phrase is "OK" for 200 and the placeholder "Status" for any other code.
TestReply TestReply::text(int status, const QByteArray &body, QList<std::pair<QByteArray, QByteArray>> headers) {
    TestReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Status";
    reply.body = body;
    reply.headers = std::move(headers);
    return reply;
}

// The location is sent exactly as given, so a test can use relative or malformed targets.
TestReply TestReply::redirect(int status, const QByteArray &location) {
    TestReply reply;
    reply.status = status;
    reply.reason = "Redirect";
    reply.headers = {{"Location", location}};
    return reply;
}

// The function-local static is built on the first call, which blocks while openssl runs, and later
// calls return the same object. If building throws, the static stays unset and the next call tries
// again.
const TestCertificate &testCertificate() {
    static const TestCertificate made = [] {
        // The directory and both files vanish when the lambda returns, so certificate and key are
        // read into memory before that.
        QTemporaryDir dir;
        if (!dir.isValid())
            throw std::runtime_error("no temporary directory for the test certificate");
        const QString key = dir.filePath(QStringLiteral("key.pem"));
        const QString cert = dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=localhost/O=Orbelith Test CA"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            throw std::runtime_error("openssl could not make the test certificate: " +
                                     openssl.readAllStandardError().toStdString());
        QFile k(key), c(cert);
        if (!k.open(QIODevice::ReadOnly) || !c.open(QIODevice::ReadOnly))
            throw std::runtime_error("test certificate files missing");
        // The key algorithm passed to QSslKey has to match the "ec" key requested above, or the
        // key comes out null.
        TestCertificate out{QSslCertificate(c.readAll(), QSsl::Pem), QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem)};
        if (out.certificate.isNull() || out.key.isNull())
            throw std::runtime_error("test certificate unreadable");
        return out;
    }();
    return made;
}

namespace {

// Reads one request (head and a Content-Length body) from the buffer.
std::optional<TestRequest> takeRequest(QByteArray &buffer) {
    // The buffer is left untouched until a whole request is present, so a partial one is simply
    // parsed again from the start when more bytes arrive.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    TestRequest request;
    // value() yields an empty string for a missing part, so a malformed request line gives empty
    // fields instead of an out-of-range access.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qint64 length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at '\n' leaves a '\r' on the line, which trimmed() removes.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed(), value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            length = value.toLongLong();
    }
    // The 4 is the blank-line separator. With the head ending at offset 50 and a Content-Length of
    // 10, the request is complete at 64 bytes. A missing or non-numeric length counts as 0.
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(end + 4, length);
    // Removes just this request; bytes of a following one stay for the next call.
    buffer.remove(0, end + 4 + length);
    return request;
}

// Streams `total` bytes of "a" into the socket as it drains.
void streamGenerated(QPointer<QTcpSocket> socket, qint64 total, bool closeAfter) {
    // The remaining count is shared between calls of pump, which runs once directly and then after
    // each bytesWritten signal. The connection owns pump, so both are freed with the socket.
    auto left = std::make_shared<qint64>(total);
    auto pump = std::make_shared<std::function<void()>>();
    *pump = [socket, left, closeAfter] {
        if (!socket)
            return;
        // Limits the memory used for large totals: writing pauses at 4 MiB of unsent data and
        // resumes as the socket drains. A total of 300000 goes out as pieces of 262144 and 37856
        // bytes.
        while (*left > 0 && socket->bytesToWrite() < 4 * 1024 * 1024) {
            const qint64 n = std::min<qint64>(*left, 256 * 1024);
            socket->write(QByteArray(n, 'a'));
            *left -= n;
        }
        // After the last byte the count becomes -1, so later bytesWritten signals do not close the
        // socket again. disconnectFromHost() still sends what is buffered.
        if (*left == 0 && closeAfter) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [pump] { (*pump)(); });
    (*pump)();
}

} // namespace

TestHttpServer::TestHttpServer(bool tls) : tls_(tls) {
    if (tls_)
        testCertificate();
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("test server cannot listen");
}

TestHttpServer::~TestHttpServer() = default;

// Routing a path a second time replaces its handler.
void TestHttpServer::route(const QByteArray &path, TestHandler handler) { routes_.insert(path, std::move(handler)); }

QUrl TestHttpServer::url(const QString &pathAndQuery, const QString &host) const {
    return QUrl((tls_ ? QStringLiteral("https://") : QStringLiteral("http://")) + host + QLatin1Char(':') +
                QString::number(port()) + pathAndQuery);
}

// Returns copies in order of arrival, matched on the path alone, so differing queries are all
// included.
QList<TestRequest> TestHttpServer::requestsTo(const QByteArray &path) const {
    QList<TestRequest> out;
    for (const TestRequest &r : requests_)
        if (r.path() == path)
            out.append(r);
    return out;
}

void TestHttpServer::incomingConnection(qintptr descriptor) {
    // Counts the attempt even if the descriptor then proves unusable or the TLS handshake fails.
    ++connections_;
    if (tls_) {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(testCertificate().certificate);
        socket->setPrivateKey(testCertificate().key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        // Without protocols_ the server takes no part in ALPN. The configuration is read back
        // after the certificate, key and verify mode are set, so replacing it keeps them.
        if (!protocols_.isEmpty()) {
            QSslConfiguration configuration = socket->sslConfiguration();
            configuration.setAllowedNextProtocols(protocols_);
            socket->setSslConfiguration(configuration);
        }
        QObject::connect(socket, &QSslSocket::sslErrors, socket,
                         [socket](const QList<QSslError> &) { socket->ignoreSslErrors(); });
        // The handlers are connected before encryption starts, so a handshake that fails still
        // reaches the disconnected handler and frees the socket.
        serve(socket);
        socket->startServerEncryption();
    } else {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        serve(socket);
    }
}

void TestHttpServer::serve(QTcpSocket *socket) {
    // Holds one connection's unparsed bytes between readyRead signals; the lambda's copy of the
    // pointer keeps it alive.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // One read may bring several requests, or only part of one, so requests are taken until
        // none is complete.
        while (std::optional<TestRequest> request = takeRequest(*buffer))
            handle(socket, *request);
    });
}

// The handler runs at once, and only the sending waits for headDelayMs. The lambda copies the
// reply because it can run after this method has returned.
void TestHttpServer::handle(QTcpSocket *socket, const TestRequest &request) {
    requests_.append(request);
    const auto route = routes_.find(request.path());
    const TestReply reply = route == routes_.end() ? TestReply::text(404, "not found") : (*route)(request);
    QPointer<QTcpSocket> guarded(socket);
    auto send = [guarded, reply] {
        if (!guarded)
            return;
        // A generatedBytes of 0 or more replaces the body, even when a body is set.
        const qint64 real = reply.generatedBytes >= 0 ? reply.generatedBytes : reply.body.size();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reply.reason + "\r\n";
        for (const auto &[name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        // The value -2 omits Content-Length, and the end of the connection marks the end of the
        // body. A value of 0 or more is announced as it stands, true or not; other negative values
        // announce the real size.
        const bool closeAfter = reply.announcedLength == -2;
        if (!closeAfter)
            head += "Content-Length: " + QByteArray::number(reply.announcedLength >= 0 ? reply.announcedLength : real) +
                    "\r\n";
        else
            head += "Connection: close\r\n";
        head += "\r\n";
        guarded->write(head);
        if (reply.generatedBytes >= 0) {
            streamGenerated(guarded, reply.generatedBytes, closeAfter);
            return;
        }
        // Sends the body in pieces, the first after one full delay. With 10 bytes and a chunkSize
        // of 4 the ticks write 4, 4 and 2 bytes, and the timer stops at offset 12. Here only -2
        // closes the connection, so an overstated length leaves the client waiting.
        if (reply.chunkSize > 0) {
            auto offset = std::make_shared<qsizetype>(0);
            // Belongs to the socket, so it dies with it and cannot fire on a deleted one.
            auto timer = new QTimer(guarded);
            QObject::connect(timer, &QTimer::timeout, guarded, [guarded, reply, offset, timer, closeAfter] {
                guarded->write(reply.body.mid(*offset, reply.chunkSize));
                *offset += reply.chunkSize;
                if (*offset >= reply.body.size()) {
                    timer->stop();
                    if (closeAfter)
                        guarded->disconnectFromHost();
                }
            });
            timer->start(reply.chunkDelayMs);
            return;
        }
        guarded->write(reply.body);
        // When more is announced than sent, closing shows the client a truncated body: announcing
        // 10 for 5 real bytes ends the connection 5 bytes short.
        if (closeAfter || (reply.announcedLength >= 0 && reply.announcedLength > real))
            guarded->disconnectFromHost();
    };
    if (reply.headDelayMs > 0)
        QTimer::singleShot(reply.headDelayMs, socket, send);
    else
        send();
}

TestHttpProxy::TestHttpProxy() {
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("test proxy cannot listen");
}

TestHttpProxy::~TestHttpProxy() = default;

void TestHttpProxy::incomingConnection(qintptr descriptor) {
    auto *client = new QTcpSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    // A shared holder, because the upstream socket is created later than these lambdas. The
    // QPointer inside turns null when that socket is destroyed.
    auto upstream = std::make_shared<QPointer<QTcpSocket>>();
    QObject::connect(client, &QTcpSocket::disconnected, client, [client, upstream] {
        if (*upstream)
            (*upstream)->disconnectFromHost();
        client->deleteLater();
    });
    QObject::connect(client, &QIODevice::readyRead, client, [this, client, buffer, upstream] {
        buffer->append(client->readAll());
        // Once an upstream exists, the bytes are relayed without parsing, so nothing more from
        // this connection is recorded in lines_ or authorizations_.
        if (*upstream) {
            (*upstream)->write(*buffer);
            buffer->clear();
            return;
        }
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        const QByteArray requestLine = lines.value(0).trimmed();
        lines_.append(QString::fromLatin1(requestLine));
        QByteArray authorization;
        QByteArray rest;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            // The proxy's own header fields are kept out of what the origin receives; the
            // credentials are set aside for the check below.
            if (line.toLower().startsWith("proxy-authorization:"))
                authorization = line.mid(line.indexOf(':') + 1).trimmed();
            else if (!line.toLower().startsWith("proxy-connection:"))
                rest += line + "\r\n";
        }
        // Added even when empty, so that entries in authorizations_ and lines_ share the same
        // index.
        authorizations_.append(authorization);
        if (credentials_ && authorization != "Basic " + credentials_->toUtf8().toBase64()) {
            client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
                          "Content-Length: 0\r\n\r\n");
            // Only the head is removed and the connection stays open, so the client can repeat the
            // request with credentials on it.
            buffer->remove(0, end + 4);
            return;
        }
        const QList<QByteArray> parts = requestLine.split(' ');
        const bool tunnel = parts.value(0) == "CONNECT";
        // Applies to CONNECT alone. Beyond refusing with statusLine_ or closing, any remaining
        // mode writes nothing and leaves the client waiting for an answer.
        if (tunnel && tunnelMode_ != TunnelMode::forward) {
            buffer->clear();
            if (tunnelMode_ == TunnelMode::refuse)
                client->write(statusLine_ + "\r\nContent-Length: 0\r\n\r\n");
            else if (tunnelMode_ == TunnelMode::close)
                client->disconnectFromHost();
            return;
        }
        // Copied now, so changing statusLine_ while the upstream connects does not affect this
        // tunnel.
        const QByteArray acceptLine = statusLine_;
        // CONNECT names a bare "host:port"; the leading "//" makes QUrl read it as host and port
        // instead of scheme and path.
        QUrl target = tunnel ? QUrl(QStringLiteral("//") + QString::fromLatin1(parts.value(1)))
                             : QUrl(QString::fromLatin1(parts.value(1)));
        QByteArray forward;
        if (!tunnel) {
            QByteArray path = target.path(QUrl::FullyEncoded).toLatin1();
            if (path.isEmpty())
                path = "/";
            if (target.hasQuery())
                path += "?" + target.query(QUrl::FullyEncoded).toLatin1();
            forward =
                parts.value(0) + ' ' + path + ' ' + parts.value(2) + "\r\n" + rest + "\r\n" + buffer->mid(end + 4);
        }
        buffer->clear();
        // A child of the client socket, so it cannot outlive it.
        auto *server = new QTcpSocket(client);
        *upstream = server;
        // A tunnel is confirmed only once the upstream is connected; a plain request is sent on at
        // that moment and the client hears nothing from the proxy itself.
        QObject::connect(server, &QTcpSocket::connected, client, [client, server, tunnel, forward, acceptLine] {
            if (tunnel)
                client->write(acceptLine + "\r\n\r\n");
            else
                server->write(forward);
        });
        QObject::connect(server, &QIODevice::readyRead, client, [client, server] { client->write(server->readAll()); });
        QObject::connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        QObject::connect(server, &QTcpSocket::errorOccurred, client, [client, tunnel](QAbstractSocket::SocketError) {
            if (tunnel)
                client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            client->disconnectFromHost();
        });
        // The test servers listen on IPv4 loopback only, whereas "localhost" may resolve to the
        // IPv6 address first.
        const QString host = target.host() == QStringLiteral("localhost") ? QStringLiteral("127.0.0.1") : target.host();
        server->connectToHost(host, quint16(target.port(tunnel ? 443 : 80)));
    });
}

// Lets the kernel choose a free port and releases it again, so connecting to it is normally
// refused. Nothing reserves the port afterwards, so use it soon.
quint16 closedLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace veltrin::test

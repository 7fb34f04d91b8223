/*
 * Serves scripted HTTP/2 answers over TLS on loopback, and offers listeners that fail a client
 * earlier: by silence, by refusing its application protocols, or by never completing the TCP
 * connect. An accepted descriptor becomes a QSslSocket, and a handshake that agrees on h2 hands it
 * to an H2TestSession. The session feeds socket bytes to nghttp2, whose callbacks gather one
 * request per stream; a finished request goes through answer() and sendReply(), and flush() moves
 * queued frames back to the socket. Sessions append to the server's requests_ and read its
 * routes_, so handlers run on the event loop and must not block it.
 */
#include "tests/support/http/h2_test_server.h"

#include "tests/support/http/http_test_server.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <nghttp2/nghttp2.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrin::test {

// Compares names byte for byte, which suits HTTP/2 because its field names travel in lower case:
// "accept" finds a field that "Accept" would miss. When a name occurs several times the first
// value wins; read headers directly to see the others.
std::optional<QByteArray> H2TestRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers)
        if (key == name)
            return value;
    return std::nullopt;
}

// Turns "/sub?id=7" into "/sub". A request without ":path" gives an empty path, which answer()
// then looks up like any other.
QByteArray H2TestRequest::path() const {
    const QByteArray full = header(":path").value_or(QByteArray());
    const qsizetype q = full.indexOf('?');
    return q < 0 ? full : full.left(q);
}

// One HTTP/2 connection of the server.
struct H2TestSession : QObject {
    // Lives from the start of a request's headers until nghttp2 closes the stream. The reply is
    // stored here because nghttp2 pulls the body from it after sendReply() has submitted the head.
    struct Stream {
        H2TestRequest request;
        H2TestReply reply;
        // Offset into reply.body of the next byte to hand to nghttp2.
        qsizetype sent = 0;
    };

    H2TestServer *server;
    QPointer<QSslSocket> socket;
    nghttp2_session *session = nullptr;
    QMap<int32_t, Stream> streams;
    int number = 0;

    // Becomes a child of the socket, so it is destroyed along with it and nobody else has to
    // delete it.
    H2TestSession(H2TestServer *owner, QSslSocket *s, int n) : server(owner), socket(s), number(n) {
        setParent(s);
        nghttp2_session_callbacks *callbacks = nullptr;
        nghttp2_session_callbacks_new(&callbacks);
        nghttp2_session_callbacks_set_on_begin_headers_callback(
            callbacks, [](nghttp2_session *, const nghttp2_frame *frame, void *user) -> int {
                auto *self = static_cast<H2TestSession *>(user);
                // Only a header block that opens a request creates a stream record. Trailers
                // arrive with another category and join the record that already exists.
                if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
                    self->streams[frame->hd.stream_id].request.connection = self->number;
                return 0;
            });
        nghttp2_session_callbacks_set_on_header_callback(
            callbacks,
            [](nghttp2_session *, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength,
               const uint8_t *value, size_t valueLength, uint8_t, void *user) -> int {
                auto *self = static_cast<H2TestSession *>(user);
                if (auto it = self->streams.find(frame->hd.stream_id); it != self->streams.end())
                    it->request.headers.append(
                        {QByteArray(reinterpret_cast<const char *>(name), qsizetype(nameLength)),
                         QByteArray(reinterpret_cast<const char *>(value), qsizetype(valueLength))});
                return 0;
            });
        nghttp2_session_callbacks_set_on_frame_recv_callback(
            callbacks, [](nghttp2_session *, const nghttp2_frame *frame, void *user) -> int {
                auto *self = static_cast<H2TestSession *>(user);
                // END_STREAM marks a complete request, on HEADERS when there is no body and on
                // DATA when there is one. The body's bytes are not kept, since no callback for
                // data chunks is registered.
                if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                    (frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
                    self->answer(frame->hd.stream_id);
                return 0;
            });
        nghttp2_session_callbacks_set_on_stream_close_callback(
            callbacks, [](nghttp2_session *, int32_t id, uint32_t, void *user) -> int {
                // A delayed reply may still be pending at this point; sendReply() looks the stream
                // up again and gives up when the record is gone.
                static_cast<H2TestSession *>(user)->streams.remove(id);
                return 0;
            });
        nghttp2_option *option = nullptr;
        nghttp2_option_new(&option);
        // Turns off nghttp2's enforcement of HTTP messaging rules, so it does not reject a stream
        // for unusual header fields or body lengths.
        nghttp2_option_set_no_http_messaging(option, 1);
        nghttp2_session_server_new2(&session, callbacks, this, option);
        // nghttp2 copies the options and the callback table when it creates the session, so both
        // can be released right away.
        nghttp2_option_del(option);
        nghttp2_session_callbacks_del(callbacks);
        const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
        nghttp2_submit_settings(session, NGHTTP2_FLAG_NONE, settings, 1);
        connect(s, &QIODevice::readyRead, this, [this] { receive(); });
        // Submitting settings only queues the frame. This sends it without waiting for the client,
        // as the server's side of the HTTP/2 preface.
        flush();
    }

    ~H2TestSession() override { nghttp2_session_del(session); }

    void receive() {
        if (!socket)
            return;
        const QByteArray bytes = socket->readAll();
        // A negative result is a fatal session error after which nghttp2 cannot go on, so the
        // connection is dropped.
        if (nghttp2_session_mem_recv(session, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                     size_t(bytes.size())) < 0) {
            socket->abort();
            return;
        }
        // Reading can queue frames as well, such as the acknowledgement of the client's SETTINGS.
        flush();
    }

    void flush() {
        while (socket) {
            const uint8_t *data = nullptr;
            // The returned pointer is valid only until the next call into the session; write()
            // takes the bytes before the loop comes round. Zero means nothing is left to send, a
            // negative value is an error, and both end the loop.
            const ssize_t n = nghttp2_session_mem_send(session, &data);
            if (n <= 0)
                break;
            socket->write(reinterpret_cast<const char *>(data), n);
        }
    }

    // Finds the handler by path, stores its reply in the stream and sends it, at once or after
    // headDelayMs. The handler itself runs immediately; just the sending is delayed.
    void answer(int32_t id) {
        auto it = streams.find(id);
        if (it == streams.end())
            return;
        // Recorded before the route lookup, so requests answered with 404 appear in requests()
        // too.
        server->requests_.append(it->request);
        const auto route = server->routes_.find(it->request.path());
        H2TestReply reply;
        if (route == server->routes_.end()) {
            reply.status = 404;
            reply.body = "not found";
        } else {
            reply = (*route)(it->request);
        }
        it->reply = reply;
        QPointer<H2TestSession> self(this);
        auto send = [self, id] {
            if (self)
                self->sendReply(id);
        };
        if (reply.headDelayMs > 0)
            QTimer::singleShot(reply.headDelayMs, this, send);
        else
            send();
    }

    // Submits the head and, when needed, a provider from which nghttp2 pulls the body piece by
    // piece as flow control allows.
    void sendReply(int32_t id) {
        auto it = streams.find(id);
        if (it == streams.end() || !socket)
            return;
        const H2TestReply &reply = it->reply;
        // Owns the text of the status number. The nghttp2_nv entries hold bare pointers, so the
        // bytes must stay alive until nghttp2_submit_response() copies them.
        QList<QByteArray> storage;
        storage.append(QByteArray::number(reply.status));
        std::vector<nghttp2_nv> nva;
        auto add = [&](const QByteArray &name, const QByteArray &value) {
            nva.push_back({reinterpret_cast<uint8_t *>(const_cast<char *>(name.constData())),
                           reinterpret_cast<uint8_t *>(const_cast<char *>(value.constData())), size_t(name.size()),
                           size_t(value.size()), NGHTTP2_NV_FLAG_NONE});
        };
        static const QByteArray statusName = ":status";
        add(statusName, storage.first());
        // Fields go out in the given order with repeats kept, and a content-length is neither
        // added nor corrected.
        for (const auto &[name, value] : reply.headers)
            add(name, value);
        const bool keepOpen = reply.resetAfterBody || reply.closeAfterBody;
        nghttp2_data_provider provider{};
        provider.read_callback = [](nghttp2_session *, int32_t streamId, uint8_t *buffer, size_t length,
                                    uint32_t *flags, nghttp2_data_source *, void *user) -> ssize_t {
            auto *self = static_cast<H2TestSession *>(user);
            auto found = self->streams.find(streamId);
            if (found == self->streams.end()) {
                *flags |= NGHTTP2_DATA_FLAG_EOF;
                return 0;
            }
            const QByteArray &body = found->reply.body;
            // Copies what is left or what fits, whichever is smaller. With a body of 40000 bytes
            // and a length of 16384 the calls yield 16384, 16384 and 7232, and the last one
            // reaches the end of the body.
            const qsizetype n = std::min<qsizetype>(body.size() - found->sent, qsizetype(length));
            memcpy(buffer, body.constData() + found->sent, size_t(n));
            found->sent += n;
            if (found->sent >= body.size()) {
                if (found->reply.resetAfterBody || found->reply.closeAfterBody) {
                    const bool close = found->reply.closeAfterBody;
                    // abort() throws away unsent data, so the pause gives the head and body time
                    // to reach the client first. If both flags are set, closing the connection
                    // wins over resetting the stream. The session as context cancels the timer
                    // when it is destroyed.
                    QTimer::singleShot(50, self, [self, streamId, close] {
                        if (close) {
                            if (self->socket)
                                self->socket->abort();
                            return;
                        }
                        nghttp2_submit_rst_stream(self->session, NGHTTP2_FLAG_NONE, streamId, NGHTTP2_INTERNAL_ERROR);
                        self->flush();
                    });
                    // Deferring leaves the stream open with no end flag, so the client keeps
                    // waiting until the timer acts.
                    if (n == 0)
                        return NGHTTP2_ERR_DEFERRED;
                    return ssize_t(n);
                }
                *flags |= NGHTTP2_DATA_FLAG_EOF;
            }
            return ssize_t(n);
        };
        // Without a provider nghttp2 ends the stream with the head. An empty body therefore still
        // needs one when the stream has to stay open for a later reset or close.
        const bool withBody = !reply.body.isEmpty() || keepOpen;
        nghttp2_submit_response(session, id, nva.data(), nva.size(), withBody ? &provider : nullptr);
        flush();
    }
};

H2TestServer::H2TestServer(QList<QByteArray> applicationProtocols) : protocols_(std::move(applicationProtocols)) {
    // Makes the shared certificate now, so that the slow openssl run and any exception from it
    // happen here and not while a connection is being accepted.
    testCertificate();
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("HTTP/2 test server cannot listen");
}

H2TestServer::~H2TestServer() = default;

void H2TestServer::route(const QByteArray &path, H2TestHandler handler) { routes_.insert(path, std::move(handler)); }

QUrl H2TestServer::url(const QString &pathAndQuery, const QString &host) const {
    return QUrl(QStringLiteral("https://") + host + QLatin1Char(':') + QString::number(port()) + pathAndQuery);
}

void H2TestServer::incomingConnection(qintptr descriptor) {
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // Counted before the handshake, while open_ rises after it and falls on disconnect. Three
    // accepted sockets of which one fails TLS give connections_ 3 and open_ 2.
    const int number = ++connections_;
    QSslConfiguration configuration = socket->sslConfiguration();
    configuration.setLocalCertificate(testCertificate().certificate);
    configuration.setPrivateKey(testCertificate().key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    configuration.setAllowedNextProtocols(protocols_);
    socket->setSslConfiguration(configuration);
    QObject::connect(socket, &QSslSocket::encrypted, this, [this, socket, number] {
        ++open_;
        QObject::connect(socket, &QAbstractSocket::disconnected, this, [this] { --open_; });
        // With other protocols offered, or a client that names none in common, the handshake can
        // still succeed without h2; such a connection is closed without an answer.
        if (socket->sslConfiguration().nextNegotiatedProtocol() == QByteArrayLiteral("h2"))
            new H2TestSession(this, socket, number);
        else
            socket->disconnectFromHost();
    });
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    socket->startServerEncryption();
}

SilentTcpServer::SilentTcpServer() {
    if (!listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("silent test server cannot listen");
}

void SilentTcpServer::incomingConnection(qintptr descriptor) {
    // The socket is kept as a child of the server but never read from or written to, so the peer
    // sees an open connection and no bytes.
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor))
        delete socket;
}

namespace {

// OpenSSL calls this only for a client that sends the ALPN extension. The fatal result makes it
// stop the handshake instead of carrying on without a protocol.
int refuseEveryProtocol(SSL *, const unsigned char **, unsigned char *, const unsigned char *, unsigned int, void *) {
    return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// Binds to port 0 so that the kernel picks a free port, then reads the choice back with
// getsockname(). The caller owns the returned descriptor.
int loopbackListener(quint16 &port, int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("test listener cannot listen");
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

NoProtocolTlsServer::NoProtocolTlsServer() {
    listener_ = loopbackListener(port_, 8);
    const QByteArray certificate = testCertificate().certificate.toPem();
    const QByteArray key = testCertificate().key.toPem();
    // The thread gets copies and never touches the object. The PEM arrays must live as long as the
    // thread's BIOs, because BIO_new_mem_buf() refers to their memory without copying it.
    const int listener = listener_;
    thread_ = std::thread([listener, certificate, key] {
        SSL_CTX *context = SSL_CTX_new(TLS_server_method());
        BIO *certificateBio = BIO_new_mem_buf(certificate.constData(), int(certificate.size()));
        BIO *keyBio = BIO_new_mem_buf(key.constData(), int(key.size()));
        X509 *x509 = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
        EVP_PKEY *pkey = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
        SSL_CTX_use_certificate(context, x509);
        SSL_CTX_use_PrivateKey(context, pkey);
        SSL_CTX_set_alpn_select_cb(context, &refuseEveryProtocol, nullptr);
        while (true) {
            const int fd = ::accept(listener, nullptr, nullptr);
            // This is the way out of the loop: the destructor's shutdown() makes the blocked
            // accept() fail.
            if (fd < 0)
                break;
            SSL *ssl = SSL_new(context);
            SSL_set_fd(ssl, fd);
            // The result is ignored because failure is the expected outcome. SSL_set_fd() leaves
            // the descriptor to the caller, so it is closed separately after SSL_free().
            SSL_accept(ssl);
            SSL_free(ssl);
            ::close(fd);
        }
        // The context holds its own references to the certificate and key; these calls release the
        // ones the PEM readers returned.
        X509_free(x509);
        EVP_PKEY_free(pkey);
        BIO_free(certificateBio);
        BIO_free(keyBio);
        SSL_CTX_free(context);
    });
}

NoProtocolTlsServer::~NoProtocolTlsServer() {
    ::shutdown(listener_, SHUT_RDWR);
    // The descriptor is closed only after the join. Closed earlier, its number could be reused
    // while the thread still calls accept() on it.
    thread_.join();
    ::close(listener_);
}

StalledListener::StalledListener() {
    listener_ = loopbackListener(port_, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port_);
    // Connections nobody accepts fill the queue; later handshakes are dropped.
    for (int i = 0; i < 4; ++i) {
        // Made non-blocking before connecting, since a connect that finds the queue full would
        // otherwise hang the constructor. The pause after the loop lets the loopback handshakes
        // settle before a test connects.
        const int filler = ::socket(AF_INET, SOCK_STREAM, 0);
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        fillers_.append(filler);
    }
    ::usleep(50000);
}

StalledListener::~StalledListener() {
    for (int filler : fillers_)
        ::close(filler);
    if (listener_ >= 0)
        ::close(listener_);
}

} // namespace veltrin::test

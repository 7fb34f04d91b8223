/*
 * Gives a request an HTTP/2 connection and shares one connection among requests with the same key,
 * made of proxy decision, origin and strictness. getConnection() tries an open pooled connection,
 * then an attempt already under way, and only then starts an H2Attempt. Its Connect goes from TCP
 * through an optional proxy tunnel to TLS and settles the attempt once, with a connection or a
 * failure. The pool keeps a new connection beside an idle timer, which the connection's own
 * callbacks stop and restart, and lets it go on time-out, failure or replacement. There are no
 * locks: everything runs on one thread's event loop.
 */
#include "veltrin/http/h2_pool.h"

#include "veltrin/http/http_errors.h"

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

namespace veltrin::http {

namespace {

// The proxy's answer to CONNECT is a status line and a few headers; more
// than this without the blank line ends the tunnel.
constexpr qsizetype kMaxTunnelAnswer = 64 * 1024;
// Peer text quoted in a failure.
constexpr qsizetype kMaxQuotedStatusLine = 256;

// Gives -1 for other schemes, the value QUrl itself uses for a missing port.
int defaultPortOf(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return 443;
    if (scheme == QStringLiteral("http"))
        return 80;
    return -1;
}

std::shared_ptr<H2Connection> sharedConnection(H2Connection *connection) {
    // Released through the event loop: a connection may drop its last owner
    // from inside one of its own callbacks.
    return std::shared_ptr<H2Connection>(connection, [](H2Connection *c) { c->deleteLater(); });
}

} // namespace

// The steps of one attempt: TCP connect, the tunnel when a proxy is named,
// then TLS with the application protocols offered.
struct H2Attempt::Connect {
    // Decides how a socket signal is read, since the same signals arrive in every phase. It only
    // moves forward, and skips tunnel when there is no proxy.
    enum class Phase { connecting, tunnel, handshake, done };

    H2Attempt *attempt;
    QUrl url;
    std::optional<ParsedProxy> proxy;
    // When set, certificate errors are final and certificateDecision is not asked.
    bool strict = false;
    H2PoolOptions options;
    CertificateDecision certificateDecision;
    // Owned here until it is handed to an H2Connection or destroyed; null afterwards, which the
    // guards in fail() and failedWith() rely on.
    QSslSocket *socket = nullptr;
    QTimer timer;
    Phase phase = Phase::connecting;
    QByteArray tunnelAnswer;
    // Remembered because the refusal itself only arrives later, as a socket error in failedWith().
    bool certificateRefused = false;
    QString certificateText;

    int port() const { return url.port(defaultPortOf(url)); }

    void run() {
        socket = new QSslSocket();
        // The tunnel is spoken by hand below, so an application-wide Qt proxy must not be put in
        // between as well.
        socket->setProxy(QNetworkProxy::NoProxy);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        // Offering "http/1.1" too lets a server without HTTP/2 finish the handshake, after which
        // encrypted() can report "not supported" instead of a TLS failure.
        configuration.setAllowedNextProtocols({QByteArrayLiteral("h2"), QByteArrayLiteral("http/1.1")});
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        socket->setSslConfiguration(configuration);
        // Through a proxy the socket connects to the proxy's host, so the name to verify has to be
        // given explicitly.
        socket->setPeerVerifyName(url.host());
        QObject::connect(socket, &QAbstractSocket::connected, attempt, [this] { connected(); });
        QObject::connect(socket, &QIODevice::readyRead, attempt, [this] { tunnelAnswerArrived(); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, attempt,
                         [this](QAbstractSocket::SocketError error) { failedWith(error); });
        QObject::connect(socket, &QAbstractSocket::disconnected, attempt, [this] {
            if (phase == Phase::tunnel)
                fail(std::make_exception_ptr(SocketException(QStringLiteral("Proxy closed the tunnel"))));
            else if (phase == Phase::handshake)
                fail(std::make_exception_ptr(TlsException(QStringLiteral("TLS handshake failed: connection closed"))));
        });
        QObject::connect(socket, &QSslSocket::sslErrors, attempt,
                         [this](const QList<QSslError> &errors) { judgeCertificate(errors); });
        QObject::connect(socket, &QSslSocket::encrypted, attempt, [this] { encrypted(); });
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, attempt, [this] { timedOut(); });
        // One timer serves all phases and is restarted in each, so the whole attempt may take up
        // to the sum of the three time-outs.
        timer.start(options.connectTimeout);
        if (proxy)
            socket->connectToHost(proxy->host, quint16(proxy->port));
        else
            socket->connectToHost(url.host(), quint16(port()));
    }

    void connected() {
        if (phase != Phase::connecting)
            return;
        if (!proxy) {
            secure();
            return;
        }
        phase = Phase::tunnel;
        // An IPv6 literal goes in brackets, else the proxy cannot tell its
        // colons from the port's.
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        if (host.contains(':'))
            host = '[' + host + ']';
        // CONNECT needs a port even when the URL names none, so https without a port gives 443.
        const QByteArray target = host + ':' + QByteArray::number(port());
        QByteArray text = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
        if (proxy->credentials)
            text += "Proxy-Authorization: Basic " + proxy->credentials->toUtf8().toBase64() + "\r\n";
        text += "\r\n";
        socket->write(text);
        // Restarts the running timer, which replaces the rest of the connect time.
        timer.start(options.tunnelTimeout);
    }

    void tunnelAnswerArrived() {
        if (phase != Phase::tunnel)
            return;
        // Reads at most one byte past the limit, which is enough to notice an answer that is too
        // long. With 60000 bytes held it takes up to 5537 more, and a total of 65537 fails.
        tunnelAnswer += socket->read(kMaxTunnelAnswer + 1 - tunnelAnswer.size());
        const QString text = QString::fromLatin1(tunnelAnswer);
        // The answer may come in pieces; until the blank line is there, the next readyRead
        // continues.
        if (!text.contains(QStringLiteral("\r\n\r\n"))) {
            if (tunnelAnswer.size() > kMaxTunnelAnswer)
                fail(std::make_exception_ptr(SocketException(QStringLiteral("Proxy answer too long"))));
            return;
        }
        const QString statusLine = text.left(text.indexOf(QStringLiteral("\r\n")));
        // Accepts status 200 only: "HTTP/1.1 200 OK" passes, while 204 and 407 do not, and the
        // word boundary turns down a longer number such as 2000.
        static const QRegularExpression accepted(QStringLiteral("^HTTP/1\\.[01] 200\\b"));
        if (!accepted.match(statusLine).hasMatch()) {
            fail(std::make_exception_ptr(
                SocketException(QStringLiteral("Proxy refused the tunnel: ") + statusLine.left(kMaxQuotedStatusLine))));
            return;
        }
        secure();
    }

    void secure() {
        // Set before encryption starts, so that signals raised from then on are judged as part of
        // the handshake.
        phase = Phase::handshake;
        timer.start(options.handshakeTimeout);
        socket->startClientEncryption();
    }

    // Qt wants the errors ignored while this signal is being handled, so the decision has to be
    // made synchronously.
    void judgeCertificate(const QList<QSslError> &errors) {
        if (phase != Phase::handshake || errors.isEmpty())
            return;
        QStringList texts;
        for (const QSslError &e : errors)
            texts.append(e.errorString());
        certificateText = texts.join(QStringLiteral("; "));
        QSslCertificate certificate = errors.first().certificate();
        // Not every error is tied to a certificate; the decision then gets the one the peer
        // presented.
        if (certificate.isNull())
            certificate = socket->peerCertificate();
        // Only the errors listed here are ignored. When they are not, Qt ends the handshake itself
        // and failedWith() reports certificateText.
        if (!strict && certificateDecision && certificateDecision(certificate, url.host(), port()))
            socket->ignoreSslErrors(errors);
        else
            certificateRefused = true;
    }

    void encrypted() {
        if (phase != Phase::handshake)
            return;
        timer.stop();
        phase = Phase::done;
        // A server that picks no protocol leaves this empty, which also counts as not supported.
        // The socket is still held here, so fail() goes ahead although the phase is already done.
        if (socket->sslConfiguration().nextNegotiatedProtocol() != QByteArrayLiteral("h2")) {
            fail(std::make_exception_ptr(H2NotSupportedException()));
            return;
        }
        // From here the connection owns the socket. Clearing the member keeps destroySocket() away
        // from it, and the disconnect keeps its later signals from reaching this attempt.
        QSslSocket *taken = std::exchange(socket, nullptr);
        taken->disconnect(attempt);
        // Built from scheme, host and port alone, so the URL's path, query and user details do not
        // reach the connection's failure texts.
        QUrl origin;
        origin.setScheme(url.scheme());
        origin.setHost(url.host());
        origin.setPort(url.port());
        attempt->settle(sharedConnection(new H2Connection(taken, origin, options.limits)), nullptr);
    }

    void failedWith(QAbstractSocket::SocketError error) {
        // Signals can still arrive after the outcome is known; the first outcome stands.
        if (phase == Phase::done || !socket)
            return;
        switch (phase) {
        case Phase::connecting:
            if (error == QAbstractSocket::ConnectionRefusedError)
                fail(std::make_exception_ptr(SocketException(QStringLiteral("Connection refused"), 111)));
            else if (error == QAbstractSocket::HostNotFoundError)
                fail(std::make_exception_ptr(SocketException(QStringLiteral("Failed host lookup: '") +
                                                                 (proxy ? proxy->host : url.host()) + QLatin1Char('\''),
                                                             -2)));
            else if (error == QAbstractSocket::SocketTimeoutError)
                fail(std::make_exception_ptr(SocketException(QStringLiteral("Connection timed out"), 110)));
            else
                fail(std::make_exception_ptr(SocketException(socket->errorString())));
            return;
        case Phase::tunnel:
            // A closing proxy raises both this error and the disconnected signal, with the same
            // text; whichever comes second finds the attempt done.
            if (error == QAbstractSocket::RemoteHostClosedError)
                fail(std::make_exception_ptr(SocketException(QStringLiteral("Proxy closed the tunnel"))));
            else
                fail(std::make_exception_ptr(SocketException(socket->errorString())));
            return;
        case Phase::handshake: {
            // Qt has no error code of its own for a protocol refusal, so it can only be recognised
            // by the text. It is tested first because it is the one handshake failure reported as
            // "not supported".
            const QString text = socket->errorString();
            // The server accepts none of the offered protocols.
            if (text.contains(QStringLiteral("no application protocol"), Qt::CaseInsensitive) ||
                text.contains(QStringLiteral("NO_APPLICATION_PROTOCOL"))) {
                fail(std::make_exception_ptr(H2NotSupportedException()));
                return;
            }
            // Tested before the general cases, whose text would not list all the certificate
            // errors.
            if (certificateRefused) {
                fail(std::make_exception_ptr(
                    TlsException(QStringLiteral("Certificate refused: ") + certificateText, true)));
                return;
            }
            if (error == QAbstractSocket::RemoteHostClosedError) {
                fail(std::make_exception_ptr(TlsException(QStringLiteral("TLS handshake failed: connection closed"))));
                return;
            }
            fail(std::make_exception_ptr(TlsException(QStringLiteral("TLS handshake failed: ") + text)));
            return;
        }
        case Phase::done:
            return;
        }
    }

    // The words "timed out" in these messages matter: the transport's header says it picks its
    // connection time-out error by them.
    void timedOut() {
        switch (phase) {
        case Phase::connecting:
            fail(std::make_exception_ptr(SocketException(QStringLiteral("Connection timed out"), 110)));
            return;
        case Phase::tunnel:
            fail(std::make_exception_ptr(SocketException(QStringLiteral("Proxy tunnel timed out"))));
            return;
        case Phase::handshake:
            // The abandoned handshake's socket goes with it.
            fail(std::make_exception_ptr(SocketException(QStringLiteral("TLS handshake timed out"))));
            return;
        case Phase::done:
            return;
        }
    }

    void fail(std::exception_ptr failure) {
        // The phase alone is not enough to stop here, since encrypted() sets it to done and then
        // still calls this with the socket in hand.
        if (phase == Phase::done && !socket)
            return;
        phase = Phase::done;
        timer.stop();
        // The socket goes before settle(), which runs the pool's handler; nothing here is touched
        // after that call.
        destroySocket();
        attempt->settle(nullptr, failure);
    }

    void destroySocket() {
        if (!socket)
            return;
        QSslSocket *gone = std::exchange(socket, nullptr);
        // Disconnected first, so that abort() does not come back through failedWith() or the
        // disconnected handler. The deletion waits because this may run inside one of the socket's
        // own signals.
        gone->disconnect(attempt);
        gone->abort();
        gone->deleteLater();
    }
};

H2Attempt::H2Attempt() = default;

// Dropping an unfinished attempt closes its socket but does not settle it, so its waiters are not
// called.
H2Attempt::~H2Attempt() {
    if (connect_)
        connect_->destroySocket();
}

// An attempt settled from the start, so callers treat a pooled connection and a new one alike. The
// callback still comes through whenSettled().
std::shared_ptr<H2Attempt> H2Attempt::ready(std::shared_ptr<H2Connection> connection) {
    auto attempt = std::make_shared<H2Attempt>();
    attempt->settled_ = true;
    attempt->connection_ = std::move(connection);
    return attempt;
}

std::shared_ptr<H2Attempt> H2Attempt::failed(std::exception_ptr failure) {
    auto attempt = std::make_shared<H2Attempt>();
    attempt->settled_ = true;
    attempt->failure_ = failure;
    return attempt;
}

// The callback never runs inside this call, even when the outcome is known, so the caller can
// finish its own set-up first. If the context is destroyed before then, the callback is dropped.
void H2Attempt::whenSettled(QObject *context, std::function<void()> done) {
    if (settled_) {
        QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
        return;
    }
    waiting_.append({QPointer<QObject>(context), std::move(done)});
}

void H2Attempt::start(QUrl url, std::optional<ParsedProxy> proxy, bool strict, H2PoolOptions options,
                      CertificateDecision certificateDecision) {
    // The timer belongs to the attempt, so if that is dropped beforehand nothing is settled.
    if (url.scheme().toLower() != QStringLiteral("https")) {
        // Settled through the event queue like any other outcome.
        QTimer::singleShot(0, this, [this] { settle(nullptr, std::make_exception_ptr(H2NotSupportedException())); });
        return;
    }
    connect_ = std::make_unique<Connect>();
    // A plain back pointer is enough, as the attempt owns its Connect. All fields must be set
    // before run(), which starts connecting and reads them.
    connect_->attempt = this;
    connect_->url = std::move(url);
    connect_->proxy = std::move(proxy);
    connect_->strict = strict;
    connect_->options = options;
    connect_->certificateDecision = std::move(certificateDecision);
    connect_->run();
}

void H2Attempt::settle(std::shared_ptr<H2Connection> connection, std::exception_ptr failure) {
    // Only the first outcome counts; later calls change nothing.
    if (settled_)
        return;
    settled_ = true;
    connection_ = std::move(connection);
    failure_ = failure;
    // Runs directly, while the waiters below are only queued. The pool has therefore stored the
    // connection and cleared its pending entry before a waiter asks for anything. The exchange
    // makes sure the handler runs once.
    if (onSettled)
        std::exchange(onSettled, nullptr)();
    for (auto &[context, done] : std::exchange(waiting_, {}))
        if (context)
            QMetaObject::invokeMethod(context, std::move(done), Qt::QueuedConnection);
}

void H2Attempt::cancel() {
    // The pool is not told about a cancelled attempt, but those waiting still get "Connection
    // closed".
    onSettled = nullptr;
    if (connect_ && !settled_) {
        connect_->phase = Connect::Phase::done;
        connect_->timer.stop();
        connect_->destroySocket();
        settle(nullptr, std::make_exception_ptr(SocketException(QStringLiteral("Connection closed"))));
    }
}

H2Pool::H2Pool(ProxyDecision proxyDecision, CertificateDecision certificateDecision, H2PoolOptions options)
    : proxyDecision_(std::move(proxyDecision)), certificateDecision_(std::move(certificateDecision)),
      options_(options) {}

H2Pool::~H2Pool() {
    *alive_ = false;
    // At process exit (the request's pool is static) sockets are past use.
    if (!QCoreApplication::instance())
        return;
    // cancel() clears onSettled first, so the handler that removes entries from pending_ does not
    // run during this loop.
    for (const auto &attempt : std::as_const(pending_))
        attempt->cancel();
    pending_.clear();
    // A copy of the keys, because dropEntry() changes pooled_ during the loop.
    const auto keys = pooled_.keys();
    for (const QString &key : keys) {
        std::shared_ptr<H2Connection> connection = pooled_.value(key).connection;
        dropEntry(key);
        if (connection) {
            // Others may still hold the connection and let its streams finish, so its callbacks
            // must no longer lead to this pool.
            connection->onActiveChanged = nullptr;
            connection->onFailed = nullptr;
            connection->finish();
        }
    }
}

// The port is always written out, so an https URL without a port and one naming 443 share a key.
// The proxy decision comes first, so a direct connection and a proxied one to the same origin stay
// apart.
QString H2Pool::keyOf(const QString &decision, const QUrl &url) {
    return decision + QLatin1Char(' ') + url.scheme().toLower() + QStringLiteral("://") + url.host() +
           QLatin1Char(':') + QString::number(url.port(defaultPortOf(url)));
}

// Looks at kept connections only, open or not, and starts nothing.
std::shared_ptr<H2Connection> H2Pool::connectionFor(const QString &key) const {
    const auto it = pooled_.constFind(key);
    return it == pooled_.constEnd() ? nullptr : it->connection;
}

std::shared_ptr<H2Attempt> H2Pool::getConnection(const HttpRequest &request) {
    const QUrl &url = request.url;
    const QString decision = proxyDecision_ ? proxyDecision_(url) : QStringLiteral("DIRECT");
    QString key = keyOf(decision, url);
    // A request that always verifies never shares a connection whose
    // certificate may have been accepted against the roots.
    if (request.strictTls)
        key += QStringLiteral(" strict");
    // A connection that is finishing or has received a GOAWAY is passed over here; keep() replaces
    // it once the new one is up.
    if (const auto it = pooled_.constFind(key); it != pooled_.constEnd() && it->connection->isOpen())
        return H2Attempt::ready(it->connection);
    // Ten requests arriving together for one new origin lead to one attempt, and all ten share its
    // outcome, failure included.
    if (const auto it = pending_.constFind(key); it != pending_.constEnd())
        return *it;
    std::optional<ParsedProxy> proxy;
    try {
        // Parsed only when a new connection is needed. A failure here enters neither pending_ nor
        // attemptsStarted_, so the next request tries again.
        proxy = proxyOf(decision);
    } catch (const std::exception &) {
        // The decision may hold credentials: it is never quoted.
        return H2Attempt::failed(std::make_exception_ptr(
            HttpClientException(HttpClientException::Kind::other, QStringLiteral("The proxy setting cannot be read"))));
    }
    auto attempt = std::make_shared<H2Attempt>();
    ++attemptsStarted_;
    pending_.insert(key, attempt);
    // The handler is stored in the attempt itself, so a shared pointer in it would keep the
    // attempt alive in a circle.
    std::weak_ptr<H2Attempt> weak = attempt;
    attempt->onSettled = [this, key, weak] {
        const std::shared_ptr<H2Attempt> settled = weak.lock();
        if (!settled)
            return;
        if (pending_.value(key) == settled) {
            pending_.remove(key);
            // The attempt is still on the stack (this runs inside it): the
            // pool's reference goes through the event loop.
            QTimer::singleShot(0, QCoreApplication::instance(), [settled] {});
        }
        // A failed attempt has no connection, so failures are not remembered and the next request
        // starts over.
        if (settled->connection())
            keep(key, settled->connection());
    };
    attempt->start(url, proxy, request.strictTls, options_, certificateDecision_);
    return attempt;
}

void H2Pool::keep(const QString &key, const std::shared_ptr<H2Connection> &connection) {
    // The connection being replaced is finished rather than cut off: its open streams run to their
    // end, but it gets no new ones.
    if (const auto it = pooled_.constFind(key); it != pooled_.constEnd() && it->connection != connection) {
        std::shared_ptr<H2Connection> replaced = it->connection;
        dropEntry(key);
        replaced->finish();
    }
    Pooled entry;
    entry.connection = connection;
    entry.idleTimer = new QTimer();
    entry.idleTimer->setSingleShot(true);
    entry.idleTimer->setInterval(options_.idleTimeout);
    // The handlers below are held by the timer and by the connection itself; a strong pointer
    // there would keep the connection from ever being released.
    std::weak_ptr<H2Connection> weak = connection;
    QObject::connect(entry.idleTimer, &QTimer::timeout, entry.idleTimer, [this, key, weak] {
        const std::shared_ptr<H2Connection> idle = weak.lock();
        if (!idle)
            return;
        // The key may belong to a newer connection by now, and that entry must stay.
        if (const auto it = pooled_.constFind(key); it != pooled_.constEnd() && it->connection == idle)
            dropEntry(key);
        idle->finish();
    });
    pooled_.insert(key, entry);
    QTimer *timer = entry.idleTimer;
    QPointer<QTimer> guardedTimer(timer);
    // Activity stops the timer, and the end of the last stream starts it again with the full
    // interval. The guard covers a timer already deleted along with its entry.
    connection->onActiveChanged = [guardedTimer](bool active) {
        if (!guardedTimer)
            return;
        guardedTimer->stop();
        if (!active)
            guardedTimer->start();
    };
    // The connection can outlive the pool, so the handler reads this shared flag before it touches
    // the pool.
    std::shared_ptr<bool> alive = alive_;
    connection->onFailed = [this, alive, weak] {
        if (!*alive)
            return;
        if (const std::shared_ptr<H2Connection> failed = weak.lock())
            removeConnection(failed);
    };
    // A fresh connection is idle until its first stream opens.
    if (!connection->isActive())
        timer->start();
}

// Forgets the entry without closing the connection; the callers call finish() themselves. onFailed
// stays set, so a later failure still reaches removeConnection(), which then finds no entry.
void H2Pool::dropEntry(const QString &key) {
    const auto it = pooled_.find(key);
    if (it == pooled_.end())
        return;
    if (it->idleTimer) {
        it->idleTimer->stop();
        // Deleted through the event loop, as the call may come from this timer's own timeout.
        it->idleTimer->deleteLater();
    }
    if (it->connection)
        it->connection->onActiveChanged = nullptr;
    pooled_.erase(it);
}

void H2Pool::removeConnection(const std::shared_ptr<H2Connection> &connection) {
    if (!connection)
        return;
    // The caller knows the connection but not its key, so all entries are searched, over a copy of
    // the keys because dropEntry() erases.
    const auto keys = pooled_.keys();
    for (const QString &key : keys)
        if (pooled_.value(key).connection == connection)
            dropEntry(key);
    connection->onFailed = nullptr;
    // After a failure the connection has no streams left, so this goes straight to closing, and no
    // GOAWAY is sent on the broken session.
    connection->finish();
}

} // namespace veltrin::http

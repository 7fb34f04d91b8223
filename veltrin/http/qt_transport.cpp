/*
 * Carries HTTP requests over Qt's network classes and offers the answers to coroutines.
 * QtHttpTransport::start() prepares a request, picks one of two managers and wraps the reply in a
 * QtExchange. The reply's signals fill the exchange's head, chunks and failure, and notify() then
 * wakes the coroutine waiting in head() or nextChunk(). Exchanges on one manager share a use
 * count, which decides when its connection cache may be cleared. The managers end with the
 * application object, after which start() throws.
 */
#include "veltrin/http/qt_transport.h"

#include "veltrin/common/logger.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/proxy_rule.h"

#include "veltrin/common/message_exception.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <coroutine>
#include <mutex>

namespace veltrin::http {

namespace {

// Lets Qt ask the decision function for each proxy query, so a changed rule applies without a new
// manager. A missing function, a "DIRECT" decision and an unreadable one all give a direct
// connection.
class DecisionProxyFactory : public QNetworkProxyFactory {
public:
    explicit DecisionProxyFactory(std::function<QString(const QUrl &)> decision) : decision_(std::move(decision)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override {
        if (!decision_)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        const QString decision = decision_(query.url());
        std::optional<ParsedProxy> parsed;
        try {
            parsed = proxyOf(decision);
        } catch (const std::exception &error) {
            commonPrint().log(QStringLiteral("unreadable proxy decision: ") + compactError(error), LogLevel::warning);
        }
        if (!parsed)
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        QNetworkProxy proxy(QNetworkProxy::HttpProxy, parsed->host, quint16(parsed->port));
        if (parsed->credentials) {
            // The first colon splits, so a password may contain more of them: "u:p:w" gives the
            // user "u" and the password "p:w". Without a colon the whole text is the user.
            const qsizetype colon = parsed->credentials->indexOf(QLatin1Char(':'));
            proxy.setUser(colon < 0 ? *parsed->credentials : parsed->credentials->left(colon));
            proxy.setPassword(colon < 0 ? QString() : parsed->credentials->mid(colon + 1));
        }
        return {proxy};
    }

private:
    std::function<QString(const QUrl &)> decision_;
};

// The ranges rely on the order of Qt's enum values. takeFinish() asks this once a head is there,
// so a 404 with its page is an answer and not a failure.
bool isAnsweredError(QNetworkReply::NetworkError error) {
    // Errors Qt derives from an HTTP status: the answer itself is what counts.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::ProtocolInvalidOperationError && error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProxyAuthenticationRequiredError;
}

} // namespace

// A connection whose certificate was accepted against the roots is not kept
// for later requests, which may be asked under another rule: the manager's
// connection cache is cleared once no exchange runs on it (clearing it under
// a running exchange loses that exchange's answer).
struct QtHttpTransport::ManagerUse {
    // The number of QtExchange objects alive on the manager, raised in their constructor and
    // lowered in their destructor.
    int live = 0;
    // Set when an exchange that accepted an unverified certificate ends, and kept until the cache
    // has been cleared.
    bool clearPending = false;
};

namespace {

// The clearing waits for the next turn of the event loop, and the conditions are tested again
// there because a new exchange may have started meanwhile. In that case the flag stays set and the
// last exchange to end schedules another try. The timer is bound to the manager and does nothing
// once that is gone.
void clearWhenIdle(QPointer<QNetworkAccessManager> manager, std::shared_ptr<QtHttpTransport::ManagerUse> use) {
    QTimer::singleShot(0, manager, [manager, use] {
        if (manager && use->clearPending && use->live == 0) {
            use->clearPending = false;
            manager->clearConnectionCache();
        }
    });
}

// One request and its answer. Signal handlers record what has arrived, and the coroutine methods
// hand it out. The exchange owns the reply and gives it up through detach(), on the finish, a
// time-out, an abort or its own destruction. After that the handlers find no reply and return.
class QtExchange final : public HttpExchange {
public:
    QtExchange(QNetworkReply *reply, const HttpRequest &request, const QtTransportOptions &options,
               QNetworkAccessManager *manager, std::shared_ptr<QtHttpTransport::ManagerUse> use)
        : manager_(manager), use_(std::move(use)), reply_(reply), waker_(new QObject), url_(request.url),
          strict_(request.strictTls), transferTimeout_(request.transferTimeout),
          allowBadCertificate_(options.allowBadCertificate) {
        ++use_->live;
        // The exchange is no QObject, so the waker stands in as the receiver. Disconnecting it in
        // detach() cuts off all four handlers together, which matters because they capture `this`.
        QObject::connect(reply, &QNetworkReply::metaDataChanged, waker_, [this] { takeHead(); });
        QObject::connect(reply, &QIODevice::readyRead, waker_, [this] { takeBody(); });
        QObject::connect(reply, &QNetworkReply::finished, waker_, [this] { takeFinish(); });
        QObject::connect(reply, &QNetworkReply::sslErrors, waker_,
                         [this](const QList<QSslError> &errors) { judgeCertificate(errors); });
        if (request.connectTimeout.count() > 0) {
            // Qt has no connect phase of its own to time: the request going
            // out (or any byte of the body or the answer) ends it.
            auto *timer = connectTimer_ = new QTimer(waker_);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, waker_, [this] { connectTimedOut(); });
            auto connected = [timer] { timer->stop(); };
            QObject::connect(reply, &QNetworkReply::requestSent, timer, connected);
            QObject::connect(reply, &QNetworkReply::metaDataChanged, timer, connected);
            QObject::connect(reply, &QIODevice::readyRead, timer, connected);
            // Qt may report progress with nothing sent yet, and that must not end the connect
            // phase.
            QObject::connect(reply, &QNetworkReply::uploadProgress, timer, [timer](qint64 sent, qint64) {
                if (sent > 0)
                    timer->stop();
            });
            timer->start(request.connectTimeout);
        }
    }

    ~QtExchange() override {
        // Its time-out calls into this exchange; the waker outlives it.
        delete connectTimer_;
        // A resumption already queued shares this state. With the handle cleared it does not
        // resume a coroutine on behalf of an exchange that is gone.
        wait_->waiting = {};
        detach();
        // The count falls before it is tested, so the last exchange to end sees 0 and schedules
        // the clearing, even if an earlier one left the flag.
        --use_->live;
        if (tainted_)
            use_->clearPending = true;
        if (use_->clearPending && use_->live == 0 && manager_)
            clearWhenIdle(manager_, use_);
        // Deleted later because this destructor may run inside a call the waker is delivering,
        // such as a resumed coroutine that drops the exchange.
        waker_->deleteLater();
    }

    // Waits until the head or a failure is there. The state is tested again after each wake-up,
    // since a notification may stand for another change. A head that has arrived is given even if
    // the transfer failed afterwards.
    QCoro::Task<HttpResponseHead> head() override {
        while (true) {
            if (headReady_)
                co_return head_;
            if (failure_)
                std::rethrow_exception(failure_);
            co_await waitForChange();
        }
    }

    // The order of the tests matters: bytes received before a failure are handed out first, then
    // the failure is thrown, and only a finish without failure gives the empty result that marks
    // the end of the body.
    QCoro::Task<std::optional<QByteArray>> nextChunk() override {
        while (true) {
            if (!chunks_.isEmpty())
                co_return std::optional<QByteArray>(chunks_.takeFirst());
            if (failure_)
                std::rethrow_exception(failure_);
            if (finished_)
                co_return std::nullopt;
            co_await waitForChange();
        }
    }

    // Without effect once the exchange has finished or failed, so an earlier result is not
    // overwritten. Otherwise a coroutine waiting in head() or nextChunk() wakes up and gets the
    // cancellation.
    void abort() override {
        if (finished_ || failure_)
            return;
        failure_ = std::make_exception_ptr(
            HttpClientException(HttpClientException::Kind::cancelled, QStringLiteral("The request was cancelled")));
        // Chunks not yet fetched are dropped, or nextChunk() would hand them out before reporting
        // the cancellation.
        chunks_.clear();
        detach();
        notify();
    }

private:
    // The coroutine waiting for a change, resumed through the event queue
    // (never inside Qt's reply machinery). The state outlives the exchange
    // so a resumption still queued after it is gone finds nothing to do.
    struct WaitState {
        // There is room for one coroutine: a second one waiting at the same time would displace
        // the first, which would then never be resumed.
        std::coroutine_handle<> waiting;
    };
    struct ChangeAwaiter {
        std::shared_ptr<WaitState> state;
        // Suspends unconditionally, so callers test the state first, as the loops in head() and
        // nextChunk() do.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiting = handle; }
        void await_resume() const noexcept {}
    };

    ChangeAwaiter waitForChange() { return ChangeAwaiter{wait_}; }

    // Several notifications may be queued for one wait. The first one takes the handle and the
    // others find none.
    void notify() {
        std::shared_ptr<WaitState> state = wait_;
        QMetaObject::invokeMethod(
            waker_,
            [state] {
                // The handle is taken out before the resumption because the coroutine may wait
                // again while it runs and store a new handle, which must not be wiped afterwards.
                if (std::coroutine_handle<> handle = std::exchange(state->waiting, {}))
                    handle.resume();
            },
            Qt::QueuedConnection);
    }

    // May be called repeatedly; later calls find no reply.
    void detach() {
        if (!reply_)
            return;
        QNetworkReply *reply = reply_;
        // Cleared and disconnected before abort(), which emits finished() at once and would
        // otherwise run takeFinish() in the middle of this.
        reply_ = nullptr;
        QObject::disconnect(reply, nullptr, waker_, nullptr);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }

    // Records the head once. The signal can come before a status is known, and then a later call
    // tries again.
    void takeHead() {
        if (headReady_ || !reply_)
            return;
        const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        head_.status = status.toInt();
        head_.reason = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        for (const auto &[name, value] : reply_->rawHeaderPairs())
            head_.headers.add(QString::fromLatin1(name), QString::fromLatin1(value));
        headReady_ = true;
        notify();
    }

    // The head is taken first, so a coroutine never finds a chunk while head() would still wait.
    void takeBody() {
        if (!reply_)
            return;
        takeHead();
        const QByteArray bytes = reply_->isReadable() ? reply_->readAll() : QByteArray();
        if (!bytes.isEmpty()) {
            chunks_.append(bytes);
            notify();
        }
    }

    // Collects the bytes still unread before the reply is given up, then settles the result. A 404
    // with a head ends normally, a closed connection becomes a failure, and an end without error
    // or status line counts as a failure too.
    void takeFinish() {
        if (!reply_)
            return;
        takeBody();
        const QNetworkReply::NetworkError error = reply_->error();
        if (error != QNetworkReply::NoError && !(headReady_ && isAnsweredError(error)))
            failure_ = std::make_exception_ptr(failureOf(error));
        else if (!headReady_)
            failure_ = std::make_exception_ptr(HttpClientException(
                HttpClientException::Kind::connectionError, QStringLiteral("No HTTP answer from ") + redactedUrl(url_),
                std::make_exception_ptr(HttpProtocolException(QStringLiteral("No status line")))));
        finished_ = true;
        detach();
        notify();
    }

    // The tests keep a late time-out from overwriting a result. detach() aborts the reply and cuts
    // its signals, so takeFinish() does not run and the failure set here stands.
    void connectTimedOut() {
        if (!reply_ || headReady_ || finished_ || failure_)
            return;
        failure_ = std::make_exception_ptr(
            HttpClientException(HttpClientException::Kind::connectionTimeout,
                                QStringLiteral("Connection timed out (") + redactedUrl(url_) + QLatin1Char(')'),
                                std::make_exception_ptr(SocketException(QStringLiteral("Connection timed out"), 110))));
        detach();
        notify();
    }

    // Runs inside Qt's sslErrors signal, the one moment at which ignoreSslErrors() can still let
    // the handshake go on. Without that call the handshake fails, and takeFinish() reaches
    // failureOf() with the texts gathered here.
    void judgeCertificate(const QList<QSslError> &errors) {
        if (!reply_ || errors.isEmpty())
            return;
        QStringList texts;
        for (const QSslError &e : errors)
            texts.append(e.errorString());
        certificateText_ = texts.join(QStringLiteral("; "));
        QSslCertificate certificate = errors.first().certificate();
        // Not each TLS error names a certificate, so the peer's own is used instead.
        if (certificate.isNull())
            certificate = reply_->sslConfiguration().peerCertificate();
        const int port = url_.port(443);
        // A strict request does not ask the rule at all, so switching certificate checking off has
        // no effect on it.
        if (strict_) {
            commonPrint().log(QStringLiteral("untrusted certificate for ") + url_.host() + QLatin1Char(':') +
                                  QString::number(port) + QStringLiteral(" refused: this request always verifies"),
                              LogLevel::warning);
            certificateRefused_ = true;
            return;
        }
        if (allowBadCertificate_ && allowBadCertificate_(certificate, url_.host(), port)) {
            // Remembered until the destructor, which then has the manager's cached connections
            // closed.
            tainted_ = true;
            reply_->ignoreSslErrors();
        } else
            certificateRefused_ = true;
    }

    // Translates Qt's error into the client's exception, with a nested cause that tells socket,
    // TLS and protocol trouble apart. Messages carry the redacted address, not the full one.
    HttpClientException failureOf(QNetworkReply::NetworkError error) const {
        using K = HttpClientException::Kind;
        const QString where = redactedUrl(url_);
        const QString host = url_.host();
        auto socket = [&](K kind, const QString &text, std::optional<int> code = std::nullopt) {
            return HttpClientException(kind, text + QStringLiteral(" (") + where + QLatin1Char(')'),
                                       std::make_exception_ptr(SocketException(text, code)));
        };
        switch (error) {
        case QNetworkReply::ConnectionRefusedError:
            return socket(K::connectionError, QStringLiteral("Connection refused"), 111);
        case QNetworkReply::HostNotFoundError:
            return socket(K::connectionError, QStringLiteral("Failed host lookup: '") + host + QLatin1Char('\''), -2);
        case QNetworkReply::TimeoutError:
            return socket(K::connectionTimeout, QStringLiteral("Connection timed out"), 110);
        case QNetworkReply::ProxyTimeoutError:
            return socket(K::connectionTimeout, QStringLiteral("Proxy tunnel timed out"));
        case QNetworkReply::RemoteHostClosedError:
            // With a head the body was cut short, which is a protocol failure. Without one no
            // answer ever came, which is a socket failure.
            if (headReady_)
                return HttpClientException(K::connectionError,
                                           QStringLiteral("Connection closed while receiving data (") + where + ')',
                                           std::make_exception_ptr(HttpProtocolException(
                                               QStringLiteral("Connection closed while receiving data"))));
            return socket(K::connectionError, QStringLiteral("Connection closed before the answer"));
        case QNetworkReply::ProxyConnectionRefusedError:
            return socket(K::connectionError, QStringLiteral("Proxy connection refused"));
        case QNetworkReply::ProxyConnectionClosedError:
            return socket(K::connectionError, QStringLiteral("Proxy closed the tunnel"));
        case QNetworkReply::ProxyNotFoundError:
            return socket(K::connectionError, QStringLiteral("Proxy host not found"));
        case QNetworkReply::ProxyAuthenticationRequiredError:
            return socket(K::connectionError, QStringLiteral("Proxy refused the tunnel: authentication required"));
        case QNetworkReply::SslHandshakeFailedError: {
            // The flag separates a certificate turned down by judgeCertificate() from a handshake
            // that broke for another reason.
            const QString text = certificateRefused_ ? QStringLiteral("Certificate refused: ") + certificateText_
                                                     : QStringLiteral("TLS handshake failed");
            return HttpClientException(K::connectionError, text + QStringLiteral(" (") + where + QLatin1Char(')'),
                                       std::make_exception_ptr(TlsException(text, certificateRefused_)));
        }
        case QNetworkReply::OperationCanceledError:
            // Only Qt's transfer time-out cancels a reply this exchange did not abort.
            if (transferTimeout_.count() > 0)
                return HttpClientException(K::receiveTimeout, QStringLiteral("No data moved within ") +
                                                                  QString::number(transferTimeout_.count() / 1000.0) +
                                                                  QStringLiteral(" s (") + where + QLatin1Char(')'));
            return HttpClientException(K::cancelled, QStringLiteral("The request was cancelled"));
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::ProtocolFailure:
        case QNetworkReply::ProtocolInvalidOperationError:
            return HttpClientException(
                K::connectionError, QStringLiteral("HTTP protocol failure (") + where + ')',
                std::make_exception_ptr(HttpProtocolException(QStringLiteral("HTTP protocol failure"))));
        default:
            return socket(K::connectionError, QStringLiteral("Network failure ") + QString::number(int(error)));
        }
    }

    QPointer<QNetworkAccessManager> manager_;
    std::shared_ptr<QtHttpTransport::ManagerUse> use_;
    QPointer<QNetworkReply> reply_;  // null once detached, or when its manager has ended
    QObject *waker_;                 // context of the reply connections and queued resumptions
    QTimer *connectTimer_ = nullptr; // a child of the waker, while the request has not gone out
    bool tainted_ = false;
    QUrl url_;
    bool strict_;
    std::chrono::milliseconds transferTimeout_;
    std::function<bool(const QSslCertificate &, const QString &, int)> allowBadCertificate_;
    HttpResponseHead head_;
    bool headReady_ = false;
    // Set when the reply has ended, with or without a failure. nextChunk() tests the failure
    // first.
    bool finished_ = false;
    bool certificateRefused_ = false;
    QString certificateText_;
    QList<QByteArray> chunks_;
    std::exception_ptr failure_;
    std::shared_ptr<WaitState> wait_ = std::make_shared<WaitState>();
};

} // namespace

namespace {

// Qt's connection managers must end while the application object exists: one
// ended later (a transport held by a function-local static, ended by the exit
// handlers) races its own network thread and can crash the exit. The
// application's destructor ends the managers of every transport still alive.
struct LiveTransports {
    // Guards the set, which transports change from their constructors and destructors while
    // endAllManagers() may walk it.
    QMutex mutex;
    QSet<QtHttpTransport *> transports;
};

LiveTransports &liveTransports() {
    // Never destroyed: transports may end during the exit handlers.
    static auto *live = new LiveTransports;
    return *live;
}

} // namespace

QtHttpTransport::QtHttpTransport(QtTransportOptions options)
    : options_(std::move(options)), manager_(std::make_unique<QNetworkAccessManager>()),
      strictManager_(std::make_unique<QNetworkAccessManager>()), use_(std::make_shared<ManagerUse>()),
      strictUse_(std::make_shared<ManagerUse>()) {
    // Strict requests never share a connection with requests that may have
    // accepted an untrusted certificate.
    for (QNetworkAccessManager *manager : {manager_.get(), strictManager_.get()}) {
        // The manager takes ownership of its factory, so each manager needs one of its own.
        manager->setProxyFactory(new DecisionProxyFactory(options_.proxyDecision));
        manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        // The exchange deletes its reply in detach(), so Qt must not do it as well.
        manager->setAutoDeleteReplies(false);
    }
    static std::once_flag registered;
    // Registered once per process however many transports are made. Qt calls such routines from
    // the application object's destructor.
    std::call_once(registered, [] { qAddPostRoutine(&QtHttpTransport::endAllManagers); });
    LiveTransports &live = liveTransports();
    QMutexLocker lock(&live.mutex);
    live.transports.insert(this);
}

// The transport leaves the set before its members are destroyed, so endAllManagers() cannot reach
// one that is half gone.
QtHttpTransport::~QtHttpTransport() {
    LiveTransports &live = liveTransports();
    QMutexLocker lock(&live.mutex);
    live.transports.remove(this);
}

// The transports themselves stay alive with null managers, which start() tests. Replies belong to
// their manager and end with it, and exchanges notice through their QPointer members.
void QtHttpTransport::endAllManagers() {
    LiveTransports &live = liveTransports();
    QMutexLocker lock(&live.mutex);
    for (QtHttpTransport *transport : std::as_const(live.transports)) {
        transport->manager_.reset();
        transport->strictManager_.reset();
    }
}

// Builds the Qt request from the transport's options and the caller's request, sends it and gives
// back the running exchange. Redirects are not followed here: a 302 comes back as an ordinary
// answer.
std::unique_ptr<HttpExchange> QtHttpTransport::start(const HttpRequest &request) {
    QNetworkRequest req(request.url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Manual keeps Qt from adding stored cookies to the request and from storing those of the
    // answer. The cache and authentication settings below likewise keep earlier requests from
    // affecting this one.
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    req.setSslConfiguration(QSslConfiguration::defaultConfiguration());
    if (request.transferTimeout.count() > 0)
        req.setTransferTimeout(int(request.transferTimeout.count()));
    HttpHeaders headers = request.headers;
    // A user agent set by the caller wins. The option is asked for each request, so a changed
    // value applies to the next one.
    if (!headers.contains(QStringLiteral("user-agent")) && options_.userAgent) {
        const QString ua = options_.userAgent();
        if (!ua.isEmpty())
            headers.set(QStringLiteral("user-agent"), ua);
    }
    // Naming the encoding ourselves keeps Qt from decoding on its own: the
    // client decodes with its size cap.
    if (!headers.contains(QStringLiteral("accept-encoding")))
        headers.set(QStringLiteral("accept-encoding"), QStringLiteral("gzip"));
    // A proxy-form request carries the proxy's credentials from the start
    // (a CONNECT tunnel answers the proxy's challenge itself).
    if (options_.proxyDecision && request.url.scheme().toLower() == QStringLiteral("http")) {
        try {
            if (const auto proxy = proxyOf(options_.proxyDecision(request.url)); proxy && proxy->credentials)
                headers.set(QStringLiteral("proxy-authorization"),
                            QStringLiteral("Basic ") + QString::fromLatin1(proxy->credentials->toUtf8().toBase64()));
        } catch (const std::exception &) {
            // an unreadable decision goes direct (see the factory)
        }
    }
    // Several values under one name become a single line joined with commas: "a" and "b" give "a,
    // b".
    for (const auto &[name, values] : headers.grouped())
        req.setRawHeader(name.toLatin1(), asciiHeaderText(values.join(QStringLiteral(", "))));
    // Null after endAllManagers(), in which case the request fails as cancelled.
    QNetworkAccessManager *manager = request.strictTls ? strictManager_.get() : manager_.get();
    if (!manager)
        throw HttpClientException(HttpClientException::Kind::cancelled, QStringLiteral("The application has ended"));
    QNetworkReply *reply = nullptr;
    if (!request.bodyFile.isEmpty()) {
        auto file = std::make_unique<QFile>(request.bodyFile);
        if (!file->open(QIODevice::ReadOnly))
            throw FileSystemException(QStringLiteral("Open"), request.bodyFile, file->errorString());
        reply = manager->sendCustomRequest(req, request.method.toLatin1(), file.get());
        // Qt reads the file while it sends, so the file must live as long as the reply. Until this
        // point the unique_ptr owns it, and from here on the reply does.
        file.release()->setParent(reply);
    } else {
        // A GET with a body also goes through sendCustomRequest(), since get(req) has no place for
        // one.
        reply = request.method == QStringLiteral("GET") && request.body.isEmpty()
                    ? manager->get(req)
                    : manager->sendCustomRequest(req, request.method.toLatin1(), request.body);
    }
    // The use count has to belong to the manager chosen above, or the wrong cache would be held
    // back or cleared.
    return std::make_unique<QtExchange>(reply, request, options_, manager, request.strictTls ? strictUse_ : use_);
}

} // namespace veltrin::http

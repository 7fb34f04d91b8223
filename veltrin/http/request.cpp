/*
 * Runs the application's own web requests and decides whether a newer release exists. The
 * constructor builds the transports and clients once; their callbacks come back to the Request for
 * proxy, certificate and user agent, so a reader or source set later takes effect without
 * rebuilding them. Both URL downloads pass through download(), while checkForUpdate() awaits
 * latestRelease() and weighs its tag with compareVersions().
 */
#include "veltrin/http/request.h"

#include "veltrin/common/json_limits.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/http/download_adapter.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/qt_transport.h"

#include <QRegularExpression>

namespace veltrin::http {

QString hostFailureName(HostFailure failure) {
    return failure == HostFailure::hard ? QStringLiteral("hard") : QStringLiteral("soft");
}

// Rethrows the stored exception so that the handlers can sort it by type. A client exception with
// a cause is judged by that cause alone, through recursion: one that wraps a TlsException gives
// hard, whatever its own kind.
HostFailure hostFailureOf(std::exception_ptr failure) {
    if (!failure)
        return HostFailure::soft;
    try {
        std::rethrow_exception(failure);
    } catch (const HttpClientException &error) {
        if (error.cause())
            return hostFailureOf(error.cause());
        if (error.kind() == HttpClientException::Kind::badCertificate)
            return HostFailure::hard;
        if (error.kind() == HttpClientException::Kind::badResponse) {
            // A missing status becomes 0 and so stays soft, as 503 does.
            const int status = error.status().value_or(0);
            return status == 404 || status == 410 ? HostFailure::hard : HostFailure::soft;
        }
        return HostFailure::soft;
    } catch (const MessageException &) {
        return HostFailure::hard;
    } catch (const TlsException &) {
        return HostFailure::hard;
    } catch (const SocketException &error) {
        static const QList<int> gone = {8, -2, -3, -5, 61, 111, 11001, 11004, 10061};
        if (error.osError() && gone.contains(*error.osError()))
            return HostFailure::hard;
        // Reached when the error has no system code or one outside the list.
        if (error.message().contains(QStringLiteral("Failed host lookup")) ||
            error.message().contains(QStringLiteral("Connection refused")))
            return HostFailure::hard;
        return HostFailure::soft;
    } catch (...) {
        return HostFailure::soft;
    }
}

// Compares part by part as numbers, not as text: "1.10.0-beta" becomes 1, 10, 0 and "1.9" becomes
// 1, 9, so the second part (10 against 9) gives 1. A part that is not a number reads as 0.
int compareVersions(const QString &a, const QString &b) {
    auto parts = [](const QString &v) {
        QString core = v.trimmed();
        const qsizetype cut = core.indexOf(QRegularExpression(QStringLiteral("[-+]")));
        if (cut >= 0)
            core = core.left(cut);
        QList<qint64> out;
        for (const QString &p : core.split(QLatin1Char('.')))
            out.append(p.trimmed().toLongLong());
        return out;
    };
    const QList<qint64> x = parts(a), y = parts(b);
    for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
        const qint64 l = i < x.size() ? x[i] : 0, r = i < y.size() ? y[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

// The callbacks hold `this`, which stays right because a Request can be neither copied nor moved.
// `common` goes to the default transport without a user agent, as that client brings the browser
// one in its own headers.
Request::Request() {
    QtTransportOptions common;
    common.proxyDecision = [this](const QUrl &url) { return findProxy(url); };
    common.allowBadCertificate = [this](const QSslCertificate &c, const QString &host, int port) {
        return allowBadCertificate(c, host, port);
    };
    defaultTransport_ = std::make_shared<QtHttpTransport>(common);
    QtTransportOptions withUa = common;
    withUa.userAgent = [this] { return userAgent(); };
    http1_ = std::make_shared<QtHttpTransport>(withUa);
    defaultClient_ = std::make_unique<HttpClient>(
        defaultTransport_, HttpHeaders{{QStringLiteral("User-Agent"), QString::fromLatin1(kBrowserUserAgent)}});
    textClient_ = std::make_unique<HttpClient>(http1_);
    // The subscription transport falls back on an HTTP/1.1 transport of its own.
    subscriptionTransport_ =
        std::make_shared<DownloadAdapter>(common.allowBadCertificate, common.proxyDecision,
                                          std::make_shared<QtHttpTransport>(withUa), [this] { return userAgent(); });
    subscriptionClient_ = std::make_unique<HttpClient>(subscriptionTransport_);
}

Request::~Request() = default;

void Request::setStateReader(StateReader reader) { reader_ = std::move(reader); }
void Request::setUserAgentSource(std::function<QString()> source) { userAgentSource_ = std::move(source); }
// Null puts the built-in transport back. A replacement leaves subscriptionTransport_ as it is, so
// subscriptionTransport() keeps returning the built-in one.
void Request::setSubscriptionTransport(std::shared_ptr<HttpTransport> transport) {
    subscriptionClient_->setTransport(transport ? std::move(transport) : subscriptionTransport_);
}

QString Request::findProxy(const QUrl &url) const { return findProxyForReader(reader_, url); }

bool Request::allowBadCertificate(const QSslCertificate &certificate, const QString &host, int port) const {
    return allowBadCertificateForReader(reader_, certificate, host, port);
}

QString Request::userAgent() const { return userAgentSource_ ? userAgentSource_() : QString(); }

// The coroutine's frame must own its texts and headers across the await, hence the parameters by
// value; `client` is only a reference and must outlive the task. A failure is logged under
// `label`, then the same exception reaches the caller.
QCoro::Task<HttpResponse> Request::download(HttpClient &client, QString url, HttpHeaders headers,
                                            std::chrono::milliseconds timeout, std::optional<CancelToken> cancel,
                                            QString label) {
    std::exception_ptr failure;
    HttpResponse response;
    try {
        RequestOptions options;
        options.headers = headers;
        options.timeout = timeout;
        options.cancel = cancel;
        // Inside the try, so that a failure here is logged as well. The authorization must come
        // after the caller's headers are assigned, or that assignment would wipe it out.
        const DownloadTarget target = downloadTarget(url);
        QUrl withCredentials = target.url;
        if (target.authorization)
            options.headers.set(QStringLiteral("authorization"), *target.authorization);
        QCoro::Task<HttpResponse> running = client.get(withCredentials, options);
        response = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        commonPrint().log(label + QStringLiteral(" error ") + compactError(failure), LogLevel::warning);
        std::rethrow_exception(failure);
    }
    co_return response;
}

QCoro::Task<HttpResponse> Request::getFileResponseForUrl(QString url, HttpHeaders headers,
                                                         std::chrono::milliseconds timeout,
                                                         std::optional<CancelToken> cancel) {
    QCoro::Task<HttpResponse> running =
        download(*subscriptionClient_, url, headers, timeout, cancel, QStringLiteral("getFileResponseForUrl"));
    HttpResponse response = co_await running;
    co_return response;
}

QCoro::Task<HttpResponse> Request::getTextResponseForUrl(QString url) {
    QCoro::Task<HttpResponse> running = download(*textClient_, url, {}, std::chrono::seconds(20), std::nullopt,
                                                 QStringLiteral("getTextResponseForUrl"));
    HttpResponse response = co_await running;
    co_return response;
}

// Only an HttpClientException leads from the API to the web page; an API answer that is not an
// object throws to the caller at once.
QCoro::Task<Json> Request::latestRelease() {
    // A copy, so that both tries use the same source even if setReleaseSource() is called during
    // an await.
    const ReleaseSource source = releaseSource_;
    QUrl api = source.apiBase;
    api.setPath(QStringLiteral("/repos/") + source.owner + QLatin1Char('/') + source.repository +
                QStringLiteral("/releases/latest"));
    std::exception_ptr apiFailure;
    try {
        RequestOptions options;
        options.strictTls = true;
        options.maxBytes = 4 * 1024 * 1024;
        QCoro::Task<HttpResponse> running = defaultClient_->get(api, options);
        HttpResponse response = co_await running;
        Json release = parseBoundedJson(response.body.toStdString());
        if (!release.is_object())
            throw MessageException(QStringLiteral("The release answer is not an object"));
        co_return release;
    } catch (const HttpClientException &) {
        // Only kept here, because C++ allows no co_await inside a handler and the second try needs
        // one.
        apiFailure = std::current_exception();
    }
    commonPrint().log(QStringLiteral("latest release API failed: ") + compactError(apiFailure), LogLevel::warning);
    QUrl page = source.webBase;
    page.setPath(QLatin1Char('/') + source.owner + QLatin1Char('/') + source.repository +
                 QStringLiteral("/releases/latest"));
    RequestOptions options;
    options.strictTls = true;
    // The redirect itself is the answer: it must not be followed, and a 3xx status must pass as
    // success for its location header to be read.
    options.maxRedirects = 0;
    options.maxBytes = 4 * 1024 * 1024;
    options.validateStatus = [](int status) { return status > 0 && status < 400; };
    QCoro::Task<HttpResponse> running = defaultClient_->get(page, options);
    HttpResponse response = co_await running;
    const QString location = response.headers.value(QStringLiteral("location")).value_or(QString());
    // A location path of /a/b/releases/tag/v1.4.0 gives five segments with "tag" at index 3, so
    // index 4 yields "v1.4.0". A missing header leaves no segments and ends in the throw below.
    const QStringList segments = QUrl(location).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype tag = segments.indexOf(QStringLiteral("tag"));
    if (tag >= 0 && tag + 1 < segments.size())
        co_return Json{{"tag_name", segments[tag + 1].toStdString()}};
    throw std::invalid_argument(("No release tag in the redirect: " + redactedUrl(location)).toStdString());
}

// Null covers both a release without a text tag and one that is not newer; a failed lookup throws
// instead. With "v1.4.0" against "1.3.9" the tag becomes "1.4.0", 4 beats 3, and the release is
// returned with its tag_name still "v1.4.0".
QCoro::Task<Json> Request::checkForUpdate(QString runningVersion) {
    QCoro::Task<Json> running = latestRelease();
    Json release = co_await running;
    if (!release.is_object() || !release.contains("tag_name") || !release["tag_name"].is_string())
        co_return Json();
    QString tag = QString::fromStdString(release["tag_name"].get<std::string>());
    tag.remove(QLatin1Char('v'));
    if (compareVersions(tag, runningVersion) <= 0)
        co_return Json();
    co_return release;
}

Request &request() {
    static Request instance;
    return instance;
}

} // namespace veltrin::http

#pragma once

// The application's own outgoing requests: three clients and the downloads
// built on them.
// - default client: browser user agent; the release check, update manifests
//   and IP-information lookups (those from the release and update checks
//   always verify TLS, whatever the user's certificate setting);
// - text client: the application's user agent; getTextResponseForUrl;
// - subscription client: the application's user agent; getFileResponseForUrl.
//   Its transport is the DownloadAdapter: HTTP/2 through the core's proxy
//   (or direct), with a second HTTP/1.1 transport as its fallback; it can
//   be replaced (setSubscriptionTransport).
// All three follow the proxy rule and the certificate rule with the state
// that the reader gives at each request; until start-up sets the reader
// every request goes direct and every untrusted certificate is refused.

#include "veltrin/common/json.h"
#include "veltrin/http/http_client.h"
#include "veltrin/http/proxy_rule.h"

#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin::http {

enum class HostFailure { hard, soft };
QString hostFailureName(HostFailure failure);

// hard for a host that is gone (name not resolvable, connection refused,
// TLS or certificate failure, 404 or 410, a MessageException); soft for a
// failure that may pass.
HostFailure hostFailureOf(std::exception_ptr failure);

// Where the release check asks: the code-hosting service's API and web
// addresses and the product's repository.
struct ReleaseSource {
    QUrl apiBase{QStringLiteral("https://api.github.com")};
    QUrl webBase{QStringLiteral("https://github.com")};
    QString owner = QStringLiteral("orbelith");
    QString repository = QStringLiteral("orbelith");
};

// Negative, zero or positive as `a` is older, equal or newer than `b`
// (dot-separated numbers; missing parts count as 0; a suffix after "-" or
// "+" is ignored).
int compareVersions(const QString &a, const QString &b);

inline constexpr char kBrowserUserAgent[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

class Request {
public:
    Request();
    ~Request();
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    void setStateReader(StateReader reader);
    // GlobalState.ua, read per request.
    void setUserAgentSource(std::function<QString()> source);
    void setReleaseSource(ReleaseSource source) { releaseSource_ = std::move(source); }
    void setSubscriptionTransport(std::shared_ptr<HttpTransport> transport);

    // The rules as the clients ask them.
    QString findProxy(const QUrl &url) const;
    bool allowBadCertificate(const QSslCertificate &certificate, const QString &host, int port) const;
    QString userAgent() const;

    HttpClient &defaultClient() { return *defaultClient_; }
    HttpClient &textClient() { return *textClient_; }
    HttpClient &subscriptionClient() { return *subscriptionClient_; }
    // The HTTP/1.1 transport of the text client.
    std::shared_ptr<HttpTransport> http1Transport() const { return http1_; }
    // The subscription client's own transport (HTTP/2 with HTTP/1.1 fallback).
    std::shared_ptr<HttpTransport> subscriptionTransport() const { return subscriptionTransport_; }

    // Logs "getFileResponseForUrl error " + the compact error on failure.
    QCoro::Task<HttpResponse> getFileResponseForUrl(QString url, HttpHeaders headers = {},
                                                    std::chrono::milliseconds timeout = std::chrono::seconds(20),
                                                    std::optional<CancelToken> cancel = std::nullopt);
    QCoro::Task<HttpResponse> getTextResponseForUrl(QString url);

    // The latest release map ("tag_name" at least): the API first, then the
    // redirect of the release web page. Always verifies TLS.
    QCoro::Task<Json> latestRelease();
    // The release map when its tag (every "v" removed) is newer than
    // `runningVersion`, else null.
    QCoro::Task<Json> checkForUpdate(QString runningVersion);

private:
    QCoro::Task<HttpResponse> download(HttpClient &client, QString url, HttpHeaders headers,
                                       std::chrono::milliseconds timeout, std::optional<CancelToken> cancel,
                                       QString label);

    StateReader reader_;
    std::function<QString()> userAgentSource_;
    ReleaseSource releaseSource_;
    std::shared_ptr<HttpTransport> defaultTransport_;
    std::shared_ptr<HttpTransport> http1_;
    std::shared_ptr<HttpTransport> subscriptionTransport_;
    std::unique_ptr<HttpClient> defaultClient_;
    std::unique_ptr<HttpClient> textClient_;
    std::unique_ptr<HttpClient> subscriptionClient_;
};

// The process-wide instance, made on first use.
Request &request();

} // namespace veltrin::http

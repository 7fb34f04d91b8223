#pragma once

// A client over one transport. Per request it:
// - fetches only http and https (any other scheme, also as a redirect
//   target, fails before anything is sent);
// - turns user information in the URL into a Basic "authorization" header
//   (laid over the caller's) and never sends or shows the URL with it;
// - follows redirects itself, at most `maxRedirects`; a redirect that leaves
//   the origin (scheme, host, port) drops "authorization" and "cookie";
// - checks the status (default: 200 to 299, not 206);
// - caps the body while it streams: an announced length or a received
//   count over `maxBytes`, and a labelled gzip/deflate body whose decoded
//   size passes it, fail with the localised downloadTooLarge text
//   (MessageException) before more arrives;
// - limits the whole transfer to `timeout` (receive time-out failure) and
//   ends at once when the cancellation token fires.
// URLs in its failures and log lines pass through redactedUrl.

#include "veltrin/http/http_transport.h"

#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin::http {

class HttpClient {
public:
    explicit HttpClient(std::shared_ptr<HttpTransport> transport, HttpHeaders baseHeaders = {});

    QCoro::Task<HttpResponse> send(QUrl url, RequestOptions options);
    QCoro::Task<HttpResponse> get(QUrl url, RequestOptions options = {});

    void setTransport(std::shared_ptr<HttpTransport> transport) { transport_ = std::move(transport); }
    const std::shared_ptr<HttpTransport> &transport() const { return transport_; }

private:
    std::shared_ptr<HttpTransport> transport_;
    HttpHeaders baseHeaders_;
};

// The URL without user information, and the "authorization" header made of
// it: the user information split at ":", each piece percent-decoded as UTF-8
// (a piece that does not decode stays as written), rejoined with ":" and
// Base64-encoded after "Basic ".
struct DownloadTarget {
    QUrl url;
    std::optional<QString> authorization;
};
DownloadTarget downloadTarget(const QString &urlText);
DownloadTarget downloadTarget(const QUrl &url);

// Same scheme, host and port (default ports filled in).
bool sameOrigin(const QUrl &a, const QUrl &b);

} // namespace veltrin::http

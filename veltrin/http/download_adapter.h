#pragma once

// The subscription client's transport: HTTP/2 over TLS through the pool
// (directly or through the core's proxy), and the HTTP/1.1 transport for
// requests HTTP/2 cannot carry (a plain http URL, a server that does not
// agree to "h2").
//
// Per request it puts "user-agent" (from the source) and
// "accept-encoding: gzip" first, then the request's own headers (several
// values of one name joined with ", ", every character from 128 up sent as
// "?"); these go to both transports. On the HTTP/2 road it checks the body
// against Content-Length ("Content-Length does not match the body",
// "Connection closed while receiving data") and undoes a single "gzip"
// content-encoding (dropping "content-encoding" and "content-length"); the
// HTTP/1.1 answer passes as that transport gives it. A failure on the
// HTTP/2 road other than "not supported" is never retried over HTTP/1.1,
// and a request aborted by then does not fall back at all.

#include "veltrin/http/h2_pool.h"
#include "veltrin/http/http_transport.h"

#include <functional>
#include <memory>

namespace veltrin::http {

// HTTP/2 requests on the pool's connections: one exchange is one stream.
// Not-supported attempts fail with H2NotSupportedException itself; socket
// failures become the client's connection error (connection time-out when
// the message holds "timed out"), TLS failures its connection error with
// the TlsException as the cause.
class H2Transport : public HttpTransport {
public:
    explicit H2Transport(std::shared_ptr<H2Pool> pool);
    std::unique_ptr<HttpExchange> start(const HttpRequest &request) override;
    H2Pool &pool() { return *pool_; }

private:
    std::shared_ptr<H2Pool> pool_;
};

class DownloadAdapter : public HttpTransport {
public:
    DownloadAdapter(CertificateDecision certificateDecision, ProxyDecision proxyDecision,
                    std::shared_ptr<HttpTransport> http1, std::function<QString()> userAgent,
                    H2PoolOptions options = {});

    std::unique_ptr<HttpExchange> start(const HttpRequest &request) override;

    H2Pool &pool() { return h2_->pool(); }

    // The headers both transports send (see above).
    static HttpHeaders normalisedHeaders(const HttpHeaders &headers, const QString &userAgent);

private:
    std::shared_ptr<H2Transport> h2_;
    std::shared_ptr<HttpTransport> http1_;
    std::function<QString()> userAgent_;
};

// The expected body length of a head: the "content-length" values, each
// trimmed and read as an integer, when they all agree on one number;
// nothing when there is none, they disagree or one is no number.
// `present` tells whether the header was there at all.
struct ExpectedLength {
    bool present = false;
    std::optional<qint64> length;
};
ExpectedLength expectedLengthOf(const HttpHeaders &headers);

} // namespace veltrin::http

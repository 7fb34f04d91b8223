#pragma once

// What a client needs of a transport: one request, one answer, no redirects
// followed (the client follows them, so that every transport drops the same
// headers across origins and refuses the same schemes). The head arrives
// first, then the body in chunks as it streams in. The Qt Network
// transport (qt_transport.h) serves every client today; the subscription
// client takes any other transport (HTTP/2 through the core's proxy) through
// Request::setSubscriptionTransport.
//
// Failures are HttpClientException (kind connectionError, connectionTimeout,
// badCertificate ..., with SocketException / TlsException /
// HttpProtocolException as the cause).

#include "veltrin/http/http_types.h"

#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin::http {

class HttpExchange {
public:
    virtual ~HttpExchange() = default;
    // The status line and headers; awaited once.
    virtual QCoro::Task<HttpResponseHead> head() = 0;
    // The next chunk of the body as received (content-encoding not undone);
    // nothing at its end.
    virtual QCoro::Task<std::optional<QByteArray>> nextChunk() = 0;
    // Stops the exchange; a pending or later wait fails with kind cancelled.
    virtual void abort() = 0;
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual std::unique_ptr<HttpExchange> start(const HttpRequest &request) = 0;
};

} // namespace veltrin::http

#pragma once

// The HTTP/1.1 (and, where the server offers it, HTTP/2) transport over Qt
// Network. Per request it asks the proxy decision for the URL ("DIRECT" or
// "PROXY [credentials@]host:port": CONNECT for https, proxy-form requests
// for http) and, for a certificate the trusted roots do not verify, the
// certificate decision (never asked for a strict request). No cookie jar,
// no cache, no automatic redirects, no automatic decompression: the client
// does all of that itself.

#include "veltrin/http/http_transport.h"

#include <QSslCertificate>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace veltrin::http {

struct QtTransportOptions {
    std::function<QString(const QUrl &)> proxyDecision;
    std::function<bool(const QSslCertificate &, const QString &host, int port)> allowBadCertificate;
    // The user agent put on each request that does not name one (empty: none).
    std::function<QString()> userAgent;
};

class QtHttpTransport : public HttpTransport {
public:
    explicit QtHttpTransport(QtTransportOptions options);
    ~QtHttpTransport() override;

    std::unique_ptr<HttpExchange> start(const HttpRequest &request) override;

    // The exchanges alive on one connection manager (qt_transport.cpp).
    struct ManagerUse;

private:
    // Run by the application's destructor: every live transport's managers
    // end; later requests fail as cancelled.
    static void endAllManagers();

    QtTransportOptions options_;
    std::unique_ptr<QNetworkAccessManager> manager_;
    std::unique_ptr<QNetworkAccessManager> strictManager_;
    std::shared_ptr<ManagerUse> use_;
    std::shared_ptr<ManagerUse> strictUse_;
};

} // namespace veltrin::http

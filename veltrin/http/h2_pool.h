#pragma once

// The HTTP/2 connections of the subscription transport: one per proxy
// decision and origin, shared by concurrent requests, closed after an idle
// time without streams (15 s).
//
// A connection is made over TLS ("h2" and "http/1.1" offered, in that
// order), directly or through an HTTP CONNECT tunnel of the proxy that the
// proxy decision names. When HTTP/2 is not possible (a URL that is not
// https, a server that selects another protocol or none) the attempt fails
// with H2NotSupportedException, which sends the request over HTTP/1.1.
// Other failures are SocketException (its message holds "timed out" for a
// time-out) or TlsException; the transport makes them the client's failures.

#include "veltrin/http/h2_connection.h"
#include "veltrin/http/proxy_rule.h"

#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

class QSslSocket;
class QTimer;

namespace veltrin::http {

// HTTP/2 cannot carry this request; it goes over HTTP/1.1.
class H2NotSupportedException : public std::runtime_error {
public:
    H2NotSupportedException() : std::runtime_error("h2 protocol not supported") {}
    QString message() const { return QStringLiteral("h2 protocol not supported"); }
};

struct H2PoolOptions {
    // TCP connect to the server or the proxy.
    std::chrono::milliseconds connectTimeout{15000};
    // The proxy's answer to CONNECT.
    std::chrono::milliseconds tunnelTimeout{15000};
    std::chrono::milliseconds handshakeTimeout{15000};
    // A pooled connection without streams for this long is closed.
    std::chrono::milliseconds idleTimeout{15000};
    H2Limits limits;
};

using ProxyDecision = std::function<QString(const QUrl &)>;
using CertificateDecision = std::function<bool(const QSslCertificate &, const QString &host, int port)>;

// One connection attempt (or an open pooled connection); settles once.
class H2Attempt : public QObject {
public:
    H2Attempt();
    ~H2Attempt() override;

    static std::shared_ptr<H2Attempt> ready(std::shared_ptr<H2Connection> connection);
    static std::shared_ptr<H2Attempt> failed(std::exception_ptr failure);

    bool isSettled() const { return settled_; }
    const std::shared_ptr<H2Connection> &connection() const { return connection_; }
    std::exception_ptr failure() const { return failure_; }

    // Runs `done` through the event queue once the attempt has settled
    // (at once when it has); dropped when `context` is gone by then.
    void whenSettled(QObject *context, std::function<void()> done);

private:
    friend class H2Pool;
    struct Connect;

    void start(QUrl url, std::optional<ParsedProxy> proxy, bool strict, H2PoolOptions options,
               CertificateDecision certificateDecision);
    void settle(std::shared_ptr<H2Connection> connection, std::exception_ptr failure);
    void cancel();

    bool settled_ = false;
    std::shared_ptr<H2Connection> connection_;
    std::exception_ptr failure_;
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
    std::function<void()> onSettled;
    std::unique_ptr<Connect> connect_;
};

class H2Pool {
public:
    H2Pool(ProxyDecision proxyDecision, CertificateDecision certificateDecision, H2PoolOptions options = {});
    ~H2Pool();
    H2Pool(const H2Pool &) = delete;
    H2Pool &operator=(const H2Pool &) = delete;

    // The open pooled connection for the request's URL, the attempt already
    // under way for it, or a new attempt. A failed attempt is not kept.
    std::shared_ptr<H2Attempt> getConnection(const HttpRequest &request);
    // The connection leaves the pool (every key holding it) and is finished.
    void removeConnection(const std::shared_ptr<H2Connection> &connection);

    // decision + " " + scheme "://" host ":" port (the scheme's default port
    // when the URL names none).
    static QString keyOf(const QString &decision, const QUrl &url);

    // What the pool holds (tests and diagnostics).
    QStringList keys() const { return pooled_.keys(); }
    std::shared_ptr<H2Connection> connectionFor(const QString &key) const;
    int attemptsStarted() const { return attemptsStarted_; }

private:
    struct Pooled {
        std::shared_ptr<H2Connection> connection;
        QTimer *idleTimer = nullptr;
    };

    void keep(const QString &key, const std::shared_ptr<H2Connection> &connection);
    void dropEntry(const QString &key);

    ProxyDecision proxyDecision_;
    CertificateDecision certificateDecision_;
    H2PoolOptions options_;
    QMap<QString, Pooled> pooled_;
    QMap<QString, std::shared_ptr<H2Attempt>> pending_;
    int attemptsStarted_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace veltrin::http

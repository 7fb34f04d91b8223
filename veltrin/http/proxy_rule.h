#pragma once

// The process-wide rules for the application's own requests. The proxy rule
// sends them through the running core's local mixed or HTTP port unless
// the host is 127.0.0.1, the proxy is off or suspended (an excluded Wi-Fi
// network), the application runs in safe mode, or no port is set. The
// certificate rule accepts a certificate the trusted roots do not verify
// only while the user has switched certificate checking off.
//
// The rules read the state through a snapshot (ProxyRuleInputs) that the
// state layer fills from its cells at the moment a request asks; this area
// sits below the cells.

#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace veltrin::http {

struct ProxyRuleInputs {
    bool started = false;   // the run-time cell holds a start time
    bool suspended = false; // the current Wi-Fi network is excluded
    bool safeMode = false;
    qint64 mixedPort = 0;
    qint64 port = 0;         // the HTTP port
    QStringList credentials; // "user:password" when authentication is on
    bool checkCertificate = true;
};

// Reads the current inputs; absent until start-up sets it.
using StateReader = std::function<ProxyRuleInputs()>;

// "DIRECT" or "PROXY " [credentials "@"] "localhost:" port.
QString findProxyForInputs(const ProxyRuleInputs &inputs, const QUrl &url);
// With no reader: "DIRECT".
QString findProxyForReader(const StateReader &reader, const QUrl &url);

// Logs "untrusted certificate for <host>:<port> issued by <issuer>, check:
// <true|false>" and accepts only when checking is off. With no reader:
// refuses (and logs with check true).
bool allowBadCertificateForReader(const StateReader &reader, const QSslCertificate &certificate, const QString &host,
                                  int port);

// A parsed "PROXY [credentials@]host:port" decision.
struct ParsedProxy {
    std::optional<QString> credentials;
    QString host;
    int port = 0;
};
// Nothing for anything but "PROXY "; a port that is no number fails with
// std::invalid_argument.
std::optional<ParsedProxy> proxyOf(const QString &decision);

// Adds the certificates of a PEM bundle to the trusted roots of every
// client made afterwards. Never fails: a failure is logged as
// "trustCoreRoots error " and the compact error.
void trustCoreRoots(const QString &bundlePath);

} // namespace veltrin::http

/*
 * Decides how requests reach the network and which certificates they accept. The state snapshot
 * becomes a decision text in findProxyForInputs(), and proxyOf() takes such a text apart again, so
 * the two must agree on its form. The certificate rule reads the same kind of snapshot, while
 * trustCoreRoots() changes the process-wide TLS defaults.
 */
#include "veltrin/http/proxy_rule.h"

#include "veltrin/common/logger.h"

#include <QFile>
#include <QSslConfiguration>
#include <stdexcept>

namespace veltrin::http {

QString findProxyForInputs(const ProxyRuleInputs &inputs, const QUrl &url) {
    const QString direct = QStringLiteral("DIRECT");
    if (url.host() == QStringLiteral("127.0.0.1"))
        return direct;
    if (!inputs.started || inputs.suspended || inputs.safeMode)
        return direct;
    // The mixed port goes first: 7890 and 7891 give "PROXY localhost:7890", and a mixed port of 0
    // gives 7891.
    const qint64 port = inputs.mixedPort != 0 ? inputs.mixedPort : inputs.port;
    if (port == 0)
        return direct;
    QString text = QStringLiteral("PROXY ");
    if (!inputs.credentials.isEmpty())
        text += inputs.credentials.first() + QLatin1Char('@');
    return text + QStringLiteral("localhost:") + QString::number(port);
}

QString findProxyForReader(const StateReader &reader, const QUrl &url) {
    if (!reader)
        return QStringLiteral("DIRECT");
    return findProxyForInputs(reader(), url);
}

bool allowBadCertificateForReader(const StateReader &reader, const QSslCertificate &certificate, const QString &host,
                                  int port) {
    // Without a reader checking counts as on, so the certificate is refused.
    const bool check = reader ? reader().checkCertificate : true;
    const QString issuer = certificate.isNull() ? QStringLiteral("unknown") : certificate.issuerDisplayName();
    commonPrint().log(QStringLiteral("untrusted certificate for ") + host + QLatin1Char(':') + QString::number(port) +
                          QStringLiteral(" issued by ") + issuer + QStringLiteral(", check: ") +
                          (check ? QStringLiteral("true") : QStringLiteral("false")),
                      LogLevel::warning);
    return !check;
}

std::optional<ParsedProxy> proxyOf(const QString &decision) {
    const QString trimmed = decision.trimmed();
    // The trimming comes first, so "PROXY " with nothing behind it no longer matches and gives
    // nothing.
    if (!trimmed.startsWith(QStringLiteral("PROXY ")))
        return std::nullopt;
    const QString rest = trimmed.mid(6).trimmed();
    ParsedProxy proxy;
    QString address = rest;
    // The last "@" splits, so a password may contain one: "u:p@w@localhost:7890" gives the
    // credentials "u:p@w".
    const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        proxy.credentials = rest.left(at);
        address = rest.mid(at + 1);
    }
    const qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        throw std::invalid_argument("proxy decision without a port");
    proxy.host = address.left(colon);
    bool ok = false;
    proxy.port = address.mid(colon + 1).toInt(&ok);
    if (!ok)
        throw std::invalid_argument("proxy decision with a port that is no number");
    return proxy;
}

void trustCoreRoots(const QString &bundlePath) {
    try {
        QFile file(bundlePath);
        if (!file.exists())
            return;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        // Reading stops at 16 MiB, and a blank bundle is ignored without a log line.
        const QByteArray pem = file.read(16 * 1024 * 1024);
        if (pem.trimmed().isEmpty())
            return;
        const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
        if (certificates.isEmpty())
            throw std::runtime_error("no certificate in the bundle");
        // The default is copied, extended and set again. QtHttpTransport::start() reads it for
        // each request, so requests begun later see the added roots.
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(certificates);
        QSslConfiguration::setDefaultConfiguration(configuration);
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("trustCoreRoots error ") + compactError(error), LogLevel::warning);
    }
}

} // namespace veltrin::http

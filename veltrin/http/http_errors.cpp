/*
 * Builds the texts of HTTP and WebDAV failures and reduces URLs to a form fit for messages and
 * logs. An HttpClientException composes its full text once, on construction, while compactText()
 * makes a shorter one from the same kind and status. redactedUrl() rebuilds a URL from chosen
 * parts instead of deleting from the original, so a part that is not picked cannot slip through.
 */
#include "veltrin/http/http_errors.h"

#include <QRegularExpression>

namespace veltrin::http {

QString kindName(HttpClientException::Kind kind) {
    using K = HttpClientException::Kind;
    switch (kind) {
    case K::connectionTimeout:
        return QStringLiteral("connection timeout");
    case K::sendTimeout:
        return QStringLiteral("send timeout");
    case K::receiveTimeout:
        return QStringLiteral("receive timeout");
    case K::badCertificate:
        return QStringLiteral("bad certificate");
    case K::badResponse:
        return QStringLiteral("bad response");
    case K::cancelled:
        return QStringLiteral("request cancelled");
    case K::connectionError:
        return QStringLiteral("connection error");
    case K::other:
        return QStringLiteral("unknown");
    }
    return {};
}

HttpClientException::HttpClientException(Kind kind, QString message, std::exception_ptr cause,
                                         std::optional<HttpResponseHead> response)
    : kind_(kind), message_(std::move(message)), cause_(cause), response_(std::move(response)) {
    // status() reads response_, which the initialisers have already filled. A refused 404 gives
    // "HttpClientException [bad response]: 404: " followed by the message.
    QString text = QStringLiteral("HttpClientException [") + kindName(kind_) + QStringLiteral("]");
    if (const auto s = status())
        text += QStringLiteral(": ") + QString::number(*s);
    if (!message_.isEmpty())
        text += QStringLiteral(": ") + message_;
    what_ = text.toUtf8();
}

std::optional<int> HttpClientException::status() const {
    if (response_ && response_->status > 0)
        return response_->status;
    return std::nullopt;
}

QString HttpClientException::compactText() const {
    QString text = QStringLiteral("HttpClientException [") + kindName(kind_) + QStringLiteral("]");
    if (const auto s = status())
        text += QStringLiteral(": ") + QString::number(*s);
    // The kind "unknown" alone says nothing: a refused address or redirect
    // target, too many redirects. Its message names the reason (URLs in it
    // are redacted).
    if (kind_ == Kind::other && !message_.isEmpty())
        text += QStringLiteral(": ") + message_;
    return text;
}

namespace {

// Needs 16 or more characters of the URL-safe alphabet and at least one digit: "a1b2c3d4e5f6a7b8"
// matches, while "subscription-list" has no digit and stays readable.
bool looksLikeToken(const QString &segment) {
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_=-]{16,}$"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    return shape.match(segment).hasMatch() && digit.match(segment).hasMatch();
}

} // namespace

QString redactedUrl(const QUrl &url) {
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("<invalid URL>");
    QStringList segments = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
    // Tested in decoded form, so percent escapes do not hide a token; a segment that is kept stays
    // encoded.
    for (QString &segment : segments)
        if (looksLikeToken(QUrl::fromPercentEncoding(segment.toLatin1())))
            segment = QStringLiteral("***");
    QString text = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    // QUrl returns an IPv6 host without brackets, and they are needed to tell its colons from the
    // one before the port.
    if (url.host().contains(QLatin1Char(':')))
        text = url.scheme() + QStringLiteral("://[") + url.host(QUrl::FullyEncoded) + QStringLiteral("]");
    if (url.port() >= 0)
        text += QLatin1Char(':') + QString::number(url.port());
    text += segments.join(QLatin1Char('/'));
    return text;
}

QString redactedUrl(const QString &text) { return redactedUrl(QUrl(text.trimmed(), QUrl::StrictMode)); }

namespace {

// Status 507 with "Insufficient Storage" ends in "failed: 507 Insufficient Storage". A blank
// status message is skipped, and with neither part the text says "no response".
QString davFailureText(const QString &method, const QString &path, std::optional<int> status,
                       const std::optional<QString> &statusMessage) {
    QStringList detail;
    if (status)
        detail.append(QString::number(*status));
    if (statusMessage && !statusMessage->trimmed().isEmpty())
        detail.append(statusMessage->trimmed());
    return QStringLiteral("WebDAV ") + method + QLatin1Char(' ') + path + QStringLiteral(" failed: ") +
           (detail.isEmpty() ? QStringLiteral("no response") : detail.join(QLatin1Char(' ')));
}

} // namespace

DAVException::DAVException(const QString &method, const QString &path, std::optional<int> status,
                           const std::optional<QString> &statusMessage)
    : DAVException(davFailureText(method, path, status, statusMessage), status) {
    // Set in the body because a delegating constructor cannot initialise members itself.
    method_ = method;
    path_ = path;
    statusMessage_ = statusMessage;
}

} // namespace veltrin::http

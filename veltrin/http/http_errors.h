#pragma once

// The failures of the HTTP layer. A client request fails with
// HttpClientException (its kind, the status of a refused answer, a message
// and the transport failure underneath); the transports' own failures
// (socket, TLS, protocol, time-out) are its causes. Every URL in their texts
// has passed through redactedUrl.

#include "veltrin/common/logger.h"
#include "veltrin/http/http_types.h"

#include <QString>
#include <exception>
#include <optional>
#include <stdexcept>

namespace veltrin::http {

// A failure of the socket: name lookup, connect, a closed connection or a
// proxy tunnel. `osError` is the system's error code when there is one.
class SocketException : public std::runtime_error {
public:
    explicit SocketException(const QString &message, std::optional<int> osError = std::nullopt)
        : std::runtime_error(message.toStdString()), message_(message), osError_(osError) {}
    const QString &message() const { return message_; }
    std::optional<int> osError() const { return osError_; }

private:
    QString message_;
    std::optional<int> osError_;
};

// A failed TLS handshake or a refused certificate.
class TlsException : public std::runtime_error {
public:
    explicit TlsException(const QString &message, bool certificate = false)
        : std::runtime_error(message.toStdString()), message_(message), certificate_(certificate) {}
    const QString &message() const { return message_; }
    bool isCertificateFailure() const { return certificate_; }

private:
    QString message_;
    bool certificate_;
};

// An answer that breaks HTTP ("Content-Length does not match the body").
class HttpProtocolException : public std::runtime_error {
public:
    explicit HttpProtocolException(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// A generic wait that ran out.
class HttpTimeoutException : public std::runtime_error {
public:
    explicit HttpTimeoutException(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

// The failure of a client request.
class HttpClientException : public std::exception, public CompactErrorText {
public:
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse, // a refused status; `response` holds it
        cancelled,
        connectionError,
        other,
    };

    HttpClientException(Kind kind, QString message, std::exception_ptr cause = nullptr,
                        std::optional<HttpResponseHead> response = std::nullopt);

    Kind kind() const { return kind_; }
    const QString &message() const { return message_; }
    std::exception_ptr cause() const { return cause_; }
    const std::optional<HttpResponseHead> &response() const { return response_; }
    std::optional<int> status() const;

    // "HttpClientException [bad response]: 404" (the kind and the status);
    // the kind other ("unknown") adds its message, the only place its
    // reason shows.
    QString compactText() const override;
    const char *what() const noexcept override { return what_.constData(); }

private:
    Kind kind_;
    QString message_;
    std::exception_ptr cause_;
    std::optional<HttpResponseHead> response_;
    QByteArray what_;
};

QString kindName(HttpClientException::Kind kind);

// A WebDAV request that failed, with the server's status when it answered.
class DAVException : public std::runtime_error {
public:
    DAVException(const QString &message, std::optional<int> status = std::nullopt)
        : std::runtime_error(message.toStdString()), message_(message), status_(status) {}
    // "WebDAV <method> <path> failed: <status> <status message>" (either
    // left out when missing or empty; "no response" when both are).
    DAVException(const QString &method, const QString &path, std::optional<int> status,
                 const std::optional<QString> &statusMessage);
    const QString &message() const { return message_; }
    std::optional<int> status() const { return status_; }
    const QString &method() const { return method_; }
    const QString &path() const { return path_; }
    const std::optional<QString> &statusMessage() const { return statusMessage_; }

private:
    QString message_;
    std::optional<int> status_;
    QString method_;
    QString path_;
    std::optional<QString> statusMessage_;
};

// The text of a URL fit for log lines and error texts: scheme, host, port
// and path; user information, query and fragment are removed, and path
// segments that look like tokens (16 or more letters, digits, "-", "_" or
// "=" with at least one digit) become "***".
QString redactedUrl(const QUrl &url);
// The same for URL text; text that is no URL at all gives "<invalid URL>".
QString redactedUrl(const QString &text);

} // namespace veltrin::http

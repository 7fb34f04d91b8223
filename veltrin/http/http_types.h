#pragma once

// The values the HTTP layer passes around: header lists, requests and
// responses, and the cancellation token of a request.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace veltrin::http {

// The bytes a response may carry, received or decompressed: 64 MiB.
inline constexpr qint64 kDownloadLimit = 67108864;

// Header fields in order; names compare without regard to case. A name may
// occur more than once (one entry per value received).
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<std::pair<QString, QString>> fields);

    const QList<std::pair<QString, QString>> &fields() const { return fields_; }
    bool isEmpty() const { return fields_.isEmpty(); }

    QStringList values(const QString &name) const;
    std::optional<QString> value(const QString &name) const;
    bool contains(const QString &name) const;
    // Replaces every field of that name with one (kept at the first one's place).
    void set(const QString &name, const QString &value);
    void add(const QString &name, const QString &value);
    void remove(const QString &name);
    // Grouped by lower-case name in order of first appearance.
    QList<std::pair<QString, QStringList>> grouped() const;

private:
    QList<std::pair<QString, QString>> fields_;
};

// The length a "content-length" field announces (its first value, ASCII
// digits only, within 64 bits), or none.
std::optional<qint64> contentLengthOf(const HttpHeaders &headers);

// Header text as it goes out: ASCII, every character at or above 128 as "?".
QByteArray asciiHeaderText(const QString &text);

// A request's cancellation: shared by copies; cancelling runs the listeners
// once (later listeners at once).
class CancelToken {
public:
    CancelToken();
    void cancel();
    bool isCancelled() const;
    // Returns an id for removeListener.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// What a transport is asked for: one exchange, no redirects followed.
struct HttpRequest {
    QString method = QStringLiteral("GET");
    QUrl url;
    HttpHeaders headers;
    QByteArray body;
    // When set, the body is streamed from this file instead (`body` is
    // ignored): large uploads never sit in memory.
    QString bodyFile;
    // Verify the server's certificate whatever the user's setting (update
    // and release checks).
    bool strictTls = false;
    // When positive, the exchange fails (kind receiveTimeout) once no byte
    // has moved either way for this long, connecting included.
    std::chrono::milliseconds transferTimeout{0};
    // When positive, the exchange fails (kind connectionTimeout, "Connection
    // timed out") unless the request has gone out within this time: name
    // lookup, TCP connect, a proxy's tunnel and the TLS handshake. An
    // unreachable host then fails at once instead of after the transfer
    // time-out.
    std::chrono::milliseconds connectTimeout{0};
};

struct HttpResponseHead {
    int status = 0;
    QString reason;
    HttpHeaders headers;
};

// A redirect the client followed.
struct RedirectRecord {
    int status = 0;
    QString method;
    QUrl location;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    // The address that answered (after redirects) and the redirects followed.
    QUrl url;
    QList<RedirectRecord> redirects;

    QString text() const { return QString::fromUtf8(body); }
};

// Accept a status only when it is 200 to 299 and not 206.
bool defaultStatusCheck(int status);

// The options of one client request.
struct RequestOptions {
    QString method = QStringLiteral("GET");
    HttpHeaders headers;
    QByteArray body;
    // For the whole transfer, headers and body, redirects included.
    std::chrono::milliseconds timeout{20000};
    // Redirects followed at most; 0 follows none (a redirect is then the answer).
    int maxRedirects = 5;
    std::function<bool(int)> validateStatus = defaultStatusCheck;
    qint64 maxBytes = kDownloadLimit;
    bool strictTls = false;
    std::optional<CancelToken> cancel;
};

} // namespace veltrin::http

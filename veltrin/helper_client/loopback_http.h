#pragma once

// A small HTTP/1.1 client for one exchange with a server on 127.0.0.1: no
// proxy of any kind, a connect time-out, a time-out for the whole answer
// and bounded answers. The helper service is its only peer.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <sys/types.h>

namespace veltrin {

struct LoopbackHttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    // Every value of the header (name in lower case), in order.
    QList<QByteArray> headerValues(const QByteArray &name) const;
};

// The exchange failed; `response` is set when a complete answer came whose
// status was refused.
class LoopbackHttpError : public std::runtime_error {
public:
    explicit LoopbackHttpError(const QString &message, std::optional<LoopbackHttpResponse> response = std::nullopt)
        : std::runtime_error(message.toStdString()), message_(message), response_(std::move(response)) {}
    const QString &message() const { return message_; }
    const std::optional<LoopbackHttpResponse> &response() const { return response_; }

private:
    QString message_;
    std::optional<LoopbackHttpResponse> response_;
};

struct LoopbackHttpRequest {
    QByteArray method = "GET";
    QByteArray target = "/"; // path and query, already encoded
    QByteArray body;
    QByteArray contentType; // empty: no body headers
    std::chrono::milliseconds connectTimeout{300};
    std::chrono::milliseconds receiveTimeout{2000}; // from the request sent to the whole answer read
    // Every status is an answer; otherwise one outside 200-299 fails the
    // exchange (carrying the answer).
    bool acceptAnyStatus = false;
    // The caller's own limit on the whole exchange; reaching it fails the
    // exchange with `deadlineReason`.
    std::optional<QDeadlineTimer> deadline;
    QString deadlineReason;
    // The account the server must run as: its end of the connection is
    // looked up in the system's TCP tables before the request is sent.
    std::optional<uid_t> serverUid;
};

inline constexpr qsizetype kLoopbackHttpMaxHead = 16 * 1024;
inline constexpr qsizetype kLoopbackHttpMaxBody = 1024 * 1024;

// The account whose socket is the server's end of the loopback connection
// from `clientPort` to `serverPort` (/proc/net/tcp, or tcp6 for a dual-stack
// listener); none when no such connection is listed.
std::optional<uid_t> loopbackServerUid(quint16 serverPort, quint16 clientPort);

// The answer in `received` (every byte of the connection so far), or none
// while it is incomplete; `closed`: the peer has closed, nothing more will
// come. Raises LoopbackHttpError for an answer that breaks HTTP/1.1 or its
// bounds (kLoopbackHttpMaxHead, kLoopbackHttpMaxBody).
std::optional<LoopbackHttpResponse> readLoopbackAnswer(const QByteArray &received, bool closed);

// One request on a fresh connection to 127.0.0.1:`port` ("Connection:
// close"). Raises LoopbackHttpError.
QCoro::Task<LoopbackHttpResponse> sendLoopbackRequest(quint16 port, LoopbackHttpRequest request);

} // namespace veltrin

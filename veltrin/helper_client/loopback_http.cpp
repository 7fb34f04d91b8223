#include "veltrin/helper_client/loopback_http.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <algorithm>
#include <qcoro/qcoroabstractsocket.h>

namespace veltrin {

QList<QByteArray> LoopbackHttpResponse::headerValues(const QByteArray &name) const {
    QList<QByteArray> values;
    for (const auto &[key, value] : headers)
        if (key == name)
            values.append(value);
    return values;
}

namespace {

using std::chrono::milliseconds;

// Reads an answer out of what has arrived so far; none while incomplete.
// `closed`: the peer has closed, so nothing more will come.
class AnswerReader {
public:
    std::optional<LoopbackHttpResponse> feed(const QByteArray &bytes, bool closed) {
        buffer_ += bytes;
        if (!head_) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) {
                if (buffer_.size() > kLoopbackHttpMaxHead)
                    throw LoopbackHttpError(QStringLiteral("the answer's header is too large"));
                if (closed)
                    throw LoopbackHttpError(QStringLiteral("the connection closed before the answer was complete"));
                return std::nullopt;
            }
            if (end > kLoopbackHttpMaxHead)
                throw LoopbackHttpError(QStringLiteral("the answer's header is too large"));
            readHead(buffer_.left(end));
            buffer_.remove(0, end + 4);
        }
        return readBody(closed);
    }

private:
    void readHead(const QByteArray &head) {
        const QList<QByteArray> lines = head.split('\n');
        const QByteArray statusLine = lines.first().trimmed();
        // "HTTP/1.x NNN reason"
        const QList<QByteArray> parts = statusLine.split(' ');
        bool ok = false;
        const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
        if (!statusLine.startsWith("HTTP/1.") || !ok || parts.at(1).size() != 3 || status < 100)
            throw LoopbackHttpError(QStringLiteral("malformed status line in the answer"));
        LoopbackHttpResponse answer;
        answer.status = status;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                throw LoopbackHttpError(QStringLiteral("malformed header line in the answer"));
            answer.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        const QList<QByteArray> lengths = answer.headerValues("content-length");
        for (const QByteArray &value : lengths) {
            bool valid = false;
            const qlonglong length = value.toLongLong(&valid);
            if (!valid || length < 0 || (length_ && *length_ != length))
                throw LoopbackHttpError(QStringLiteral("invalid Content-Length in the answer"));
            length_ = length;
        }
        for (const QByteArray &value : answer.headerValues("transfer-encoding"))
            chunked_ = chunked_ || value.toLower().contains("chunked");
        if (length_ && *length_ > kLoopbackHttpMaxBody)
            throw LoopbackHttpError(QStringLiteral("the answer's body is too large"));
        head_ = std::move(answer);
    }

    std::optional<LoopbackHttpResponse> readBody(bool closed) {
        if (chunked_)
            return readChunks(closed);
        if (length_) {
            if (buffer_.size() >= *length_)
                return finish(buffer_.left(*length_));
        } else {
            if (buffer_.size() > kLoopbackHttpMaxBody)
                throw LoopbackHttpError(QStringLiteral("the answer's body is too large"));
            if (closed || head_->status == 204 || head_->status == 304)
                return finish(buffer_);
            return std::nullopt;
        }
        if (closed)
            throw LoopbackHttpError(QStringLiteral("the connection closed before the answer was complete"));
        return std::nullopt;
    }

    std::optional<LoopbackHttpResponse> readChunks(bool closed) {
        QByteArray body;
        qsizetype at = 0;
        while (true) {
            const qsizetype lineEnd = buffer_.indexOf("\r\n", at);
            if (lineEnd < 0)
                break;
            QByteArray sizeText = buffer_.mid(at, lineEnd - at);
            if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
                sizeText.truncate(semi);
            bool ok = false;
            const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || body.size() + size > kLoopbackHttpMaxBody)
                throw LoopbackHttpError(QStringLiteral("malformed chunk in the answer"));
            if (size == 0)
                return finish(body); // trailers are not read
            if (buffer_.size() < lineEnd + 2 + size + 2)
                break;
            body += buffer_.mid(lineEnd + 2, size);
            at = lineEnd + 2 + size + 2;
        }
        if (buffer_.size() > kLoopbackHttpMaxBody + kLoopbackHttpMaxHead)
            throw LoopbackHttpError(QStringLiteral("the answer's body is too large"));
        if (closed)
            throw LoopbackHttpError(QStringLiteral("the connection closed before the answer was complete"));
        return std::nullopt;
    }

    LoopbackHttpResponse finish(QByteArray body) {
        LoopbackHttpResponse answer = *head_;
        answer.body = std::move(body);
        return answer;
    }

    QByteArray buffer_;
    std::optional<LoopbackHttpResponse> head_;
    std::optional<qlonglong> length_;
    bool chunked_ = false;
};

QByteArray requestBytes(quint16 port, const LoopbackHttpRequest &request) {
    QByteArray out = request.method + ' ' + request.target + " HTTP/1.1\r\n";
    out += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    out += "Connection: close\r\n";
    if (!request.contentType.isEmpty() || !request.body.isEmpty()) {
        if (!request.contentType.isEmpty())
            out += "Content-Type: " + request.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    }
    out += "\r\n";
    out += request.body;
    return out;
}

// The shorter of a step's own time left and the caller's.
milliseconds timeLeft(const QDeadlineTimer &step, const std::optional<QDeadlineTimer> &outer) {
    qint64 left = step.remainingTime();
    if (outer)
        left = std::min(left, outer->remainingTime());
    return milliseconds(std::max<qint64>(left, 0));
}

[[noreturn]] void failAfterWait(const LoopbackHttpRequest &request, const QString &stepTimeout) {
    if (request.deadline && request.deadline->hasExpired())
        throw LoopbackHttpError(request.deadlineReason.isEmpty() ? QStringLiteral("deadline exceeded")
                                                                 : request.deadlineReason);
    throw LoopbackHttpError(stepTimeout);
}

} // namespace

QCoro::Task<LoopbackHttpResponse> sendLoopbackRequest(quint16 port, LoopbackHttpRequest request) {
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    if (request.deadline && request.deadline->hasExpired())
        failAfterWait(request, QString());

    const QDeadlineTimer connectStep(request.connectTimeout);
    const milliseconds connectWait = timeLeft(connectStep, request.deadline);
    auto connecting =
        qCoro(socket).connectToHost(QHostAddress(QHostAddress::LocalHost), port, QIODevice::ReadWrite, connectWait);
    const bool connected = co_await connecting;
    if (!connected) {
        if (socket.error() == QAbstractSocket::ConnectionRefusedError)
            throw LoopbackHttpError(QStringLiteral("connection refused by 127.0.0.1:%1").arg(port));
        if (socket.state() != QAbstractSocket::UnconnectedState ||
            socket.error() == QAbstractSocket::SocketTimeoutError ||
            socket.error() == QAbstractSocket::UnknownSocketError)
            failAfterWait(request, QStringLiteral("connecting to 127.0.0.1:%1 timed out after %2ms")
                                       .arg(port)
                                       .arg(request.connectTimeout.count()));
        throw LoopbackHttpError(
            QStringLiteral("cannot connect to 127.0.0.1:%1: %2").arg(port).arg(socket.errorString()));
    }

    socket.write(requestBytes(port, request));
    const QDeadlineTimer receiveStep(request.receiveTimeout);
    AnswerReader reader;
    std::optional<LoopbackHttpResponse> answer;
    while (!answer) {
        const QByteArray arrived = socket.readAll();
        const bool closed = socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0;
        answer = reader.feed(arrived, closed);
        if (answer)
            break;
        const milliseconds left = timeLeft(receiveStep, request.deadline);
        if (left.count() <= 0)
            failAfterWait(request, QStringLiteral("no answer from 127.0.0.1:%1 within %2ms")
                                       .arg(port)
                                       .arg(request.receiveTimeout.count()));
        // Short slices: a peer that closes without sending wakes no read.
        auto waiting = qCoro(socket).waitForReadyRead(std::min(left, milliseconds(20)));
        co_await waiting;
    }
    socket.abort();
    if (!request.acceptAnyStatus && (answer->status < 200 || answer->status > 299))
        throw LoopbackHttpError(QStringLiteral("the server answered HTTP %1").arg(answer->status), answer);
    LoopbackHttpResponse result = std::move(*answer);
    co_return result;
}

} // namespace veltrin

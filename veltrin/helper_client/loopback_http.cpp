#include "veltrin/helper_client/loopback_http.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <qcoro/qcoroabstractsocket.h>
#include <unistd.h>

namespace veltrin {

// The comparison is exact and `readHead` stores names in lower case, so `name` must be lower case
// too. Repeated headers all come back, in the order received.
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
    // Pass only newly arrived bytes, since they are added to those kept. An empty piece with
    // `closed` set still matters: it ends a body that has no declared length. Once `closed` is
    // true the result is an answer or an exception, not "incomplete".
    std::optional<LoopbackHttpResponse> feed(const QByteArray &bytes, bool closed) {
        buffer_ += bytes;
        if (!head_) {
            const qsizetype end = buffer_.indexOf("\r\n\r\n");
            if (end < 0) {
                // Without this limit a peer that leaves out the blank line could make the buffer
                // grow until time runs out.
                if (buffer_.size() > kLoopbackHttpMaxHead)
                    throw LoopbackHttpError(QStringLiteral("the answer's header is too large"));
                if (closed)
                    throw LoopbackHttpError(QStringLiteral("the connection closed before the answer was complete"));
                return std::nullopt;
            }
            // Checked again because an oversized header can arrive in one piece together with its
            // blank line, skipping the test above.
            if (end > kLoopbackHttpMaxHead)
                throw LoopbackHttpError(QStringLiteral("the answer's header is too large"));
            readHead(buffer_.left(end));
            // Drops the header and the 4 bytes of the blank line, so from here on offset 0 of the
            // buffer is the first body byte.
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
        // With fewer than two parts `ok` stays false, and the condition below stops before it
        // touches the missing part. "HTTP/1.1 200 OK" gives 200; "0200" fails on its length and
        // "099" on its value.
        bool ok = false;
        const int status = parts.size() >= 2 ? parts.at(1).toInt(&ok) : 0;
        if (!statusLine.startsWith("HTTP/1.") || !ok || parts.at(1).size() != 3 || status < 100)
            throw LoopbackHttpError(QStringLiteral("malformed status line in the answer"));
        LoopbackHttpResponse answer;
        answer.status = status;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // Refuses both a line without a colon (-1) and one with an empty name (0).
            if (colon <= 0)
                throw LoopbackHttpError(QStringLiteral("malformed header line in the answer"));
            answer.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
        }
        const QList<QByteArray> lengths = answer.headerValues("content-length");
        // Repeated lengths are accepted when they agree: 5 and 5 pass, 5 and 6 throw, since the
        // end of the body would be ambiguous.
        for (const QByteArray &value : lengths) {
            bool valid = false;
            const qlonglong length = value.toLongLong(&valid);
            if (!valid || length < 0 || (length_ && *length_ != length))
                throw LoopbackHttpError(QStringLiteral("invalid Content-Length in the answer"));
            length_ = length;
        }
        for (const QByteArray &value : answer.headerValues("transfer-encoding"))
            chunked_ = chunked_ || value.toLower().contains("chunked");
        // Refused on the declared length alone, before the body has to arrive.
        if (length_ && *length_ > kLoopbackHttpMaxBody)
            throw LoopbackHttpError(QStringLiteral("the answer's body is too large"));
        // Set last, because a filled `head_` is what tells `feed` that the header is done.
        head_ = std::move(answer);
    }

    // Chunked encoding wins over a declared length, and with neither the body runs until the peer
    // closes.
    std::optional<LoopbackHttpResponse> readBody(bool closed) {
        if (chunked_)
            return readChunks(closed);
        if (length_) {
            // Bytes beyond the declared length are left out: with a length of 5 and 7 bytes
            // received, the first 5 form the body. A length of 0 completes at once.
            if (buffer_.size() >= *length_)
                return finish(buffer_.left(*length_));
        } else {
            if (buffer_.size() > kLoopbackHttpMaxBody)
                throw LoopbackHttpError(QStringLiteral("the answer's body is too large"));
            // 204 and 304 have no body by the HTTP standard, so they do not wait for the close.
            if (closed || head_->status == 204 || head_->status == 304)
                return finish(buffer_);
            return std::nullopt;
        }
        if (closed)
            throw LoopbackHttpError(QStringLiteral("the connection closed before the answer was complete"));
        return std::nullopt;
    }

    // Starts from the first chunk on each call and leaves the buffer untouched, so a half-received
    // chunk needs no saved position. For "5\r\nhello\r\n0\r\n" the first line ends at 1, data
    // starts at 3, the next chunk at 3 + 5 + 2 = 10, and its size 0 ends the body as "hello".
    std::optional<LoopbackHttpResponse> readChunks(bool closed) {
        QByteArray body;
        qsizetype at = 0;
        while (true) {
            const qsizetype lineEnd = buffer_.indexOf("\r\n", at);
            if (lineEnd < 0)
                break;
            // Each size is read against the room the body has left, so no sum
            // below can pass the body's limit (a peer's size may be anything).
            const std::optional<qsizetype> size =
                chunkSize(buffer_.mid(at, lineEnd - at), kLoopbackHttpMaxBody - body.size());
            // A size above the remaining room also comes back as none, so an oversized chunk is
            // reported as malformed.
            if (!size)
                throw LoopbackHttpError(QStringLiteral("malformed chunk in the answer"));
            if (*size == 0)
                return finish(body); // trailers are not read
            const qsizetype dataAt = lineEnd + 2;
            // Waits for the data and its closing CRLF together: a chunk of 5 needs 7 bytes from
            // `dataAt`. This also keeps the two reads below inside the buffer.
            if (buffer_.size() - dataAt < *size + 2)
                break;
            if (buffer_.at(dataAt + *size) != '\r' || buffer_.at(dataAt + *size + 1) != '\n')
                throw LoopbackHttpError(QStringLiteral("malformed chunk in the answer"));
            body += buffer_.mid(dataAt, *size);
            at = dataAt + *size + 2;
        }
        // Bounds the raw bytes, including size lines. It stops a size line that does not end, or
        // framing that outweighs its data, which the limit on `body` would not see.
        if (buffer_.size() > kLoopbackHttpMaxBody + kLoopbackHttpMaxHead)
            throw LoopbackHttpError(QStringLiteral("the answer's body is too large"));
        if (closed)
            throw LoopbackHttpError(QStringLiteral("the connection closed before the answer was complete"));
        return std::nullopt;
    }

    // The size of a chunk line ("1a" or "1a;name=value"): hexadecimal digits
    // only, none when malformed or above `room`.
    static std::optional<qsizetype> chunkSize(QByteArray line, qsizetype room) {
        if (const qsizetype semi = line.indexOf(';'); semi >= 0)
            line.truncate(semi);
        line = line.trimmed();
        if (line.isEmpty())
            return std::nullopt;
        qsizetype size = 0;
        for (const char c : std::as_const(line)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            // Testing against `room / 16` before multiplying prevents overflow. With room 100 the
            // quotient is 6: "64" gives 6 * 16 + 4 = 100 and passes, "65" gives 101 and fails
            // below, and "70" stops here because 7 > 6.
            if (digit < 0 || size > room / 16)
                return std::nullopt;
            size = size * 16 + digit;
            if (size > room)
                return std::nullopt;
        }
        return size;
    }

    LoopbackHttpResponse finish(QByteArray body) {
        LoopbackHttpResponse answer = *head_;
        answer.body = std::move(body);
        return answer;
    }

    QByteArray buffer_;
    std::optional<LoopbackHttpResponse> head_;
    // Absent is different from 0: absent means the body ends when the connection closes, 0 means
    // it is already complete.
    std::optional<qlonglong> length_;
    bool chunked_ = false;
};

} // namespace

// Uses a fresh reader, so `received` must hold the answer from its first byte. None means that
// more is needed; malformed input throws.
std::optional<LoopbackHttpResponse> readLoopbackAnswer(const QByteArray &received, bool closed) {
    return AnswerReader().feed(received, closed);
}

namespace {

// Method, target and content type are written as given, so callers must pass them already encoded
// and without line breaks.
QByteArray requestBytes(quint16 port, const LoopbackHttpRequest &request) {
    QByteArray out = request.method + ' ' + request.target + " HTTP/1.1\r\n";
    out += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    // Asks the server to close after answering, which is what ends an answer without a declared
    // length.
    out += "Connection: close\r\n";
    // A plain GET gets neither header, while a request with a content type but an empty body still
    // states a length of 0.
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
    // With 2000 ms left for the step and 150 ms for the caller the result is 150; an expired timer
    // gives 0.
    qint64 left = step.remainingTime();
    if (outer)
        left = std::min(left, outer->remainingTime());
    return milliseconds(std::max<qint64>(left, 0));
}

[[noreturn]] void failAfterWait(const LoopbackHttpRequest &request, const QString &stepTimeout) {
    // The caller's deadline is tested first, so when both limits have passed the error names the
    // caller's reason.
    if (request.deadline && request.deadline->hasExpired())
        throw LoopbackHttpError(request.deadlineReason.isEmpty() ? QStringLiteral("deadline exceeded")
                                                                 : request.deadlineReason);
    throw LoopbackHttpError(stepTimeout);
}

// A /proc/net table, read whole (the kernel gives it out in pieces).
QByteArray readProcTable(const char *path) {
    QByteArray text;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[16384];
    // The size is tested before each read, so the text can pass 64 MiB by less than one buffer. An
    // interrupted read is tried again; another error ends the loop with what was read so far.
    while (text.size() < 64 * 1024 * 1024) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

// An address column of the tables: each 32-bit word of the address as it
// lies in memory, as a hexadecimal number, then ":" and the port.
QByteArray tableAddress(const QByteArray &addressBytes, quint16 port) {
    QByteArray out;
    for (qsizetype at = 0; at < addressBytes.size(); at += 4) {
        quint32 word = 0;
        std::memcpy(&word, addressBytes.constData() + at, 4);
        out += QByteArray::number(word, 16).rightJustified(8, '0').toUpper();
    }
    return out + ':' + QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
}

} // namespace

// Looks for the server's end of one particular connection: local port `serverPort`, remote port
// `clientPort`. The client's own row has the two swapped and does not match, so its uid is not
// mistaken for the server's.
std::optional<uid_t> loopbackServerUid(quint16 serverPort, quint16 clientPort) {
    const QByteArray loopback("\x7f\x00\x00\x01", 4);
    // A server listening on an IPv6 socket that also takes IPv4 has its row in the tcp6 table,
    // under this mapped address.
    const QByteArray mapped = QByteArray(10, '\0') + QByteArray("\xff\xff", 2) + loopback; // ::ffff:127.0.0.1
    const struct {
        const char *path;
        QByteArray address;
    } tables[] = {{"/proc/net/tcp", loopback}, {"/proc/net/tcp6", mapped}};
    // The server's row can trail the connect by an instant; a few reads settle it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        for (const auto &table : tables) {
            const QByteArray local = tableAddress(table.address, serverPort);
            const QByteArray remote = tableAddress(table.address, clientPort);
            const QList<QByteArray> rows = readProcTable(table.path).split('\n');
            // Row 0 holds the column titles. The empty piece after the last newline has too few
            // fields and is skipped below.
            for (qsizetype i = 1; i < rows.size(); ++i) {
                // sl local remote st queues timer retransmits uid ...
                const QList<QByteArray> fields = rows[i].simplified().split(' ');
                if (fields.size() < 8 || fields[1] != local || fields[2] != remote)
                    continue;
                bool ok = false;
                const qulonglong uid = fields[7].toULongLong(&ok);
                if (ok)
                    return uid_t(uid);
            }
        }
    }
    // None means unknown and must not be read as uid 0.
    return std::nullopt;
}

QCoro::Task<LoopbackHttpResponse> sendLoopbackRequest(quint16 port, LoopbackHttpRequest request) {
    QTcpSocket socket;
    // An application-wide proxy would otherwise take the connection, and the account lookup by
    // port would find no matching row.
    socket.setProxy(QNetworkProxy::NoProxy);
    // The deadline has already passed here, so the empty step text is not used.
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
        // A state other than unconnected means the attempt was still running when the wait ended.
        // UnknownSocketError is the value a socket holds before any error is recorded, so it is
        // treated as a timeout too.
        if (socket.state() != QAbstractSocket::UnconnectedState ||
            socket.error() == QAbstractSocket::SocketTimeoutError ||
            socket.error() == QAbstractSocket::UnknownSocketError)
            failAfterWait(request, QStringLiteral("connecting to 127.0.0.1:%1 timed out after %2ms")
                                       .arg(port)
                                       .arg(request.connectTimeout.count()));
        throw LoopbackHttpError(
            QStringLiteral("cannot connect to 127.0.0.1:%1: %2").arg(port).arg(socket.errorString()));
    }

    // Has to stay ahead of the write, so that a listener of another account receives nothing of
    // the request. An unknown account compares unequal as well and is refused.
    if (request.serverUid) {
        // Any account may listen on a port the helper no longer holds.
        const std::optional<uid_t> uid = loopbackServerUid(port, socket.localPort());
        if (uid != request.serverUid)
            throw LoopbackHttpError(
                uid ? QStringLiteral("127.0.0.1:%1 is served by another account (uid %2)").arg(port).arg(*uid)
                    : QStringLiteral("cannot tell which account serves 127.0.0.1:%1").arg(port));
    }

    socket.write(requestBytes(port, request));
    // Started once for the whole answer; bytes that trickle in do not extend it.
    const QDeadlineTimer receiveStep(request.receiveTimeout);
    AnswerReader reader;
    std::optional<LoopbackHttpResponse> answer;
    while (!answer) {
        const QByteArray arrived = socket.readAll();
        // Counts as closed only when the socket holds no unread bytes, so the tail of an answer is
        // not cut off.
        const bool closed = socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0;
        answer = reader.feed(arrived, closed);
        if (answer)
            break;
        // Time is checked after feeding, so an answer that has already arrived is returned even if
        // the limit has just passed.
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
    // The answer travels with the exception, which lets the caller read an error code from its
    // body, for instance with a 409 to a stop request.
    if (!request.acceptAnyStatus && (answer->status < 200 || answer->status > 299))
        throw LoopbackHttpError(QStringLiteral("the server answered HTTP %1").arg(answer->status), answer);
    LoopbackHttpResponse result = std::move(*answer);
    co_return result;
}

} // namespace veltrin

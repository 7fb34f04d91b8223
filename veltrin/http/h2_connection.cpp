/*
 * Runs one nghttp2 client session over a socket. Bytes read by receive() go into nghttp2, whose
 * callbacks fill the H2StreamState found in streams_ and wake its reader through deliver(), while
 * flush() writes out whatever nghttp2 has queued, so each step that queues something ends with it.
 * Body bytes stay charged to the flow-control windows until consumed() or cancelStream() returns
 * them. A stream leaves streams_ when nghttp2 closes it or when the connection fails; its state
 * lives on for the reader. Reader code can run in the middle of an nghttp2 call, which is why some
 * steps are put off to the event loop.
 */
#include "veltrin/http/h2_connection.h"

#include "veltrin/http/http_errors.h"

#include <QSslSocket>
#include <QTimer>
#include <nghttp2/nghttp2.h>

namespace veltrin::http {

namespace {

using Kind = HttpClientException::Kind;

// Connection-level headers of HTTP/1.1 that HTTP/2 forbids.
bool isConnectionHeader(const QString &lowerName) {
    // The comparison is exact, so the name must already be in lower case. "host" is dropped
    // because ":authority" carries it.
    return lowerName == QStringLiteral("connection") || lowerName == QStringLiteral("keep-alive") ||
           lowerName == QStringLiteral("proxy-connection") || lowerName == QStringLiteral("transfer-encoding") ||
           lowerName == QStringLiteral("upgrade") || lowerName == QStringLiteral("host") ||
           lowerName == QStringLiteral("te");
}

// Holds pointers into the two arrays and copies nothing, so both must outlive the submit call.
// Without the no-copy flags nghttp2 makes its own copy there.
nghttp2_nv headerField(const QByteArray &name, const QByteArray &value) {
    return nghttp2_nv{reinterpret_cast<uint8_t *>(const_cast<char *>(name.constData())),
                      reinterpret_cast<uint8_t *>(const_cast<char *>(value.constData())), size_t(name.size()),
                      size_t(value.size()), NGHTTP2_NV_FLAG_NONE};
}

// The text appears twice: with the origin in brackets on the outer error, and bare in the protocol
// error that is its cause.
std::exception_ptr streamFailure(const QUrl &origin, const QString &text) {
    return std::make_exception_ptr(
        HttpClientException(Kind::connectionError, text + QStringLiteral(" (") + redactedUrl(origin) + QLatin1Char(')'),
                            std::make_exception_ptr(HttpProtocolException(text))));
}

} // namespace

// nghttp2 is a C library and takes plain functions, so these are static and get the connection
// back from the user pointer given to the session. Returning 0 tells nghttp2 to go on.
struct H2Connection::Callbacks {
    static H2Connection *self(void *user) { return static_cast<H2Connection *>(user); }

    // The returned shared pointer keeps the state alive through a callback, even when the reader's
    // notify leads to its removal from streams_. Unknown ids, such as 0 for connection-level
    // frames, give null.
    static std::shared_ptr<H2StreamState> streamOf(H2Connection *c, int32_t id) {
        const auto it = c->streams_.constFind(id);
        return it == c->streams_.constEnd() ? nullptr : *it;
    }

    static int onBeginHeaders(nghttp2_session *, const nghttp2_frame *frame, void *user) {
        if (frame->hd.type != NGHTTP2_HEADERS)
            return 0;
        // Each header block starts afresh. After a 103 block interimStatus is 103 and that block's
        // fields are skipped; the next block sets it back to 0, so the fields of the final 200 are
        // kept.
        if (auto stream = streamOf(self(user), frame->hd.stream_id))
            stream->interimStatus = 0;
        return 0;
    }

    static int onHeader(nghttp2_session *, const nghttp2_frame *frame, const uint8_t *name, size_t nameLength,
                        const uint8_t *value, size_t valueLength, uint8_t, void *user) {
        H2Connection *c = self(user);
        const auto stream = streamOf(c, frame->hd.stream_id);
        if (!stream || stream->failure)
            return 0;
        // A name of 10 bytes with a value of 20 counts as 62. The counters are never reset, so
        // interim answers, the final head and trailers share one allowance.
        stream->headerBytes += qint64(nameLength + valueLength + 32);
        // With the default limit of 256 the 257th field fails the stream.
        if (++stream->headerFields > c->limits_.maxHeaderFields || stream->headerBytes > c->limits_.maxHeaderBytes) {
            stream->failure = streamFailure(c->origin_, QStringLiteral("HTTP/2 header block too large"));
            c->deliver(stream);
            // Resets the stream; the connection goes on.
            return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
        }
        if (stream->headReady)
            return 0; // trailers: counted, not kept
        // Field names and values as HTTP allows them (no upper case in
        // names, no NUL, CR or LF in values).
        if ((nameLength == 0 || name[0] != ':') &&
            (!nghttp2_check_header_name(name, nameLength) || !nghttp2_check_header_value(value, valueLength))) {
            // This check is needed here because the constructor switches off nghttp2's own HTTP
            // message checks.
            stream->failure = streamFailure(c->origin_, QStringLiteral("HTTP/2 answer with an invalid header field"));
            c->deliver(stream);
            return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
        }
        const QByteArray key(reinterpret_cast<const char *>(name), qsizetype(nameLength));
        const QByteArray text(reinterpret_cast<const char *>(value), qsizetype(valueLength));
        if (key == ":status") {
            bool ok = false;
            const int status = text.toInt(&ok);
            if (!ok || status < 100 || status > 999) {
                stream->failure = streamFailure(c->origin_, QStringLiteral("HTTP/2 answer without a valid status"));
                c->deliver(stream);
                return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
            }
            // A status from 100 to 199 is kept apart, so head.status stays 0 until the final
            // answer and onFrameRecv can tell whether one came.
            if (status < 200)
                stream->interimStatus = status;
            else
                stream->head.status = status;
            return 0;
        }
        // Fields of an interim answer must not mix with those of the final head, and
        // pseudo-headers other than ":status" are dropped.
        if (stream->interimStatus != 0 || key.startsWith(':'))
            return 0;
        // Latin-1 turns each byte into one character, so no value can fail to decode.
        stream->head.headers.add(QString::fromLatin1(key), QString::fromLatin1(text));
        return 0;
    }

    static int onFrameRecv(nghttp2_session *, const nghttp2_frame *frame, void *user) {
        H2Connection *c = self(user);
        // A GOAWAY without an error leaves the open streams running; isOpen() then turns false
        // through nghttp2's own check. One with an error is handled from the event loop, because
        // failConnection() must not tear things down while nghttp2 is still parsing.
        if (frame->hd.type == NGHTTP2_GOAWAY) {
            if (frame->goaway.error_code != NGHTTP2_NO_ERROR)
                QTimer::singleShot(0, c, [c] { c->failConnection(QStringLiteral("The server ended the connection")); });
            return 0;
        }
        const auto stream = streamOf(c, frame->hd.stream_id);
        if (!stream || stream->failure)
            return 0;
        // nghttp2 reports a HEADERS frame here once its whole block has been through onHeader, so
        // the head is complete at this point. Interim blocks and trailers are passed over.
        if (frame->hd.type == NGHTTP2_HEADERS && stream->interimStatus == 0 && !stream->headReady) {
            if (stream->head.status == 0) {
                stream->failure = streamFailure(c->origin_, QStringLiteral("HTTP/2 answer without a status"));
                c->deliver(stream);
                return 0;
            }
            stream->headReady = true;
            c->deliver(stream);
        }
        // Tested after the head so that an answer without a body, a single HEADERS frame with
        // END_STREAM, becomes both ready and ended in one call. Trailers end the stream the same
        // way.
        if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
            (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) && stream->headReady) {
            stream->ended = true;
            c->deliver(stream);
        }
        return 0;
    }

    static int onDataChunk(nghttp2_session *session, uint8_t, int32_t id, const uint8_t *data, size_t length,
                           void *user) {
        H2Connection *c = self(user);
        const auto stream = streamOf(c, id);
        if (!stream || stream->failure || !stream->headReady) {
            // Nobody reads these bytes: give the window back at once.
            nghttp2_session_consume(session, id, length);
            return 0;
        }
        // Copied, since nghttp2's buffer is valid only during the callback. The bytes are not
        // reported as consumed yet, which keeps the window closed by that amount.
        stream->chunks.append(QByteArray(reinterpret_cast<const char *>(data), qsizetype(length)));
        stream->buffered += qint64(length);
        c->deliver(stream);
        return 0;
    }

    static int onStreamClose(nghttp2_session *, int32_t id, uint32_t errorCode, void *user) {
        self(user)->streamClosed(id, errorCode);
        return 0;
    }

    // nghttp2 calls this from inside flush() whenever it has room for body bytes. With room for
    // 16384 bytes a time, a body of 40000 leaves as 16384, 16384 and 7232, and the last piece also
    // carries the end mark.
    static ssize_t readBody(nghttp2_session *, int32_t id, uint8_t *buffer, size_t length, uint32_t *flags,
                            nghttp2_data_source *, void *user) {
        const auto stream = streamOf(self(user), id);
        // A stream no longer in streams_ has no body to offer; the end mark keeps nghttp2 from
        // asking again.
        if (!stream) {
            *flags |= NGHTTP2_DATA_FLAG_EOF;
            return 0;
        }
        const qsizetype left = stream->requestBody.size() - stream->requestBodySent;
        const qsizetype n = std::min<qsizetype>(left, qsizetype(length));
        memcpy(buffer, stream->requestBody.constData() + stream->requestBodySent, size_t(n));
        stream->requestBodySent += n;
        if (stream->requestBodySent >= stream->requestBody.size())
            *flags |= NGHTTP2_DATA_FLAG_EOF;
        return ssize_t(n);
    }
};

H2Connection::H2Connection(QSslSocket *socket, QUrl origin, H2Limits limits)
    : socket_(socket), origin_(std::move(origin)), limits_(limits) {
    // From here on the connection owns the socket and destroys it as its child.
    socket->setParent(this);
    nghttp2_session_callbacks *callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &Callbacks::onBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &Callbacks::onHeader);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Callbacks::onFrameRecv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Callbacks::onDataChunk);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Callbacks::onStreamClose);
    nghttp2_option *option = nullptr;
    nghttp2_option_new(&option);
    // Turns automatic window updates off; without this the manual consume calls would have no
    // effect and the windows would reopen before anyone had read the bytes.
    nghttp2_option_set_no_auto_window_update(option, 1);
    // The body is checked against Content-Length by the transport itself
    // (with its own failure texts); header fields are checked below.
    nghttp2_option_set_no_http_messaging(option, 1);
    nghttp2_option_set_max_send_header_block_length(option, 64 * 1024);
    // Passing this as the user pointer is what Callbacks::self() relies on.
    nghttp2_session_client_new2(&session_, callbacks, this, option);
    // The session keeps its own copy of the options and callbacks, so both can go now.
    nghttp2_option_del(option);
    nghttp2_session_callbacks_del(callbacks);

    // With push disabled, streams_ holds only streams opened by openStream(). The header list size
    // is merely advice to the server, hence the counting in onHeader.
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, uint32_t(limits_.streamWindow)},
        {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, uint32_t(limits_.maxHeaderBytes)},
    };
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
    // SETTINGS cannot change the connection's window, so nghttp2 queues a WINDOW_UPDATE on stream
    // 0. From the protocol's 65535 to the default 8388608 that is an increment of 8323073.
    nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, limits_.connectionWindow);

    connect(socket, &QIODevice::readyRead, this, [this] { receive(); });
    connect(socket, &QAbstractSocket::disconnected, this,
            [this] { failConnection(QStringLiteral("Connection closed while receiving data")); });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        failConnection(QStringLiteral("Connection closed while receiving data"));
    });
    // Sends the client preface and the settings, which must go out ahead of any request.
    flush();
    // Bytes that arrived before readyRead was connected would give no signal. Reading them later
    // lets the owner set onFailed and onActiveChanged first.
    if (socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, [this] { receive(); });
}

H2Connection::~H2Connection() {
    // Readers may still hold their stream states; without notify they hear nothing from a
    // connection that is going away.
    for (const auto &stream : std::as_const(streams_))
        stream->notify = nullptr;
    streams_.clear();
    if (session_)
        nghttp2_session_del(session_);
    if (socket_) {
        // Disconnected before the abort, else the abort's own signal would call failConnection()
        // on an object being destroyed.
        socket_->disconnect(this);
        socket_->abort();
    }
}

// nghttp2's check also turns false after a GOAWAY, so a live socket alone is not enough to take
// another request.
bool H2Connection::isOpen() const {
    return !failed_ && !finishing_ && !closed_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState &&
           nghttp2_session_check_request_allowed(session_) != 0;
}

// Throws before the stream is registered. Once it is, flush() may already fail the connection, so
// notify can run before the caller holds the returned state.
std::shared_ptr<H2StreamState> H2Connection::openStream(const HttpRequest &request, std::function<void()> notify) {
    if (!isOpen())
        throw HttpClientException(Kind::connectionError,
                                  QStringLiteral("HTTP/2 connection closed (") + redactedUrl(origin_) +
                                      QLatin1Char(')'),
                                  std::make_exception_ptr(SocketException(QStringLiteral("Connection closed"))));
    auto stream = std::make_shared<H2StreamState>();
    stream->notify = std::move(notify);
    stream->requestBody = request.body;

    const QUrl &url = request.url;
    QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    if (path.isEmpty())
        path = "/";
    if (url.hasQuery())
        path += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    QByteArray authority = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets, so "::1" with port 8443 becomes "[::1]:8443". A
    // URL that names no port has port -1, and none is added.
    if (url.host().contains(QLatin1Char(':')))
        authority = '[' + authority + ']';
    if (url.port() >= 0)
        authority += ':' + QByteArray::number(url.port());
    // HTTP/2 requires the pseudo-headers to come before all ordinary fields.
    QList<std::pair<QByteArray, QByteArray>> fields = {
        {":method", request.method.toLatin1()},
        {":path", path},
        {":scheme", url.scheme().toLower().toLatin1()},
        {":authority", authority},
    };
    for (const auto &[name, values] : request.headers.grouped()) {
        if (isConnectionHeader(name))
            continue;
        fields.append({asciiHeaderText(name), asciiHeaderText(values.join(QStringLiteral(", ")))});
    }
    // The entries point into fields, which must stay unchanged until the submit call returns.
    std::vector<nghttp2_nv> nva;
    nva.reserve(size_t(fields.size()));
    for (const auto &[name, value] : fields)
        nva.push_back(headerField(name, value));

    nghttp2_data_provider provider{};
    provider.read_callback = &Callbacks::readBody;
    // Without a provider nghttp2 puts END_STREAM on the HEADERS frame, so an empty body sends no
    // DATA frame.
    const bool hasBody = !request.body.isEmpty();
    const int32_t id =
        nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), hasBody ? &provider : nullptr, nullptr);
    if (id < 0)
        throw HttpClientException(
            Kind::connectionError,
            QStringLiteral("HTTP/2 request refused by the connection (") + redactedUrl(url) + QLatin1Char(')'),
            std::make_exception_ptr(HttpProtocolException(QString::fromLatin1(nghttp2_strerror(id)))));
    stream->id = id;
    // Read before the insert, so that only the step from no stream to one reports activity.
    const bool wasActive = isActive();
    // Must come before flush(): readBody looks the stream up here and would otherwise end the body
    // at once.
    streams_.insert(id, stream);
    if (!wasActive && onActiveChanged)
        onActiveChanged(true);
    flush();
    return stream;
}

void H2Connection::consumed(const std::shared_ptr<H2StreamState> &stream, qint64 bytes) {
    if (!session_ || bytes <= 0)
        return;
    stream->buffered -= bytes;
    // A closed stream has no window of its own left, but its unread bytes still count against the
    // connection's window and are returned there.
    if (streams_.contains(stream->id))
        nghttp2_session_consume(session_, stream->id, size_t(bytes));
    else
        nghttp2_session_consume_connection(session_, size_t(bytes));
    flush();
}

// The state is not removed here. nghttp2 closes the stream as the reset goes out in flush(), and
// streamClosed() then takes it off the map.
void H2Connection::cancelStream(const std::shared_ptr<H2StreamState> &stream) {
    stream->notify = nullptr;
    if (!session_ || failed_)
        return;
    // Unread bytes give their window back, also on a stream that has closed
    // (else the connection's window would shrink for good).
    const qint64 unread = stream->buffered;
    const bool open = streams_.contains(stream->id);
    stream->chunks.clear();
    // Zeroed so that a second cancel does not return the same bytes again.
    stream->buffered = 0;
    if (unread > 0) {
        if (open)
            nghttp2_session_consume(session_, stream->id, size_t(unread));
        else
            nghttp2_session_consume_connection(session_, size_t(unread));
    }
    // When the server has already ended its side there is nothing left to stop, so no reset is
    // sent.
    if (open && (!stream->ended || stream->failure))
        nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream->id, NGHTTP2_CANCEL);
    flush();
}

void H2Connection::finish() {
    if (finishing_ || closed_)
        return;
    // Makes isOpen() false, so no stream can join while the open ones run out; the last of them
    // closes the socket from streamClosed().
    finishing_ = true;
    if (streams_.isEmpty())
        closeSocket();
}

void H2Connection::closeSocket() {
    if (closed_)
        return;
    // Set first, so that failConnection() stays quiet and onFailed is not called for an orderly
    // close. flush() refuses to work from now on, hence the separate send loop below.
    closed_ = true;
    if (session_ && !failed_) {
        nghttp2_session_terminate_session(session_, NGHTTP2_NO_ERROR);
        while (true) {
            const uint8_t *data = nullptr;
            const ssize_t n = nghttp2_session_mem_send(session_, &data);
            if (n <= 0 || !socket_)
                break;
            socket_->write(reinterpret_cast<const char *>(data), n);
        }
    }
    if (socket_) {
        socket_->disconnect(this);
        // Unlike abort(), this lets the bytes already written, the GOAWAY among them, leave first.
        socket_->disconnectFromHost();
    }
}

void H2Connection::receive() {
    if (!socket_ || !session_ || failed_)
        return;
    // Bounded reads: at most this much is handed to the framing at once.
    while (socket_ && socket_->bytesAvailable() > 0 && !failed_) {
        // With 1 MiB waiting this takes four rounds, and the loop looks at failed_ again before
        // each, since reader code run by the callbacks can end the connection.
        const QByteArray bytes = socket_->read(256 * 1024);
        if (bytes.isEmpty())
            break;
        const ssize_t n = nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                   size_t(bytes.size()));
        if (n < 0) {
            failConnection(QStringLiteral("HTTP/2 framing error: ") + QString::fromLatin1(nghttp2_strerror(int(n))));
            return;
        }
    }
    // Parsing queues replies such as SETTINGS and PING acknowledgements, which go out here.
    flush();
}

void H2Connection::flush() {
    // flushing_ stops re-entry: a callback run by the send call below may reach consumed() and
    // come back here. The outer loop sends whatever that inner call queued.
    if (!session_ || failed_ || closed_ || flushing_ || !socket_)
        return;
    flushing_ = true;
    while (true) {
        const uint8_t *data = nullptr;
        const ssize_t n = nghttp2_session_mem_send(session_, &data);
        if (n < 0) {
            flushing_ = false;
            failConnection(QStringLiteral("HTTP/2 framing error: ") + QString::fromLatin1(nghttp2_strerror(int(n))));
            return;
        }
        if (n == 0)
            break;
        // The data pointer is valid only until the next send call, so the socket must take the
        // bytes now.
        socket_->write(reinterpret_cast<const char *>(data), n);
    }
    flushing_ = false;
    // nghttp2 wanting neither to read nor to write means the session is over, for instance after a
    // GOAWAY with no stream left.
    if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_))
        failConnection(QStringLiteral("Connection closed while receiving data"));
}

void H2Connection::failConnection(const QString &reason) {
    if (failed_ || closed_)
        return;
    // Set before anyone is told, so a reader that calls back in finds isOpen() false.
    failed_ = true;
    // The loop runs over a copy because notify may call back into the connection. Streams that
    // have ended keep their complete answer, and failed ones keep their first failure.
    const auto streams = streams_;
    streams_.clear();
    for (const auto &stream : streams) {
        if (stream->ended || stream->failure)
            continue;
        // Before the head the socket failed; after it the answer broke off.
        stream->failure =
            stream->headReady
                ? streamFailure(origin_, reason)
                : std::make_exception_ptr(HttpClientException(
                      Kind::connectionError, reason + QStringLiteral(" (") + redactedUrl(origin_) + QLatin1Char(')'),
                      std::make_exception_ptr(SocketException(reason))));
        deliver(stream);
    }
    if (socket_) {
        // Disconnected first, so the abort does not report a second failure.
        socket_->disconnect(this);
        socket_->abort();
    }
    if (!streams.isEmpty() && onActiveChanged)
        onActiveChanged(false);
    if (onFailed)
        onFailed();
}

void H2Connection::streamClosed(qint32 id, quint32 errorCode) {
    const auto it = streams_.find(id);
    if (it == streams_.end())
        return;
    // Holds the state past the erase, which invalidates the iterator.
    const std::shared_ptr<H2StreamState> stream = *it;
    streams_.erase(it);
    // A close without END_STREAM means the answer is cut short, even with code 0. A reader's own
    // cancel also passes here, but its notify is already gone.
    if (!stream->ended && !stream->failure) {
        stream->failure = streamFailure(origin_, errorCode == NGHTTP2_NO_ERROR
                                                     ? QStringLiteral("Connection closed while receiving data")
                                                     : QStringLiteral("HTTP/2 stream reset by the server (code ") +
                                                           QString::number(errorCode) + QLatin1Char(')'));
    }
    deliver(stream);
    // Checked after deliver(), since the reader may have opened another stream from its notify.
    if (streams_.isEmpty()) {
        if (onActiveChanged)
            onActiveChanged(false);
        // nghttp2 is still inside the close callback, and closeSocket() would call into the same
        // session, so it waits for the event loop.
        if (finishing_)
            QTimer::singleShot(0, this, [this] { closeSocket(); });
    }
}

void H2Connection::deliver(const std::shared_ptr<H2StreamState> &stream) {
    if (stream->notify)
        stream->notify();
}

} // namespace veltrin::http

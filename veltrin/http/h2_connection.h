#pragma once

// One HTTP/2 client connection (nghttp2 framing) over an established,
// encrypted socket. Requests run on it as streams; the pool shares it
// between concurrent requests.
//
// Everything the peer sends is bounded: frames stay within the default
// 16 KiB (we never announce more), a stream's header blocks within
// `maxHeaderBytes` and `maxHeaderFields`, and body bytes waiting for the
// reader within the stream's flow-control window: the window is opened again
// only as the reader takes the bytes, so a fast server cannot fill memory.

#include "veltrin/http/http_types.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <memory>

class QSslSocket;
struct nghttp2_session;

namespace veltrin::http {

struct H2Limits {
    // All header blocks of one stream together (names, values, 32 per field).
    qint64 maxHeaderBytes = 64 * 1024;
    int maxHeaderFields = 256;
    // The flow-control window of each stream and of the whole connection:
    // the body bytes received but not yet read, at most.
    qint32 streamWindow = 1024 * 1024;
    qint32 connectionWindow = 8 * 1024 * 1024;
};

// One request on the connection, as the exchange reads it.
struct H2StreamState {
    qint32 id = -1;
    HttpResponseHead head;
    bool headReady = false;
    QList<QByteArray> chunks;
    qint64 buffered = 0;
    bool ended = false;
    std::exception_ptr failure;
    // Called (on the event loop) whenever the state above changed.
    std::function<void()> notify;

    // Bookkeeping of the connection.
    int interimStatus = 0;
    qint64 headerBytes = 0;
    int headerFields = 0;
    QByteArray requestBody;
    qsizetype requestBodySent = 0;
};

class H2Connection : public QObject {
public:
    // Takes the socket (already encrypted, "h2" negotiated).
    H2Connection(QSslSocket *socket, QUrl origin, H2Limits limits = {});
    ~H2Connection() override;

    // Open: the socket is up and the server has not announced its end.
    bool isOpen() const;
    // Active while a stream is open.
    bool isActive() const { return !streams_.isEmpty(); }
    int openStreams() const { return int(streams_.size()); }

    // Opens a stream for the request; fails (HttpClientException) when the
    // connection takes no new streams.
    std::shared_ptr<H2StreamState> openStream(const HttpRequest &request, std::function<void()> notify);
    // The reader took `bytes` of the stream's body: the window opens again.
    void consumed(const std::shared_ptr<H2StreamState> &stream, qint64 bytes);
    // The reader gave up: the stream is reset (CANCEL) and forgotten.
    void cancelStream(const std::shared_ptr<H2StreamState> &stream);

    // Sends GOAWAY and closes once no stream is open (at once when idle).
    void finish();

    // Called on each change of isActive().
    std::function<void(bool active)> onActiveChanged;
    // Called once when the connection fails (socket closed or broken, a
    // framing error, GOAWAY with an error).
    std::function<void()> onFailed;

private:
    struct Callbacks;
    friend struct Callbacks;

    void receive();
    void flush();
    void failConnection(const QString &reason);
    void closeSocket();
    void streamClosed(qint32 id, quint32 errorCode);
    void deliver(const std::shared_ptr<H2StreamState> &stream);

    QPointer<QSslSocket> socket_;
    QUrl origin_;
    H2Limits limits_;
    nghttp2_session *session_ = nullptr;
    QMap<qint32, std::shared_ptr<H2StreamState>> streams_;
    bool failed_ = false;
    bool finishing_ = false;
    bool closed_ = false;
    bool flushing_ = false;
};

} // namespace veltrin::http

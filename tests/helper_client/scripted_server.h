/*
 * Collects the bytes of each connection in a buffer of its own and parses that buffer anew at
 * every arrival. Once the head and the announced length of body are there, the request is recorded
 * and then handed to the script, whose bytes go back. httpAnswer and jsonAnswer build such bytes.
 * Everything runs on the event loop of the thread that made the server, so a test must let that
 * loop run before it can expect an answer or look at the records.
 */
#pragma once

// A loopback HTTP server whose every answer is scripted by the test: the
// raw bytes to send (then the connection closes), or none to stay silent
// with the connection open. Records each request it read.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <optional>

namespace veltrin::test {

struct ScriptedRequest {
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers; // names in lower case
    QByteArray body;

    // `name` must be given in lower case, because the comparison is exact. The first match wins. A
    // missing header and an empty one both give an empty array; hasHeader tells them apart.
    QByteArray header(const QByteArray &name) const {
        for (const auto &[key, value] : headers)
            if (key == name)
                return value;
        return {};
    }
    bool hasHeader(const QByteArray &name) const {
        for (const auto &entry : headers)
            if (entry.first == name)
                return true;
        return false;
    }
};

// The raw bytes of an HTTP/1.1 answer with a Content-Length.
inline QByteArray httpAnswer(int status, const QByteArray &body,
                             const QList<QPair<QByteArray, QByteArray>> &headers = {}) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const auto &[key, value] : headers)
        out += key + ": " + value + "\r\n";
    // The length counts the bytes of the body, so "{}" announces 2. It is added last, after the
    // caller's headers.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return out;
}

inline QByteArray jsonAnswer(int status, const QByteArray &json) {
    return httpAnswer(status, json, {{"Content-Type", "application/json"}});
}

class ScriptedHttpServer {
public:
    using Script = std::function<std::optional<QByteArray>(const ScriptedRequest &)>;

    explicit ScriptedHttpServer(Script script) : script_(std::move(script)) {
        // Port 0 lets the system pick a free port, so tests must ask port() for the number.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                ++connections;
                // Shared with the handler below, and so kept for as long as the socket's
                // connection to it exists.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    std::optional<ScriptedRequest> request = parse(*buffer);
                    if (!request)
                        return;
                    // Recorded before the script runs, so requests left without an answer are
                    // listed too.
                    requests.append(*request);
                    if (std::optional<QByteArray> answer = script_(*request)) {
                        socket->write(*answer);
                        // Closes only after the bytes already written have gone out.
                        socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return server_.serverPort(); }

    // Counts accepted connections, also those that never send a complete request.
    int connections = 0;
    QList<ScriptedRequest> requests;

private:
    static std::optional<ScriptedRequest> parse(const QByteArray &bytes) {
        // Without the blank line the head is incomplete; the caller then waits for more bytes.
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes.
        const QList<QByteArray> lines = bytes.left(end).split('\n');
        const QList<QByteArray> first = lines.first().trimmed().split(' ');
        ScriptedRequest request;
        request.method = first.value(0);
        request.target = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name == "content-length")
                length = value.toLongLong();
        }
        // With the head ending at byte 60 and a length of 10, at least 60 + 4 + 10 = 74 bytes are
        // needed.
        if (bytes.size() < end + 4 + length)
            return std::nullopt;
        request.body = bytes.mid(end + 4, length);
        return request;
    }

    Script script_;
    QTcpServer server_;
};

} // namespace veltrin::test

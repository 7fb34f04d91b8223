/*
 * Holds both ends of the link socket. A second process goes through handOverLinkArgument, which
 * picks the link, computes the socket path and blocks in sendLinkToRunningInstance. The running
 * instance calls startLinkChannel, whose server then works from Qt signals: accept admits a
 * socket, read gathers its bytes in buffers_ until a line feed arrives, and the parsed link goes
 * to the receiver. Both sides derive the path from the home directory in the same way, so they
 * meet without exchanging anything first.
 */
#include "veltrin/desktop/link_channel.h"

#include "nimbrel/wire/socket_path.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/url_schemes.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrin {

namespace {

bool peerIsThisUser(const QLocalSocket *socket) {
    // The kernel supplies these credentials, so nothing the peer sends can change them. A failed
    // query counts as a foreign user.
    ucred credentials{};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace

std::optional<QUrl> linkArgument(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Leaves room for the line feed: 8191 bytes pass, 8192 are skipped. A skipped argument
        // does not end the search.
        if (argument.toUtf8().size() >= linkchannel::kMaxLinkBytes)
            continue;
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid() && urlSchemes().contains(url.scheme()))
            return url;
    }
    return std::nullopt;
}

QString linkChannelPath() {
    const QByteArray home = appPath().homeDirPath().toUtf8();
    // Sixteen hex digits are the first 8 bytes of the digest. Unix socket paths have a small
    // length limit that a long home path could exceed.
    const QByteArray digest = QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(16);
    return QString::fromStdString(nimbrel::pipeRuntimeDirectory()) + QStringLiteral("/links-") +
           QString::fromLatin1(digest);
}

bool sendLinkToRunningInstance(const QString &socketPath, const QUrl &link, std::chrono::milliseconds timeout) {
    const QByteArray message = link.toString(QUrl::FullyEncoded).toUtf8() + '\n';
    // Encoding can lengthen the link (a two-byte é becomes the six bytes %C3%A9), so passing
    // linkArgument does not settle the size.
    if (message.size() > linkchannel::kMaxLinkBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(timeout.count())))
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(int(timeout.count())))
        return false;
    QByteArray answer;
    // The answer may come in pieces. The timeout applies to each wait separately, so the whole
    // call can last longer than one timeout.
    while (!answer.contains('\n') && answer.size() < 16) {
        if (!socket.waitForReadyRead(int(timeout.count())))
            break;
        answer += socket.read(16);
    }
    return answer.startsWith("ok\n");
}

LinkChannelServer::LinkChannelServer(Receiver receiver, QObject *parent)
    : QObject(parent),
      receiver_(receiver ? std::move(receiver) : Receiver([](const QUrl &link) { linkManager().deliver(link); })) {}

LinkChannelServer::~LinkChannelServer() {
    if (server_)
        server_->close();
}

void LinkChannelServer::listen(const QString &socketPath) {
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(linkchannel::kMaxConnections);
    QLocalServer::removeServer(socketPath);
    if (!server_->listen(socketPath))
        throw std::runtime_error("cannot listen for links on " + socketPath.toStdString() + ": " +
                                 server_->errorString().toStdString());
    connect(server_, &QLocalServer::newConnection, this, &LinkChannelServer::accept);
}

void LinkChannelServer::accept() {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        // A socket counts until it is destroyed, so with eight open the ninth is refused. A
        // refused socket has no signals connected yet, hence its explicit deleteLater.
        if (open_ >= linkchannel::kMaxConnections || !peerIsThisUser(socket)) {
            commonPrint().log(QStringLiteral("link channel: connection refused"), LogLevel::warning);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++open_;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Count and buffer are released on destruction, so this happens once however the
        // connection ends. The pointer then serves only as a hash key.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            --open_;
            buffers_.remove(socket);
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // The time runs from acceptance and is not extended by arriving bytes. With the socket as
        // context, the timer lapses if the socket goes first.
        QTimer::singleShot(linkchannel::kConnectionTimeout, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected, and waiting for the signal could
        // miss them.
        read(socket);
    }
}

void LinkChannelServer::read(QLocalSocket *socket) {
    QByteArray &buffer = buffers_[socket];
    // Asks for one byte beyond the limit so that an overlong message shows itself: 8193 bytes
    // without a line feed are refused, while 8192 still wait for more.
    buffer += socket->read(linkchannel::kMaxLinkBytes - buffer.size() + 1);
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        if (buffer.size() > linkchannel::kMaxLinkBytes) {
            commonPrint().log(QStringLiteral("link channel: message too long"), LogLevel::warning);
            socket->abort();
        }
        return;
    }
    const QByteArray bytes = buffer.left(end);
    buffer.clear();
    const QUrl link(QString::fromUtf8(bytes), QUrl::StrictMode);
    const bool known = link.isValid() && urlSchemes().contains(link.scheme());
    if (!known) {
        commonPrint().log(QStringLiteral("link channel: not a link of this application"), LogLevel::warning);
        socket->abort();
        return;
    }
    // Sent before the receiver runs, so it confirms only that the link was recognised.
    // disconnectFromServer lets pending bytes go out first, whereas abort would discard them.
    socket->write("ok\n");
    socket->disconnectFromServer();
    receiver_(link);
}

void handOverLinkArgument(const QStringList &arguments) {
    const std::optional<QUrl> link = linkArgument(arguments);
    if (!link)
        return;
    QString path;
    try {
        path = linkChannelPath();
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("link channel unavailable: ") + compactError(error), LogLevel::warning);
        return;
    }
    const bool sent = sendLinkToRunningInstance(path, *link);
    commonPrint().log(sent ? QStringLiteral("handed the link to the running instance")
                           : QStringLiteral("the running instance did not take the link"),
                      sent ? LogLevel::info : LogLevel::warning);
}

std::unique_ptr<LinkChannelServer> startLinkChannel(const QStringList &arguments) {
    auto server = std::make_unique<LinkChannelServer>();
    try {
        server->listen(linkChannelPath());
    } catch (const std::exception &error) {
        // Links from later processes are then lost; this run goes on.
        commonPrint().log(QStringLiteral("link channel unavailable: ") + compactError(error), LogLevel::warning);
    }
    // The process's own link bypasses the socket, so it is delivered even when listening failed.
    if (const std::optional<QUrl> link = linkArgument(arguments))
        linkManager().deliver(*link);
    return server;
}

} // namespace veltrin

#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace veltrin {

// Hands a link from a newly started process to the running instance. The
// desktop starts the executable with the link as its argument; the process
// that finds the data directory locked sends the link over a Unix socket in
// the private (0700) runtime directory and exits, and the instance that
// holds the lock passes it to linkManager().
//
// Wire: the link's UTF-8 bytes and a line feed (at most kMaxLinkBytes), then
// the instance answers "ok" and a line feed. The instance accepts only
// peers of its own user (SO_PEERCRED) and closes a connection that has not
// sent a whole line within kConnectionTimeout.
namespace linkchannel {
inline constexpr qsizetype kMaxLinkBytes = 8 * 1024;
inline constexpr int kMaxConnections = 8;
inline constexpr std::chrono::milliseconds kConnectionTimeout{3000};
} // namespace linkchannel

// The link among the program's arguments: the first argument (after the
// program's own path) that parses as a URL of one of urlSchemes(); nothing
// otherwise or when it is longer than the channel takes.
std::optional<QUrl> linkArgument(const QStringList &arguments);

// The socket of the instance that owns this data directory: "links-" and
// 16 hexadecimal digits of the home directory's hash, in the private
// runtime directory.
QString linkChannelPath();

// Sends the link to the running instance and waits for its answer; true
// when it was taken. Blocking (for the program entry, before any loop).
bool sendLinkToRunningInstance(const QString &socketPath, const QUrl &link,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

class LinkChannelServer : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(const QUrl &)>;

    // Received links go to the receiver (by default linkManager().deliver).
    explicit LinkChannelServer(Receiver receiver = {}, QObject *parent = nullptr);
    ~LinkChannelServer() override;

    // Listens on the path (a stale socket left there is replaced: only the
    // instance holding the data directory's lock calls this). Throws
    // std::runtime_error when it cannot.
    void listen(const QString &socketPath);

private:
    void accept();
    void read(QLocalSocket *socket);

    Receiver receiver_;
    QLocalServer *server_ = nullptr;
    int open_ = 0;
    QHash<QLocalSocket *, QByteArray> buffers_;
};

// The program entry's part. For a process that found the data directory
// locked: sends its link argument, if any, to the running instance (logged
// either way). For the instance: listens on the channel and delivers its
// own link argument; the returned server lives as long as the program.
void handOverLinkArgument(const QStringList &arguments);
std::unique_ptr<LinkChannelServer> startLinkChannel(const QStringList &arguments);

} // namespace veltrin

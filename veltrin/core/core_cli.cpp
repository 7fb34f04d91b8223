/*
 * Lets a second process ask the running application to restart its core, over a loopback
 * connection that carries one JSON line each way. The server listens on a port picked by the
 * system and writes port and token to the endpoint file; each accepted connection reads its
 * request, checks the token and awaits the restart callback before answering. The client reads the
 * same file, sends the command and turns the answer, or its absence, into an exit code and a line
 * of text. The server works on the event loop, while the client blocks on its socket.
 */
#include "veltrin/core/core_cli.h"

#include "nimbrel/bridge/nimbrel_lib.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/core/core_service.h"
#include "veltrin/l10n/app_localizations.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

VELTRIN_ENUM_TABLE(CoreCliExit)

namespace {

const QString kNotRunning = QStringLiteral("Orbelith is not running");

// Equal tokens, in time that does not depend on where they differ.
bool sameCoreCliToken(const QByteArray &given, const QByteArray &expected) {
    // Starts from the length difference, because missing bytes count as zero below: without it a
    // token followed by a zero byte would equal the token alone.
    unsigned difference = unsigned(given.size() ^ expected.size());
    const qsizetype length = std::max(given.size(), expected.size());
    for (qsizetype i = 0; i < length; ++i) {
        const auto a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0u;
        const auto b = i < expected.size() ? static_cast<unsigned char>(expected[i]) : 0u;
        difference |= a ^ b;
    }
    return difference == 0;
}

QByteArray newCoreCliToken() {
    // 24 random bytes become 32 Base64 characters, all of them plain ASCII that needs no escaping
    // in JSON.
    QByteArray bytes(24, Qt::Uninitialized);
    for (char &b : bytes)
        b = char(QRandomGenerator::system()->bounded(256));
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Reads errno, so it has to be called before anything else that may overwrite it.
std::runtime_error systemError(const QString &what) {
    return std::runtime_error(
        (what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno))).toStdString());
}

// Writes the endpoint file: 0600, flushed to disk, renamed over the old one.
void writeCoreCliEndpoint(const QString &path, const QByteArray &content) {
    const QByteArray target = QFile::encodeName(path);
    // Kept beside the target so that the rename stays within one file system and replaces the old
    // file in one step.
    const QByteArray temporary = target + ".tmp";
    ::unlink(temporary.constData());
    // A leftover from an interrupted write was unlinked just before, so O_EXCL guarantees a newly
    // created file. The mode is given at creation, which leaves no moment when group or others
    // could open the token.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw systemError(QStringLiteral("cannot create ") + path + QStringLiteral(".tmp"));
    qsizetype done = 0;
    // One write() may take only part of the content, so the loop continues from what was accepted.
    // An interrupted call is repeated; a result of 0 counts as an error, as it would otherwise
    // loop forever.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Built before close(), which could change errno.
            const auto error = systemError(QStringLiteral("cannot write ") + path + QStringLiteral(".tmp"));
            ::close(fd);
            throw error;
        }
        done += n;
    }
    // Flushed before the rename, so that the final name does not come to stand for content that
    // has not reached the disk.
    if (::fsync(fd) != 0) {
        const auto error = systemError(QStringLiteral("cannot flush ") + path + QStringLiteral(".tmp"));
        ::close(fd);
        throw error;
    }
    ::close(fd);
    if (::rename(temporary.constData(), target.constData()) != 0)
        throw systemError(QStringLiteral("cannot replace ") + path);
}

// dump() without an indent gives one line and escapes line breaks inside strings, so the added
// newline marks the end unambiguously.
QByteArray answerLine(const Json &answer) { return QByteArray::fromStdString(answer.dump()) + '\n'; }

} // namespace

// The port takes connections from every local account, as fast as one can
// connect: the lines about failed requests are limited to a burst per
// window, and the rest only counted, so nobody can grow the owner's log
// through it. The count is logged when the window ends (or the server
// stops).
class CoreCliRefusalLog : public std::enable_shared_from_this<CoreCliRefusalLog> {
public:
    void note(const QString &text) {
        const auto now = std::chrono::steady_clock::now();
        // No line logged yet, or the window has run out: the count held back so far is reported
        // first, then this line opens a new window.
        if (logged_ == 0 || now - windowStart_ >= CoreCliServer::kRefusalLogWindow) {
            report();
            windowStart_ = now;
            logged_ = 0;
        }
        if (logged_ < CoreCliServer::kRefusalLogBurst) {
            ++logged_;
            commonPrint().log(text, LogLevel::info);
            return;
        }
        // Only the first line held back since the last report sets a timer, for the rest of the
        // window; later ones just raise the count.
        if (unlogged_++ == 0) {
            // The timer must not keep the log alive; if it is gone by then, nothing is reported.
            std::weak_ptr<CoreCliRefusalLog> weak = weak_from_this();
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(CoreCliServer::kRefusalLogWindow -
                                                                                    (now - windowStart_));
            QTimer::singleShot(std::max(left, std::chrono::milliseconds(0)), QCoreApplication::instance(), [weak] {
                if (auto self = weak.lock())
                    self->report();
            });
        }
    }

    // Logs how many lines were held back, once.
    void report() {
        // The timer, a new window and stop() may all ask for a report; whoever comes after the
        // first finds zero and logs nothing.
        if (unlogged_ == 0)
            return;
        commonPrint().log(QStringLiteral("core cli: %1 more failed requests not logged").arg(unlogged_),
                          LogLevel::warning);
        unlogged_ = 0;
    }

private:
    std::chrono::steady_clock::time_point windowStart_;
    int logged_ = 0;
    int unlogged_ = 0;
};

namespace {

// One accepted connection: its first line within the time limit and the
// size limit, then one answer, then the end.
struct CoreCliConnection : std::enable_shared_from_this<CoreCliConnection> {
    // Becomes null when the socket deletes itself after disconnecting, which can happen while a
    // restart is still being awaited.
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
    QTimer *timer = nullptr;
    // Set once a line is complete or the request has failed. From then on further input is ignored
    // and a disconnect is no longer reported as a failure.
    bool settled = false;
    QByteArray token;
    CoreCliServer::OnRestart onRestart;
    std::shared_ptr<CoreCliRefusalLog> refusals;

    void begin() {
        // The handlers hold this object and belong to the socket and its child timer, so the
        // connection lives until the socket is deleted. The way back is a QPointer, which owns
        // nothing, so no ownership cycle arises.
        auto self = shared_from_this();
        timer = new QTimer(socket);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, socket, [self] {
            self->fail(QStringLiteral("no request line within %1 seconds").arg(CoreCliServer::kRequestWait.count()));
        });
        timer->start(CoreCliServer::kRequestWait);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [self] { self->read(); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [self] {
            if (!self->settled)
                self->fail(QStringLiteral("connection closed before a request line"));
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Bytes may have arrived before readyRead was connected, and no signal would announce them
        // again.
        read();
    }

    void read() {
        if (settled || !socket)
            return;
        // Reads at most one byte beyond the limit in total. That byte tells a line of exactly the
        // limit, whose end is the extra byte, from one that is too long.
        buffer += socket->read(CoreCliServer::kRequestLineLimit + 1 - buffer.size());
        qsizetype end = -1;
        // Either character ends the line, so CR LF works as well; whatever follows is ignored.
        for (qsizetype i = 0; i < buffer.size(); ++i)
            if (buffer[i] == '\n' || buffer[i] == '\r') {
                end = i;
                break;
            }
        if (end < 0) {
            if (buffer.size() > CoreCliServer::kRequestLineLimit)
                fail(QStringLiteral("request line longer than %1 bytes").arg(CoreCliServer::kRequestLineLimit));
            return;
        }
        settled = true;
        // The limit covers the request only. Left running, the timer would abort the connection
        // during a restart that takes longer.
        timer->stop();
        answer(buffer.left(end));
    }

    void fail(const QString &why) {
        // Set before abort(), which emits disconnected at once; the handler would otherwise log a
        // second failure.
        settled = true;
        refusals->note(QStringLiteral("core cli request failed: ") + why);
        if (socket)
            socket->abort();
    }

    // Input that is not UTF-8 or not JSON ends the connection without an answer; a request that
    // parses gets one, even when it is refused.
    void answer(const QByteArray &line) {
        const std::optional<QString> text = strictUtf8(line);
        if (!text) {
            fail(QStringLiteral("request is not UTF-8"));
            return;
        }
        Json request;
        try {
            request = parseBoundedJson(text->toStdString());
        } catch (const std::exception &e) {
            fail(QStringLiteral("request is not JSON: ") + QString::fromUtf8(e.what()));
            return;
        }
        const Json unauthorized = {{"ok", false}, {"error", "unauthorized"}};
        // The order matters: each test makes the next one valid, since reading a non-string token
        // as a string would throw outside the try. A missing command gets the same answer as a
        // wrong token.
        if (!request.is_object() || !request.contains("token") || !request["token"].is_string() ||
            !sameCoreCliToken(QByteArray::fromStdString(request["token"].get<std::string>()), token) ||
            !request.contains("command")) {
            write(answerLine(unauthorized));
            return;
        }
        const Json &command = request["command"];
        if (!command.is_string() || command.get<std::string>() != "restart-core") {
            // A command that is not a string is quoted as JSON, so 5 gives "unknown command 5".
            const std::string name = command.is_string() ? command.get<std::string>() : command.dump();
            write(answerLine({{"ok", false}, {"error", "unknown command " + name}}));
            return;
        }
        // The task is not awaited: a QCoro task starts at once and runs on after the returned
        // object is dropped.
        restart();
    }

    QCoro::Task<void> restart() {
        // Held in the coroutine frame, so the connection outlives a client that leaves during the
        // restart.
        auto self = shared_from_this();
        Json reply;
        try {
            QCoro::Task<bool> restarting = onRestart();
            const bool ok = co_await restarting;
            // A restart that reports false without throwing is answered without an error text.
            reply = {{"ok", ok}};
        } catch (const std::exception &e) {
            reply = {{"ok", false}, {"error", compactError(e).toStdString()}};
        }
        write(answerLine(reply));
    }

    void write(const QByteArray &line) {
        // The restart has already been carried out by now; only its answer is lost, and that is
        // logged.
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            refusals->note(QStringLiteral("core cli request failed: connection closed before the answer"));
            return;
        }
        socket->write(line);
        socket->flush();
        // Closes after the pending bytes are sent; the disconnected signal then deletes the
        // socket.
        socket->disconnectFromHost();
    }
};

} // namespace

// ---------------------------------------------------------------- endpoint

std::optional<CoreCliEndpoint> CoreCliEndpoint::fromJson(const Json &value) {
    if (!value.is_object() || !value.contains("port") || !value.contains("token"))
        return std::nullopt;
    const Json &port = value["port"];
    const Json &token = value["token"];
    if (!port.is_number_integer() || !token.is_string())
        return std::nullopt;
    // Read at 64 bits and checked before narrowing: 70000 is rejected here, where a 16-bit port
    // would have wrapped to 4464.
    const auto number = port.get<qint64>();
    if (number < 0 || number > 65535)
        return std::nullopt;
    return CoreCliEndpoint{int(number), QString::fromStdString(token.get<std::string>())};
}

QByteArray CoreCliEndpoint::toJsonText() const {
    Json out = Json::object();
    out["port"] = port;
    out["token"] = token.toStdString();
    return QByteArray::fromStdString(out.dump());
}

// ------------------------------------------------------------------ server

CoreCliServer::CoreCliServer(std::function<QString()> endpointPath)
    : endpointPath_(std::move(endpointPath)), refusals_(std::make_shared<CoreCliRefusalLog>()) {
    // The default path is looked up when start() writes the file, not during construction.
    if (!endpointPath_)
        endpointPath_ = [] { return appPath().coreCliPath(); };
}

CoreCliServer::~CoreCliServer() { stop(); }

void CoreCliServer::start(OnRestart onRestart) {
    // A second start while listening changes nothing, and the first callback stays in use.
    if (server_)
        return;
    try {
        server_ = new QTcpServer;
        // Port 0 lets the system choose a free one, which is why the endpoint can be written only
        // after listen() succeeded.
        if (!server_->listen(QHostAddress(QHostAddress::LocalHost), 0))
            throw std::runtime_error(server_->errorString().toStdString());
        // Each start makes a new token, so an endpoint read before a restart of the server no
        // longer authorizes a request.
        token_ = newCoreCliToken();
        onRestart_ = std::move(onRestart);
        const CoreCliEndpoint endpoint{int(server_->serverPort()), QString::fromLatin1(token_)};
        writeCoreCliEndpoint(endpointPath_(), endpoint.toJsonText());
        // Connecting after the file is written loses no client: early connections wait in the
        // system's queue until the event loop runs again.
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this] { accept(); });
        QObject::connect(server_, &QTcpServer::acceptError, server_, [this](QAbstractSocket::SocketError) {
            refusals_->note(QStringLiteral("core cli: ") + server_->errorString());
        });
        commonPrint().log(QStringLiteral("core cli listening on 127.0.0.1:%1").arg(server_->serverPort()),
                          LogLevel::info);
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("core cli unavailable: ") + compactError(e), LogLevel::warning);
        // Clears server_ after a failure at any step, so a later start() can try again. The
        // failure itself is only logged.
        stop();
    }
}

void CoreCliServer::stop() {
    // Comes before the server check, so a count still held back is logged even when no server
    // exists.
    refusals_->report();
    if (!server_)
        return;
    server_->close();
    // Deferred, so that stopping from within one of the server's own signals does not delete the
    // sender. Clearing the pointer also ends the loop in accept().
    server_->deleteLater();
    server_ = nullptr;
}

void CoreCliServer::accept() {
    // One signal may stand for several connections, so the queue is emptied. server_ is tested on
    // every pass because begin() can already run a whole request, callback included.
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket *socket = server_->nextPendingConnection();
        // Pending sockets are children of the server; detached, a connection can still send its
        // answer after the server is deleted.
        socket->setParent(nullptr);
        auto connection = std::make_shared<CoreCliConnection>();
        connection->socket = socket;
        connection->token = token_;
        connection->onRestart = onRestart_;
        connection->refusals = refusals_;
        connection->begin();
    }
}

CoreCliServer &coreCliServer() {
    // Never deleted, so no static destructor touches Qt objects after the application object has
    // gone.
    static CoreCliServer *server = new CoreCliServer;
    return *server;
}

// ------------------------------------------------------------------ client

CoreCliOutcome runRestartCoreCli(const QString &endpointPath, std::chrono::milliseconds answerWait) {
    std::optional<CoreCliEndpoint> endpoint;
    try {
        if (const std::optional<QString> text = readStrictTextFile(endpointPath))
            endpoint = CoreCliEndpoint::fromJson(parseBoundedJson(text->toStdString()));
    } catch (const std::exception &) {
    }
    // A file without content, broken JSON and a rejected endpoint all mean the same to the user:
    // nothing to talk to.
    if (!endpoint)
        return {CoreCliExit::notRunning, kNotRunning};

    QTcpSocket socket;
    // stop() leaves the endpoint file in place, so a refused connection to an old port also counts
    // as not running.
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(endpoint->port));
    if (!socket.waitForConnected(3000))
        return {CoreCliExit::notRunning, kNotRunning};

    auto noAnswer = [](const QString &why) {
        return CoreCliOutcome{CoreCliExit::noAnswer, QStringLiteral("Orbelith did not answer: ") + why};
    };
    Json request = Json::object();
    request["token"] = endpoint->token.toStdString();
    request["command"] = "restart-core";
    socket.write(QByteArray::fromStdString(request.dump()) + '\n');
    if (!socket.waitForBytesWritten(3000))
        return noAnswer(socket.errorString());

    // An answer is one short line; more than this is not an answer.
    constexpr qsizetype kAnswerLimit = 64 * 1024;
    QByteArray buffer;
    // One deadline for the whole answer; data arriving in small pieces does not extend it.
    QDeadlineTimer deadline(answerWait);
    qsizetype end = -1;
    while (end < 0) {
        // Reading comes before the checks below, so an answer sent just before the server closed
        // the connection is still found.
        buffer += socket.readAll();
        for (qsizetype i = 0; i < buffer.size() && end < 0; ++i)
            if (buffer[i] == '\n' || buffer[i] == '\r')
                end = i;
        if (end >= 0)
            break;
        if (buffer.size() > kAnswerLimit)
            return noAnswer(QStringLiteral("answer longer than %1 bytes").arg(kAnswerLimit));
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            return noAnswer(QStringLiteral("connection closed before an answer"));
        if (deadline.hasExpired())
            return noAnswer(QStringLiteral("no answer within %1 seconds").arg(answerWait.count() / 1000.0));
        // The result is ignored, as the next pass detects data, a closed connection or the expired
        // deadline. The time left may have reached 0 since the check, hence the minimum of 1 ms.
        socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    Json answer;
    try {
        const std::optional<QString> text = strictUtf8(buffer.left(end));
        if (!text)
            return noAnswer(QStringLiteral("answer is not UTF-8"));
        answer = parseBoundedJson(text->toStdString());
    } catch (const std::exception &e) {
        return noAnswer(QString::fromUtf8(e.what()));
    }
    // Only the boolean true counts as success; 1 or "true" is reported as a failure.
    if (answer.is_object() && answer.contains("ok") && answer["ok"] == Json(true))
        return {CoreCliExit::restarted, QStringLiteral("Core restarted")};
    // A refused token, for example, prints "Core restart failed: unauthorized"; without an error
    // text the line stays as it is here.
    QString line = QStringLiteral("Core restart failed");
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string())
        line += QStringLiteral(": ") + QString::fromStdString(answer["error"].get<std::string>());
    return {CoreCliExit::failed, line};
}

// ------------------------------------------------------------ program entry

std::optional<int> runCoreCliCommandIfAsked(const QStringList &arguments) {
    // An empty result tells the caller that the command was not asked for; otherwise the value is
    // the exit code to end with.
    if (!arguments.contains(QStringLiteral("--restart-core")))
        return std::nullopt;
    const CoreCliOutcome outcome = runRestartCoreCli(appPath().coreCliPath());
    const QByteArray line = outcome.line.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
    return int(outcome.exit);
}

namespace {

// Takes the text as a member pointer so that both finding the localizations and reading from them
// happen inside the try.
QString commandNotice(QString (AppLocalizations::*text)() const, const QString &fallback) {
    try {
        return (currentAppLocalizations().*text)();
    } catch (const std::exception &) {
        return fallback;
    }
}

QCoro::Task<bool> restartCoreForCommand() {
    const QString failedText = commandNotice(&AppLocalizations::coreRestartByCommandFailed,
                                             QStringLiteral("The command could not restart the core"));
    try {
        // The command can arrive before anything else has initialized the library, which the
        // restart is made to wait for.
        if (!isNimbrelLibInitialized()) {
            auto pendingInit = NimbrelLib::instance().init();
            co_await pendingInit;
        }
        CoreLifecycleFuture restarting = coreService().restart();
        auto pendingResult = restarting.result();
        const CoreLifecycleResult result = co_await pendingResult;
        // A restart overtaken by another lifecycle operation returns false, which the client sees
        // as a failure without a reason.
        const bool restarted = result.outcome != CoreLifecycleOutcome::superseded;
        if (restarted)
            commonPrint().log(
                commandNotice(&AppLocalizations::coreRestartedByCommand, QStringLiteral("Core restarted by a command")),
                LogLevel::info);
        else
            commonPrint().log(failedText, LogLevel::error);
        co_return restarted;
    } catch (const std::exception &e) {
        commonPrint().log(failedText + QStringLiteral(": ") + compactError(e), LogLevel::error);
        // Logged here for the owner and thrown on, so that the waiting connection can put the
        // error text into its answer.
        throw;
    }
}

} // namespace

void startCoreCliServer() { coreCliServer().start(restartCoreForCommand); }

} // namespace veltrin

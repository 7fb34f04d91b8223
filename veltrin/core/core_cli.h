#pragma once

// The restart-core command channel. A running instance serves restart
// requests on a loopback TCP port with a token that changes every run and
// publishes both in `core-cli.json` (0600) in the home directory; a second
// start of the application with `--restart-core` reads that file, asks the
// instance to restart its core, prints the outcome and exits with its code.
#include "veltrin/common/enum_support.h"
#include "veltrin/common/json.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QTcpServer;

namespace veltrin {

class CoreCliRefusalLog;

struct CoreCliEndpoint {
    int port = 0;
    QString token;

    // None unless the value is an object with an integer `port` (0 to
    // 65535) and a text `token`.
    static std::optional<CoreCliEndpoint> fromJson(const Json &value);
    // {"port":…,"token":"…"}, compact.
    QByteArray toJsonText() const;
};

// The value's position is the process's exit code.
VELTRIN_ENUM(CoreCliExit, restarted, failed, notRunning, noAnswer)

class CoreCliServer {
public:
    using OnRestart = std::function<QCoro::Task<bool>()>;
    static constexpr qsizetype kRequestLineLimit = 4096;
    static constexpr std::chrono::seconds kRequestWait{3};
    // Failed requests logged per window; the rest are only counted, and the
    // count logged when the window ends or the server stops.
    static constexpr int kRefusalLogBurst = 10;
    static constexpr std::chrono::seconds kRefusalLogWindow{60};

    explicit CoreCliServer(std::function<QString()> endpointPath = {});
    ~CoreCliServer();
    CoreCliServer(const CoreCliServer &) = delete;
    CoreCliServer &operator=(const CoreCliServer &) = delete;

    // Starts serving once; a call while it runs does nothing. Never fails:
    // a failure is logged ("core cli unavailable: …") and the server stays
    // stopped.
    void start(OnRestart onRestart);
    // Closes the socket; the endpoint file stays.
    void stop();
    bool isRunning() const { return server_ != nullptr; }

private:
    void accept();

    std::function<QString()> endpointPath_;
    QTcpServer *server_ = nullptr;
    QByteArray token_;
    OnRestart onRestart_;
    std::shared_ptr<CoreCliRefusalLog> refusals_;
};

CoreCliServer &coreCliServer();

struct CoreCliOutcome {
    CoreCliExit exit = CoreCliExit::notRunning;
    QString line; // the one line printed
};

// The client: asks the instance named by the endpoint file to restart its
// core and waits at most `answerWait` for the answer.
CoreCliOutcome runRestartCoreCli(const QString &endpointPath,
                                 std::chrono::milliseconds answerWait = std::chrono::seconds(90));

// Program entry: with "--restart-core" among `arguments`, runs the client
// on the application's endpoint file, prints its line on standard output and
// gives the exit code; otherwise none.
std::optional<int> runCoreCliCommandIfAsked(const QStringList &arguments);

// Program entry, once the interface runs: serves restart requests by
// restarting the application's core.
void startCoreCliServer();

} // namespace veltrin

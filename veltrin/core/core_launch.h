#pragma once

// Starting the proxy core for one session and the lease by which the
// lifecycle later stops it. The lifecycle sees only the abstractions
// (launcher, lease, resolver); the direct launcher starts the core as a
// child process of the application. The helper service's way of starting
// the core plugs in behind `CoreLauncherResolver`.
#include "veltrin/common/enum_support.h"
#include "veltrin/common/resolve_once.h"
#include "veltrin/core/async_support.h"
#include "veltrin/core/core_method.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QProcess;

namespace veltrin {

VELTRIN_ENUM(CoreProcessOwner, direct, helper)

// `signalled`: the stop request reached a running process; `exited`: the
// process's exit is confirmed. Only `exited` decides anything.
struct CoreProcessStopResult {
    bool signalled = false;
    bool exited = false;
    bool operator==(const CoreProcessStopResult &) const = default;
};

class CoreProcessLease {
public:
    virtual ~CoreProcessLease() = default;
    virtual QString sessionId() const = 0;
    virtual qint64 pid() const = 0;
    virtual CoreProcessOwner owner() const = 0;
    // The last crash line the process wrote; absent unless the lease reads
    // the process's error output. May first collect output already written.
    virtual std::optional<QString> crashHeadline() { return std::nullopt; }
    virtual QCoro::Task<CoreProcessStopResult> stop() = 0;
};

class CoreProcessLauncher {
public:
    virtual ~CoreProcessLauncher() = default;
    virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) = 0;
};

// Picks the launcher for one start.
class CoreLauncherResolver {
public:
    virtual ~CoreLauncherResolver() = default;
    virtual QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() = 0;
};

// Always the same launcher (the direct one until the helper's way lands).
class FixedCoreLauncherResolver : public CoreLauncherResolver {
public:
    explicit FixedCoreLauncherResolver(std::shared_ptr<CoreProcessLauncher> launcher)
        : launcher_(std::move(launcher)) {}
    QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override;

private:
    std::shared_ptr<CoreProcessLauncher> launcher_;
};

// The core executable beside the application's executable.
QString launchableCorePath();

// A process start that the operating system refused.
class CoreProcessStartError : public CoreError<std::runtime_error> {
public:
    using CoreError::CoreError;
};

// Reads the core's error output as it arrives. Bytes are decoded as one
// UTF-8 stream: a character split across two reads is carried over to the
// next read, so no chunk is lost to a split. A chunk holding bytes that are
// not UTF-8 is dropped (and reported by `feed`). Complete lines are scanned
// for the runtime's crash lines; the last one seen is the crash headline.
class CoreErrorOutputScanner {
public:
    static constexpr int kMaxPendingLine = 4096;

    // The decoded text of the chunk (possibly empty while a character is
    // incomplete), or none when the bytes are not UTF-8.
    std::optional<QString> feed(const QByteArray &chunk);
    const std::optional<QString> &crashHeadline() const { return headline_; }
    const QString &pendingLine() const { return pending_; }

    static bool isCrashHeadline(const QString &line);

private:
    void noteOutput(const QString &text);

    QByteArray carry_;
    QString pending_;
    std::optional<QString> headline_;
};

// The lease of a core started as a child process.
class DirectCoreLease : public CoreProcessLease, public std::enable_shared_from_this<DirectCoreLease> {
public:
    ~DirectCoreLease() override;

    QString sessionId() const override { return sessionId_; }
    qint64 pid() const override { return pid_; }
    CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
    std::optional<QString> crashHeadline() override;
    // Memoised: concurrent and later calls share one stop, except that a
    // stop without a confirmed exit is forgotten, so the next call stops
    // again. The first stop asks the process group to terminate (SIGTERM,
    // so the core may restore what it changed) and, when the core has not
    // exited within the grace time, kills the group (SIGKILL) and waits the
    // stop wait; a stop after one that was not confirmed kills at once.
    QCoro::Task<CoreProcessStopResult> stop() override;

    bool hasExited() const { return exited_.isCompleted(); }

private:
    friend class DirectCoreLauncher;
    DirectCoreLease(QString sessionId, std::chrono::milliseconds stopWait, std::chrono::milliseconds termGrace);
    QCoro::Task<CoreProcessStopResult> runStop();
    void readErrorOutput();

    QString sessionId_;
    std::chrono::milliseconds stopWait_;
    std::chrono::milliseconds termGrace_;
    std::unique_ptr<QProcess> process_;
    qint64 pid_ = 0;
    core_async::Completer<bool> exited_;
    ResolveOnce<CoreProcessStopResult> stopping_{[this] { return runStop(); },
                                                 ResolveOnce<CoreProcessStopResult>::Failures::retried,
                                                 [](const CoreProcessStopResult &stop) { return stop.exited; }};
    int stopAttempts_ = 0;
    CoreErrorOutputScanner scanner_;
};

class DirectCoreLauncher : public CoreProcessLauncher {
public:
    // How long a stop waits for the exit after killing the process group.
    static constexpr std::chrono::seconds kStopWait{10};
    // How long a core asked to terminate gets before it is killed.
    static constexpr std::chrono::seconds kTermGrace{3};

    explicit DirectCoreLauncher(std::function<QString()> corePath = launchableCorePath,
                                std::chrono::milliseconds stopWait = kStopWait,
                                std::chrono::milliseconds termGrace = kTermGrace)
        : corePath_(std::move(corePath)), stopWait_(stopWait), termGrace_(termGrace) {}

    // Starts the core with the pipe name as its only argument (no shell),
    // the application's environment and working directory, in a process
    // group of its own that dies with the application. Raises
    // CoreProcessStartError when the system refuses the executable.
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override;

private:
    std::function<QString()> corePath_;
    std::chrono::milliseconds stopWait_;
    std::chrono::milliseconds termGrace_;
};

} // namespace veltrin

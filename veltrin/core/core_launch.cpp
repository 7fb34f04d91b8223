/*
 * Runs the core as a child process: starts it in a process group of its own, turns its error
 * output into log lines and a remembered crash headline, and ends it by signals. The launcher's
 * start wires the process's signals to a new lease and hands the lease out once the process is
 * running. From then on the lease's pid and exit completer carry the state: the finished handler
 * completes the exit, and stopping, destruction and the crash lookup all check it before they
 * touch the process.
 */
#include "veltrin/core/core_launch.h"

#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace veltrin {

VELTRIN_ENUM_TABLE(CoreProcessOwner)

using core_async::Completer;

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> FixedCoreLauncherResolver::resolve() {
    std::shared_ptr<CoreProcessLauncher> launcher = launcher_;
    co_return launcher;
}

// Needs a living QCoreApplication; the working directory plays no part.
QString launchableCorePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/VeltrinCore"); }

// ------------------------------------------------------------ error output

bool CoreErrorOutputScanner::isCrashHeadline(const QString &line) {
    // Anchored at the line start and needs the colon and space: "panic: boom" matches, "goroutine
    // panic: boom" does not.
    static const QRegularExpression pattern(QStringLiteral("^(?:panic|fatal error|SIG[A-Z]+): "));
    return pattern.match(line).hasMatch();
}

std::optional<QString> CoreErrorOutputScanner::feed(const QByteArray &chunk) {
    QByteArray bytes = carry_ + chunk;
    carry_.clear();
    // A trailing character whose bytes are not all here yet waits for the
    // next read.
    qsizetype cut = bytes.size();
    // Walks back over at most three bytes to the last lead byte. A read ending in E2 82 finds E2
    // at back 2 with length 3, so both bytes are held over; with AC also there, back is 3 and
    // nothing is cut.
    for (qsizetype back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto c = static_cast<unsigned char>(bytes.at(bytes.size() - back));
        if ((c & 0xC0) == 0x80)
            continue;
        const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > back)
            cut = bytes.size() - back;
        break;
    }
    // On invalid input the held tail goes too: carry_ is already empty and is refilled only after
    // a successful decode, so the next read starts afresh.
    std::optional<QString> text = strictUtf8(bytes.left(cut));
    if (!text)
        return std::nullopt;
    carry_ = bytes.mid(cut);
    if (!text->isEmpty())
        noteOutput(*text);
    return text;
}

// Only lines ended by a newline are tested, so "pan" followed by "ic: x\n" is still recognised. A
// later headline replaces an earlier one. Truncating pending_ bounds its memory and keeps the
// front, where the pattern is anchored.
void CoreErrorOutputScanner::noteOutput(const QString &text) {
    QStringList pieces = (pending_ + text).split(u'\n');
    pending_ = pieces.takeLast();
    if (pending_.size() > kMaxPendingLine)
        pending_.truncate(kMaxPendingLine);
    for (const QString &line : pieces)
        if (isCrashHeadline(line))
            headline_ = line.trimmed();
}

// ------------------------------------------------------------------- lease

DirectCoreLease::DirectCoreLease(QString sessionId, std::chrono::milliseconds stopWait,
                                 std::chrono::milliseconds termGrace)
    : sessionId_(std::move(sessionId)), stopWait_(stopWait), termGrace_(termGrace),
      process_(std::make_unique<QProcess>()) {}

// The check for a positive pid matters: kill with 0 would signal the application's own process
// group.
DirectCoreLease::~DirectCoreLease() {
    // A lease forgotten without a confirmed exit takes its process group
    // with it. The process object may be in the middle of one of its own
    // signals, so it goes later.
    if (pid_ > 0 && !exited_.isCompleted())
        ::kill(pid_t(-pid_), SIGKILL);
    if (process_)
        process_.release()->deleteLater();
}

std::optional<QString> DirectCoreLease::crashHeadline() {
    // Collect what the process wrote and the loop has not read yet: a crash
    // and the loss of its pipe connection arrive together.
    if (process_ && !exited_.isCompleted() && process_->state() == QProcess::Running) {
        // waitForReadyRead watches the current read channel only. With a zero wait it can still
        // emit readyReadStandardError, which runs readErrorOutput and so feeds the scanner before
        // the headline is read.
        process_->setReadChannel(QProcess::StandardError);
        process_->waitForReadyRead(0);
    }
    return scanner_.crashHeadline();
}

void DirectCoreLease::readErrorOutput() {
    const QByteArray bytes = process_->readAllStandardError();
    if (bytes.isEmpty())
        return;
    const std::optional<QString> text = scanner_.feed(bytes);
    if (!text) {
        commonPrint().log(QStringLiteral("Core error output is not UTF-8, %1 bytes dropped").arg(bytes.size()),
                          LogLevel::warning);
        return;
    }
    QString line = *text;
    if (line.endsWith(u'\n'))
        line.chop(1);
    if (!line.isEmpty())
        commonPrint().log(line, LogLevel::warning);
}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop() {
    // Keeps the lease alive while suspended, even if the caller drops its own pointer.
    auto self = shared_from_this();
    QCoro::Task<CoreProcessStopResult> stopping = stopping_.value();
    CoreProcessStopResult result = co_await stopping;
    co_return result;
}

// The first attempt may take termGrace_ plus stopWait_; later ones skip SIGTERM and kill at once.
// After a known exit no signal is sent, as the pid may by then belong to another process.
QCoro::Task<CoreProcessStopResult> DirectCoreLease::runStop() {
    auto self = shared_from_this();
    CoreProcessStopResult result;
    if (exited_.isCompleted()) {
        result.exited = true;
    } else {
        const auto signalGroup = [this](int signal) {
            // The negative pid addresses the whole group; the process alone is tried only if that
            // fails.
            return ::kill(pid_t(-pid_), signal) == 0 || ::kill(pid_t(pid_), signal) == 0;
        };
        Completer<bool> exited = exited_;
        if (stopAttempts_++ == 0) {
            // Asked first, so the core may restore what it changed; a core
            // that ignores the request is killed by the same stop.
            result.signalled = signalGroup(SIGTERM);
            auto graceOver = exited.waitFor(termGrace_);
            result.exited = co_await graceOver;
        }
        if (!result.exited) {
            // signalGroup must stand on the left: after a delivered SIGTERM the other order would
            // short-circuit and never send SIGKILL.
            result.signalled = signalGroup(SIGKILL) || result.signalled;
            auto killed = exited.waitFor(stopWait_);
            result.exited = co_await killed;
        }
    }
    co_return result;
}

// ---------------------------------------------------------------- launcher

QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::start(QString pipeName, QString sessionId) {
    const QString program = corePath_();
    std::shared_ptr<DirectCoreLease> lease(new DirectCoreLease(sessionId, stopWait_, termGrace_));
    QProcess *process = lease->process_.get();
    process->setProgram(program);
    process->setArguments({pipeName});
    // Nothing here reads standard output; kept as a pipe it would pile up in memory.
    process->setStandardOutputFile(QProcess::nullDevice());
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        // Its own process group, so a stop reaches whatever the core
        // starts; killed when the application ends, however it ends.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. If it died between fork and
        // that call, the parent pid has already changed and the child leaves by itself.
        if (::getppid() != parent)
            ::_exit(127);
    });

    // The lease owns the process, so handlers holding a shared pointer would form a cycle and the
    // lease's destructor would never run.
    std::weak_ptr<DirectCoreLease> weak = lease;
    Completer<bool> started;
    // pid_ is set before completing, since the resumed start reads it.
    QObject::connect(process, &QProcess::started, [started, weak, process]() mutable {
        if (auto l = weak.lock())
            l->pid_ = process->processId();
        started.complete(true);
    });
    QObject::connect(process, &QProcess::errorOccurred,
                     [started, program, process](QProcess::ProcessError error) mutable {
                         // Other errors, such as a crash, come after a successful start and are
                         // left to the finished handler.
                         if (error == QProcess::FailedToStart)
                             started.fail(std::make_exception_ptr(CoreProcessStartError(
                                 QStringLiteral("Unable to start %1: %2").arg(program, process->errorString()))));
                     });
    QObject::connect(process, &QProcess::readyReadStandardError, [weak] {
        if (auto l = weak.lock())
            l->readErrorOutput();
    });
    QObject::connect(process, &QProcess::finished, [weak](int code, QProcess::ExitStatus status) {
        if (auto l = weak.lock()) {
            commonPrint().log(status == QProcess::CrashExit
                                  ? QStringLiteral("Core process %1 ended by a signal").arg(l->pid_)
                                  : QStringLiteral("Core process %1 exited with code %2").arg(l->pid_).arg(code),
                              LogLevel::info);
            l->exited_.complete(true);
        }
    });
    process->start();
    // Has no time limit: it ends when one of the handlers above completes or fails the completer.
    co_await started.waitFor(core_async::kForever);
    started.take();
    commonPrint().log(QStringLiteral("Core process %1 started").arg(lease->pid_), LogLevel::info);
    std::shared_ptr<CoreProcessLease> result = lease;
    co_return result;
}

} // namespace veltrin

/*
 * Runs an external program without blocking on its start or its normal finish, and returns its
 * exit code and standard output. Failing to start or to finish in time is thrown as an exception,
 * while a non-zero exit code is an ordinary result; exists() builds on run() and turns the
 * exception into false.
 */
#include "plugins/proxy/proxy_commands.h"

#include <QProcess>
#include <QStandardPaths>
#include <memory>
#include <qcoro/qcoroprocess.h>

namespace veltrin {

QCoro::Task<CommandResult> ProxyCommandRunner::run(QString program, QStringList arguments,
                                                   std::chrono::milliseconds timeout) const {
    // A program that is not there fails at once (QProcess would otherwise
    // only be noticed at the start's time limit).
    const QString resolved = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty())
        throw ProxyCommandException(("cannot start " + program + ": not found").toStdString());
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // A program that reads its input gets an end of file at once instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    // Named locals: GCC 12 mishandles temporaries inside co_await.
    auto coProcess = qCoro(*process);
    QCoro::Task<bool> starting = coProcess.start(resolved, arguments, QIODevice::ReadOnly, kStartTimeout);
    const bool started = co_await starting;
    if (!started)
        throw ProxyCommandException(("cannot start " + program + ": " + process->errorString()).toStdString());
    QCoro::Task<bool> finishing = coProcess.waitForFinished(timeout);
    const bool finished = co_await finishing;
    if (!finished) {
        // Waits up to a second after the kill so that the process object is not destroyed while
        // its program still runs.
        process->kill();
        process->waitForFinished(1000);
        throw ProxyCommandException((program + " did not finish in time").toStdString());
    }
    CommandResult result;
    // A crash becomes -1, so it cannot pass for exit code 0.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    // Longer output is cut off without an error.
    result.output = process->readAllStandardOutput().left(kMaxOutput);
    co_return result;
}

QCoro::Task<bool> ProxyCommandRunner::exists(QString program) const {
    try {
        const QStringList arguments{program};
        QCoro::Task<CommandResult> running = run(QStringLiteral("which"), arguments);
        const CommandResult result = co_await running;
        co_return result.ok();
    } catch (const ProxyCommandException &) {
        co_return false;
    }
}

} // namespace veltrin

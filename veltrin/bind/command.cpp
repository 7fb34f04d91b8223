#include "veltrin/bind/command.h"

#include "veltrin/bind/cell_registry.h"
#include "veltrin/bind/cell_scope.h"
#include "veltrin/bind/command_table.h"
#include "veltrin/common/logger.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/global_state.h"

#include <QQmlInfo>

namespace veltrin::bind {

void endCommand(Command *command, const QVariant &result, const QString &error) { command->end(result, error); }

namespace {

// The failure as the user reads it: the localised rules' text when a
// catalogue is loaded, else the compact text.
QString failureText(std::exception_ptr error) {
    try {
        return GlobalState::failureMessage(error);
    } catch (...) {
        return compactError(error);
    }
}

// Runs one command to its end and reports it to `command` while that
// lives. Parameters by value, the task in its own statement (GCC 12).
// The container is held to the end: a scope's may outlive its item.
QCoro::Task<void> runToEnd(QPointer<Command> command, CommandEntry entry, QVariantList arguments,
                           ContainerRef container) {
    QVariant result;
    std::exception_ptr failure;
    try {
        QCoro::Task<QVariant> task = entry.run(*container, arguments);
        result = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!command)
        co_return;
    if (failure) {
        commonPrint().log(QStringLiteral("command ") + entry.name + QStringLiteral(" failed: ") + compactError(failure),
                          LogLevel::warning);
        endCommand(command.data(), QVariant(), failureText(failure));
    } else {
        endCommand(command.data(), result, QString());
    }
}

} // namespace

Command::Command(QObject *parent) : QObject(parent) {}

void Command::setName(const QString &name) {
    if (name_ == name)
        return;
    name_ = name;
    emit nameChanged();
}

void Command::run(const QVariantList &arguments) {
    ++running_;
    if (running_ == 1)
        emit runningChanged();
    const CommandEntry *entry = commandTable().find(name_);
    // The container of the nearest scope, at the time of the run.
    ContainerRef container = CellScope::containerFor(this);
    QString refusal;
    if (!container)
        refusal = QStringLiteral("no state container installed");
    else if (!entry)
        refusal = QStringLiteral("no command named ") + name_;
    else if (arguments.size() != entry->argumentTypes.size())
        refusal = name_ + QStringLiteral(" takes ") + QString::number(entry->argumentTypes.size()) +
                  QStringLiteral(" argument(s) (") + entry->argumentTypes.join(QStringLiteral(", ")) +
                  QStringLiteral("), got ") + QString::number(arguments.size());
    if (!refusal.isEmpty()) {
        qmlWarning(this) << refusal;
        end(QVariant(), refusal);
        return;
    }
    QCoro::Task<void> running = runToEnd(QPointer<Command>(this), *entry, arguments, std::move(container));
    Q_UNUSED(running);
}

void Command::end(const QVariant &result, const QString &error) {
    result_ = result;
    error_ = error;
    --running_;
    if (running_ == 0)
        emit runningChanged();
    emit finished();
    if (error.isEmpty())
        emit succeeded(result);
    else
        emit failed(error);
}

} // namespace veltrin::bind

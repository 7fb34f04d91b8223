#pragma once

// An action as QML runs it, by its name in the command table
// (command_table.h):
//
//   Command { id: write; name: "settings.write" }
//   ... write.run(["appSetting", "autoLaunch", true, "app.autoLaunch"])
//   Text { text: write.error }
//
// `run` starts the command; `running` holds until it ends, then `result`
// (its value) or `error` (the user-facing text of its failure) is set and
// `succeeded` or `failed` is emitted. A run while one is running starts
// another; each one's end is reported. An unknown name or a wrong number
// of arguments fails the run (and is a QML warning). A run acts on the
// container of the nearest DraftScope above the command (cell_scope.h),
// else on the installed one.

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace veltrin::bind {

class Command : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    Q_PROPERTY(QVariant result READ result NOTIFY finished)
    Q_PROPERTY(QString error READ error NOTIFY finished)

public:
    explicit Command(QObject *parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString &name);
    bool running() const { return running_ > 0; }
    QVariant result() const { return result_; }
    QString error() const { return error_; }

    Q_INVOKABLE void run(const QVariantList &arguments = {});

signals:
    void nameChanged();
    void runningChanged();
    void finished();
    void succeeded(const QVariant &result);
    void failed(const QString &error);

private:
    friend void endCommand(Command *command, const QVariant &result, const QString &error);
    void end(const QVariant &result, const QString &error);

    QString name_;
    int running_ = 0;
    QVariant result_;
    QString error_;
};

} // namespace veltrin::bind

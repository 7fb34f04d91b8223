#pragma once

// The system clipboard for the shell's screens: `ShellClipboard.setText`.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::shell {

class ShellClipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ShellClipboard(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE void setText(const QString &text);
    Q_INVOKABLE QString text() const;
    Q_INVOKABLE QString initFailureDetails(const QString &error, const QString &stackTrace) const;
};

// "=== ERROR ===\n" + the error + "\n\n=== STACK TRACE ===\n" + the stack.
QString formatInitFailureDetails(const QString &error, const QString &stackTrace);

} // namespace veltrin::shell

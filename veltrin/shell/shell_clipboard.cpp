/*
 * Passes text to and from the application's clipboard, which needs a running QGuiApplication, and
 * lays out failure details in a free function that C++ code can call without the QML singleton.
 */
#include "veltrin/shell/shell_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace veltrin::shell {

void ShellClipboard::setText(const QString &text) { QGuiApplication::clipboard()->setText(text); }

QString ShellClipboard::text() const { return QGuiApplication::clipboard()->text(); }

QString ShellClipboard::initFailureDetails(const QString &error, const QString &stackTrace) const {
    return formatInitFailureDetails(error, stackTrace);
}

QString formatInitFailureDetails(const QString &error, const QString &stackTrace) {
    return QStringLiteral("=== ERROR ===\n") + error + QStringLiteral("\n\n=== STACK TRACE ===\n") + stackTrace;
}

} // namespace veltrin::shell

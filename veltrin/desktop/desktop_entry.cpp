#include "veltrin/desktop/desktop_entry.h"

#include "veltrin/common/message_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace veltrin {

QString desktopExecArgument(const QString &argument) {
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    bool quote = argument.isEmpty();
    QString inner;
    for (QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw DesktopEntryException("a control character cannot stand in a desktop entry's Exec line");
        if (reserved.contains(c))
            quote = true;
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            inner += u'\\';
        inner += c;
    }
    QString text = quote ? u'"' + inner + u'"' : inner;
    text.replace(u'\\', QStringLiteral("\\\\"));
    text.replace(u'%', QStringLiteral("%%"));
    return text;
}

QString desktopEntryStem(const QString &appName) {
    QString stem = appName.trimmed().toLower();
    stem.replace(u' ', u'-');
    return stem;
}

QString userApplicationsDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

QString userAutostartDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

void writeDesktopEntry(const QString &path, const QStringList &lines) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir))
        throw FileSystemException(QStringLiteral("Create directory"), dir, QStringLiteral("cannot be created"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemException(QStringLiteral("Open"), path, file.errorString());
    const QString text = QStringLiteral("[Desktop Entry]\n") + lines.join(u'\n') + u'\n';
    file.write(text.toUtf8());
    if (!file.commit())
        throw FileSystemException(QStringLiteral("Write"), path, file.errorString());
}

} // namespace veltrin

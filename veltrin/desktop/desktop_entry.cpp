/*
 * Builds and stores the pieces of XDG desktop entries: escaped Exec arguments, file name stems,
 * target directories, the entry file itself and its icon. The functions share no state, and
 * failures leave them as exceptions. Both writers create the directory first and go through
 * QSaveFile, so a reader finds either the old file or the complete new one.
 */
#include "veltrin/desktop/desktop_entry.h"

#include "veltrin/common/message_exception.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace veltrin {

QString desktopExecArgument(const QString &argument) {
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    // An empty argument needs quotes, or it would vanish from the command line.
    bool quote = argument.isEmpty();
    QString inner;
    for (QChar c : argument) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            throw DesktopEntryException("a control character cannot stand in a desktop entry's Exec line");
        if (reserved.contains(c))
            quote = true;
        // First escaping level, for the quoted argument. All four characters are also in the
        // reserved set, so the result is quoted whenever a backslash is added here.
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            inner += u'\\';
        inner += c;
    }
    QString text = quote ? u'"' + inner + u'"' : inner;
    // Second level, for the string value, and it must follow the first so that its backslashes are
    // doubled too. The argument a$b becomes "a\$b" with quotes and then "a\\$b".
    text.replace(u'\\', QStringLiteral("\\\\"));
    // A single percent sign would start a field code, so 50% is written as 50%%.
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
    // The result of write() needs no check of its own: QSaveFile remembers a write error, and
    // commit() then fails and leaves the old file in place.
    file.write(text.toUtf8());
    if (!file.commit())
        throw FileSystemException(QStringLiteral("Write"), path, file.errorString());
}

QString appIconAssetPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/data/assets/images/orbelith.svg");
}

QString userIconsDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/icons");
}

void installDesktopIcon(const QString &iconsDir, const QString &name, const QString &source) {
    // An icon is a few kilobytes; a larger file is not ours.
    constexpr qint64 kMaxIconBytes = 1 << 20;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemException(QStringLiteral("Open"), source, in.errorString());
    // Checked before reading, so an oversized file is never loaded into memory.
    if (in.size() > kMaxIconBytes)
        throw FileSystemException(QStringLiteral("Read"), source, QStringLiteral("larger than an icon"));
    const QByteArray bytes = in.readAll();
    const QString dir = iconsDir + QStringLiteral("/hicolor/scalable/apps");
    const QString path = dir + u'/' + name + QStringLiteral(".svg");
    QFile current(path);
    // An icon that cannot be opened, usually because it is not there yet, counts as different and
    // is written. Sizes are compared first to spare reading a file that cannot match.
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() && current.readAll() == bytes)
        return;
    current.close();
    if (!QDir().mkpath(dir))
        throw FileSystemException(QStringLiteral("Create directory"), dir, QStringLiteral("cannot be created"));
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        throw FileSystemException(QStringLiteral("Open"), path, out.errorString());
    out.write(bytes);
    if (!out.commit())
        throw FileSystemException(QStringLiteral("Write"), path, out.errorString());
}

} // namespace veltrin

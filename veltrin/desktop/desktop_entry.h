#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace veltrin {

// Desktop entry files (".desktop"), as XDG menus, MIME associations and
// autostart read them.

class DesktopEntryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One argument of an Exec line: quoted in double quotes when it holds a
// reserved character, with '"', '`', '$' and '\' escaped inside, then '%'
// doubled and every backslash escaped once more for the string value.
// Throws DesktopEntryException for control characters (a line break would
// end the entry's line).
QString desktopExecArgument(const QString &argument);

// "orbelith" for "Orbelith", "orbelith-pre" for "Orbelith Pre": the file
// name stem of the application's entries.
QString desktopEntryStem(const QString &appName);

// Where desktop entries go: <XDG data home>/applications and <XDG config
// home>/autostart.
QString userApplicationsDir();
QString userAutostartDir();

// Writes the entry ("[Desktop Entry]" and the key=value lines) atomically,
// creating the directory. Throws FileSystemException.
void writeDesktopEntry(const QString &path, const QStringList &lines);

// The application's icon (SVG) among the program's asset files:
// <executable dir>/data/assets/images/orbelith.svg.
QString appIconAssetPath();
// Where desktop icons go: <XDG data home>/icons.
QString userIconsDir();
// Installs `source` (an SVG) as <iconsDir>/hicolor/scalable/apps/<name>.svg,
// atomically and only when it differs from what is there, so that an
// entry's "Icon=<name>" finds it. Throws FileSystemException.
void installDesktopIcon(const QString &iconsDir, const QString &name, const QString &source);

} // namespace veltrin

/*
 * Turns launch at login on and off by writing or deleting one desktop entry, the file's existence
 * being the whole record of the state. All operations resolve the path through entryPath(), so
 * after a change of autostartDir or of the system name an entry written earlier is no longer
 * found. updateStatus() compares that state with the wanted one and calls enable() or disable()
 * when they differ.
 */
#include "veltrin/desktop/auto_launch.h"

#include "veltrin/common/constants.h"
#include "veltrin/common/logger.h"
#include "veltrin/desktop/desktop_entry.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace veltrin {

QString AutoLaunch::entryPath() const {
    const QString dir = autostartDir.isEmpty() ? userAutostartDir() : autostartDir;
    return dir + u'/' + desktopEntryStem(appSystemName()) + QStringLiteral(".desktop");
}

QCoro::Task<bool> AutoLaunch::isEnable() { co_return QFileInfo::exists(entryPath()); }

QCoro::Task<bool> AutoLaunch::enable() {
    const QString exe = executablePath.isEmpty()
                            ? QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()
                            : executablePath;
    // A control character in the executable path or a failed write arrives here as an exception
    // and becomes a logged warning and false.
    try {
        writeDesktopEntry(entryPath(), {
                                           QStringLiteral("Type=Application"),
                                           QStringLiteral("Name=") + appSystemName(),
                                           QStringLiteral("Exec=") + desktopExecArgument(exe),
                                           QStringLiteral("Icon=") + desktopEntryStem(appSystemName()),
                                           QStringLiteral("Terminal=false"),
                                           QStringLiteral("X-GNOME-Autostart-enabled=true"),
                                       });
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("launch at login failed: ") + compactError(error), LogLevel::warning);
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> AutoLaunch::disable() {
    QFile entry(entryPath());
    // A missing entry already is the wanted result, so it counts as success.
    if (!entry.exists())
        co_return true;
    if (!entry.remove()) {
        commonPrint().log(QStringLiteral("launch at login could not be removed: ") + entry.errorString(),
                          LogLevel::warning);
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> AutoLaunch::updateStatus(bool wanted) {
    auto pendingIsEnable = isEnable();
    const bool current = co_await pendingIsEnable;
    // An existing entry is left untouched even if its Exec line names another executable.
    if (current == wanted)
        co_return;
    // The returned tasks and their results are dropped. Neither body awaits anything and QCoro
    // tasks start at once, so the file work is done when the call returns.
    if (wanted)
        enable();
    else
        disable();
}

AutoLaunch &autoLaunch() {
    static AutoLaunch instance;
    return instance;
}

} // namespace veltrin

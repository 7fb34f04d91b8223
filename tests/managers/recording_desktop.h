#pragma once

// The system action's desktop parts, recorded: what the managers' commands
// asked of the window, the tray and the process.
#include "veltrin/actions/system_action.h"

#include <QStringList>
#include <memory>
#include <stdexcept>

namespace veltrin::test {

struct DesktopSteps {
    QStringList events;
};

inline QCoro::Task<void> recordDesktopStep(std::shared_ptr<DesktopSteps> steps, QString name) {
    steps->events.append(name);
    co_return;
}

inline SystemDesktop recordingSystemDesktop(const std::shared_ptr<DesktopSteps> &steps) {
    auto step = [steps](const char *name) {
        const QString text = QString::fromLatin1(name);
        return [steps, text] { return recordDesktopStep(steps, text); };
    };
    SystemDesktop d;
    d.hideWindow = step("hide");
    d.toggleWindow = step("toggle");
    d.closeWindow = step("closeWindow");
    d.closeSystemProxy = step("closeProxy");
    d.relaunchAfterExit = [steps] { steps->events.append(QStringLiteral("relaunch")); };
    d.endProcess = [steps] { steps->events.append(QStringLiteral("endProcess")); };
    return d;
}

} // namespace veltrin::test

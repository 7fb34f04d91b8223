#pragma once

#include <QSize>
#include <QString>
#include <chrono>
#include <span>

namespace veltrin {

// Process-wide constants, each computed on first use and then fixed.

// Height of the desktop window's header bar, in logical pixels.
inline constexpr double kHeaderHeight = 32.0;

// True when this executable is the Pre edition ("OrbelithPre").
bool isPreEdition();

// Name of the helper service and of its executable.
const QString &appHelperService();

// Where the helper publishes its port. On Windows a registry key under the
// service's own key; on Linux a root-owned file in its runtime directory.
const QString &helperPortKey();
QString helperPortFilePath();

// The application's name towards the system (notifications, autostart).
const QString &appSystemName();

// 32 lowercase hexadecimal digits from 16 secure random bytes.
QString newCoreSessionId();

// "\\.\pipe\VeltrinCore_" + a core session id; one name per process.
const QString &windowsPipeName();

// Time limit of a core call that carries its own time-out.
std::chrono::milliseconds coreGuardFor(std::chrono::milliseconds timeout, int budgetFactor = 2);

// Size of the window's caption buttons (width x height, logical pixels).
inline QSize getCaptionButtonSize() { return {46, 32}; }

// Columns of the profiles grid: (width + spacing) / (item + spacing), 1..3.
int getProfilesColumns(double availableWidth, double itemWidth, double spacing);

// Detects sustained slow frames: windows of 90 frames; a window is
// overloaded when more than 63 of its frames took longer than 16,667 us;
// two overloaded windows in a row answer true.
class FrameLoadWatch {
public:
    static constexpr int kWindowSize = 90;
    static constexpr int kWindowsInARow = 2;

    bool overloadedAfter(std::span<const std::chrono::microseconds> frameDurations);
    void reset();

private:
    int frames_ = 0;
    int slow_ = 0;
    int overloadedInARow_ = 0;
};

} // namespace veltrin

#pragma once

// A window for the page navigations with the clock on the test's time and
// a theme installed.

#include "tests/support/view/clock_scene.h"

#include <QHashSeed>

namespace veltrin::test {

struct DockScene : ClockScene {
    DockScene(QSize size, const QByteArray &qml)
        : ClockScene(prepared(size), "import QtQuick\nimport Veltrin.Ui\nimport Veltrin.Kit\nimport Veltrin.Glass\n"
                                     "import Veltrin.Dock\n" +
                                         qml) {}

private:
    // Before the window: Qt's own animations (the sidebar's) on the clock
    // too, installed before the process's first window, and a fixed hash
    // seed, without which text in the pictures differs from run to run
    // (the glyph atlas fills in hash order).
    static QSize prepared(QSize size) {
        ClockAnimationDriver::install();
        QHashSeed::setDeterministicGlobalSeed();
        return size;
    }
};

} // namespace veltrin::test

/*
 * Defers two cell writes until after the frame; the brightness reader is one static shared by all
 * instances and is called when the deferred work runs, not when the update is requested.
 */
#include "veltrin/actions/theme_action.h"

#include "veltrin/common/scheduler.h"
#include "veltrin/state/interface_cells.h"

namespace veltrin {

namespace {

ThemeAction::BrightnessSource &brightnessSource() {
    static ThemeAction::BrightnessSource source;
    return source;
}

} // namespace

void ThemeAction::setBrightnessSource(BrightnessSource source) { brightnessSource() = std::move(source); }

void ThemeAction::updateBrightness() {
    runAfterFrame([this, alive = alive()] {
        // alive is tested first, because the action may end before the deferred call runs.
        if (!alive || !brightnessSource())
            return;
        container().controller(systemBrightnessProvider)->setValue(brightnessSource()());
    });
}

void ThemeAction::updateViewSize(ViewSize size) {
    runAfterFrame([this, alive = alive(), size = std::move(size)] {
        if (alive)
            container().controller(viewSizeProvider)->setValue(size);
    });
}

} // namespace veltrin

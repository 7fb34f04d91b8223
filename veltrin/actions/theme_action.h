#pragma once

// Copies two platform facts into cells after the current frame: the
// platform's brightness (SystemBrightness) and the window's view size
// (ViewSize), so that the cells' watchers change after the frame in which
// the fact was measured, never during it.

#include "veltrin/actions/action.h"
#include "veltrin/viewdata/app_state.h"

#include <functional>

namespace veltrin {

class ThemeAction : public Action {
public:
    using BrightnessSource = std::function<Brightness()>;

    // The shell installs the platform's brightness reader; without one,
    // updateBrightness leaves the cell as it is.
    static void setBrightnessSource(BrightnessSource source);

    void updateBrightness();
    void updateViewSize(ViewSize size);
};

extern const NotifierCell<ThemeAction> themeActionProvider;

} // namespace veltrin

#pragma once

// Keeps the settings on disk while the application runs: every change of
// the joined settings record asks the store action for a save, which runs
// once the changes have paused. So the consent, a new profile's selection
// and every changed setting survive a crash, not only a clean exit. (The
// reactions of this layer to the window's lifecycle and to the groups come
// with the views.)

#include "veltrin/cells/cells.h"

namespace veltrin {

class AppStateManager {
public:
    explicit AppStateManager(StateContainer &container);

private:
    CellSubscription settings_;
};

} // namespace veltrin

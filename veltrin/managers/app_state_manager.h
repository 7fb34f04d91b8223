#pragma once

// Keeps the settings on disk while the application runs: every change of
// the joined settings record asks the store action for a save, which runs
// once the changes have paused. So the consent, a new profile's selection
// and every changed setting survive a crash, not only a clean exit. The
// groups' icons (at once and whenever the groups change) and the icon
// sets' covers (whenever the list is read) are decoded ahead through the
// given precache. (The reactions of this layer to the window's lifecycle
// come with the views.)

#include "veltrin/cells/cells.h"

#include <QStringList>
#include <functional>

namespace veltrin {

class AppStateManager {
public:
    // Decodes pictures given as text ahead of the views that show them.
    using PrecacheIcons = std::function<void(QStringList sources)>;

    explicit AppStateManager(StateContainer &container, PrecacheIcons precacheIcons = {});

private:
    CellSubscription settings_;
    CellSubscription groups_;
    CellSubscription iconSets_;
};

} // namespace veltrin

#include "veltrin/managers/app_state_manager.h"

#include "veltrin/actions/store_action.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

AppStateManager::AppStateManager(StateContainer &container) {
    StateContainer *cells = &container;
    // Not for the first value: that is what start-up read from the file.
    settings_ = container.listen(configProvider, [cells](const std::optional<Config> &previous, const Config &) {
        if (previous)
            cells->controller(storeActionProvider)->savePreferencesDebounce();
    });
}

} // namespace veltrin

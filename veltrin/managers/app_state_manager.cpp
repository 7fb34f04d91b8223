#include "veltrin/managers/app_state_manager.h"

#include "veltrin/actions/store_action.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

AppStateManager::AppStateManager(StateContainer &container, PrecacheIcons precacheIcons) {
    StateContainer *cells = &container;
    // Not for the first value: that is what start-up read from the file.
    settings_ = container.listen(configProvider, [cells](const std::optional<Config> &previous, const Config &) {
        if (previous)
            cells->controller(storeActionProvider)->savePreferencesDebounce();
    });
    if (!precacheIcons)
        return;
    // The group icons and the icon sets' covers are decoded before the
    // views ask for them, so they show without a decoding delay.
    groups_ =
        container.listen(groupsProvider,
                         [precacheIcons](const std::optional<QList<Group>> &previous, const QList<Group> &groups) {
                             if (previous && *previous == groups)
                                 return;
                             QStringList icons;
                             for (const Group &group : groups)
                                 icons.append(group.icon());
                             precacheIcons(icons);
                         },
                         {.fireImmediately = true});
    iconSets_ = container.listen(iconSetsProvider,
                                 [cells, precacheIcons](const auto &, const auto &) {
                                     if (!cells->read(iconSetsProvider).hasValue())
                                         return;
                                     QStringList covers;
                                     for (const IconSet &set : cells->controller(iconSetsProvider)->list())
                                         covers.append(set.cover());
                                     precacheIcons(covers);
                                 },
                                 {.fireImmediately = true});
}

} // namespace veltrin

/*
 * Reduces the navigation state to plain strings and an index: the cell watches the navigation
 * state and rebuilds the record from it, with labels and view mode as wire names.
 */
#include "veltrin/state/shell_cells.h"

#include "veltrin/records/record_impl.h"
#include "veltrin/state/navigation_cells.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ShellNavigation, VELTRIN_SHELL_NAVIGATION_FIELDS)

const Cell<ShellNavigation> shellNavigationProvider = cell<ShellNavigation>("shellNavigation", [](CellRef ref) {
    const NavigationState state = ref.watch(navigationStateProvider);
    QStringList labels;
    for (const NavigationItem &item : state.navigationItems())
        labels << wireName(item.label());
    // The page label comes from the state itself, not from labels at currentIndex.
    return ShellNavigation({.labels = labels,
                            .pageLabel = wireName(state.pageLabel()),
                            .viewMode = wireName(state.viewMode()),
                            .currentIndex = state.currentIndex()});
});

} // namespace veltrin

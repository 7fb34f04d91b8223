/*
 * Expands the three group records and derives the tab bar's smaller state from the tab state.
 */
#include "veltrin/viewdata/group_view_states.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ProxiesListState, VELTRIN_PROXIES_LIST_STATE_FIELDS)
VELTRIN_RECORD_IMPL(ProxiesTabState, VELTRIN_PROXIES_TAB_STATE_FIELDS)
VELTRIN_RECORD_IMPL(GroupsState, VELTRIN_GROUPS_STATE_FIELDS)

ProxiesTabControllerState ProxiesTabState::controllerState() const {
    QStringList names;
    names.reserve(groups().size());
    for (const Group &group : groups())
        names.append(group.name());
    // Only names are copied, so a change inside a group that keeps its name leaves this value
    // equal.
    return ProxiesTabControllerState({.groupNames = names, .currentGroupName = currentGroupName()});
}

} // namespace veltrin

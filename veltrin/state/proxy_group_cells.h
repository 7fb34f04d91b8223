#pragma once

// The proxy groups as the proxies screens, the dashboard, the tray and the
// hot keys show them: the groups of the current outbound mode (without
// current picks, so a pick alone changes none of these views; picks are
// read through selection_cells.h), the same with failed proxies hidden,
// filtered by a search text, the list and tab layouts, the unfolded groups,
// the provider's one-group and provider-mode switches, the trigger for a
// group refresh and the system-proxy state. Derived, dropped when
// unwatched; they write nothing.

#include "veltrin/cells/cells.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"
#include "veltrin/viewdata/group_view_states.h"
#include "veltrin/viewdata/view_states.h"

namespace veltrin {

#define VELTRIN_NEED_UPDATE_GROUPS_FIELDS(F, R)                                                                        \
    F(bool, isProxies, false)                                                                                          \
    F(qint64, sortNum, 0)                                                                                              \
    R(ProxiesSortType, sortType)

// What asks for a fresh, re-sorted group list when it changes: the proxies
// page opening or closing, a finished test batch, a new sort type.
class NeedUpdateGroups {
    VELTRIN_RECORD(NeedUpdateGroups, VELTRIN_NEED_UPDATE_GROUPS_FIELDS)
};

// direct: none; global: every group (only "GLOBAL" under the global
// override); rule: the groups not hidden (without "GLOBAL" under the
// override). In the groups cell's order, `now` of groups and members "".
extern const Cell<GroupsState> currentGroupsStateProvider;
// currentGroupsState, without members whose last delay in the snapshot of
// the last batch failed while hideTimeoutProxies is on.
extern const Cell<GroupsState> visibleGroupsStateProvider;
// The members matching every term of the search text (groups left empty
// dropped), then hidden as above; visibleGroupsState without terms.
extern const CellFamily<QString, Cell<GroupsState>> filterGroupsStateProvider;
extern const Cell<ProxiesListState> proxiesListStateProvider;
extern const Cell<ProxiesTabState> proxiesTabStateProvider;
extern const Cell<ProxiesTabControllerState> proxiesTabControllerStateProvider;
// The current profile's unfolded groups; empty without one.
extern const Cell<OrderedSet<QString>> unfoldSetProvider;
extern const Cell<NeedUpdateGroups> needUpdateGroupsProvider;
// False in global mode, else the provider's "onegroup" switch.
extern const Cell<bool> oneGroupProvider;
// The provider's "providermode" switch.
extern const Cell<bool> providerModeProvider;
// What the system-proxy manager applies.
extern const Cell<ProxyState> proxyStateProvider;

// The groups of `groups` shown in `mode`, without current picks.
QList<Group> groupsOfMode(const QList<Group> &groups, Mode mode, bool globalOverride);

} // namespace veltrin

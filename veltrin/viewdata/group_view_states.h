/*
 * Declares three records that each carry a list of groups, with the view settings that go with it.
 * The field macros are the single source for each record: the class body here and the
 * implementation in the .cpp expand the same list, so a field is added or removed in the macro
 * alone. One of the records can also be reduced to group names and the current name.
 */
#pragma once

// View-state records that carry the core's proxy groups (see
// view_states.h for the others).

#include "veltrin/enum/enums.h"
#include "veltrin/payloads/group.h"
#include "veltrin/records/record.h"
#include "veltrin/viewdata/view_states.h"

namespace veltrin {

// F entries give a default as their third argument; R entries name only a type and a field.
#define VELTRIN_PROXIES_LIST_STATE_FIELDS(F, R)                                                                        \
    F(QList<Group>, groups, {})                                                                                        \
    F(OrderedSet<QString>, currentUnfoldSet, {})                                                                       \
    R(ProxyCardType, proxyCardType)

class ProxiesListState {
    VELTRIN_RECORD(ProxiesListState, VELTRIN_PROXIES_LIST_STATE_FIELDS)
};

#define VELTRIN_PROXIES_TAB_STATE_FIELDS(F, R)                                                                         \
    F(QList<Group>, groups, {})                                                                                        \
    R(std::optional<QString>, currentGroupName)                                                                        \
    R(ProxyCardType, proxyCardType)

class ProxiesTabState {
    VELTRIN_RECORD(ProxiesTabState, VELTRIN_PROXIES_TAB_STATE_FIELDS)
public:
    // The tab bar's selection: the group names in order and the current one.
    ProxiesTabControllerState controllerState() const;
};

#define VELTRIN_GROUPS_STATE_FIELDS(F, R) F(QList<Group>, value, {})

class GroupsState {
    VELTRIN_RECORD(GroupsState, VELTRIN_GROUPS_STATE_FIELDS)
};

} // namespace veltrin

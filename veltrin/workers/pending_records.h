/*
 * Declares three value records through field-list macros, so that a record's declaration here and
 * its implementation in the .cpp expand the same list and cannot drift apart. In a list, an F
 * entry carries a default value and an R entry has none. SelectedProxyState is both the start and
 * the result of the walk through nested groups, ComputeGroupsState holds what the group listing is
 * built and sorted from, and MakeRealProfileState holds what the configuration build reads.
 */
#pragma once

// Stand-ins for three records of the data model that are not in the tree
// yet: the selected-proxy walk's state, the groups worker's input and the
// configuration build's input. They are declared like every record, with
// exactly the records' fields in their order, so that replacing them by the
// real records changes no caller. Delete this file (and its .cpp) once the
// records exist in veltrin/models.

#include "veltrin/enum/enums.h"
#include "veltrin/models/json.h"
#include "veltrin/models/patch_clash_config.h"
#include "veltrin/models/profile_overrides.h"
#include "veltrin/models/proxies_data.h"
#include "veltrin/models/proxy_group.h"
#include "veltrin/models/record.h"
#include "veltrin/models/rule.h"

namespace veltrin {

// `testUrl` is that of the last group the walk passed through. `group` turns true for any walk
// that starts from a nonempty name, even when that name is a plain proxy, so it does not say that
// `proxyName` is a group.
#define VELTRIN_SELECTED_PROXY_STATE_FIELDS(F, R)                                                                      \
    R(QString, proxyName)                                                                                              \
    F(bool, group, false)                                                                                              \
    F(std::optional<QString>, testUrl, std::nullopt)

class SelectedProxyState {
    VELTRIN_RECORD(SelectedProxyState, VELTRIN_SELECTED_PROXY_STATE_FIELDS)
};

// Test URL -> proxy name -> last recorded delay.
using DelayMap = OrderedMap<OrderedMap<std::optional<qint64>>>;

// `selectedMap` goes from group name to chosen member name. `delayMap` matters only when
// `sortType` is delay, and `defaultTestUrl` only for groups without a test URL of their own.
#define VELTRIN_COMPUTE_GROUPS_STATE_FIELDS(F, R)                                                                      \
    R(ProxiesData, proxiesData)                                                                                        \
    R(ProxiesSortType, sortType)                                                                                       \
    R(DelayMap, delayMap)                                                                                              \
    R(OrderedMap<QString>, selectedMap)                                                                                \
    R(QString, defaultTestUrl)

class ComputeGroupsState {
    VELTRIN_RECORD(ComputeGroupsState, VELTRIN_COMPUTE_GROUPS_STATE_FIELDS)
};

// Several fields switch behaviour by being empty: nonempty `proxyGroups` replace the profile's
// groups. Nonempty `rules` replace its rules, and then neither `addedRules` nor `matchTarget` is
// looked at. The build keeps references into `rawConfig` instead of copying it, so the state must
// stay alive and unchanged until the build has returned.
#define VELTRIN_MAKE_REAL_PROFILE_STATE_FIELDS(F, R)                                                                   \
    R(QString, profilesPath)                                                                                           \
    R(qint64, profileId)                                                                                               \
    R(Json, rawConfig)                                                                                                 \
    R(PatchClashConfig, realPatchConfig)                                                                               \
    R(ProfileOverrides, overrides)                                                                                     \
    R(bool, bypassPrivateRoute)                                                                                        \
    R(bool, keepEmptyDnsOverrides)                                                                                     \
    R(bool, appendSystemDns)                                                                                           \
    R(QList<ProxyGroup>, proxyGroups)                                                                                  \
    R(QList<Rule>, rules)                                                                                              \
    R(QList<Rule>, addedRules)                                                                                         \
    R(QString, defaultUA)                                                                                              \
    R(QStringList, authentication)                                                                                     \
    R(Json, injectedProxyProviders)                                                                                    \
    R(Json, injectedRuleProviders)                                                                                     \
    R(std::optional<QString>, matchTarget)                                                                             \
    R(bool, safeMode)                                                                                                  \
    R(QList<Json>, proxyChains)

class MakeRealProfileState {
    VELTRIN_RECORD(MakeRealProfileState, VELTRIN_MAKE_REAL_PROFILE_STATE_FIELDS)
};

} // namespace veltrin

#pragma once

// The pure logic behind the proxies screens: the core's proxy listing turned
// into the application's groups (in a background worker), the walk from a
// group to the proxy that really carries its traffic, member sorting by name
// or by delay, hiding members whose last test failed, and the key of a delay
// test. Stateless; the state cells and the proxies action call it.

#include "veltrin/payloads/group.h"
#include "veltrin/viewdata/compute_groups_state.h"
#include "veltrin/viewdata/view_states.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The test URL, one U+0000 character and the proxy name.
QString delayTestKey(const QString &testUrl, const QString &proxyName);

// Follows the choices of nested groups from `state` to the proxy in effect.
// Stops at a proxy (a name that is no group), at a group without a current
// choice, at the empty name, or where the walk would enter a group it has
// already passed (the core refuses such loops; a stale listing can still
// hold one).
SelectedProxyState getRealSelectedProxyState(const SelectedProxyState &state, const QList<Group> &groups,
                                             const OrderedMap<QString> &selectedMap);
// The walk started from `proxyName` (not yet a group, no test URL).
SelectedProxyState computeRealSelectedProxyState(const QString &proxyName, const QList<Group> &groups,
                                                 const OrderedMap<QString> &selectedMap);

// The delay of one member: of the proxy its selection chain ends at,
// measured with the test URL of the last group on the chain (else `testUrl`);
// 0 when none is recorded.
DelayState computeProxyDelayState(const DelayMap &delayMap, const QList<Group> &groups, const QString &proxyName,
                                  const OrderedMap<QString> &selectedMap, const QString &testUrl);

// The groups with their members sorted: unchanged (none), by name in code
// unit order (name), or by delay state (delay; the group's test URL, else
// the default one).
QList<Group> computeSort(const QString &defaultTestUrl, const DelayMap &delayMap, const QList<Group> &groups,
                         const OrderedMap<QString> &selectedMap, ProxiesSortType sortType);

// The groups with `memberFlags` (country codes of flagged member names) and
// `memberGroups` (members without a flag that are groups) filled, each
// without repeats in member order.
QList<Group> indexGroupMembers(const QList<Group> &groups);

// The groups of `view` without members whose last recorded delay (in
// `delays`) is below 1, except the current choice, nested groups and
// built-in outbound kinds; a group that would lose every member keeps all.
QList<Group> computeHideTimeout(const QList<Group> &groups, const QString &defaultTestUrl, const DelayMap &delays,
                                const QList<Group> &view, const OrderedMap<QString> &selectedMap);

// The core's listing as groups: only entries of the five group types, in
// the core's order, members joined from the listing (unknown names dropped),
// indexed and sorted by the state's settings.
QList<Group> buildGroups(const ComputeGroupsState &state);

// buildGroups in a background worker.
QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state);

} // namespace veltrin

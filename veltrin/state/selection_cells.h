#pragma once

// Which proxy each group has picked and what the screens show about it:
// the current profile's stored selections, the member a group counts as
// selected, the proxy really in effect behind nested groups, the test URL
// that applies, the last measured delay and the delay-test phase of a
// proxy, the delays as they stood after the last test batch, and the flags
// of a group's members. All are derived from the current profile, the
// groups cell, the delay data, the pending delay tests and the settings;
// none stores or writes anything, and all are dropped when unwatched.

#include "veltrin/cells/cells.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/group.h"
#include "veltrin/records/record.h"
#include "veltrin/viewdata/compute_groups_state.h"
#include "veltrin/viewdata/view_states.h"

#include <optional>

namespace veltrin {

#define VELTRIN_PROXY_DELAY_ARG_FIELDS(F, R)                                                                           \
    R(QString, proxyName)                                                                                              \
    F(std::optional<QString>, testUrl, std::nullopt)

// A proxy or group name and the test URL asked for (none: the default).
class ProxyDelayArg {
    VELTRIN_RECORD(ProxyDelayArg, VELTRIN_PROXY_DELAY_ARG_FIELDS)
};

// Group name -> picked proxy of the current profile; empty without one.
// For URL-test and fallback groups the entry is the pin ("" for none).
extern const Cell<OrderedMap<QString>> selectedMapProvider;
// The stored selection of one group, or nothing.
extern const CellFamily<QString, Cell<std::optional<QString>>> proxyNameProvider;
// The member the group counts as selected; nothing when the groups cell has
// no such group.
extern const CellFamily<QString, Cell<std::optional<QString>>> selectedProxyNameProvider;
// The proxy in effect behind a group, following current members through
// nested groups (a loop stops where it would re-enter a group), with the
// test URL of the innermost group followed.
extern const CellFamily<QString, Cell<SelectedProxyState>> realSelectedProxyStateProvider;
// The given test URL trimmed, else the settings' test URL trimmed, else "".
extern const CellFamily<std::optional<QString>, Cell<QString>> realTestUrlProvider;
// The last measured delay of the proxy in effect behind the name, under
// the innermost group's test URL (else the given or default one).
extern const CellFamily<ProxyDelayArg, Cell<std::optional<qint64>>> delayProvider;
// Whether a delay test of that proxy is queued or running, resolved alike.
extern const CellFamily<ProxyDelayArg, Cell<std::optional<DelayTestPhase>>> delayTestPhaseProvider;
// The delay data as it stood when the sort counter last moved (after each
// test batch); emptied at once when the delay data is cleared.
extern const Cell<DelayMap> delaysAtLastTestBatchProvider;
// The distinct member flags of a group and of the groups nested in it, at
// most four levels down, each group visited once.
extern const CellFamily<QString, Cell<QStringList>> groupFlagsProvider;
// Whether the group of the current tab is being delay-tested.
extern const Cell<bool> currentGroupDelayTestingProvider;

// The flags groupFlags yields for `name` among `groups`.
QStringList groupFlagsOf(const QList<Group> &groups, const QString &name);

} // namespace veltrin

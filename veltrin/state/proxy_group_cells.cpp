/*
 * Turns the groups, the outbound mode, the settings and the current profile into the states the
 * proxy screens draw. Groups pass the mode filter into currentGroupsState; from there the hiding
 * step, with or without a search before it, leads to the list and tab states. No state is kept
 * here: a change travels by recomputing the cells that watch it. The profile switches, the refresh
 * trigger and the system-proxy state are derived beside that chain.
 */
#include "veltrin/state/proxy_group_cells.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"
#include "veltrin/workers/proxy_groups.h"

#include <QHash>

namespace veltrin {

VELTRIN_RECORD_IMPL(NeedUpdateGroups, VELTRIN_NEED_UPDATE_GROUPS_FIELDS)

namespace {
const QString kGlobalGroupName = QStringLiteral("GLOBAL");

// The group without current picks, so that a pick alone leaves the views
// built on it equal.
Group withoutPicks(const Group &group) {
    QList<Proxy> members = group.all();
    for (Proxy &member : members) {
        // A member whose pick is missing or already empty is left alone: it costs no copy, and a
        // missing pick stays missing instead of turning into an empty string.
        if (member.now() && !member.now()->isEmpty())
            member = member.copyWith({.now = QString()});
    }
    return group.copyWith({.all = members, .now = QString()});
}

// `view` without failed members while hideTimeoutProxies is on; watches the
// hiding's inputs only then.
QList<Group> hideFailedMembers(CellRef ref, const QList<Group> &view) {
    // Watching the single flag keeps other style changes, such as the card type, from recomputing
    // the groups.
    const bool hide = ref.watch(
        proxiesStyleSettingProvider.select([](const ProxiesStyleProps &s) { return s.hideTimeoutProxies(); }));
    if (!hide)
        return view;
    // The full groups go in next to the view because the view has already lost its picks, and
    // after a search some of its members too.
    const QList<Group> groups = ref.watch(groupsProvider);
    const DelayMap delays = ref.watch(delaysAtLastTestBatchProvider);
    const OrderedMap<QString> selected = ref.watch(selectedMapProvider);
    const QString defaultUrl = ref.watch(realTestUrlProvider(std::nullopt));
    return computeHideTimeout(groups, defaultUrl, delays, view, selected);
}

// The flag is evaluated inside the selector, so a profile change that leaves the switch as it was
// does not reach the caller's cell. Without a current profile the switch counts as off.
template <typename F> bool providerSwitch(CellRef ref, F flag) {
    return ref.watch(currentProfileProvider.select(
        [flag](const std::optional<Profile> &p) { return p.has_value() && flag(p->headers()); }));
}

QString proxiesSearchText(CellRef ref) { return ref.watch(queryProvider(QueryTag::proxies)); }

ProxyCardType proxyCardType(CellRef ref) {
    return ref.watch(proxiesStyleSettingProvider.select([](const ProxiesStyleProps &s) { return s.cardType(); }));
}
} // namespace

// Keeps the input order. Take GLOBAL and B, both not hidden, and a hidden A: rule mode gives
// GLOBAL and B, or B alone under the override; global mode gives all three, or GLOBAL alone under
// the override; direct mode gives an empty list.
QList<Group> groupsOfMode(const QList<Group> &groups, Mode mode, bool globalOverride) {
    QList<Group> out;
    if (mode == Mode::direct)
        return out;
    for (const Group &group : groups) {
        const bool global = group.name() == kGlobalGroupName;
        const bool shown = mode == Mode::global ? (!globalOverride || global)
                                                : (group.hidden() == false && !(globalOverride && global));
        if (shown)
            out.append(withoutPicks(group));
    }
    return out;
}

const Cell<GroupsState> currentGroupsStateProvider =
    cell<GroupsState>(QStringLiteral("currentGroupsState"), [](CellRef ref) {
        const Mode mode =
            ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &p) { return p.mode(); }));
        const QList<Group> groups = ref.watch(groupsProvider);
        const bool globalOverride = ref.watch(globalOverrideProvider);
        return GroupsState({.value = groupsOfMode(groups, mode, globalOverride)});
    });

const Cell<GroupsState> visibleGroupsStateProvider =
    cell<GroupsState>(QStringLiteral("visibleGroupsState"), [](CellRef ref) {
        const GroupsState current = ref.watch(currentGroupsStateProvider);
        return GroupsState({.value = hideFailedMembers(ref, current.value())});
    });

const CellFamily<QString, Cell<GroupsState>> filterGroupsStateProvider =
    cellFamily<GroupsState, QString>(QStringLiteral("filterGroupsState"), [](CellRef ref, const QString &text) {
        // A text without terms shares the unfiltered view's cell, so an empty search does no
        // matching or hiding of its own.
        const SearchQuery query(text);
        if (!query.isNotEmpty())
            return ref.watch(visibleGroupsStateProvider);
        // The search starts from the groups before hiding, since hiding is applied once at the
        // end; starting from the visible groups would run it twice.
        const GroupsState current = ref.watch(currentGroupsStateProvider);
        // A proxy is listed in many groups: its match is computed once.
        QHash<QString, bool> matchOf;
        QList<Group> filtered;
        for (const Group &group : current.value()) {
            QList<Proxy> kept;
            for (const Proxy &member : group.all()) {
                // The name alone is the key, so members of one name share the first one's answer
                // even when their type or description differs.
                auto match = matchOf.constFind(member.name());
                if (match == matchOf.constEnd()) {
                    const QString searchText =
                        SearchQuery::textOf({member.name(), member.type(), member.serverDescription()});
                    match = matchOf.insert(member.name(), query.matchesText(searchText));
                }
                if (*match)
                    kept.append(member);
            }
            // A group stays for its members and not for its own name: when a query matches only
            // jp1, a group with jp1 and us1 keeps jp1, and one with us1 alone is dropped.
            if (!kept.isEmpty())
                filtered.append(group.copyWith({.all = kept}));
        }
        return GroupsState({.value = hideFailedMembers(ref, filtered)});
    });

const Cell<ProxiesListState> proxiesListStateProvider =
    cell<ProxiesListState>(QStringLiteral("proxiesListState"), [](CellRef ref) {
        const QString text = proxiesSearchText(ref);
        // The text is the family's key: a new text moves this cell to another filter cell, and the
        // tab state below shares that same one.
        const GroupsState groups = ref.watch(filterGroupsStateProvider(text));
        const OrderedSet<QString> unfolded = ref.watch(unfoldSetProvider);
        return ProxiesListState(
            {.groups = groups.value(), .currentUnfoldSet = unfolded, .proxyCardType = proxyCardType(ref)});
    });

const Cell<ProxiesTabState> proxiesTabStateProvider =
    cell<ProxiesTabState>(QStringLiteral("proxiesTabState"), [](CellRef ref) {
        const QString text = proxiesSearchText(ref);
        const GroupsState groups = ref.watch(filterGroupsStateProvider(text));
        // Selected by itself so that other edits of the profile leave the tab state alone; without
        // a profile there is no name.
        const std::optional<QString> currentGroupName =
            ref.watch(currentProfileProvider.select([](const std::optional<Profile> &p) -> std::optional<QString> {
                return p ? p->currentGroupName() : std::nullopt;
            }));
        return ProxiesTabState(
            {.groups = groups.value(), .currentGroupName = currentGroupName, .proxyCardType = proxyCardType(ref)});
    });

const Cell<ProxiesTabControllerState> proxiesTabControllerStateProvider =
    cell<ProxiesTabControllerState>(QStringLiteral("proxiesTabControllerState"), [](CellRef ref) {
        return ref.watch(proxiesTabStateProvider.select([](const ProxiesTabState &s) { return s.controllerState(); }));
    });

const Cell<OrderedSet<QString>> unfoldSetProvider =
    cell<OrderedSet<QString>>(QStringLiteral("unfoldSet"), [](CellRef ref) {
        return ref.watch(currentProfileProvider.select(
            [](const std::optional<Profile> &p) { return p ? p->unfoldSet() : OrderedSet<QString>(); }));
    });

const Cell<NeedUpdateGroups> needUpdateGroupsProvider =
    cell<NeedUpdateGroups>(QStringLiteral("needUpdateGroups"), [](CellRef ref) {
        // Reduced to a yes or no: moving between two other pages leaves it false and the record
        // equal, so no refresh is asked for.
        const bool isProxies =
            ref.watch(currentPageLabelProvider.select([](PageLabel l) { return l == PageLabel::proxies; }));
        const qint64 sortNum = ref.watch(sortNumProvider);
        const ProxiesSortType sortType =
            ref.watch(proxiesStyleSettingProvider.select([](const ProxiesStyleProps &s) { return s.sortType(); }));
        return NeedUpdateGroups({.isProxies = isProxies, .sortNum = sortNum, .sortType = sortType});
    });

const Cell<bool> oneGroupProvider = cell<bool>(QStringLiteral("oneGroup"), [](CellRef ref) {
    // Global mode answers before the profile is watched, so in that mode a profile change cannot
    // recompute this cell.
    if (ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &p) { return p.mode() == Mode::global; })))
        return false;
    return providerSwitch(ref, [](const ProviderHeaders &h) { return h.oneGroup(); });
});

const Cell<bool> providerModeProvider = cell<bool>(QStringLiteral("providerMode"), [](CellRef ref) {
    return providerSwitch(ref, [](const ProviderHeaders &h) { return h.providerMode(); });
});

const Cell<ProxyState> proxyStateProvider = cell<ProxyState>(QStringLiteral("proxyState"), [](CellRef ref) {
    const bool suspended = ref.watch(suspendProvider);
    const bool allowed = ref.watch(systemProxyAllowedProvider);
    const bool running =
        ref.watch(runTimeProvider.select([](const std::optional<qint64> &t) { return t.has_value(); }));
    const bool reachable =
        ref.watch(coreStatusProvider.select([](CoreStatus s) { return s != CoreStatus::disconnected; }));
    const SystemProxySelectorState network = ref.watch(networkSettingProvider.select([](const NetworkProps &n) {
        return SystemProxySelectorState({.systemProxy = n.systemProxy(), .bypassDomain = n.bypassDomain()});
    }));
    const qint64 port =
        ref.watch(patchClashConfigProvider.select([](const PatchClashConfig &p) { return p.mixedPort(); }));
    // systemProxy does not depend on isStart: suspended while running, with the setting on and
    // allowed, gives isStart false and systemProxy true.
    return ProxyState({.isStart = !suspended && running && reachable,
                       .systemProxy = network.systemProxy() && allowed,
                       .bassDomain = network.bypassDomain(),
                       .port = port});
});

} // namespace veltrin

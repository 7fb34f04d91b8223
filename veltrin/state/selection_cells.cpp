/*
 * Resolves group and proxy names into what is in effect for them, by cells that watch one another.
 * The profile's stored selections and the groups cell feed the name lookups; the resolved proxy
 * name and test URL then form the key into the delay map and the table of pending tests. The two
 * delay cells share one resolution helper, so a delay and a test phase asked for with the same
 * argument concern the same proxy and URL. The flag walk is a plain function over a group list,
 * which its cell runs inside a selector.
 */
#include "veltrin/state/selection_cells.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/workers/proxy_groups.h"

#include <QSet>

namespace veltrin {

// Expands the same field list as the record's declaration in the header, so a field added to that
// list reaches both.
VELTRIN_RECORD_IMPL(ProxyDelayArg, VELTRIN_PROXY_DELAY_ARG_FIELDS)

namespace {
// A group and its nested groups are at most this many levels deep for the
// flag walk (the group itself and four below it).
constexpr int kFlagLevels = 5;

// The proxy in effect behind the argument and the test URL it is measured
// with: the innermost group's own, else the given or default one.
std::pair<QString, QString> resolvedDelayKey(CellRef ref, const ProxyDelayArg &arg) {
    // Settles the argument's URL first: the given one if valid, else the settings' one. It is used
    // only where the followed groups bring no URL.
    const QString fallback = ref.watch(realTestUrlProvider(arg.testUrl()));
    const SelectedProxyState resolved = ref.watch(realSelectedProxyStateProvider(arg.proxyName()));
    // The group's URL is tried before the fallback, so it wins even over a URL given explicitly:
    // with "b" on the innermost group and "a" in the argument, the key holds "b". The pair is URL
    // first, proxy name second, and both callers rely on that order.
    return {takeFirstValid(resolved.testUrl(), {fallback}), resolved.proxyName()};
}
} // namespace

// Walks the groups breadth first, so flags come out in the order they are first met: those of the
// named group, then those of each deeper level. An unknown name gives an empty list.
QStringList groupFlagsOf(const QList<Group> &groups, const QString &name) {
    // The values point into `groups`, so the list must stay unchanged while the walk runs.
    QHash<QString, const Group *> byName;
    byName.reserve(groups.size());
    for (const Group &group : groups)
        byName.insert(group.name(), &group); // the last of a name, as getGroup
    // The loop dereferences the looked-up pointer without a check, so the starting name has to be
    // known before it enters the first level.
    if (!byName.contains(name))
        return {};
    QStringList flags;
    // The set answers whether a flag was already met; the list keeps the order.
    QSet<QString> seenFlags;
    // Holds the starting name from the outset, so a nested group that leads back to it is not
    // queued again.
    QSet<QString> visited{name};
    QStringList level{name};
    // In a chain A > B > C > D > E > F, depths 0 to 4 read A to E; F is still queued at depth 4,
    // but the loop ends before reading it.
    for (int depth = 0; depth < kFlagLevels && !level.isEmpty(); ++depth) {
        QStringList next;
        for (const QString &groupName : level) {
            // Never null: a name enters a level only after it was found in `byName`.
            const Group *group = byName.value(groupName);
            for (const QString &flag : group->memberFlags()) {
                if (!seenFlags.contains(flag)) {
                    seenFlags.insert(flag);
                    flags.append(flag);
                }
            }
            for (const QString &member : group->memberGroups()) {
                // A member naming no known group is skipped. Marking a group when it is queued,
                // not when it is read, keeps two groups of one level that share a member from
                // queuing it twice.
                if (byName.contains(member) && !visited.contains(member)) {
                    visited.insert(member);
                    next.append(member);
                }
            }
        }
        level = std::move(next);
    }
    return flags;
}

const Cell<OrderedMap<QString>> selectedMapProvider =
    cell<OrderedMap<QString>>(QStringLiteral("selectedMap"), [](CellRef ref) {
        return ref.watch(currentProfileProvider.select(
            [](const std::optional<Profile> &p) { return p ? p->selectedMap() : OrderedMap<QString>(); }));
    });

const CellFamily<QString, Cell<std::optional<QString>>> proxyNameProvider =
    cellFamily<std::optional<QString>, QString>(QStringLiteral("proxyName"), [](CellRef ref, const QString &group) {
        return ref.watch(selectedMapProvider.select([group](const OrderedMap<QString> &map) -> std::optional<QString> {
            // A missing entry gives nothing, while a stored "" gives a present but empty string;
            // the two stay distinct for readers of this cell.
            const QString *name = map.find(group);
            return name ? std::optional<QString>(*name) : std::nullopt;
        }));
    });

const CellFamily<QString, Cell<std::optional<QString>>> selectedProxyNameProvider =
    cellFamily<std::optional<QString>, QString>(
        QStringLiteral("selectedProxyName"), [](CellRef ref, const QString &name) -> std::optional<QString> {
            const std::optional<QString> stored = ref.watch(proxyNameProvider(name));
            const std::optional<Group> group =
                ref.watch(groupsProvider.select([name](const QList<Group> &groups) { return getGroup(groups, name); }));
            if (!group)
                return std::nullopt;
            // Here a missing selection and a stored "" become the same: both reach the group as an
            // empty string.
            return group->getCurrentSelectedName(stored.value_or(QString()));
        });

const CellFamily<QString, Cell<SelectedProxyState>> realSelectedProxyStateProvider =
    cellFamily<SelectedProxyState, QString>(QStringLiteral("realSelectedProxyState"),
                                            [](CellRef ref, const QString &name) {
                                                // The whole list is watched, not one group, because
                                                // the path through nested groups can lead to any of
                                                // them.
                                                const QList<Group> groups = ref.watch(groupsProvider);
                                                const OrderedMap<QString> selected = ref.watch(selectedMapProvider);
                                                return computeRealSelectedProxyState(name, groups, selected);
                                            });

const CellFamily<std::optional<QString>, Cell<QString>> realTestUrlProvider =
    cellFamily<QString, std::optional<QString>>(
        QStringLiteral("realTestUrl"), [](CellRef ref, const std::optional<QString> &testUrl) {
            const QString defaultUrl =
                ref.watch(appSettingProvider.select([](const AppSettingProps &a) { return a.testUrl(); }));
            return takeFirstValid(testUrl, {defaultUrl});
        });

const CellFamily<ProxyDelayArg, Cell<std::optional<qint64>>> delayProvider =
    cellFamily<std::optional<qint64>, ProxyDelayArg>(
        QStringLiteral("delay"), [](CellRef ref, const ProxyDelayArg &arg) {
            const auto key = resolvedDelayKey(ref, arg);
            return ref.watch(delayDataSourceProvider.select(
                [url = key.first, proxy = key.second](const DelayMap &map) -> std::optional<qint64> {
                    // The map is nested: test URL, then proxy name, then delay. Nothing is
                    // returned in three cases that the reader cannot tell apart: no table for the
                    // URL, no entry for the proxy, or an entry that holds no value.
                    const OrderedMap<std::optional<qint64>> *delays = map.find(url);
                    const std::optional<qint64> *delay = delays ? delays->find(proxy) : nullptr;
                    return delay ? *delay : std::nullopt;
                }));
        });

const CellFamily<ProxyDelayArg, Cell<std::optional<DelayTestPhase>>> delayTestPhaseProvider =
    cellFamily<std::optional<DelayTestPhase>, ProxyDelayArg>(
        QStringLiteral("delayTestPhase"), [](CellRef ref, const ProxyDelayArg &arg) {
            const auto resolved = resolvedDelayKey(ref, arg);
            // The pending table is flat, so URL and proxy are joined into one key; a lookup
            // succeeds only if the test was entered under the key built from the same resolved
            // pair.
            const QString key = delayTestKey(resolved.first, resolved.second);
            return ref.watch(pendingDelayTestsProvider.select(
                [key](const QHash<QString, DelayTestPhase> &pending) -> std::optional<DelayTestPhase> {
                    const auto found = pending.constFind(key);
                    return found == pending.constEnd() ? std::nullopt : std::optional<DelayTestPhase>(*found);
                }));
        });

const Cell<DelayMap> delaysAtLastTestBatchProvider =
    cell<DelayMap>(QStringLiteral("delaysAtLastTestBatch"), [](CellRef ref) {
        // The value is not used; the watch is there so that a move of the counter rebuilds the
        // cell and takes a new snapshot.
        ref.watch(sortNumProvider);
        // Results of a running batch do not reach the snapshot; a clearing
        // (a full setup) does at once.
        ref.listen(delayDataSourceProvider.select([](const DelayMap &map) { return map.isEmpty(); }),
                   [ref](const std::optional<bool> &, const bool &empty) {
                       // The listened value flips both ways. When the first result enters an empty
                       // map it turns false and the snapshot stays; when the map is emptied it
                       // turns true and the rebuild reads the empty map. The mounted check keeps a
                       // late call from touching a disposed cell.
                       if (empty && ref.mounted())
                           ref.invalidateSelf();
                   });
        // The delay map is an immutable, implicitly shared value: holding it is
        // a snapshot.
        return ref.read(delayDataSourceProvider);
    });

const CellFamily<QString, Cell<QStringList>> groupFlagsProvider =
    cellFamily<QStringList, QString>(QStringLiteral("groupFlags"), [](CellRef ref, const QString &name) {
        // The watched part is the finished flag list, not the groups it was drawn from.
        return ref.watch(
            groupsProvider.select([name](const QList<Group> &groups) { return groupFlagsOf(groups, name); }));
    });

const Cell<bool> currentGroupDelayTestingProvider =
    cell<bool>(QStringLiteral("currentGroupDelayTesting"), [](CellRef ref) {
        const std::optional<QString> current = ref.watch(proxiesTabControllerStateProvider.select(
            [](const ProxiesTabControllerState &s) { return s.currentGroupName(); }));
        if (!current)
            return false;
        // Reached only with a current group, so the set of groups under test is not watched while
        // there is none.
        return ref.watch(delayTestingGroupsProvider.select(
            [name = *current](const QSet<QString> &groups) { return groups.contains(name); }));
    });

} // namespace veltrin

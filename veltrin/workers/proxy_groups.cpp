/*
 * Turns the core's proxy listing into groups and answers questions about them. buildGroups joins
 * each group with its members, indexGroupMembers then notes their flags and nested groups, and
 * computeSort orders them last. Sorting, hiding and single delay lookups share one walk,
 * getRealSelectedProxyState, which follows the chosen members to the proxy in effect and brings
 * along the test URL its delay is recorded under. The functions keep no state between calls, so
 * buildGroups can run in a worker on its own copy of the input.
 */
#include "veltrin/workers/proxy_groups.h"

#include "veltrin/common/json.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/common/worker.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <vector>

namespace veltrin {

namespace {

// The delay map indexed by hash, built once per run: the map type itself
// looks entries up in order, and a sort asks once per member.
class DelayIndex {
public:
    // Copies the whole map, so later changes to it are not seen; build a new index for each run.
    explicit DelayIndex(const DelayMap &map) {
        byUrl_.reserve(map.size());
        for (const auto &[url, delays] : map) {
            QHash<QString, std::optional<qint64>> &names = byUrl_[url];
            names.reserve(delays.size());
            for (const auto &[name, delay] : delays)
                names.insert(name, delay);
        }
    }

    // The recorded delay, or nothing when none is recorded.
    std::optional<qint64> find(const QString &url, const QString &name) const {
        // constFind at both levels keeps an unknown URL or name from adding an entry, which
        // operator[] would do.
        const auto names = byUrl_.constFind(url);
        if (names == byUrl_.constEnd())
            return std::nullopt;
        const auto delay = names->constFind(name);
        // A name stored without a delay and a name never stored both come back as nothing; callers
        // cannot tell them apart.
        return delay == names->constEnd() ? std::nullopt : *delay;
    }

private:
    QHash<QString, QHash<QString, std::optional<qint64>>> byUrl_;
};

// The test URL of a resolved state, else the fallback (both trimmed).
QString urlOf(const SelectedProxyState &resolved, const QString &fallback) {
    return takeFirstValid(resolved.testUrl(), {fallback});
}

// The lookup is passed in so that a single question can search the map directly while a sort uses
// the hash index. A missing delay becomes 0, so it gives the same state as a recorded 0.
DelayState delayStateOf(const SelectedProxyState &resolved, const QString &testUrl,
                        const std::function<std::optional<qint64>(const QString &, const QString &)> &lookup) {
    const std::optional<qint64> delay = lookup(urlOf(resolved, testUrl), resolved.proxyName());
    return DelayState({.delay = delay.value_or(0), .group = resolved.group()});
}

// The comparison is case-sensitive: "Selector" is a group, "selector" is not.
bool isGroupType(const std::string &type) {
    static constexpr std::array<std::string_view, 5> kTypes = {"Selector", "URLTest", "Fallback", "LoadBalance",
                                                               "Relay"};
    return std::find(kTypes.begin(), kTypes.end(), type) != kTypes.end();
}

// Members of these kinds stay visible in computeHideTimeout whatever delay is recorded for them.
bool keepsWhenFailed(const QString &type) {
    static const QSet<QString> kTypes = {
        QStringLiteral("Reject"),  QStringLiteral("RejectDrop"), QStringLiteral("Pass"), QStringLiteral("PassRule"),
        QStringLiteral("Rematch"), QStringLiteral("Compatible"), QStringLiteral("Dns")};
    return kTypes.contains(type);
}

} // namespace

// The separator keeps pairs apart that would otherwise join to the same text: "ab" with "c" and
// "a" with "bc" give different keys, as long as neither part contains U+0000 itself.
QString delayTestKey(const QString &testUrl, const QString &proxyName) { return testUrl + QChar(u'\0') + proxyName; }

// Example: with A choosing B and B choosing the proxy P, a walk from A goes A, B, P and returns P
// with the test URL of B.
SelectedProxyState getRealSelectedProxyState(const SelectedProxyState &state, const QList<Group> &groups,
                                             const OrderedMap<QString> &selectedMap) {
    SelectedProxyState current = state;
    // Names of the groups passed so far. Without it, two groups that choose each other would keep
    // the loop running forever.
    QSet<QString> visited;
    while (true) {
        // Tested before the group mark is set, so a walk that starts from an empty name gives its
        // state back unchanged.
        if (current.proxyName().isEmpty())
            return current;
        const SelectedProxyState reached = current.copyWith({.group = true});
        const std::optional<Group> group = getGroup(groups, reached.proxyName());
        // In a loop where A chooses B and B chooses A, the second arrival at A ends the walk: the
        // result is A, with the test URL of B.
        if (!group || visited.contains(group->name()))
            return reached;
        visited.insert(group->name());
        const QString chosen = group->getCurrentSelectedName(selectedMap.value(group->name()));
        if (chosen.isEmpty())
            return reached;
        // The URL is replaced even when this group has none, so an outer group's URL is not
        // carried inward; the caller's fallback applies instead.
        current = SelectedProxyState({.proxyName = chosen, .group = true, .testUrl = group->testUrl()});
    }
}

SelectedProxyState computeRealSelectedProxyState(const QString &proxyName, const QList<Group> &groups,
                                                 const OrderedMap<QString> &selectedMap) {
    return getRealSelectedProxyState(SelectedProxyState({.proxyName = proxyName}), groups, selectedMap);
}

DelayState computeProxyDelayState(const DelayMap &delayMap, const QList<Group> &groups, const QString &proxyName,
                                  const OrderedMap<QString> &selectedMap, const QString &testUrl) {
    const SelectedProxyState resolved = computeRealSelectedProxyState(proxyName, groups, selectedMap);
    return delayStateOf(resolved, testUrl, [&delayMap](const QString &url, const QString &name) {
        // Either level may lack the entry, and the recorded value may itself be empty; all three
        // cases yield nothing and end as delay 0.
        const auto *names = delayMap.find(url);
        const std::optional<qint64> *delay = names ? names->find(name) : nullptr;
        return delay ? *delay : std::nullopt;
    });
}

QList<Group> computeSort(const QString &defaultTestUrl, const DelayMap &delayMap, const QList<Group> &groups,
                         const OrderedMap<QString> &selectedMap, ProxiesSortType sortType) {
    if (sortType == ProxiesSortType::none)
        return groups;
    // Only a sort by delay looks delays up, once per member of every group.
    std::optional<DelayIndex> index;
    // For a sort by name the index stays empty. The lookup below dereferences it unchecked, so
    // only the delay branch may call it.
    if (sortType == ProxiesSortType::delay)
        index.emplace(delayMap);
    const auto lookup = [&index](const QString &url, const QString &name) { return index->find(url, name); };
    QList<Group> out;
    out.reserve(groups.size());
    for (const Group &group : groups) {
        QList<Proxy> members = group.all();
        if (sortType == ProxiesSortType::name) {
            // Code unit order puts "B" before "a". Members with equal names keep the listing's
            // order because the sort is stable.
            std::stable_sort(members.begin(), members.end(),
                             [](const Proxy &a, const Proxy &b) { return a.name() < b.name(); });
        } else {
            // Used for members whose chain passes no group with a test URL. A nested group's own
            // URL takes precedence over it.
            const QString url = takeFirstValid(group.testUrl(), {defaultTestUrl});
            // Each member's delay state is computed once, before sorting, and paired with its
            // position. Computing it inside the comparison would repeat the walk through the
            // groups for every comparison.
            std::vector<std::pair<DelayState, qsizetype>> keyed;
            keyed.reserve(size_t(members.size()));
            for (qsizetype i = 0; i < members.size(); ++i) {
                const SelectedProxyState resolved =
                    computeRealSelectedProxyState(members[i].name(), groups, selectedMap);
                keyed.emplace_back(delayStateOf(resolved, url, lookup), i);
            }
            // Only the states are compared, not the positions; stability keeps members with equal
            // states in their earlier order.
            std::stable_sort(keyed.begin(), keyed.end(),
                             [](const auto &a, const auto &b) { return a.first.compareTo(b.first) < 0; });
            QList<Proxy> sorted;
            sorted.reserve(members.size());
            for (const auto &entry : keyed)
                sorted.append(members[entry.second]);
            members = std::move(sorted);
        }
        out.append(group.copyWith({.all = members}));
    }
    return out;
}

QList<Group> indexGroupMembers(const QList<Group> &groups) {
    // All names are gathered before any member is looked at, since a member may be a group that
    // comes later in the list.
    QSet<QString> groupNames;
    groupNames.reserve(groups.size());
    for (const Group &group : groups)
        groupNames.insert(group.name());
    // The same proxy often sits in several groups, so its flag is worked out once per name. The
    // answer "no flag" is remembered too.
    QHash<QString, std::optional<QString>> flags;
    QList<Group> out;
    out.reserve(groups.size());
    for (const Group &group : groups) {
        QStringList memberFlags;
        QStringList memberGroups;
        for (const Proxy &member : group.all()) {
            // The iterator is read before the next insert, which may rehash the table and
            // invalidate it.
            auto flag = flags.constFind(member.name());
            if (flag == flags.constEnd())
                flag = flags.insert(member.name(), flagCountryCode(member.name()));
            // The flag decides first: a nested group whose name carries a flag is listed under
            // `memberFlags` only.
            if (*flag)
                memberFlags.append(**flag);
            else if (groupNames.contains(member.name()))
                memberGroups.append(member.name());
        }
        // Each once, where it first appears.
        memberFlags.removeDuplicates();
        memberGroups.removeDuplicates();
        out.append(group.copyWith({.memberFlags = memberFlags, .memberGroups = memberGroups}));
    }
    return out;
}

// `view` says which members are shown and returned; types, nesting and current choices are read
// from `groups`, which should hold the complete groups.
QList<Group> computeHideTimeout(const QList<Group> &groups, const QString &defaultTestUrl, const DelayMap &delays,
                                const QList<Group> &view, const OrderedMap<QString> &selectedMap) {
    QHash<QString, QString> typeOf;
    for (const Group &group : groups)
        for (const Proxy &member : group.all())
            typeOf.insert(member.name(), member.type());
    const DelayIndex index(delays);
    // For fixed groups and choices the walk depends on the name alone, so its result is shared
    // between all groups of the view.
    QHash<QString, SelectedProxyState> resolvedOf;
    QList<Group> out;
    out.reserve(view.size());
    for (const Group &shown : view) {
        const QString url = takeFirstValid(shown.testUrl(), {defaultTestUrl});
        // A shown group that `groups` does not have stands in for itself, so its current choice
        // can still be asked for.
        const Group current = getGroup(groups, shown.name()).value_or(shown);
        const QString chosen = current.getCurrentSelectedName(selectedMap.value(shown.name()));
        QList<Proxy> staying;
        for (const Proxy &member : shown.all()) {
            // The current choice stays even after a failed test. Nested groups stay without a look
            // at the delay of the proxy they lead to.
            if (member.name() == chosen || getGroup(groups, member.name())) {
                staying.append(member);
                continue;
            }
            auto resolved = resolvedOf.constFind(member.name());
            if (resolved == resolvedOf.constEnd())
                resolved =
                    resolvedOf.insert(member.name(), computeRealSelectedProxyState(member.name(), groups, selectedMap));
            // Whoever gets here is no group, so the walk ended at its own name. The type is
            // therefore the member's own, and the delay is looked up under this group's URL.
            if (keepsWhenFailed(typeOf.value(resolved->proxyName()))) {
                staying.append(member);
                continue;
            }
            const std::optional<qint64> delay = index.find(urlOf(*resolved, url), resolved->proxyName());
            // A member never tested stays, as does one with delay 1 or more; a recorded 0 or -1
            // hides it.
            if (!delay || *delay >= 1)
                staying.append(member);
        }
        out.append(staying.isEmpty() ? shown : shown.copyWith({.all = staying}));
    }
    return out;
}

QList<Group> buildGroups(const ComputeGroupsState &state) {
    // The entries are only referred to here; `state` must outlive this call, which toGroupsTask
    // ensures by moving it into the worker's closure.
    const ProxyEntries &proxies = state.proxiesData().proxies();
    if (proxies.isEmpty())
        return {};
    QList<Group> groups;
    for (const QString &name : state.proxiesData().all()) {
        const Json *entry = proxies.find(name);
        if (!entry || !entry->is_object())
            continue;
        // The order of the tests matters: get_ref throws on a value that is not a string, so
        // is_string has to come first. Entries failing any test are skipped without an error.
        const auto type = entry->find("type");
        if (type == entry->end() || !type->is_string() || !isGroupType(type->get_ref<const std::string &>()))
            continue;
        // The group's own keys are few; its members are looked up by name
        // and read straight from the listing instead of being copied in.
        Json head = Json::object();
        for (auto it = entry->begin(); it != entry->end(); ++it)
            if (it.key() != "all")
                head[it.key()] = it.value();
        Group group = Group::fromJson(head);
        QList<Proxy> members;
        const auto all = entry->find("all");
        if (all != entry->end() && all->is_array()) {
            members.reserve(qsizetype(all->size()));
            for (const Json &memberName : *all) {
                if (!memberName.is_string())
                    continue;
                // Groups are entries of the same listing, so a nested group is found here as well
                // and becomes an ordinary member.
                if (const Json *member = proxies.find(std::string_view(memberName.get_ref<const std::string &>())))
                    members.append(Proxy::fromJson(*member));
            }
        }
        groups.append(group.copyWith({.all = members}));
    }
    // Indexing comes before sorting, so the order of flags and nested groups follows the core's
    // listing and does not change with the sort setting.
    return computeSort(state.defaultTestUrl(), state.delayMap(), indexGroupMembers(groups), state.selectedMap(),
                       state.sortType());
}

// Taken by value so that the worker owns its input and the caller's state may change or go away
// meanwhile.
QCoro::Task<QList<Group>> toGroupsTask(ComputeGroupsState state) {
    return runInWorker([input = std::move(state)] { return buildGroups(input); });
}

} // namespace veltrin

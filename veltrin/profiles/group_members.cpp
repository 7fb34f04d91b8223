/*
 * Converts between a proxy group's separate fields and the single ordered member list that can be
 * edited. Reading builds one run of members per field, with providers merged into the proxy run,
 * and interleaves the runs by the stored layout. Writing sorts the members back into their fields,
 * then derives the layout and the provider positions from their order. Both directions must agree
 * on the run order and names, or a saved order would come back changed.
 */
#include "veltrin/profiles/group_members.h"

#include "veltrin/profiles/filter_text.h"

#include <QHash>

namespace veltrin {
namespace {

using Kind = GroupMemberKind;

// Stands as the member name for the two include-all flags, which have no names of their own.
const QString kAll = QStringLiteral("*");
constexpr Kind kKinds[] = {Kind::proxy,        Kind::provider, Kind::allProxies,
                           Kind::allProviders, Kind::filter,   Kind::excludeFilter};
// Provider is left out because proxyRunOf places providers within the proxy run. The order here
// must match runIndexOf and runName, which number the same runs from 0 to 4.
constexpr Kind kRuns[] = {Kind::proxy, Kind::allProxies, Kind::allProviders, Kind::filter, Kind::excludeFilter};

int runIndexOf(Kind kind) {
    switch (kind) {
    case Kind::proxy:
    case Kind::provider:
        return 0;
    case Kind::allProxies:
        return 1;
    case Kind::allProviders:
        return 2;
    case Kind::filter:
        return 3;
    case Kind::excludeFilter:
        return 4;
    }
    return 0;
}

// These words are what the member layout stores, so renaming one makes saved layouts skip it.
QString runName(int index) {
    static const QStringList names{QStringLiteral("proxy"), QStringLiteral("allProxies"),
                                   QStringLiteral("allProviders"), QStringLiteral("filter"),
                                   QStringLiteral("excludeFilter")};
    return names.value(index);
}

QStringList namesOf(const ProxyGroup &group, Kind kind) {
    switch (kind) {
    case Kind::proxy:
        return group.proxies().value_or(QStringList());
    case Kind::provider:
        return group.use().value_or(QStringList());
    case Kind::allProxies:
        // A flag set to false and an absent flag both give no member.
        return group.includeAllProxies() == std::optional(true) ? QStringList{kAll} : QStringList();
    case Kind::allProviders:
        return group.includeAllProviders() == std::optional(true) ? QStringList{kAll} : QStringList();
    case Kind::filter:
        return filterParts(group.filter());
    case Kind::excludeFilter:
        return filterParts(group.excludeFilter());
    }
    return {};
}

ProxyGroup withNames(const ProxyGroup &group, Kind kind, const QStringList &names) {
    // No names means an absent field, not an empty list or false; for the flags only the presence
    // of a name matters.
    const std::optional<QStringList> list = names.isEmpty() ? std::nullopt : std::optional(names);
    const std::optional<bool> included = names.isEmpty() ? std::nullopt : std::optional(true);
    switch (kind) {
    case Kind::proxy:
        return group.copyWith({.proxies = list});
    case Kind::provider:
        return group.copyWith({.use = list});
    case Kind::allProxies:
        return group.copyWith({.includeAllProxies = included});
    case Kind::allProviders:
        return group.copyWith({.includeAllProviders = included});
    case Kind::filter:
        return group.copyWith({.filter = joinFilterParts(names)});
    case Kind::excludeFilter:
        return group.copyWith({.excludeFilter = joinFilterParts(names)});
    }
    return group;
}

// Providers stand directly before the proxy whose index their position
// names, in `use` order; without a position after the last proxy.
QList<GroupMember> proxyRunOf(const ProxyGroup &group) {
    const QStringList proxies = group.proxies().value_or(QStringList());
    const UsePosition positions = group.effectiveUsePosition().value_or(UsePosition());
    // There is one bucket before each proxy and one after the last. Proxies p, q with providers x
    // at 1 and y without a position give p, x, q, y.
    QList<QList<GroupMember>> buckets(proxies.size() + 1);
    for (const QString &name : group.use().value_or(QStringList())) {
        const qint64 *at = positions.find(name);
        // The position is used as an index directly, so it has to lie between 0 and the number of
        // proxies.
        buckets[at ? *at : proxies.size()].append({Kind::provider, name});
    }
    QList<GroupMember> run;
    for (qsizetype i = 0; i < proxies.size(); ++i) {
        run += buckets[i];
        run.append({Kind::proxy, proxies[i]});
    }
    run += buckets.last();
    return run;
}

} // namespace

QList<GroupMember> groupMembersOf(const ProxyGroup &group) {
    QList<QList<GroupMember>> runs;
    for (const Kind kind : kRuns) {
        if (kind == Kind::proxy) {
            runs.append(proxyRunOf(group));
            continue;
        }
        QList<GroupMember> run;
        for (const QString &name : namesOf(group, kind))
            run.append({kind, name});
        runs.append(run);
    }
    QList<qsizetype> cursors(runs.size(), 0);
    QList<GroupMember> members;
    // Each layout word takes the next unused member of its run; unknown words and words for a
    // used-up run are skipped.
    for (const QString &word : group.memberLayout().value_or(QStringList())) {
        for (qsizetype run = 0; run < runs.size(); ++run) {
            if (runName(int(run)) != word)
                continue;
            if (cursors[run] < runs[run].size())
                members.append(runs[run][cursors[run]++]);
            break;
        }
    }
    // What the layout did not reach follows in run order, so no member is lost. Proxies p, q,
    // filter f and layout [filter] give f, p, q.
    for (qsizetype run = 0; run < runs.size(); ++run)
        members += runs[run].mid(cursors[run]);
    return members;
}

std::optional<QStringList> groupMemberLayoutOf(const QList<GroupMember> &members) {
    qsizetype last = 0;
    // Finds the last place where the run index drops. From there on the members are already in run
    // order, which groupMembersOf restores without a layout.
    for (qsizetype i = 1; i < members.size(); ++i)
        if (runIndexOf(members[i].kind) < runIndexOf(members[i - 1].kind))
            last = i;
    // Since the loop starts at 1, 0 can only mean that nothing drops, which covers an empty list
    // too.
    if (last == 0)
        return std::nullopt;
    QStringList layout;
    // For filter, proxy, proxy the indexes are 3, 0, 0, so the drop is at 1 and the layout is just
    // [filter].
    for (qsizetype i = 0; i < last; ++i)
        layout.append(runName(runIndexOf(members[i].kind)));
    return layout;
}

ProxyGroup groupWithMembers(const ProxyGroup &group, const QList<GroupMember> &members) {
    ProxyGroup stored = group;
    for (const Kind kind : kKinds) {
        QStringList names;
        for (const GroupMember &member : members)
            if (member.kind == kind)
                names.append(member.name);
        // Comparing by names leaves an unchanged field in its stored form; a flag stored as false
        // is not rewritten as absent.
        if (names != namesOf(group, kind))
            stored = withNames(stored, kind, names);
    }
    const std::optional<QStringList> layout = groupMemberLayoutOf(members);
    if (layout != stored.memberLayout())
        stored = stored.copyWith({.memberLayout = layout});
    // The total is needed first, to tell the providers that follow the last proxy from those
    // before it.
    qsizetype proxies = 0;
    for (const GroupMember &member : members)
        proxies += member.kind == Kind::proxy ? 1 : 0;
    UsePosition positions;
    qsizetype seen = 0;
    for (const GroupMember &member : members) {
        // For p, x, q, y the total is 2: x gets position 1, while y, met after both proxies, gets
        // none and returns to the end when read.
        if (member.kind == Kind::proxy)
            ++seen;
        else if (member.kind == Kind::provider && seen < proxies)
            positions.set(member.name, seen);
    }
    const std::optional<UsePosition> position = positions.isEmpty() ? std::nullopt : std::optional(positions);
    if (position != stored.usePosition())
        stored = stored.copyWith({.usePosition = position});
    return stored;
}

} // namespace veltrin

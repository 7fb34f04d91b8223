#pragma once

// The two loops that make a custom profile unusable for the core, found on
// name graphs:
//
// - a group loop: a group lists itself, directly or through groups it lists;
// - a dialer loop: a custom proxy dials through a target from which group
//   members and further dialer links lead back to the proxy.
//
// Every walk here is iterative and keeps a visited set, so neither the depth
// of the machine stack nor the running time depends on how long a chain of
// groups or links is. All pure; the per-profile summaries are computed once
// per CustomProfileData value and shared by its copies.

#include "veltrin/profiles/custom_profile.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace veltrin {

// Group name -> member names, in insertion order. A member that is itself a
// key continues the graph; any other member (a proxy, a built-in target)
// ends a path. Setting an existing name replaces its members and keeps its
// position.
class GroupGraph {
public:
    void set(const QString &name, const QStringList &members);
    bool contains(const QString &name) const { return index_.contains(name); }
    // The members of `name`; empty when it is no key.
    const QStringList &members(const QString &name) const;
    const QStringList &keys() const { return keys_; }
    qsizetype size() const { return keys_.size(); }

private:
    QStringList keys_;
    QList<QStringList> members_;
    QHash<QString, qsizetype> index_;
};

// The member list of a group (empty when unset).
const QStringList &membersOf(const ProxyGroup &group);

// The first loop from `start` back to it, depth first in member order, as
// the names from start to start ("A", "A" for a group listing itself);
// none when no loop passes through the start.
std::optional<QStringList> loopFrom(const QString &start, const GroupGraph &graph);

// The loop through `group` (a stored group or an edited copy) when it
// stands in for the stored group of the same id among `storedGroups`.
std::optional<QStringList> proxyGroupLoop(const ProxyGroup &group, const QList<ProxyGroup> &storedGroups);

// The keys that lie on a loop, in key order.
QStringList namesOnLoops(const GroupGraph &graph);

// Strongly connected components of the graph over nodes 0..n-1: the
// component number of each node. Components are numbered in the order they
// finish, so a component reached from another carries a smaller number.
std::vector<int> componentsOf(const std::vector<std::vector<int>> &adjacency);

// A group takes in every proxy when "include all proxies" is on and none of
// filter, exclude filter and exclude type is set.
bool takesInEveryProxy(const ProxyGroup &group);

// The dial-loop analysis of groups and proxy name -> dialer target links.
struct DialLoops {
    // The proxies whose link closes a loop.
    QSet<QString> loopingProxies;
    // Group name -> the dialer-loop issues of the links whose loop passes
    // through that group, in link order; only groups with at least one.
    QHash<QString, QList<CustomIssue>> byGroup;
};

// Proxy name -> dialer target, in order; a repeated name's later target
// replaces the earlier one in its place.
using NamedLinks = QList<std::pair<QString, QString>>;

DialLoops dialLoops(const QList<ProxyGroup> &groups, const NamedLinks &links);
inline DialLoops dialLoops(const QList<ProxyGroup> &groups, const OrderedMap<QString> &dialers) {
    return dialLoops(groups, dialers.entries());
}

// The dial-loop analysis of a profile's own groups and links, computed once
// per value.
const DialLoops &dialLoopsIn(const CustomProfileData &data);

// For `proxy`, a routine from a candidate dialer target to the names on the
// loop that the link proxy -> target would close, in walk order (empty when
// it closes none). A proxy that no group lists closes no loop at all.
std::function<QStringList(const QString &target)>
dialerLoopsOf(const QList<ProxyGroup> &groups, const OrderedMap<QString> &dialers, const QString &proxy);
QStringList dialerLoop(const QString &target, const QList<ProxyGroup> &groups, const OrderedMap<QString> &dialers,
                       const QString &proxy);

// The stored groups of one profile, summarised once per value.
struct StoredGroups {
    // The stored records, by identity: an edited copy is no member even
    // when equal in value.
    QSet<const void *> groupRecords;
    QHash<QString, int> nameCounts;
    // In stored order; for a repeated name the last group's members win.
    GroupGraph graph;
    QSet<QString> looping;
    // byGroup of dialLoopsIn.
    QHash<QString, QList<CustomIssue>> dialerLoops;

    bool isStoredRecord(const ProxyGroup &group) const;
};

const StoredGroups &storedGroupsOf(const CustomProfileData &data);

} // namespace veltrin

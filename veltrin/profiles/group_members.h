#pragma once

// A proxy group's members as one ordered list: its proxies and providers
// (providers placed among the proxies by `usePosition`), the two include-all
// switches and the parts of its filter and exclude filter. The order the
// user arranges is kept in `memberLayout` (how the runs interleave at the
// start) and `usePosition`; reading back what `groupWithMembers` stored
// gives the same list.

#include "veltrin/config/proxy_group.h"

#include <QList>
#include <QString>

namespace veltrin {

// In run order: a provider belongs to the proxies' run.
enum class GroupMemberKind { proxy, provider, allProxies, allProviders, filter, excludeFilter };

struct GroupMember {
    GroupMemberKind kind = GroupMemberKind::proxy;
    // "*" for the include-all members.
    QString name;
    bool operator==(const GroupMember &) const = default;
};

// The displayed list: the runs as `memberLayout` interleaves them, then
// what each run has left, run after run.
QList<GroupMember> groupMembersOf(const ProxyGroup &group);
// The group storing exactly `members`: only the fields whose names
// changed, and the layout and provider positions only when they differ.
ProxyGroup groupWithMembers(const ProxyGroup &group, const QList<GroupMember> &members);
// The run names of the list's members up to the last place where it
// leaves run order; none when it keeps it.
std::optional<QStringList> groupMemberLayoutOf(const QList<GroupMember> &members);

} // namespace veltrin

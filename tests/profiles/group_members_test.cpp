// A group's members as one list: the worked example of the members
// section (providers among the proxies, the layout's interleaving), a
// drag stored as a new layout only, and lists read back exactly.
#include "veltrin/profiles/group_members.h"

#include <gtest/gtest.h>

namespace veltrin {
namespace {

using K = GroupMemberKind;

ProxyGroup example() {
    return ProxyGroup({.id = 1,
                       .name = "G",
                       .type = GroupType::Selector,
                       .proxies = QStringList{"A", "B"},
                       .use = QStringList{"P"},
                       .usePosition = UsePosition({{"P", 1}}),
                       .filter = QStringLiteral("HK`JP"),
                       .includeAllProxies = true,
                       .memberLayout = QStringList{"proxy", "filter"}});
}

TEST(GroupMembers, TheLayoutInterleavesTheRunsAndADragStoresOnlyTheNewLayout) {
    const QList<GroupMember> shown{{K::proxy, "A"}, {K::filter, "HK"},    {K::provider, "P"},
                                   {K::proxy, "B"}, {K::allProxies, "*"}, {K::filter, "JP"}};
    EXPECT_EQ(groupMembersOf(example()), shown);

    // "*" dragged to the top.
    const QList<GroupMember> dragged{{K::allProxies, "*"}, {K::proxy, "A"}, {K::filter, "HK"},
                                     {K::provider, "P"},   {K::proxy, "B"}, {K::filter, "JP"}};
    const ProxyGroup stored = groupWithMembers(example(), dragged);
    EXPECT_EQ(stored, example().copyWith({.memberLayout = QStringList{"allProxies", "proxy", "filter"}}));
    EXPECT_EQ(groupMembersOf(stored), dragged);

    // The same list again changes nothing.
    EXPECT_EQ(groupWithMembers(example(), shown), example());
}

TEST(GroupMembers, EveryArrangedListReadsBack) {
    const ProxyGroup blank({.id = 2, .name = "H", .type = GroupType::Selector});
    const QList<QList<GroupMember>> lists{
        {},
        {{K::proxy, "A"}, {K::proxy, "B"}},
        {{K::provider, "P"}, {K::proxy, "A"}},                     // a provider before the first proxy
        {{K::proxy, "A"}, {K::provider, "P"}, {K::provider, "Q"}}, // after the last: no position
        {{K::excludeFilter, "x"}, {K::allProviders, "*"}, {K::proxy, "A"}, {K::filter, "f"}},
        {{K::filter, "f"}, {K::proxy, "A"}, {K::filter, "g"}, {K::proxy, "B"}},
    };
    for (const QList<GroupMember> &list : lists) {
        const ProxyGroup stored = groupWithMembers(blank, list);
        EXPECT_EQ(groupMembersOf(stored), list) << stored.toString().toStdString();
    }
    // Emptied, every field is unset again (never an empty list or false).
    const ProxyGroup emptied = groupWithMembers(example(), {});
    EXPECT_EQ(emptied.proxies(), std::nullopt);
    EXPECT_EQ(emptied.use(), std::nullopt);
    EXPECT_EQ(emptied.includeAllProxies(), std::nullopt);
    EXPECT_EQ(emptied.filter(), std::nullopt);
    EXPECT_EQ(emptied.memberLayout(), std::nullopt);
    EXPECT_EQ(emptied.usePosition(), std::nullopt);
}

} // namespace
} // namespace veltrin

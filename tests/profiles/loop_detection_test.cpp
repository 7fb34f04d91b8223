/*
 * Checks loop detection on two kinds of graph: groups that list each other, and proxies whose
 * dialer link leads through groups back to themselves. Small tables spell out the expected paths,
 * and chains of 100,000 groups exercise depth. The group part works on a graph of names and on a
 * summary that copies of a profile share. The dialer part combines group members with proxy links,
 * reports the result per proxy and per group, and ends with the payload, which leaves out a link
 * that loops.
 */
#include "tests/support/qt_print.h"
#include "veltrin/profiles/custom_checks.h"
#include "veltrin/profiles/loop_detection.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

ProxyGroup node(qint64 id, const QString &name, const QStringList &members) {
    return ProxyGroup({.id = id, .name = name, .type = GroupType::Selector, .proxies = members});
}

// Lists no member by name, so a path from this group to a proxy can come only from the include-all
// flag.
ProxyGroup everyProxy(qint64 id, const QString &name) {
    return ProxyGroup({.id = id, .name = name, .type = GroupType::Selector, .includeAllProxies = true});
}

GroupGraph graphOf(const QList<std::pair<QString, QStringList>> &entries) {
    GroupGraph graph;
    for (const auto &[name, members] : entries)
        graph.set(name, members);
    return graph;
}

// Sets have no fixed iteration order, so the set overload below goes through this one before
// results are compared with a list.
QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

QStringList sorted(const QSet<QString> &names) { return sorted(QStringList(names.cbegin(), names.cend())); }

// G0 -> G1 -> ... -> G(n-1); the last lists `tail`.
QList<ProxyGroup> chain(int n, const QString &tail) {
    QList<ProxyGroup> groups;
    groups.reserve(n);
    // Ids start at 1 and names at 0. With n = 3 and tail "P" this gives G0 -> G1 -> G2 -> P.
    for (int i = 0; i < n; ++i)
        groups.append(node(i + 1, QStringLiteral("G%1").arg(i), {i + 1 < n ? QStringLiteral("G%1").arg(i + 1) : tail}));
    return groups;
}

} // namespace

TEST(GroupLoops, WalksAndNamesOnLoops) {
    // `loops` holds the expected path for a given start, with the start named at both ends, or
    // nullopt when the start is on no loop. `looping` holds every name that is on a loop, in graph
    // order.
    struct Case {
        const char *what;
        QList<std::pair<QString, QStringList>> graph;
        QList<std::pair<QString, std::optional<QStringList>>> loops;
        QStringList looping;
    };
    // Reaching a loop is not being on it: A leads into B and C, yet its own walk finds no way
    // back. In the last case the walk goes from A through B to D, ends there, backs out and tries
    // C. C's first member B is already known to lead nowhere, so the path found is A, C, A.
    const QList<Case> cases = {
        {"self", {{"A", {"A"}}}, {{"A", QStringList{"A", "A"}}}, {"A"}},
        {"pair",
         {{"A", {"B"}}, {"B", {"A"}}},
         {{"A", QStringList{"A", "B", "A"}}, {"B", QStringList{"B", "A", "B"}}},
         {"A", "B"}},
        {"into a loop", {{"A", {"B"}}, {"B", {"C"}}, {"C", {"B"}}}, {{"A", std::nullopt}}, {"B", "C"}},
        {"member order decides",
         {{"A", {"B", "C"}}, {"B", {"A"}}, {"C", {"A"}}},
         {{"A", QStringList{"A", "B", "A"}}},
         {"A", "B", "C"}},
        {"proxies end paths", {{"A", {"HK", "DIRECT", "B"}}, {"B", {"HK"}}}, {{"A", std::nullopt}}, {}},
        {"loop past a dead end",
         {{"A", {"B", "C"}}, {"B", {"D"}}, {"C", {"B", "A"}}, {"D", {}}},
         {{"A", QStringList{"A", "C", "A"}}},
         {"A", "C"}},
    };
    for (const Case &c : cases) {
        const GroupGraph graph = graphOf(c.graph);
        for (const auto &[start, loop] : c.loops)
            EXPECT_EQ(loopFrom(start, graph), loop) << c.what << " from " << start.toStdString();
        EXPECT_EQ(namesOnLoops(graph), c.looping) << c.what;
    }
}

TEST(GroupLoops, TheStoredSummaryAndEditedGroups) {
    // Two stored groups named A: the later one's members count.
    const CustomProfileData data({.proxyGroups = {node(1, "A", {"B"}), node(2, "B", {"DIRECT"}), node(3, "A", {"A"})}});
    const StoredGroups &stored = storedGroupsOf(data);
    // The repeated name keeps its first place in the key order although its members come from the
    // later record.
    EXPECT_EQ(stored.graph.keys(), (QStringList{"A", "B"}));
    EXPECT_EQ(stored.graph.members("A"), QStringList{"A"});
    EXPECT_EQ(stored.nameCounts.value("A"), 2);
    EXPECT_EQ(sorted(stored.looping), QStringList{"A"});
    // A record is recognised by identity and not by value: the element inside `data` passes, while
    // a group with the same fields built elsewhere does not.
    EXPECT_TRUE(stored.isStoredRecord(data.proxyGroups()[1]));
    // An equal copy is no stored record.
    EXPECT_FALSE(stored.isStoredRecord(node(2, "B", {"DIRECT"})));
    // Asked again, and through a copy of the value, the summary is the same.
    const CustomProfileData copy = data;
    // Comparing addresses shows that the copy reaches the same summary object, not an equal one
    // built again.
    EXPECT_EQ(&storedGroupsOf(copy), &stored);

    // An edited group stands in for the stored one of its id.
    EXPECT_EQ(proxyGroupLoop(node(2, "B", {"A"}), data.proxyGroups()), std::nullopt); // A (id 3) lists only A
    // With group 3 changed to A -> B, the stored B still leads to DIRECT, so nothing closes. In
    // the next check B lists A, and the edited group, whose id is not in the list, is added and
    // closes A -> B -> A.
    EXPECT_EQ(proxyGroupLoop(node(3, "A", {"B"}), data.proxyGroups()), std::nullopt);
    EXPECT_EQ(proxyGroupLoop(node(3, "A", {"B"}), {node(2, "B", {"A"})}), (QStringList{"A", "B", "A"}));
    EXPECT_EQ(proxyGroupLoop(node(9, "N", {"N"}), data.proxyGroups()), (QStringList{"N", "N"}));
}

// Long chains neither overflow the stack nor take long: every walk is
// iterative.
TEST(GroupLoops, HundredThousandGroupChain) {
    const int n = 100000;
    GroupGraph open;
    GroupGraph closed;
    // The two graphs differ only at the last group: `open` ends in DIRECT, while the modulo sends
    // G99999 of `closed` back to G0.
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("G%1").arg(i);
        open.set(name, {i + 1 < n ? QStringLiteral("G%1").arg(i + 1) : QStringLiteral("DIRECT")});
        closed.set(name, {QStringLiteral("G%1").arg((i + 1) % n)});
    }
    EXPECT_EQ(loopFrom("G0", open), std::nullopt);
    EXPECT_TRUE(namesOnLoops(open).isEmpty());
    const std::optional<QStringList> loop = loopFrom("G0", closed);
    ASSERT_TRUE(loop);
    // The start is named twice, so the path has one entry more than there are groups: positions 0
    // to n - 1 hold G0 to G99999 and position n holds G0 again.
    EXPECT_EQ(loop->size(), n + 1);
    EXPECT_EQ(loop->at(n - 1), QStringLiteral("G%1").arg(n - 1));
    EXPECT_EQ(loop->last(), QString("G0"));
    EXPECT_EQ(namesOnLoops(closed).size(), n);
}

TEST(GroupLoops, ComponentsFinishBeforeWhatReachesThem) {
    // 0 -> 1 <-> 2 -> 3, 4 alone with a self edge.
    const std::vector<int> c = componentsOf({{1}, {2}, {1, 3}, {}, {4}});
    // Nodes 1 and 2 reach each other and share a number. Node 3 is reached from them and gets a
    // lower one, node 0 reaches them and gets a higher one. Node 4 is unconnected, so only its
    // difference from node 0 is checked.
    EXPECT_EQ(c[1], c[2]);
    EXPECT_LT(c[3], c[1]);
    EXPECT_LT(c[1], c[0]);
    EXPECT_NE(c[4], c[0]);
    EXPECT_TRUE(componentsOf({}).empty());
}

TEST(DialLoops, LinksThroughGroups) {
    // `links` maps a proxy to the target it dials through. `looping` lists proxies whose link
    // leads back to them, and `byGroup` gives the issues expected at each group on the way. A loop
    // that passes through no group has no entry there.
    struct Case {
        const char *what;
        QList<ProxyGroup> groups;
        NamedLinks links;
        QStringList looping;
        QList<std::pair<QString, QList<CustomIssue>>> byGroup;
    };
    // The issue names the link's own target even at a deeper group: P -> G2 -> G1 -> P puts "P,
    // G2" on both groups. In the include-all case G lists P but is not on the path, so it gets no
    // issue. Where a group shares the proxy's name, G's member P is read as the proxy; read as the
    // group it would lead to X and close nothing.
    const QList<Case> cases = {
        {"link to its own group", {node(1, "G", {"P"})}, {{"P", "G"}}, {"P"}, {{"G", {DialerLoopIssue{"P", "G"}}}}},
        {"through a group of groups",
         {node(1, "G1", {"P"}), node(2, "G2", {"G1"})},
         {{"P", "G2"}},
         {"P"},
         {{"G1", {DialerLoopIssue{"P", "G2"}}}, {"G2", {DialerLoopIssue{"P", "G2"}}}}},
        {"link to itself", {node(1, "G", {"P"})}, {{"P", "P"}}, {"P"}, {}},
        {"every proxy",
         {node(1, "G", {"P"}), everyProxy(2, "All")},
         {{"P", "All"}},
         {"P"},
         {{"All", {DialerLoopIssue{"P", "All"}}}}},
        {"every proxy but filtered",
         {node(1, "G", {"P"}), everyProxy(2, "All").copyWith({.filter = "HK"})},
         {{"P", "All"}},
         {},
         {}},
        {"built-in target", {node(1, "G", {"P", "Q"})}, {{"P", "DIRECT"}}, {}, {}},
        {"proxy without a link", {node(1, "G", {"P", "Q"})}, {{"P", "Q"}}, {}, {}},
        {"proxy no group lists", {node(1, "G", {"Q"})}, {{"P", "G"}, {"Q", "DIRECT"}}, {}, {}},
        {"two proxies dial through each other", {node(1, "G", {"P", "Q"})}, {{"P", "Q"}, {"Q", "P"}}, {"P", "Q"}, {}},
        {"a group named like the proxy",
         {node(1, "P", {"X"}), node(2, "G", {"P"})},
         {{"P", "G"}},
         {"P"},
         {{"G", {DialerLoopIssue{"P", "G"}}}}},
    };
    for (const Case &c : cases) {
        const DialLoops loops = dialLoops(c.groups, c.links);
        EXPECT_EQ(sorted(loops.loopingProxies), c.looping) << c.what;
        // The sizes are compared as well because value() gives an empty list for an absent group,
        // and a surplus group would otherwise go unnoticed.
        EXPECT_EQ(loops.byGroup.size(), c.byGroup.size()) << c.what;
        for (const auto &[group, issues] : c.byGroup)
            EXPECT_EQ(loops.byGroup.value(group), issues) << c.what << ": " << group.toStdString();
    }
}

TEST(DialLoops, MoreLinksThanOneWord) {
    // 70 listed proxies: link 65 leads back, the others go out.
    QStringList members;
    NamedLinks links;
    // Index 3 lies within the first 64 links and 65 beyond them. A set held in one 64-bit word
    // would lose link 65 or mistake it for link 1.
    for (int i = 0; i < 70; ++i) {
        members.append(QStringLiteral("P%1").arg(i));
        links.append({members.last(), i == 65 || i == 3 ? QStringLiteral("G") : QStringLiteral("DIRECT")});
    }
    const DialLoops wide = dialLoops({node(1, "G", members)}, links);
    EXPECT_EQ(sorted(wide.loopingProxies), (QStringList{"P3", "P65"}));
    EXPECT_EQ(wide.byGroup.value("G"), (QList<CustomIssue>{DialerLoopIssue{"P3", "G"}, DialerLoopIssue{"P65", "G"}}));
}

TEST(DialLoops, HundredThousandGroupChain) {

    // P dials through G0, which leads through 100,000 groups back to P.
    const int n = 100000;
    const QList<ProxyGroup> groups = chain(n, "P");
    const DialLoops deep = dialLoops(groups, NamedLinks{{"P", "G0"}});
    EXPECT_EQ(sorted(deep.loopingProxies), QStringList{"P"});
    // Every group of the chain lies on the way back to P, so each one carries the issue.
    EXPECT_EQ(deep.byGroup.size(), n);
    EXPECT_EQ(deep.byGroup.value(QStringLiteral("G%1").arg(n - 1)), (QList<CustomIssue>{DialerLoopIssue{"P", "G0"}}));
    // Asks about a target before any link exists. The answer names the groups from G0 to the one
    // that lists P and leaves out P itself, hence n entries.
    const QStringList onLoop = dialerLoop("G0", groups, {}, "P");
    EXPECT_EQ(onLoop.size(), n);
    EXPECT_TRUE(dialerLoop("DIRECT", groups, {}, "P").isEmpty());
}

TEST(DialLoops, CandidateTargets) {
    const QList<ProxyGroup> groups = {node(1, "G", {"P", "Q"}), node(2, "Outer", {"G"}), everyProxy(3, "All"),
                                      node(4, "Other", {"Q"})};
    const OrderedMap<QString> links{{"Q", "DIRECT"}};
    // Gives a callable for one proxy that can be asked about many targets. The answer is the path
    // starting at the target, or empty when choosing that target closes no loop.
    const auto forP = dialerLoopsOf(groups, links, "P");
    EXPECT_EQ(forP("G"), QStringList{"G"});
    EXPECT_EQ(forP("Outer"), (QStringList{"Outer", "G"}));
    // P has no link yet: a group that takes in every proxy takes P in once
    // it has one.
    EXPECT_EQ(forP("All"), QStringList{"All"});
    EXPECT_EQ(forP("P"), QStringList{"P"});
    // "Other" leads only to Q, and Q's own link goes out through DIRECT, so neither comes back to
    // P.
    EXPECT_TRUE(forP("Other").isEmpty());
    EXPECT_TRUE(forP("Q").isEmpty());
    EXPECT_TRUE(forP("DIRECT").isEmpty());
    // A proxy no group lists closes no loop, not even through itself.
    const auto forLonely = dialerLoopsOf(groups, links, "Lonely");
    for (const char *target : {"Lonely", "G", "All"})
        EXPECT_TRUE(forLonely(target).isEmpty()) << target;
}

TEST(DialLoops, ThePayloadDropsLoopingLinksOnly) {
    const QList<ProxyGroup> groups = {node(1, "G", {"A", "B"}), node(2, "Relay", {"C"})};
    // Each definition brings a dialer-proxy of its own. "Old" appears in none of the outputs
    // below, so the links passed in alone decide that field.
    const auto def = [](const char *name, qint64 id) {
        return CustomProxy::fromDefinition(Json{{"name", name}, {"type", "ss"}, {"dialer-proxy", "Old"}}, id);
    };
    const QList<CustomProxy> proxies = {def("A", 1), def("B", 2), def("C", 3), def("Unlisted", 4)};
    // A -> G loops (G lists A); B -> Relay does not; C has no link; no group
    // lists Unlisted.
    const QList<Json> out = appProxiesPayload(proxies, {{1, "G"}, {2, "Relay"}, {4, "G"}}, groups);
    // Links are keyed by proxy id. The proxy no group lists is left out altogether, while A stays
    // in the payload and loses only its looping link.
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].dump(), R"({"name":"A","type":"ss"})");
    EXPECT_EQ(out[1].dump(), R"({"name":"B","type":"ss","dialer-proxy":"Relay"})");
    EXPECT_EQ(out[2].dump(), R"({"name":"C","type":"ss"})");
}

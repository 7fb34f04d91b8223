// The proxy-group list built from the core's listing, the selection chain,
// member sorting, member indexing and hiding of failed members.
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "veltrin/common/json.h"
#include "veltrin/workers/proxy_groups.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Delays are stored per test URL, so this serves both as the default URL and as the key of the
// delay maps below.
const QString kUrl = QStringLiteral("https://t.example/204");

Proxy proxy(const QString &name, const QString &type = QStringLiteral("Shadowsocks")) {
    return Proxy({.name = name, .type = type});
}

// Without now the group reports no choice of the core's, and without testUrl the default URL
// passed to the call under test applies.
Group group(const QString &name, GroupType type, QList<Proxy> members, std::optional<QString> now = std::nullopt,
            std::optional<QString> testUrl = std::nullopt) {
    return Group({.type = type, .all = members, .now = now, .testUrl = testUrl, .name = name});
}

QStringList namesOf(const Group &g) {
    QStringList out;
    for (const Proxy &p : g.all())
        out.append(p.name());
    return out;
}

// An entry holding nullopt is present in the map but has no result, which differs from a name that
// is missing altogether.
DelayMap delays(const QString &url, const QList<std::pair<QString, std::optional<qint64>>> &entries) {
    OrderedMap<std::optional<qint64>> names;
    for (const auto &[name, delay] : entries)
        names.set(name, delay);
    return DelayMap{{url, names}};
}

// The order of the groups comes from the "all" list and their contents from "proxies", so a
// fixture can let the two disagree.
ProxiesData listing(const char *json) {
    const Json value = veltrin::test::parse(json);
    return ProxiesData({.proxies = ProxyEntries(value["proxies"]), .all = [&] {
                            QStringList all;
                            for (const Json &n : value["all"])
                                all.append(QString::fromStdString(n.get<std::string>()));
                            return all;
                        }()});
}

TEST(ProxyGroups, BuildsGroupsFromTheListingInTheCoresOrder) {
    // "proxies" names Auto before Main while "all" has them the other way round, which shows the
    // list that decides the order. The member "gone" has no entry of its own.
    const ProxiesData data = listing(R"({
        "proxies": {
            "a": {"name": "a", "type": "Shadowsocks"},
            "b": {"name": "b", "type": "Trojan"},
            "Auto": {"name": "Auto", "type": "URLTest", "all": ["a", "gone", "b"], "now": "a"},
            "Main": {"name": "Main", "type": "Selector", "all": ["Auto", "a"], "now": "Auto"},
            "DIRECT": {"name": "DIRECT", "type": "Direct"}},
        "all": ["a", "Main", "DIRECT", "Auto", "b"]})");
    const QList<Group> groups = buildGroups(
        ComputeGroupsState({.proxiesData = data, .sortType = ProxiesSortType::none, .defaultTestUrl = kUrl}));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].name(), "Main");
    EXPECT_EQ(groups[1].name(), "Auto");
    // "gone" is dropped because nothing in the listing describes it; the other members keep their
    // order.
    EXPECT_EQ(namesOf(groups[1]), (QStringList{"a", "b"}));
    // Auto is itself a group, so it is indexed as a nested group of Main, while the plain proxy
    // "a" is not.
    EXPECT_EQ(groups[0].memberGroups(), QStringList{"Auto"});
    EXPECT_EQ(groups[1].all()[1].type(), "Trojan");

    // No groups, or no proxies at all, give the empty list.
    EXPECT_TRUE(buildGroups(ComputeGroupsState({.proxiesData = listing(R"({"proxies": {"a": {"name": "a",
        "type": "Shadowsocks"}}, "all": ["a"]})"),
                                                .sortType = ProxiesSortType::none,
                                                .defaultTestUrl = kUrl}))
                    .isEmpty());
    EXPECT_TRUE(
        buildGroups(ComputeGroupsState(
                        {.proxiesData = ProxiesData(), .sortType = ProxiesSortType::none, .defaultTestUrl = kUrl}))
            .isEmpty());

    // The worker gives the same list.
    const QList<Group> viaTask = test::await(toGroupsTask(
        ComputeGroupsState({.proxiesData = data, .sortType = ProxiesSortType::name, .defaultTestUrl = kUrl})));
    // The task sorts by name where the direct call did not sort, so the number of groups is what
    // gets compared.
    EXPECT_EQ(viaTask.size(), 2);
}

TEST(ProxyGroups, DelaySortOrdersByClassThenDelay) {
    const QList<Group> groups{
        group("G", GroupType::Selector, {proxy("d120"), proxy("d0"), proxy("dFail"), proxy("d80"), proxy("none")})};
    // Three classes are covered: measured delays above zero, then zero or no result, and last the
    // negative value of a failed test.
    const DelayMap map = delays(kUrl, {{"d120", 120}, {"d0", 0}, {"dFail", -1}, {"d80", 80}, {"none", std::nullopt}});
    const QList<Group> sorted = computeSort(kUrl, map, groups, {}, ProxiesSortType::delay);
    const QStringList names = namesOf(sorted[0]);
    EXPECT_EQ(names.mid(0, 2), (QStringList{"d80", "d120"}));
    // d0 and none share a class, so their order between themselves is left open and the two are
    // compared as a set.
    EXPECT_EQ(QSet<QString>(names.begin() + 2, names.begin() + 4), (QSet<QString>{"d0", "none"}));
    EXPECT_EQ(names[4], "dFail");
}

TEST(ProxyGroups, NestedSelectorSortsByItsChoiceWithItsOwnTestUrl) {
    const QString own = QStringLiteral("https://own.example/204");
    QList<Group> groups{group("Top", GroupType::Selector, {proxy("Sub", "Selector"), proxy("x")}),
                        group("Sub", GroupType::Selector, {proxy("p")})};
    DelayMap map{{kUrl, OrderedMap<std::optional<qint64>>{{"p", 50}, {"x", 60}}}};
    const OrderedMap<QString> selected{{"Sub", "p"}};
    // Sub is resolved through the selected map to p, whose delay of 50 becomes that of Sub. With
    // 50 below the 60 of x, Sub sorts first.
    EXPECT_EQ(computeProxyDelayState(map, groups, "Sub", selected, kUrl), DelayState({.delay = 50, .group = true}));
    EXPECT_EQ(namesOf(computeSort(kUrl, map, groups, selected, ProxiesSortType::delay)[0]), (QStringList{"Sub", "x"}));

    groups[1] = groups[1].copyWith({.testUrl = own});
    // p keeps its 50 under the default URL, so a result of 90 proves that the lookup used Sub's
    // own URL. Now 60 is below 90 and x moves to the front.
    map = DelayMap{{kUrl, OrderedMap<std::optional<qint64>>{{"p", 50}, {"x", 60}}},
                   {own, OrderedMap<std::optional<qint64>>{{"p", 90}}}};
    EXPECT_EQ(computeProxyDelayState(map, groups, "Sub", selected, kUrl).delay(), 90);
    EXPECT_EQ(namesOf(computeSort(kUrl, map, groups, selected, ProxiesSortType::delay)[0]), (QStringList{"x", "Sub"}));
}

TEST(ProxyGroups, NameSortComparesCodeUnits) {
    const QList<Group> groups{group("G", GroupType::Selector, {proxy("a"), proxy("B"), proxy("_")})};
    // The code units are 66 for B, 95 for the underscore and 97 for a. A comparison that ignores
    // case would put a before B.
    EXPECT_EQ(namesOf(computeSort(kUrl, {}, groups, {}, ProxiesSortType::name)[0]), (QStringList{"B", "_", "a"}));
    EXPECT_EQ(namesOf(computeSort(kUrl, {}, groups, {}, ProxiesSortType::none)[0]), (QStringList{"a", "B", "_"}));
}

TEST(ProxyGroups, SelectionChainFollowsChoicesAndStopsOnLoops) {
    const QList<Group> groups{
        group("A", GroupType::Selector, {proxy("B"), proxy("x")}, QStringLiteral("x")),
        group("B", GroupType::URLTest, {proxy("y")}, QStringLiteral("y"), kUrl),
        group("Empty", GroupType::Selector, {}),
        group("L1", GroupType::Selector, {proxy("L2")}, QStringLiteral("L2")),
        group("L2", GroupType::Selector, {proxy("L1")}, QStringLiteral("L1")),
    };
    // A has the choice B here although the core reports x, so the user's choice has to win. B has
    // no entry, and its now value y is followed.
    const OrderedMap<QString> selected{{"A", "B"}};
    EXPECT_EQ(computeRealSelectedProxyState("A", groups, selected),
              SelectedProxyState({.proxyName = "y", .group = true, .testUrl = kUrl}));
    // A choice that is no member falls back to the core's.
    EXPECT_EQ(computeRealSelectedProxyState("A", groups, {{"A", "nope"}}).proxyName(), "x");
    // An empty name comes back empty and without the group flag.
    EXPECT_EQ(computeRealSelectedProxyState("", groups, selected), SelectedProxyState({.proxyName = ""}));
    // A name that belongs to no group ends the chain at once and is returned as it is, still with
    // the group flag set.
    EXPECT_EQ(computeRealSelectedProxyState("x", groups, selected),
              SelectedProxyState({.proxyName = "x", .group = true}));
    // With no choice and no members there is nothing to follow, so the group's own name is the
    // result.
    EXPECT_EQ(computeRealSelectedProxyState("Empty", groups, selected).proxyName(), "Empty");
    // A loop ends where it closes instead of spinning.
    EXPECT_EQ(computeRealSelectedProxyState("L1", groups, {}).proxyName(), "L1");
}

TEST(ProxyGroups, IndexingListsFlagsAndNestedGroupsOnce) {
    const QList<Group> groups =
        indexGroupMembers({group("G", GroupType::Selector,
                                 {proxy("\U0001F1EF\U0001F1F5 Tokyo 1"), proxy("\U0001F1EF\U0001F1F5 Osaka"),
                                  proxy("Sub"), proxy("Sub"), proxy("\U0001F1FA\U0001F1F8 Group")}),
                           group("Sub", GroupType::Selector, {proxy("x")}),
                           group("\U0001F1FA\U0001F1F8 Group", GroupType::Selector, {proxy("x")})});
    // Two Japanese members give a single JP. The US flag comes from the last member, which is a
    // group as well.
    EXPECT_EQ(groups[0].memberFlags(), (QStringList{"JP", "US"}));
    // Sub is listed once in spite of its two entries, and the group whose name carries a flag
    // appears among the flags instead of here.
    EXPECT_EQ(groups[0].memberGroups(), QStringList{"Sub"});
    EXPECT_TRUE(groups[1].memberFlags().isEmpty());
}

TEST(ProxyGroups, HidingKeepsChoicesGroupsSpecialKindsAndUntested) {
    const QList<Group> groups{
        group("G", GroupType::Selector,
              {proxy("chosen"), proxy("failed"), proxy("ok"), proxy("Sub", "Selector"), proxy("REJECT", "Reject"),
               proxy("dns", "Dns"), proxy("untested")}),
        group("Sub", GroupType::Selector, {proxy("failed")}),
        group("AllFail", GroupType::Selector, {proxy("failed"), proxy("failed2")}),
    };
    // "untested" and "Sub" have no entry at all. failed2 has 0, which counts as failed just as -1
    // does.
    const DelayMap map =
        delays(kUrl, {{"chosen", -1}, {"failed", -1}, {"failed2", 0}, {"ok", 30}, {"REJECT", -1}, {"dns", -1}});
    const QList<Group> shown = computeHideTimeout(groups, kUrl, map, groups, {{"G", "chosen"}});
    // Just "failed" goes: "chosen" stays as the selection of G, "Sub" as a group, "REJECT" and
    // "dns" for their types despite -1, and "untested" for want of a result.
    EXPECT_EQ(namesOf(shown[0]), (QStringList{"chosen", "ok", "Sub", "REJECT", "dns", "untested"}));
    // Hiding would leave this group empty, so its whole list is kept.
    EXPECT_EQ(namesOf(shown[2]), (QStringList{"failed", "failed2"}));
}

TEST(ProxyGroups, DelayTestKeyJoinsWithANul) {
    const QString key = delayTestKey(kUrl, "A");
    // The two extra characters are the separator and the one-letter name.
    EXPECT_EQ(key.size(), kUrl.size() + 2);
    EXPECT_EQ(key[kUrl.size()], QChar(u'\0'));
    EXPECT_TRUE(key.endsWith(u'A'));
}

} // namespace

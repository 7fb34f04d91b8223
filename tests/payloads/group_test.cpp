// Proxy groups as the core reports them, the selection rules the screens
// apply, and the ordering of proxies by delay.
#include "tests/support/qt_print.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/json.h"
#include "veltrin/payloads/group.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Members get a fixed type because the selection rules tested here use only their names. Leaving
// out now gives no value, which differs from an empty string.
Group group(GroupType type, const QStringList &members, std::optional<QString> now = std::nullopt,
            const QString &name = QStringLiteral("g")) {
    QList<Proxy> all;
    for (const QString &m : members)
        all.append(Proxy({.name = m, .type = QStringLiteral("Shadowsocks")}));
    return Group({.type = type, .all = all, .now = now, .name = name});
}

TEST(Group, TypeAcceptsTheCoreNamesAndWritesWireNames) {
    // Three spellings are read as one type, but writing settles on "url-test", which must itself
    // be readable for the round trip to hold.
    for (const char *type : {"URLTest", "urltest", "url-test"}) {
        Json j = {{"type", type}, {"name", "auto"}, {"all", Json::array({{{"name", "a"}, {"type", "Vmess"}}})}};
        const Group g = Group::fromJson(j);
        EXPECT_EQ(g.type(), GroupType::URLTest) << type;
        EXPECT_EQ(g.all().size(), 1);
        const Json written = g.toJson();
        EXPECT_EQ(written["type"], "url-test");
        EXPECT_EQ(written.begin().key(), "type");
        EXPECT_EQ(Group::fromJson(written), g);
    }
    // An unknown type name throws instead of falling back. Type and name are required, and a
    // single member without its own type fails the whole group.
    EXPECT_THROW(Group::fromJson(Json{{"type", "direct"}, {"name", "x"}}), UnimplementedError);
    EXPECT_ANY_THROW(Group::fromJson(Json{{"name", "x"}}));
    EXPECT_ANY_THROW(Group::fromJson(Json{{"type", 1}, {"name", "x"}}));
    EXPECT_ANY_THROW(Group::fromJson(Json{{"type", "select"}}));
    EXPECT_ANY_THROW(Group::fromJson(Json{{"type", "select"}, {"name", nullptr}}));
    EXPECT_ANY_THROW(Group::fromJson(Json{{"type", "select"}, {"name", "x"}, {"all", Json::array({{{"name", "a"}}})}}));
    EXPECT_ANY_THROW(Group::fromJson(Json{{"type", "select"}, {"name", "x"}, {"hidden", "yes"}}));

    // A null icon becomes an empty string, while the other unset scalar fields stay null when
    // written and the lists are written as empty arrays.
    const Group minimal = Group::fromJson(Json{{"type", "Selector"}, {"name", "x"}, {"icon", nullptr}});
    EXPECT_EQ(minimal.icon(), "");
    EXPECT_TRUE(minimal.all().isEmpty());
    EXPECT_EQ(minimal.toJson().dump(),
              R"({"type":"select","all":[],"now":null,"fixed":null,"hidden":null,"testUrl":null,"icon":"","name":"x",)"
              R"("serverDescription":null,"memberFlags":[],"memberGroups":[]})");
}

TEST(Group, CurrentSelectedName) {
    // For URLTest and Fallback groups the group's own now wins when it is not empty; the passed
    // name is used only in its absence.
    EXPECT_EQ(group(GroupType::URLTest, {"a"}, QStringLiteral("")).getCurrentSelectedName("zz"), "zz");
    EXPECT_EQ(group(GroupType::Fallback, {"a"}, QStringLiteral("a")).getCurrentSelectedName("zz"), "a");
    const Group selector = group(GroupType::Selector, {"a", "b"}, QStringLiteral("b"));
    // A selector prefers the passed name if it is a member, and otherwise its own now. With
    // members but no now, the unknown "c" gives an empty string, yet a group without members
    // returns the passed name unchanged.
    EXPECT_EQ(selector.getCurrentSelectedName("a"), "a");
    EXPECT_EQ(selector.getCurrentSelectedName("c"), "b");
    EXPECT_EQ(selector.getCurrentSelectedName(""), "b");
    EXPECT_EQ(group(GroupType::Selector, {"a"}).getCurrentSelectedName("c"), "");
    EXPECT_EQ(group(GroupType::Selector, {}).getCurrentSelectedName("c"), "c");
}

TEST(Group, LookupByNameAndDashboardGroup) {
    // Two groups share the name "x" on purpose: the lookup returns the later one, with now "HK
    // 01".
    const QList<Group> groups = {group(GroupType::Selector, {}, QStringLiteral("DIRECT"), "x"),
                                 group(GroupType::Selector, {}, QStringLiteral(""), "y"),
                                 group(GroupType::Selector, {}, QStringLiteral("HK 01"), "x")};
    EXPECT_EQ(getGroup(groups, "x")->now(), QStringLiteral("HK 01"));
    EXPECT_FALSE(getGroup(groups, "none"));
    EXPECT_FALSE(getGroup({}, "x"));
    // A second list at another address gets its own index.
    QList<Group> other = groups;
    // QList copies share storage until one is changed, so this append is what moves the second
    // list to its own address.
    other.append(group(GroupType::Relay, {}, std::nullopt, "z"));
    EXPECT_TRUE(getGroup(other, "z"));
    EXPECT_FALSE(getGroup(groups, "z"));

    // Without a usable preferred name, groups whose now is a built-in outbound or empty are passed
    // over: DIRECT and "" are skipped and "HK 01" is chosen. A preferred name that exists is
    // returned even though its now is empty.
    EXPECT_EQ(panelServerGroup(groups)->now(), QStringLiteral("HK 01"));
    EXPECT_EQ(panelServerGroup(groups, QStringLiteral("y"))->name(), "y");
    EXPECT_EQ(panelServerGroup(groups, QStringLiteral("missing"))->now(), QStringLiteral("HK 01"));
    // No group here has a real server selected, so the first is returned instead of nothing.
    const QList<Group> builtins = {group(GroupType::Selector, {}, QStringLiteral("REJECT"), "first"),
                                   group(GroupType::Selector, {}, std::nullopt, "second")};
    EXPECT_EQ(panelServerGroup(builtins)->name(), "first");
    EXPECT_FALSE(panelServerGroup({}));

    EXPECT_TRUE(isBuiltinOutbound("REJECT-DROP"));
    // The match is case-sensitive, so a proxy named "direct" is not taken for the built-in one.
    EXPECT_FALSE(isBuiltinOutbound("direct"));
}

TEST(DelayState, OrdersMeasuredThenUnknownThenTimeoutsThenFailures) {
    QList<DelayState> states = {DelayState({.delay = 120}), DelayState({.delay = 0}),
                                DelayState({.delay = -1}),  DelayState({.delay = 35}),
                                DelayState({.delay = -2}),  DelayState({.delay = 120, .group = true})};
    // The plain 120 comes before the group's 120 in the input. A stable sort would keep that order
    // if they compared equal, so the swapped result shows that groups go first at equal delay.
    std::stable_sort(states.begin(), states.end());
    const QList<DelayState> expected = {DelayState({.delay = 35}),  DelayState({.delay = 120, .group = true}),
                                        DelayState({.delay = 120}), DelayState({.delay = 0}),
                                        DelayState({.delay = -1}),  DelayState({.delay = -2})};
    EXPECT_EQ(states, expected);
    // -2 ranks after both -5 and -1, so negative delays are not ordered by plain numeric value.
    EXPECT_LT(DelayState({.delay = -5}).compareTo(DelayState({.delay = -2})), 0);
    EXPECT_EQ(DelayState({.delay = 3}).compareTo(DelayState({.delay = 3})), 0);
}

} // namespace

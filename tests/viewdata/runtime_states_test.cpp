/*
 * Pins down when the state records handed to the views count as equal and which values they start
 * with. Two small builders fix the fields a test does not care about, so an inequality can be
 * traced to the one argument that changed. Maps and the unfold set compare by content whatever
 * their order, group lists compare in order, and the bounded lists of the app state compare by
 * identity. The hot key case also follows a list of actions through the filter that decides which
 * of them the tray gets.
 */
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/viewdata/app_state.h"
#include "veltrin/viewdata/compute_groups_state.h"
#include "veltrin/viewdata/group_view_states.h"
#include "veltrin/viewdata/tray_state.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// The current choice stays empty unless it is passed, so two groups can differ in that one field
// alone.
Group group(const QString &name, const std::optional<QString> &now = std::nullopt) {
    return Group({.type = GroupType::Selector, .now = now, .name = name});
}

// Groups, selections, port and hot keys vary; the other fields are constants. With isStart true
// and suspended false the result counts as active, which the isActive checks rely on.
TrayState tray(const QList<Group> &groups = {}, const OrderedMap<QString> &selected = {}, qint64 port = 7890,
               const TrayHotKeys &hotKeys = {}) {
    return TrayState({.mode = Mode::rule,
                      .port = port,
                      .autoLaunch = false,
                      .systemProxy = true,
                      .tunEnable = false,
                      .isStart = true,
                      .suspended = false,
                      .groups = groups,
                      .selectedMap = selected,
                      .showTrayTitle = false,
                      .monochromeTrayIcon = false,
                      .safeMode = false,
                      .menuBarMode = false,
                      .hotKeys = hotKeys,
                      .globalModeAllowed = true,
                      .onlyTun = false});
}

TEST(TrayState, EveryFieldDecidesARedraw) {
    const TrayState a = tray({group("Proxy")}, {{"Proxy", "HK"}, {"Auto", "JP"}});
    // The same two selections written in the other order: the map's insertion order must not cause
    // a redraw.
    EXPECT_EQ(a, tray({group("Proxy")}, {{"Auto", "JP"}, {"Proxy", "HK"}}));
    EXPECT_NE(a, tray({group("Proxy")}, {{"Proxy", "HK"}, {"Auto", "JP"}}, 7891));
    // The difference sits inside a group, so this holds only if the list compares its groups by
    // their fields.
    EXPECT_NE(a, tray({group("Proxy", QString("HK"))}, {{"Proxy", "HK"}, {"Auto", "JP"}}));
    EXPECT_NE(a, tray({group("Proxy")}, {{"Proxy", "SG"}, {"Auto", "JP"}}));
    EXPECT_TRUE(a.isActive());
    // Suspending alone ends the active state, although isStart is still true in the copy.
    EXPECT_FALSE(a.copyWith({.suspended = true}).isActive());
}

TEST(TrayState, HotKeysWithKeyModifierAndRegistration) {
    using K = KeyboardModifier;
    // Traced through the filter: start enters with key 65, view drops out for lack of a key, mode
    // drops out because capsLock and fn do not count as modifiers here, tun drops out because it
    // is in the failed set, and the second start overwrites 65 with 68. One entry is left.
    const QList<HotKeyAction> actions = {
        HotKeyAction({.action = HotAction::start, .key = 65, .modifiers = {K::control}}),
        HotKeyAction({.action = HotAction::view, .modifiers = {K::alt}}), // no key
        HotKeyAction({.action = HotAction::mode, .key = 66, .modifiers = {K::capsLock, K::fn}}),
        HotKeyAction({.action = HotAction::tun, .key = 67, .modifiers = {K::meta}}),    // failed
        HotKeyAction({.action = HotAction::start, .key = 68, .modifiers = {K::shift}}), // replaces
    };
    const TrayHotKeys keys = trayHotKeysOf(actions, {HotAction::tun});
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.find(HotAction::start)->key(), 68);
    EXPECT_NE(tray({}, {}, 7890, keys), tray());
}

TEST(GroupViewStates, EqualityAndTabController) {
    const ProxiesListState a(
        {.groups = {group("A")}, .currentUnfoldSet = {"x", "y"}, .proxyCardType = ProxyCardType::standard});
    // Unfolded names are a set, so the order in which they were opened does not matter.
    EXPECT_EQ(a,
              ProxiesListState(
                  {.groups = {group("A")}, .currentUnfoldSet = {"y", "x"}, .proxyCardType = ProxyCardType::standard}));
    const ProxiesTabState tab({.groups = {group("A"), group("B")},
                               .currentGroupName = QString("B"),
                               .proxyCardType = ProxyCardType::compact});
    // The controller state keeps the group names, in order, and the current name. The card type is
    // not part of it, so changing the card type leaves this state equal.
    EXPECT_EQ(tab.controllerState(),
              ProxiesTabControllerState({.groupNames = {"A", "B"}, .currentGroupName = QString("B")}));
    EXPECT_NE(GroupsState({.value = {group("A"), group("B")}}), GroupsState({.value = {group("B"), group("A")}}));
}

TEST(ComputeGroupsState, MapsByContent) {
    const ComputeGroupsState a({.proxiesData = ProxiesData(),
                                .sortType = ProxiesSortType::delay,
                                .delayMap = DelayMap{{"https://t/1", {{"HK", 120}, {"JP", std::nullopt}}}},
                                .selectedMap = {{"Proxy", "HK"}},
                                .defaultTestUrl = "https://t/1"});
    // Order is ignored in the inner map too, and JP without a delay is an entry of its own that
    // has to match.
    EXPECT_EQ(a, a.copyWith({.delayMap = DelayMap{{"https://t/1", {{"JP", std::nullopt}, {"HK", 120}}}}}));
    EXPECT_NE(a, a.copyWith({.delayMap = DelayMap{{"https://t/1", {{"HK", 121}, {"JP", std::nullopt}}}}}));
    EXPECT_NE(a, a.copyWith({.sortType = ProxiesSortType::name}));
}

TEST(AppState, StartValuesAndBoundedLists) {
    const AppState state = AppState::initial(Brightness::dark, 6);
    EXPECT_FALSE(state.isInit());
    EXPECT_EQ(state.pageLabel(), PageLabel::dashboard);
    EXPECT_EQ(state.coreStatus(), CoreStatus::connecting);
    EXPECT_EQ(state.tunAuthorization(), TunAuthorizationState::none);
    EXPECT_EQ(state.totalTraffic(), Traffic());
    // These caps are part of the start state; a change to them in the code has to be repeated
    // here.
    EXPECT_EQ(state.requests().maxLength(), 2000);
    EXPECT_EQ(state.logs().maxLength(), 5000);
    EXPECT_EQ(state.traffics().maxLength(), 30);
    EXPECT_EQ(state.runTime(), std::nullopt);
    EXPECT_EQ(state.version(), 6);

    // Bounded lists compare as themselves: two fresh ones are different lists.
    const AppState other = AppState::initial(Brightness::dark, 6);
    EXPECT_NE(state, other);
    // Handing the same list back keeps the copy equal, as the other lists are carried over as they
    // are. A copy that rebuilt its lists would differ from its source like the fresh state above.
    EXPECT_EQ(state, state.copyWith({.logs = state.logs()}));
    // The value depends on the machine running the test, so no more than its sign can be checked.
    EXPECT_GE(operatingSystemVersion(), 0);
}

} // namespace

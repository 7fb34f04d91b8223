// The tab style of the proxies page in the main window, over the stand-in
// core with a loopback subscription of two groups: chosen in the page's
// view settings, the groups become tabs over a pager of card grids; a tap
// on a tab stores that group as the profile's current one, and a current
// group stored elsewhere moves the pager, and the search bar's test runs
// the shown tab's group. A provider's one-group mode shows its server
// group alone.
#include "tests/app/proxies_app_fixture.h"

namespace veltrin::test {
namespace {

using AppProxyTabsTest = ProxiesAppTest;

std::optional<QString> currentGroupOf(StateContainer &container) {
    const std::optional<Profile> profile = container.read(currentProfileProvider);
    return profile ? profile->currentGroupName() : std::nullopt;
}

TEST_F(AppProxyTabsTest, TheTabStyleKeepsThePagerAndTheCurrentGroupInStep) {
    TestHttpServer server;
    ASSERT_GE(addTwoGroupProfile(server), 0);
    ASSERT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
    await(container->controller(proxiesActionProvider)->updateGroups());

    click(shownUnder(shown("sidebar"), currentAppLocalizations().proxies(), true));
    ASSERT_TRUE(spinUntil([&] { return shown("proxiesPage") != nullptr; }));
    EXPECT_TRUE(shown("proxiesScroll"));
    // The view settings: the tab style picked there.
    const QJSValue menu = shown("proxiesPage")->property("menuItems").value<QJSValue>();
    menu.property(0).property("action").call();
    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = shown("proxiesSetting")) != nullptr; }));
    settle();
    // The first row is the style: its value opens the options' menu.
    click(shownUnder(sheet, QStringLiteral("optionsValue"), false));
    QQuickItem *pick = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (pick = shown(QStringLiteral("menuRow Tab"))) != nullptr; }));
    settle();
    click(pick);
    ASSERT_TRUE(spinUntil([&] { return container->read(proxiesStyleSettingProvider).type() == ProxiesType::tab; }));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown("proxiesSetting") == nullptr; }));

    QQuickItem *pager = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (pager = shown("proxiesPager")) != nullptr; }));
    EXPECT_FALSE(shown("proxiesScroll"));
    // A new list of groups with no stored current group: the first tab,
    // which becomes the current one.
    ASSERT_TRUE(spinUntil([&] { return currentGroupOf(*container) == QStringLiteral("Main"); }));
    EXPECT_EQ(pager->property("currentIndex").toInt(), 0);
    ASSERT_TRUE(spinUntil([&] { return shownUnder(pager, "proxyCard", false) != nullptr; }))
        << "no card in the first group's grid";
    settle();
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());

    // A tap on the second tab moves the pager and stores its group.
    QQuickItem *tabs = shown("groupTabs");
    ASSERT_TRUE(tabs);
    EXPECT_FALSE(shown("groupTabsMore")) << "the strip fits: no list of groups";
    click(shownUnder(tabs, QStringLiteral("Fastest"), true));
    ASSERT_TRUE(spinUntil([&] { return currentGroupOf(*container) == QStringLiteral("Fastest"); }));
    ASSERT_TRUE(spinUntil([&] { return pager->property("currentIndex").toInt() == 1; }));
    EXPECT_EQ(tabs->property("selected").toInt(), 1);

    // Stored elsewhere (as the dashboard does): the pager follows.
    container->controller(proxiesActionProvider)->updateCurrentGroupName(QStringLiteral("Main"));
    ASSERT_TRUE(spinUntil([&] { return pager->property("currentIndex").toInt() == 0; }));
    EXPECT_EQ(tabs->property("selected").toInt(), 0);

    // The search bar's "Delay test" tests the shown tab's members only.
    const QJSValue actions = shown("proxiesPage")->property("searchActions").value<QJSValue>();
    ASSERT_EQ(actions.property("length").toInt(), 1);
    EXPECT_EQ(actions.property(0).property("tooltip").toString(), QStringLiteral("Delay test"));
    ASSERT_TRUE(container->read(delayDataSourceProvider).isEmpty());
    actions.property(0).property("onPressed").call();
    ASSERT_TRUE(spinUntil([&] { return !container->read(delayDataSourceProvider).isEmpty(); }));
    ASSERT_TRUE(spinUntil([&] { return container->read(delayTestingGroupsProvider).isEmpty(); }));
    QStringList tested;
    for (const auto &byUrl : container->read(delayDataSourceProvider))
        tested += byUrl.second.keys();
    tested.removeDuplicates();
    tested.sort();
    EXPECT_EQ(tested, (QStringList{"Osaka 02", "Seoul 03", "Tokyo 01"}))
        << "Main's members (Fastest through its pick), not Fastest's others";
}

TEST_F(AppProxyTabsTest, OneGroupModeShowsTheProvidersServerGroupAlone) {
    TestHttpServer server;
    ASSERT_GE(addTwoGroupProfile(server, {{"orbelith-special", "onegroup"}, {"orbelith-serverinfo", "Fastest"}}), 0);
    ASSERT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
    await(container->controller(proxiesActionProvider)->updateGroups());
    click(shownUnder(shown("sidebar"), currentAppLocalizations().proxies(), true));
    QQuickItem *grid = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (grid = shown("proxiesOneGroupGrid")) != nullptr; }));
    EXPECT_FALSE(shown("proxiesScroll"));
    EXPECT_EQ(grid->property("onlyGroup").toString(), QStringLiteral("Fastest"));
    ASSERT_TRUE(spinUntil([&] { return grid->property("cardCount").toInt() == 5; }));
    // No fold-all and no tab test: the mode toggle and "Test every delay".
    QQuickItem *page = shown("proxiesPage");
    EXPECT_EQ(page->property("actions").value<QJSValue>().property("length").toInt(), 2);
    EXPECT_EQ(page->property("searchActions").value<QJSValue>().property("length").toInt(), 0);
    settle();
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_TRUE(matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN), window()->grabWindow(), "proxies-one-group", 8));
}

} // namespace
} // namespace veltrin::test

// The tab style of the proxies page in the main window, over the stand-in
// core with a loopback subscription of two groups: chosen in the page's
// view settings, the groups become tabs over a pager of card grids; a tap
// on a tab stores that group as the profile's current one, and a current
// group stored elsewhere moves the pager.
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
}

} // namespace
} // namespace veltrin::test

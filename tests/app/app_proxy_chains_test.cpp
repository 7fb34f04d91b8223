// The proxy chains of the current profile in the main window as the
// program shows it (a QApplication on the display, Xvfb under make test),
// over the stand-in core with a loopback subscription of two groups and
// five proxies: reached from the proxies page's menu, a stored chain whose
// hop the profile lacks shows why in the error style, a new chain is made
// in the editor by typing its name and picking its hops, and once the
// profile is applied again the core reports the chain's group.
#include "tests/app/proxies_app_fixture.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/state/proxy_chain_cells.h"

namespace veltrin::test {
namespace {

using AppProxyChainsTest = ProxiesAppTest;

TEST_F(AppProxyChainsTest, AChainMadeFromTheProxiesPageReachesTheCore) {
    TestHttpServer server;
    const qint64 profileId = addTwoGroupProfile(server);
    ASSERT_GE(profileId, 0);
    // A chain whose exit the subscription does not have.
    await(container->controller(proxyChainsProvider(profileId))
              ->put(ProxyChain(QStringLiteral("old"), QStringLiteral("Old"), {"Main", "Gone"}, false)));
    ASSERT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
    await(container->controller(proxiesActionProvider)->updateGroups());

    click(shownUnder(shown("sidebar"), currentAppLocalizations().proxies(), true));
    ASSERT_TRUE(spinUntil([&] { return shown("proxiesPage") != nullptr; }));
    const QJSValue menu = shown("proxiesPage")->property("menuItems").value<QJSValue>();
    ASSERT_EQ(menu.property("length").toInt(), 2);
    EXPECT_EQ(menu.property(1).property("label").toString(), QStringLiteral("Proxy chains"));
    menu.property(1).property("action").call();
    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = shown("proxyChainsSheet")) != nullptr; }));
    QQuickItem *old = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            old = shownUnder(sheet, "proxyChainRow", false);
            return old && old->property("subtitle").toString() == QStringLiteral("Gone is not in this profile");
        },
        std::chrono::seconds(15)))
        << (old ? old->property("subtitle").toString().toStdString() : "no row");
    settle();
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    EXPECT_TRUE(
        matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN),
                        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()),
                        "proxy-chains-sheet", 8));
    // Nothing moves on the sheet: once settled it draws no frame.
    for (int quiet = 0; quiet < 5 && framesWithin(std::chrono::milliseconds(2000)) > 0; ++quiet) {
    }
    EXPECT_EQ(framesWithin(std::chrono::seconds(2)), 0);

    // A new chain: the name typed, the entry and the exit picked.
    click(shownUnder(sheet, QStringLiteral("Add a chain"), true));
    QQuickItem *editor = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (editor = shown("proxyChainEditor")) != nullptr; }));
    settle();
    EXPECT_EQ(editor->property("title").toString(), QStringLiteral("New chain"));
    click(shownUnder(editor, QStringLiteral("formRowText"), false));
    for (const char key : {'H', 'o', 'm', 'e'})
        QTest::keyClick(window(), key);
    pickHop(editor, QStringLiteral("Entry"), QStringLiteral("Tokyo 01"));
    pickHop(editor, QStringLiteral("Exit"), QStringLiteral("Fastest"));
    settle();
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    click(shownUnder(editor, QStringLiteral("Save"), true));
    ASSERT_TRUE(spinUntil([&] { return shown("proxyChainEditor") == nullptr; }, std::chrono::seconds(15)))
        << editor->property("errorText").toString().toStdString();
    const QList<ProxyChain> stored = await(container->future(proxyChainsProvider(profileId)));
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored.last().name(), QStringLiteral("Home"));
    EXPECT_EQ(stored.last().hops(), QStringList({"Tokyo 01", "Fastest"}));
    ASSERT_TRUE(spinUntil([&] { return shownUnder(sheet, QStringLiteral("Home"), true) != nullptr; }));

    // Applied again, the core reports the chain's group over its hops.
    ASSERT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
    await(container->controller(proxiesActionProvider)->updateGroups());
    const std::optional<Group> home = getGroup(container->read(groupsProvider), QStringLiteral("Home"));
    ASSERT_TRUE(home);
    QStringList members;
    for (const Proxy &member : home->all())
        members.append(member.name());
    EXPECT_FALSE(members.isEmpty());
    EXPECT_FALSE(getGroup(container->read(groupsProvider), QStringLiteral("Old")));
}

} // namespace
} // namespace veltrin::test

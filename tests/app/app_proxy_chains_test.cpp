// The proxy chains of the current profile in the main window as the
// program shows it (a QApplication on the display, Xvfb under make test),
// over the stand-in core with a loopback subscription of two groups and
// five proxies: reached from the proxies page's menu, a stored chain whose
// hop the profile lacks shows why in the error style, a new chain is made
// in the editor by typing its name and picking its hops, and once the
// profile is applied again the core reports the chain's group.
#include "tests/support/async.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/qt_print.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/two_group_subscription.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/app/application.h"
#include "veltrin/app/main_window.h"
#include "veltrin/app/view_shell.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_chain_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QAccessible>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

QCoro::Task<void> attachNoDesktop() { co_return; }

// The first shown item under `under` whose object name, or else whose
// accessible name, is `name`.
QQuickItem *shownUnder(QQuickItem *under, const QString &name, bool accessible) {
    for (QQuickItem *child : under ? under->childItems() : QList<QQuickItem *>()) {
        if (!child->isVisible())
            continue;
        QAccessibleInterface *node = accessible ? QAccessible::queryAccessibleInterface(child) : nullptr;
        if (accessible ? node && node->text(QAccessible::Name) == name : child->objectName() == name)
            return child;
        if (QQuickItem *found = shownUnder(child, name, accessible))
            return found;
    }
    return nullptr;
}

class AppProxyChainsTest : public StandInStateTest<RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        resetPreferencesForTesting();
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
        qmlWarnings = std::make_unique<QmlWarnings>();
        makeContainer();
        frame = std::make_unique<MainWindowFrame>();
        frame->load(*container, QUrl::fromLocalFile(testPath(ORBELITH_MAIN_QML)));
        shell = std::make_unique<ViewShell>(*container, frame->window());
        root = std::make_unique<Application>(
            *container,
            Application::Options{.attach = attachNoDesktop, .window = frame->window(), .buildManagers = false});
        root->start();
        window()->resize(1300, 850);
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        ASSERT_TRUE(spinUntil([&] { return shown("sidebar") != nullptr; }));
    }
    void TearDown() override {
        root.reset();
        shell.reset();
        frame.reset();
        EXPECT_EQ(qmlWarnings->take(), QStringList()) << "the main window logged QML warnings";
        qmlWarnings.reset();
        StandInStateTest::TearDown();
        resetPreferencesForTesting();
    }

    QQuickWindow *window() const { return frame->window(); }
    QQuickItem *shown(const QString &name) const { return shownUnder(window()->contentItem(), name, false); }
    void click(QQuickItem *item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    void settle(int ms = 600) {
        spinUntil([] { return false; }, std::chrono::milliseconds(ms));
    }
    // Opens the hop picker of the row named `slot` and picks `name` there.
    void pickHop(QQuickItem *editor, const QString &slot, const QString &name) {
        click(shownUnder(editor, slot, true));
        QQuickItem *picker = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (picker = shown("proxyChainHopPicker")) != nullptr; }));
        settle();
        click(shownUnder(picker, name, true));
        ASSERT_TRUE(spinUntil([&] { return shown("proxyChainHopPicker") == nullptr; }));
        settle();
    }

    std::unique_ptr<QmlWarnings> qmlWarnings;
    std::unique_ptr<MainWindowFrame> frame;
    std::unique_ptr<ViewShell> shell;
    std::unique_ptr<Application> root;
};

TEST_F(AppProxyChainsTest, AChainMadeFromTheProxiesPageReachesTheCore) {
    TestHttpServer server;
    server.route("/two", [](const TestRequest &) { return TestReply::text(200, kTwoGroupSubscription); });
    await(container->controller(coreActionProvider)->startCore());
    ProfilesAction *profiles = container->controller(profilesActionProvider).get();
    profiles->deviceHeaders = []() -> QCoro::Task<http::HttpHeaders> { co_return http::HttpHeaders{}; };
    ASSERT_TRUE(await(profiles->addProfileFromLink(server.url(QStringLiteral("/two")).toString(), false)))
        << presenter->alerts.join(u'\n').toStdString();
    const qint64 profileId = container->read(currentProfileIdProvider).value_or(-1);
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
    const auto framesWithin = [&](std::chrono::milliseconds span) {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(window(), &QQuickWindow::frameSwapped, window(), [&frames] { ++frames; });
        QTest::qWait(int(span.count()));
        QObject::disconnect(counting);
        return frames;
    };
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

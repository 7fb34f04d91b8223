#pragma once

// The main window as the program shows it (a QApplication on the display,
// Xvfb under make test) over the stand-in core, for the proxies screens:
// the window shown at 1300 x 850 with the sidebar up, no QML warnings
// allowed, and what the tests reach items with.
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

inline QCoro::Task<void> attachNoDesktop() { co_return; }

// The first shown item under `under` whose object name, or else whose
// accessible name, is `name`.
inline QQuickItem *shownUnder(QQuickItem *under, const QString &name, bool accessible) {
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

class ProxiesAppTest : public StandInStateTest<RecordingPresenter> {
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
    // The core started and the loopback subscription of two groups added as
    // the current profile; its id (-1 when that failed).
    qint64 addTwoGroupProfile(TestHttpServer &server) {
        server.route("/two", [](const TestRequest &) { return TestReply::text(200, kTwoGroupSubscription); });
        await(container->controller(coreActionProvider)->startCore());
        ProfilesAction *profiles = container->controller(profilesActionProvider).get();
        profiles->deviceHeaders = []() -> QCoro::Task<http::HttpHeaders> { co_return http::HttpHeaders{}; };
        const bool added =
            await(profiles->addProfileFromLink(server.url(QStringLiteral("/two")).toString(), false)).has_value();
        EXPECT_TRUE(added) << presenter->alerts.join(u'\n').toStdString();
        return added ? container->read(currentProfileIdProvider).value_or(-1) : -1;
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

} // namespace veltrin::test

#pragma once

// The main window as the program shows it (a QApplication on the display,
// Xvfb under make test) over the stand-in core, for the proxies screens:
// the window shown at 1300 x 850 with the sidebar up, the pages'
// preferences in a file of the test's home, and what the tests reach
// items with.
#include "tests/app/real_window.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/qt_print.h"
#include "tests/support/two_group_subscription.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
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
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {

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

class ProxiesAppTest : public RealWindowTest {
protected:
    // The preferences the pages store go to a file of the test's home.
    void beforeContainer() override {
        resetPreferencesForTesting();
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
    }
    void SetUp() override {
        RealWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(spinUntil([&] { return shown("sidebar") != nullptr; }));
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        resetPreferencesForTesting();
    }

    // The core started and the loopback subscription of two groups added as
    // the current profile (served with `headers`); its id (-1 when that
    // failed).
    qint64 addTwoGroupProfile(TestHttpServer &server, QList<std::pair<QByteArray, QByteArray>> headers = {}) {
        server.route("/two", [headers](const TestRequest &) {
            TestReply reply = TestReply::text(200, kTwoGroupSubscription);
            reply.headers += headers;
            return reply;
        });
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
};

} // namespace veltrin::test

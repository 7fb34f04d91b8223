/*
 * Runs each test against a started core and local HTTP routes, then drives the page through its
 * window. SetUp installs the theme and the container as process-wide state, and TearDown takes
 * both away again. Profiles enter through the real add action, which downloads from the routes,
 * while served counts the requests. Once open() has loaded the QML, the finders walk the live item
 * tree and model gives direct access to the object behind the page. Finders and clicks need open()
 * first, because they go through harness.
 */
#pragma once

// The profiles screens' window fixture: the stand-in core as a real
// process, a loopback subscription server serving two subscriptions
// ("/a" Harbor, "/b" Lighthouse), and the profiles page as the first page
// of a root navigator, with finders for its cards and controls.
#include "tests/support/http/http_test_server.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/ui/theme.h"
#include "veltrin/views/profiles/profiles_page.h"

#include <QAccessible>
#include <QQuickItem>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace veltrin::test {

inline constexpr QByteArrayView kProfileConfig =
    "mixed-port: 7890\nproxies:\n"
    "  - {name: Tokyo, type: ss, server: 192.0.2.1, port: 8388, cipher: aes-128-gcm, "
    "password: pw}\n"
    "proxy-groups:\n  - {name: Proxy, type: select, proxies: [Tokyo]}\n"
    "rules:\n  - MATCH,Proxy\n";
// Used traffic is upload plus download: 1 GiB + 0.5 GiB of 100 GiB, which a card shows as "1.5GB /
// 100GB". The expiry is in epoch seconds and falls at the start of 2100 UTC.
inline const QByteArray kProfileUsage = "upload=1073741824; download=536870912; total=107374182400; expire=4102444800";

// The file dialogs' answers: the path (nothing for an empty one), no QR
// codes.
inline QCoro::Task<std::optional<QString>> pickedPath(QString path) {
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}
inline QCoro::Task<QList<std::optional<QString>>> noCodes() { co_return {}; }

class ProfilesPageTest : public StandInStateTest<RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        QAccessible::setActive(true);
        theme.setAnimationsAllowed(false);
        Theme::install(&theme);
        makeContainer();
        await(container->controller(coreActionProvider)->startCore());
        // Follows makeContainer(), which provides the container, and precedes any open(), whose
        // QML page is built over it.
        bind::installContainer(container.get());
        serve("/a", "Harbor");
        serve("/b", "Lighthouse");
    }
    void TearDown() override {
        // The window goes first, while the container and theme its items were built with are still
        // installed.
        harness.reset();
        picker().setDialogs({});
        bind::installContainer(nullptr);
        Theme::install(nullptr);
        QAccessible::setActive(false);
        StandInStateTest::TearDown();
    }

    void serve(const QByteArray &path, const QByteArray &title, int status = 200) {
        // The handler outlives this call, so path and title are captured by value. The count rises
        // before the reply is built, so requests answered with an error status count too.
        server.route(path, [path, title, status, this](const TestRequest &) {
            ++served[path];
            return TestReply::text(status, kProfileConfig.toByteArray(),
                                   {{"subscription-userinfo", kProfileUsage}, {"profile-title", title}});
        });
    }
    QString url(const char *path) const { return server.url(QString::fromLatin1(path)).toString(); }
    qint64 add(const char *path) {
        const std::optional<Profile> added =
            await(container->controller(profilesActionProvider)->addProfileFromLink(url(path), false));
        EXPECT_TRUE(added) << presenter->alerts.join(u'\n').toStdString();
        // A failed add is recorded with the presenter's alerts and yields 0, and the test carries
        // on.
        return added ? added->id() : 0;
    }

    // The page as the home navigator's first page.
    void open(int width = 1000) {
        harness = std::make_unique<ViewHarness>(QSize(width, 640));
        root =
            harness->load("import QtQuick\nimport Veltrin.Kit\nimport Veltrin.Navigation\n"
                          "import Veltrin.Views.Profiles\nItem {\n width: " +
                          QByteArray::number(width) +
                          "; height: 640\n ViewScope.isMobile: false\n"
                          " Navigator { objectName: \"nav\"; anchors.fill: parent; root: true; pageColor: \"white\"\n"
                          "  initialPage: Component { ProfilesView {} } }\n}");
        // A failed ASSERT here returns from open() only, so page and model can still be null when
        // the test continues.
        ASSERT_TRUE(root);
        harness->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
        page = item(QStringLiteral("profilesPage"));
        ASSERT_TRUE(page);
        model = page->property("model").value<views::ProfilesPage *>();
        ASSERT_TRUE(model);
    }

    QQuickItem *item(const QString &name) const { return firstShownNamed(harness->window()->contentItem(), name); }
    QList<QQuickItem *> cards() const {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            // An invisible item makes its children invisible as well, so the whole branch can be
            // skipped.
            if (!at->isVisible())
                return;
            if (at->objectName() == QStringLiteral("profileCard"))
                found.append(at);
            for (QQuickItem *child : at->childItems())
                walk(child);
        };
        walk(harness->window()->contentItem());
        // Child order need not match the grid's, so cards are put in row order: cards().first() is
        // the lowest row shown.
        std::sort(found.begin(), found.end(),
                  [](QQuickItem *a, QQuickItem *b) { return a->property("row").toInt() < b->property("row").toInt(); });
        return found;
    }
    static QString textUnder(QQuickItem *at, const QString &name) {
        // A null item or a missing child gives an empty string, the same as a label with no text.
        QObject *found = at ? at->findChild<QObject *>(name) : nullptr;
        return found ? found->property("text").toString() : QString();
    }
    void click(QQuickItem *at) {
        ASSERT_TRUE(at);
        // The click wants window coordinates: a 100 × 40 item at (20, 30) in the scene is clicked
        // at (70, 50).
        QTest::mouseClick(harness->window(), Qt::LeftButton, {},
                          at->mapToScene(QPointF(at->width() / 2, at->height() / 2)).toPoint());
    }
    void settle(int ms = 400) {
        // The condition never holds, so the wait lasts the full time.
        harness->waitFor([] { return false; }, ms);
    }
    // The first shown button a screen reader calls `name`.
    QQuickItem *named(QQuickItem *at, const QString &name) const { return shownButtonNamed(at, name); }

    Theme theme{nullptr};
    TestHttpServer server;
    QHash<QByteArray, int> served;
    std::unique_ptr<ViewHarness> harness;
    // These three are borrowed from the loaded scene and must not be used after harness is reset
    // or replaced.
    QQuickItem *root = nullptr;
    QQuickItem *page = nullptr;
    views::ProfilesPage *model = nullptr;
};

} // namespace veltrin::test

// The external resources of the running configuration in the running
// application (the main window, the view shell and a state container over
// the stand-in core): at phone width the profile card opens the current
// profile's details, whose last section lists the providers the core
// loaded; the header updates them all, a row's menu offers what its file
// allows, and new text reaches the core before the provider's file.
#include "tests/app/proxies_app_fixture.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/qt_print.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/bind/proxies_calls.h"
#include "veltrin/common/app_path.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/views/proxies/provider_rows.h"

#include <QDir>
#include <QFile>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

// A file provider and a remote one; the application keeps their files
// under the profile's own folder, where neither exists yet (the stand-in
// core never fetches).
constexpr const char *kProvidersSubscription =
    "mixed-port: 7890\n"
    "proxy-providers:\n"
    "  extra: {type: file, path: ./extra.yaml}\n"
    "  remote: {type: http, url: 'http://127.0.0.1:9/r', path: ./remote.yaml}\n"
    "proxies:\n"
    "  - {name: Tokyo 01, type: ss, server: jp.example.test, port: 8388}\n"
    "proxy-groups:\n"
    "  - {name: Main, type: select, proxies: [Tokyo 01], use: [extra]}\n"
    "rules:\n"
    "  - MATCH,Main\n";

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class AppExternalProvidersTest : public RealWindowTest {
protected:
    QSize firstSize() const override { return {450, 900}; }
    void beforeLoad() override {
        container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
            return p.copyWith({.dashboardWidgets = QList<DashboardWidget>{DashboardWidget::profiles},
                               .dashboardWidgetsChosen = true});
        });
        SystemAction::setDesktop({});
    }
    // The core started and the subscription applied; its providers known.
    void addProvidersProfile() {
        server.route("/p", [](const TestRequest &) { return TestReply::text(200, kProvidersSubscription); });
        await(container->controller(coreActionProvider)->startCore());
        ProfilesAction *profiles = container->controller(profilesActionProvider).get();
        profiles->deviceHeaders = []() -> QCoro::Task<http::HttpHeaders> { co_return http::HttpHeaders{}; };
        ASSERT_TRUE(await(profiles->addProfileFromLink(server.url(QStringLiteral("/p")).toString(), false)))
            << presenter->alerts.join(u'\n').toStdString();
        ASSERT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
        ASSERT_TRUE(spinUntil([&] { return container->read(providersProvider).size() == 2; }, std::chrono::seconds(15)))
            << (presenter->alerts + presenter->notices).join(u'\n').toStdString();
    }
    TestHttpServer server;
};

TEST_F(AppExternalProvidersTest, TheProfileDetailsListTheCoresProvidersAndUpdateThem) {
    addProvidersProfile();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(spinUntil([&] { return shown("profilesCard") != nullptr; }));
    QAccessible::setActive(true);
    click(shown("profilesCard"));
    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = shown("profileDetailSheet")) != nullptr; }));
    QQuickItem *section = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (section = shown("externalProviders")) != nullptr; }));
    // The statistics count both providers.
    QQuickItem *providersTile = shown("stat_3");
    ASSERT_TRUE(providersTile);
    EXPECT_EQ(QQmlProperty::read(providersTile, "modelData").toMap().value("value").toString(), QStringLiteral("2"));
    auto *rows = QQmlProperty::read(section, "rows").value<views::ExternalProviderRows *>();
    ASSERT_TRUE(rows);
    // A missing file is text (an edit makes it); the remote one syncs.
    ASSERT_TRUE(spinUntil([&] { return rows->kindOf(QStringLiteral("extra")) == ProviderFileKind::text; }));
    QQuickItem *extra = shown("provider_0");
    QQuickItem *remote = shown("provider_1");
    ASSERT_TRUE(extra && remote);
    EXPECT_EQ(extra->property("title").toString(), QStringLiteral("extra"));
    EXPECT_EQ(extra->property("subtitle").toString(), QStringLiteral("0 proxies"));
    EXPECT_EQ(remote->property("subtitle").toString(), QStringLiteral("0 proxies"));
    EXPECT_EQ(extra->property("menu").toStringList(), (QStringList{"edit", "upload"}));
    EXPECT_EQ(remote->property("menu").toStringList(), (QStringList{"edit", "upload", "sync"}));
    EXPECT_TRUE(remote->property("updateAt").isNull()) << "never fetched: no time";

    // Scrolled to the end, where the section stands: named controls only, nothing hidden
    // exposed, a still sheet draws nothing.
    QQuickItem *scroller = section;
    while (scroller && !scroller->inherits("QQuickFlickable"))
        scroller = scroller->parentItem();
    ASSERT_TRUE(scroller);
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
    settle();
    expectReadable();
    for (int quiet = 0; quiet < 5 && framesWithin(std::chrono::milliseconds(2000)) > 0; ++quiet) {
    }
    EXPECT_EQ(framesWithin(std::chrono::seconds(2)), 0);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = sheet->mapRectToScene(QRectF(0, 0, sheet->width(), sheet->height()));
    EXPECT_TRUE(
        matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN),
                        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()),
                        "external-providers-section", 8));

    // "Update": every provider updated by the core, so the remote one has
    // a time now.
    click(shownUnder(section, QStringLiteral("Update"), true));
    ASSERT_TRUE(
        spinUntil([&] { return !shown("provider_1")->property("updateAt").isNull(); }, std::chrono::seconds(15)));
    for (const QString &notice : presenter->notices)
        EXPECT_FALSE(notice.startsWith(QStringLiteral("extra")) || notice.startsWith(QStringLiteral("remote")) ||
                     notice.contains(QStringLiteral("items failed")))
            << notice.toStdString();

    // The text row's menu opens its file in the edit page.
    ASSERT_TRUE(spinUntil([&] { return container->read(updatingKeysProvider).isEmpty(); }));
    settle();
    QQuickItem *row = shown("provider_0");
    QTest::mouseClick(window(), Qt::RightButton, {}, row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
    QQuickItem *edit = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (edit = shownUnder(window()->contentItem(), QStringLiteral("Edit"), true)); }));
    settle();
    click(edit);
    QQuickItem *page = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (page = shown("providerEditPage")) != nullptr; }));
    EXPECT_EQ(page->property("title").toString(), QStringLiteral("extra"));
    QAccessible::setActive(false);
}

// New content goes to the core first; the file (missing until then) is
// written only once the core took it, and content that is not text
// changes neither.
TEST_F(AppExternalProvidersTest, SavedTextReachesTheCoreBeforeTheFile) {
    addProvidersProfile();
    if (HasFatalFailure())
        return;
    const QString path = container->read(providersProvider).first().path().value_or(QString());
    ASSERT_TRUE(path.startsWith(appPath().homeDirPath())) << path.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    const QByteArray one = "proxies:\n  - {name: Lima 03, type: ss, server: pe.example.test, port: 1}\n";
    EXPECT_TRUE(await(bind::proxies::saveProviderText(QStringLiteral("extra"), one, container.get())));
    EXPECT_EQ(readAll(path), one);
    ASSERT_TRUE(spinUntil([&] {
        const QList<ExternalProvider> providers = container->read(providersProvider);
        return !providers.isEmpty() && providers.first().count() == 1;
    })) << "the core's count of the new content";

    EXPECT_FALSE(await(
        bind::proxies::saveProviderText(QStringLiteral("extra"), QByteArray("proxies: \xff\xfe\n"), container.get())));
    EXPECT_EQ(readAll(path), one);
    EXPECT_EQ(presenter->alerts.value(0), QStringLiteral("This external resource is not a text file"));
}

} // namespace
} // namespace veltrin::test

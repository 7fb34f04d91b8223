// The main window as the program shows it, in the application type it runs
// (a QApplication) on the display (Xvfb under make test): the window loaded
// from the product's own QML, the application root, the view shell and a
// state container over the stand-in core. What a user meets there: a sheet
// opened from a page is drawn where it stands and closes by its button;
// Escape on the home screen never ends the program; a first window at
// phone width shows the stored cards and its settings hub the screens the
// dock leaves out; a screen reader gets only what is
// shown, every control named; the proxies page shows a subscription's
// groups, picks and tests through the core, and its menu opens the view
// settings.
#include "tests/app/real_window.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/qt_print.h"
#include "tests/support/two_group_subscription.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/desktop/picker.h"
#include "veltrin/enum/enums.h"
#include "veltrin/glass/page_backdrop.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"
#include "veltrin/views/proxies/proxies_group_list.h"

#include <QAccessible>
#include <QBuffer>
#include <QDate>
#include <QHash>
#include <QImage>
#include <QJSValue>
#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

QCoro::Task<void> noteDesktopStep(std::shared_ptr<QStringList> events, QString event) {
    events->append(event);
    co_return;
}

class AppWindowTest : public RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The desktop layout: the sidebar beside the dashboard; the phone
        // layout: the dock under it.
        if (firstSize().width() > 600)
            ASSERT_TRUE(spinUntil([&] { return shown("sidebar") && shown("memoryDetails"); }));
        else
            ASSERT_TRUE(spinUntil([&] { return shown("dock") && !shown("sidebar"); }));
    }
    // The window's close and the exit sequence's steps, recorded: none of
    // them may run unasked.
    void beforeLoad() override {
        SystemDesktop desktop;
        desktop.hideWindow = [events = events] { return noteDesktopStep(events, QStringLiteral("hide")); };
        desktop.closeWindow = [events = events] { return noteDesktopStep(events, QStringLiteral("close")); };
        desktop.endProcess = [events = events] { events->append(QStringLiteral("end")); };
        SystemAction::setDesktop(desktop);
        storeBeforeLoad();
    }
    // What a suite stores before the window loads.
    virtual void storeBeforeLoad() {}
    void TearDown() override {
        RealWindowTest::TearDown();
        SystemAction::setDesktop({});
    }

    // The first shown control a screen reader names `name`.
    QQuickItem *namedControl(const QString &name) const {
        std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *at) -> QQuickItem * {
            if (!at->isVisible())
                return nullptr;
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(at);
            if (node && node->text(QAccessible::Name) == name && node->role() != QAccessible::StaticText &&
                node->role() != QAccessible::Pane)
                return at;
            for (QQuickItem *child : at->childItems())
                if (QQuickItem *found = find(child))
                    return found;
            return nullptr;
        };
        return find(window()->contentItem());
    }

    std::shared_ptr<QStringList> events = std::make_shared<QStringList>();
};

// The mean of a rectangle's pixels (scene coordinates, the picture in
// device pixels).
QColor meanColour(const QImage &picture, const QRectF &scene, qreal ratio) {
    const QRect area = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & picture.rect();
    qint64 r = 0, g = 0, b = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            r += qRed(pixel);
            g += qGreen(pixel);
            b += qBlue(pixel);
        }
    const qint64 n = std::max<qint64>(1, qint64(area.width()) * area.height());
    return QColor(int(r / n), int(g / n), int(b / n));
}

// How many pixels of a rectangle stand out from its most common colour by
// more than `step` in some channel (the ink of a text drawn there).
int inkIn(const QImage &picture, const QRectF &scene, qreal ratio, int step = 60) {
    const QRect area = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & picture.rect();
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb ground = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            ground = it.key();
        }
    int ink = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QRgb c = it.key();
        if (std::abs(qRed(c) - qRed(ground)) > step || std::abs(qGreen(c) - qGreen(ground)) > step ||
            std::abs(qBlue(c) - qBlue(ground)) > step)
            ink += it.value();
    }
    return ink;
}

// The first shown control under `at` that a screen reader calls `name`
// with the role `role`.
QQuickItem *namedControlIn(QQuickItem *at, const QString &name, QAccessible::Role role = QAccessible::Button) {
    if (!at || !at->isVisible())
        return nullptr;
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(at);
    if (node && node->role() == role && node->text(QAccessible::Name) == name)
        return at;
    for (QQuickItem *child : at->childItems())
        if (QQuickItem *found = namedControlIn(child, name, role))
            return found;
    return nullptr;
}

QRectF sceneRect(QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The memory card's details open in a side sheet on the desktop layout:
// the panel is drawn at the window's right with its title, the page beside
// it is dimmed by the scrim (not hidden behind the page moved into the
// sheet), and the sheet's close button closes it.
TEST_F(AppWindowTest, ASheetOpenedFromAPageIsDrawnWhereItStandsAndClosesByItsButton) {
    const qreal ratio = window()->effectiveDevicePixelRatio();
    QQuickItem *sidebar = shown("sidebar");
    ASSERT_TRUE(sidebar);
    const QRectF beside = sceneRect(sidebar).adjusted(8, 300, -8, -8);
    settle();
    const QColor before = meanColour(window()->grabWindow(), beside, ratio);

    click(shown("memoryDetails"));
    QQuickItem *panel = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        panel = shown("sideSheetPanel");
        return panel && qAbs(sceneRect(panel).right() - window()->width()) < 1 &&
               qAbs(sceneRect(panel).left() - (window()->width() - panel->width())) < 1;
    }));
    settle();
    QQuickItem *title = shownItem(panel, "title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), "Memory info");
    const QImage open = window()->grabWindow();
    EXPECT_GT(inkIn(open, sceneRect(title), ratio), 20) << "no title drawn where the sheet stands";
    // The scrim dims what lies beside the sheet.
    const QColor dimmed = meanColour(open, beside, ratio);
    EXPECT_LT(dimmed.lightness(), before.lightness() - 20)
        << dimmed.name().toStdString() << " " << before.name().toStdString();
    EXPECT_TRUE(shown("sidebar"));

    click(shownItem(panel, "closeButton"));
    ASSERT_TRUE(spinUntil([&] { return !shown("sideSheetPanel"); })) << "the sheet's close button did nothing";
    settle();
    EXPECT_LT(std::abs(meanColour(window()->grabWindow(), beside, ratio).lightness() - before.lightness()), 4);
}

// The scrollbars the window gives its scroll views (the application's).
QList<QQuickItem *> barsOver(QQuickItem *under, QQuickItem *target) {
    QList<QQuickItem *> bars;
    for (QQuickItem *child : under->childItems()) {
        if (child->inherits("veltrin::scaffold::CommonScrollBar") &&
            child->property("target").value<QQuickItem *>() == target)
            bars.append(child);
        bars += barsOver(child, target);
    }
    return bars;
}

// Every vertical scroll view of the window has one scrollbar, which shows
// once the view scrolls: the dashboard's and the connections list.
TEST_F(AppWindowTest, EachScrollingPageHasOneScrollbarThatShowsOnScroll) {
    settle();
    QQuickItem *dashboard = shown("dashboardScroll");
    ASSERT_TRUE(dashboard);
    const QList<QQuickItem *> bars = barsOver(window()->contentItem(), dashboard);
    ASSERT_EQ(bars.size(), 1) << "the dashboard has no scrollbar of its own";
    EXPECT_EQ(bars.front()->property("shown").toDouble(), 0);
    const QPointF over = dashboard->mapToScene(QPointF(dashboard->width() / 2, dashboard->height() / 2));
    QWheelEvent wheel(over, window()->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window(), &wheel);
    EXPECT_TRUE(spinUntil([&] { return bars.front()->property("shown").toDouble() > 0.5; }));

    container->controller(currentPageLabelProvider)->setValue(PageLabel::connections);
    ASSERT_TRUE(spinUntil([&] { return shown("connectionsPage") != nullptr; }));
    settle();
    // The list (hidden while there are no connections) has its bar too.
    auto *list = shown("connectionsPage")->findChild<QQuickItem *>(QStringLiteral("connectionsList"));
    ASSERT_TRUE(list);
    EXPECT_EQ(barsOver(window()->contentItem(), list).size(), 1);
}

// The first window at phone width (as it opens without a window
// manager): the stored cards stand in one column, in their order, each as
// wide as the column and drawn.
class PhoneFirstWindowTest : public AppWindowTest {
protected:
    QSize firstSize() const override { return {450, 720}; }
    void storeBeforeLoad() override {
        using W = DashboardWidget;
        container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
            return p.copyWith(
                {.dashboardWidgets = QList<W>{W::memoryInfo, W::networkSpeed}, .dashboardWidgetsChosen = true});
        });
    }
};

TEST_F(PhoneFirstWindowTest, TheStoredCardsStandInOneColumnAndAreDrawn) {
    QQuickItem *memory = nullptr;
    QQuickItem *speed = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        memory = shown("card_memoryInfo");
        speed = shown("card_networkSpeed");
        return memory && speed && memory->height() > 0 && speed->height() > 0;
    }));
    settle();
    QQuickItem *page = shown("dashboardPage");
    ASSERT_TRUE(page);
    EXPECT_LT(sceneRect(memory).bottom(), sceneRect(speed).top() + 1);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QImage picture = window()->grabWindow();
    for (QQuickItem *card : {memory, speed}) {
        SCOPED_TRACE(card->objectName().toStdString());
        EXPECT_NEAR(card->width(), page->width() - 32, 0.5);
        EXPECT_GT(inkIn(picture, sceneRect(card), ratio, 40), 200) << "the card is not drawn";
    }
}

// At phone width the dock leaves the connections to the settings hub: the
// hub lists it among the built screens (the shell hands it the page table)
// beside its own settings pages, and its row opens the page.
TEST_F(PhoneFirstWindowTest, TheHubListsTheBuiltScreensTheDockLeavesOutAndOpensThem) {
    container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
    const auto row = [&](const QString &title) {
        return shownItem(shown("toolsList"), QStringLiteral("formRow"), title);
    };
    ASSERT_TRUE(spinUntil([&] { return row(QStringLiteral("General")) != nullptr; }));
    QQuickItem *connections = row(QStringLiteral("Connections"));
    ASSERT_TRUE(connections) << "the hub shows no row for the connections screen";
    settle();
    click(connections);
    EXPECT_TRUE(spinUntil([&] { return shown("connectionsPage") != nullptr; }));
}

// A provider's picture (its profile's background header) shows behind the
// page, fetched over the application's own client from a loopback server,
// in place of the page's plain colour.
TEST_F(AppWindowTest, TheProvidersPictureShowsBehindThePage) {
    TestHttpServer server;
    QImage picture(80, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    server.route("/panel.png", [&](const TestRequest &) { return TestReply::text(200, png); });
    OrderedMap<QString> headers;
    headers.set(QStringLiteral("orbelith-background"), server.url(QStringLiteral("/panel.png")).toString() + ",30");
    container->controller(profilesProvider)
        ->put(Profile({.id = 7,
                       .type = ProfileType::url,
                       .label = QStringLiteral("P7"),
                       .url = QStringLiteral("https://sub.example.com/p7"),
                       .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration,
                       .providerHeaders = headers}));
    await(drainDatabaseWrites());
    container->controller(currentProfileIdProvider)->setValue(7);
    QQuickItem *backdrop = nullptr;
    // The profile's write, the fetch and the decode: give a loaded machine time.
    EXPECT_TRUE(spinUntil(
        [&] {
            backdrop = shown("pageBackdrop");
            return backdrop && backdrop->property("status").toInt() == 2; // ready
        },
        std::chrono::seconds(20)))
        << "no picture behind the page";
    ASSERT_TRUE(backdrop);
    EXPECT_FALSE(server.requestsTo("/panel.png").isEmpty());
    // 30 % of the picture shows through the page's scrim.
    auto *scope =
        qobject_cast<glass::PageBackdropScope *>(qmlAttachedPropertiesObject<glass::PageBackdropScope>(backdrop));
    ASSERT_TRUE(scope);
    EXPECT_NEAR(scope->scrimAlpha(), 0.7, 1e-9);
}

// Escape closes what stands on the home screen (the search of the shown
// page) and then does nothing: neither the window's close nor the exit
// sequence runs, and the window stays.
TEST_F(AppWindowTest, EscapeOnTheHomeScreenNeverEndsTheProgram) {
    container->controller(currentPageLabelProvider)->setValue(PageLabel::connections);
    ASSERT_TRUE(spinUntil([&] { return shown("connectionsPage") && shown("searchButton"); }));
    settle();
    click(shown("searchButton"));
    ASSERT_TRUE(spinUntil([&] { return shown("barSearchField") != nullptr; }));
    settle();
    for (const char key : {'t', 'c', 'p'})
        QTest::keyClick(window(), key);
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(window(), Qt::Key_Escape);
        settle(400);
    }
    EXPECT_FALSE(shown("barSearchField"));
    EXPECT_EQ(*events, QStringList());
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(shown("connectionsPage"));
}

// A screen reader is handed only what is shown, each control named: not
// the pages the pager keeps alive behind the shown one, nor their search
// bars, nor a banner that is not up; the consent page's text is read.
TEST_F(AppWindowTest, AScreenReaderGetsOnlyWhatIsShownEachControlNamed) {
    const auto expectOnlyShownAndNamed = [&](const char *where) {
        SCOPED_TRACE(where);
        settle();
        EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
        EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    };
    expectOnlyShownAndNamed("the dashboard");
    container->controller(currentPageLabelProvider)->setValue(PageLabel::connections);
    ASSERT_TRUE(spinUntil([&] { return shown("connectionsPage") != nullptr; }));
    expectOnlyShownAndNamed("the connections");
    // The phone layout: the dock instead of the sidebar.
    window()->resize(450, 800);
    ASSERT_TRUE(spinUntil([&] { return shown("dock") && !shown("sidebar"); }));
    expectOnlyShownAndNamed("the phone layout");
    window()->resize(1300, 850);
    ASSERT_TRUE(spinUntil([&] { return shown("sidebar") != nullptr; }));

    QCoro::Task<bool> consent = requestDisclaimerConsent(window());
    // The consent page loads its texts and fonts first: give a loaded machine time.
    ASSERT_TRUE(spinUntil([&] { return shown("agreeButton") != nullptr; }, std::chrono::seconds(20)));
    expectOnlyShownAndNamed("the consent page");
    QStringList texts;
    for (const AccessibleNode &node : accessibleTreeOf(window()))
        if (node.role == QAccessible::StaticText)
            texts.append(node.name);
    const AppLocalizations &l10n = currentAppLocalizations();
    EXPECT_TRUE(texts.contains(l10n.disclaimerDesc())) << texts.join(u'|').toStdString();
    for (const QString &paragraph : l10n.disclaimerSoftwareContent().split(QStringLiteral("\n\n")))
        EXPECT_TRUE(texts.contains(paragraph)) << paragraph.toStdString();
    click(shown("agreeButton"));
    EXPECT_TRUE(await(std::move(consent)));
}

// The feed pages through the navigation: with logs turned on the sidebar
// offers the logs page; on the connections page the title menu switches to the recent requests and
// back, the choice kept in the settings. Each shows only what is on screen,
// each control named.
TEST_F(AppWindowTest, TheFeedPagesAreReachedThroughTheNavigation) {
    QAccessible::setActive(true);
    const auto expectOnlyShownAndNamed = [&](const char *where) {
        SCOPED_TRACE(where);
        settle();
        EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
        EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    };
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.openLogs = true});
    });
    ASSERT_TRUE(spinUntil([&] { return namedControl(QStringLiteral("Logs")) != nullptr; }));
    click(namedControl(QStringLiteral("Logs")));
    ASSERT_TRUE(spinUntil([&] { return shown("logsPage") != nullptr; }));
    expectOnlyShownAndNamed("the logs");

    click(namedControl(QStringLiteral("Connections")));
    ASSERT_TRUE(spinUntil([&] { return shown("connectionsPage") && shown("titleMenuButton"); }));
    EXPECT_FALSE(shown("requestsPage"));
    settle();
    click(shown("titleMenuButton"));
    QQuickItem *recent = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (recent = namedControl(QStringLiteral("Recent requests"))) != nullptr; }));
    settle();
    click(recent);
    ASSERT_TRUE(spinUntil([&] { return shown("requestsPage") && !shown("connectionsPage"); }));
    EXPECT_EQ(container->read(appSettingProvider).requestFeed(), RequestFeed::recent);
    expectOnlyShownAndNamed("the recent requests");

    settle();
    click(shown("titleMenuButton"));
    QQuickItem *live = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (live = namedControl(QStringLiteral("Live connections"))) != nullptr; }));
    settle();
    click(live);
    ASSERT_TRUE(spinUntil([&] { return shown("connectionsPage") && !shown("requestsPage"); }));
    EXPECT_EQ(container->read(appSettingProvider).requestFeed(), RequestFeed::live);
    QAccessible::setActive(false);
}

// The logs page's export in the application: the whole buffer goes to the
// save dialog under "Orbelith_<date>.log", then the alert "Export
// successful".
TEST_F(AppWindowTest, TheLogsPageExportsTheBufferThroughTheSaveDialog) {
    QByteArray saved;
    QString proposed;
    // The save dialog the user answers; the others are not asked for.
    picker().setDialogs({
        .openFile = [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        .saveFile = [&](QByteArray bytes, QString fileName, QString) -> QCoro::Task<std::optional<QString>> {
            saved = bytes;
            proposed = fileName;
            co_return QStringLiteral("file:///chosen.log");
        },
        .pickImage = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        .qrCodesIn = [](QString) -> QCoro::Task<QList<std::optional<QString>>> { co_return {}; },
    });
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.openLogs = true});
    });
    container->controller(currentPageLabelProvider)->setValue(PageLabel::logs);
    ASSERT_TRUE(spinUntil([&] { return shown("logsPage") != nullptr; }));
    container->controller(logsProvider)
        ->add(Log{LogLevel::warning, QStringLiteral("one"), QStringLiteral("19-12-2026 10:00:00")});
    container->controller(logsProvider)
        ->add(Log{LogLevel::info, QStringLiteral("two"), QStringLiteral("19-12-2026 10:00:01")});
    settle();
    QAccessible::setActive(true);
    QQuickItem *exporting = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (exporting = namedControl(QStringLiteral("Export logs"))) != nullptr; }));
    click(exporting);
    const AppLocalizations &texts = currentAppLocalizations();
    ASSERT_TRUE(spinUntil([&] { return !presenter->alerts.isEmpty(); }))
        << "no alert after the export: " << presenter->notices.join(u'|').toStdString();
    EXPECT_EQ(presenter->alerts, QStringList{texts.exportSuccess()});
    EXPECT_EQ(presenter->alertTitles, QStringList{texts.tip()});
    EXPECT_EQ(proposed,
              QStringLiteral("Orbelith_%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_EQ(QString::fromUtf8(saved),
              QStringLiteral("Log(logLevel: LogLevel.warning, payload: one, dateTime: 19-12-2026 10:00:00)\n"
                             "Log(logLevel: LogLevel.info, payload: two, dateTime: 19-12-2026 10:00:01)"));
    QAccessible::setActive(false);
    picker().setDialogs({});
}

// A new user adds a subscription from the profiles page, reached through
// the sidebar: the link typed into the add dialog is downloaded from a
// loopback server by the real client, stored and made current, and its
// card shows the subscription's quota.
TEST_F(AppWindowTest, ASubscriptionAddedByLinkFromTheProfilesPageBecomesTheCurrentProfile) {
    TestHttpServer server;
    server.route("/sub", [](const TestRequest &) {
        return TestReply::text(200,
                               "mixed-port: 7890\nproxies:\n  - {name: Tokyo, type: ss, server: 192.0.2.1, "
                               "port: 8388, cipher: aes-128-gcm, password: pw}\n",
                               {{"subscription-userinfo", "upload=0; download=1073741824; total=10737418240"},
                                {"profile-title", "Harbor"}});
    });
    // The core validates the download.
    await(container->controller(coreActionProvider)->startCore());
    QAccessible::setActive(true);
    // The sidebar's destination, pressed as a screen reader presses it.
    QQuickItem *destination = namedControlIn(shown("sidebar"), currentAppLocalizations().profiles());
    ASSERT_TRUE(destination);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(destination);
    ASSERT_TRUE(node && node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([&] { return shown("profilesPage") && shown("emptyAddProfile"); }));

    settle();
    click(shown("emptyAddProfile"));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (field = shown("linkField")) != nullptr; }));
    settle();
    field->setProperty("text", server.url(QStringLiteral("/sub")).toString());
    click(shown("linkAdd"));
    QQuickItem *card = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (card = shown("profileCard")) != nullptr; }, std::chrono::seconds(15)))
        << presenter->alerts.join(u'\n').toStdString();
    const QList<Profile> stored = container->read(profilesProvider);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().realLabel(), QStringLiteral("Harbor"));
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<qint64>(stored.first().id()));
    ASSERT_TRUE(spinUntil([&] { return shownItem(card, "profileSubtitle") != nullptr; }));
    EXPECT_EQ(shownItem(card, "profileSubtitle")->property("text").toString(), QStringLiteral("1GB / 10GB"));
    settle();
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    QAccessible::setActive(false);
}

// The first shown item whose accessible name is `name`.
QQuickItem *namedItem(QQuickItem *under, const QString &name) {
    for (QQuickItem *child : under ? under->childItems() : QList<QQuickItem *>()) {
        if (!child->isVisible())
            continue;
        if (QAccessibleInterface *node = QAccessible::queryAccessibleInterface(child);
            node && node->text(QAccessible::Name) == name)
            return child;
        if (QQuickItem *found = namedItem(child, name))
            return found;
    }
    return nullptr;
}

// A loopback subscription of two groups and five proxies, reached through
// the sidebar: the page shows exactly its groups and members (the first
// group unfolded), a tap picks a proxy at the core, the group's delay test
// shows the stand-in's values, only what is shown is exposed and every
// control is named, and once idle it draws no frame; its menu opens the
// view settings; a golden image of the
// page with its texts.
TEST_F(AppWindowTest, TheProxiesPageShowsASubscriptionsGroupsAndSendsPicksAndTests) {
    TestHttpServer server;
    server.route("/two", [](const TestRequest &) { return TestReply::text(200, kTwoGroupSubscription); });
    await(container->controller(coreActionProvider)->startCore());
    ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    ProfilesAction *profiles = container->controller(profilesActionProvider).get();
    profiles->deviceHeaders = []() -> QCoro::Task<http::HttpHeaders> { co_return http::HttpHeaders{}; };
    ASSERT_TRUE(await(profiles->addProfileFromLink(server.url(QStringLiteral("/two")).toString(), false)))
        << presenter->alerts.join(u'\n').toStdString();
    ASSERT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
    auto proxies = container->controller(proxiesActionProvider);
    await(proxies->updateGroups());

    click(namedItem(shown("sidebar"), currentAppLocalizations().proxies()));
    ASSERT_TRUE(spinUntil([&] { return shown("proxiesPage") && shown("proxiesGroupList"); }));
    auto *list = qobject_cast<views::ProxiesGroupList *>(shown("proxiesGroupList"));
    ASSERT_TRUE(list);
    ASSERT_TRUE(spinUntil([&] { return list->headerCount() == 2 && list->cardCount() == 4; }))
        << list->headerCount() << " " << list->cardCount();
    QStringList groups;
    for (const views::ProxyGroupRow &row : list->page()->rows())
        groups.append(row.group.name());
    EXPECT_EQ(groups, QStringList({QStringLiteral("Main"), QStringLiteral("Fastest")}));

    settle();
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QImage page = window()->grabWindow();
    const QRectF area = sceneRect(shown("proxiesPage"));
    EXPECT_TRUE(matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN),
                                page.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), "proxies-page",
                                8));

    // A tap on a card picks it at the core (after the quiet time).
    click(namedItem(list, QStringLiteral("Seoul 03")));
    ASSERT_TRUE(spinUntil(
        [&] {
            for (const Json &call : calls(QStringLiteral("changeProxy")))
                if (call["arguments"].dump().find("Seoul 03") != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::seconds(5)));
    // The group's delay test: the stand-in's delays on the cards.
    click(namedItem(list, currentAppLocalizations().delayTest()));
    ASSERT_TRUE(spinUntil(
        [&] {
            QStringList shownDelays;
            for (const views::ProxyCardRow &card : list->page()->rows().constFirst().cards)
                if (card.delay)
                    shownDelays.append(card.member.name());
            return shownDelays.size() == 4;
        },
        std::chrono::seconds(10)));

    // Once the tests are over (every member's, the other group's too: a
    // loaded machine answers late, and a running test's mark turns) nothing
    // on the page moves: no frame is drawn.
    ASSERT_TRUE(spinUntil(
        [&] {
            return container->read(pendingDelayTestsProvider).isEmpty() &&
                   container->read(delayTestingGroupsProvider).isEmpty();
        },
        std::chrono::seconds(30)));
    for (int quiet = 0; quiet < 5 && framesWithin(std::chrono::milliseconds(3500)) > 0; ++quiet) {
    }
    EXPECT_EQ(framesWithin(std::chrono::seconds(3)), 0);

    // The menu's entry opens the view settings in a sheet, every row
    // named; a switch flipped there is the stored setting at once.
    const QJSValue menu = shown("proxiesPage")->property("menuItems").value<QJSValue>();
    ASSERT_EQ(menu.property("length").toInt(), 2);
    EXPECT_EQ(menu.property(0).property("label").toString(), QStringLiteral("Settings"));
    menu.property(0).property("action").call();
    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = shown("proxiesSetting")) != nullptr; }));
    settle();
    for (const char *row : {"Style", "Sort", "Layout", "Size", "Icon style", "Hide timed-out proxies"})
        EXPECT_TRUE(namedItem(sheet, QString::fromUtf8(row))) << row;
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    click(namedItem(sheet, QStringLiteral("Hide timed-out proxies")));
    EXPECT_TRUE(spinUntil([&] { return container->read(proxiesStyleSettingProvider).hideTimeoutProxies(); }));
}

} // namespace
} // namespace veltrin::test

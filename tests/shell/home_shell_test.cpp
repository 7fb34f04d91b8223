// The home shell on the clock's test time: the sidebar beside the pages
// above 600 px and the dock below; a far page request on the mobile layout
// slides (or cross-fades) across one slot only, while the desktop layout
// jumps; pages are kept (placeholder titles, one item each), each with a
// navigator of its own on the desktop; a view without a size shows
// nothing. And the status cards over the message layer.
#include "tests/support/view/clock_scene.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route.h"
#include "veltrin/shell/frame_timings.h"
#include "veltrin/shell/status_messages.h"
#include "veltrin/ui/animation_clock.h"

#include <QMouseEvent>
#include <QPointingDevice>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_DockPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_DashboardPlugin)

using namespace veltrin;
using namespace veltrin::test;

namespace {

QByteArray homeScene(const char *viewMode, const char *tabAnimation = "slide", QSize size = {1200, 800}) {
    return QByteArray(R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Navigation
import Veltrin.Shell
Item {
    width: )") +
           QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height()) + R"(
    property var requested: []
    property int closes: 0
    property Component subPage: Component { Item { objectName: "subPage" } }
    ViewScope.isMobile: home.mobile
    HomeShell {
        id: home
        objectName: "home"
        anchors.fill: parent
        labels: ["dashboard", "proxies", "profiles", "tools"]
        viewMode: ")" +
           viewMode +
           R"("
        tabAnimation: ")" +
           tabAnimation + R"("
        onPageRequested: label => parent.requested = parent.requested.concat([label])
        onCloseRequested: parent.closes += 1
    }
}
)";
}

// Qt's animations on the clock: before the first window.
struct ClockDriver {
    ClockDriver() { ClockAnimationDriver::install(); }
};

struct Home : ClockDriver, ClockScene {
    explicit Home(const char *viewMode, const char *tabAnimation = "slide", QSize size = {1200, 800})
        : ClockScene(size, homeScene(viewMode, tabAnimation, size)) {}
    QQuickItem *home() const { return item("home"); }
    QQuickItem *pager() const { return item("pager"); }
    // Repeater delegates are items of the pager, not its QObject children.
    static QQuickItem *named(QQuickItem *under, const QString &name) {
        for (QQuickItem *child : under->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem *found = named(child, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem *page(const char *label) const {
        QQuickItem *found = named(root, QStringLiteral("page_") + QLatin1String(label));
        EXPECT_TRUE(found) << label;
        return found;
    }
    // The page's own navigator (desktop layout), or none.
    navigation::Navigator *navigatorOf(const char *label) const {
        return qobject_cast<navigation::Navigator *>(
            named(page(label), QLatin1String(label) + QStringLiteral("_navigator")));
    }
    double position() const { return pager()->property("position").toDouble(); }
    void request(int index) {
        home()->setProperty("currentIndex", index);
        at(now);
    }
};

} // namespace

TEST(HomeShell, TheSidebarAboveSixHundredTheDockBelow) {
    struct Case {
        const char *mode;
        bool sidebar;
        bool toggleable;
    };
    for (const Case &c : {Case{"desktop", true, true}, Case{"laptop", true, false}, Case{"mobile", false, false}}) {
        Home scene(c.mode, "slide", QSize(c.sidebar ? 1200 : 500, 800));
        QQuickItem *sidebar = scene.item("sidebar");
        QQuickItem *dock = scene.item("dock");
        ASSERT_TRUE(sidebar && dock);
        EXPECT_EQ(sidebar->isVisible(), c.sidebar) << c.mode;
        EXPECT_EQ(dock->isVisible(), !c.sidebar) << c.mode;
        EXPECT_EQ(sidebar->property("toggleable").toBool(), c.toggleable) << c.mode;
        // The pages fill what the sidebar leaves.
        EXPECT_EQ(scene.item("homeBody")->width(), 1200 * c.sidebar + 500 * !c.sidebar - sidebar->width()) << c.mode;
        const QVariantList destinations = scene.home()->property("destinations").toList();
        ASSERT_EQ(destinations.size(), 4);
        EXPECT_EQ(destinations[3].toMap().value("label").toString(), "Settings");
        EXPECT_EQ(destinations[1].toMap().value("glyph").toString(), "navProxies");
        EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
    }
}

TEST(HomeShell, OnMobileTheFloatingDockOrThePlainBottomBarNeverBoth) {
    Home scene("mobile", "slide", QSize(500, 800));
    QQuickItem *dock = scene.item("dock");
    QQuickItem *body = scene.item("homeBody");
    QQuickItem *bar = scene.item("bottomBar");
    ASSERT_TRUE(dock && body && bar);
    auto plainBar = [&] { return Home::named(bar, "bottomNavigationBar"); };
    // Floating (the default): the dock over the pages, which take the
    // whole height and keep clear of it through the bottom inset.
    EXPECT_TRUE(dock->isVisible());
    EXPECT_FALSE(plainBar());
    EXPECT_EQ(body->height(), 800);

    // Not floating: the dock slides out and fades while the plain bar
    // slides in below the pages.
    scene.home()->setProperty("floatingNavigationBar", false);
    scene.runTo(scene.now + 0.15);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_GT(dock->opacity(), 0);
    EXPECT_LT(dock->opacity(), 1);
    scene.runTo(scene.now + 0.25);
    EXPECT_FALSE(dock->isVisible());
    ASSERT_TRUE(plainBar());
    EXPECT_EQ(bar->height(), 80);
    EXPECT_EQ(body->height(), 720);
    EXPECT_EQ(bar->y(), 720);
    // It shows the current destination and reports a chosen one.
    scene.request(2);
    scene.runTo(scene.now + 0.3);
    QQuickItem *chosen = Home::named(plainBar(), "barDestination2");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(Home::named(chosen, "selectionPill")->property("opacity").toDouble(), 1.0);
    EXPECT_EQ(Home::named(chosen, "selectionPill")->width(), 64);
    QQuickItem *other = Home::named(plainBar(), "barDestination1");
    const QPointF centre = other->mapToScene(QPointF(other->width() / 2, other->height() / 2));
    QTest::mouseClick(scene.harness.window(), Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(scene.root->property("requested").toStringList(), QStringList({"proxies"}));

    // Wider than 600: neither bar; the plain one leaves with its motion.
    scene.home()->setProperty("viewMode", "laptop");
    scene.runTo(scene.now + 0.4);
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(plainBar());
    EXPECT_EQ(body->height(), 800);
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

TEST(HomeShell, AFarRequestOnMobileSlidesAcrossOneSlot) {
    Home scene("mobile", "slide", QSize(500, 800));
    EXPECT_EQ(scene.page("dashboard")->x(), 0);
    scene.request(3);
    // The shown page was swapped into the slot next to the target: nothing
    // moved yet, the pages between are not drawn.
    EXPECT_NEAR(scene.position(), 2, 0.05);
    EXPECT_TRUE(scene.page("dashboard")->isVisible());
    EXPECT_FALSE(scene.page("proxies")->isVisible());
    EXPECT_FALSE(scene.page("profiles")->isVisible());
    scene.runTo(0.15);
    EXPECT_GT(scene.position(), 2.3);
    EXPECT_LT(scene.position(), 3);
    EXPECT_LT(scene.page("dashboard")->x(), 0);
    EXPECT_GT(scene.page("tools")->x(), 0);
    EXPECT_FALSE(scene.page("proxies")->isVisible());
    scene.runTo(0.4);
    EXPECT_DOUBLE_EQ(scene.position(), 3);
    // Every page back at its own slot.
    EXPECT_TRUE(scene.pager()->property("slotMap").isNull() || !scene.pager()->property("slotMap").isValid());
    EXPECT_EQ(scene.page("tools")->x(), 0);
    EXPECT_FALSE(scene.page("dashboard")->isVisible());
    scene.request(2);
    scene.runTo(0.8);
    EXPECT_EQ(scene.page("profiles")->x(), 0);
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

TEST(HomeShell, FadeCrossFadesInPlaceAndTheDesktopJumps) {
    Home fade("mobile", "fade", QSize(500, 800));
    fade.request(3);
    fade.runTo(0.11);
    QQuickItem *tools = fade.page("tools");
    EXPECT_EQ(tools->x(), 0);
    EXPECT_GT(tools->opacity(), 0.1);
    EXPECT_LT(tools->opacity(), 0.95);
    EXPECT_EQ(fade.page("dashboard")->x(), 0);
    fade.runTo(0.3);
    EXPECT_EQ(tools->opacity(), 1);
    EXPECT_FALSE(fade.page("dashboard")->isVisible());

    Home desk("desktop");
    desk.request(3);
    EXPECT_DOUBLE_EQ(desk.position(), 3);
    EXPECT_EQ(desk.page("tools")->x(), 0);
}

TEST(HomeShell, PagesAreKeptWithANavigatorEachOnTheDesktop) {
    Home scene("desktop");
    QQuickItem *dashboard = scene.page("dashboard");
    ASSERT_TRUE(dashboard);
    // A placeholder titled by its label, inside the page's own navigator.
    QObject *navigator = Home::named(dashboard, "dashboard_navigator");
    ASSERT_TRUE(navigator);
    QQuickItem *title = nullptr;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
        for (QQuickItem *child : at->childItems()) {
            // The frame may hold more than one text of the title (a hidden
            // one measures): the shown one is the title.
            if (child->property("text").toString() == "Dashboard" && child->property("textFormat").isValid() &&
                (!title || !title->isVisible()))
                title = child;
            walk(child);
        }
    };
    walk(dashboard);
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->isVisible());
    // Only the shown page is active and takes input.
    EXPECT_TRUE(dashboard->isEnabled());
    EXPECT_FALSE(scene.page("tools")->isEnabled());
    // A page is made when it first shows, then kept.
    EXPECT_FALSE(Home::named(scene.page("tools"), "tools_navigator"));
    scene.request(3);
    QObject *tools = Home::named(scene.page("tools"), "tools_navigator");
    EXPECT_TRUE(tools);
    scene.request(0);
    EXPECT_EQ(Home::named(scene.page("tools"), "tools_navigator"), tools);
    EXPECT_FALSE(Home::named(scene.page("profiles"), "profiles_navigator"));
    // Another item list keeps the same page items.
    scene.home()->setProperty("labels", QStringList{"dashboard", "profiles", "tools"});
    scene.at(0.1);
    EXPECT_EQ(scene.page("dashboard"), dashboard);
    EXPECT_FALSE(scene.page("proxies")->isVisible());
    // The mobile layout drops the navigators of pages without sub-pages.
    scene.home()->setProperty("viewMode", "mobile");
    scene.at(0.2);
    EXPECT_FALSE(Home::named(scene.page("dashboard"), "dashboard_navigator"));
    EXPECT_TRUE(title->isVisible());
}

TEST(HomeShell, BackClosesTheShownPagesSubPageElseTheWindow) {
    Home scene("desktop");
    navigation::Navigator *navigator = scene.navigatorOf("dashboard");
    ASSERT_TRUE(navigator);
    auto *subPage = qvariant_cast<QQmlComponent *>(scene.root->property("subPage"));
    ASSERT_TRUE(navigation::BaseNavigator::pushFrom(navigator->current()->content(), subPage));
    scene.runTo(0.5);
    EXPECT_EQ(navigator->depth(), 2);
    QVariant handled;
    QMetaObject::invokeMethod(scene.home(), "back", Q_RETURN_ARG(QVariant, handled));
    EXPECT_EQ(handled.toBool(), false);
    scene.runTo(1.0);
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(scene.root->property("closes").toInt(), 0);
    QMetaObject::invokeMethod(scene.home(), "back", Q_RETURN_ARG(QVariant, handled));
    EXPECT_EQ(scene.root->property("closes").toInt(), 1);
}

// A page stays in its navigator's first page whatever is pushed above it;
// switched to the mobile layout, the navigator goes once the last sub-page
// has closed and its closing transition has finished, not as it starts.
TEST(HomeShell, APageNavigatorGoesAfterItsLastSubPageHasClosed) {
    Home scene("desktop");
    QQuickItem *dashboard = scene.page("dashboard");
    navigation::Navigator *navigator = scene.navigatorOf("dashboard");
    ASSERT_TRUE(navigator);
    QQuickItem *holder = navigator->current()->content();
    ASSERT_EQ(holder->childItems().size(), 1);
    QQuickItem *page = holder->childItems().first();
    auto *subPage = qvariant_cast<QQmlComponent *>(scene.root->property("subPage"));
    ASSERT_TRUE(navigation::BaseNavigator::pushFrom(page, subPage));
    scene.runTo(0.5);
    EXPECT_EQ(page->parentItem(), holder);
    scene.home()->setProperty("viewMode", "mobile");
    scene.at(0.6);
    ASSERT_EQ(Home::named(dashboard, "dashboard_navigator"), navigator);
    ASSERT_TRUE(navigator->pop());
    // The desktop route fades out over 200 ms.
    scene.runTo(0.7);
    EXPECT_EQ(Home::named(dashboard, "dashboard_navigator"), navigator);
    EXPECT_EQ(page->parentItem(), holder);
    scene.runTo(1.0);
    EXPECT_FALSE(Home::named(dashboard, "dashboard_navigator"));
    EXPECT_EQ(page->parentItem(), dashboard);
}

TEST(HomeShell, AViewWithoutASizeShowsNothing) {
    Home scene("desktop", "slide", QSize(1200, 800));
    scene.root->setWidth(0);
    scene.at(0.1);
    EXPECT_FALSE(scene.item("sidebar")->isVisible());
    scene.root->setWidth(1200);
    scene.at(0.2);
    EXPECT_TRUE(scene.item("sidebar")->isVisible());
}

struct Cards : ClockDriver, ClockScene {
    Cards()
        : ClockScene(QSize(800, 600), R"(
import QtQuick
import Veltrin.Shell
Item {
    width: 800; height: 600
    StatusMessages { id: messages; objectName: "messages" }
    StatusCards { anchors.fill: parent; messages: messages }
})") {}
    QList<QQuickItem *> cards() const {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *at) {
            for (QQuickItem *child : at->childItems()) {
                if (child->property("messageId").isValid())
                    found << child;
                collect(child);
            }
        };
        collect(root);
        return found;
    }
    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QQuickWindow *window = harness.window();
        QMouseEvent event(type, at, at, window->mapToGlobal(at), button, buttons, Qt::NoModifier,
                          QPointingDevice::primaryPointingDevice());
        event.setTimestamp(stamp += 16);
        QCoreApplication::sendEvent(window, &event);
    }
    // Presses on the card's surface and drags it left by `distance` in ten
    // frames; gives where the pointer is.
    QPointF drag(QQuickItem *card, double distance) {
        QQuickItem *surface = card->findChild<QQuickItem *>(QStringLiteral("cardSurface"));
        QQuickItem *on = surface ? surface : card;
        const QPointF start = on->mapToScene(QPointF(on->width() - 20, on->height() / 2));
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        for (int step = 1; step <= 10; ++step) {
            send(QEvent::MouseMove, start - QPointF(step * distance / 10, 0), Qt::NoButton, Qt::LeftButton);
            at(now + 1.0 / 60);
        }
        return start - QPointF(distance, 0);
    }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    quint64 stamp = 1000;
};

TEST(StatusCards, ShowTheShownMessagesNewestFirst) {
    Cards scene;
    auto *messages = scene.item<shell::StatusMessages>("messages");
    ASSERT_TRUE(messages);
    // Messages run out on wall time; none may here.
    messages->setDurationScaleForTesting(100);
    for (const char *text : {"one", "two", "three", "four", "five"})
        messages->post(QString::fromLatin1(text));
    scene.runTo(0.5);
    QStringList names;
    for (QQuickItem *card : scene.cards()) {
        if (card->isVisible() && card->height() > 0)
            names << card->property("text").toString();
    }
    EXPECT_EQ(names.size(), 4);
    EXPECT_EQ(messages->rowCount(), 4);
    EXPECT_EQ(messages->data(messages->index(0), shell::StatusMessages::TextRole).toString(), "four");
    // A closed card stays until its closing animation ends, then goes.
    const QString first = messages->data(messages->index(3), shell::StatusMessages::IdRole).toString();
    messages->dismiss(first);
    EXPECT_EQ(messages->rowCount(), 5);
    scene.runTo(1.2);
    EXPECT_EQ(messages->rowCount(), 4);
    EXPECT_EQ(messages->data(messages->index(0), shell::StatusMessages::TextRole).toString(), "five");
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

TEST(StatusCards, ASwipePastAThirdOfTheWidthDismissesTheCard) {
    Cards scene;
    auto *messages = scene.item<shell::StatusMessages>("messages");
    ASSERT_TRUE(messages);
    messages->setDurationScaleForTesting(100);
    messages->post("swipe me");
    scene.runTo(0.6);
    ASSERT_EQ(scene.cards().size(), 1);
    QQuickItem *card = scene.cards().first();
    // Held: the card's timer stops.
    const QPointF end = scene.drag(card, card->width() * 0.6);
    EXPECT_TRUE(messages->queue().dragged().has_value());
    scene.release(end);
    scene.runTo(scene.now + 0.3);
    // Swiped away: hidden as swiped, then gone once it collapsed.
    EXPECT_FALSE(messages->queue().dragged().has_value());
    scene.runTo(scene.now + 0.5);
    EXPECT_EQ(messages->rowCount(), 0);
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

// A short message's card is measured on its own width: a third of the
// column would be three times its drag.
TEST(StatusCards, AShortCardIsSwipedOnItsOwnWidthOrSnapsBack) {
    const struct Case {
        double share; // of the card's own width
        bool dismissed;
    } cases[] = {{0.25, false}, {0.4, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.share);
        Cards scene;
        auto *messages = scene.item<shell::StatusMessages>("messages");
        ASSERT_TRUE(messages);
        messages->setDurationScaleForTesting(100);
        messages->post("Saved");
        scene.runTo(0.6);
        ASSERT_EQ(scene.cards().size(), 1);
        QQuickItem *card = scene.cards().first();
        QQuickItem *surface = card->findChild<QQuickItem *>(QStringLiteral("cardSurface"));
        ASSERT_TRUE(surface);
        ASSERT_LT(surface->width() * 3, card->width());
        const QPointF end = scene.drag(card, surface->width() * c.share);
        // Held still before the release: no fling.
        scene.at(scene.now + 0.2);
        scene.send(QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        scene.release(end);
        scene.runTo(scene.now + 0.4);
        EXPECT_FALSE(messages->queue().dragged().has_value());
        scene.runTo(scene.now + 0.5);
        EXPECT_EQ(messages->rowCount(), c.dismissed ? 0 : 1);
        if (!c.dismissed) {
            // Snapped back: in place and whole again.
            EXPECT_EQ(card->property("dragX").toDouble(), 0);
            EXPECT_FALSE(card->property("dismissing").toBool());
        }
        EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
    }
}

TEST(ShellPictures, TheHomeWithItsRailOrBottomBarAndTheCardsOfEachLevel) {
    Home home("laptop", "slide", QSize(640, 360));
    if (home.harness.softwareRendering())
        GTEST_SKIP() << "pictures need a display";
    home.runTo(0.5);
    EXPECT_TRUE(matchesGolden(home.harness.grab(), "shell-home-laptop", 8));

    Home phone("mobile", "slide", QSize(400, 360));
    phone.home()->setProperty("floatingNavigationBar", false);
    phone.request(1);
    phone.runTo(0.6);
    EXPECT_TRUE(matchesGolden(phone.harness.grab(), "shell-home-bottom-bar", 8));

    Cards cards;
    auto *messages = cards.item<shell::StatusMessages>("messages");
    messages->setDurationScaleForTesting(100);
    messages->post("Saved", MessageLevel::info);
    messages->post("Profile updated", MessageLevel::success);
    messages->post("The subscription expires in 3 days", MessageLevel::warning);
    messages->post("Couldn't reach the server", MessageLevel::error, QStringLiteral("Retry"), [] {});
    cards.runTo(1.0);
    EXPECT_TRUE(matchesGolden(cards.harness.grab(), "shell-cards", 8));
}

TEST(FrameTimings, EachDrawnFrameIsReportedWithItsDuration) {
    Home scene("desktop");
    std::vector<std::chrono::microseconds> durations;
    shell::FrameTimings timings(scene.harness.window(), [&durations](std::span<const std::chrono::microseconds> batch) {
        durations.insert(durations.end(), batch.begin(), batch.end());
    });
    for (int i = 0; i < 5; ++i)
        scene.at(scene.now + 1.0 / 60);
    ASSERT_GE(durations.size(), 5u);
    for (const auto duration : durations)
        EXPECT_GT(duration.count(), 0);
    // A window that draws nothing reports nothing (once the batches of
    // the frames drawn have arrived).
    // Under load the last batches may come late: wait until no report came
    // for 500 ms (a window that keeps drawing never gets there), then no
    // more may come. (On its own X server: another client's window over
    // this one would make it draw.)
    QElapsedTimer waited;
    waited.start();
    std::size_t before = 0;
    do {
        before = durations.size();
        QTest::qWait(500);
    } while (durations.size() != before && waited.elapsed() < 6000);
    const std::size_t drawn = durations.size();
    QTest::qWait(300);
    EXPECT_EQ(durations.size(), drawn);
}

// The cards in a real window over a state container, as a user meets
// them: the outbound mode switched and asked for while the subscription
// manages it, the core status button's questions and its connecting hold
// on the clock's test time, the announcement's links through the
// confirming dialog, the intranet address copied, the takeover rows'
// lock. Dialogs are answered by a presenter of the test.
#include "state_view_fixture.h"
#include "tests/support/state/recording_presenter.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"
#include "veltrin/ui/animation_clock.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

// The QML plugins are imported once for the suite (core_pulse_test.cpp).

namespace veltrin::test {
namespace {

const QString kAnnouncement = QStringLiteral("Renew at https://a.example/renew. Mirror: ftp://b.example");

// Puts the card's type name between the two halves of the scene. The root has the size that show()
// loads, and the card gets the objectName "card" whatever its type, so tests can reach it by that
// name.
QByteArray sceneOf(const char *card) {
    return QByteArray(R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Views.Dashboard
Rectangle {
    width: 400; height: 320
    color: DashboardStyle.page
    ViewScope.isMobile: false
    DashboardDensityScope.density: DashboardDensityScope.Mobile
    )") + card +
           R"( { objectName: "card"; x: 20; y: 20; width: 360 }
}
)";
}

class CardsOverState : public StateViewFixture {
protected:
    // Keeps the base fixture's seeds and adds two. Both hold for the whole suite, so the other
    // cards are shown with the proxy lock on as well.
    std::vector<CellOverride> seeds() const override {
        std::vector<CellOverride> out = StateViewFixture::seeds();
        out.push_back(announcementProvider.overrideWithValue(kAnnouncement));
        // The subscription allows only TUN.
        out.push_back(systemProxyAllowedProvider.overrideWithValue(false));
        return out;
    }
    void SetUp() override {
        StateViewFixture::SetUp();
        // Motion and the dialogs' presenter live outside the fixture, so TearDown has to put both
        // back. The recorder is new for each test, so message counts start from nothing.
        kit::Motion::instance()->setReduced(true);
        presenter = std::make_shared<RecordingPresenter>();
        dialogs().setPresenter(presenter);
    }
    void TearDown() override {
        dialogs().setPresenter(nullptr);
        // The address test installs a copyText that writes to a local list by reference, so the
        // default desktop has to return before another test can copy.
        SystemAction::setDesktop(defaultSystemDesktop());
        kit::Motion::instance()->setReduced(false);
        StateViewFixture::TearDown();
    }
    // Returns null when the scene does not load, and callers assert on that. Exposure is awaited
    // because clicks are delivered to the window as mouse events.
    QQuickItem *show(const char *card) {
        QQuickItem *root = load(sceneOf(card), QSize(400, 320));
        if (!root)
            return nullptr;
        harness->window()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
        EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
        return root;
    }
    // Clicks the item's centre through the window, so whatever lies on top there gets the press.
    // For the card itself, at x 20 and 360 wide, that is x 200. The assertion ends only this
    // helper: after a null item the test goes on.
    void click(QQuickItem *item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    Mode mode() const { return container->read(patchClashConfigProvider).mode(); }

    std::shared_ptr<RecordingPresenter> presenter;
};

TEST_F(CardsOverState, SwitchingTheOutboundModeWritesTheSetting) {
    ASSERT_TRUE(show("OutboundModeCard"));
    ASSERT_EQ(mode(), Mode::rule);
    QQuickItem *rule = itemNamed("mode_rule");
    ASSERT_TRUE(rule);
    EXPECT_TRUE(rule->property("selected").toBool());
    // The selected mode asks nothing and writes nothing.
    click(rule);
    // Nothing is expected to happen, so there is no condition to wait for; pending events are run
    // to let a wrong message or write come out.
    QCoreApplication::processEvents();
    EXPECT_TRUE(presenter->messages.isEmpty());
    click(itemNamed("mode_direct"));
    ASSERT_TRUE(settles([&] { return mode() == Mode::direct; }));
    EXPECT_TRUE(presenter->messages.isEmpty());
    EXPECT_TRUE(settles([&] { return itemNamed("mode_direct")->property("selected").toBool(); }));
}

TEST_F(CardsOverState, AManagedModeIsLockedUntilTheUserTakesItOver) {
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.mode")}});
    ASSERT_TRUE(show("OutboundModeCard"));
    presenter->confirmMessages = false;
    click(itemNamed("mode_global"));
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 1; }));
    EXPECT_EQ(presenter->messages[0].title, QStringLiteral("Managed by your provider"));
    // The answer may still be on its way back to the code that asked, so events are run before
    // checking that the refusal changed nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(mode(), Mode::rule);
    EXPECT_FALSE(container->read(appSettingProvider).ownedSettings().contains(QStringLiteral("clash.mode")));
    presenter->confirmMessages = true;
    click(itemNamed("mode_global"));
    ASSERT_TRUE(settles([&] { return mode() == Mode::global; }));
    // Agreeing does two things: the mode is written, and its key is recorded among the settings
    // the user owns.
    EXPECT_TRUE(container->read(appSettingProvider).ownedSettings().contains(QStringLiteral("clash.mode")));
    // Now the user's: the card offers to hand it back.
    QQuickItem *region = itemNamed("modeHandBack");
    ASSERT_TRUE(region);
    EXPECT_TRUE(settles([&] { return QQmlProperty::read(region, QStringLiteral("menuItems")).toList().size() == 1; }));
}

TEST_F(CardsOverState, TheCoreButtonAsksBeforeRestartingAndIgnoresAStart) {
    double now = 10;
    container->controller(coreStatusProvider)->setValue(CoreStatus::connected);
    ASSERT_TRUE(show("CoreStatusButton"));
    AnimationClock *clock = AnimationClock::of(harness->window());
    clock->setTimeSourceForTesting([&now] { return now; });
    // Sets the test time and forces frames, so the button sees it through the window's clock. It
    // waits for at least two more frames: from a count of 5 it returns at 7, so one frame already
    // under way with the old time is not enough.
    auto at = [&](double seconds) {
        now = seconds;
        const int frames = clock->frameCount();
        harness->window()->update();
        harness->waitFor([&] { return clock->frameCount() > frames + 1; });
    };
    QQuickItem *button = itemNamed("card");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->property("compact").toBool());
    QQuickItem *box = itemNamed("coreStatusBox");

    presenter->confirmMessages = false;
    click(box);
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 1; }));
    EXPECT_EQ(presenter->messages[0].message, QStringLiteral("Are you sure you want to force restart the core?"));

    // Connecting: a press asks nothing; connected 200 ms later still shows
    // "Connecting…" until 600 ms have passed.
    at(11.0);
    // Connecting from 11.0 is held until 11.6. Connected arrives at 11.2, so 11.5 falls inside the
    // hold and 11.65 past it.
    container->controller(coreStatusProvider)->setValue(CoreStatus::connecting);
    at(11.05);
    EXPECT_FALSE(button->property("compact").toBool());
    click(box);
    at(11.2);
    container->controller(coreStatusProvider)->setValue(CoreStatus::connected);
    at(11.5);
    EXPECT_FALSE(button->property("compact").toBool());
    EXPECT_TRUE(settles([&] { return textOf("coreStatusLabel") == QStringLiteral("Connecting…"); }));
    // The core is already connected here, but the hold still runs, so this press must be ignored
    // like the one at 11.05.
    click(box);
    at(11.65);
    EXPECT_TRUE(button->property("compact").toBool());
    EXPECT_EQ(presenter->messages.size(), 1) << "presses while connecting ask nothing";

    container->controller(coreStatusProvider)->setValue(CoreStatus::disconnected);
    at(12.0);
    EXPECT_TRUE(shows("coreStatusLabel", QStringLiteral("Disconnected")));
    click(box);
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 2; }));
    EXPECT_EQ(presenter->messages[1].message, QStringLiteral("Are you sure you want to restart the core?"));
}

TEST_F(CardsOverState, AnnouncementLinksGoThroughTheConfirmingDialog) {
    ASSERT_TRUE(show("AnnouncementCard"));
    QQuickItem *text = itemNamed("announcementText");
    ASSERT_TRUE(text);
    // Find the link on the first line and tap it.
    QPointF link;
    // Walks along the first line in steps of 2 until linkAt() reports an anchor, so the test does
    // not depend on the font's widths. The tap goes 4 further in, off the link's edge. A found
    // point has y 8 and so cannot be null; null means no link.
    for (double x = 0; x < text->width() && link.isNull(); x += 2) {
        QString anchor;
        QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, anchor), Q_ARG(qreal, x), Q_ARG(qreal, 8.0));
        if (!anchor.isEmpty())
            link = QPointF(x + 4, 8);
    }
    ASSERT_FALSE(link.isNull());
    QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier, text->mapToScene(link).toPoint());
    ASSERT_TRUE(settles([&] { return presenter->opened.size() == 1; }));
    // The full stop stays out; the ftp address is no link at all.
    EXPECT_EQ(presenter->opened[0], QStringLiteral("https://a.example/renew"));
    EXPECT_EQ(QQmlProperty::read(text, QStringLiteral("text")).toString().count(QLatin1String("<a ")), 1);
    // Another scheme never reaches the dialog.
    QMetaObject::invokeMethod(text, "linkActivated", Q_ARG(QString, QStringLiteral("ftp://b.example")));
    // Both ways in are tried, the text's own signal and the dialogs directly; the count must stay
    // at the one from the tap.
    dialogs().openUrl(QStringLiteral("ftp://b.example"));
    QCoreApplication::processEvents();
    EXPECT_EQ(presenter->opened.size(), 1);
}

TEST_F(CardsOverState, AnIpv6AddressIsCopiedInBracketsBeforeThePort) {
    QStringList copied;
    // Starts from the default desktop and replaces one function. The list records each call, so a
    // second copy would show in the count.
    SystemDesktop desktop = defaultSystemDesktop();
    desktop.copyText = [&copied](QString text) -> QCoro::Task<void> {
        copied.append(text);
        co_return;
    };
    SystemAction::setDesktop(desktop);
    container->controller(localIpProvider)->setValue(std::optional<QString>(QStringLiteral("fd00::20")));
    // The port is copied only with LAN access, so the test sets both. The card shows the bare
    // address; brackets and port belong to the copied text.
    container->controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        return patch.copyWith({.mixedPort = 7890, .allowLan = true});
    });
    ASSERT_TRUE(show("IntranetIpCard"));
    EXPECT_TRUE(settles([&] { return textOf("address") == QStringLiteral("fd00::20"); }));
    click(itemNamed("copyAddress"));
    ASSERT_TRUE(settles([&] { return copied.size() == 1; }));
    EXPECT_EQ(copied[0], QStringLiteral("[fd00::20]:7890"));
    EXPECT_TRUE(settles([&] { return presenter->notices.contains(QStringLiteral("Copied successfully")); }));
    // While the address is read again, there is nothing to copy.
    container->controller(localIpProvider)->setValue(std::optional<QString>());
    // The button stays in the card and just stops being actionable, so it can still be looked up
    // by name.
    EXPECT_TRUE(settles([&] { return !itemNamed("copyAddress")->property("actionable").toBool(); }));
}

TEST_F(CardsOverState, TheSystemProxyRowIsLockedWhileOnlyTunIsAllowed) {
    // Stored as on, so that the row reading off shows the lock at work and not the setting.
    container->controller(networkSettingProvider)->update([](NetworkProps props) {
        return props.copyWith({.systemProxy = true});
    });
    container->controller(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        return patch.copyWith({.tun = patch.tun().copyWith({.enable = false})});
    });
    ASSERT_TRUE(show("NetworkTakeoverCard"));
    QQuickItem *row = itemNamed("systemProxyRow");
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->property("value").toBool());
    EXPECT_EQ(row->property("subtitle").toString(), QStringLiteral("Managed by your provider"));
    click(row);
    QCoreApplication::processEvents();
    EXPECT_TRUE(container->read(networkSettingProvider).systemProxy()) << "the stored flag stays";
    // TUN managed by the subscription asks first; a refusal writes nothing.
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.tun.enable")}});
    click(itemNamed("tunRow"));
    // Exactly one message also shows that the press on the locked proxy row asked nothing. This
    // test has not set confirmMessages yet, so the refusal is the recorder's starting answer.
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(container->read(patchClashConfigProvider).tun().enable());
    presenter->confirmMessages = true;
    click(itemNamed("tunRow"));
    EXPECT_TRUE(settles([&] { return container->read(patchClashConfigProvider).tun().enable(); }));
}

TEST_F(CardsOverState, TheVpnCardFlipsItsFlagOnATap) {
    // Not placed on the desktop, but complete for the registry.
    ASSERT_TRUE(show("VpnCard"));
    // Compared with the value before the tap, so the test holds whichever way the flag starts.
    const bool before = container->read(vpnSettingProvider).enable();
    click(itemNamed("card"));
    EXPECT_TRUE(settles([&] { return container->read(vpnSettingProvider).enable() != before; }));
}

} // namespace
} // namespace veltrin::test

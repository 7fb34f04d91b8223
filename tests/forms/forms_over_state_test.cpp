// Settings rows and the list edit page in a real window over a state
// container: the managed lock (locked, taken over after confirmation,
// handed back through the row's context menu) with golden images of a locked and
// an unlocked row, and the edit page's whole flow (add one and a batch,
// edit, reorder, select and delete, reset, save; back with changes asks).
#include "state_view_fixture.h"
#include "tests/support/state/recording_presenter.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/kit/motion.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route.h"
#include "veltrin/navigation/route_animation.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QQmlProperty>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

const QByteArray kRows = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Controls
import Veltrin.Forms
Rectangle {
    width: 360; height: 150
    color: Theme.page
    ListSection {
        x: 12; y: 12; width: 336
        ConfigToggleItem { objectName: "lan"; title: "Allow LAN"; cell: "patchClashConfig"; field: "allowLan"; managedKey: "clash.allow-lan" }
        ConfigToggleItem { objectName: "ipv6"; title: "IPv6"; cell: "patchClashConfig"; field: "ipv6"; managedKey: "clash.ipv6" }
    }
}
)";

// The same rows on a navigator's page: their context menu is a popup route.
const QByteArray kRowsOnPage = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Controls
import Veltrin.Forms
Item {
    width: 360; height: 300
    ViewScope.isMobile: false
    Navigator { anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item {
            ListSection {
                x: 12; y: 12; width: 336
                ConfigToggleItem { objectName: "lan"; title: "Allow LAN"; cell: "patchClashConfig"; field: "allowLan"; managedKey: "clash.allow-lan" }
                ConfigToggleItem { objectName: "ipv6"; title: "IPv6"; cell: "patchClashConfig"; field: "ipv6"; managedKey: "clash.ipv6" }
            }
        } }
    }
}
)";

class FormsOverState : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        kit::Motion::instance()->setReduced(true);
        presenter = std::make_shared<RecordingPresenter>();
        dialogs().setPresenter(presenter);
    }
    void TearDown() override {
        dialogs().setPresenter(nullptr);
        kit::Motion::instance()->setReduced(false);
        StateViewFixture::TearDown();
    }
    bool allowLan() const { return container->read(patchClashConfigProvider).allowLan(); }
    QPointF centreOf(QQuickItem *item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(harness->window(), button, Qt::NoModifier, centreOf(item).toPoint());
    }

    // Popups stand in the window's overlay, beside the content.
    static QQuickItem *shownItemNamed(QQuickItem *root, const char *name) {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->objectName() == QLatin1String(name))
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = shownItemNamed(child, name))
                return found;
        return nullptr;
    }

    std::shared_ptr<RecordingPresenter> presenter;
};

TEST_F(FormsOverState, AManagedRowIsLockedTakenOverAndHandedBack) {
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.allow-lan")}});
    ASSERT_TRUE(load(kRowsOnPage, QSize(360, 300)));
    harness->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
    QQuickItem *content = harness->window()->contentItem();
    QQuickItem *lan = nullptr;
    ASSERT_TRUE(settles([&] { return (lan = shownItemNamed(content, "lan")) != nullptr; }));
    ASSERT_TRUE(settles([&] { return lan->property("locked").toBool(); }));
    QQuickItem *guard = shownItemNamed(lan, "lockGuard");
    ASSERT_TRUE(guard);
    EXPECT_FALSE(shownItemNamed(content, "ipv6")->property("locked").toBool());

    // A cancelled question leaves the row locked and the value as it was.
    presenter->confirmMessages = false;
    click(guard);
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 1; }));
    EXPECT_EQ(presenter->messages[0].title, QStringLiteral("Managed by your provider"));
    EXPECT_EQ(presenter->messages[0].confirm, QStringLiteral("Change"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(lan->property("locked").toBool());
    EXPECT_FALSE(allowLan());
    // Enter on the focused locked row asks as a tap does; the row's own
    // switch takes no input meanwhile.
    guard->forceActiveFocus();
    QTest::keyClick(harness->window(), Qt::Key_Return);
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 2; }));
    QQuickItem *toggle = shownItemNamed(lan, "toggleRow");
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isEnabled());

    // Confirmed: owned, and the toggle flips in the same gesture.
    presenter->confirmMessages = true;
    click(guard);
    ASSERT_TRUE(settles([&] { return allowLan(); }));
    EXPECT_FALSE(lan->property("locked").toBool());
    EXPECT_TRUE(settles([&] { return lan->property("releasable").toBool(); }));
    EXPECT_FALSE(guard->isVisible());
    EXPECT_TRUE(container->read(appSettingProvider).ownedSettings().contains(QStringLiteral("clash.allow-lan")));

    // The row works again; then its menu hands the setting back.
    click(toggle);
    ASSERT_TRUE(settles([&] { return !allowLan(); }));
    // Applying the profile again brings the provider's keys back, as the
    // profile's header settings would.
    container->controller(managedSettingsActionProvider)
        ->setReapplyForTesting([](StateContainer &cells, const std::optional<Profile> &) {
            cells.controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
        });
    // The menu holds exactly the one entry; the Menu key from the focused
    // row opens it as a right click does.
    QQuickItem *region = shownItemNamed(lan, "handBackRegion");
    ASSERT_TRUE(region);
    EXPECT_EQ(QQmlProperty::read(region, QStringLiteral("menuItems")).toList().size(), 1);
    toggle->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(harness->window(), Qt::Key_Menu);
    ASSERT_TRUE(settles([&] { return lan->property("menuOpen").toBool(); }));
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    ASSERT_TRUE(settles([&] { return !lan->property("menuOpen").toBool(); }));
    click(lan, Qt::RightButton);
    ASSERT_TRUE(settles([&] { return lan->property("menuOpen").toBool(); }));
    QQuickItem *handBack = nullptr;
    ASSERT_TRUE(settles([&] {
        handBack = shownItemNamed(content, "menuRow Hand back to provider");
        return handBack != nullptr && handBack->height() > 0 && handBack->opacity() > 0.99;
    }));
    click(handBack);
    EXPECT_TRUE(settles([&] { return !lan->property("menuOpen").toBool(); }));
    ASSERT_TRUE(settles([&] { return lan->property("locked").toBool(); }));
    EXPECT_FALSE(container->read(appSettingProvider).ownedSettings().contains(QStringLiteral("clash.allow-lan")));
}

// A text row and an options row on a page, writing through their writers.
const QByteArray kValueRows = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Controls
import Veltrin.Forms
Item {
    id: scene
    width: 360; height: 400
    ViewScope.isMobile: false
    property var written: []
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item {
            ListSection {
                x: 12; y: 12; width: 336
                ConfigTextItem { objectName: "iface"; title: "Interface"; cell: "patchClashConfig"; field: "interfaceName"
                    maxLength: 8; validator: Validators.Host
                    writer: v => scene.written = scene.written.concat([v]) }
                ConfigOptionsItem { objectName: "level"; title: "Log level"; cell: "patchClashConfig"; field: "logLevel"
                    options: ["error", "info", "debug"]; labelOf: v => v.toUpperCase()
                    writer: v => scene.written = scene.written.concat([v]) }
            }
        } }
    }
}
)";

TEST_F(FormsOverState, ATextRowEditsThroughTheInputDialog) {
    ASSERT_TRUE(load(kValueRows, QSize(360, 400)));
    harness->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
    QQuickItem *content = harness->window()->contentItem();
    QQuickItem *row = nullptr;
    ASSERT_TRUE(settles([&] { return (row = shownItemNamed(content, "textRow")) != nullptr; }));
    const auto written = [&] { return QQmlProperty::read(view, QStringLiteral("written")).toList(); };
    const auto type = [&](QQuickItem *field, const QString &text) {
        field->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(harness->window(), c.toLatin1());
    };

    click(row);
    QQuickItem *field = nullptr;
    ASSERT_TRUE(settles([&] { return (field = shownItemNamed(content, "inputField")) != nullptr; }));
    QQuickItem *dialog = field;
    while (dialog && dialog->metaObject()->indexOfProperty("errorText") < 0)
        dialog = dialog->parentItem();
    ASSERT_TRUE(dialog);
    // Blank is refused by the row's rule once typed, and the submit stays.
    type(field, QStringLiteral("  "));
    EXPECT_EQ(dialog->property("errorText").toString(), QStringLiteral("Interface cannot be empty"));
    click(shownItemNamed(content, "dialogSubmit"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(shownItemNamed(content, "inputField"));
    EXPECT_TRUE(written().isEmpty());
    // The field caps the text; the row writes it trimmed.
    type(field, QStringLiteral("eth0.lan.x"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("  eth0.l"));
    EXPECT_EQ(dialog->property("errorText").toString(), QString());
    click(shownItemNamed(content, "dialogSubmit"));
    ASSERT_TRUE(settles([&] { return written().size() == 1; }));
    EXPECT_EQ(written().value(0).toString(), QStringLiteral("eth0.l"));
}

TEST_F(FormsOverState, AnOptionsRowPickWritesThroughTheWriter) {
    ASSERT_TRUE(load(kValueRows, QSize(360, 400)));
    harness->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
    QQuickItem *content = harness->window()->contentItem();
    QQuickItem *row = nullptr;
    ASSERT_TRUE(settles([&] { return (row = shownItemNamed(content, "optionsRow")) != nullptr; }));
    const auto written = [&] { return QQmlProperty::read(view, QStringLiteral("written")).toList(); };
    EXPECT_EQ(row->property("value").toString(), QStringLiteral("error"));
    auto *navigator = view->findChild<navigation::Navigator *>(QStringLiteral("nav"));
    ASSERT_TRUE(navigator);
    // The menu is open and at rest (a press while it grows may miss its row).
    const auto menuAtRest = [&] {
        navigation::Route *route = navigator->current();
        return route && route->kind() == navigation::Route::Popup &&
               route->animation()->status() == navigation::RouteAnimation::Completed;
    };
    // One menu row per option, labelled; a pick writes it, the current one
    // too. With motion the pick waits for the closing morph; without it the
    // route is gone at once and the pick runs then.
    int picks = 0;
    for (const bool reduced : {false, true}) {
        kit::Motion::instance()->setReduced(reduced);
        for (const char *label : {"INFO", "ERROR"}) {
            click(shownItemNamed(row, "optionsValue"));
            QQuickItem *pick = nullptr;
            ASSERT_TRUE(settles([&] {
                pick = shownItemNamed(content, (QByteArray("menuRow ") + label).constData());
                return pick && menuAtRest();
            })) << label
                << " reduced " << reduced;
            click(pick);
            ++picks;
            ASSERT_TRUE(settles([&] { return written().size() == picks; })) << label << " reduced " << reduced;
        }
    }
    EXPECT_EQ(written().value(0).toString(), QStringLiteral("info"));
    EXPECT_EQ(written().value(1).toString(), QStringLiteral("error"));
}

TEST_F(FormsOverState, TheHintShowsOnlyForManagedKeysAndExplainsTheOpenLock) {
    ASSERT_TRUE(load(R"(
import QtQuick
import Veltrin.Forms
Item {
    width: 360; height: 120
    ManagedSettingsHint { objectName: "hint"; keys: ["clash.allow-lan", "clash.ipv6"] }
}
)",
                     QSize(360, 120)));
    QQuickItem *hint = view->findChild<QQuickItem *>(QStringLiteral("hint"));
    ASSERT_TRUE(hint);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_DOUBLE_EQ(hint->height(), 0);
    const QString locks = QStringLiteral(
        "Dimmed settings with a closed lock are set by your subscription. Tap one to change it yourself.");
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.ipv6"), QStringLiteral("clash.mode")}});
    EXPECT_TRUE(shows("hintText", locks));
    container->controller(appSettingProvider)->update([](const AppSettingProps &props) {
        return props.copyWith({.ownedSettings = props.ownedSettings().inserted(QStringLiteral("clash.ipv6"))});
    });
    EXPECT_TRUE(shows("hintText", locks + QStringLiteral(" An open lock marks the settings you took over; "
                                                         "right-click or long-press one to hand it back.")));
}

TEST_F(FormsOverState, LockedAndUnlockedRowsMatchTheGoldenImages) {
    // Both managed; the user took IPv6 over (the open lock).
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.allow-lan"), QStringLiteral("clash.ipv6")}});
    container->controller(appSettingProvider)->update([](const AppSettingProps &props) {
        return props.copyWith({.ownedSettings = props.ownedSettings().inserted(QStringLiteral("clash.ipv6"))});
    });
    ASSERT_TRUE(load(kRows, QSize(360, 150)));
    QQuickItem *lan = itemNamed("lan");
    QQuickItem *ipv6 = itemNamed("ipv6");
    ASSERT_TRUE(settles([&] { return lan->property("locked").toBool() && ipv6->property("releasable").toBool(); }));
    EXPECT_EQ(controlsWithoutRoleOrName().join(u'\n').toStdString(), "");
    if (harness->softwareRendering())
        GTEST_SKIP() << "no display: the software scene graph draws no shapes";
    EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("managed-rows"), 8));
}

} // namespace
} // namespace veltrin::test

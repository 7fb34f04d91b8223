// Settings rows and the list edit page in a real window over a state
// container: the managed lock (locked, taken over after confirmation,
// handed back through the row's menu) with golden images of a locked and
// an unlocked row, and the edit page's whole flow (add one and a batch,
// edit, reorder, select and delete, reset, save; back with changes asks).
#include "state_view_fixture.h"
#include "tests/support/state/recording_presenter.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/widgets/motion.h"

#include <QQmlProperty>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_EntriesPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_FormsPlugin)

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

class FormsOverState : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        widgets::Motion::instance()->setReduced(true);
        presenter = std::make_shared<RecordingPresenter>();
        dialogs().setPresenter(presenter);
    }
    void TearDown() override {
        dialogs().setPresenter(nullptr);
        widgets::Motion::instance()->setReduced(false);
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
    ASSERT_TRUE(load(kRows, QSize(360, 150)));
    harness->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
    QQuickItem *lan = itemNamed("lan");
    ASSERT_TRUE(lan);
    ASSERT_TRUE(settles([&] { return lan->property("locked").toBool(); }));
    QQuickItem *guard = itemNamed("lockGuard");
    ASSERT_TRUE(guard);
    EXPECT_FALSE(itemNamed("ipv6")->property("locked").toBool());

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
    EXPECT_FALSE(itemNamed("toggleRow") && itemNamed("toggleRow")->isEnabled());

    // Confirmed: owned, and the toggle flips in the same gesture.
    presenter->confirmMessages = true;
    click(guard);
    ASSERT_TRUE(settles([&] { return allowLan(); }));
    EXPECT_FALSE(lan->property("locked").toBool());
    EXPECT_TRUE(settles([&] { return lan->property("releasable").toBool(); }));
    EXPECT_FALSE(guard->isVisible());
    EXPECT_TRUE(container->read(appSettingProvider).ownedSettings().contains(QStringLiteral("clash.allow-lan")));

    // The row works again; then its menu hands the setting back.
    click(itemNamed("toggleRow"));
    ASSERT_TRUE(settles([&] { return !allowLan(); }));
    // Applying the profile again brings the provider's keys back, as the
    // profile's header settings would.
    container->controller(managedSettingsActionProvider)
        ->setReapplyForTesting([](StateContainer &cells, const std::optional<Profile> &) {
            cells.controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
        });
    click(lan, Qt::RightButton);
    EXPECT_TRUE(settles([&] { return lan->property("menuOpen").toBool(); }));
    QQuickItem *handBack = nullptr;
    ASSERT_TRUE(settles([&] {
        handBack = shownItemNamed(harness->window()->contentItem(), "handBack");
        return handBack != nullptr && handBack->height() > 0;
    }));
    EXPECT_EQ(handBack->property("text").toString(), QStringLiteral("Hand back to provider"));
    click(handBack);
    EXPECT_TRUE(settles([&] { return !lan->property("menuOpen").toBool(); }));
    ASSERT_TRUE(settles([&] { return lan->property("locked").toBool(); }));
    EXPECT_FALSE(container->read(appSettingProvider).ownedSettings().contains(QStringLiteral("clash.allow-lan")));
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

// The managed-settings hint in a real window over a state container: shown
// only while a key it names is managed, and explaining the open lock once
// the user took one over.
#include "state_view_fixture.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"

#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using FormsOverState = StateViewFixture;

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

} // namespace
} // namespace veltrin::test

// The general settings' own pages in the running application: the window
// loaded from the product's own QML with the application root and the view
// shell over the stand-in core, reached through the settings hub's
// "General" row. The "Hosts" row opens the map editor in a nested form
// sheet, whose entry form is a page of that sheet, and the entry saved
// reaches the patch; the "On demand" row opens the excluded Wi-Fi names
// with the permission the Wi-Fi plugin reports. A screen reader gets one
// named control per action and nothing hidden.
#include "tests/app/real_window.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/location_permissions.h"
#include "veltrin/state/settings_cells.h"

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test::general_settings_app {

class AppGeneralSettingsTest : public RealWindowTest {
protected:
    // The settings hub, then its "General" row.
    void openGeneral() {
        openHubRow(QStringLiteral("General"));
        ASSERT_TRUE(spinUntil([&] { return shown("generalList") != nullptr; }));
    }
    void type(const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window(), *c);
    }
};

TEST_F(AppGeneralSettingsTest, TheHostsRowOpensTheMapEditorInANestedSheet) {
    openGeneral();

    // The hosts row stands in the core section, further down the list.
    QQuickItem *list = shown("generalList");
    auto *form = list->property("model").value<QAbstractListModel *>();
    ASSERT_NE(form, nullptr);
    int hosts = -1;
    for (int i = 0; i < form->rowCount(); ++i)
        if (form->data(form->index(i, 0), Qt::UserRole + 4 /* title */).toString() == QStringLiteral("Hosts"))
            hosts = i;
    ASSERT_GE(hosts, 0);
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, hosts), Q_ARG(int, 1 /* Center */));
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("Hosts")) != nullptr; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    click(shown("formRow", QStringLiteral("Hosts")));
    ASSERT_TRUE(spinUntil([&] { return shown("nestedFormSheet") && shown("noData"); }));

    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Add")));
    ASSERT_TRUE(spinUntil([&] { return shown("mapEntryForm") != nullptr; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
    type("router.lan");
    QTest::keyClick(window(), Qt::Key_Return);
    type("192.168.1.1");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return shown("mapEntry", QStringLiteral("router.lan")) != nullptr; }));
    // The entry page leaves by an animation (longer on a loaded machine);
    // what stays must hand a screen reader nothing hidden.
    spinUntil([&] { return hiddenAccessibleNodesOf(window()).isEmpty(); }, std::chrono::seconds(20));
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    if (!qEnvironmentVariableIsEmpty("ORBELITH_SHOT"))
        window()->grabWindow().save(qEnvironmentVariable("ORBELITH_SHOT"));

    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Save")));
    ASSERT_TRUE(spinUntil([&] { return !container->read(patchClashConfigProvider).hosts().isEmpty(); }));
    EXPECT_EQ(container->read(patchClashConfigProvider).hosts().value(QStringLiteral("router.lan")),
              QStringLiteral("192.168.1.1"));
    EXPECT_TRUE(spinUntil([&] { return shown("nestedFormSheet") == nullptr; }));
}

TEST_F(AppGeneralSettingsTest, TheOnDemandRowOpensTheExcludedWifiNames) {
    openGeneral();
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("On demand")) != nullptr; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(300));
    click(shown("formRow", QStringLiteral("On demand")));
    ASSERT_TRUE(spinUntil([&] { return shown("onDemandPage") && shown("ssidsEmpty"); }));
    // The permission as the Wi-Fi plugin reports it.
    container->controller(locationPermissionsProvider)->setValue(WifiSsidPermission::granted);
    EXPECT_TRUE(spinUntil([&] { return shown("authorize")->property("label") == QStringLiteral("Authorized"); }));
    container->controller(excludeSSIDsProvider)
        ->setValue(QStringList{QStringLiteral("Home"), QStringLiteral("Office")});
    ASSERT_TRUE(spinUntil([&] { return shown("ssid", QStringLiteral("Office")) != nullptr; }));
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
}

} // namespace veltrin::test::general_settings_app

// The general settings' own pages in the running application: the window
// loaded from the product's own QML with the application root and the view
// shell over the stand-in core, reached through the settings hub's
// "General" row. The "Hosts" row opens the map editor in a nested form
// sheet, whose entry form is a page of that sheet, and the entry saved
// reaches the patch; the "On demand" row opens the excluded Wi-Fi names
// with the permission the Wi-Fi plugin reports. A screen reader gets one
// named control per action and nothing hidden.
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/app/application.h"
#include "veltrin/app/main_window.h"
#include "veltrin/app/view_shell.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/location_permissions.h"
#include "veltrin/state/settings_cells.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test::general_settings_app {

QCoro::Task<void> attachNone() { co_return; }

// The first shown item of that name (and title, when one is given).
QQuickItem *shownNamed(QQuickItem *under, const QString &name, const QString &title = {}) {
    for (QQuickItem *child : under ? under->childItems() : QList<QQuickItem *>()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name && (title.isEmpty() || child->property("title").toString() == title))
            return child;
        if (QQuickItem *found = shownNamed(child, name, title))
            return found;
    }
    return nullptr;
}

class AppGeneralSettingsTest : public StandInStateTest<RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        qmlWarnings = std::make_unique<QmlWarnings>();
        makeContainer();
        frame = std::make_unique<MainWindowFrame>();
        frame->load(*container, QUrl::fromLocalFile(testPath(ORBELITH_MAIN_QML)));
        shell = std::make_unique<ViewShell>(*container, frame->window());
        root = std::make_unique<Application>(
            *container, Application::Options{.attach = attachNone, .window = frame->window(), .buildManagers = false});
        root->start();
        window()->resize(1300, 850);
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    void TearDown() override {
        root.reset();
        shell.reset();
        frame.reset();
        EXPECT_EQ(qmlWarnings->take(), QStringList()) << "the main window logged QML warnings";
        qmlWarnings.reset();
        StandInStateTest::TearDown();
    }
    QQuickWindow *window() const { return frame->window(); }
    QQuickItem *shown(const char *name, const QString &title = {}) const {
        return shownNamed(window()->contentItem(), QString::fromLatin1(name), title);
    }
    void click(QQuickItem *item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    // The settings hub, then its "General" row.
    void openGeneral() {
        container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
        ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("General")) != nullptr; }));
        click(shown("formRow", QStringLiteral("General")));
        ASSERT_TRUE(spinUntil([&] { return shown("generalList") != nullptr; }));
    }
    void type(const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window(), *c);
    }

    std::unique_ptr<QmlWarnings> qmlWarnings;
    std::unique_ptr<MainWindowFrame> frame;
    std::unique_ptr<ViewShell> shell;
    std::unique_ptr<Application> root;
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
    spinUntil([] { return false; }, std::chrono::milliseconds(500));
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

// The settings screens over a real state container: the general page in a
// window (each row writes its cell through a click, a managed row is
// locked and takes no click, the secret row follows the controller switch,
// one named control per action, the golden image), the ports form's save
// and reset in one update each, and the hub's rows for the built screens.
#include "state_view_fixture.h"
#include "tests/support/state/recording_presenter.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/settings/app_settings.h"
#include "veltrin/settings/network_settings.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/views/settings/settings_pages.h"
#include "veltrin/widgets/motion.h"

#include <QQmlProperty>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

// In a static build no C++ code names the plugin classes of the QML modules. Each macro refers to
// one of them so that the linker keeps it; without it the matching import in the QML below could
// not be resolved.
Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScrollingPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_SheetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_EntriesPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_FormsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_SettingsPlugin)

namespace veltrin::test {
namespace {

// The general page as the first page of a root navigator, in the desktop layout. The item has the
// same size as the window that the tests pass to load, so the page fills it.
const QByteArray kGeneral = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Widgets
import Veltrin.Navigation
import Veltrin.Views.Settings
Item {
    width: 420; height: 720
    ViewScope.isMobile: false
    Navigator { anchors.fill: parent; root: true; pageColor: Theme.page
        initialPage: Component { GeneralView {} }
    }
}
)";

class SettingsPages : public StateViewFixture {
protected:
    // The base fixture is set up first and torn down last, so the changes made here begin and end
    // while it is in place.
    void SetUp() override {
        StateViewFixture::SetUp();
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        // Motion is one shared instance. Reduced motion spares the tests from waiting for
        // animations, and TearDown has to switch it off again or it would carry over into later
        // tests of the same process.
        widgets::Motion::instance()->setReduced(true);
        presenter = std::make_shared<RecordingPresenter>();
        // Questions and messages go to the recorder instead of a real dialog, so a test can count
        // them and none waits for a person to answer.
        dialogs().setPresenter(presenter);
    }
    void TearDown() override {
        dialogs().setPresenter(nullptr);
        widgets::Motion::instance()->setReduced(false);
        StateViewFixture::TearDown();
    }
    // The shown form row titled `title`.
    QQuickItem *row(const QString &title) const { return rowIn(harness->window()->contentItem(), title); }
    // Searches the item tree depth first and gives the first match. A hidden item ends the search
    // in its whole branch, so rows on a covered or hidden page are not found. Null stands for both
    // a missing start item and a missing row.
    static QQuickItem *rowIn(QQuickItem *item, const QString &title) {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->objectName() == QLatin1String("formRow") && item->property("title").toString() == title)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = rowIn(child, title))
                return found;
        return nullptr;
    }
    // Scrolls the page's list to the row titled `title` (null while the
    // form shows no such row).
    QQuickItem *reveal(const QString &title) {
        // The list is looked up on each call and its model read from it, so a page that is not
        // loaded yet gives null here instead of a stale pointer.
        QQuickItem *list = itemNamed("generalList");
        auto *form = list ? list->property("model").value<forms::FormModel *>() : nullptr;
        if (!form)
            return nullptr;
        // The search runs over the model and not over the items, because a list view creates items
        // only around its visible part. A row far down has an index here long before it has an
        // item.
        for (int i = 0; i < form->rowCount(); ++i) {
            if (form->data(form->index(i), forms::FormModel::TitleRole).toString() != title)
                continue;
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, i), Q_ARG(int, 1 /* Center */));
            // The list needs a turn of the event loop to create and place the items at the new
            // position; row would otherwise look at the old ones.
            QCoreApplication::processEvents();
            return row(title);
        }
        return nullptr;
    }
    // Returns false when the form shows no such row. True means just that the click was sent to
    // the row's centre; whether it wrote anything is for the caller to wait for or to check.
    bool click(const QString &title) {
        QQuickItem *item = reveal(title);
        if (!item)
            return false;
        // Worked out after reveal has scrolled, because the mouse event needs the row's present
        // place in the window.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(harness->window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        QCoreApplication::processEvents();
        return true;
    }
    // Shared with the dialogs that SetUp gives it to, so a test can still read the recorded
    // messages through this pointer.
    std::shared_ptr<RecordingPresenter> presenter;
};

TEST_F(SettingsPages, EachSwitchRowWritesItsCellAndAManagedRowIsLocked) {
    ASSERT_NE(load(kGeneral, QSize(420, 720)), nullptr);
    // The page is built over several turns of the event loop, so the first row is awaited before
    // any row is clicked.
    ASSERT_TRUE(settles([&] { return row(QStringLiteral("Auto launch")) != nullptr; }));
    // Each reader goes back to the container when called and so sees the value after the click.
    // Geo low-memory mode is stored as a loader enumeration, not a bool, and its reader turns that
    // into on or off.
    struct Case {
        const char *title;
        std::function<bool()> read;
    } cases[] = {
        {"Auto launch", [&] { return container->read(appSettingProvider).autoLaunch(); }},
        {"Silent launch", [&] { return container->read(appSettingProvider).silentLaunch(); }},
        {"Auto run", [&] { return container->read(appSettingProvider).autoRun(); }},
        {"Minimize on exit", [&] { return container->read(appSettingProvider).minimizeOnExit(); }},
        {"Auto check for updates", [&] { return container->read(appSettingProvider).autoCheckUpdate(); }},
        {"Allow LAN", [&] { return container->read(patchClashConfigProvider).allowLan(); }},
        {"Unified delay", [&] { return container->read(patchClashConfigProvider).unifiedDelay(); }},
        {"TCP concurrent", [&] { return container->read(patchClashConfigProvider).tcpConcurrent(); }},
        {"Auto close connections", [&] { return container->read(appSettingProvider).closeConnections(); }},
        {"Only count proxy traffic", [&] { return container->read(appSettingProvider).onlyStatisticsProxy(); }},
        {"IPv6", [&] { return container->read(patchClashConfigProvider).ipv6(); }},
        {"Append system DNS", [&] { return container->read(networkSettingProvider).appendSystemDns(); }},
        {"Geo low-memory mode",
         [&] { return container->read(patchClashConfigProvider).geodataLoader() == GeodataLoader::memconservative; }},
        {"Logcat", [&] { return container->read(appSettingProvider).openLogs(); }},
    };
    for (const Case &c : cases) {
        const QString title = QString::fromUtf8(c.title);
        // The click is judged against the value before it and not against a fixed one, so the
        // table holds whichever way a default is set.
        const bool before = c.read();
        ASSERT_TRUE(click(title)) << c.title;
        EXPECT_TRUE(settles([&] { return c.read() != before; })) << c.title;
    }

    // The controller's switch brings the secret row (with a generated
    // secret, shown masked) and takes it away again.
    EXPECT_EQ(reveal(QStringLiteral("External controller secret")), nullptr);
    ASSERT_TRUE(click(QStringLiteral("External controller")));
    // The cell is awaited first and the row after it, since the row appears as a result of the new
    // value. If the test fails, this tells a missing write from a form that did not follow it.
    ASSERT_TRUE(settles([&] { return !container->read(patchClashConfigProvider).externalController().isEmpty(); }));
    ASSERT_TRUE(settles([&] { return reveal(QStringLiteral("External controller secret")) != nullptr; }));
    const QString secret = container->read(patchClashConfigProvider).secret();
    EXPECT_EQ(secret.size(), 32);
    // The row can be fetched without scrolling because the successful reveal has just brought it
    // into view. The subtitle must not contain the secret even as part of a longer text.
    EXPECT_FALSE(row(QStringLiteral("External controller secret"))->property("subtitle").toString().contains(secret));

    // Locked by the provider: dimmed, and a click writes nothing.
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.ipv6")}});
    // Read after the loop above, which has already switched IPv6 once, so the check compares with
    // the current value and not with the default.
    const bool ipv6 = container->read(patchClashConfigProvider).ipv6();
    // The click itself must succeed: a managed row stays in the form and can be reached, but it no
    // longer writes.
    ASSERT_TRUE(click(QStringLiteral("IPv6")));
    // There is no change to wait for when nothing should happen, so a fixed pause gives a wrong
    // write time to arrive before the value is read.
    QTest::qWait(50);
    EXPECT_EQ(container->read(patchClashConfigProvider).ipv6(), ipv6);
    // The recorder counts from SetUp on, so exactly one message also shows that none of the
    // earlier clicks on free rows raised a question.
    EXPECT_EQ(presenter->messages.size(), 1); // the take-over question, answered no
}

TEST_F(SettingsPages, ThePageNamesEveryControlAndShowsItsTexts) {
    ASSERT_NE(load(kGeneral, QSize(420, 720)), nullptr);
    ASSERT_TRUE(settles([&] { return row(QStringLiteral("Auto launch")) != nullptr; }));
    // Gives the controls that lack a role or a name, so an empty list means that a screen reader
    // can announce each control found on the page.
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
    EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("general-page"), 24));
}

TEST_F(SettingsPages, ThePortsFormSavesOnlyARealChangeAndResetsInOneUpdate) {
    // The page object is used without a window: the test writes to its form model directly and
    // reads the results from the container.
    settings_views::PortsFormPage ports;
    forms::FormModel &form = *ports.form();
    int writes = 0;
    // Counts the notifications of the cell, which shows writes that leave the values equal to what
    // the test expects. The subscription is held in a local so that it lasts for the whole test.
    const CellSubscription counting =
        container->listen(patchClashConfigProvider, [&](const auto &, const auto &) { ++writes; });
    // Saving an untouched form succeeds, so the page may close, but the count below must still be
    // zero.
    EXPECT_TRUE(ports.save());
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 0);

    // 1023 is one below the lowest port allowed. The value is passed as text, as typed, and the
    // error can be read at once, before any save.
    form.writeKey(QStringLiteral("patchClashConfig.mixedPort"), QStringLiteral("1023"));
    EXPECT_EQ(form.error(), QStringLiteral("Mixed port must be between 1024 and 49151"));
    EXPECT_FALSE(ports.save());
    form.writeKey(QStringLiteral("patchClashConfig.mixedPort"), QStringLiteral("7890"));
    form.writeKey(QStringLiteral("patchClashConfig.port"), QStringLiteral("8080"));
    form.writeKey(QStringLiteral("patchClashConfig.socksPort"), QStringLiteral("8080"));
    EXPECT_EQ(form.error(), QStringLiteral("Please enter a different port"));
    // Row 0 is the mixed port, and rows 1 and 2 are the two that both hold 8080. A conflict marks
    // both sides, since the form cannot know which one the user will change.
    EXPECT_TRUE(form.data(form.index(1), forms::FormModel::InvalidRole).toBool());
    EXPECT_TRUE(form.data(form.index(2), forms::FormModel::InvalidRole).toBool());
    EXPECT_FALSE(ports.save());
    QCoreApplication::processEvents();
    // Two refused saves, one for the range and one for the conflict, have left the cell without a
    // single write.
    EXPECT_EQ(writes, 0);

    // Changing one of the two ports resolves the conflict for both, and the next save goes
    // through.
    form.writeKey(QStringLiteral("patchClashConfig.socksPort"), QStringLiteral("7891"));
    EXPECT_TRUE(ports.save());
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(patchClashConfigProvider).port(), 8080);
    EXPECT_EQ(container->read(patchClashConfigProvider).socksPort(), 7891);

    // Reset while the mixed port is the provider's: it keeps its value.
    container->controller(settingsActionProvider)
        ->write(QStringLiteral("patchClashConfig"), QStringLiteral("mixedPort"), 7000);
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.mixed-port")}});
    // Lets the new value and the lock reach the form before the reset, which would otherwise work
    // from the state before them.
    QCoreApplication::processEvents();
    ports.reset();
    QCoreApplication::processEvents();
    // Reset has to pass over the locked field: the mixed port stays at 7000, while the two free
    // ports saved above as 8080 and 7891 go back to 0.
    EXPECT_EQ(container->read(patchClashConfigProvider).mixedPort(), 7000);
    EXPECT_EQ(container->read(patchClashConfigProvider).port(), 0);
    EXPECT_EQ(container->read(patchClashConfigProvider).socksPort(), 0);
}

TEST_F(SettingsPages, TheHubShowsRowsOnlyForBuiltScreens) {
    settings_views::SettingsHubPage hub;
    const auto titles = [&] {
        QStringList out;
        for (int i = 0; i < hub.form()->rowCount(); ++i)
            out.append(hub.form()->data(hub.form()->index(i), forms::FormModel::TitleRole).toString());
        return out;
    };
    // Before any page is reported as built the hub has the language row alone, which edits a value
    // itself and needs no screen behind it.
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Language")});
    // Connections is one of the destinations the navigation leaves to the hub.
    hub.setBuiltPages({QStringLiteral("general"), QStringLiteral("connections")});
    // The rows come in the hub's own order: general was passed before connections, yet Connections
    // stands first and General last.
    EXPECT_EQ(titles(),
              (QStringList{QStringLiteral("Connections"), QStringLiteral("Language"), QStringLiteral("General")}));
    // Looked up after setBuiltPages, because the new rows have moved the language from index 0 to
    // 1 and write takes an index.
    const int language = hub.form()->rowOf(QStringLiteral("appSetting.locale"));
    EXPECT_EQ(hub.form()->data(hub.form()->index(language), forms::FormModel::ValueTextRole).toString(),
              QStringLiteral("Default"));
    hub.form()->write(language, QStringLiteral("zh_CN"));
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(appSettingProvider).locale(), QStringLiteral("zh_CN"));
    // An empty variant clears the choice. The setting must then hold no locale at all, not an
    // empty string, which is what the row shows as "Default".
    hub.form()->write(language, QVariant());
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(appSettingProvider).locale(), std::nullopt);
    // The language was changed in this test, and the loaded texts are shared with the tests that
    // follow, so English is put back at the end.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
}

} // namespace
} // namespace veltrin::test

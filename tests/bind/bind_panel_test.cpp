// QML-only panels over the binding layer in the view harness (any QML
// warning fails the test): a settings value, a family cell, a command that
// writes, a cell change from outside, error states, and the generic
// settings list with its managed lock.
#include "orbelith/qml_plugins.h"
#include "tests/support/async.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/bind/cell_registry_impl.h"
#include "veltrin/cells/microtask.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QQmlProperty>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

// An asynchronous cell that fails, for the error state of a cell.
const AsyncCell<QString> failingProbeProvider =
    asyncCell<QString>(QStringLiteral("failingProbe"), [](CellRef) -> QCoro::Task<QString> {
        // The co_return below is never reached, but it makes the lambda a coroutine. The exception
        // is therefore held in the returned task and met by whoever awaits it; without a co_return
        // the lambda would be a plain function that throws during the call.
        throw MessageException(QStringLiteral("the probe got no answer"));
        co_return QString();
    });

// The worked example of docs/views.md, as it stands there.
const QByteArray kPanel = R"(
import QtQuick
import Veltrin.Bind

Column {
    function toggleLaunch() {
        write.run(["appSetting", "autoLaunch", !launch.value])
    }
    function allowLan(on) {
        write.run(["patchClashConfig", "allowLan", on])
    }

    CellValue { id: launch; cell: "appSetting"; field: "autoLaunch" }
    CellValue { id: lanLock; cell: "settingLocked"; argument: "clash.allow-lan" }
    Command { id: write; name: "settings.write" }

    Text { objectName: "launch"; text: L10n.tr("autoLaunch") + ": " + (launch.value ? "on" : "off") }
    Text { objectName: "lanLock"; text: lanLock.value ? "locked" : "free" }
    Text { objectName: "writeError"; text: write.error }
}
)";

// Every test gets its own container, which the binding layer reads. The harness does not exist
// until load() builds it, so shows() may be called only after load().
class BindPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests compare translated labels such as "Auto launch", so the language has to be
        // fixed before any QML is loaded.
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        // The current profile is overridden with none, so no test here depends on a profile.
        container = std::make_unique<StateContainer>(
            std::vector<CellOverride>{currentProfileProvider.overrideWithValue(std::nullopt)});
        // The binding layer gets a bare pointer and the fixture stays the owner, which is why
        // TearDown has to take the pointer back before the container goes.
        bind::installContainer(container.get());
        // QML finds a cell by its name, so the probe has to be registered before a panel asks for
        // "failingProbe".
        bind::cellRegistry().addAsync(failingProbeProvider);
    }
    void TearDown() override {
        // The order matters: first the harness, whose QML items read cells of the container, then
        // the installed pointer, and last the container itself. Destroying the container earlier
        // would leave readers and a pointer to a dead object.
        harness.reset();
        bind::installContainer(nullptr);
        container.reset();
        // The loaded language outlives the fixture, and one test switches to French. Going back to
        // English keeps that from reaching tests that run later in the same process.
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    }

    QQuickItem *load(const QByteArray &qml) {
        // A second load in the same test destroys the earlier harness, so items found through the
        // first one must not be used afterwards.
        harness = std::make_unique<ViewHarness>(QSize(400, 400));
        return harness->load(qml);
    }
    // Looks below the root, not at the root itself; tests whose root is the Text read its property
    // directly. A missing item gives a marker such as "<no item launch>", so a failed comparison
    // names the item instead of dereferencing null.
    QString textOf(QQuickItem *root, const char *name) const {
        QObject *item = root->findChild<QObject *>(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<no item %1>").arg(QLatin1String(name));
    }
    // Waits up to three seconds for the exact text, since a change of a cell need not have reached
    // the panel when the call that made it returns.
    bool shows(QQuickItem *root, const char *name, const QString &text) {
        return harness->waitFor([&] { return textOf(root, name) == text; }, 3000);
    }

    std::unique_ptr<StateContainer> container;
    // Declared after the container, so member destruction also takes the harness first, in the
    // same order as TearDown.
    std::unique_ptr<ViewHarness> harness;
};

TEST_F(BindPanelTest, ShowsASettingAndAFamilyCellWritesThroughACommandAndFollowsTheCells) {
    QQuickItem *panel = load(kPanel);
    ASSERT_NE(panel, nullptr);
    // The label comes from L10n.tr and "off" from launch.value being false, so this one text
    // checks both the translation and the cell's starting value.
    EXPECT_TRUE(shows(panel, "launch", QStringLiteral("Auto launch: off")));
    EXPECT_TRUE(shows(panel, "lanLock", QStringLiteral("free")));

    // The command writes the settings cell; the panel follows it.
    QMetaObject::invokeMethod(panel, "toggleLaunch");
    // toggleLaunch() writes the negation of the value it reads: false was shown, so true is
    // written and the text turns to "on".
    EXPECT_TRUE(shows(panel, "launch", QStringLiteral("Auto launch: on")));
    // Reading the container as well shows that the settings cell itself changed, not just what the
    // panel displays.
    EXPECT_TRUE(container->read(appSettingProvider).autoLaunch());

    // A change from elsewhere reaches the panel.
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        // copyWith replaces the named field and keeps the others.
        return p.copyWith({.autoLaunch = false});
    });
    EXPECT_TRUE(shows(panel, "launch", QStringLiteral("Auto launch: off")));

    // The family member follows its inputs: the provider manages the key.
    container->controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
    // lanLock reads settingLocked with the argument "clash.allow-lan". Once that key is in the
    // managed set the value turns true and the text goes from "free" to "locked".
    EXPECT_TRUE(shows(panel, "lanLock", QStringLiteral("locked")));
    // The one write run so far was to autoLaunch, which the lock on clash.allow-lan does not
    // concern, so no error is expected.
    EXPECT_TRUE(shows(panel, "writeError", QString()));
}

TEST_F(BindPanelTest, AFailedCommandShowsItsErrorAndChangesNothing) {
    QQuickItem *panel = load(kPanel);
    ASSERT_NE(panel, nullptr);
    container->controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
    // Waiting for the lock makes sure that the write below meets a locked key; without it a write
    // that goes through would say nothing about the refusal.
    ASSERT_TRUE(shows(panel, "lanLock", QStringLiteral("locked")));

    // A locked key refuses the write until the user takes it over.
    QMetaObject::invokeMethod(panel, "allowLan", Q_ARG(QVariant, true));
    // Only the key's name is looked for, so the rest of the message may be reworded. On a timeout
    // the text last shown is printed.
    EXPECT_TRUE(harness->waitFor([&] {
        return textOf(panel, "writeError").contains(QStringLiteral("clash.allow-lan"));
    })) << textOf(panel, "writeError").toStdString();
    // The write asked for true and the field started as false, so false here means that nothing
    // was stored.
    EXPECT_FALSE(container->read(patchClashConfigProvider).allowLan());

    // Taken over, the same write goes through and clears the error.
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.ownedSettings = SettingKeys{{QStringLiteral("clash.allow-lan")}}});
    });
    // The key is still in the managed set. Listing it in ownedSettings is enough to lift the lock.
    ASSERT_TRUE(shows(panel, "lanLock", QStringLiteral("free")));
    QMetaObject::invokeMethod(panel, "allowLan", Q_ARG(QVariant, true));
    // The refusal left a text in writeError, so an empty one can only come from the second run.
    EXPECT_TRUE(shows(panel, "writeError", QString()));
    EXPECT_TRUE(container->read(patchClashConfigProvider).allowLan());
}

TEST_F(BindPanelTest, ACellThatFailsShowsItsErrorAndNoValue) {
    QQuickItem *panel = load(R"(
import QtQuick
import Veltrin.Bind
Text {
    CellValue { id: probe; cell: "failingProbe" }
    text: probe.loading ? "loading" : probe.ready ? "value " + probe.value : "error: " + probe.error
}
)");
    ASSERT_NE(panel, nullptr);
    // The cell is asynchronous, so the text may still be "loading" at first. The binding tries
    // loading, then ready, then error, so the "error: " prefix also means that the cell is not
    // ready and offers no value.
    EXPECT_TRUE(harness->waitFor([&] {
        return panel->property("text").toString().startsWith(QStringLiteral("error: "));
    })) << panel->property("text").toString().toStdString();
    EXPECT_TRUE(panel->property("text").toString().contains(QStringLiteral("the probe got no answer")));
}

TEST_F(BindPanelTest, UnknownNamesAreWarningsAndErrors) {
    QQuickItem *panel = load(R"(
import QtQuick
import Veltrin.Bind
Item {
    property string cellError: missing.error
    property string commandError: command.error
    CellValue { id: missing; cell: "noSuchCell" }
    Command { id: command; name: "noSuchCommand" }
    Component.onCompleted: command.run([])
}
)");
    ASSERT_NE(panel, nullptr);
    // No waiting is needed: the bad cell name is reported and Component.onCompleted has run the
    // unknown command by the time load() returns.
    EXPECT_EQ(panel->property("cellError").toString(), QStringLiteral("no cell named noSuchCell"));
    EXPECT_EQ(panel->property("commandError").toString(), QStringLiteral("no command named noSuchCommand"));
    // These warnings are expected, so they are taken out of the harness, where a QML warning would
    // otherwise fail the test.
    const QStringList warnings = harness->takeWarnings();
    ASSERT_EQ(warnings.size(), 2) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.join(u'\n').contains(QStringLiteral("no cell named noSuchCell")));
}

TEST_F(BindPanelTest, TextsFollowTheLanguageAndCountTheirArguments) {
    QQuickItem *panel = load(R"(
import QtQuick
import Veltrin.Bind
Text { text: L10n.tr("autoLaunch") + " / " + L10n.tr("itemsCount", [3]) }
)");
    ASSERT_NE(panel, nullptr);
    // The second argument of L10n.tr is the list of values for the message: [3] makes itemsCount
    // read "3 items".
    EXPECT_EQ(panel->property("text").toString(), QStringLiteral("Auto launch / 3 items"));
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("fr")));
    // Nothing is reloaded here. The binding that calls L10n.tr has to be evaluated again when the
    // language changes.
    EXPECT_TRUE(harness->waitFor([&] {
        return panel->property("text").toString().startsWith(QStringLiteral("Lancement auto / "));
    })) << panel->property("text").toString().toStdString();
}

// The generic list: rows as data, each kind of control over its field,
// visible-if, and the managed lock.
TEST_F(BindPanelTest, TheSettingsListShowsRowsAsDataAndWritesThroughTheSettingsCommand) {
    QQuickItem *page = load(R"(
import QtQuick
import Veltrin.Bind
import Veltrin.Forms
SettingsList {
    width: 400
    rows: [
        SettingRow { cell: "appSetting"; field: "autoLaunch"; labelKey: "autoLaunch"; managedKey: "app.autoLaunch" },
        SettingRow { cell: "patchClashConfig"; field: "geodataLoader"; labelKey: "geodataLoader";
                     onValue: "memconservative"; offValue: "standard" },
        SettingRow { cell: "patchClashConfig"; field: "findProcessMode"; labelKey: "findProcessMode";
                     kind: SettingRow.Options;
                     choices: [{ value: "always", labelKey: "findProcessAlways" },
                               { value: "strict", labelKey: "findProcessStrict" },
                               { value: "off", labelKey: "disabled" }] },
        SettingRow { cell: "appSetting"; field: "delayTestTimeout"; labelKey: "delayTestTimeout";
                     kind: SettingRow.Options; choices: [500, 1000, 2000, 5000, 8000]; shown: false },
        SettingRow { cell: "patchClashConfig"; field: "allowLan"; labelKey: "allowLan"; managedKey: "clash.allow-lan" }
    ]
}
)");
    ASSERT_NE(page, nullptr);
    // The list may have child items that are not rows, so rows are told by their "row" property.
    // The indices used below rely on these children standing in the order of the rows array.
    const QList<QQuickItem *> rows = [&] {
        QList<QQuickItem *> found;
        for (QQuickItem *child : page->childItems())
            if (child->property("row").isValid())
                found.append(child);
        return found;
    }();
    // The row with shown: false counts too: it has an item, which is merely not visible.
    ASSERT_EQ(rows.size(), 5);
    const auto control = [&](int row, const char *name) {
        return rows[row]->findChild<QQuickItem *>(QString::fromLatin1(name));
    };
    EXPECT_EQ(rows[0]->findChild<QObject *>(QStringLiteral("label"))->property("text").toString(),
              QStringLiteral("Auto launch"));
    // geodataLoader is not a boolean. The switch maps it through onValue and offValue, so checked
    // means that the field holds "memconservative".
    EXPECT_TRUE(harness->waitFor([&] { return control(1, "switch")->property("checked").toBool(); }));
    // Index 0 is the position of "always" in choices, and the text shown comes from that entry's
    // labelKey, not from its value.
    EXPECT_EQ(control(2, "options")->property("currentIndex").toInt(), 0);
    EXPECT_EQ(control(2, "options")->property("displayText").toString(), QStringLiteral("Always"));
    EXPECT_FALSE(rows[3]->isVisible());

    // The user's changes are the rows' writes.
    QMetaObject::invokeMethod(control(1, "switch"), "toggle");
    // toggle() changes the checked state from code, while toggled is the signal of a change by the
    // user, so it is sent by hand. The switch was on, so the row now writes its offValue,
    // "standard".
    QMetaObject::invokeMethod(control(1, "switch"), "toggled");
    EXPECT_TRUE(harness->waitFor(
        [&] { return container->read(patchClashConfigProvider).geodataLoader() == GeodataLoader::standard; }));
    // Stands for the user picking the second entry: index 1 of choices is "strict", and that value
    // is written, not the index.
    QMetaObject::invokeMethod(control(2, "options"), "activated", Q_ARG(int, 1));
    EXPECT_TRUE(harness->waitFor(
        [&] { return container->read(patchClashConfigProvider).findProcessMode() == FindProcessMode::strict; }));
    // Sending activated does not move currentIndex by itself, so 1 shows that the control follows
    // the cell.
    EXPECT_EQ(control(2, "options")->property("currentIndex").toInt(), 1);

    // A managed key dims its row and takes no input.
    container->controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
    EXPECT_TRUE(harness->waitFor([&] { return rows[4]->property("locked").toBool(); }));
    EXPECT_DOUBLE_EQ(rows[4]->opacity(), 0.5);
    EXPECT_FALSE(control(4, "switch")->isEnabled());
    // Row 0 has a managedKey as well, but app.autoLaunch is not in the managed set, so its switch
    // stays usable.
    EXPECT_TRUE(control(0, "switch")->isEnabled());
}

// The worked example of docs/views.md (there without the object names and
// sizes the test finds it by): a page of QML only that edits a draft in its
// own scope, shows a feed and settings rows whose lock comes from the key
// table.
const QByteArray kWorkedExample = R"(
import QtQuick
import Veltrin.Bind
import Veltrin.Forms

Column {
    DraftScope {
        id: editor
        objectName: "editor"
        width: 400; height: 30
        cell: "customProxy"
        seed: ({ id: 7, definition: { name: "alpha", type: "ss", server: "a.example" } })
        function rename(text) { draft.run(["customProxy", "definition.name", text]) }

        CellValue { id: name; cell: "customProxy"; field: "definition.name" }
        Command { id: draft; name: "draft.write" }
        Text { objectName: "name"; text: String(name.value) }
    }
    ListView {
        objectName: "logs"
        width: 400; height: 60
        model: FeedListModel { cell: "logs" }
        delegate: Text { required property string payload; text: payload }
    }
    SettingsList {
        objectName: "settings"
        width: 400
        rows: [
            SettingRow { cell: "patchClashConfig"; field: "ipv6"; label: "IPv6" },
            SettingRow { cell: "appSetting"; field: "sidebarExpanded"; label: "Sidebar" }
        ]
    }
}
)";

TEST_F(BindPanelTest, TheWorkedExampleEditsItsDraftShowsTheFeedAndLocksARowByTheKeyTable) {
    QQuickItem *page = load(kWorkedExample);
    ASSERT_NE(page, nullptr);
    // The draft starts from the seed, whose definition.name is "alpha"; the dotted field path
    // reaches into the nested map.
    EXPECT_TRUE(shows(page, "name", QStringLiteral("alpha")));
    QMetaObject::invokeMethod(page->findChild<QObject *>(QStringLiteral("editor")), "rename",
                              Q_ARG(QVariant, QStringLiteral("beta")));
    // rename() runs draft.write from inside the scope, and the reader of the same field in that
    // scope shows the new name.
    EXPECT_TRUE(shows(page, "name", QStringLiteral("beta")));

    container->controller(logsProvider)->add(Log{LogLevel::info, QStringLiteral("first"), {}});
    QObject *logs = page->findChild<QObject *>(QStringLiteral("logs"));
    EXPECT_TRUE(harness->waitFor([&] { return logs->property("count").toInt() == 1; }));

    // No row names a key: the one of IPv6 comes from the key table.
    QQuickItem *settings = page->findChild<QQuickItem *>(QStringLiteral("settings"));
    // The same test for a "row" property as above picks the rows out of the list's child items;
    // rows[0] is IPv6 and rows[1] is the sidebar.
    QList<QQuickItem *> rows;
    for (QQuickItem *child : settings->childItems())
        if (child->property("row").isValid())
            rows.append(child);
    ASSERT_EQ(rows.size(), 2);
    container->controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.ipv6")}});
    EXPECT_TRUE(harness->waitFor([&] { return rows[0]->property("locked").toBool(); }));
    // Locking goes by key: clash.ipv6 touches the first row and leaves the second free.
    EXPECT_FALSE(rows[1]->property("locked").toBool());
    // A change the locked row asks for is refused; the free row writes.
    QMetaObject::invokeMethod(rows[0], "changeRequested", Q_ARG(QVariant, false));
    // The requests are sent to the rows themselves, not through their switches, so the refusal
    // does not rest on a disabled control. The one to be refused goes first.
    QMetaObject::invokeMethod(rows[1], "changeRequested", Q_ARG(QVariant, false));
    // Waiting for the second write gives the first time to take effect, if it were going to. Both
    // fields started as true, so ipv6 still being true afterwards means that its write was
    // refused.
    EXPECT_TRUE(harness->waitFor([&] { return !container->read(appSettingProvider).sidebarExpanded(); }));
    EXPECT_TRUE(container->read(patchClashConfigProvider).ipv6());
}

} // namespace
} // namespace veltrin::test

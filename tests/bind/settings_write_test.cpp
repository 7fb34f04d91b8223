// The settings writes: "settings.write" (one field; its managed key from
// the key table), "settings.patch" (several fields in one update) and
// "settings.set" through the command table, the settings action and the
// records' variant form, with the values as QML hands them over.
#include "tests/support/async.h"
#include "veltrin/bind/command_table.h"
#include "veltrin/cells/microtask.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

// GoogleTest builds a new fixture for each test, so every test starts with a fresh container and a
// setting written or locked in one does not reach another. The tests go through the command table
// by name, so they cover the lookup and the argument order as well as the write itself.
class SettingsWriteTest : public ::testing::Test {
protected:
    SettingsWriteTest()
        : container(std::vector<CellOverride>{currentProfileProvider.overrideWithValue(std::nullopt)}) {}

    // Runs a command; the failure's text, empty on success.
    QString run(QStringView command, const QVariantList &arguments) {
        const bind::CommandEntry *entry = bind::commandTable().find(command);
        EXPECT_NE(entry, nullptr);
        try {
            // Both starting the command and awaiting its task are inside the try, so a refusal is
            // caught whether it is thrown at once or carried by the task. The command's result is
            // dropped, since the tests read the cells instead.
            QCoro::Task<QVariant> task = entry->run(container, arguments);
            await(std::move(task));
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }
    // The order cell, path, value is what the command expects; a dot in the path steps into a
    // nested record, as in "authentication.username".
    QString write(const QString &cell, const QString &path, const QVariant &value) {
        return run(u"settings.write", {cell, path, value});
    }

    StateContainer container;
};

TEST_F(SettingsWriteTest, WritesAFieldFromItsViewForm) {
    const QVariantMap hosts{{QStringLiteral("router.lan"), QStringLiteral("192.168.1.1")}};
    // `holds` reads the cell back after the write, so a case passes only if the value arrived in
    // its typed form, such as an enum for the text "strict".
    struct Case {
        QString cell, path;
        QVariant value;
        std::function<bool(StateContainer &)> holds;
    };
    // The cases share one container and their order matters: the last one expects the user name
    // "me" that the case before it wrote, which shows that writing one nested field leaves the
    // other alone.
    const QList<Case> cases = {
        {"appSetting", "autoLaunch", true, [](StateContainer &c) { return c.read(appSettingProvider).autoLaunch(); }},
        // QML numbers arrive as doubles.
        {"appSetting", "delayTestTimeout", 2000.0,
         [](StateContainer &c) { return c.read(appSettingProvider).delayTestTimeout() == 2000; }},
        {"patchClashConfig", "findProcessMode", "strict",
         [](StateContainer &c) {
             return c.read(patchClashConfigProvider).findProcessMode() == FindProcessMode::strict;
         }},
        {"patchClashConfig", "hosts", hosts,
         [](StateContainer &c) { return c.read(patchClashConfigProvider).hosts().size() == 1; }},
        // A nested field keeps its siblings.
        {"networkSetting", "authentication.username", "me",
         [](StateContainer &c) { return c.read(networkSettingProvider).authentication().username() == "me"; }},
        {"networkSetting", "authentication.enable", true,
         [](StateContainer &c) {
             const AuthenticationProps a = c.read(networkSettingProvider).authentication();
             return a.enable() && a.username() == "me";
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.cell + u' ' + c.path).toStdString());
        EXPECT_EQ(write(c.cell, c.path, c.value), QString());
        EXPECT_TRUE(c.holds(container));
    }
}

TEST_F(SettingsWriteTest, RefusesWhatDoesNotFitAndLeavesTheCell) {
    // A copy of the whole record, compared at the end, so a stray change to a field that no case
    // names would show too.
    const PatchClashConfig before = container.read(patchClashConfigProvider);
    struct Case {
        QString cell, path;
        QVariant value;
        QString error;
    };
    // Each case fails at another point: the cell's name, the field's name, a text given for a
    // bool, an unknown enum name, and a list given for a number. `error` is only a part of the
    // expected message, enough to show that it names the culprit.
    const QList<Case> cases = {
        {"noSuchSetting", "allowLan", true, "no settings cell named noSuchSetting"},
        {"patchClashConfig", "noSuchField", true, "PatchClashConfig has no field noSuchField"},
        {"patchClashConfig", "allowLan", "yes", "allowLan"},
        {"patchClashConfig", "findProcessMode", "sometimes", "sometimes"},
        {"patchClashConfig", "mixedPort", QVariantList{1, 2}, "mixedPort"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.cell + u' ' + c.path).toStdString());
        // The streamed write runs only when the expectation has failed, so a passing case writes
        // once.
        EXPECT_TRUE(write(c.cell, c.path, c.value).contains(c.error)) << write(c.cell, c.path, c.value).toStdString();
    }
    EXPECT_EQ(container.read(patchClashConfigProvider), before);
}

TEST_F(SettingsWriteTest, AManagedKeyIsWrittenOnlyOnceTakenOver) {
    // Managed but not yet in the app setting's ownedSettings: the write is refused with the key in
    // the message, and allowLan stays false.
    container.controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
    EXPECT_TRUE(write("patchClashConfig", "allowLan", true).contains("clash.allow-lan"));
    EXPECT_FALSE(container.read(patchClashConfigProvider).allowLan());
    // Taking a key over means listing it in ownedSettings. The key stays in the managed set, and
    // the same write as before now succeeds.
    container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.ownedSettings = SettingKeys{{QStringLiteral("clash.allow-lan")}}});
    });
    EXPECT_EQ(write("patchClashConfig", "allowLan", true), QString());
    EXPECT_TRUE(container.read(patchClashConfigProvider).allowLan());
}

// The key of each field comes from the key table, whichever namespace it
// is in; a field below a key's field, and a record above several, are
// held by those keys; a field no key stands for is written.
TEST(SettingsManagedKeys, TheKeyOfAWriteComesFromTheCellAndPath) {
    struct Case {
        QString cell, path;
        QVariant value;
        QString key; // empty: written
    };
    // Two fields may share one key, as interfaceNameMode and interfaceName do. "geoXUrl.mmdb" is
    // held by the key of the record around it, and writing the whole "tun" record is held by the
    // key of a field inside it, even though the map given sets only "stack".
    const QList<Case> cases = {
        {"patchClashConfig", "tun.enable", false, "clash.tun.enable"},
        {"patchClashConfig", "interfaceNameMode", "custom", "clash.interface-name"},
        {"patchClashConfig", "interfaceName", "eth0", "clash.interface-name"},
        {"patchClashConfig", "geoXUrl.mmdb", "http://127.0.0.1/a.mmdb", "clash.geox-url"},
        {"patchClashConfig", "tun", QVariantMap{{"stack", "gvisor"}}, "clash.tun.enable"},
        {"networkSetting", "authentication.username", "me", "clash.authentication"},
        {"themeSetting", "primaryColor", 4280391411.0, "view.app.color"},
        {"proxiesStyleSetting", "hideTimeoutProxies", true, "view.proxies.hidetimeout"},
        {"appSetting", "autoLaunch", true, "app.autoLaunch"},
        {"appSetting", "tabAnimation", "slide", "view.app.tabs"},
        {"appSetting", "sidebarExpanded", false, ""},
        {"patchClashConfig", "hosts", QVariantMap{{"a.lan", "10.0.0.1"}}, ""},
    };
    // All the keys are managed at once, before any case runs. A refusal that names the case's own
    // key therefore shows that the lookup chose it among all the others, not that it was the only
    // one locked.
    QList<QString> managed;
    for (const Case &c : cases) {
        if (!c.key.isEmpty())
            managed.append(c.key);
    }
    // This test uses no fixture, so it builds its own container, and it overrides the managed keys
    // as a whole because they span several namespaces.
    StateContainer container(
        std::vector<CellOverride>{currentProfileProvider.overrideWithValue(std::nullopt),
                                  managedSettingsProvider.overrideWithValue(SettingKeys(managed))});
    // Read before the writes, for the comparison at the end.
    const ThemeProps theme = container.read(themeSettingProvider);
    const bind::CommandEntry *write = bind::commandTable().find(u"settings.write");
    ASSERT_NE(write, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE((c.cell + u' ' + c.path).toStdString());
        QString error;
        // The try is inside the loop, so a refusal, the expected outcome for most cases, ends only
        // its own case.
        try {
            QCoro::Task<QVariant> task = write->run(container, QVariantList{c.cell, c.path, c.value});
            await(std::move(task));
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        if (c.key.isEmpty())
            EXPECT_EQ(error, QString());
        else
            EXPECT_TRUE(error.contains(c.key + QStringLiteral(" is managed"))) << error.toStdString();
    }
    // Nothing a key holds was written.
    EXPECT_EQ(container.read(patchClashConfigProvider).tun(), PatchClashConfig().tun());
    // The color case must have left the whole theme record as it was.
    EXPECT_EQ(container.read(themeSettingProvider), theme);
    EXPECT_FALSE(container.read(appSettingProvider).autoLaunch());
    // The opposite check to those above: no key stands for sidebarExpanded, so its case wrote
    // false.
    EXPECT_FALSE(container.read(appSettingProvider).sidebarExpanded());
}

// The ports form saves its ports at once: one update, one change heard; a
// refusal of any field (unknown, wrong kind, locked) writes none of them.
TEST_F(SettingsWriteTest, APatchWritesSeveralFieldsInOneUpdateOrNone) {
    // Counts what a listener hears. It is 1 after the first patch, so listening does not report
    // the current value and five fields come as a single change.
    int changes = 0;
    const CellSubscription heard =
        container.listen(patchClashConfigProvider, [&changes](const auto &, const auto &) { ++changes; });
    // The ports are doubles, as QML hands over numbers, and are read back below as whole numbers.
    const QVariantMap ports{
        {"mixedPort", 7891.0}, {"port", 7892.0}, {"socksPort", 7893.0}, {"redirPort", 7894.0}, {"tproxyPort", 7895.0}};
    EXPECT_EQ(run(u"settings.patch", {"patchClashConfig", ports}), QString());
    const PatchClashConfig written = container.read(patchClashConfigProvider);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QList<qint64>({written.mixedPort(), written.port(), written.socksPort(), written.redirPort(),
                             written.tproxyPort()}),
              QList<qint64>({7891, 7892, 7893, 7894, 7895}));

    // Locked only now, since the patch above had to write tproxyPort itself.
    container.controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.tproxy-port")}});
    struct Case {
        QVariantMap fields;
        QString error;
    };
    // Every case pairs a good mixedPort with one bad field. QVariantMap keeps its keys sorted and
    // "mixedPort" comes first in each, so a patch that wrote field by field would already have set
    // it to 1 before reaching the bad one.
    const QList<Case> refused = {
        {{{"mixedPort", 1.0}, {"noSuchPort", 2.0}}, "noSuchPort"},
        {{{"mixedPort", 1.0}, {"port", "eighty"}}, "port"},
        {{{"mixedPort", 1.0}, {"tproxyPort", 2.0}}, "clash.tproxy-port"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.error.toStdString());
        EXPECT_TRUE(run(u"settings.patch", {"patchClashConfig", c.fields}).contains(c.error));
    }
    EXPECT_TRUE(run(u"settings.patch", {"noSuchSetting", ports}).contains("no settings cell named noSuchSetting"));
    // mixedPort is still 7891, not 1, and the listener has heard nothing more: a refused patch
    // neither writes nor notifies.
    EXPECT_EQ(container.read(patchClashConfigProvider), written);
    EXPECT_EQ(changes, 1);
}

// A card's own switch writes past the lock the settings rows honour.
TEST_F(SettingsWriteTest, SetWritesAManagedFieldWithoutTakingItOver) {
    // The same lock that makes "settings.write" refuse allowLan; "settings.set" writes it all the
    // same.
    container.controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
    EXPECT_EQ(run(u"settings.set", {"patchClashConfig", "allowLan", true}), QString());
    EXPECT_TRUE(container.read(patchClashConfigProvider).allowLan());
    // The key is still locked afterwards, so this write did not count as taking the setting over.
    EXPECT_TRUE(container.read(settingLockedProvider(QStringLiteral("clash.allow-lan"))));
}

} // namespace
} // namespace veltrin::test

// The one write of the settings rows: "settings.write" through the command
// table, the settings action and the records' variant form, with the
// values as QML hands them over.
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

class SettingsWriteTest : public ::testing::Test {
protected:
    SettingsWriteTest()
        : container(std::vector<CellOverride>{currentProfileProvider.overrideWithValue(std::nullopt)}) {}

    // Runs settings.write; the failure's text, empty on success.
    QString write(const QString &cell, const QString &path, const QVariant &value, const QString &managedKey = {}) {
        const bind::CommandEntry *entry = bind::commandTable().find(u"settings.write");
        EXPECT_NE(entry, nullptr);
        try {
            QCoro::Task<QVariant> task = entry->run(container, QVariantList{cell, path, value, managedKey});
            await(std::move(task));
        } catch (const std::exception &error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    StateContainer container;
};

TEST_F(SettingsWriteTest, WritesAFieldFromItsViewForm) {
    const QVariantMap hosts{{QStringLiteral("router.lan"), QStringLiteral("192.168.1.1")}};
    struct Case {
        QString cell, path;
        QVariant value;
        std::function<bool(StateContainer &)> holds;
    };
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
    const PatchClashConfig before = container.read(patchClashConfigProvider);
    struct Case {
        QString cell, path;
        QVariant value;
        QString error;
    };
    const QList<Case> cases = {
        {"noSuchSetting", "allowLan", true, "no settings cell named noSuchSetting"},
        {"patchClashConfig", "noSuchField", true, "PatchClashConfig has no field noSuchField"},
        {"patchClashConfig", "allowLan", "yes", "allowLan"},
        {"patchClashConfig", "findProcessMode", "sometimes", "sometimes"},
        {"patchClashConfig", "mixedPort", QVariantList{1, 2}, "mixedPort"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.cell + u' ' + c.path).toStdString());
        EXPECT_TRUE(write(c.cell, c.path, c.value).contains(c.error)) << write(c.cell, c.path, c.value).toStdString();
    }
    EXPECT_EQ(container.read(patchClashConfigProvider), before);
}

TEST_F(SettingsWriteTest, AManagedKeyIsWrittenOnlyOnceTakenOver) {
    container.controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.allow-lan")}});
    EXPECT_TRUE(write("patchClashConfig", "allowLan", true, "clash.allow-lan").contains("clash.allow-lan"));
    EXPECT_FALSE(container.read(patchClashConfigProvider).allowLan());
    container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.ownedSettings = SettingKeys{{QStringLiteral("clash.allow-lan")}}});
    });
    EXPECT_EQ(write("patchClashConfig", "allowLan", true, "clash.allow-lan"), QString());
    EXPECT_TRUE(container.read(patchClashConfigProvider).allowLan());
}

} // namespace
} // namespace veltrin::test

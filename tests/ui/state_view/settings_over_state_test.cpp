// The generic settings list over the theme cell, as a user meets it: the
// texts and enabled states it shows, what a screen reader is given (every
// control with a role and a name) and how it looks, while the test sets the
// cells directly.
#include "orbelith/qml_plugins.h"
#include "state_view_fixture.h"
#include "tests/support/qt_print.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/settings_cells.h"

#include <algorithm>

namespace veltrin::test {
namespace {

const QByteArray kThemePage = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Bind
import Veltrin.Forms
Rectangle {
    width: 400; height: 200
    color: Theme.page
    SettingsList {
        width: parent.width
        rows: [
            SettingRow { cell: "themeSetting"; field: "themeMode"; labelKey: "themeMode"; kind: SettingRow.Options;
                         choices: [{ value: "system", labelKey: "system" }, { value: "light", labelKey: "light" },
                                   { value: "dark", labelKey: "dark" }] },
            SettingRow { cell: "themeSetting"; field: "pureBlack"; labelKey: "pureBlack"; shown: Theme.dark },
            SettingRow { cell: "patchClashConfig"; field: "allowLan"; labelKey: "allowLan"; managedKey: "clash.allow-lan" }
        ]
    }
}
)";

class SettingsOverState : public StateViewFixture {
protected:
    std::vector<CellOverride> seeds() const override {
        return {currentProfileProvider.overrideWithValue(std::nullopt),
                themeSettingProvider.overrideWithValue(
                    ThemeProps().copyWith({.primaryColor = 0xff4f7a3a, .themeMode = ThemeMode::dark}))};
    }
    // The control a screen reader finds as `name` in `role`, if any.
    std::optional<AccessibleNode> control(const QString &name, QAccessible::Role role) const {
        const QList<AccessibleNode> tree = accessibleTree();
        const auto it = std::find_if(tree.begin(), tree.end(),
                                     [&](const AccessibleNode &n) { return n.name == name && n.role == role; });
        return it == tree.end() ? std::nullopt : std::optional<AccessibleNode>(*it);
    }
    // The tree as text, for failure messages.
    QString treeText() const {
        QString out;
        for (const AccessibleNode &n : accessibleTree()) {
            out += QString(n.depth * 2, QLatin1Char(' ')) + roleName(n.role) + QStringLiteral(" '") + n.name +
                   (n.enabled ? QStringLiteral("'\n") : QStringLiteral("' (disabled)\n"));
        }
        return out;
    }
};

TEST_F(SettingsOverState, AScreenReaderFindsEveryControlByRoleAndName) {
    ASSERT_TRUE(load(kThemePage, QSize(400, 200)));
    ASSERT_TRUE(settles([&] { return theme->dark(); }));

    struct Expected {
        QString name;
        QAccessible::Role role;
        bool enabled;
    };
    const Expected expected[] = {
        {QStringLiteral("Appearance"), QAccessible::ComboBox, true},
        {QStringLiteral("Pure black"), QAccessible::CheckBox, true},
        {QStringLiteral("Allow LAN"), QAccessible::CheckBox, true},
    };
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        const auto node = control(e.name, e.role);
        ASSERT_TRUE(node) << treeText().toStdString();
        EXPECT_EQ(node->enabled, e.enabled);
    }
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
    ASSERT_TRUE(itemNamed("options"));
    EXPECT_EQ(itemNamed("options")->property("displayText").toString(), QStringLiteral("Dark"));
    EXPECT_EQ(textOf("label"), QStringLiteral("Appearance"));

    // Cells set from outside: the provider locks a row (dimmed, disabled
    // for a screen reader too), the theme turns light (the dark-only row
    // leaves the tree).
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.allow-lan")}});
    EXPECT_TRUE(settles([&] {
        const auto node = control(QStringLiteral("Allow LAN"), QAccessible::CheckBox);
        return node && !node->enabled;
    })) << treeText().toStdString();
    // The locked row is still reachable: one button to take it over.
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
    const auto takeOver = control(QStringLiteral("Allow LAN"), QAccessible::Button);
    ASSERT_TRUE(takeOver) << treeText().toStdString();
    EXPECT_TRUE(takeOver->enabled);
    container->controller(themeSettingProvider)->update([](const ThemeProps &p) {
        return p.copyWith({.themeMode = ThemeMode::light});
    });
    EXPECT_TRUE(settles([&] { return !control(QStringLiteral("Pure black"), QAccessible::CheckBox); }))
        << treeText().toStdString();
}

TEST_F(SettingsOverState, LooksAsTheThemeCellSays) {
    ASSERT_TRUE(load(kThemePage, QSize(400, 200)));
    if (harness->softwareRendering()) {
        GTEST_SKIP() << "no display: the software scene graph draws no controls' shapes as the product does";
    }
    ASSERT_TRUE(settles([&] { return theme->dark(); }));
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.allow-lan")}});
    ASSERT_TRUE(settles([&] {
        const auto node = control(QStringLiteral("Allow LAN"), QAccessible::CheckBox);
        return node && !node->enabled;
    }));
    EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("settings_over_theme_dark"), 8));
}

} // namespace
} // namespace veltrin::test

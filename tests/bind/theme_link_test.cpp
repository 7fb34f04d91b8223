// The theme object on the state: the theme settings cell reaches Theme.
#include "veltrin/bind/theme_link.h"
#include "veltrin/state/settings_cells.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

ThemeProps linkThemeProps(ThemeMode mode, qint64 seed) {
    return ThemeProps().copyWith({.primaryColor = seed, .themeMode = mode});
}

TEST(Theme, FollowsTheThemeSettingsCell) {
    StateContainer container;
    Theme theme(nullptr);
    ThemeSettingsLink link(container, &theme);
    container.controller(themeSettingProvider)->setState(linkThemeProps(ThemeMode::dark, 0xffff383c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme.dark(); }, 2000));
    EXPECT_EQ(theme.scheme(), color::seededColorScheme(0xffff383c, true, ColorStyle::vivid));
    container.controller(themeSettingProvider)->update([](const ThemeProps &p) {
        return p.copyWith({.themeMode = ThemeMode::light, .colorStyle = ColorStyle::soft});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !theme.dark(); }, 2000));
    EXPECT_EQ(theme.scheme(), color::seededColorScheme(0xffff383c, false, ColorStyle::soft));
}

} // namespace

// The theme object on the state: the theme settings cell reaches Theme.
#include "veltrin/bind/theme_link.h"
#include "veltrin/state/settings_cells.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Only the seed and the mode are set over the default ThemeProps. The first scheme expected below
// therefore rests on the default style being vivid.
ThemeProps linkThemeProps(ThemeMode mode, qint64 seed) {
    return ThemeProps().copyWith({.primaryColor = seed, .themeMode = mode});
}

TEST(Theme, FollowsTheThemeSettingsCell) {
    StateContainer container;
    Theme theme(nullptr);
    // Declared after the container and the theme it is given, so it is destroyed before either of
    // them.
    ThemeSettingsLink link(container, &theme);
    container.controller(themeSettingProvider)->setState(linkThemeProps(ThemeMode::dark, 0xffff383c));
    // The test turns the event loop until the theme has followed, and gives up after two seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme.dark(); }, 2000));
    EXPECT_EQ(theme.scheme(), color::seededColorScheme(0xffff383c, true, ColorStyle::vivid));
    // Mode and style are replaced and the seed is kept, so the second scheme is built from the
    // same 0xffff383c.
    container.controller(themeSettingProvider)->update([](const ThemeProps &p) {
        return p.copyWith({.themeMode = ThemeMode::light, .colorStyle = ColorStyle::soft});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !theme.dark(); }, 2000));
    EXPECT_EQ(theme.scheme(), color::seededColorScheme(0xffff383c, false, ColorStyle::soft));
}

// The language setting leads the locales: the CJK fallbacks follow it and
// what was measured in the old language is dropped.
TEST(Theme, FollowsTheLanguageSetting) {
    StateContainer container;
    Theme theme(nullptr);
    theme.setAnimationsAllowed(false);
    ThemeSettingsLink link(container, &theme);
    container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.locale = QStringLiteral("ko")});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme.locales().value(0) == QStringLiteral("ko"); }, 2000));
    // mid(0, 1) gives an empty list when there are no fallbacks, so a missing font fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(theme.appTheme().text[TextRole::bodyLarge].fallback.mid(0, 1),
              QStringList{QStringLiteral("Noto Sans CJK KR")});
    // Taken once Korean is in force, so the growth checked below is counted from there and not
    // from the start.
    const int generation = theme.measure()->generation();
    container.controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.locale = QStringLiteral("zh_Hant_TW")});
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return theme.locales().value(0) == QStringLiteral("zh_Hant_TW"); }, 2000));
    EXPECT_EQ(theme.appTheme().text[TextRole::bodyLarge].fallback.value(0), QStringLiteral("Noto Sans CJK TC"));
    EXPECT_GT(theme.measure()->generation(), generation);
    // With no language set, the locales passed in come back unchanged.
    EXPECT_EQ(themeLocales(std::nullopt, {QStringLiteral("en-US")}), QStringList{QStringLiteral("en-US")});
}

} // namespace

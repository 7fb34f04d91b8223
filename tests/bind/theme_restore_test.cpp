// The stored settings record's theme part reaches the theme cell at start.
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/bind/theme_link.h"
#include "veltrin/cells/microtask.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/settings/config.h"
#include "veltrin/state/settings_cells.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {
// The base set-up runs first and the base tear-down last, so the preferences store is installed
// and reset while the temporary home is in force.
class ThemeRestoreTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        resetPreferencesForTesting();
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
    }
    void TearDown() override {
        // Microtasks left over from the test run before the preferences are reset, so they do not
        // spill into the next test.
        drainMicrotasks();
        resetPreferencesForTesting();
        TempHomeTest::TearDown();
    }
};
} // namespace

TEST_F(ThemeRestoreTest, StoredThemeReachesTheThemeObject) {
    const Config stored = Config().copyWith({.themeProps = ThemeProps().copyWith({.primaryColor = 0xffff383c,
                                                                                  .themeMode = ThemeMode::dark,
                                                                                  .colorStyle = ColorStyle::tinted,
                                                                                  .pureBlack = true})});
    // The save is awaited and its result checked, so the restore below reads a finished record.
    ASSERT_TRUE(test::await(preferences().saveConfig(stored.toJson())));

    StateContainer container;
    Theme theme(nullptr);
    // The link is in place before the restore, so the stored theme has to arrive as a change of
    // the cell.
    ThemeSettingsLink link(container, &theme);
    test::await(restoreThemeSetting(container));
    ASSERT_TRUE(test::spinUntil([&] { return theme.dark(); }));
    // Seed, mode, style and pure black all enter this expected value, so losing one stored field
    // shows here.
    EXPECT_EQ(theme.scheme(), color::toPureBlack(color::seededColorScheme(0xffff383c, true, ColorStyle::tinted), true));
}

TEST_F(ThemeRestoreTest, NothingStoredLeavesTheCellAlone) {
    StateContainer container;
    // Read from the same container before the restore, so the test need not know the default
    // theme.
    const ThemeProps before = container.read(themeSettingProvider);
    test::await(restoreThemeSetting(container));
    EXPECT_EQ(container.read(themeSettingProvider), before);
}

// The theme object: settings to scheme, the announced two-step change and
// the window cross-fade (its link to the settings cell: tests/bind).
#include "tests/support/view/view_harness.h"
#include "veltrin/ui/scope.h"
#include "veltrin/ui/theme.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using color::Role;

namespace {

// The seed is 64 bits wide because an opaque ARGB value such as 0xff03a9f4 does not fit into a
// signed 32-bit integer.
ThemeProps themeProps(ThemeMode mode, qint64 seed = 0xff03a9f4, bool pureBlack = false) {
    return ThemeProps().copyWith({.primaryColor = seed, .themeMode = mode, .pureBlack = pureBlack});
}

// True if each colour channel of v lies between those of a and b, which may come in either order.
// The slack widens both ends for rounding: with channel values 250 and 20 and slack 2, 18 to 252
// passes.
bool between(QRgb v, QRgb a, QRgb b, int slack) {
    const auto inside = [slack](int x, int p, int q) {
        return x >= std::min(p, q) - slack && x <= std::max(p, q) + slack;
    };
    return inside(qRed(v), qRed(a), qRed(b)) && inside(qGreen(v), qGreen(a), qGreen(b)) &&
           inside(qBlue(v), qBlue(a), qBlue(b));
}

} // namespace

// Follows the settings through light, system, pure black and no seed on one theme object, so each
// step also checks that the previous one left nothing behind.
TEST(Theme, SettingsGiveTheSchemeOfTheirBrightness) {
    Theme theme(nullptr);
    theme.setProps(themeProps(ThemeMode::light));
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.scheme(), color::seededColorScheme(0xff03a9f4, false, ColorStyle::vivid));
    // The page colour swaps roles with the brightness: surfaceContainer in light, surface in dark.
    EXPECT_EQ(theme.page(), theme.scheme().color(Role::surfaceContainer));

    theme.setProps(themeProps(ThemeMode::system));
    // The platform's preference counts here because the mode was set to system just before.
    theme.setSystemDark(true);
    EXPECT_TRUE(theme.dark());
    EXPECT_EQ(theme.page(), theme.scheme().color(Role::surface));
    EXPECT_EQ(theme.surfaceColor(SurfaceScope::Card), theme.scheme().color(Role::surfaceContainer));
    // The second argument asks for the elevated look, where the page has the colour of an ordinary
    // card.
    EXPECT_EQ(theme.surfaceColor(SurfaceScope::Page, true), theme.scheme().color(Role::surfaceContainer));

    theme.setProps(themeProps(ThemeMode::dark, 0xff03a9f4, true));
    EXPECT_EQ(theme.surface(), QColor(Qt::black));
    EXPECT_EQ(theme.role(QStringLiteral("surfaceContainerLowest")), QColor(Qt::black));
    // An unknown role name gives transparent instead of failing.
    EXPECT_EQ(theme.role(QStringLiteral("noSuchRole")), QColor(Qt::transparent));

    // No seed: the platform's accent.
    theme.setProps(ThemeProps().copyWith({.primaryColor = std::nullopt, .themeMode = ThemeMode::light}));
    // The accent arrives after the settings, so the scheme must be rebuilt when it changes and not
    // just when settings are applied.
    theme.setSystemAccent(0xff34c759);
    EXPECT_EQ(theme.scheme(), color::seededColorScheme(0xff34c759, false, ColorStyle::vivid));
}

TEST(Theme, AnnouncesAChangeBeforeApplyingIt) {
    Theme theme(nullptr);
    QSignalSpy about(&theme, &Theme::aboutToChange);
    QSignalSpy changed(&theme, &Theme::changed);
    // Starts as true, the opposite of what is expected, so a handler that did not run cannot pass
    // the check.
    bool darkWhenAnnounced = true;
    QObject::connect(&theme, &Theme::aboutToChange, [&] { darkWhenAnnounced = theme.dark(); });
    theme.setProps(themeProps(ThemeMode::light));
    // Later counts are compared with this one, since the first setProps may itself have announced
    // a change.
    const int aboutBefore = about.count();
    theme.setProps(themeProps(ThemeMode::light));
    EXPECT_EQ(about.count(), aboutBefore) << "an equal theme announces nothing";

    const int changedBefore = changed.count();
    theme.setProps(themeProps(ThemeMode::dark));
    EXPECT_EQ(about.count(), aboutBefore + 1);
    EXPECT_FALSE(darkWhenAnnounced) << "announced while the old look is still in place";
    // One setting change gives one changed signal, even though it passes through two steps.
    EXPECT_EQ(changed.count(), changedBefore + 1);
    EXPECT_TRUE(theme.dark());

    // With animations off nothing is announced; the change is immediate.
    theme.setAnimationsAllowed(false);
    theme.setProps(themeProps(ThemeMode::light));
    // The count is the same as after the previous change, yet the theme is light again on the next
    // line.
    EXPECT_EQ(about.count(), aboutBefore + 1);
    EXPECT_FALSE(theme.dark());
}

// The item captures the old look, lets the theme switch, then fades from the captured picture to
// the live content. The state checks run in any case; the pixel checks need a renderer that draws
// shader effects.
TEST(ThemeCrossFade, FadesFromTheOldLookToTheNew) {
    Theme theme(nullptr);
    theme.setProps(themeProps(ThemeMode::light));
    Theme::install(&theme);
    test::ViewHarness harness(QSize(100, 100));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
ThemeCrossFade {
    width: 100; height: 100
    duration: 600
    Rectangle { anchors.fill: parent; color: Theme.page }
}
)");
    ASSERT_TRUE(root);
    // Saved before the change, because page() returns the new colour once the theme has switched.
    const QRgb oldPage = theme.page().rgb();
    const bool picture = !harness.softwareRendering();
    if (picture) {
        EXPECT_EQ(harness.grab().pixel(50, 50), oldPage);
    }
    theme.setProps(themeProps(ThemeMode::dark));
    // The new look waits for the frame that captures the old one.
    EXPECT_FALSE(theme.dark());
    // Fading starts after the capture, so by then the theme must have switched, as the next line
    // checks.
    ASSERT_TRUE(harness.waitFor([&] { return root->property("fading").toBool(); }));
    EXPECT_TRUE(theme.dark());
    const QRgb newPage = theme.page().rgb();
    if (picture) {
        // The old look is on screen at first, then a blend.
        const QRgb first = harness.grab().pixel(50, 50);
        EXPECT_TRUE(between(first, oldPage, newPage, 2));
        // Still nearer to the old look than to the new. With red going from 230 to 20, for
        // example, the distance is 210, and the first frame must be more than 105 away from 20.
        EXPECT_GT(std::abs(qRed(first) - qRed(newPage)), std::abs(qRed(oldPage) - qRed(newPage)) / 2);
    }
    ASSERT_TRUE(harness.waitFor([&] { return !root->property("fading").toBool(); }));
    if (picture) {
        // After the fade the pixel must match exactly, with no trace of the old picture left.
        EXPECT_EQ(harness.grab().pixel(50, 50), newPage);
    }
    Theme::install(nullptr);
}

// Reverses the theme in mid-fade. The second fade has to begin with what was on screen, or the
// picture would jump.
TEST(ThemeCrossFade, ASecondChangeFadesFromTheBlendedFrame) {
    Theme theme(nullptr);
    theme.setProps(themeProps(ThemeMode::light));
    Theme::install(&theme);
    test::ViewHarness harness(QSize(100, 100));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
ThemeCrossFade {
    width: 100; height: 100
    duration: 3000
    Rectangle { anchors.fill: parent; color: Theme.page }
}
)");
    ASSERT_TRUE(root);
    if (harness.softwareRendering()) {
        // GTEST_SKIP returns from the test at once, so the theme is uninstalled first.
        Theme::install(nullptr);
        GTEST_SKIP() << "no display: the software scene graph draws no shader effects";
    }
    const QRgb light = theme.page().rgb();
    theme.setProps(themeProps(ThemeMode::dark));
    ASSERT_TRUE(harness.waitFor([&] { return root->property("fading").toBool(); }));
    // Read after fading has begun, when the theme is already dark.
    const QRgb dark = theme.page().rgb();
    // Well into the fade: the frame is a blend of the two looks.
    const auto share = [&](QRgb p) { return double(qRed(p) - qRed(dark)) / double(qRed(light) - qRed(dark)); };
    // Polls with a new frame each time until the blend is clearly away from both ends; near an
    // end, a jump would be too small to notice.
    ASSERT_TRUE(harness.waitFor([&] {
        const double s = share(harness.grab().pixel(50, 50));
        return s > 0.2 && s < 0.8;
    }));
    const double before = share(harness.grab().pixel(50, 50));
    // Back to light: the new fade starts from that blend, not from the dark
    // content under it.
    theme.setProps(themeProps(ThemeMode::light));
    // The theme turns light once the blended frame has been captured, so the next grab shows the
    // start of the second fade.
    ASSERT_TRUE(harness.waitFor([&] { return !theme.dark(); }));
    const double after = share(harness.grab().pixel(50, 50));
    // The tolerance allows for the time that passes between the two grabs, as the fades keep
    // running.
    EXPECT_NEAR(after, before, 0.15);
    Theme::install(nullptr);
}

// A captured picture of the old size no longer fits the item, so a resize ends the fade. The 5000
// duration keeps it from ending by itself first.
TEST(ThemeCrossFade, AResizeDuringTheFadeShowsTheNewLookAtOnce) {
    Theme theme(nullptr);
    theme.setProps(themeProps(ThemeMode::light));
    Theme::install(&theme);
    test::ViewHarness harness(QSize(100, 100));
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Ui
ThemeCrossFade {
    width: 100; height: 100
    duration: 5000
    Rectangle { anchors.fill: parent; color: Theme.page }
}
)");
    ASSERT_TRUE(root);
    theme.setProps(themeProps(ThemeMode::dark));
    ASSERT_TRUE(harness.waitFor([&] { return root->property("fading").toBool(); }));
    root->setWidth(90);
    // Read without waiting: the fade must end within the width change itself.
    EXPECT_FALSE(root->property("fading").toBool());
    Theme::install(nullptr);
}

// The portal's colour scheme preference has three states: 1 is dark, 2 is light, 0 is no
// preference. A value outside these counts as no preference too.
TEST(DesktopAppearance, PortalValues) {
    EXPECT_EQ(DesktopAppearance::fromPortalValue(1), std::optional<bool>(true));
    EXPECT_EQ(DesktopAppearance::fromPortalValue(2), std::optional<bool>(false));
    EXPECT_EQ(DesktopAppearance::fromPortalValue(0), std::nullopt);
    EXPECT_EQ(DesktopAppearance::fromPortalValue(7), std::nullopt);
    // Without a session bus (as here) there is no answer, and no failure.
    DesktopAppearance appearance;
    // Runs the event loop briefly, so a reply or an error that arrives late is handled before the
    // check.
    QTest::qWait(20);
    // With a session bus the answer depends on the desktop, so the result is checked only where no
    // bus address is set.
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")) {
        EXPECT_EQ(appearance.prefersDark(), std::nullopt);
    }
}

// The colour-scheme cells: which seed a scheme is built from, and the
// cache of the schemes used last.
#include "veltrin/bind/color_scheme_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::color;

namespace {

// Runs several rounds, so that work posted while one round is handled gets its turn in a later
// one.
void flush() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(ColorSchemeCells, TheSeedComesFromTheRequestTheSettingsOrTheSystem) {
    StateContainer container;
    // Holding the subscription keeps the theme cell listened to for the whole test; the callback
    // has nothing to do.
    auto settings = container.listen(themeSettingProvider, [](const auto &, const auto &) {});
    auto theme = container.controller(themeSettingProvider);
    auto dynamic = container.controller(dynamicColorProvider);
    theme->setState(ThemeProps().copyWith({.primaryColor = std::nullopt}));
    // All five colours differ, so the resulting scheme tells which source its seed came from.
    const Argb accent = 0xFF03A9F4, darkSeed = 0xFF6750A4, lightSeed = 0xFF386A20, primary = 0xFFB3261E,
               given = 0xFF00696B;
    const struct {
        const char *what;
        std::optional<qint64> primaryColor;
        // The initialisers below give the accent, the dark seed and the light seed, in that order.
        DynamicColorSeeds seeds;
        ColorSchemeRequest request;
        Argb seed;
    } cases[] = {
        {"no seed anywhere: the accent", std::nullopt, {}, {Brightness::dark}, accent},
        {"the dynamic seed of the brightness",
         std::nullopt,
         {accent, darkSeed, lightSeed},
         {Brightness::light},
         lightSeed},
        {"dark without a dark seed: the accent",
         std::nullopt,
         {accent, std::nullopt, lightSeed},
         {Brightness::dark},
         accent},
        {"the settings' colour", primary, {accent, darkSeed, lightSeed}, {Brightness::dark}, primary},
        {"the given seed", primary, {}, {Brightness::dark, given}, given},
    };
    // The cases step through the precedence: the request's seed, then the settings' colour, then
    // the dynamic seed of the asked brightness, then the accent. A missing dark seed falls to the
    // accent, not to the light seed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A nullopt is stored as "no colour", so a case does not inherit the colour of the one
        // before it.
        theme->update([&](const ThemeProps &p) { return p.copyWith({.primaryColor = c.primaryColor}); });
        dynamic->setValue(c.seeds);
        flush();
        const ColorScheme scheme = container.read(genColorSchemeProvider(c.request));
        EXPECT_EQ(scheme, seededColorScheme(c.seed, c.request.brightness == Brightness::dark, ColorStyle::vivid));
    }

    // The pure-black flag: the request's, else the settings'.
    theme->update([](const ThemeProps &p) { return p.copyWith({.pureBlack = true}); });
    flush();
    const ColorScheme black = container.read(genColorSchemeProvider({Brightness::dark}));
    // The last case left primary in the settings and this request gives no seed, so the expected
    // scheme is built from primary.
    EXPECT_EQ(black, toPureBlack(seededColorScheme(primary, true, ColorStyle::vivid), true));
    // An explicit false in the request wins over the settings' true.
    EXPECT_NE(container.read(genColorSchemeProvider({Brightness::dark, std::nullopt, false})), black);
}

TEST(ColorSchemeCells, TheCacheKeepsTheSixtyFourUsedLast) {
    auto key = [](int i) {
        // Gives each index its own opaque seed: key(1) has 0xFF010203, and even key(64) adds just
        // 0x4080C0, which leaves the alpha byte alone.
        return ColorSchemeKey({.seed = Argb(0xFF000000 + i * 0x010203), .brightness = Brightness::light});
    };
    // Sixty-four new keys push out whatever the cache held before, so the size is exact and key(0)
    // is the oldest.
    for (int i = 0; i < 64; ++i)
        cachedColorScheme(key(i));
    ASSERT_EQ(cachedColorSchemeKeys().size(), 64);
    EXPECT_EQ(cachedColorSchemeKeys().first(), key(0));
    // Asking again moves a key to the most recent place.
    const ColorScheme again = cachedColorScheme(key(0));
    EXPECT_EQ(again, seededColorScheme(key(0).seed, false));
    EXPECT_EQ(cachedColorSchemeKeys().last(), key(0));
    EXPECT_EQ(cachedColorSchemeKeys().first(), key(1));
    // The 65th evicts the least recently used.
    cachedColorScheme(key(64));
    EXPECT_EQ(cachedColorSchemeKeys().size(), 64);
    // key(0) was asked for again and moved to the end, so key(1) is the one to go.
    EXPECT_FALSE(cachedColorSchemeKeys().contains(key(1)));
    EXPECT_TRUE(cachedColorSchemeKeys().contains(key(0)));
}

} // namespace

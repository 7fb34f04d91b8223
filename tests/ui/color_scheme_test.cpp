// The colour model against the reference table (tests/ui/fixtures, made by
// generate-color-schemes.mjs from the reference implementation), and the
// application's own colour rules.
#include "tests/support/json_text.h"
#include "tests/support/test_paths.h"
#include "veltrin/common/json.h"
#include "veltrin/ui/color_scheme.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::color;

namespace {

// Parses the table on first use and keeps it for the run. If the file is missing the initialiser
// throws, the static stays uninitialised, and the next test that calls this tries again and fails
// too.
const Json &colorFixture() {
    static const Json table = [] {
        QFile file(veltrin::test::testPath(ORBELITH_UI_FIXTURES "/color-schemes.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("color-schemes.json missing");
        }
        return veltrin::test::parse(file.readAll());
    }();
    return table;
}

// Text that does not start as a hex number makes std::stoul throw, so a malformed seed ends the
// test instead of turning into colour 0.
Argb argbOfHex(const std::string &text) { return Argb(std::stoul(text, nullptr, 16)); }

// Padded to eight digits, since a plain conversion would lose leading zeros: 0x00abcdef gives
// "00ABCDEF".
QString hex8(Argb argb) { return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper(); }

// A name not listed here gives nullopt, which stops the dynamic test, so a variant added to the
// table must be added here as well.
std::optional<Variant> variantNamed(const std::string &name) {
    if (name == "content")
        return Variant::content;
    if (name == "tonalSpot")
        return Variant::tonalSpot;
    if (name == "monochrome")
        return Variant::monochrome;
    return std::nullopt;
}

// Compares every role of one table entry; returns the number compared.
int expectRoles(const Json &entry, const std::function<std::optional<Argb>(Role)> &actual, const QString &label) {
    int compared = 0;
    for (auto it = entry["roles"].begin(); it != entry["roles"].end(); ++it) {
        const auto role = roleFromName(QString::fromStdString(it.key()));
        EXPECT_TRUE(role.has_value()) << it.key();
        if (!role)
            continue;
        // The caller supplies the lookup, so schemes that compute every role and schemes that can
        // leave roles unset share this loop.
        const auto got = actual(*role);
        EXPECT_TRUE(got.has_value()) << label.toStdString() << " " << it.key() << " unset";
        if (got) {
            EXPECT_EQ(hex8(*got), QString::fromStdString(it.value().get<std::string>()))
                << label.toStdString() << " " << it.key();
        }
        // Unset and differing roles count too; only unknown names do not. The total shows whether
        // the table lists as many roles as expected, and the checks above show whether their
        // colours match.
        ++compared;
    }
    return compared;
}

} // namespace

TEST(ColorModel, DynamicSchemesEqualTheReferenceTable) {
    int schemes = 0;
    for (const auto &entry : colorFixture()["schemes"]) {
        if (entry["kind"] != "dynamic")
            continue;
        const Argb seed = argbOfHex(entry["seed"].get<std::string>());
        const auto variant = variantNamed(entry["variant"].get<std::string>());
        ASSERT_TRUE(variant.has_value());
        const bool dark = entry["dark"].get<bool>();
        const DynamicScheme scheme(Hct(seed), *variant, dark);
        const QString label = QStringLiteral("%1 %2 %3")
                                  .arg(hex8(seed), QString::fromStdString(entry["variant"].get<std::string>()),
                                       dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_EQ(expectRoles(
                      entry, [&](Role r) { return std::optional<Argb>(scheme.argb(r)); }, label),
                  kRoleCount);
        ++schemes;
    }
    // Without a minimum of 60 entries, an empty or shortened table would pass with little or
    // nothing compared.
    EXPECT_GE(schemes, 3 * 2 * 10);
}

TEST(ColorModel, SeededSchemesEqualTheReferenceTableForEveryStyle) {
    int schemes = 0;
    for (const auto &entry : colorFixture()["schemes"]) {
        if (entry["kind"] != "seeded")
            continue;
        const Argb seed = argbOfHex(entry["seed"].get<std::string>());
        const auto style = enumFromName<ColorStyle>(QString::fromStdString(entry["style"].get<std::string>()));
        ASSERT_TRUE(style.has_value());
        const bool dark = entry["dark"].get<bool>();
        const ColorScheme scheme = seededColorScheme(seed, dark, *style);
        const QString label = QStringLiteral("%1 %2 %3")
                                  .arg(hex8(seed), QString::fromStdString(entry["style"].get<std::string>()),
                                       dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // 46 roles: background, onBackground and surfaceVariant stay unset.
        EXPECT_EQ(expectRoles(
                      entry, [&](Role r) { return scheme.raw(r); }, label),
                  kRoleCount - 3);
        // expectRoles looks up only the roles that the table names, so a role wrongly set in the
        // scheme would go unnoticed without these checks.
        EXPECT_FALSE(scheme.has(Role::background));
        EXPECT_FALSE(scheme.has(Role::surfaceVariant));
        ++schemes;
    }
    EXPECT_GE(schemes, 4 * 2 * 10);
}

TEST(SeededScheme, SeedAsPrimaryAndItsTones) {
    // A seed of tone 50 stays the exact primary in light, white on it.
    const Argb mid = Hct::from(250, 40, 50).argb();
    // The colour has been rounded to 8 bits per channel, so its tone is measured again before the
    // test relies on it. The 0.6 allowed below covers the same rounding.
    ASSERT_NEAR(Hct(mid).tone(), 50, 0.5);
    const ColorScheme light = seededColorScheme(mid, false, ColorStyle::vivid);
    EXPECT_EQ(light.get(Role::primary), mid);
    EXPECT_EQ(light.get(Role::onPrimary), 0xffffffffu);
    EXPECT_NEAR(toneOf(seededColorScheme(mid, true, ColorStyle::vivid).get(Role::primary)), Hct(mid).tone() + 3, 0.6);

    // Seeds too dark or too pale are brought to the nearest limit. In light, tone 10 rises to 35
    // and tone 95 falls to 60; in dark the limits are 50 and 75. The middle seed lies within both
    // ranges, so it keeps its tone in light and gains 3 in dark, about 53.
    const Argb dark = Hct::from(250, 30, 10).argb();
    EXPECT_NEAR(toneOf(seededColorScheme(dark, false).get(Role::primary)), 35, 0.6);
    EXPECT_NEAR(toneOf(seededColorScheme(dark, true).get(Role::primary)), 50, 0.6);
    const Argb pale = Hct::from(250, 10, 95).argb();
    const ColorScheme paleLight = seededColorScheme(pale, false);
    EXPECT_NEAR(toneOf(paleLight.get(Role::primary)), 60, 0.6);
    EXPECT_EQ(paleLight.get(Role::onPrimary), 0xffffffffu);
    const ColorScheme paleDark = seededColorScheme(pale, true);
    EXPECT_NEAR(toneOf(paleDark.get(Role::primary)), 75, 0.6);
    // At tone 75 the primary is light enough to need dark content, taken from the seed's own
    // palette; at tone 60 in light it still carries white.
    EXPECT_EQ(paleDark.get(Role::onPrimary), TonalPalette::of(Hct(pale)).tone(10));

    // soft and monochrome take the variant's own primary.
    EXPECT_EQ(seededColorScheme(mid, false, ColorStyle::soft).get(Role::primary),
              DynamicScheme(Hct(mid), Variant::tonalSpot, false).argb(Role::primary));
}

TEST(SeededScheme, ChromaCapsAndTint) {
    const Argb vividSeed = Hct::from(30, 80, 50).argb();
    const ColorScheme scheme = seededColorScheme(vividSeed, false);
    // The seed asks for a chroma of 80, so a container that simply followed it would exceed this
    // bound.
    EXPECT_LE(Hct(scheme.get(Role::primaryContainer)).chroma(), 48.5);
    const ColorScheme grey = seededColorScheme(0xff808080u, false);
    // CAM16 reads sRGB grey with a chroma of about 2: the container stays
    // as grey as its seed.
    EXPECT_LT(Hct(grey.get(Role::primaryContainer)).chroma(), Hct(0xff808080u).chroma() + 0.5);
    // tinted: every neutral surface at seed chroma / 6 (at most 10).
    const ColorScheme tinted = seededColorScheme(vividSeed, true, ColorStyle::tinted);
    for (Role role : {Role::surface, Role::surfaceContainer, Role::surfaceContainerHighest}) {
        // The limit of 10 takes over once the seed's chroma passes 60: at 80 a sixth would be
        // 13.3, and 10 is expected instead.
        EXPECT_NEAR(Hct(tinted.get(role)).chroma(), std::min(Hct(vividSeed).chroma() / 6, 10.0), 1.5);
    }
}

TEST(ColorUtilities, HexOpacityDelayAndScrims) {
    EXPECT_EQ(hexOf(0xff4caf50u), QStringLiteral("#4CAF50"));
    // The alpha byte is left out of the text.
    EXPECT_EQ(hexOf(0x80ff0000u), QStringLiteral("#FF0000"));
    // The new opacity replaces the old alpha instead of multiplying it: 0.5 of 255 rounds to 128,
    // or 0x80, whatever the 0x40 was.
    EXPECT_EQ(withOpacity(0x40123456u, 0.5), 0x80123456u);
    const ColorScheme light = seededColorScheme(0xff03a9f4u, false);
    EXPECT_EQ(delayColor(light, std::nullopt), std::nullopt);
    // 599 and 600 stand on either side of the step from success to warning. A negative delay takes
    // the error colour, and a missing one has no colour.
    EXPECT_EQ(delayColor(light, 599), success(light));
    EXPECT_EQ(delayColor(light, 600), warning(light));
    EXPECT_EQ(delayColor(light, -1), light.get(Role::error));
    EXPECT_EQ(success(light), TonalPalette::of(Hct(0xff4caf50u)).tone(40));
    EXPECT_EQ(destructive(light), 0xffff383cu);
    // Alpha out of 255: 51 is an opacity of 0.2, and 82 is 0.32 rounded up from 81.6.
    EXPECT_EQ(qAlpha(alertScrim(light)), 51);
    EXPECT_EQ(qAlpha(modalScrim(light)), 82);
    const Argb shifted = shiftTone(0xff03a9f4u, 10);
    EXPECT_NEAR(toneOf(shifted), toneOf(0xff03a9f4u) + 10, 0.6);
}

TEST(SurfaceLevels, ColoursRaisingAndElevation) {
    const ColorScheme light = seededColorScheme(0xff03a9f4u, false);
    EXPECT_EQ(surfaceColorOf(SurfaceLevel::page, light), surfaceColorOf(SurfaceLevel::block, light));
    EXPECT_EQ(surfaceColorOf(SurfaceLevel::card, light), light.get(Role::surfaceBright));
    EXPECT_EQ(raisedSurfaceLevel(SurfaceLevel::page), SurfaceLevel::card);
    // An inset stays an inset when raised, while a page becomes a card.
    EXPECT_EQ(raisedSurfaceLevel(SurfaceLevel::inset), SurfaceLevel::inset);
    // Elevation changes nothing in a light scheme; only the dark one below moves its surfaces.
    EXPECT_EQ(elevated(light), light);
    EXPECT_EQ(chromeSurface(light), light.get(Role::surfaceContainerHighest));

    const ColorScheme dark = seededColorScheme(0xff03a9f4u, true);
    const ColorScheme up = elevated(dark);
    // Each dark surface takes the colour of the next container step. The highest has no step above
    // it, so it is only required to become lighter.
    EXPECT_EQ(up.get(Role::surface), dark.get(Role::surfaceContainer));
    EXPECT_EQ(up.get(Role::surfaceContainer), dark.get(Role::surfaceContainerHigh));
    EXPECT_EQ(up.get(Role::surfaceContainerHigh), dark.get(Role::surfaceContainerHighest));
    EXPECT_GT(toneOf(up.get(Role::surfaceContainerHighest)), toneOf(dark.get(Role::surfaceContainerHighest)));
    EXPECT_EQ(chromeSurface(dark), dark.get(Role::surfaceContainerLow));
}

TEST(PureBlack, DropsTheBaseAndKeepsTheSteps) {
    const ColorScheme light = seededColorScheme(0xff03a9f4u, false);
    // Black needs both a dark scheme and the flag; with either one lacking, the scheme comes back
    // equal.
    EXPECT_EQ(toPureBlack(light, true), light);
    const ColorScheme dark = seededColorScheme(0xff03a9f4u, true);
    EXPECT_EQ(toPureBlack(dark, false), dark);
    const ColorScheme black = toPureBlack(dark, true);
    EXPECT_EQ(black.get(Role::surface), 0xff000000u);
    EXPECT_EQ(black.get(Role::surfaceContainerLowest), 0xff000000u);
    // The tone of the old surface is taken off the container, which keeps the distance between
    // them: a surface at 6 and a container at 12 would become 0 and 6.
    const double d = toneOf(dark.get(Role::surface));
    EXPECT_NEAR(toneOf(black.get(Role::surfaceContainer)), toneOf(dark.get(Role::surfaceContainer)) - d, 0.6);
}

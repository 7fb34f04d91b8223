/*
 * Checks how theme, proxy list style and window settings are read from JSON and written back. The
 * theme tests run on the log-capture fixture, because the tolerant theme reader reports what it
 * drops as a warning; the other two groups look only at values and exceptions. Tables of stored
 * forms show which older names and types are still understood and what each becomes.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/settings/appearance_settings.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::parse;

using ThemeSettingsTest = test::LogCaptureTest;

TEST_F(ThemeSettingsTest, MissingThemeAndEmptyObjectDiffer) {
    // No theme at all gives the default primary color, while a theme object without that key means
    // that no color is set. The palette does not make this difference: an absent list still reads
    // as the nine defaults.
    EXPECT_EQ(ThemeProps::safeFromJson(nullptr).primaryColor(), kDefaultPrimaryColor);
    const ThemeProps empty = ThemeProps::safeFromJson(Json::object());
    EXPECT_EQ(empty.primaryColor(), std::nullopt);
    EXPECT_EQ(empty.primaryColors(), defaultPrimaryColors());
    EXPECT_EQ(empty.primaryColors().size(), 9);
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(ThemeSettingsTest, EarlierForms) {
    struct Case {
        const char *json;
        ColorStyle style;
        LiquidGlassMode glass;
    };
    // A boolean liquidGlass is the older form: true becomes standard and false becomes none.
    // schemeVariant counts only when colorStyle is absent; in the last row a null colorStyle is
    // enough to block monochrome and leave vivid. vivid is also what comes out when neither key is
    // stored, as in the first three rows.
    const Case cases[] = {
        {R"({"liquidGlass": true})", ColorStyle::vivid, LiquidGlassMode::standard},
        {R"({"liquidGlass": false})", ColorStyle::vivid, LiquidGlassMode::none},
        {R"({"liquidGlass": "ultra"})", ColorStyle::vivid, LiquidGlassMode::ultra},
        {R"({"schemeVariant": "tonalSpot"})", ColorStyle::soft, LiquidGlassMode::none},
        {R"({"schemeVariant": "neutral"})", ColorStyle::soft, LiquidGlassMode::none},
        {R"({"schemeVariant": "monochrome"})", ColorStyle::monochrome, LiquidGlassMode::none},
        {R"({"schemeVariant": "fidelity"})", ColorStyle::vivid, LiquidGlassMode::none},
        {R"({"colorStyle": "tinted", "schemeVariant": "monochrome"})", ColorStyle::tinted, LiquidGlassMode::none},
        {R"({"colorStyle": null, "schemeVariant": "monochrome"})", ColorStyle::vivid, LiquidGlassMode::none},
    };
    for (const Case &c : cases) {
        const ThemeProps t = ThemeProps::fromJson(parse(c.json));
        EXPECT_EQ(t.colorStyle(), c.style) << c.json;
        EXPECT_EQ(t.liquidGlass(), c.glass) << c.json;
    }
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(ThemeSettingsTest, DamagedValuesAreDroppedWithOneLine) {
    const ThemeProps t = ThemeProps::safeFromJson(parse(R"({"themeMode": "auto", "pureBlack": true})"));
    EXPECT_EQ(t.themeMode(), ThemeMode::system);
    EXPECT_TRUE(t.pureBlack());
    EXPECT_EQ(warnings(), QStringList{"[APP] Discarded damaged theme settings values themeMode: `auto` is not one of "
                                      "the supported values: system, light, dark"});
    // Warnings add up within a test, so without this the size check below would see two lines
    // instead of one.
    clearLogs();

    const ThemeProps colors = ThemeProps::safeFromJson(parse(R"({"primaryColors": [4278430196, "red"]})"));
    // Only the damaged item is dropped, not the list. The color value is above the signed 32-bit
    // limit of 2147483647, hence the 64-bit element type.
    EXPECT_EQ(colors.primaryColors(), QList<qint64>{4278430196LL});
    EXPECT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().first().contains("primaryColors[1]"));

    // Salvaging needs an object to work on. With a bare text as the root even the tolerant reader
    // throws, and the caller has to handle it.
    EXPECT_THROW(ThemeProps::safeFromJson(Json("dark")), JsonReadError);
}

TEST_F(ThemeSettingsTest, WritesStoredKeys) {
    const Json json = ThemeProps({.fontFamily = "Inter"}).toJson();
    // Comparing the dumped text fixes key order and number format as well as values. The font
    // family is stored under systemFontFamily, so the round trip below also covers that change of
    // name.
    EXPECT_EQ(json.dump(), R"({"primaryColor":4278430196,"primaryColors":[4278430196,4278221567,4291506400,)"
                           R"(4294913365,4294916156,4294937896,4294953984,4281648985,4287532691],)"
                           R"("themeMode":"system","colorStyle":"vivid","pureBlack":false,"liquidGlass":"none",)"
                           R"("textScale":{"enable":false,"scale":1.0},"systemFontFamily":"Inter"})");
    EXPECT_EQ(ThemeProps::fromJson(json), ThemeProps({.fontFamily = "Inter"}));
    EXPECT_TRUE(ThemeProps().toString().contains("fontFamily: null"));
}

TEST(ProxiesStyleProps, TolerantNamesAndStrictOnes) {
    struct Case {
        Json value;
        ProxyCardType card;
        ProxiesIconStyle icon;
    };
    // Each value is stored under both keys, so a name known to one enum also shows how the other
    // treats a foreign name: oneline is a card type, but as an icon style it falls back to filled.
    // Even the number 3 gives the fallbacks instead of an exception. Names are case-sensitive, so
    // Hidden does not become hidden.
    const Case cases[] = {
        {"expand", ProxyCardType::loose, ProxiesIconStyle::filled},
        {"loose", ProxyCardType::loose, ProxiesIconStyle::filled},
        {"shrink", ProxyCardType::standard, ProxiesIconStyle::filled},
        {"min", ProxyCardType::compact, ProxiesIconStyle::filled},
        {"oneline", ProxyCardType::oneline, ProxiesIconStyle::filled},
        {3, ProxyCardType::standard, ProxiesIconStyle::filled},
        {"none", ProxyCardType::standard, ProxiesIconStyle::hidden},
        {"icon", ProxyCardType::standard, ProxiesIconStyle::plain},
        {"standard", ProxyCardType::standard, ProxiesIconStyle::filled},
        {"Hidden", ProxyCardType::standard, ProxiesIconStyle::filled},
    };
    for (const Case &c : cases) {
        const ProxiesStyleProps p = ProxiesStyleProps::fromJson(Json{{"cardType", c.value}, {"iconStyle", c.value}});
        EXPECT_EQ(p.cardType(), c.card) << c.value.dump();
        EXPECT_EQ(p.iconStyle(), c.icon) << c.value.dump();
    }
    // Not every field is that tolerant: an unknown type name throws ArgumentError, and a number in
    // place of a boolean throws JsonReadError.
    EXPECT_THROW(ProxiesStyleProps::fromJson(parse(R"({"type": "grid"})")), ArgumentError);
    EXPECT_THROW(ProxiesStyleProps::fromJson(parse(R"({"hideTimeoutProxies": 1})")), JsonReadError);
    EXPECT_EQ(ProxiesStyleProps::fromJson(nullptr), ProxiesStyleProps());
}

TEST(WindowProps, SizesAndReading) {
    // A size counts as saved only when both sides are usable. With height 0 the width of 800 is
    // given up too, and size() returns the whole default of 450 by 900, not a mix of 800 and 900.
    EXPECT_EQ(WindowProps({.width = 800, .height = 0}).savedSize(), std::nullopt);
    EXPECT_EQ(WindowProps({.width = 800, .height = 0}).size(), QSizeF(450, 900));
    EXPECT_EQ(WindowProps({.width = 800, .height = 600}).size(), QSizeF(800, 600));
    const WindowProps none = WindowProps::fromJson(nullptr);
    EXPECT_EQ(none.width(), 0);
    EXPECT_FALSE(none.hasPosition());
    const WindowProps read = WindowProps::fromJson(parse(R"({"width": 800, "height": 600.5, "top": 10, "scale": 2})"));
    EXPECT_EQ(read.height(), 600.5);
    EXPECT_EQ(read.top(), 10.0);
    // Top alone makes no position, since left was not stored.
    EXPECT_FALSE(read.hasPosition());
    // An unset size is written as 0.0, but an unset position or scale as null, so a top of 0 stays
    // distinct from no top.
    EXPECT_EQ(WindowProps().toJson().dump(), R"({"width":0.0,"height":0.0,"top":null,"left":null,"scale":null})");
}

} // namespace

// The colour picker's and the hex field's rules as tables: what an edit
// leaves in the field and what it reports, what a colour from elsewhere
// does to the text, the grid's cells and picks, the spectrum's edge, the
// value texts, and the sliders' working value across greys.
#include "veltrin/views/theme/palette_items.h"
#include "veltrin/views/theme/palette_rules.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace veltrin::theme_views {
namespace {

TEST(HexField, KeepsSixUpperCaseDigitsAndReportsOnlyACompleteEntry) {
    const struct {
        const char *typed;
        const char *kept;
        std::optional<QRgb> reported;
    } cases[] = {
        {"ff8800", "FF8800", 0xffff8800u},
        {"#1A2B3C", "1A2B3C", 0xff1a2b3cu},
        {"ff880", "FF880", std::nullopt},      // five digits: nothing yet
        {"#12abz9", "12AB9", std::nullopt},    // the sign and the z dropped
        {"0123456789", "012345", 0xff012345u}, // a paste of more keeps six
        {"", "", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        const QString kept = filteredHex(QString::fromLatin1(c.typed));
        EXPECT_EQ(kept, QString::fromLatin1(c.kept));
        const std::optional<QColor> parsed = parsedHex(kept);
        ASSERT_EQ(parsed.has_value(), c.reported.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->rgba(), *c.reported);
        }
    }
    // Partial or foreign text is refused as it stands.
    for (const char *text : {"1A2B3", "1A2B3C4", "1A2B3G", "#1A2B3"})
        EXPECT_FALSE(parsedHex(QString::fromLatin1(text))) << text;
}

TEST(HexField, AColourFromElsewhereReplacesTheTextUnlessTheTextWritesIt) {
    const QColor orange = QColor::fromRgb(0xffff8800u);
    const struct {
        const char *text;
        QColor color;
        const char *shown;
    } cases[] = {
        {"FF8800", orange, "FF8800"},                        // the user's own entry coming back
        {"FF8", orange, "FF8800"},                           // three digits give way to the pick
        {"00FF00", orange, "FF8800"},                        // another colour
        {"FF8800", QColor::fromRgba(0x80ff8800u), "FF8800"}, // alpha is not shown
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hexTextFor(QString::fromLatin1(c.text), c.color), QString::fromLatin1(c.shown));
    }
    EXPECT_EQ(hexDigitsOf(QColor::fromRgba(0x4003a9f4u)), QStringLiteral("03A9F4"));
}

TEST(ColorGridRules, CellsPicksAndTheSelectedCell) {
    const QList<QColor> &colors = gridColors();
    ASSERT_EQ(colors.size(), kGridRows * kGridColumns);
    EXPECT_EQ(colors.first().rgba(), 0xffffffffu);
    EXPECT_EQ(colors.at(11).rgba(), 0xff000000u);
    const struct {
        double x, y;
        int cell;
    } picks[] = {
        {0, 0, 0},
        {299.9, 0, 11},  // the right edge stays in the last column
        {300, 250, 119}, // a press on the bottom edge: the last row, not beyond
        {-5, 400, 108},  // clamped on both axes
        {150, 125, 5 * 12 + 6},
    };
    for (const auto &c : picks) {
        SCOPED_TRACE(c.cell);
        EXPECT_EQ(gridCellAt(c.x, c.y, 300, 250), c.cell);
    }
    // The outline stands on an exact colour only; a tone-25 cell is dark (a
    // white outline), a tone-89 cell light.
    EXPECT_EQ(gridCellOf(colors.at(40)), 40);
    EXPECT_EQ(gridCellOf(QColor::fromRgb(0xff123457u)), -1);
    EXPECT_TRUE(isDark(colors.at(12)));
    EXPECT_FALSE(isDark(colors.at(108)));
    EXPECT_FALSE(isDark(Qt::white));
}

TEST(SpectrumRules, EdgesAndTheThumbPlace) {
    // The right edge is just short of red wrapping round to hue 0.
    const QColor right = spectrumColorAt(300, 125, 300, 250);
    EXPECT_NEAR(right.toHsl().hslHueF() * 360, 359.99, 0.01);
    EXPECT_EQ(spectrumColorAt(0, 0, 300, 250).rgba(), 0xffffffffu);
    EXPECT_EQ(spectrumColorAt(0, 250, 300, 250).rgba(), 0xff000000u);
    // A colour the spectrum cannot show stands by its hue and lightness.
    const QPointF place = spectrumPositionOf(QColor::fromHslF(0.5f, 0.3f, 0.25f));
    EXPECT_NEAR(place.x(), 0.5, 1e-3);
    EXPECT_NEAR(place.y(), 0.75, 1e-3);
}

TEST(SliderRules, ValueTextsRoundHalvesAwayFromZero) {
    EXPECT_EQ(hueText(359.6), QString::fromUtf8("360°"));
    EXPECT_EQ(hueText(12.4), QString::fromUtf8("12°"));
    EXPECT_EQ(percentText(0.125), QStringLiteral("13%"));
    EXPECT_EQ(percentText(0), QStringLiteral("0%"));
}

TEST(PaletteHsvValue, AHueChosenOnAGreySurvivesAndAnOutsideColourReplacesIt) {
    PaletteHsv hsv;
    hsv.setColor(QColor::fromRgb(0xff3366ccu));
    // Saturation to 0, then a new hue: the colour stays grey, the hue moves.
    hsv.setColor(hsv.pick(hsv.hue(), 0, hsv.value()));
    const QColor grey = hsv.pick(300, 0, hsv.value());
    hsv.setColor(grey);
    EXPECT_DOUBLE_EQ(hsv.hue(), 300);
    EXPECT_DOUBLE_EQ(hsv.saturation(), 0);
    EXPECT_EQ(grey.red(), grey.green());
    // A colour of another hue from elsewhere: the sliders jump to it.
    QSignalSpy jumps(&hsv, &PaletteHsv::hsvChanged);
    hsv.setColor(QColor::fromRgb(0xff00ff00u));
    EXPECT_EQ(jumps.count(), 1);
    EXPECT_NEAR(hsv.hue(), 120, 0.01);
    EXPECT_NEAR(hsv.saturation(), 1, 1e-6);
}

TEST(ColorGridRules, ACornerCellIsCutToTheRoundedOutline) {
    const QList<QPointF> square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const QList<QPointF> diamond{{5, -1}, {11, 5}, {5, 11}, {-1, 5}};
    const QList<QPointF> cut = clippedToConvex(square, diamond);
    ASSERT_GE(cut.size(), 3);
    for (const QPointF &p : cut)
        EXPECT_LE(std::abs(p.x() - 5) + std::abs(p.y() - 5), 6 + 1e-9);
    EXPECT_EQ(clippedToConvex(square, QList<QPointF>{{0, 0}, {0, 20}, {20, 20}, {20, 0}}).size(), 4);
}

} // namespace
} // namespace veltrin::theme_views

// The theme page's rules as tables: swatches per line and their spacing,
// the text scale's stops, percentage texts and the factor shown.
#include "veltrin/views/theme/theme_rules.h"

#include <gtest/gtest.h>

namespace veltrin::theme_views {
namespace {

// Each expected layout is the swatch count, then the gap. The table implies swatches 44 wide with
// at least 6 between them: a width of 344 gives floor(350 / 50) = 7 swatches, and the 36 left
// over, shared by 6 gaps, gives 6.
TEST(ThemeRules, SwatchesPerLineAndTheirSpacing) {
    const struct {
        double width;
        SwatchLayout layout;
    } cases[] = {
        {300, {6, 7}},  // floor(306 / 50) = 6, floor((300 - 264) / 5) = 7
        {94, {2, 6}},   // the narrowest two-swatch line
        {93.9, {1, 0}}, // below 94 one swatch, nothing between
        {44, {1, 0}},   {20, {0, 0}}, {0, {0, 0}}, {344, {7, 6}}, {400, {8, 6}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(swatchLayout(c.width), c.layout);
    }
}

// The scale runs from 0.8 to 1.4 in steps of 0.05, hence 12 divisions. Values between stops go to
// the nearest one, so 0.83 becomes 0.85, and values outside the range go to its ends.
TEST(ThemeRules, TextScaleStopsPercentagesAndTheShownFactor) {
    EXPECT_EQ(textScaleDivisions(), 12);
    const struct {
        double value;
        double stop;
    } stops[] = {{0.8, 0.8}, {0.82, 0.8}, {0.83, 0.85}, {1.19, 1.2}, {1.4, 1.4}, {2.0, 1.4}, {0.1, 0.8}};
    for (const auto &c : stops) {
        SCOPED_TRACE(c.value);
        // The comparison is exact, so a stop must come out as the same double as its literal,
        // without drift from adding up steps.
        EXPECT_EQ(snappedTextScale(c.value), c.stop);
    }
    // The product needs rounding, not truncation: 1.15 * 100 falls just under 115 in binary
    // floating point and would otherwise read 114%.
    const struct {
        double factor;
        const char *text;
    } percents[] = {{0.85, "85%"}, {1.15, "115%"}, {1.0, "100%"}, {0.8, "80%"}, {1.4, "140%"}};
    for (const auto &c : percents)
        EXPECT_EQ(textScalePercent(c.factor), QString::fromLatin1(c.text)) << c.factor;
    // A running drag comes first, then the stored scale if enabled, otherwise the system's scale
    // held to the range of the stops.
    const struct {
        std::optional<double> drag;
        bool enabled;
        double stored;
        double system;
        double shown;
    } shown[] = {
        {std::nullopt, false, 1.0, 2.0, 1.4}, // the system's, clamped: "140%"
        {std::nullopt, false, 1.0, 0.5, 0.8},
        {std::nullopt, false, 1.2, 1.1, 1.1}, // the stored scale waits while following the system
        {std::nullopt, true, 1.2, 2.0, 1.2},
        {1.3, true, 1.2, 1.0, 1.3}, // a drag wins
    };
    for (const auto &c : shown)
        EXPECT_DOUBLE_EQ(displayedTextScale(c.drag, c.enabled, c.stored, c.system), c.shown);
    EXPECT_EQ(textScalePercent(displayedTextScale(std::nullopt, false, 1.0, 2.0)), QStringLiteral("140%"));
}

} // namespace
} // namespace veltrin::theme_views

namespace veltrin::theme_views {
namespace {

// The third argument of withDeleted is the default colour. It becomes the seed only when the
// deleted colour was the seed and the default is still in the list; otherwise that seed is
// cleared.
TEST(ThemeRules, AddingEditingAndDeletingSwatches) {
    // As 64-bit values these opaque colours stay positive; in a signed 32-bit integer the 0xFF
    // alpha would make them negative.
    constexpr qint64 a = 0xFF03A9F4, b = 0xFF007AFF, c = 0xFFCB30E0, n = 0xFF123456;
    const ThemeColors abc{{a, b, c}, b};
    const struct {
        const char *what;
        ThemeColors got;
        ThemeColors want;
    } cases[] = {
        {"add a new colour: last, selected", withAdded(abc, n), {{a, b, c, n}, n}},
        {"add a listed colour: selected, not doubled", withAdded(abc, c), {{a, b, c}, c}},
        {"add with no seed", withAdded({{a}, std::nullopt}, n), {{a, n}, n}},
        {"edit in place, the seed follows", withEdited(abc, b, n), {{a, n, c}, n}},
        {"edit an unselected one", withEdited(abc, c, n), {{a, b, n}, b}},
        {"edit into a listed colour drops the edited entry", withEdited(abc, b, c), {{a, c}, c}},
        {"edit of a colour gone", withEdited(abc, n, a), abc},
        {"edit to itself", withEdited(abc, b, b), abc},
        {"delete the seed: the default while listed", withDeleted(abc, b, a), {{a, c}, a}},
        {"delete the default while selected: follow the system", withDeleted({{a, b}, a}, a, a), {{b}, std::nullopt}},
        {"delete an unselected one", withDeleted(abc, c, a), {{a, b}, b}},
        {"delete the last colour", withDeleted({{b}, b}, b, a), {{}, std::nullopt}},
        {"delete the first of two equal entries", withDeleted({{b, c, b}, c}, b, a), {{c, b}, c}},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(t.got.colors, t.want.colors);
        EXPECT_EQ(t.got.seed, t.want.seed);
    }
}

} // namespace
} // namespace veltrin::theme_views

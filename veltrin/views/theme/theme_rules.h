#pragma once

// The theme page's decisions as pure functions: how many colour swatches
// stand on a line and how far apart, and the text scaling row's factor,
// steps and percentage text.

#include <QList>
#include <QString>
#include <optional>

namespace veltrin::theme_views {

// A swatch is 44 units wide and wants at least 6 units beside it.
inline constexpr double kSwatchSize = 44;

struct SwatchLayout {
    int perLine = 0;
    // Along a line and between lines alike.
    int spacing = 0;
    bool operator==(const SwatchLayout &) const = default;
};
// For the panel's inner width: floor((W + 6) / 50) per line, spaced by
// floor((W - 44 n) / (n - 1)) when two or more fit, else by nothing.
SwatchLayout swatchLayout(double innerWidth);

// The text scaling row: 0.80 ... 1.40 in steps of 0.05.
inline constexpr double kLowestTextScale = 0.8;
inline constexpr double kHighestTextScale = 1.4;
inline constexpr double kNeutralTextScale = 1.0;
int textScaleDivisions();
// The nearest stop of the slider to `value` (within the range).
double snappedTextScale(double value);
// "85%": the nearest whole number to 100 x the factor.
QString textScalePercent(double factor);
// What the row shows: the value of a drag in progress, else the stored
// scale while the user's own is on, else the system's clamped to the range.
double displayedTextScale(std::optional<double> dragValue, bool enabled, double storedScale, double systemScale);

// The theme colour row's list edits: the user's swatches and the seed.
struct ThemeColors {
    QList<qint64> colors;
    // None: the seed follows the system colour.
    std::optional<qint64> seed;
    bool operator==(const ThemeColors &) const = default;
};
// A colour from the sheet: appended unless listed; it becomes the seed.
ThemeColors withAdded(const ThemeColors &current, qint64 added);
// `from` edited into `to`: replaced in place, or dropped when `to` is
// listed elsewhere; a seed on `from` moves to `to`. Nothing when they are
// equal or `from` is gone.
ThemeColors withEdited(const ThemeColors &current, qint64 from, qint64 to);
// The first entry of `deleted` leaves; a seed on it falls back to
// `defaultColor` while that is still listed, else to the system colour.
ThemeColors withDeleted(const ThemeColors &current, qint64 deleted, qint64 defaultColor);

} // namespace veltrin::theme_views

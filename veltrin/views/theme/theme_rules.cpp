/*
 * Works out the swatch layout, the text scale's stops and the edits of the colour list. Each edit
 * copies the current ThemeColors, changes the copy's list and then moves the seed to match,
 * leaving its argument untouched.
 */
#include "veltrin/views/theme/theme_rules.h"

#include <algorithm>
#include <cmath>

namespace veltrin::theme_views {

SwatchLayout swatchLayout(double innerWidth) {
    // For n swatches 44 n + 6 (n - 1) has to fit in W. A width of 300 gives 306 / 50, so 6 per
    // line, spaced by 36 / 5, so 7.
    const int perLine = std::max(0, int(std::floor((innerWidth + 6) / 50)));
    // A single swatch has no gap, and going on would divide by zero.
    if (perLine < 2)
        return {perLine, 0};
    return {perLine, std::max(0, int(std::floor((innerWidth - kSwatchSize * perLine) / (perLine - 1))))};
}

// Rounded, because the quotient of these doubles may fall just short of 12.
int textScaleDivisions() { return int(std::lround((kHighestTextScale - kLowestTextScale) / 0.05)); }

double snappedTextScale(double value) {
    const double step = (kHighestTextScale - kLowestTextScale) / textScaleDivisions();
    const double clamped = std::clamp(value, kLowestTextScale, kHighestTextScale);
    // Two decimals, so that a stored stop reads back as typed (1.2, not
    // 1.2000000000000002).
    const double stop = kLowestTextScale + std::round((clamped - kLowestTextScale) / step) * step;
    return std::round(stop * 100) / 100;
}

QString textScalePercent(double factor) { return QString::number(std::lround(100 * factor)) + QLatin1Char('%'); }

double displayedTextScale(std::optional<double> dragValue, bool enabled, double storedScale, double systemScale) {
    if (dragValue)
        return *dragValue;
    if (enabled)
        return storedScale;
    return std::clamp(systemScale, kLowestTextScale, kHighestTextScale);
}

ThemeColors withAdded(const ThemeColors &current, qint64 added) {
    ThemeColors next = current;
    if (!next.colors.contains(added))
        next.colors.append(added);
    next.seed = added;
    return next;
}

ThemeColors withEdited(const ThemeColors &current, qint64 from, qint64 to) {
    const qsizetype at = current.colors.indexOf(from);
    // Equal colours must stop here, or the listed `to` would be taken for a duplicate and removed.
    if (from == to || at < 0)
        return current;
    ThemeColors next = current;
    if (next.colors.contains(to))
        next.colors.removeAt(at);
    else
        next.colors[at] = to;
    if (next.seed == from)
        next.seed = to;
    return next;
}

ThemeColors withDeleted(const ThemeColors &current, qint64 deleted, qint64 defaultColor) {
    ThemeColors next = current;
    next.colors.removeOne(deleted);
    // The list is checked after the removal, so deleting the only entry of the default colour
    // leaves no seed.
    if (next.seed == deleted)
        next.seed = next.colors.contains(defaultColor) ? std::optional(defaultColor) : std::nullopt;
    return next;
}

} // namespace veltrin::theme_views

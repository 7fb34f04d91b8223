/*
 * Holds the colour arithmetic behind the picker: hex text, the swatch grid, the hue and lightness
 * spectrum, and HSV conversion. The functions keep no state apart from the swatch list, which is
 * built once and shared. Its row-by-row order is what ties gridCellAt() and gridCellOf() to the
 * same cell numbers.
 */
#include "veltrin/views/theme/palette_rules.h"

#include "veltrin/ui/hct.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace veltrin::theme_views {

QString hexDigitsOf(const QColor &color) { return color.name(QColor::HexRgb).mid(1).toUpper(); }

// Drops other characters and stops at six digits: "#12ab-f9c" becomes "12ABF9".
QString filteredHex(const QString &text) {
    QString out;
    for (const QChar c : text) {
        if (out.size() == 6)
            break;
        if (c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'))
            out.append(c.toUpper());
    }
    return out;
}

std::optional<QColor> parsedHex(const QString &text) {
    if (text.size() != 6)
        return std::nullopt;
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    return QColor::fromRgb(QRgb(0xff000000u | v));
}

// Text that already means this colour stays as typed, so "ff8000" is not rewritten in capitals.
QString hexTextFor(const QString &current, const QColor &color) {
    const std::optional<QColor> shown = parsedHex(current);
    if (shown && sameColor(*shown, color))
        return current;
    return hexDigitsOf(color);
}

const QList<QColor> &gridColors() {
    static const QList<QColor> colors = [] {
        QList<QColor> out;
        // The first row runs from white (tone 100) to black (tone 0 at i = 11).
        for (int i = 0; i < kGridColumns; ++i)
            out.append(QColor::fromRgba(color::solveHct(0, 0, 100 - 100.0 * i / 11)));
        constexpr std::array<double, 9> tones{25, 33, 41, 49, 57, 65, 73, 81, 89};
        constexpr std::array<double, 12> hues{230, 262, 285, 310, 340, 20, 40, 60, 80, 100, 120, 145};
        // Tones are the outer loop so that each row shares one tone; swapping the loops would
        // break the row-by-row numbering.
        for (const double tone : tones)
            for (const double hue : hues)
                out.append(QColor::fromRgba(color::solveHct(hue, 200, tone)));
        return out;
    }();
    return colors;
}

int gridCellAt(double x, double y, double width, double height) {
    if (width <= 0 || height <= 0)
        return 0;
    // The clamp keeps a point on the far edge or dragged outside in the nearest cell: x equal to
    // width would otherwise give one column too many.
    const int column = std::clamp(int(std::floor(x / width * kGridColumns)), 0, kGridColumns - 1);
    const int row = std::clamp(int(std::floor(y / height * kGridRows)), 0, kGridRows - 1);
    return row * kGridColumns + column;
}

int gridCellOf(const QColor &color) {
    const QList<QColor> &colors = gridColors();
    // Searches from the end, so of equal swatches the last one wins.
    for (int i = int(colors.size()) - 1; i >= 0; --i)
        if (sameColor(colors.at(i), color))
            return i;
    return -1;
}

bool isDark(const QColor &color) {
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor c = color.toRgb();
    const double l = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    // Equivalent to a luminance of at most about 0.337; a grey of 0.5 has about 0.214 and counts
    // as dark.
    return (l + 0.05) * (l + 0.05) <= 0.15;
}

// Full saturation throughout, white at the top and black at the bottom. In a 300 by 250 area, the
// point (100, 125) gives hue 120 and lightness 0.5, pure green.
QColor spectrumColorAt(double x, double y, double width, double height) {
    const double hue = width > 0 ? std::clamp(x / width * 360, 0.0, 359.99) : 0;
    const double lightness = height > 0 ? std::clamp(1 - y / height, 0.0, 1.0) : 0.5;
    return QColor::fromHslF(float(hue / 360), 1, float(lightness)).toRgb();
}

QPointF spectrumPositionOf(const QColor &color) {
    const QColor hsl = color.toHsl();
    // Qt reports hue -1 for greys; they are placed at the left edge. The result is in fractions of
    // the area, not pixels.
    const double hue = std::max(0.0, double(hsl.hslHueF()));
    return {hue, 1 - double(hsl.lightnessF())};
}

QString hueText(double hue) { return QString::number(std::lround(hue)) + QChar(0x00b0); }

QString percentText(double fraction) { return QString::number(std::lround(fraction * 100)) + QLatin1Char('%'); }

QColor colorOfHsv(const Hsv &hsv) {
    // The second fmod brings negative hues into range: -30 becomes 330, and 360 becomes 0. QColor
    // rejects values out of range.
    const double hue = std::fmod(std::fmod(hsv.hue, 360) + 360, 360);
    return QColor::fromHsvF(float(hue / 360), float(std::clamp(hsv.saturation, 0.0, 1.0)),
                            float(std::clamp(hsv.value, 0.0, 1.0)))
        .toRgb();
}

// hueIfNone is in degrees and is returned unchanged for a grey.
Hsv hsvOf(const QColor &color, double hueIfNone) {
    const QColor hsv = color.toHsv();
    const double hue = hsv.hsvHueF() < 0 ? hueIfNone : double(hsv.hsvHueF()) * 360;
    return {hue, double(hsv.hsvSaturationF()), double(hsv.valueF())};
}

} // namespace veltrin::theme_views

#pragma once

// The colour picker's and the hex field's decisions as pure functions: the
// hex field's filter, its parse and what it shows when a colour comes from
// elsewhere; the grid's table and picks; the spectrum's picks and thumb
// place; the HSV sliders' value texts.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace veltrin::theme_views {

// The six upper-case digits of a colour's red, green and blue.
QString hexDigitsOf(const QColor &color);
// What an edit leaves in the field: only hex digits, at most six, upper case.
QString filteredHex(const QString &text);
// Exactly six hex digits give the opaque colour they write; anything else none.
std::optional<QColor> parsedHex(const QString &text);
// The field's text once `color` arrives from elsewhere: kept while it already
// writes that colour (the user's own entry coming back), else its digits.
QString hexTextFor(const QString &current, const QColor &color);

// Two colours count as the same when their 8-bit channels are.
inline bool sameColor(const QColor &a, const QColor &b) { return a.rgba() == b.rgba(); }

// The grid: ten rows of twelve (row 0 greys from white to black, then tones
// 25 to 89 over twelve hues, each the strongest colour its hue and tone allow).
inline constexpr int kGridColumns = 12;
inline constexpr int kGridRows = 10;
const QList<QColor> &gridColors();
// The cell under a point of an area of that size (row-major index), clamped.
int gridCellAt(double x, double y, double width, double height);
// The last cell whose colour is `color` exactly, or -1.
int gridCellOf(const QColor &color);
// The toolkit's estimate: (L + 0.05)^2 at most 0.15, L the relative luminance.
bool isDark(const QColor &color);

// The spectrum: hue along x (held short of 360), lightness falling along y.
QColor spectrumColorAt(double x, double y, double width, double height);
// Where a colour's thumb stands (fractions of the area): its HSL hue and
// lightness.
QPointF spectrumPositionOf(const QColor &color);

// "360°" for 359.6; "13%" for 0.125 (halves away from zero).
QString hueText(double hue);
QString percentText(double fraction);

struct Hsv {
    double hue = 0; // 0..360
    double saturation = 0;
    double value = 0;
    bool operator==(const Hsv &) const = default;
};
QColor colorOfHsv(const Hsv &hsv);
// A grey has no hue: it keeps `hueIfNone`.
Hsv hsvOf(const QColor &color, double hueIfNone = 0);

} // namespace veltrin::theme_views

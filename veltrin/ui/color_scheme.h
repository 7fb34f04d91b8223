#pragma once

// The application's colour scheme: the seeded scheme built from the user's
// seed colour and colour style on top of the dynamic scheme, the colour
// utilities every screen uses (tones, opacities, hex text), the semantic
// colours and the surface levels.

#include "veltrin/enum/theme_enums.h"
#include "veltrin/ui/dynamic_scheme.h"

#include <QColor>
#include <QString>
#include <array>
#include <optional>

namespace veltrin::color {

Variant variantOf(ColorStyle style);

// A finished scheme: every role that is set, and the brightness. The roles
// a seeded scheme leaves unset read as their usual stand-ins (background as
// surface, onBackground as onSurface, surfaceVariant as
// surfaceContainerHighest; anything else as surface).
class ColorScheme {
public:
    explicit ColorScheme(bool dark = false) : dark_(dark) {}
    bool isDark() const { return dark_; }
    bool has(Role role) const { return roles_[size_t(role)].has_value(); }
    std::optional<Argb> raw(Role role) const { return roles_[size_t(role)]; }
    Argb get(Role role) const;
    QColor color(Role role) const { return QColor::fromRgba(get(role)); }
    void set(Role role, Argb argb) { roles_[size_t(role)] = argb; }
    void unset(Role role) { roles_[size_t(role)].reset(); }
    bool operator==(const ColorScheme &) const = default;

    // Every role of a dynamic scheme, all set.
    static ColorScheme of(const DynamicScheme &scheme);

private:
    bool dark_;
    std::array<std::optional<Argb>, kRoleCount> roles_{};
};

// The scheme of a seed, brightness and style (see the theme design notes in
// docs/views.md for the steps the application adds to the dynamic scheme).
ColorScheme seededColorScheme(Argb seed, bool dark, ColorStyle style = ColorStyle::vivid);

// The dynamic scheme seededColorScheme starts from; the light and dark
// schemes of one seed and style share one palette computation.
DynamicScheme dynamicSchemeFor(Argb seed, bool dark, ColorStyle style);

// With the flag on, a dark scheme's base surfaces drop to black and the
// container levels keep their steps; otherwise the scheme is returned as is.
ColorScheme toPureBlack(const ColorScheme &scheme, bool pureBlack);

// ---- colour utilities
double toneOf(Argb argb);
// Tone plus delta (clamped to 0..100), hue and chroma kept; opaque.
Argb shiftTone(Argb argb, double delta);
// "#RRGGBB", alpha dropped.
QString hexOf(Argb argb);
// The colour with its alpha replaced (not multiplied).
Argb withOpacity(Argb argb, double opacity);

// ---- semantic colours
Argb success(const ColorScheme &s);
Argb successContainer(const ColorScheme &s);
Argb onSuccessContainer(const ColorScheme &s);
Argb warning(const ColorScheme &s);
Argb warningContainer(const ColorScheme &s);
Argb onWarningContainer(const ColorScheme &s);
Argb destructive(const ColorScheme &s);
Argb modalScrim(const ColorScheme &s);
Argb alertScrim(const ColorScheme &s);
// None for no delay; error for a failed test (negative); success below
// 600 ms, warning from 600 ms.
std::optional<Argb> delayColor(const ColorScheme &s, std::optional<int> delayMs);

// ---- surface levels
enum class SurfaceLevel { page, card, block, inset };
Argb surfaceColorOf(SurfaceLevel level, const ColorScheme &s);
SurfaceLevel raisedSurfaceLevel(SurfaceLevel level);
// Title bar and sidebar.
Argb chromeSurface(const ColorScheme &s);
// A dark scheme moved one container step up (overlays); light unchanged.
ColorScheme elevated(const ColorScheme &s);

} // namespace veltrin::color

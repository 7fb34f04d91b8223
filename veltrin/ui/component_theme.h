#pragma once

// The application theme as components read it: the colour scheme, the text
// roles and the component themes, built from a seeded scheme by the passes
// in a fixed order (shapes, surfaces, type). Overlays read the elevated
// theme; subtrees can make their filled and icon buttons compact.

#include "veltrin/ui/color_scheme.h"
#include "veltrin/ui/input_border.h"
#include "veltrin/ui/superellipse.h"
#include "veltrin/ui/typography.h"

#include <QMarginsF>
#include <optional>

namespace veltrin {

// A button style: every value optional; merge() fills what is unset from
// an enclosing style.
struct ButtonStyle {
    std::optional<double> radius;
    // The border while the button has focus (the focus ring).
    std::optional<BorderSide> focusedSide;
    std::optional<QMarginsF> padding;
    std::optional<int> densityHorizontal;
    std::optional<int> densityVertical;
    std::optional<bool> shrinkWrap;
    std::optional<double> iconSize;
    bool operator==(const ButtonStyle &) const = default;
    // This style's values where set, `enclosing`'s elsewhere.
    ButtonStyle mergedOver(const ButtonStyle &enclosing) const;
};

// The component themes the passes write. Unset optionals keep the
// component's own default.
struct ComponentThemes {
    // withAppShapes
    std::optional<RadiusSet> card, dialog, bottomSheet, snackBar, chip, popupMenu, menu, floatingActionButton,
        navigationIndicator, tooltip;
    std::optional<double> progressRadius;
    std::optional<color::Argb> tooltipColor;
    std::optional<AppInputBorder> inputBorder;
    // withAppSurfaces
    std::optional<color::Argb> divider, cardColor, dialogBackground, popupMenuColor, menuBackground,
        navigationBarBackground, navigationIndicatorColor, navigationSelectedIcon, navigationIcon,
        bottomSheetBackground, bottomSheetModalBackground, scaffoldBackground;
    std::optional<double> cardElevation, navigationIconSize;
    // Both passes: filled, text, outlined, elevated and icon buttons.
    ButtonStyle filledButton, textButton, outlinedButton, elevatedButton, iconButton;
    bool operator==(const ComponentThemes &) const = default;
};

struct AppTheme {
    color::ColorScheme scheme;
    // Dark themes carry the overlays' scheme (one container step up).
    std::optional<color::ColorScheme> elevatedScheme;
    TextTheme text;
    ComponentThemes components;
    bool operator==(const AppTheme &) const = default;
};

// The keyboard focus ring: 2 px in primary, inside the edge, or standing
// off with its centre line 2 px outside (covering 1 to 3 px outside).
BorderSide focusRingSide(const color::ColorScheme &scheme, bool standsOff = false);
// A button style whose only value is the focused border.
ButtonStyle focusRingStyle(const color::ColorScheme &scheme, bool standsOff = false);

AppTheme withAppShapes(const AppTheme &theme);
AppTheme withAppSurfaces(const AppTheme &theme);
AppTheme withAppTypography(const AppTheme &theme);
// Overlays: a dark theme with its elevated scheme put in place and the
// surface pass run again; a light theme unchanged.
AppTheme elevatedTheme(const AppTheme &theme);
// The theme of one brightness: the scheme (with its elevated scheme when
// dark) through the shape, surface and type passes, in that order.
AppTheme buildAppTheme(const color::ColorScheme &scheme, const TextTheme &baseText);

// Compact buttons for a subtree, merged over the enclosing theme's style.
ButtonStyle compactFilledButtonStyle(const ButtonStyle &enclosing);
ButtonStyle compactIconButtonStyle(const ButtonStyle &enclosing, double textScale);

} // namespace veltrin

/*
 * Builds the theme that components read by passing an AppTheme through functions that each return
 * a changed copy. buildAppTheme() puts the scheme and base text in place, then runs the shape,
 * surface and type passes. elevatedTheme() later swaps in the overlay scheme and repeats only the
 * surface pass. Button styles are combined with mergedOver(), where the style it is called on wins
 * and the argument fills the gaps.
 */
#include "veltrin/ui/component_theme.h"

namespace veltrin {

using color::Role;
using color::SurfaceLevel;

namespace {
template <typename T> void fillUnset(std::optional<T> &value, const std::optional<T> &enclosing) {
    if (!value) {
        value = enclosing;
    }
}

// The pill every button takes, kept where a style already sets a shape.
ButtonStyle pillUnder(const ButtonStyle &existing) {
    ButtonStyle pill;
    pill.radius = 1000;
    return existing.mergedOver(pill);
}
} // namespace

ButtonStyle ButtonStyle::mergedOver(const ButtonStyle &enclosing) const {
    // Every field of ButtonStyle needs its line here; one left out would silently lose the
    // enclosing style's value.
    ButtonStyle out = *this;
    fillUnset(out.radius, enclosing.radius);
    fillUnset(out.focusedSide, enclosing.focusedSide);
    fillUnset(out.padding, enclosing.padding);
    fillUnset(out.densityHorizontal, enclosing.densityHorizontal);
    fillUnset(out.densityVertical, enclosing.densityVertical);
    fillUnset(out.shrinkWrap, enclosing.shrinkWrap);
    fillUnset(out.iconSize, enclosing.iconSize);
    return out;
}

BorderSide focusRingSide(const color::ColorScheme &scheme, bool standsOff) {
    // strokeAlign is in half widths: 2 puts the centre line 2 px outside.
    return BorderSide{scheme.color(Role::primary), 2, true, standsOff ? 2.0 : -1.0};
}

ButtonStyle focusRingStyle(const color::ColorScheme &scheme, bool standsOff) {
    ButtonStyle style;
    style.focusedSide = focusRingSide(scheme, standsOff);
    return style;
}

AppTheme withAppShapes(const AppTheme &theme) {
    AppTheme out = theme;
    ComponentThemes &c = out.components;
    c.card = AppRadius::all(16);
    c.dialog = AppRadius::all(34);
    c.bottomSheet = AppRadius::top();
    c.snackBar = AppRadius::all(4);
    c.tooltip = AppRadius::all(4);
    c.tooltipColor = theme.scheme.isDark() ? 0xe6ffffffu : 0xe6616161u;
    c.chip = AppRadius::all(8);
    c.popupMenu = AppRadius::all(16);
    c.menu = AppRadius::all(16);
    c.inputBorder = AppInputBorder(BorderSide{Qt::black, 1, true, -1}, AppRadius::all(16), 4);
    c.floatingActionButton = AppRadius::all(16);
    c.navigationIndicator = AppRadius::all(1000);
    c.progressRadius = 1000;
    for (ButtonStyle *style : {&c.filledButton, &c.textButton, &c.outlinedButton, &c.elevatedButton, &c.iconButton}) {
        *style = pillUnder(*style);
    }
    return out;
}

AppTheme withAppSurfaces(const AppTheme &theme) {
    AppTheme out = theme;
    const color::ColorScheme &s = theme.scheme;
    const bool dark = s.isDark();
    const SurfaceLevel overlayLevel = dark ? SurfaceLevel::block : SurfaceLevel::card;
    const color::Argb page = color::surfaceColorOf(SurfaceLevel::page, s);
    const color::Argb card = color::surfaceColorOf(SurfaceLevel::card, s);
    const color::Argb overlay = color::surfaceColorOf(overlayLevel, s);
    // The indicator sits one level above its bar. In dark the bar is a block and the indicator an
    // inset; in light they are a card and a block.
    const color::Argb indicator = color::surfaceColorOf(color::raisedSurfaceLevel(overlayLevel), s);
    ComponentThemes &c = out.components;
    c.divider = color::withOpacity(s.get(Role::onSurface), 0.14);
    c.cardColor = card;
    c.cardElevation = 0;
    c.dialogBackground = overlay;
    c.popupMenuColor = overlay;
    c.menuBackground = overlay;
    c.navigationBarBackground = overlay;
    c.navigationIndicatorColor = indicator;
    c.navigationSelectedIcon = s.get(Role::primary);
    // An unset onSurfaceVariant would read as surface and give the icon a background colour, so
    // onSurface is used instead.
    c.navigationIcon = s.has(Role::onSurfaceVariant) ? s.get(Role::onSurfaceVariant) : s.get(Role::onSurface);
    c.navigationIconSize = 24;
    c.bottomSheetBackground = page;
    c.bottomSheetModalBackground = page;
    c.scaffoldBackground = page;
    // The focus ring wins over the existing style's border; the rest stays.
    const auto withRing = [&s](const ButtonStyle &existing, bool standsOff) {
        // The ring must be the style merged over the existing one. The other way round, a second
        // run for an elevated theme would keep the ring of the earlier scheme.
        return focusRingStyle(s, standsOff).mergedOver(existing);
    };
    c.filledButton = withRing(c.filledButton, true);
    c.textButton = withRing(c.textButton, false);
    c.outlinedButton = withRing(c.outlinedButton, false);
    c.iconButton = withRing(c.iconButton, false);
    return out;
}

AppTheme withAppTypography(const AppTheme &theme) {
    AppTheme out = theme;
    out.text = typography::withAppTypography(theme.text);
    return out;
}

AppTheme elevatedTheme(const AppTheme &theme) {
    if (!theme.elevatedScheme) {
        return theme;
    }
    AppTheme out = theme;
    out.scheme = *theme.elevatedScheme;
    // Only values that depend on surfaces are written again; shapes and text carry over.
    // elevatedScheme stays as it was, so a repeated call gives the same theme and does not climb
    // another step.
    return withAppSurfaces(out);
}

AppTheme buildAppTheme(const color::ColorScheme &scheme, const TextTheme &baseText) {
    AppTheme theme;
    theme.scheme = scheme;
    if (scheme.isDark()) {
        // Left unset for a light scheme, which is how elevatedTheme() knows to return the theme
        // unchanged.
        theme.elevatedScheme = color::elevated(scheme);
    }
    theme.text = baseText;
    return withAppTypography(withAppSurfaces(withAppShapes(theme)));
}

ButtonStyle compactFilledButtonStyle(const ButtonStyle &enclosing) {
    ButtonStyle compact;
    compact.padding = QMarginsF(8, 0, 8, 0);
    compact.shrinkWrap = true;
    compact.densityHorizontal = -2;
    compact.densityVertical = -2;
    // The compact values win, while radius and focus ring still come from the enclosing style.
    return compact.mergedOver(enclosing);
}

ButtonStyle compactIconButtonStyle(const ButtonStyle &enclosing, double textScale) {
    ButtonStyle compact;
    compact.padding = QMarginsF(4, 0, 4, 0);
    compact.shrinkWrap = true;
    compact.densityHorizontal = -2;
    compact.densityVertical = -2;
    // The icon follows the text scale through adaptiveScale(); a factor of 1 gives 20.
    compact.iconSize = 20 * typography::adaptiveScale(textScale);
    return compact.mergedOver(enclosing);
}

} // namespace veltrin

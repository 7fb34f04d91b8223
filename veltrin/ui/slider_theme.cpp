/*
 * Maps a colour scheme and a control state to slider colours, thumb sizes and overlays, and
 * supplies compact button metrics, without keeping any state between calls.
 */
#include "veltrin/ui/slider_theme.h"

#include "veltrin/ui/typography.h"

namespace veltrin {

using color::Role;
using color::withOpacity;

SliderColors sliderColors(const color::ColorScheme &s) {
    // The values fill SliderColors by position and share one type, so a changed order would still
    // compile and put colours on the wrong parts.
    return {s.get(Role::primary),
            withOpacity(s.get(Role::onSurface), 0.38),
            s.get(Role::secondaryContainer),
            withOpacity(s.get(Role::primary), 0.54),
            withOpacity(s.get(Role::onSurface), 0.12),
            s.get(Role::onPrimary),
            s.get(Role::onSecondaryContainer),
            s.get(Role::inverseOnSurface),
            s.get(Role::onSurface),
            s.get(Role::inverseSurface),
            s.get(Role::inverseOnSurface)};
}

QSizeF sliderThumbSize(ControlState state) {
    switch (state) {
    case ControlState::focused:
    case ControlState::pressed:
        return {2, 44};
    default:
        break;
    }
    return {4, 44};
}

color::Argb sliderOverlay(const color::ColorScheme &s, ControlState state) {
    switch (state) {
    case ControlState::dragged:
    case ControlState::focused:
        return withOpacity(s.get(Role::primary), 0.1);
    case ControlState::hovered:
        return withOpacity(s.get(Role::primary), 0.08);
    default:
        break;
    }
    // Reached by pressed, disabled and idle.
    return 0x00000000u;
}

CompactButtonMetrics compactFilledButton() { return {QMarginsF(8, 0, 8, 0), -2, -2, true, 0}; }

CompactButtonMetrics compactIconButton(double textScale) {
    // An adaptive scale of 1 gives an icon size of 20.
    return {QMarginsF(4, 0, 4, 0), -2, -2, true, 20 * typography::adaptiveScale(textScale)};
}

} // namespace veltrin

#pragma once

// The colours and sizes of the application's own sliders (colour picker,
// text scale), read from the colour scheme; and the compact button
// metrics subtrees put on filled and icon buttons.

#include "veltrin/ui/color_scheme.h"

#include <QMarginsF>
#include <QSizeF>

namespace veltrin {

struct SliderColors {
    color::Argb thumb, disabledThumb, inactiveTrack, secondaryActiveTrack, disabledInactiveTrack, activeTickMark,
        inactiveTickMark, disabledActiveTickMark, disabledInactiveTickMark, valueIndicator, valueIndicatorText;
};
SliderColors sliderColors(const color::ColorScheme &s);

enum class ControlState { disabled, hovered, focused, pressed, dragged, idle };
// First match: disabled and hovered 4 x 44, focused and pressed 2 x 44.
QSizeF sliderThumbSize(ControlState state);
// dragged primary at 0.1, hovered 0.08, focused 0.1, otherwise transparent.
color::Argb sliderOverlay(const color::ColorScheme &s, ControlState state);

struct CompactButtonMetrics {
    QMarginsF padding;
    int densityHorizontal = -2;
    int densityVertical = -2;
    bool shrinkWrap = true;
    double iconSize = 0; // 0: the enclosing style's
};
CompactButtonMetrics compactFilledButton();
// The icon size follows the adaptive scale of the text scale.
CompactButtonMetrics compactIconButton(double textScale);

} // namespace veltrin

#pragma once

// The space between the cards of a screen's grid (dashboard, proxies,
// profiles): 8, 12 or 16 by view mode, times a scale.

#include "veltrin/enum/enums.h"

namespace veltrin::views {

// 8 on a phone, 12 on a laptop, 16 on a desktop.
double modeSpacing(ViewMode mode);
// The mode's spacing times the adaptive text scale, capped at 1.
double cardSpacing(ViewMode mode, double textScale);

} // namespace veltrin::views

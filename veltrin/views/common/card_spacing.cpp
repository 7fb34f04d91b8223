/*
 * Picks a base gap by view mode, 16 for any but mobile and laptop, then scales it through
 * typography::mAp.
 */
#include "veltrin/views/common/card_spacing.h"

#include "veltrin/ui/typography.h"

namespace veltrin::views {

double modeSpacing(ViewMode mode) { return mode == ViewMode::mobile ? 8 : mode == ViewMode::laptop ? 12 : 16; }

double cardSpacing(ViewMode mode, double textScale) { return typography::mAp(modeSpacing(mode), textScale); }

} // namespace veltrin::views

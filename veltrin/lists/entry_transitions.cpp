/*
 * Stateless curve and count arithmetic for rows that grow, fade or unfold; callers keep the
 * animation values and pass them in.
 */
#include "veltrin/lists/entry_transitions.h"

#include "veltrin/kit/motion.h"

#include <cmath>

namespace veltrin::lists {

using kit::Curves;

double entryHeightFactor(double v) { return Curves::transform(Curves::EaseInOutCubic, std::clamp(v, 0.0, 1.0)); }

double entryOpacity(double v) { return std::clamp((v - 0.5) / 0.5, 0.0, 1.0); }

// A 600 high window gives 12 + 1 = 13 rows, or count if that is smaller.
int unfoldingCount(double windowHeight, int count) { return std::min(count, int(std::trunc(windowHeight / 48.0)) + 1); }

double visibleCountOf(double windowHeight, int count) { return std::min(windowHeight / 64.0, double(count)); }

double unfoldCloseness(double visibleCount, int index) {
    if (visibleCount <= 0)
        return 1.0;
    const double half = visibleCount / 2.0;
    return std::min(1.0, std::abs(half - index - 0.5) / half);
}

double unfoldOffset(int index, double t) { return -(index + 0.5) * (1.0 - t); }

double unfoldOpacity(double visibleCount, int index, double t) {
    const double c = unfoldCloseness(visibleCount, index);
    // At closeness 0 the fade spans t 0..0.5, at closeness 1 it spans 0.5..1, so the block opens
    // from its middle.
    return std::clamp((t - c / 2.0) / 0.5, 0.0, 1.0);
}

} // namespace veltrin::lists

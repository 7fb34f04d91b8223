#include "velocity_tracker.h"

#include <cstddef>

namespace veltrin::ui {

void VelocityTracker::add(quint64 milliseconds, double position) {
    samples_.push_back({milliseconds, position});
    // A sample from after this one (a clock that ran backwards) counts as
    // stale, so the span is never negative.
    std::size_t drop = 0;
    while (samples_.size() - drop > 2) {
        const Sample &s = samples_[drop];
        if (s.time <= milliseconds && milliseconds - s.time <= windowMs) {
            break;
        }
        ++drop;
    }
    samples_.erase(samples_.begin(), samples_.begin() + std::ptrdiff_t(drop));
}

double VelocityTracker::velocity() const {
    if (samples_.size() < 2) {
        return 0;
    }
    const Sample &first = samples_.front();
    const Sample &last = samples_.back();
    if (last.time <= first.time) {
        return 0;
    }
    const double seconds = double(last.time - first.time) / 1000.0;
    return (last.position - first.position) / seconds;
}

} // namespace veltrin::ui

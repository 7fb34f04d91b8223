#pragma once

#include <QtGlobal>

#include <vector>

namespace veltrin::ui {

// The speed of a finger or pointer along one axis, from the moves of its
// last 100 ms (units per second). Older samples are dropped as new ones come,
// so a long drag keeps only a window's worth; the newest two always stay, so
// a move after a pause yields a slow speed rather than none.
class VelocityTracker {
public:
    static constexpr quint64 windowMs = 100;

    void reset() { samples_.clear(); }
    void add(quint64 milliseconds, double position);
    double velocity() const;
    bool empty() const { return samples_.empty(); }

private:
    struct Sample {
        quint64 time;
        double position;
    };
    std::vector<Sample> samples_;
};

} // namespace veltrin::ui

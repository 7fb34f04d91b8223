#pragma once

// Per-connection speeds from successive connection lists, and an order that
// puts the busiest first yet stays steady between polls: speeds fall into
// power-of-two buckets, and inside a bucket a connection keeps its previous
// place, so similar speeds do not swap on every poll (the animated list
// then has few moves to show).

#include "veltrin/payloads/connection.h"

#include <QHash>
#include <QList>

#include <chrono>

namespace veltrin::views {

class TrackerSpeedRanker {
public:
    using Clock = std::chrono::steady_clock;

    // The records with their two speeds set, busiest first. `readAt` is when
    // the list was read (a monotonic clock: a wall-clock step must not make
    // speeds jump). Both maps are rebuilt from `records`: a connection that
    // is gone is forgotten.
    QList<TrackerInfo> rank(const QList<TrackerInfo> &records, Clock::time_point readAt);

    // The bucket of a smoothed speed: 0 below 1 B/s, else k for [2^(k-1), 2^k).
    static int bucketOf(double smoothedSpeed);

    qsizetype trackedCount() const { return samples_.size(); }

private:
    struct Sample {
        qint64 uploadTotal = 0;
        qint64 downloadTotal = 0;
        Clock::time_point time;
        qint64 uploadSpeed = 0;
        qint64 downloadSpeed = 0;
        double smoothed = 0;
    };
    Sample sample(const TrackerInfo &record, Clock::time_point readAt) const;

    QHash<QString, Sample> samples_;
    QHash<QString, qsizetype> positions_;
};

} // namespace veltrin::views

#pragma once

// Per-connection speeds from successive connection lists, and an order that
// puts the busiest first yet stays steady between polls: speeds fall into
// power-of-two buckets, and inside a bucket a connection keeps its previous
// place, so similar speeds do not swap on every poll (the animated list
// then has few moves to show).
//
// Each connection id is looked up once per list: it names a slot, kept for
// as long as the id stays listed, and everything else (the speeds, the
// previous place, a repeated id, the sort) works on the slot's numbers,
// never on the id's text.

#include "veltrin/payloads/connection.h"

#include <QHash>
#include <QList>

#include <chrono>
#include <vector>

namespace veltrin::views {

class TrackerSpeedRanker {
public:
    using Clock = std::chrono::steady_clock;

    // The records with their two speeds set, busiest first. `readAt` is when
    // the list was read (a monotonic clock: a wall-clock step must not make
    // speeds jump). A connection that is gone is forgotten; an id listed
    // twice keeps its first record only (a core answer is outside input).
    QList<TrackerInfo> rank(const QList<TrackerInfo> &records, Clock::time_point readAt);

    // The bucket of a smoothed speed: 0 below 1 B/s, else k for [2^(k-1), 2^k).
    static int bucketOf(double smoothedSpeed);

    qsizetype trackedCount() const { return slotOf_.size(); }

private:
    struct Sample {
        qint64 uploadTotal = 0;
        qint64 downloadTotal = 0;
        Clock::time_point time;
        qint64 uploadSpeed = 0;
        qint64 downloadSpeed = 0;
        double smoothed = 0;
    };
    struct Slot {
        Sample sample;
        qsizetype position = 0; // in the last ranked list
        quint64 listed = 0;     // the last list that named it
    };
    static Sample nextSample(const TrackerInfo &record, const Sample &previous, Clock::time_point readAt);

    QHash<QString, quint32> slotOf_;
    std::vector<Slot> slots_;
    std::vector<quint32> freeSlots_;
    quint64 lists_ = 0;
};

} // namespace veltrin::views

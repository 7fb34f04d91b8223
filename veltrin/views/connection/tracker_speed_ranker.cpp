/*
 * Measures each connection's speeds from the growth of its byte totals between two lists, and
 * orders the records by them. `rank` finds or makes a slot per id, lets `nextSample` update its
 * sample, frees the slots of ids that are gone, then sorts and stores each place for the next
 * call. Since every call builds on the slots the last one left, lists must be passed in the order
 * they were read.
 */
#include "veltrin/views/connection/tracker_speed_ranker.h"

#include <algorithm>
#include <cmath>

namespace veltrin::views {

namespace {

// A measurement over less than this keeps the older sample, so the next one
// spans the longer interval (a refresh right after a poll).
constexpr std::chrono::microseconds kMinInterval{500'000};

qint64 roundedSpeed(double bytesPerSecond) { return qint64(std::llround(bytesPerSecond)); }

} // namespace

int TrackerSpeedRanker::bucketOf(double smoothedSpeed) {
    // Written as a negation so that NaN lands in bucket 0 too. Above that, 1000 has a base-2
    // logarithm of 9.97, which gives bucket 10, for 512 up to 1024.
    if (!(smoothedSpeed >= 1.0))
        return 0;
    return int(std::floor(std::log(smoothedSpeed) / std::log(2.0))) + 1;
}

TrackerSpeedRanker::Sample TrackerSpeedRanker::nextSample(const TrackerInfo &record, const Sample &previous,
                                                          Clock::time_point readAt) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(readAt - previous.time);
    // The whole old sample stays, totals included, so the bytes since then count in the next
    // measurement. This also keeps the divisions below away from a zero interval.
    if (elapsed < kMinInterval)
        return previous;
    const double seconds = double(elapsed.count()) / 1'000'000.0;
    // A total lower than before, as after a counter reset, counts as no traffic and not as a
    // negative speed.
    const double up = double(std::max<qint64>(0, record.upload() - previous.uploadTotal)) / seconds;
    const double down = double(std::max<qint64>(0, record.download() - previous.downloadTotal)) / seconds;
    // Moves halfway to the new speed: from 0, a steady 1000 B/s gives 500, then 750. Only the
    // bucket uses this value; the speeds shown are the unsmoothed ones. An idle connection would
    // keep halving, so below 1 it drops to 0.
    double smoothed = previous.smoothed + (up + down - previous.smoothed) * 0.5;
    if (smoothed < 1.0)
        smoothed = 0.0;
    return {record.upload(), record.download(), readAt, roundedSpeed(up), roundedSpeed(down), smoothed};
}

QList<TrackerInfo> TrackerSpeedRanker::rank(const QList<TrackerInfo> &records, Clock::time_point readAt) {
    const quint64 list = ++lists_;
    struct Entry {
        int bucket;
        qsizetype previous;
        qint64 total;
        qint64 start;
        qsizetype input;
        quint32 slot;
    };
    const qsizetype count = records.size();
    std::vector<Entry> entries;
    entries.reserve(std::size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        const TrackerInfo &record = records[i];
        auto found = slotOf_.find(record.id());
        quint32 slot;
        qsizetype previous = count; // new ones rank as if last before
        if (found == slotOf_.end()) {
            if (freeSlots_.empty()) {
                slot = quint32(slots_.size());
                slots_.emplace_back();
            } else {
                slot = freeSlots_.back();
                freeSlots_.pop_back();
            }
            slotOf_.insert(record.id(), slot);
            // Overwrites all that an earlier id left in a reused slot. A first sighting has no
            // interval to measure, so its speeds are 0 and it starts in bucket 0.
            slots_[slot] = {{record.upload(), record.download(), readAt, 0, 0, 0}, count, list};
        } else {
            slot = *found;
            Slot &known = slots_[slot];
            if (known.listed == list)
                continue; // the same id again: its first record stands
            previous = known.position;
            known.sample = nextSample(record, known.sample, readAt);
            known.listed = list;
        }
        entries.push_back({bucketOf(slots_[slot].sample.smoothed), previous, record.upload() + record.download(),
                           record.start().microsecondsSinceEpoch(), i, slot});
    }
    // Ids no longer listed give their slots back.
    slotOf_.removeIf([&](const QHash<QString, quint32>::iterator &it) {
        if (slots_[*it].listed == list)
            return false;
        freeSlots_.push_back(*it);
        return true;
    });
    // Both must be cleared together: a free slot number kept here would point past the end of the
    // emptied `slots_`.
    if (slotOf_.isEmpty()) {
        slots_.clear();
        freeSlots_.clear();
    }

    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.bucket != b.bucket)
            return a.bucket > b.bucket;
        // Idle connections skip this step and go by their totals. The id comparison at the end
        // settles full ties, as no id occurs twice in `entries`.
        if (a.bucket > 0 && a.previous != b.previous)
            return a.previous < b.previous;
        if (a.total != b.total)
            return a.total > b.total;
        if (a.start != b.start)
            return a.start > b.start;
        return records[a.input].id() < records[b.input].id();
    });

    QList<TrackerInfo> ranked;
    ranked.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries) {
        Slot &slot = slots_[entry.slot];
        TrackerInfo::Patch speeds;
        speeds.uploadSpeed = std::optional<qint64>(slot.sample.uploadSpeed);
        speeds.downloadSpeed = std::optional<qint64>(slot.sample.downloadSpeed);
        // Taken before the append, so it is this record's index, which the next call reads as its
        // previous place.
        slot.position = ranked.size();
        ranked.append(records[entry.input].copyWith(speeds));
    }
    return ranked;
}

} // namespace veltrin::views

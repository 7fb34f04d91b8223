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
    if (!(smoothedSpeed >= 1.0))
        return 0;
    return int(std::floor(std::log(smoothedSpeed) / std::log(2.0))) + 1;
}

TrackerSpeedRanker::Sample TrackerSpeedRanker::sample(const TrackerInfo &record, Clock::time_point readAt) const {
    const auto previous = samples_.constFind(record.id());
    if (previous == samples_.cend())
        return {record.upload(), record.download(), readAt, 0, 0, 0};
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(readAt - previous->time);
    if (elapsed < kMinInterval)
        return *previous;
    const double seconds = double(elapsed.count()) / 1'000'000.0;
    const double up = double(std::max<qint64>(0, record.upload() - previous->uploadTotal)) / seconds;
    const double down = double(std::max<qint64>(0, record.download() - previous->downloadTotal)) / seconds;
    double smoothed = previous->smoothed + (up + down - previous->smoothed) * 0.5;
    if (smoothed < 1.0)
        smoothed = 0.0;
    return {record.upload(), record.download(), readAt, roundedSpeed(up), roundedSpeed(down), smoothed};
}

QList<TrackerInfo> TrackerSpeedRanker::rank(const QList<TrackerInfo> &records, Clock::time_point readAt) {
    QHash<QString, Sample> samples;
    samples.reserve(records.size());
    for (const TrackerInfo &record : records)
        samples.insert(record.id(), sample(record, readAt));
    samples_ = std::move(samples);

    struct Entry {
        int bucket;
        qsizetype previous;
        qint64 total;
        qint64 start;
        qsizetype input;
    };
    const qsizetype count = records.size();
    QList<Entry> entries;
    entries.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const TrackerInfo &record = records[i];
        const Sample &s = samples_[record.id()];
        entries.append({bucketOf(s.smoothed), positions_.value(record.id(), count), record.upload() + record.download(),
                        record.start().microsecondsSinceEpoch(), i});
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry &a, const Entry &b) {
        if (a.bucket != b.bucket)
            return a.bucket > b.bucket;
        if (a.bucket > 0 && a.previous != b.previous)
            return a.previous < b.previous;
        if (a.total != b.total)
            return a.total > b.total;
        if (a.start != b.start)
            return a.start > b.start;
        return records[a.input].id() < records[b.input].id();
    });

    QList<TrackerInfo> ranked;
    ranked.reserve(count);
    QHash<QString, qsizetype> positions;
    positions.reserve(count);
    for (const Entry &entry : entries) {
        const TrackerInfo &record = records[entry.input];
        const Sample &s = samples_[record.id()];
        TrackerInfo::Patch speeds;
        speeds.uploadSpeed = std::optional<qint64>(s.uploadSpeed);
        speeds.downloadSpeed = std::optional<qint64>(s.downloadSpeed);
        positions.insert(record.id(), ranked.size());
        ranked.append(record.copyWith(speeds));
    }
    positions_ = std::move(positions);
    return ranked;
}

} // namespace veltrin::views

// The speed ranker over successive connection lists, on a clock the test
// steps: first sight, the half-second rule, smoothing and decay, the
// buckets and the steady order inside one, counters that go back.
#include "connections.h"
#include "veltrin/views/connection/tracker_speed_ranker.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;
using namespace std::chrono_literals;

namespace {

QStringList idsOf(const QList<TrackerInfo> &records) {
    QStringList ids;
    for (const TrackerInfo &record : records)
        ids << record.id();
    return ids;
}

const TrackerInfo &byId(const QList<TrackerInfo> &records, const char *id) {
    for (const TrackerInfo &record : records)
        if (record.id() == QLatin1String(id))
            return record;
    throw std::runtime_error("no such record");
}

} // namespace

TEST(TrackerSpeedRanker, MeasuresOverAtLeastHalfASecond) {
    TrackerSpeedRanker ranker;
    const auto t0 = TrackerSpeedRanker::Clock::time_point{} + 100s;
    auto first = ranker.rank({connection("a", 0, 0)}, t0);
    EXPECT_EQ(first[0].uploadSpeed(), 0);
    EXPECT_EQ(first[0].downloadSpeed(), 0);

    // 300 ms later: the sample is kept, speeds unchanged (still 0).
    auto early = ranker.rank({connection("a", 300, 600)}, t0 + 300ms);
    EXPECT_EQ(early[0].uploadSpeed(), 0);
    EXPECT_EQ(early[0].downloadSpeed(), 0);

    // One second after the first: the whole second is measured.
    auto full = ranker.rank({connection("a", 1000, 3000)}, t0 + 1s);
    EXPECT_EQ(full[0].uploadSpeed(), 1000);
    EXPECT_EQ(full[0].downloadSpeed(), 3000);

    // A counter that went back counts as nothing, never a negative speed.
    auto reset = ranker.rank({connection("a", 10, 3500)}, t0 + 2s);
    EXPECT_EQ(reset[0].uploadSpeed(), 0);
    EXPECT_EQ(reset[0].downloadSpeed(), 500);
}

TEST(TrackerSpeedRanker, SmoothsIntoBucketsAndDecays) {
    TrackerSpeedRanker ranker;
    const auto t0 = TrackerSpeedRanker::Clock::time_point{} + 5s;
    ranker.rank({connection("a", 0, 0)}, t0);
    // 1,000 B/s sustained: smoothed 500 (bucket 9) then 750 (bucket 10).
    struct Step {
        qint64 total;
        double smoothed;
    } steps[] = {{1000, 500}, {2000, 750}, {2000, 375}, {2000, 187.5}};
    EXPECT_EQ(TrackerSpeedRanker::bucketOf(500), 9);
    EXPECT_EQ(TrackerSpeedRanker::bucketOf(750), 10);
    EXPECT_EQ(TrackerSpeedRanker::bucketOf(0.99), 0);
    EXPECT_EQ(TrackerSpeedRanker::bucketOf(1), 1);
    EXPECT_EQ(TrackerSpeedRanker::bucketOf(2), 2);
    // With b idle at a large total, a stays ahead while it is in a bucket
    // above 0 and falls behind b once its smoothed speed reaches 0.
    auto t = t0;
    ranker.rank({connection("a", 0, 0), connection("b", 0, 1'000'000)}, t0);
    for (const Step &step : steps) {
        t += 1s;
        auto ranked = ranker.rank({connection("a", step.total, 0), connection("b", 0, 1'000'000)}, t);
        EXPECT_EQ(idsOf(ranked), QStringList({"a", "b"})) << step.smoothed;
    }
    // Halving each poll: 187.5 needs eight more polls to fall below 1.
    for (int i = 0; i < 8; ++i) {
        t += 1s;
        ranker.rank({connection("a", 2000, 0), connection("b", 0, 1'000'000)}, t);
    }
    t += 1s;
    auto idle = ranker.rank({connection("a", 2000, 0), connection("b", 0, 1'000'000)}, t);
    EXPECT_EQ(idsOf(idle), QStringList({"b", "a"}));
    EXPECT_EQ(byId(idle, "a").uploadSpeed(), 0);
}

TEST(TrackerSpeedRanker, KeepsOrderInsideABucketAndOrdersIdleByTotal) {
    TrackerSpeedRanker ranker;
    const auto t0 = TrackerSpeedRanker::Clock::time_point{} + 5s;
    // First sight: all idle, by total, then newest start, then id.
    auto first = ranker.rank({connection("low", 0, 10, 1), connection("old", 0, 500, 1), connection("new", 0, 500, 2),
                              connection("z", 0, 500, 2), connection("y", 0, 500, 2)},
                             t0);
    EXPECT_EQ(idsOf(first), QStringList({"new", "y", "z", "old", "low"}));

    // Both land in bucket 10 (smoothed 550 and 950): the earlier position
    // holds even though the other moved more.
    TrackerSpeedRanker steady;
    steady.rank({connection("p", 0, 0), connection("q", 0, 0)}, t0);
    auto moved = steady.rank({connection("p", 0, 1100), connection("q", 0, 1900)}, t0 + 1s);
    ASSERT_EQ(TrackerSpeedRanker::bucketOf(550), TrackerSpeedRanker::bucketOf(950));
    // p was first in the last list (idle, same total 0, id order), and it
    // keeps its place though q's total is larger.
    EXPECT_EQ(idsOf(moved), QStringList({"p", "q"}));
    // Next poll, both still in that bucket (825 and 975): the order holds.
    auto next = steady.rank({connection("q", 0, 2900), connection("p", 0, 2200)}, t0 + 2s);
    EXPECT_EQ(idsOf(next), QStringList({"p", "q"}));

    // An empty list forgets everything.
    EXPECT_TRUE(steady.rank({}, t0 + 3s).isEmpty());
    EXPECT_EQ(steady.trackedCount(), 0);
}

TEST(TrackerSpeedRanker, ARepeatedIdKeepsItsFirstRecordAndAReturningIdStartsAfresh) {
    TrackerSpeedRanker ranker;
    const auto t0 = TrackerSpeedRanker::Clock::time_point{} + 5s;
    // The second "a" is dropped: its own counters never count.
    auto first = ranker.rank({connection("a", 0, 100), connection("b", 0, 50), connection("a", 0, 9999)}, t0);
    EXPECT_EQ(idsOf(first), QStringList({"a", "b"}));
    EXPECT_EQ(byId(first, "a").download(), 100);
    auto second = ranker.rank({connection("a", 0, 1100), connection("b", 0, 50), connection("a", 0, 1)}, t0 + 1s);
    EXPECT_EQ(byId(second, "a").downloadSpeed(), 1000);
    EXPECT_EQ(ranker.trackedCount(), 2);

    // "a" goes; others take its place; when "a" comes back it is new again:
    // no speed from the counters it had before.
    ranker.rank({connection("c", 0, 0), connection("d", 0, 0), connection("b", 0, 50)}, t0 + 2s);
    EXPECT_EQ(ranker.trackedCount(), 3);
    auto back = ranker.rank({connection("a", 0, 50'000), connection("c", 0, 0), connection("d", 0, 0)}, t0 + 3s);
    EXPECT_EQ(ranker.trackedCount(), 3);
    EXPECT_EQ(byId(back, "a").downloadSpeed(), 0);
    // And the slots it handed around hold each id's own counters.
    auto later = ranker.rank({connection("a", 0, 51'000), connection("c", 0, 300), connection("d", 0, 0)}, t0 + 4s);
    EXPECT_EQ(byId(later, "a").downloadSpeed(), 1000);
    EXPECT_EQ(byId(later, "c").downloadSpeed(), 300);
    EXPECT_EQ(byId(later, "d").downloadSpeed(), 0);
}

/*
 * Checks three building blocks for asynchronous code: a bounded list compared by identity, a pool
 * that caps how many coroutines run at once, and a holder that resolves a value a single time. The
 * list tests are plain value checks. The pool and holder tests build coroutines that sleep for a
 * few milliseconds, so that calls overlap, and drive them to the end with test::await. Counters
 * and vectors captured by reference record what ran, and are read once the awaited coroutine has
 * finished.
 */
#include "tests/support/async.h"
#include "veltrin/common/fixed_list.h"
#include "veltrin/common/resolve_once.h"
#include "veltrin/common/task_pool.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

using namespace veltrin;
using namespace std::chrono_literals;

namespace {

// -------------------------------------------------------------- FixedList

TEST(FixedList, KeepsTheNewestEntriesAndChangesIdentityOnAppend) {
    FixedList<int> list(3);
    std::vector<FixedList<int>> values{list};
    // With a capacity of 3 the fourth append drops the oldest entry, so 1, 2, 3, 4 ends as 2, 3,
    // 4. Each result is also compared with the value it was made from.
    for (int i = 1; i <= 4; ++i) {
        values.push_back(values.back().append(i));
        EXPECT_FALSE(values.back() == values[values.size() - 2]);
    }
    EXPECT_EQ(values.back().list(), (QList<int>{2, 3, 4}));
    EXPECT_EQ(values.back()[0], 2);
    // Three entries fill the positions 0 to 2, so 3 is the first index out of range and must
    // throw.
    EXPECT_THROW(values.back()[3], std::out_of_range);
    EXPECT_TRUE(values.back() == values.back());
    // A plain copy keeps the identity, so its hash must match that of its source.
    EXPECT_EQ(qHash(values.back()), qHash(FixedList<int>(values.back())));
}

TEST(FixedList, CapacityZeroKeepsEverything) {
    FixedList<int> list(0, {1, 2});
    for (int i = 0; i < 100; ++i)
        list = list.append(i);
    EXPECT_EQ(list.size(), 102);
}

TEST(FixedList, CopyIsIndependentAndReplaceChangesOnePosition) {
    FixedList<int> list(3, {2, 3, 4});
    FixedList<int> copy = list.copyWith();
    // copyWith gives the copy entries of its own and carries the capacity over: appending 5 to 2,
    // 3, 4 pushes out 2 in the copy, while the source keeps all three.
    copy = copy.append(5);
    EXPECT_EQ(list.list(), (QList<int>{2, 3, 4}));
    EXPECT_EQ(copy.list(), (QList<int>{3, 4, 5}));

    const QList<int> before = list.list();
    // The pair is position and new value, so the 3 at position 1 becomes 9. Unlike copyWith,
    // replace leaves both values tied to the same entries, which is why clearing the source below
    // also empties the replaced one.
    FixedList<int> replaced = list.replace({{1, 9}});
    EXPECT_EQ(replaced.list(), (QList<int>{2, 9, 4}));
    EXPECT_EQ(before, (QList<int>{2, 3, 4})) << "a view read earlier stays as it was";
    EXPECT_FALSE(replaced == list);
    list.clear();
    EXPECT_TRUE(replaced.list().isEmpty()) << "values made from one another share the entries";
}

TEST(FixedList, RetainTrimmedHead) {
    using L = QList<QString>;
    // Entries of the shown list that the fresh list no longer has stay in front, and the sum is
    // cut at its tail: A, B plus C, D, E under a limit of 4 loses E. A fresh list already longer
    // than the limit is returned whole when nothing needs retaining, as in the row with limit 2.
    // Lists without overlap are joined and then cut, giving A, B, X. An empty fresh list clears
    // the result instead of retaining A.
    const struct {
        L shown, fresh;
        int limit;
        L expected;
    } cases[] = {
        {{"A", "B", "C", "D"}, {"C", "D", "E"}, 10, {"A", "B", "C", "D", "E"}},
        {{"A", "B", "C", "D"}, {"C", "D", "E"}, 4, {"A", "B", "C", "D"}},
        {{"A", "B"}, {"A", "B", "C"}, 2, {"A", "B", "C"}},
        {{"A", "B"}, {"X", "Y"}, 3, {"A", "B", "X"}},
        {{}, {"X"}, 3, {"X"}},
        {{"A"}, {}, 3, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(retainTrimmedHead(c.shown, c.fresh, c.limit), c.expected);

    struct Request {
        QString id;
        int bytes;
        bool operator==(const Request &) const = default;
    };
    // By key: the same request with updated counters is the same entry.
    const QList<Request> shown{{"1", 0}, {"2", 0}};
    // Request "2" is in both lists with different byte counts. The key function makes them one
    // entry, and the fresh one with 50 bytes is the one kept.
    const QList<Request> fresh{{"2", 50}, {"3", 0}};
    const auto out = retainTrimmedHead<Request, QString>(shown, fresh, 10, [](const Request &r) { return r.id; });
    EXPECT_EQ(out, (QList<Request>{{"1", 0}, {"2", 50}, {"3", 0}}));
    // A list that changed its order keeps each key once, where the fresh
    // list has it.
    const auto keyOf = [](const QString &id) { return id; };
    // In the second row a is in the fresh list, so it leaves the head and keeps its fresh place
    // after c. Only b is retained in front, giving b, c, a.
    const struct {
        L shown, fresh, expected;
    } reordered[] = {
        {{"a", "b"}, {"b", "a"}, {"b", "a"}},
        {{"a", "b"}, {"c", "a"}, {"b", "c", "a"}},
    };
    for (const auto &c : reordered)
        EXPECT_EQ((retainTrimmedHead<QString, QString>(c.shown, c.fresh, 10, keyOf)), c.expected);
}

// -------------------------------------------------------------- TaskPool

QCoro::Task<int> after(std::chrono::milliseconds delay, int value) {
    // Sleeping suspends the coroutine and leaves the event loop free, so other pool tasks make
    // progress meanwhile.
    auto pendingSleepFor = QCoro::sleepFor(delay);
    co_await pendingSleepFor;
    co_return value;
}

TEST(TaskPool, RunsAtMostCapacityAndServesWaitersInOrder) {
    TaskPool pool(2);
    int peak = 0;
    std::vector<int> started, finished;
    auto job = [&](int n, std::chrono::milliseconds d) -> QCoro::Task<int> {
        // n and d are captured by value because a queued task starts after job has returned, when
        // its parameters are gone.
        return pool.run([&, n, d]() -> QCoro::Task<int> {
            started.push_back(n);
            // Sampled right after a start, when the count already includes this task, so the
            // highest sample is the real peak.
            peak = std::max(peak, pool.running());
            auto pendingAfter = after(d, n);
            const int v = co_await pendingAfter;
            finished.push_back(n);
            co_return v;
        });
    };
    auto all = [&]() -> QCoro::Task<std::vector<int>> {
        // A QCoro task begins running when it is created. Jobs 1 and 2 therefore take both slots
        // here, while 3 and 4 queue up before anything is awaited.
        auto a = job(1, 60ms);
        auto b = job(2, 20ms);
        auto c = job(3, 10ms);
        auto d = job(4, 10ms);
        EXPECT_EQ(pool.idleSlots(), 0) << "waiters present";
        std::vector<int> out;
        // Results are collected in the order of the awaits, not of completion: job 2 ends after
        // about 20 ms and job 1 after about 60 ms, yet out still begins with 1.
        out.push_back(co_await a);
        out.push_back(co_await b);
        out.push_back(co_await c);
        out.push_back(co_await d);
        co_return out;
    };
    EXPECT_EQ(test::await(all()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(peak, 2);
    // Job 3 takes the slot that job 2 frees and job 4 follows it, which shows that waiters are
    // served first come, first served.
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(pool.running(), 0);
    EXPECT_EQ(pool.idleSlots(), 2);
}

TEST(TaskPool, AFailingTaskReleasesItsSlot) {
    TaskPool pool(1);
    auto scenario = [&]() -> QCoro::Task<int> {
        // The sleep keeps the single slot taken while the next task is created, so that one has to
        // queue. It can return 7 only if the exception gives the slot back.
        auto failing = pool.run([]() -> QCoro::Task<int> {
            auto pendingSleepFor = QCoro::sleepFor(10ms);
            co_await pendingSleepFor;
            throw std::runtime_error("boom");
        });
        auto next = pool.run([]() -> QCoro::Task<int> { co_return 7; });
        try {
            co_await failing;
            ADD_FAILURE() << "the failure was swallowed";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "boom");
        }
        co_return co_await next;
    };
    EXPECT_EQ(test::await(scenario()), 7);
    EXPECT_EQ(pool.running(), 0);
}

TEST(TaskPool, VoidTasks) {
    TaskPool pool(1);
    int ran = 0;
    test::await(pool.run([&]() -> QCoro::Task<void> {
        ++ran;
        co_return;
    }));
    EXPECT_EQ(ran, 1);
}

// ------------------------------------------------------------ ResolveOnce

TEST(ResolveOnce, ConcurrentFirstReadsShareOneResolution) {
    int calls = 0;
    // The 20 ms sleep makes the second read arrive while the first resolution is still running, so
    // both have to wait for the same call.
    ResolveOnce<std::optional<QString>> once([&]() -> QCoro::Task<std::optional<QString>> {
        ++calls;
        auto pendingSleepFor = QCoro::sleepFor(20ms);
        co_await pendingSleepFor;
        co_return std::nullopt; // "no value" is kept too
    });
    auto both = [&]() -> QCoro::Task<int> {
        auto a = once.value();
        auto b = once.value();
        const auto x = co_await a;
        const auto y = co_await b;
        co_return int(x.has_value()) + int(y.has_value());
    };
    EXPECT_EQ(test::await(both()), 0);
    // A read after completion must not resolve again either. Since the kept value is itself
    // nullopt, the holder has to track "resolved" apart from the value.
    EXPECT_FALSE(test::await(once.value()).has_value());
    EXPECT_EQ(calls, 1);
}

TEST(ResolveOnce, AKeptValueIsGivenWholeToEveryLaterRead) {
    ResolveOnce<QString> once([]() -> QCoro::Task<QString> { co_return QStringLiteral("kept"); });
    // Reading repeatedly would expose a holder that moves its string out on the first read and
    // leaves later ones empty.
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(test::await(once.value()), QStringLiteral("kept")) << "read " << read;
}

TEST(ResolveOnce, AFailureIsKeptAndNotRetried) {
    int calls = 0;
    ResolveOnce<int> once([&]() -> QCoro::Task<int> {
        ++calls;
        auto pendingSleepFor = QCoro::sleepFor(1ms);
        co_await pendingSleepFor;
        throw std::runtime_error("platform failed");
    });
    // Without a failure mode given, the first exception is stored and thrown again on every read,
    // so the resolver runs once for three reads.
    for (int i = 0; i < 3; ++i)
        EXPECT_THROW(test::await(once.value()), std::runtime_error);
    EXPECT_EQ(calls, 1);
}

// A stop that failed, or whose process did not exit, may be asked again;
// requests that shared the run still hear its outcome.
TEST(ResolveOnce, AnOutcomeThatDoesNotStandIsSharedThenResolvedAgain) {
    int calls = 0;
    // The last argument decides whether a result is kept, here from 3 upwards. Call 1 throws to
    // both sharers, call 2 returns 2 and is not kept, call 3 returns 3 and is kept, and the fourth
    // read is answered without a call.
    ResolveOnce<int> once(
        [&]() -> QCoro::Task<int> {
            const int call = ++calls;
            auto pendingSleepFor = QCoro::sleepFor(1ms);
            co_await pendingSleepFor;
            if (call == 1)
                throw std::runtime_error("helper unreachable");
            co_return call;
        },
        ResolveOnce<int>::Failures::retried, [](const int &value) { return value >= 3; });
    auto shared = [&]() -> QCoro::Task<int> {
        auto a = once.value();
        auto b = once.value();
        int failed = 0;
        // Tasks can be moved but not copied, so the loop goes over pointers. Each await has its
        // own try block, because both sharers must receive the failure.
        for (QCoro::Task<int> *request : {&a, &b}) {
            try {
                co_await *request;
            } catch (const std::runtime_error &) {
                ++failed;
            }
        }
        co_return failed;
    };
    EXPECT_EQ(test::await(shared()), 2);
    EXPECT_EQ(test::await(once.value()), 2) << "not kept: asked again";
    EXPECT_EQ(test::await(once.value()), 3);
    EXPECT_EQ(test::await(once.value()), 3);
    EXPECT_EQ(calls, 3);
}

} // namespace

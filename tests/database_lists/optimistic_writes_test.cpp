/*
 * Tests how list changes are shown before their database writes end, and what happens when a write
 * fails or other events arrive meanwhile. Gate holds a write open for as long as a test needs, and
 * observe runs a task in the background and keeps its result for later checks. The first tests
 * drive Writes alone: events during a write only mark it stale, and the end of the last write
 * triggers one re-read. The others go through the scripts controller and the real store, covering
 * rollback, notices and disposed cells.
 */
#include "tests/database_lists/lists_test_support.h"

namespace veltrin::test {
namespace {

// An operation that ends when its gate is opened (or fails, when asked).
struct Gate {
    // Marks the future as running, so that awaiting it suspends until open() finishes the promise.
    Gate() { promise->start(); }
    DatabaseWrite operation(bool fail = false) const {
        QFuture<void> opened = promise->future();
        return [opened, fail]() -> QCoro::Task<void> {
            // The future and the flag are passed as parameters because a coroutine copies those
            // into its own frame. Captures stay in the lambda object, which may be gone when the
            // coroutine resumes.
            return [](QFuture<void> opened, bool fail) -> QCoro::Task<void> {
                co_await opened;
                if (fail)
                    throw DatabaseException(QStringLiteral("disk I/O error"));
            }(opened, fail);
        };
    }
    void open() const { promise->finish(); }
    // QPromise cannot be copied; sharing it lets copies of a gate, such as those passed by value
    // into the chained write, all refer to the same opening.
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
};

// Runs a task to its end in the background, noting how it ended.
struct Outcome {
    bool done = false;
    std::exception_ptr failure;
};
// The exception is stored instead of thrown on, so the observing task itself ends normally. done
// is set last, so once a test sees it, failure is final.
QCoro::Task<void> observe(QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) {
    try {
        co_await task;
    } catch (...) {
        outcome->failure = std::current_exception();
    }
    outcome->done = true;
}

TEST(WritesTest, EventsAreHeldBackWhileWritesRunAndOneRereadFollows) {
    int rereads = 0;
    auto writes = std::make_shared<Writes>([&] { ++rereads; });
    EXPECT_TRUE(writes->admit());
    EXPECT_FALSE(writes->stale()); // an admitted event marks nothing

    Gate first, second;
    auto a = std::make_shared<Outcome>(), b = std::make_shared<Outcome>();
    auto runningA = observe(writes->track(first.operation()), a);
    auto runningB = observe(writes->track(second.operation(/*fail=*/true)), b);
    // pending() counts the writes of this object, runningDatabaseWrites() those of the whole
    // process. Both operations have started and wait at their gates.
    EXPECT_EQ(writes->pending(), 2);
    EXPECT_EQ(runningDatabaseWrites(), 2);
    // Two events are refused here, yet only one re-read follows below, because they share a single
    // stale mark.
    EXPECT_FALSE(writes->admit());
    EXPECT_FALSE(writes->admit());
    EXPECT_TRUE(writes->stale());

    second.open(); // fails, one still runs: no re-read yet
    ASSERT_TRUE(spinUntil([&] { return b->done; }));
    EXPECT_TRUE(b->failure);
    EXPECT_EQ(writes->pending(), 1);
    EXPECT_EQ(rereads, 0);

    first.open();
    ASSERT_TRUE(spinUntil([&] { return a->done; }));
    EXPECT_FALSE(a->failure);
    EXPECT_EQ(writes->pending(), 0);
    // The last write's end clears the mark, which is why the third write below adds no re-read:
    // rereads stays at 1.
    EXPECT_FALSE(writes->stale());
    EXPECT_EQ(rereads, 1);
    EXPECT_EQ(runningDatabaseWrites(), 0);

    // A write during which no event came re-reads nothing.
    Gate third;
    auto c = std::make_shared<Outcome>();
    auto runningC = observe(writes->track(third.operation()), c);
    third.open();
    ASSERT_TRUE(spinUntil([&] { return c->done; }));
    EXPECT_EQ(rereads, 1);
    EXPECT_TRUE(writes->admit());
}

TEST(WritesTest, DrainWaitsForEveryWriteAlsoOnesStartedWhileItWaits) {
    // Nothing runs: the drain ends at once.
    auto idle = std::make_shared<Outcome>();
    auto idleDrain = observe(drainDatabaseWrites(), idle);
    // Checked without spinning, so the drain must finish inside the call itself.
    EXPECT_TRUE(idle->done);

    auto writes = std::make_shared<Writes>([] {});
    Gate first, second;
    auto follow = std::make_shared<Outcome>();
    // The follow-up task is owned by the test body, because the coroutine that starts it ends
    // straight afterwards.
    std::optional<QCoro::Task<void>> followUp;
    // The first write starts the second before it ends.
    DatabaseWrite chained = [&]() -> QCoro::Task<void> {
        return [](Gate gate, std::shared_ptr<Writes> writes, Gate next, std::shared_ptr<Outcome> follow,
                  std::optional<QCoro::Task<void>> *followUp) -> QCoro::Task<void> {
            QFuture<void> opened = gate.promise->future();
            co_await opened;
            // Runs while the first write is still counted, so the process count goes from 1 to 2
            // and back to 1 and does not touch zero in between.
            followUp->emplace(observe(writes->track(next.operation()), follow));
        }(first, writes, second, follow, &followUp);
    };
    auto firstDone = std::make_shared<Outcome>();
    auto running = observe(writes->track(chained), firstDone);

    auto drained = std::make_shared<Outcome>();
    auto drain = observe(drainDatabaseWrites(), drained);
    first.open();
    ASSERT_TRUE(spinUntil([&] { return firstDone->done; }));
    // Gives the waiting drain a chance to end too early before the next line checks that it has
    // not.
    drainEvents();
    EXPECT_FALSE(drained->done); // the write issued during the drain still runs
    EXPECT_EQ(runningDatabaseWrites(), 1);

    second.open();
    ASSERT_TRUE(spinUntil([&] { return drained->done; }));
    EXPECT_TRUE(follow->done);
    EXPECT_FALSE(drained->failure);
}

class OptimisticListTest : public ListsTest {};

TEST_F(OptimisticListTest, FailedWriteRestoresThePreviousListAndTellsTheUser) {
    // The row is stored before the cell is first read, so the loaded list starts as {1}.
    exec([](DbConnection &c) { TableInfoExt<RawScript>::put(c, toCompanion(script(1, 0))); });
    CellSubscription watching = watchLoaded(scriptsProvider);
    auto scripts = container_->controller(scriptsProvider);
    std::vector<QList<qint64>> seen;
    CellSubscription history =
        container_->listen(scriptsProvider, [&](const auto &, const AsyncValue<QList<Script>> &v) {
            // States without a value are recorded as empty lists, so loading or error states would
            // show up in the history too.
            seen.push_back(idsOf(v.valueOrNull().value_or(QList<Script>())));
        });

    // Success: the list changes at once, the row follows, no notice.
    scripts->put(script(2));
    // Read before settle(), so the list must have changed and told its listeners within put()
    // itself.
    EXPECT_EQ(seen.front(), QList<qint64>({1, 2}));
    settle();
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM scripts ORDER BY id")), QStringList({"1", "2"}));
    EXPECT_TRUE(presenter_->notices.empty());

    // Failure: the list showed the change, then is back element for element;
    // the user is told once.
    const QList<Script> saved = scripts->list();
    // Armed just before the put, so the insert of script 3 is the one that fails. The history then
    // begins with {1, 2, 3}, and the final list is back to {1, 2}.
    failNext(QStringLiteral("INSERT INTO \"scripts\""));
    seen.clear();
    scripts->put(script(3));
    settle();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), QList<qint64>({1, 2, 3}));
    EXPECT_EQ(scripts->list(), saved);
    EXPECT_EQ(column(QStringLiteral("SELECT id FROM scripts ORDER BY id")), QStringList({"1", "2"}));
    ASSERT_EQ(presenter_->notices.size(), 1u);
    EXPECT_EQ(presenter_->notices[0].first, QStringLiteral("Failed to save the change; it has been rolled back"));
    EXPECT_EQ(presenter_->notices[0].second, MessageLevel::error);
}

TEST_F(OptimisticListTest, AFailureAfterALaterChangeRestoresNothing) {
    CellSubscription watching = watchLoaded(scriptsProvider);
    auto scripts = container_->controller(scriptsProvider);
    // A: its write waits, then fails in the database.
    Gate gate;
    QFuture<void> opened = gate.promise->future();
    // The failure is armed only after the gate opens, so that it hits the insert of script 5 and
    // not the one for script 6, which is put while the gate is still closed.
    DatabaseWrite failing = [opened]() -> QCoro::Task<void> {
        return [](QFuture<void> opened) -> QCoro::Task<void> {
            co_await opened;
            QCoro::Task<void> fail = database().failNextStatementContaining(QStringLiteral("INSERT INTO \"scripts\""));
            co_await fail;
            QCoro::Task<void> writing =
                database().run([](DbConnection &c) { TableInfoExt<RawScript>::put(c, toCompanion(script(5))); });
            co_await writing;
        }(opened);
    };
    scripts->optimistic({script(5)}, failing);
    scripts->put(script(6)); // B: applied before A fails
    // B is built on A's unsaved list, so it holds 5 as well. Restoring the list from before A
    // would lose 6.
    EXPECT_EQ(idsOf(scripts->list()), QList<qint64>({5, 6}));
    gate.open();
    settle();
    // A's failure left B's list alone; the database's list follows.
    ASSERT_TRUE(spinUntil([&] { return idsOf(scripts->list()) == QList<qint64>({6}); }));
    // Only A failed, so there is one notice although two writes ran.
    EXPECT_EQ(presenter_->notices.size(), 1u);
}

TEST_F(OptimisticListTest, EventsDuringAWriteWaitForOneReadBack) {
    CellSubscription watching = watchLoaded(scriptsProvider);
    auto scripts = container_->controller(scriptsProvider);
    Gate gate;
    const QList<Script> optimisticList{script(7)};
    auto outcome = std::make_shared<Outcome>();
    auto running = observe(scripts->optimisticAsync(optimisticList, gate.operation()), outcome);

    // Someone else writes meanwhile: its event is held back.
    exec([](DbConnection &c) { TableInfoExt<RawScript>::put(c, toCompanion(script(8))); });
    // The other write goes straight to the store, past the controller. Its event finds a write
    // pending and only sets the mark, so the list keeps showing 7.
    ASSERT_TRUE(spinUntil([&] { return scripts->writes().stale(); }));
    EXPECT_EQ(scripts->list(), optimisticList);

    gate.open();
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    // The gated operation stores nothing, so 7 existed only in the list; the read-back finds the
    // one real row, 8.
    ASSERT_TRUE(spinUntil([&] { return idsOf(scripts->list()) == QList<qint64>({8}); }));
    EXPECT_FALSE(scripts->writes().stale());
}

TEST_F(OptimisticListTest, AReadBackAfterTheCellIsGoneChangesNothing) {
    // Held in an optional so that the test can drop the subscription before its scope ends.
    std::optional<CellSubscription> watching = watchLoaded(scriptsProvider);
    auto scripts = container_->controller(scriptsProvider);
    Gate gate;
    auto outcome = std::make_shared<Outcome>();
    auto running = observe(scripts->optimisticAsync({script(9)}, gate.operation()), outcome);
    exec([](DbConnection &c) { TableInfoExt<RawScript>::put(c, toCompanion(script(10))); });
    ASSERT_TRUE(spinUntil([&] { return scripts->writes().stale(); }));

    // Both the subscription and the controller are let go before the drain, after which the cell
    // no longer exists although its write is still waiting.
    watching.reset();
    scripts.reset();
    drainEvents();
    EXPECT_FALSE(container_->exists(scriptsProvider));
    gate.open(); // the write ends and starts a read-back for a disposed cell
    ASSERT_TRUE(spinUntil([&] { return outcome->done; }));
    settle();
    // Losing the cell must not turn the write itself into a failure, nor may the read-back bring
    // the cell to life again.
    EXPECT_FALSE(outcome->failure);
    EXPECT_FALSE(container_->exists(scriptsProvider));
}

TEST_F(OptimisticListTest, AnEqualListNotifiesNobody) {
    CellSubscription watching = watchLoaded(scriptsProvider);
    auto scripts = container_->controller(scriptsProvider);
    scripts->setList({script(1)});
    // Taken after the first setList, so neither the load nor that change counts. An equal list
    // then adds 0 and a different one adds 1.
    const int before = changes_;
    scripts->setList({script(1)});
    EXPECT_EQ(changes_, before);
    scripts->setList({script(2)});
    EXPECT_EQ(changes_, before + 1);
}

} // namespace
} // namespace veltrin::test

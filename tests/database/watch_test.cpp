#include "tests/database/database_test_support.h"
#include "veltrin/database/queries.h"
#include "veltrin/database/table_ops.h"

#include <QThread>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class WatchTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        db_ = std::make_unique<Database>(dbPath());
        exec(*db_, QStringLiteral("INSERT INTO profiles (id, type, label, url, extend_type, "
                                  "auto_update_duration_millis, auto_update, selected_map, unfold_set) VALUES "
                                  "(1, 'custom', 'p', '', 'standard', 0, 0, '{}', '[]')"));
    }
    void TearDown() override {
        db_.reset();
        DatabaseTest::TearDown();
    }
    // Watches the rules; every emission is recorded as the list of ids.
    DatabaseSubscription watchRules(QList<QList<qint64>> &emissions) {
        return TableInfoExt<RawRule>::readable<qint64>(*db_, [](const RawRule &r) { return r.id(); }, std::nullopt,
                                                       {QStringLiteral("\"rules\".\"id\"")})
            .watch([&emissions](QList<qint64> ids) { emissions.append(ids); });
    }
    // Lets every queued query and report arrive: a later statement's result
    // comes back after all earlier ones.
    void settle() {
        (void)rows(*db_, QStringLiteral("SELECT 1"));
        QCoreApplication::processEvents();
        (void)rows(*db_, QStringLiteral("SELECT 1"));
        QCoreApplication::processEvents();
    }
    std::unique_ptr<Database> db_;
};

TEST_F(WatchTest, EmitsOnSubscribeAndOncePerCommittedTransaction) {
    QList<QList<qint64>> emissions;
    const DatabaseSubscription watching = watchRules(emissions);
    ASSERT_TRUE(spinUntil([&] { return emissions.size() == 1; }));
    EXPECT_TRUE(emissions.first().isEmpty());

    // One transaction with three statements: one emission.
    (void)await(db_->transaction([](DbConnection &c) {
        for (qint64 id : {10, 11, 12})
            c.execute(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (?, 1, 'MATCH')"), {id});
    }));
    settle();
    ASSERT_EQ(emissions.size(), 2);
    EXPECT_EQ(emissions.last(), (QList<qint64>{10, 11, 12}));

    // A rolled-back transaction: nothing.
    QCoro::Task<void> failing = db_->transaction([](DbConnection &c) {
        c.execute(QStringLiteral("DELETE FROM rules WHERE id = 10"));
        c.execute(QStringLiteral("INSERT INTO rules (id, rule_action) VALUES (11, 'MATCH')")); // duplicate key
    });
    EXPECT_THROW(await(std::move(failing)), DatabaseException);
    // A statement that fails on its own in autocommit: nothing either.
    EXPECT_THROW(exec(*db_, QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (13, 99, 'MATCH')")),
                 DatabaseException);
    // A commit to another table: nothing for this watch.
    exec(*db_, QStringLiteral("INSERT INTO scripts (id, label, last_update_time) VALUES (1, 's', 0)"));
    settle();
    EXPECT_EQ(emissions.size(), 2);

    // Two autocommit statements: two emissions, in order.
    exec(*db_, QStringLiteral("DELETE FROM rules WHERE id = 10"));
    exec(*db_, QStringLiteral("DELETE FROM rules WHERE id = 11"));
    settle();
    ASSERT_EQ(emissions.size(), 4);
    EXPECT_EQ(emissions.at(2), (QList<qint64>{11, 12}));
    EXPECT_EQ(emissions.at(3), (QList<qint64>{12}));
}

TEST_F(WatchTest, ForeignKeyCascadesAndWholeTableDeletesReachWatchers) {
    exec(*db_, QStringLiteral("INSERT INTO rules (id, profile_id, rule_action) VALUES (10, 1, 'MATCH')"));
    QList<QList<qint64>> emissions;
    const DatabaseSubscription watching = watchRules(emissions);
    ASSERT_TRUE(spinUntil([&] { return emissions.size() == 1; }));
    QSet<QString> reported;
    const DatabaseSubscription listening =
        db_->onTablesChanged([&](const QSet<QString> &tables) { reported += tables; });

    // Deleting the profile deletes its rule through the cascade.
    exec(*db_, QStringLiteral("DELETE FROM profiles WHERE id = 1"));
    settle();
    ASSERT_EQ(emissions.size(), 2);
    EXPECT_TRUE(emissions.last().isEmpty());
    EXPECT_TRUE(reported.contains(QStringLiteral("rules")));

    // A DELETE without WHERE on a table no one references (SQLite may
    // truncate it without reporting rows) is still seen.
    exec(*db_, QStringLiteral("INSERT INTO icon_records (url, last_accessed) VALUES ('a', 1)"));
    settle();
    reported.clear();
    exec(*db_, QStringLiteral("DELETE FROM icon_records"));
    settle();
    EXPECT_EQ(reported, QSet<QString>{QStringLiteral("icon_records")});
}

TEST_F(WatchTest, ClosedWatchGetsNothingMore) {
    QList<QList<qint64>> emissions;
    {
        const DatabaseSubscription watching = watchRules(emissions);
        ASSERT_TRUE(spinUntil([&] { return emissions.size() == 1; }));
    }
    exec(*db_, QStringLiteral("INSERT INTO rules (id, rule_action) VALUES (5, 'MATCH')"));
    settle();
    EXPECT_EQ(emissions.size(), 1);
}

// Both kinds of query decode their rows on the worker, read once or watched:
// the event loop receives finished records.
TEST_F(WatchTest, RowsAreDecodedOffTheEventLoop) {
    exec(*db_, QStringLiteral("INSERT INTO rules (id, rule_action) VALUES (5, 'MATCH')"));
    QThread *const loop = QThread::currentThread();
    const std::function<bool(const RawRule &)> onLoop = [loop](const RawRule &) {
        return QThread::currentThread() == loop;
    };
    const auto tolerant = TableInfoExt<RawRule>::readable<bool>(*db_, onLoop);
    const auto whole = queries::mappedSelect<RawRule, bool>(*db_, onLoop, std::nullopt, {});
    EXPECT_EQ(await(tolerant.get()), QList<bool>{false});
    EXPECT_EQ(await(whole.get()), QList<bool>{false});
    QList<QList<bool>> emissions;
    const DatabaseSubscription a = tolerant.watch([&](QList<bool> v) { emissions.append(v); });
    const DatabaseSubscription b = whole.watch([&](QList<bool> v) { emissions.append(v); });
    ASSERT_TRUE(spinUntil([&] { return emissions.size() == 2; }));
    EXPECT_EQ(emissions, (QList<QList<bool>>{{false}, {false}}));
}

} // namespace

/*
 * Checks the icon cache and the IP quality cache on a database that is opened anew for each test.
 * Both DAOs take their time from the fixture's clock, so a test moves time by assigning now_
 * instead of waiting. Writes under test go through the DAOs, while raw SQL seeds old rows, damages
 * one and shows what is stored. The steps within a test build on the rows left by earlier ones, so
 * their order matters.
 */
#include "tests/database/dao_test_support.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

class CacheDaosTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // Opened after the base set-up and released before the base tears down, so the base
        // outlasts the open database.
        db_ = std::make_unique<Database>(dbPath());
    }
    void TearDown() override {
        db_.reset();
        DatabaseTest::TearDown();
    }
    DatabaseClock clock() {
        // Captures the fixture, not the time: a DAO built earlier sees each later change of now_.
        return [this] { return now_; };
    }
    static IpQuality quality(const QString &ip) {
        return IpQuality({.ip = ip, .source = IpQualitySource::ipInfo, .type = IpType::hosting});
    }
    DateTime secondsAgo(qint64 seconds) const {
        // A negative count gives a time ahead of now_, as the check five seconds in the future
        // needs.
        return DateTime::fromMicrosecondsSinceEpoch(now_.microsecondsSinceEpoch() - seconds * 1000000);
    }

    std::unique_ptr<Database> db_;
    // A fraction of a second in: stored times drop it, "now" must too.
    DateTime now_ = DateTime::fromMicrosecondsSinceEpoch(1700000000LL * 1000000 + 400000);
};

TEST_F(CacheDaosTest, IconCacheKeepsTheThousandMostRecent) {
    IconRecordsDao icons(*db_, clock());
    EXPECT_TRUE(await(icons.query()).isEmpty());

    // 1,000 older records, the oldest at 1.
    (void)await(db_->transaction([](DbConnection &c) {
        // The number is both the name and the access time, so 1.png is the oldest and all lie far
        // before now_.
        for (qint64 i = 1; i <= 1000; ++i)
            c.execute(QStringLiteral("INSERT INTO icon_records (url, last_accessed) VALUES (?, ?)"),
                      {QStringLiteral("https://i.example/%1.png").arg(i), i});
    }));
    await(icons.put(QStringLiteral("https://i.example/new.png")));
    QList<IconRecord> all = await(icons.query());
    ASSERT_EQ(all.size(), 1000);
    // The newest comes first. Access times are in milliseconds: 1700000000 s and 400000 µs give
    // 1700000000400.
    EXPECT_EQ(all.first(),
              IconRecord({.url = QStringLiteral("https://i.example/new.png"), .lastAccessed = 1700000000400}));
    EXPECT_EQ(all.last().url(), QStringLiteral("https://i.example/2.png")) << "the least recently used went";

    // Using a known address again only refreshes its time.
    now_ = DateTime::fromMicrosecondsSinceEpoch(now_.microsecondsSinceEpoch() + 1000);
    // The clock moved by 1000 µs, one millisecond, which is just enough to show in the stored
    // time.
    await(icons.put(QStringLiteral("https://i.example/2.png")));
    all = await(icons.query());
    EXPECT_EQ(all.size(), 1000);
    EXPECT_EQ(all.first().url(), QStringLiteral("https://i.example/2.png"));
    EXPECT_EQ(all.first().lastAccessed(), 1700000000401);

    EXPECT_EQ(await(icons.del(QStringLiteral("https://i.example/2.png"))), 1);
    EXPECT_EQ(await(icons.query()).size(), 999);
}

TEST_F(CacheDaosTest, IpQualityRecordsExpireAtTheMaximumAge) {
    IpQualitiesDao cache(*db_, clock());
    const std::chrono::seconds maxAge(259200);
    // Checked exactly the maximum age ago, then a second more: each put
    // first removes what is stale, so the stale one is there until the next.
    await(cache.put(quality(QStringLiteral("192.0.2.1")), secondsAgo(259200), maxAge));
    await(cache.put(quality(QStringLiteral("192.0.2.2")), secondsAgo(259201), maxAge));
    const std::optional<IpQualityRecord> edge = await(cache.fresh(QStringLiteral("192.0.2.1"), maxAge));
    // The limit itself still counts as fresh. The check is stored as 1699740800 s; measured from
    // 1700000000.4 its age would be 259200.4 s, past the limit, unless the fraction is dropped.
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(edge->quality(), quality(QStringLiteral("192.0.2.1")));
    EXPECT_FALSE(await(cache.fresh(QStringLiteral("192.0.2.2"), maxAge)).has_value());
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT ip FROM ip_qualities ORDER BY ip")),
              (QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.2")}))
        << "a read never deletes";

    // A check time in the future (the clock was set back) is not fresh.
    await(cache.put(quality(QStringLiteral("192.0.2.3")), secondsAgo(-5), maxAge));
    EXPECT_FALSE(await(cache.fresh(QStringLiteral("192.0.2.3"), maxAge)).has_value());
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT ip FROM ip_qualities ORDER BY ip")),
              (QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.3")}));
    await(cache.put(quality(QStringLiteral("192.0.2.4")), now_, maxAge));
    // The next put removes the future row as stale, so a clock set back leaves no record behind
    // for long.
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT ip FROM ip_qualities ORDER BY ip")),
              (QStringList{QStringLiteral("192.0.2.1"), QStringLiteral("192.0.2.4")}));

    // An unreadable record is logged and answers none.
    LogCapture logs;
    exec(*db_, QStringLiteral("UPDATE ip_qualities SET quality = '{' WHERE ip = '192.0.2.4'"));
    EXPECT_FALSE(await(cache.fresh(QStringLiteral("192.0.2.4"), maxAge)).has_value());
    EXPECT_EQ(logs.matching(QStringLiteral("Skipped unreadable ip_qualities row: ")).size(), 1);
    // A failed put changes nothing.
    await(db_->failNextStatementContaining(QStringLiteral("INSERT INTO \"ip_qualities\"")));
    // Ten maximum ages later both rows are stale, so a put that succeeded would remove them. Both
    // are still there afterwards, which shows that the removal and the insert stand or fall
    // together.
    now_ = DateTime::fromMicrosecondsSinceEpoch(now_.microsecondsSinceEpoch() + 10LL * 259200 * 1000000);
    EXPECT_THROW(await(cache.put(quality(QStringLiteral("192.0.2.5")), now_, maxAge)), DatabaseException);
    EXPECT_EQ(rows(*db_, QStringLiteral("SELECT COUNT(*) FROM ip_qualities")), QStringList{QStringLiteral("2")});
}

} // namespace

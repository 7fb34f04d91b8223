// The IP-quality cell: the database's fresh record first, the lookup
// otherwise, expiry after the record's age, the kept failure and the
// explicit retry; against the real store and a loopback HTTP server.
#include "probe_fixture.h"
#include "tests/support/http/http_test_server.h"
#include "veltrin/database/cache_daos.h"
#include "veltrin/database/database.h"

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Runs the IP-quality cell against a database record, a local server and a test clock, and tells a
// stored answer from a looked-up one by the organization text and the number of requests. A test
// fills the store or sets the server to fail, starts watching the cell, then moves the clock and
// spins until the expected lookup has settled. A record lives 259200 s, which is three of these
// days. Watching matters, since the cell is followed through its subscription and a dropped one
// shows what is kept without listeners.
constexpr std::chrono::seconds kDay{86400};

class IpQualityTest : public ProbeTest {
protected:
    static void SetUpTestSuite() { useSuiteStore(); }
    void SetUp() override {
        ProbeTest::SetUp();
        // The handler reads the flag at each request, so a test can switch between the 429 and the
        // good answer while the server runs.
        server.route("/8.8.8.8/json", [this](const TestRequest &) {
            return failing
                       ? TestReply::text(429, "slow down")
                       : TestReply::text(200, R"({"ip":"8.8.8.8","org":"AS15169 Google LLC","hostname":"dns.google"})");
        });
        // The store is shared by the whole suite; a row left by an earlier test would be served as
        // fresh and no lookup would follow.
        await(
            database().transaction([](DbConnection &c) { c.execute(QStringLiteral("DELETE FROM \"ip_qualities\"")); }));
        container = std::make_unique<StateContainer>(std::vector<CellOverride>{
            stateClockProvider.overrideWithValue(clock),
            ipQualityServicesProvider.overrideWithValue(http::IpQualityServices{server.url(QString())})});
    }

    // Writes a record as if it had been checked the given time ago. Its note goes into the
    // organization, which marks an answer as coming from the store.
    void store(const QString &note, std::chrono::seconds age) {
        const IpQuality q = IpQuality({.ip = QStringLiteral("8.8.8.8"),
                                       .source = IpQualitySource::ipInfo,
                                       .type = IpType::residential,
                                       .organization = note});
        // The age is widened to 64 bits before it becomes microseconds: four days are
        // 345,600,000,000, far beyond 32 bits.
        const DateTime at = DateTime::fromMicrosecondsSinceEpoch(
            clock->now().microsecondsSinceEpoch() - qint64(age.count()) * 1000000, true);
        await(IpQualitiesDao(database(), [this] { return clock->now(); }).put(q, at, std::chrono::seconds(259200)));
    }

    AsyncValue<IpQuality> value() { return container->read(ipQualityProvider(QStringLiteral("8.8.8.8"))); }
    CellSubscription watch() {
        return container->listen(ipQualityProvider(QStringLiteral("8.8.8.8")), [](const auto &, const auto &) {});
    }
    int lookups() const { return int(server.requestsTo("/8.8.8.8/json").size()); }
    // An error counts as settled too, so tests that need a good answer check for it separately.
    bool settled() { return !value().isLoading(); }

    TestHttpServer server;
    bool failing = false;
};

TEST_F(IpQualityTest, AFreshRecordIsServedUntilItExpiresThenLookedUpAgain) {
    store(QStringLiteral("stored"), 2 * kDay);
    auto watching = watch();
    ASSERT_TRUE(spinUntil([&] { return settled(); }));
    EXPECT_EQ(value().value().organization(), std::optional<QString>(QStringLiteral("stored")));
    EXPECT_EQ(lookups(), 0);

    // The record is two days old, so this stops one second short of its three days; the next
    // second reaches the limit exactly and starts the lookup.
    clock->advance(kDay - 1s);
    EXPECT_EQ(lookups(), 0);
    clock->advance(1s);
    ASSERT_TRUE(spinUntil([&] { return lookups() == 1 && settled(); }));
    // The server's "AS15169 Google LLC" comes out without its leading AS number.
    EXPECT_EQ(value().value().organization(), std::optional<QString>(QStringLiteral("Google LLC")));
    // Stored for the next start.
    const auto record = await(IpQualitiesDao(database(), [this] {
                                  return clock->now();
                              }).fresh(QStringLiteral("8.8.8.8"), std::chrono::seconds(259200)));
    ASSERT_TRUE(record);
    // The test clock moves only by advance(), so the stored check time can be compared to the
    // microsecond.
    EXPECT_EQ(record->checkedAt().microsecondsSinceEpoch(), clock->now().microsecondsSinceEpoch());
}

TEST_F(IpQualityTest, AStaleRecordOrARetryLooksUpAtOnce) {
    store(QStringLiteral("old"), 4 * kDay);
    auto watching = watch();
    ASSERT_TRUE(spinUntil([&] { return lookups() == 1 && settled(); }));
    EXPECT_EQ(value().value().organization(), std::optional<QString>(QStringLiteral("Google LLC")));

    // The retry action skips the (now fresh) stored record.
    container->invalidate(ipQualityProvider(QStringLiteral("8.8.8.8")));
    ASSERT_TRUE(spinUntil([&] { return lookups() == 2 && settled(); }));
}

TEST_F(IpQualityTest, AFailedLookupIsKeptForTheCoolDownUnlessRetried) {
    failing = true;
    {
        // The inner scope ends the subscription, so the failure has to outlast its last listener.
        auto watching = watch();
        ASSERT_TRUE(spinUntil([&] { return lookups() == 1 && value().hasError(); }));
    }
    EXPECT_TRUE(logs->contains(QStringLiteral("ip quality lookup failed for 8.8.8.8: ipInfo rateLimited")));
    // Gives the container the chance to drop the unwatched cell before it is watched again.
    drainEvents();
    {
        auto watching = watch();
        drainEvents();
        EXPECT_TRUE(value().hasError());
        EXPECT_EQ(lookups(), 1) << "the kept error, no new request";
    }
    // The 300 s pass with nobody watching, and the server recovers only afterwards. A count of 2
    // without an error therefore means that the new watch made the second lookup.
    clock->advance(300s);
    drainEvents();
    failing = false;
    {
        auto watching = watch();
        ASSERT_TRUE(spinUntil([&] { return lookups() == 2 && settled(); }));
        EXPECT_FALSE(value().hasError());
    }
}

} // namespace

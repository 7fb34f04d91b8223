/*
 * Checks numeric ids built from time, random names, and order keys that can always be squeezed
 * between two neighbours. The Snowflake layout tests pass in a clock of their own, so time moves
 * only when the test says so, while the thread test uses the shared generator. Order keys are
 * compared as plain strings, so a new key is right only if it sorts strictly between its bounds.
 * Tables hold the exact keys and messages, and a long insertion run checks the order as a whole.
 */
#include "veltrin/common/indexing.h"
#include "veltrin/common/snowflake.h"

#include <QRegularExpression>
#include <QSet>
#include <gmock/gmock.h>
#include <thread>

using namespace veltrin;

namespace {

// --------------------------------------------------------------- Snowflake

struct FakeClock {
    qint64 micros = 0;
    Snowflake::MicrosClock fn() {
        // The returned function points back at this object, so the clock has to outlive the
        // generator that reads it.
        return [this] { return micros; };
    }
};

// The epoch is given in milliseconds while the injected clock counts microseconds.
constexpr qint64 kEpochUs = Snowflake::kEpochMs * 1000;

TEST(Snowflake, LaysOutTimeWorkerAndSequence) {
    FakeClock clock{kEpochUs + 1000}; // 2024-01-01T00:00:00.001Z
    Snowflake gen(clock.fn());
    // One millisecond shifted left by 22 bits is 4194304, the worker number 1 shifted by 12 adds
    // 4096, and the sequence is 0: together 4198400.
    EXPECT_EQ(gen.id(), 4198400);
    EXPECT_EQ(gen.id(), 4198401) << "same millisecond: sequence + 1";
    clock.micros += 1000;
    EXPECT_EQ(gen.id(), (qint64(2) << 22) | 4096) << "next millisecond: sequence back to 0";
}

TEST(Snowflake, The4097thIdInAMillisecondWaitsForTheNext) {
    qint64 reads = 0;
    const qint64 start = kEpochUs + 5000;
    // The clock stays in one millisecond for the first 4096 ids, then moves.
    Snowflake gen([&] { return ++reads <= 4096 ? start : start + 1000; });
    qint64 last = 0;
    for (int i = 0; i < 4096; ++i)
        last = gen.id();
    // The sequence has twelve bits, 0 to 4095, so 4096 ids use up the millisecond. The next id
    // must carry time 6, since the start lies 5 ms after the epoch, and begin again at sequence 0.
    EXPECT_EQ(last & 4095, 4095);
    const qint64 next = gen.id();
    EXPECT_EQ(next >> 22, 6);
    EXPECT_EQ(next & 4095, 0);
}

TEST(Snowflake, RefusesWhenTheClockMovesBackwards) {
    FakeClock clock{kEpochUs + 10000};
    Snowflake gen(clock.fn());
    const qint64 before = gen.id();
    // 5000 microseconds back is the 5 milliseconds named in the message. An id made now could
    // repeat an earlier one, hence the refusal.
    clock.micros -= 5000;
    try {
        gen.id();
        FAIL() << "expected a refusal";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "Clock moved backwards. Refusing to generate id for 5 milliseconds");
    }
    clock.micros += 5000;
    // The clock is back in the millisecond of the first id, so an unchanged state continues with
    // the following sequence number.
    EXPECT_EQ(gen.id(), before + 1) << "the refusal left the state unchanged";
}

TEST(Snowflake, IsUniqueAcrossThreads) {
    std::vector<std::vector<qint64>> perThread(4);
    std::vector<std::thread> threads;
    for (auto &out : perThread)
        threads.emplace_back([&out] {
            for (int i = 0; i < 5000; ++i)
                out.push_back(snowflake().id());
        });
    for (auto &t : threads)
        t.join();
    QSet<qint64> all;
    for (const auto &out : perThread) {
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_LT(out[i - 1], out[i]) << "ids increase within a thread";
        for (qint64 id : out)
            all.insert(id);
    }
    // Four threads with 5000 ids each give 20000 only if no id occurs twice.
    EXPECT_EQ(all.size(), 20000);
    EXPECT_EQ(Snowflake::buildId(123), 123);
    EXPECT_GT(Snowflake::buildId(), 0);
}

TEST(RandomNames, HaveTheirShapes) {
    // The fixed 4 is the version digit, and the group after it must start with 8, 9, a or b, the
    // variant bits of a random UUID.
    static const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    static const QRegularExpression unique("^[0-9]{16,}[a-z]{8}$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString u = uuidV4();
        EXPECT_TRUE(uuid.match(u).hasMatch()) << u.toStdString();
        const QString n = uniqueId();
        EXPECT_TRUE(unique.match(n).hasMatch()) << n.toStdString();
        seen << u << n;
    }
    // Two names per round over 200 rounds, so 400 means that none was repeated.
    EXPECT_EQ(seen.size(), 400);
}

// ---------------------------------------------------------------- Indexing

using Key = Indexing::Key;
// Stands for an open end: no neighbour on that side.
const Key none = std::nullopt;

TEST(Indexing, KeyBetween) {
    // The first letter sets how many digits the whole part has: a and Z take one, b and Y two.
    // Digits run 0-9, A-Z, a-z, so az carries into b00, and below b00 comes az again. Between a0
    // and a1 no whole step is free, so a middle digit is added: V is number 31 of 62. The largest
    // whole part cannot be raised any more and gets a fraction instead.
    const struct {
        Key a, b;
        QString expected;
    } cases[] = {
        {none, none, "a0"},
        {"a0", none, "a1"},
        {none, "a0", "Zz"},
        {"a0", "a1", "a0V"},
        {"a0", "a0V", "a0G"},
        {"az", none, "b00"},
        {"Zz", none, "a0"},
        {none, "Zz", "Zy"},
        {"a0V", "a1", "a0l"},
        {"a1", "a2", "a1V"},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzz", none, "zzzzzzzzzzzzzzzzzzzzzzzzzzzV"},
        {none, "A" + QString(26, u'0') + "1", "A" + QString(27, u'0') + "V"},
        {none, "a0V", "a0"},
        {"b00", "b01", "b00V"},
        {none, "b00", "az"},   // borrow into the shorter head below
        {none, "Y00", "Xzzz"}, // borrow into the longer head below
        {"Yzz", none, "Z0"},   // carry into the shorter head above
    };
    for (const auto &c : cases) {
        const QString got = indexing().generateKeyBetween(c.a, c.b);
        EXPECT_EQ(got, c.expected) << c.a.value_or("null").toStdString() << " .. "
                                   << c.b.value_or("null").toStdString();
        // These two checks hold whatever the table says: strict order under ordinary string
        // comparison, on each side that has a bound.
        if (c.a) {
            EXPECT_LT(*c.a, got);
        }
        if (c.b) {
            EXPECT_LT(got, *c.b);
        }
    }
}

TEST(Indexing, NKeys) {
    EXPECT_EQ(indexing().generateNKeys(5), (QList<QString>{"a0", "a1", "a2", "a3", "a4"}));
    // Each key halves the gap above a0: a0V lies below a1, a0G below a0V and a08 below a0G. The
    // list is returned in ascending order.
    EXPECT_EQ(indexing().generateNKeysBetween("a0", "a1", 3), (QList<QString>{"a08", "a0G", "a0V"}));
    // With the lower end open the keys step down from a0 by whole units, Zz, Zy, Zx, and are again
    // returned ascending.
    EXPECT_EQ(indexing().generateNKeysBetween(none, "a0", 3), (QList<QString>{"Zx", "Zy", "Zz"}));
    EXPECT_TRUE(indexing().generateNKeys(0).isEmpty());
    EXPECT_EQ(indexing().generateNKeysBetween("a0", none, 1), QList<QString>{"a1"});
}

TEST(Indexing, RepeatedInsertionStaysOrdered) {
    // Insert 500 times at the front and 500 times between two neighbours.
    QList<QString> keys{indexing().generateKeyBetween(none, none)};
    // Going down from a0, the head Z offers 62 keys, so 500 steps also cross into the longer Y
    // keys.
    for (int i = 0; i < 500; ++i)
        keys.prepend(indexing().generateKeyBetween(none, keys.first()));
    // Each new key lands directly after keys[0], so the same gap keeps shrinking and the keys have
    // to grow longer to fit.
    for (int i = 0; i < 500; ++i)
        keys.insert(1, indexing().generateKeyBetween(keys[0], keys[1]));
    for (qsizetype i = 1; i < keys.size(); ++i)
        ASSERT_LT(keys[i - 1], keys[i]);
}

TEST(Indexing, Failures) {
    // The key "a" lacks the one digit its head asks for. "a00" and "a10" have a fraction ending in
    // 0, which is refused, and so is the smallest whole part with nothing after it. A head has to
    // be a letter, so 1 fails. Bounds that are equal fail just like reversed ones, as nothing fits
    // between them.
    const struct {
        Key a, b;
        const char *message;
    } cases[] = {
        {"a", none, "Invalid order key: a"},
        {"a00", none, "Invalid order key: a00"},
        {"a10", none, "Invalid order key: a10"},
        {"A00000000000000000000000000", none, "Invalid order key: A00000000000000000000000000"},
        {none, "1abc", "Invalid order key head: 1"},
        {"", none, "Invalid order key: "},
        {"a1", "a0", "Second order key must be greater than the first: a1, a0"},
        {"a0", "a0", "Second order key must be greater than the first: a0, a0"},
        // Digits outside the alphabet (a damaged stored key) are refused
        // rather than read past the digit table.
        {"a0!", "a0#", "Invalid order key: a0!"},
        {none, "a!", "Invalid order key: a!"},
        {"a!", none, "Invalid order key: a!"},
        {"a1", "a1~", "Invalid order key: a1~"},
    };
    for (const auto &c : cases) {
        try {
            indexing().generateKeyBetween(c.a, c.b);
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const OrderKeyError &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace

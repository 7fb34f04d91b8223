/*
 * Checks small helpers by tables of input and expected result: byte amounts and numbers as text,
 * dates and ages as text, and operations on lists, sets and caches. The cases sit at the edges
 * where a unit changes, a value is capped or an index leaves its list. The lazy sequences are
 * drained into vectors by collect so that they can be compared.
 */
#include "veltrin/common/collection_ext.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/common/time_text.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <vector>

using namespace veltrin;

TEST(NumExt, ByteAmounts) {
    // A unit changes at exactly 1024: 1023 stays in bytes and 1024 becomes 1KB, without a trailing
    // .0. TB is the largest unit, so 2048 of them are not scaled further, and a negative amount
    // stays in bytes whatever its size.
    const struct {
        double bytes;
        bool quotaForm;
        const char *shown;
    } cases[] = {
        {0, false, "0B"},         {1023, false, "1023B"},
        {1024, false, "1KB"},     {1126, false, "1.1KB"},
        {1536, false, "1.5KB"},   {1048576, false, "1MB"},
        {1127, true, "1.1KB"},    {1610612736, true, "1.5GB"},
        {-5000, false, "-5000B"}, {1024.0 * 1024 * 1024 * 1024 * 2048, false, "2048TB"},
    };
    for (const auto &c : cases) {
        const TrafficText text = c.quotaForm ? quota(c.bytes) : traffic(c.bytes);
        EXPECT_EQ(text.show(), QString::fromLatin1(c.shown)) << c.bytes;
    }
    EXPECT_EQ(traffic(1536), (TrafficText{QStringLiteral("1.5"), 1, QStringLiteral("KB")}));
}

TEST(NumExt, FixedAndCompact) {
    EXPECT_EQ(fixed(2.50, 2), QStringLiteral("2.5"));
    EXPECT_EQ(fixed(3.0, 1), QStringLiteral("3"));
    EXPECT_EQ(fixed(12, 0), QStringLiteral("12"));
    // Only zeros after the decimal point are dropped; those of the whole part stay, or 100 would
    // turn into 1.
    EXPECT_EQ(fixed(100, 2), QStringLiteral("100"));
    // Compact notation abbreviates large counts in the current locale.
    const QString big = compact(1234567);
    EXPECT_FALSE(big.isEmpty());
    EXPECT_LT(big.size(), 7);
    EXPECT_EQ(compact(12), QStringLiteral("12"));
    // Other languages abbreviate thousands in their own way, so the exact text is checked only
    // where it is known. The checks above hold for the rest: the text must be shorter than the
    // seven digits.
    if (QLocale().language() == QLocale::English || QLocale().language() == QLocale::C) {
        EXPECT_EQ(compact(1200), QStringLiteral("1.2K"));
    }
}

TEST(TimeText, DateForms) {
    const QDateTime at(QDate(2024, 3, 5), QTime(7, 8, 9));
    EXPECT_EQ(showDate(at), QStringLiteral("05-03-2024"));
    EXPECT_EQ(show(at), QStringLiteral("2024-03-05"));
    EXPECT_EQ(show(QDate(2024, 3, 5)), QStringLiteral("2024-03-05"));
    EXPECT_EQ(showTime(at), QStringLiteral("07:08:09"));
    EXPECT_EQ(showFull(at), QStringLiteral("05-03-2024 07:08:09"));
    // The year is padded to four digits.
    EXPECT_EQ(show(QDate(987, 1, 2)), QStringLiteral("0987-01-02"));
    EXPECT_TRUE(isBeforeNow(QDateTime::currentDateTime().addSecs(-5)));
    EXPECT_FALSE(isBeforeNow(QDateTime::currentDateTime().addSecs(60)));
}

TEST(TimeText, RunTime) {
    // Parts of a second are cut off, not rounded: 3599999 ms is still 00:59:59. Hours may grow to
    // three digits and stop there, so 3603600000 ms, which is 1001 hours, shows as 999:59:59. No
    // value reads like zero.
    const struct {
        std::optional<qint64> ms;
        const char *text;
    } cases[] = {
        {std::nullopt, "00:00:00"},  {0, "00:00:00"},          {3599999, "00:59:59"},
        {3600000, "01:00:00"},       {360000000, "100:00:00"}, {3599999999LL, "999:59:59"},
        {3603600000LL, "999:59:59"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(getTimeText(c.ms), QString::fromLatin1(c.text)) << c.ms.value_or(-1);
    EXPECT_EQ(getDateStringLast2(5), QStringLiteral("05"));
    EXPECT_EQ(getDateStringLast2(42), QStringLiteral("42"));
}

TEST(TimeText, LastUpdateAge) {
    using Unit = LastUpdateAge::Unit;
    const QDateTime now(QDate(2024, 6, 1), QTime(12, 0));
    // Months count 30 days and years 365, both rounded down: 29 days stay days, and 364 days give
    // 364 / 30 = 12 months, not a year. A time in the future counts as just now, and the date in
    // 1970 as unknown.
    const struct {
        QDateTime time;
        LastUpdateAge expected;
    } cases[] = {
        {now.addDays(-30), {Unit::months, 1}},
        {now.addDays(-29), {Unit::days, 29}},
        {now.addDays(-365), {Unit::years, 1}},
        {now.addDays(-364), {Unit::months, 12}},
        {now.addSecs(-59), {Unit::justNow, 0}},
        {now.addSecs(-60), {Unit::minutes, 1}},
        {now.addSecs(-3 * 3600 - 5), {Unit::hours, 3}},
        {now.addSecs(3600), {Unit::justNow, 0}},
        {QDateTime(QDate(1970, 6, 1), QTime(0, 0)), {Unit::unknown, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lastUpdateAge(c.time, now), c.expected) << c.time.toString().toStdString();
}

TEST(CollectionExt, ListOperations) {
    const QList<int> list{1, 2, 3};
    // A match is replaced in place; without one the new item goes to the front.
    EXPECT_EQ(copyAndPut(list, 20, [](int v) { return v == 2; }), (QList<int>{1, 20, 3}));
    EXPECT_EQ(copyAndPut(list, 9, [](int v) { return v == 7; }), (QList<int>{9, 1, 2, 3}));
    // The target is the index the item has in the result: moving 1 from 0 to 2 leaves it at index
    // 2, after 2 and 3.
    EXPECT_EQ(copyAndReorder(QList<int>{1, 2, 3, 4}, 0, 2), (QList<int>{2, 3, 1, 4}));
    EXPECT_EQ(copyAndReorder(QList<int>{1, 2, 3, 4}, 3, 0), (QList<int>{4, 1, 2, 3}));
    EXPECT_EQ(copyAndReorder(QList<int>{1, 2, 3, 4}, 3, 3), (QList<int>{1, 2, 3, 4}));
    // A stale drag: indices outside the list are refused, never used.
    const std::pair<qsizetype, qsizetype> outside[] = {{-1, 0}, {4, 0}, {0, 4}, {0, -1}, {99, 99}};
    for (const auto &[from, to] : outside)
        EXPECT_THROW(copyAndReorder(QList<int>{1, 2, 3, 4}, from, to), ReorderIndexError) << from << " -> " << to;
    EXPECT_THROW(copyAndReorder(QList<int>{}, 0, 0), ReorderIndexError);
    QList<int> five{1, 2, 3, 4, 5};
    // Zero means no limit and not an empty list. Any excess is cut from the front, so the newest
    // items at the end survive.
    truncate(five, 0);
    EXPECT_EQ(five.size(), 5);
    truncate(five, 3);
    EXPECT_EQ(five, (QList<int>{3, 4, 5}));
    EXPECT_EQ(safeLast(QList<int>{}, 0), 0);
    EXPECT_EQ(safeLast(five, 0), 5);

    QSet<int> set{1};
    addOrRemove(set, 1);
    addOrRemove(set, 2);
    EXPECT_EQ(set, QSet<int>{2});

    // A key stored with no value counts as missing and is produced again. The counter ends at 2,
    // for "none" and "new", which proves that the producer isn't called for "set".
    QHash<QString, std::optional<int>> cache{{QStringLiteral("none"), std::nullopt}, {QStringLiteral("set"), 1}};
    int produced = 0;
    auto make = [&] { return std::optional<int>(++produced * 10); };
    EXPECT_EQ(updateCacheValue(cache, QStringLiteral("set"), make), std::optional<int>(1));
    EXPECT_EQ(updateCacheValue(cache, QStringLiteral("none"), make), std::optional<int>(10));
    EXPECT_EQ(updateCacheValue(cache, QStringLiteral("new"), make), std::optional<int>(20));
    EXPECT_EQ(produced, 2);
}

namespace {
template <typename G> auto collect(G &&generator) {
    // The type is taken from the iterator without its reference, since a vector can't hold
    // references. The expression inside decltype is not evaluated, so the generator is started
    // only once, by the loop.
    std::vector<typename std::remove_cvref_t<decltype(*generator.begin())>> out;
    for (auto &&item : generator)
        out.push_back(item);
    return out;
}
} // namespace

TEST(CollectionExt, LazySequences) {
    EXPECT_EQ(collect(separated(QList<int>{7}, 0)), std::vector<int>{7});
    EXPECT_EQ(collect(separated(QList<int>{1, 2, 3}, 0)), (std::vector<int>{1, 0, 2, 0, 3}));
    EXPECT_TRUE(collect(separated(QList<int>{}, 0)).empty());

    // The callback gets the index in the result: positions 2 and 3 give 20 and 30. A length below
    // the list's size cuts the list instead.
    EXPECT_EQ(collect(fill(QList<int>{1, 2}, 4, [](qsizetype i) { return int(i) * 10; })),
              (std::vector<int>{1, 2, 20, 30}));
    EXPECT_EQ(collect(fill(QList<int>{1, 2, 3}, 2, [](qsizetype) { return 0; })), (std::vector<int>{1, 2}));

    EXPECT_EQ(collect(chunks(QList<int>{1, 2, 3, 4, 5}, 2)), (std::vector<QList<int>>{{1, 2}, {3, 4}, {5}}));
    // A chunk size of 0 is treated as 1, which keeps the sequence from standing still.
    EXPECT_EQ(collect(chunks(QList<int>{1, 2}, 0)), (std::vector<QList<int>>{{1}, {2}}));
    EXPECT_TRUE(collect(chunks(QList<int>{}, 3)).empty());
}

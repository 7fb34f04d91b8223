// The keyed list's bookkeeping: which rows enter, leave (and where they
// wait while they shrink) or stay, the replacement of large updates, and
// the model's edit script from one key order to the next (applied to the
// old order it gives the new one, with as few moves as keep the longest
// ordered run in place).
#include "veltrin/viewdata/keyed_entries.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace veltrin::ui;

namespace {

using KeyedTestEntries = QList<KeyedEntry<QString>>;

// The key is the text before the first colon: "a:2" gives "a", and an item without a colon is its
// own key.
QString entryKeyOf(const QString &item) { return item.section(u':', 0, 0); }

KeyedTestEntries settledEntries(const QStringList &items) {
    KeyedTestEntries entries;
    for (const QString &item : items)
        entries.append({entryKeyOf(item), item, EntryPhase::settled});
    return entries;
}

// "a" settled, "+a" entering, "-a" leaving.
QString shownEntries(const KeyedTestEntries &entries) {
    QStringList out;
    for (const auto &entry : entries)
        out << (entry.phase == EntryPhase::entering ? "+" : entry.phase == EntryPhase::leaving ? "-" : "") + entry.key;
    return out.join(u' ');
}

// Skipping empty parts makes "" an empty list instead of a list with one empty key, which the edit
// script cases with an empty side need.
QStringList keyList(const char *text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); }

// Replays the edits in order, so each position refers to the rows as the earlier edits left them.
// A move's target is the index the row ends up at: moving 0 to 3 turns "a b c d" into "b c d a".
// Inserted rows become "?", to be filled in by the caller.
QStringList appliedEdits(QStringList rows, const QList<KeyedEdit> &edits) {
    for (const KeyedEdit &edit : edits) {
        if (edit.kind == KeyedEdit::remove)
            rows.remove(edit.from, edit.count);
        else if (edit.kind == KeyedEdit::move)
            rows.move(edit.from, edit.to);
        else
            for (qsizetype i = 0; i < edit.count; ++i)
                rows.insert(edit.from + i, QStringLiteral("?"));
    }
    return rows;
}

} // namespace

TEST(KeyedEntries, EnteringLeavingAndStaying) {
    // The texts use the notation of shownEntries. In the row from "a b c d" to "d c", the removed
    // a and b stood above c, so they wait above c although d has moved to the front, giving "d -a
    // -b c". Reordering alone does not count as animating; entering or leaving rows do.
    struct Case {
        const char *name;
        const char *before;
        const char *next;
        const char *expected;
        bool animates;
    } cases[] = {
        {"same keys, same order", "a b c", "a b c", "a b c", false},
        {"reversed", "a b c d", "d c b a", "d c b a", false},
        {"first removed waits above the next survivor", "a b c", "b c", "-a b c", true},
        {"last rows stay at the end", "a b c d", "a b", "a b -c -d", true},
        {"the run follows the survivor it stood above", "a b c d", "d c", "d -a -b c", true},
        {"inserted in the middle", "a c", "a b c", "a +b c", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyedTestEntries entries = settledEntries(keyList(c.before));
        const KeyedUpdate update = applyKeyedItems(entries, keyList(c.next), entryKeyOf);
        EXPECT_EQ(shownEntries(entries), QString::fromLatin1(c.expected));
        EXPECT_FALSE(update.replaced);
        EXPECT_EQ(update.animates, c.animates);
    }
}

TEST(KeyedEntries, NewerItemsReplaceAndMovingEntriesSettleFirst) {
    KeyedTestEntries entries = settledEntries({"a:1", "b:1"});
    applyKeyedItems(entries, QStringList{"a:2", "b:1"}, entryKeyOf);
    EXPECT_EQ(entries[0].item, QStringLiteral("a:2"));

    // Removed, and back in the very next update during the shrink: the
    // leaving row goes at once and the key enters anew.
    applyKeyedItems(entries, QStringList{"b:1"}, entryKeyOf);
    EXPECT_EQ(shownEntries(entries), QStringLiteral("-a b"));
    // The old row for a is still in the list as leaving. It has to go before the new one enters,
    // or two rows would share one key.
    applyKeyedItems(entries, QStringList{"a:3", "b:1"}, entryKeyOf);
    EXPECT_EQ(shownEntries(entries), QStringLiteral("+a b"));
    settleEntries(entries);
    EXPECT_EQ(shownEntries(entries), QStringLiteral("a b"));
}

TEST(KeyedEntries, LargeUpdatesReplaceWithoutGrowingOrShrinking) {
    QStringList before;
    QStringList next;
    for (int i = 0; i < 40; ++i)
        before << QStringLiteral("k%1").arg(i);
    // 21 removed, 30 added: 51 changes.
    for (int i = 21; i < 40; ++i)
        next << QStringLiteral("k%1").arg(i);
    for (int i = 0; i < 30; ++i)
        next << QStringLiteral("n%1").arg(i);
    KeyedTestEntries entries = settledEntries(before);
    const KeyedUpdate update = applyKeyedItems(entries, next, entryKeyOf);
    EXPECT_TRUE(update.replaced);
    EXPECT_FALSE(update.animates);
    // 19 kept and 30 added rows make 49. Had the 21 removed ones stayed to shrink, there would be
    // 70.
    ASSERT_EQ(entries.size(), next.size());
    for (const auto &entry : entries)
        EXPECT_EQ(entry.phase, EntryPhase::settled);

    // 50 changes still animate.
    KeyedTestEntries fifty = settledEntries(before);
    // Without n29 there are 21 removals and 29 additions, exactly 50, so the limit itself still
    // counts as a normal update.
    next.removeLast();
    EXPECT_FALSE(applyKeyedItems(fifty, next, entryKeyOf).replaced);
}

TEST(KeyedEntries, EditScriptTurnsOneOrderIntoTheOther) {
    // The expected moves are the shared keys minus their longest run already in order. From "a b c
    // d e" to "e b x c a" the shared keys are e, b, c and a; b and c keep their order, so e and a
    // make two moves, while d is removed and x inserted.
    struct Case {
        const char *from;
        const char *to;
        qsizetype moves;
    } cases[] = {
        {"a b c d", "a b c d", 0},
        {"a b c d", "b c d a", 1},
        {"a b c d", "d a b c", 1},
        {"a b c d", "d c b a", 3},
        {"a b c d", "x a c y", 0},
        {"", "x y", 0},
        {"a b", "", 0},
        {"a b c d e", "e b x c a", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const QStringList from = keyList(c.from);
        const QStringList to = keyList(c.to);
        const QList<KeyedEdit> edits = keyedEditScript(from, to, 100);
        QStringList result = appliedEdits(from, edits);
        // Only placeholders are filled from the target. A surviving key that the edits left in the
        // wrong place stays wrong and fails the comparison.
        for (qsizetype i = 0; i < result.size(); ++i)
            if (result[i] == QStringLiteral("?"))
                result[i] = to[i];
        EXPECT_EQ(result, to);
        EXPECT_EQ(
            std::count_if(edits.cbegin(), edits.cend(), [](const KeyedEdit &e) { return e.kind == KeyedEdit::move; }),
            c.moves);
    }

    // Shuffled lists of a few hundred keys with churn: always the target.
    QRandomGenerator random(7);
    // The generator has a fixed seed, so a failing round can be repeated with the same build.
    for (int round = 0; round < 20; ++round) {
        QStringList from;
        for (int i = 0; i < 300; ++i)
            from << QStringLiteral("k%1").arg(i);
        QStringList to;
        for (const QString &key : from)
            if (random.bounded(10) != 0)
                to << key;
        // The bound is exclusive, so size + 1 also allows inserting after the last row.
        for (int i = 0; i < 30; ++i)
            to.insert(random.bounded(to.size() + 1), QStringLiteral("n%1").arg(i));
        for (int i = 0; i < 10; ++i)
            to.move(random.bounded(to.size()), random.bounded(to.size()));
        // At most 300 old keys need removing or moving and 30 are inserted, so a limit of 1000
        // stays out of play.
        QStringList result = appliedEdits(from, keyedEditScript(from, to, 1000));
        for (qsizetype i = 0; i < result.size(); ++i)
            if (result[i] == QStringLiteral("?"))
                result[i] = to[i];
        EXPECT_EQ(result, to) << "round " << round;
    }

    // Reversing four keys takes three moves, one more than the limit of 2. The script then comes
    // back empty, which could also mean that the orders are equal, so the flag is what tells the
    // caller that the limit was exceeded.
    bool over = false;
    EXPECT_TRUE(keyedEditScript(keyList("a b c d"), keyList("d c b a"), 2, &over).isEmpty());
    EXPECT_TRUE(over);
}

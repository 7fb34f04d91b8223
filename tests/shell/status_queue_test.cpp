// The status message queue on hand-driven timers: how many show and wait,
// merges, error displacement, durations, drags and cancelling.
#include "veltrin/shell/status_queue.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::shell;
using namespace std::chrono_literals;

namespace {

// Nothing here ever fires. A start only notes the duration under the card's id, and the test plays
// the timeout by calling expired() itself. Starting a running id overwrites its duration, so
// "running" holds the latest one while "starts" counts every call.
struct HandTimers : StatusQueue::Timers {
    QMap<QString, std::chrono::milliseconds> running;
    int starts = 0;
    void start(const QString &id, std::chrono::milliseconds duration) override {
        running[id] = duration;
        ++starts;
    }
    void cancel(const QString &id) override { running.remove(id); }
};

// The queue keeps callbacks that capture this, so a Queue must stay where it was built and not be
// copied or moved. The timers and counters are declared before it and are therefore ready when it
// is constructed. The limit is asked for through a callback, so a test can change maxVisible after
// construction.
struct Queue {
    HandTimers timers;
    int maxVisible = 4;
    int next = 0;
    StatusQueue queue{timers, [this] { return maxVisible; }, [this] { return QString::number(++next); }};

    // Entries come newest first, so four posts a to d read as d, c, b, a. Closing cards are still
    // entries and are skipped by their visible flag.
    QStringList shown() const {
        QStringList texts;
        for (const StatusEntry &entry : queue.entries())
            if (entry.visible)
                texts << entry.message.text;
        return texts;
    }
    QStringList waiting() const {
        QStringList texts;
        for (const StatusMessage &message : queue.waiting())
            texts << message.text;
        return texts;
    }
    // Finds closing cards too, but not waiting messages, for which it gives an empty id. With two
    // cards of the same text the first in entry order wins.
    QString idOf(const QString &text) const {
        for (const StatusEntry &entry : queue.entries())
            if (entry.message.text == text)
                return entry.message.id;
        return {};
    }
};

} // namespace

TEST(StatusQueue, FourShowTheFifthWaitsUntilTheFirstTimesOut) {
    Queue q;
    for (const char *text : {"a", "b", "c", "d", "e"})
        q.queue.post(QString::fromLatin1(text));
    EXPECT_EQ(q.shown(), (QStringList{"d", "c", "b", "a"}));
    EXPECT_EQ(q.waiting(), QStringList{"e"});
    EXPECT_EQ(q.timers.running.value(q.idOf("a")), 3s);

    const QString first = q.idOf("a");
    // Closing a frees one of the four places, and e moves up from the queue at once, without
    // waiting for a to be removed.
    q.queue.expired(first);
    EXPECT_EQ(q.shown(), (QStringList{"e", "d", "c", "b"}));
    // The closed card stays until its animation ends.
    EXPECT_EQ(q.queue.entries().size(), 5);
    q.queue.removed(first);
    EXPECT_EQ(q.queue.entries().size(), 4);
}

TEST(StatusQueue, MobileShowsTwo) {
    Queue q;
    // Set before the first post, so c already meets the limit of two.
    q.maxVisible = 2;
    for (const char *text : {"a", "b", "c"})
        q.queue.post(QString::fromLatin1(text));
    EXPECT_EQ(q.shown(), (QStringList{"b", "a"}));
    EXPECT_EQ(q.waiting(), QStringList{"c"});
}

TEST(StatusQueue, NinePostsKeepEightWaitingDroppingTheOldestNonError) {
    Queue q;
    for (const char *text : {"a", "b", "c", "d"})
        q.queue.post(QString::fromLatin1(text));
    // Nothing shown times out here, so all nine warnings have to wait. The ninth passes the limit
    // of eight and pushes out w0, which leaves w1 in front.
    for (int i = 0; i < 9; ++i)
        q.queue.post(QStringLiteral("w%1").arg(i), MessageLevel::warning);
    EXPECT_EQ(q.waiting().size(), 8);
    EXPECT_EQ(q.waiting().first(), "w1");

    // Four errors shown, so none displaces; nine errors waiting: the oldest
    // error goes; a warning among them goes before any error.
    Queue e;
    for (int i = 0; i < 4; ++i)
        e.queue.post(QStringLiteral("shown%1").arg(i), MessageLevel::error);
    for (int i = 0; i < 9; ++i)
        e.queue.post(QStringLiteral("e%1").arg(i), MessageLevel::error);
    EXPECT_EQ(e.waiting().size(), 8);
    EXPECT_EQ(e.waiting().first(), "e1");
    // With eight errors waiting, "late" would be the ninth message and the only one that is not an
    // error. It is dropped itself although it is the newest, and e1 keeps its place.
    e.queue.post(QStringLiteral("late"), MessageLevel::warning);
    EXPECT_EQ(e.waiting().size(), 8);
    EXPECT_FALSE(e.waiting().contains("late"));
    EXPECT_EQ(e.waiting().first(), "e1");
}

TEST(StatusQueue, EqualPostsMerge) {
    Queue q;
    q.queue.post("saved");
    const QString id = q.idOf("saved");
    const int starts = q.timers.starts;
    // Same text and level while shown: one card, same id, full time again,
    // the newer action.
    bool pressed = false;
    q.queue.post("saved", MessageLevel::info, QStringLiteral("Undo"), [&pressed] { pressed = true; });
    ASSERT_EQ(q.queue.entries().size(), 1);
    EXPECT_EQ(q.queue.entries().first().message.id, id);
    EXPECT_EQ(q.timers.starts, starts + 1);
    // The card began with 3s. The merged post brings an action, so the restarted countdown takes
    // the longer time for cards with one.
    EXPECT_EQ(q.timers.running.value(id), 6s);
    q.queue.pressAction(id);
    EXPECT_TRUE(pressed);
    // Pressing the action runs the callback and also closes the card.
    EXPECT_TRUE(q.shown().isEmpty());

    // Another level is another message; equal to one waiting: dropped;
    // equal to a closing card: a new card.
    Queue w;
    for (const char *text : {"a", "b", "c", "d", "e"})
        w.queue.post(QString::fromLatin1(text));
    w.queue.post("e");
    EXPECT_EQ(w.waiting(), QStringList{"e"});
    // The shown "a" is an info message, so the warning with the same text does not merge with it
    // and waits behind e.
    w.queue.post("a", MessageLevel::warning);
    EXPECT_EQ(w.waiting(), (QStringList{"e", "a"}));
    // The id found is that of the shown info card, since waiting messages are not searched.
    // Closing it lets e move up, and the warning "a" stays in the queue. The info "a" posted next
    // matches neither the closing card nor the waiting warning, so it queues as a second "a".
    w.queue.expired(w.idOf("a"));
    w.queue.post("a");
    EXPECT_EQ(w.waiting(), (QStringList{"a", "a"}));
}

TEST(StatusQueue, AnErrorDisplacesTheOldestShownNonError) {
    Queue q;
    q.queue.post("first", MessageLevel::error);
    for (const char *text : {"b", "c", "d"})
        q.queue.post(QString::fromLatin1(text));
    // The oldest card is "first", but it is an error and keeps its place. The oldest of the others
    // is b, which closes for "broken". It does not go back to the queue, which stays empty.
    q.queue.post("broken", MessageLevel::error);
    EXPECT_EQ(q.shown(), (QStringList{"broken", "d", "c", "first"}));
    EXPECT_TRUE(q.waiting().isEmpty());
    EXPECT_FALSE(q.timers.running.contains(q.idOf("b")));

    Queue errors;
    for (int i = 0; i < 4; ++i)
        errors.queue.post(QStringLiteral("e%1").arg(i), MessageLevel::error);
    errors.queue.post("more", MessageLevel::error);
    EXPECT_EQ(errors.waiting(), QStringList{"more"});
}

TEST(StatusQueue, DurationsByLevelAndAction) {
    EXPECT_EQ(StatusQueue::durationOf(MessageLevel::info, false), 3s);
    EXPECT_EQ(StatusQueue::durationOf(MessageLevel::success, false), 3s);
    EXPECT_EQ(StatusQueue::durationOf(MessageLevel::warning, false), 5s);
    EXPECT_EQ(StatusQueue::durationOf(MessageLevel::error, false), 6s);
    // An action overrides the level: info goes from 3s and warning from 5s to 6s, while error has
    // 6s either way.
    for (MessageLevel level : {MessageLevel::info, MessageLevel::warning, MessageLevel::error})
        EXPECT_EQ(StatusQueue::durationOf(level, true), 6s);
}

TEST(StatusQueue, ADragPausesEverythingUntilReleased) {
    Queue q;
    for (const char *text : {"a", "b", "c", "d", "e"})
        q.queue.post(QString::fromLatin1(text));
    const QString held = q.idOf("b");
    // Holding one card stops the countdowns of all four, not just its own.
    q.queue.setDragging(held, true);
    EXPECT_TRUE(q.timers.running.isEmpty());
    // Nothing times out and nothing leaves the queue while held.
    q.queue.post("f");
    EXPECT_EQ(q.waiting(), (QStringList{"e", "f"}));
    // Release starts each countdown again with its full 3s, not with what was left. The number of
    // shown cards has not changed, so e and f go on waiting.
    q.queue.setDragging(held, false);
    EXPECT_EQ(q.timers.running.size(), 4);
    for (const auto &duration : std::as_const(q.timers.running))
        EXPECT_EQ(duration, 3s);

    // A swipe cancels the held card: it closes swiped and the next shows.
    q.queue.setDragging(held, true);
    q.queue.cancel(held, true);
    // Cancelling has to end the drag as well. If the queue still counted as held, e could not move
    // up into the free place.
    EXPECT_FALSE(q.queue.dragged());
    EXPECT_EQ(q.shown(), (QStringList{"e", "d", "c", "a"}));
    for (const StatusEntry &entry : q.queue.entries()) {
        if (entry.message.id == held) {
            EXPECT_TRUE(entry.swiped);
        }
    }
}

TEST(StatusQueue, EmptyTextsAndLateCallsChangeNothing) {
    Queue q;
    q.queue.post("");
    EXPECT_TRUE(q.queue.entries().isEmpty());
    // An expiry or an end of animation may come for a card that is already gone, so ids the queue
    // does not know are ignored.
    q.queue.expired("unknown");
    q.queue.removed("unknown");
    q.queue.post("a");
    q.queue.cancel(q.idOf("a"));
    EXPECT_TRUE(q.shown().isEmpty());
    // The cancelled card can still be looked up by its text, because it stays among the entries
    // until this call.
    q.queue.removed(q.idOf("a"));
    EXPECT_TRUE(q.queue.entries().isEmpty());
}

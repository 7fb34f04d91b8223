/*
 * Drives reactive cells through a StateContainer and checks when they compute, notify, fail and
 * are disposed. A typical test declares cells, listens or reads through the container, changes an
 * input through its controller and then calls settle(), because derived cells recompute and
 * unwatched cells are disposed in microtasks. Asynchronous computations are held open by Gates or
 * short sleeps, and the event loop is turned until their result arrives. Subscriptions stay in
 * local variables, since destroying one ends the listening and may let the cell go. Run counters
 * and recorded transitions supply what the expectations compare.
 */
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "veltrin/cells/cells.h"

#include <QPromise>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

using namespace veltrin;

// gtest finds PrintTo by argument-dependent lookup, so the overload has to be in the namespace of
// QString. These macros open that namespace when Qt is built with one and do nothing otherwise.
QT_BEGIN_NAMESPACE
// Readable failure messages.
inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE
using veltrin::test::spinUntil;

namespace {

// Lets the microtasks of the current "task" run (recomputations, disposal).
void settle() { drainMicrotasks(); }

// Records (previous, next) pairs as text.
template <typename V> struct Recorder {
    // Entries stay in the order of the calls. A missing previous value is written as a dash, so an
    // immediate first call with 4 gives "-->4" and the change from 4 to 5 gives "4->5".
    std::vector<QString> seen;
    // The closure holds this, so the recorder has to stay in place and outlive the subscription.
    // The tests declare it before the subscription for that reason.
    CellListener<V> listener() {
        return [this](const std::optional<V> &previous, const V &next) {
            seen.push_back((previous ? QString::number(*previous) : QStringLiteral("-")) + QStringLiteral("->") +
                           QString::number(next));
        };
    }
};

// Asynchronous computations the test finishes by hand, in any order.
struct Gates {
    // Holds one promise per wait(), in the order of the calls, so index 0 is the first run. Opened
    // promises are not removed, which keeps later indexes valid.
    std::vector<std::shared_ptr<QPromise<int>>> pending;

    // A QCoro task starts running when it is called, so the promise is already in the list when
    // wait() returns its suspended task.
    QCoro::Task<int> wait() {
        auto promise = std::make_shared<QPromise<int>>();
        promise->start();
        pending.push_back(promise);
        QFuture<int> future = promise->future();
        co_return co_await future;
    }
    // The result is added before finish(), because the waiting coroutine takes it as soon as the
    // future is finished. The coroutine resumes through the event loop, so tests spin after
    // opening a gate. An index whose run has not started throws from at().
    void open(std::size_t index, int value) {
        pending.at(index)->addResult(value);
        pending.at(index)->finish();
    }
};

// Waits for a task; its failure text, or its value. (QCoro's waitFor never
// returns when the task throws, so the failure is caught inside.)
template <typename T> std::pair<std::optional<T>, QString> outcome(QCoro::Task<T> task) {
    // The task is passed as a parameter because parameters move into the coroutine frame. It then
    // stays alive across the suspension without depending on the closure.
    auto wrapped = [](QCoro::Task<T> inner) -> QCoro::Task<std::pair<std::optional<T>, QString>> {
        try {
            T value = co_await inner;
            co_return std::make_pair(std::optional<T>(std::move(value)), QString());
        } catch (const std::exception &error) {
            // Only exceptions derived from std::exception become text. Anything else thrown would
            // leave the wrapper and end in the endless wait described above.
            co_return std::make_pair(std::optional<T>(), QString::fromUtf8(error.what()));
        }
    };
    return test::await(wrapped(std::move(task)));
}

// build() gives the value a cell starts from and goes back to after disposal, unless the container
// was given a seed for it.
class Counter : public Notifier<int> {
public:
    int build() override { return 0; }
    void increment() {
        update([](int v) { return v + 1; });
    }
};

// The defaulted comparison lets a cell see that a rewritten copy is no change. A field added here
// takes part in it without further work.
struct Props {
    int port = 7890;
    QString mode = QStringLiteral("rule");
    bool operator==(const Props &) const = default;
};

} // namespace

// ---- plain cells ------------------------------------------------------------------

TEST(PlainCell, TellsWatchersOnlyOfRealChanges) {
    const auto counter = notifierCell<Counter>("counter");
    StateContainer container;
    Recorder<int> recorder;
    // The listening lasts as long as this object. Without a variable to hold it, the temporary
    // would be destroyed at the end of the statement and nothing would be recorded.
    auto subscription = container.listen(counter, recorder.listener());
    auto controller = container.controller(counter);

    controller->setState(0); // equal: nothing
    controller->increment();
    controller->update([](int v) { return v; }); // same value: nothing
    controller->setState(5);
    controller->setState(5);

    // Five calls leave two records, because three of them give the value already held. No settle()
    // is needed: a plain cell tells its listeners within the call.
    EXPECT_EQ(recorder.seen, (std::vector<QString>{"0->1", "1->5"}));
    EXPECT_EQ(container.read(counter), 5);
}

TEST(PlainCell, RecordValuesCompareByValue) {
    const auto props = stateCell<Props>("props", Props{});
    StateContainer container;
    int told = 0;
    auto subscription = container.listen(props, [&](const std::optional<Props> &, const Props &) { ++told; });
    auto controller = container.controller(props);
    controller->update([](Props p) { return p; }); // a copy equal in every field
    EXPECT_EQ(told, 0);
    // One differing field is enough. The port goes from 7890 to 1, and the listener has run by the
    // time update() returns.
    controller->update([](Props p) {
        p.port = 1;
        return p;
    });
    EXPECT_EQ(told, 1);
}

TEST(PlainCell, ListValuesCompareEmptyOrNot) {
    // An empty list that holds storage and one that holds none are equal
    // (and the comparison reads no storage of either).
    const auto samples = stateCell<QList<qint64>>("samples", QList<qint64>{});
    StateContainer container;
    int told = 0;
    auto subscription =
        container.listen(samples, [&](const std::optional<QList<qint64>> &, const QList<qint64> &) { ++told; });
    auto controller = container.controller(samples);
    QList<qint64> reserved;
    // Reserving room for four elements allocates storage but leaves the size at 0, so this list
    // differs from the initial one in its storage only.
    reserved.reserve(4);
    controller->setState(reserved);
    EXPECT_EQ(told, 0);
    controller->setState(QList<qint64>{});
    controller->setState(QList<qint64>{3});
    controller->setState(QList<qint64>{3});
    // Four sets cause one call: the two empty lists equal the initial one, {3} is new, and the
    // second {3} has the same content in another list.
    EXPECT_EQ(told, 1);
}

// ---- derived cells ----------------------------------------------------------------

TEST(DerivedCell, RecomputesOnceForSeveralChangesInOneTask) {
    const auto a = stateCell<int>("a", 1);
    const auto b = stateCell<int>("b", 2);
    int computed = 0;
    const Cell<int> sum = cell<int>("sum", [&](CellRef ref) {
        ++computed;
        return ref.watch(a) + ref.watch(b);
    });
    StateContainer container;
    Recorder<int> recorder;
    auto subscription = container.listen(sum, recorder.listener());
    // Listening computes the cell at once, because its current value is needed to compare against
    // later. The listener itself is not called, as it did not ask to fire immediately.
    EXPECT_EQ(computed, 1);

    container.controller(a)->setState(10);
    container.controller(b)->setState(20);
    EXPECT_TRUE(recorder.seen.empty()); // derived cells recompute in a microtask
    settle();
    // One more run covers both sets. The sum goes from 1 + 2 to 10 + 20, and the halfway value 10
    // + 2 is not computed.
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(recorder.seen, (std::vector<QString>{"3->30"}));
    // A read in between sees the new value at once.
    container.controller(a)->setState(11);
    // There is no settle() before this: the read recomputes the outdated sum itself, giving 11 +
    // 20.
    EXPECT_EQ(container.read(sum), 31);
}

TEST(DerivedCell, DiamondNeverSeesAMixOfOldAndNewInputs) {
    const auto source = stateCell<int>("source", 1);
    const Cell<int> left = cell<int>("left", [&](CellRef ref) { return ref.watch(source) * 10; });
    const Cell<int> right = cell<int>("right", [&](CellRef ref) { return ref.watch(source) * 100; });
    std::vector<std::pair<int, int>> inputs;
    // This cell depends on source by two paths. Each run stores the pair it saw, so a run between
    // the updates of the two branches would show up as a mix such as 20 with 100.
    const Cell<int> joined = cell<int>("joined", [&](CellRef ref) {
        const int l = ref.watch(left);
        const int r = ref.watch(right);
        inputs.emplace_back(l, r);
        return l + r;
    });
    StateContainer container;
    auto subscription = container.listen(joined, [](const std::optional<int> &, const int &) {});
    container.controller(source)->setState(2);
    settle();
    container.controller(source)->setState(3);
    settle();
    // One run for the initial value and one for each of the two changes. A further run with
    // unchanged inputs would fail the comparison just as a mixed pair would.
    EXPECT_EQ(inputs, (std::vector<std::pair<int, int>>{{10, 100}, {20, 200}, {30, 300}}));
}

TEST(DerivedCell, DependenciesAreCollectedAnewOnEveryComputation) {
    const auto useB = stateCell<bool>("useB", false);
    const auto a = stateCell<int>("a", 1);
    const auto b = stateCell<int>("b", 2);
    int computed = 0;
    // Only the branch taken is watched, so the dependencies are useB and a at first, and useB and
    // b after the switch.
    const Cell<int> chosen = cell<int>("chosen", [&](CellRef ref) {
        ++computed;
        return ref.watch(useB) ? ref.watch(b) : ref.watch(a);
    });
    StateContainer container;
    Recorder<int> recorder;
    auto subscription = container.listen(chosen, recorder.listener());
    // b needs a listener of its own while the derived cell ignores it. Without one it would be
    // disposed in settle() and start again from 2, losing the 20 set below.
    auto keepB = container.listen(b, [](const std::optional<int> &, const int &) {});

    container.controller(b)->setState(20); // not watched by `chosen` yet
    settle();
    EXPECT_EQ(computed, 1);

    container.controller(useB)->setState(true);
    settle();
    EXPECT_EQ(computed, 2);
    EXPECT_FALSE(container.exists(a)); // no longer watched: disposed

    container.controller(b)->setState(21);
    settle();
    EXPECT_EQ(computed, 3);
    // The first record goes to 20 and not to 2, so the value b received while it was not a
    // dependency is picked up at the switch.
    EXPECT_EQ(recorder.seen, (std::vector<QString>{"1->20", "20->21"}));
}

TEST(DerivedCell, UnchangedResultStopsThePropagation) {
    const auto n = stateCell<int>("n", 1);
    const Cell<bool> positive = cell<bool>("positive", [&](CellRef ref) { return ref.watch(n) > 0; });
    int downstream = 0;
    const Cell<QString> label = cell<QString>("label", [&](CellRef ref) {
        ++downstream;
        return ref.watch(positive) ? QStringLiteral("on") : QStringLiteral("off");
    });
    StateContainer container;
    auto subscription = container.listen(label, [](const std::optional<QString> &, const QString &) {});
    // Both 1 and 2 are above zero, so the middle cell recomputes to the same true and the label is
    // left alone. With -1 it turns false and the label runs a second time.
    container.controller(n)->setState(2);
    settle();
    EXPECT_EQ(downstream, 1);
    container.controller(n)->setState(-1);
    settle();
    EXPECT_EQ(downstream, 2);
}

TEST(DerivedCell, SelectionWakesOnlyOnChangesOfThePart) {
    const auto props = stateCell<Props>("props", Props{});
    int computed = 0;
    const Cell<int> port = cell<int>("port", [&](CellRef ref) {
        ++computed;
        // The dependency is on the selected port, not on the whole record, so a new Props with the
        // same port does not run this computation again.
        return ref.watch(props.select([](const Props &p) { return p.port; }));
    });
    StateContainer container;
    auto subscription = container.listen(port, [](const std::optional<int> &, const int &) {});
    std::vector<QString> modes;
    auto modeSubscription =
        container.listen(props.select([](const Props &p) { return p.mode; }),
                         [&](const std::optional<QString> &, const QString &m) { modes.push_back(m); });
    auto controller = container.controller(props);

    // Only the mode changes, from rule to global. The listener on the mode hears it, while the
    // port stays at 7890 and its cell is not recomputed.
    controller->update([](Props p) {
        p.mode = QStringLiteral("global");
        return p;
    });
    settle();
    EXPECT_EQ(computed, 1);
    // The opposite case: the port changes and the mode does not, so the computation runs again and
    // the list of modes keeps its single entry.
    controller->update([](Props p) {
        p.port = 1080;
        return p;
    });
    settle();
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(container.read(port), 1080);
    EXPECT_EQ(modes, (std::vector<QString>{QStringLiteral("global")}));
    EXPECT_EQ(container.read(props.select([](const Props &p) { return p.mode; })), QStringLiteral("global"));
}

TEST(DerivedCell, ReadMakesNoDependency) {
    const auto a = stateCell<int>("a", 1);
    int computed = 0;
    const Cell<int> snapshot = cell<int>("snapshot", [&](CellRef ref) {
        ++computed;
        // read() takes the value of the moment and registers nothing. When a changes later,
        // nothing marks this cell as outdated and its result stays at 1.
        return ref.read(a);
    });
    StateContainer container;
    auto subscription = container.listen(snapshot, [](const std::optional<int> &, const int &) {});
    container.controller(a)->setState(2);
    settle();
    EXPECT_EQ(computed, 1);
    EXPECT_EQ(container.read(snapshot), 1);
}

TEST(DerivedCell, FailureIsTheCellsValueAndACycleIsAStateError) {
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void. The exception reaches the caller of read() with its own type.
    const Cell<int> failing = cell<int>("failing", [](CellRef) -> int { throw std::runtime_error("broken"); });
    StateContainer container;
    EXPECT_THROW(container.read(failing), std::runtime_error);

    // The computation reaches its own cell through this pointer. It may still be null when the
    // cell is declared, since nothing is computed before the read below.
    Cell<int> *loop = nullptr;
    const Cell<int> selfish = cell<int>("selfish", [&](CellRef ref) { return ref.watch(*loop) + 1; });
    loop = const_cast<Cell<int> *>(&selfish);
    try {
        container.read(selfish);
        FAIL() << "a cell that depends on itself must fail";
    } catch (const StateError &error) {
        // Messages name a cell by its declared name with Provider added, so selfish appears as
        // selfishProvider.
        EXPECT_EQ(error.message(), QStringLiteral("selfishProvider depends on itself"));
    }
}

// ---- listen -------------------------------------------------------------------

TEST(Listen, ListenersRunInOrderWithPreviousAndNext) {
    const auto n = stateCell<int>("n", 0);
    StateContainer container;
    std::vector<QString> log;
    // Both are declared ahead of the first subscription because its listener assigns one and
    // closes the other. They also outlive it, so the references it captured stay valid.
    CellSubscription late;
    CellSubscription second;
    auto first = container.listen(n, [&](const std::optional<int> &p, const int &v) {
        log.push_back(QStringLiteral("first %1->%2").arg(p.value_or(-1)).arg(v));
        if (v == 1) {
            // Added while notifying: hears only of later changes.
            late = container.listen(
                n, [&](const std::optional<int> &, const int &x) { log.push_back(QStringLiteral("late %1").arg(x)); });
        }
        if (v == 2)
            second.close(); // closed while notifying: not called for this change
    });
    second = container.listen(
        n, [&](const std::optional<int> &, const int &v) { log.push_back(QStringLiteral("second %1").arg(v)); });
    auto controller = container.controller(n);
    controller->setState(1);
    controller->setState(2);
    controller->setState(3);
    // At 1 the first and second listeners run, and the one added meanwhile is skipped. At 2 the
    // first closes the second before its turn, so the late one follows. At 3 only the first and
    // the late one are left.
    EXPECT_EQ(log, (std::vector<QString>{"first 0->1", "second 1", "first 1->2", "late 2", "first 2->3", "late 3"}));
}

TEST(Listen, FireImmediatelyAndClosingOnDestruction) {
    const auto n = stateCell<int>("n", 4);
    StateContainer container;
    Recorder<int> recorder;
    {
        auto subscription = container.listen(n, recorder.listener(), {.fireImmediately = true});
        container.controller(n)->setState(5);
    }
    // The subscription ended with the block, so this change is not recorded although the recorder
    // still exists.
    container.controller(n)->setState(6);
    // The immediate call has no previous value, hence the leading dash. The later change carries
    // the 4 from which it started.
    EXPECT_EQ(recorder.seen, (std::vector<QString>{"-->4", "4->5"}));
}

TEST(Listen, ListenerOfADerivedCellHearsOnceAfterTheTask) {
    const auto n = stateCell<int>("n", 1);
    // The same cell is watched twice in one computation. That is allowed and does not lead to a
    // second notification.
    const Cell<int> square = cell<int>("square", [&](CellRef ref) { return ref.watch(n) * ref.watch(n); });
    StateContainer container;
    Recorder<int> recorder;
    auto subscription = container.listen(square, recorder.listener());
    auto controller = container.controller(n);
    controller->setState(2);
    controller->setState(3);
    settle();
    controller->setState(-3); // same square
    settle();
    // Both sets come before a single settle(), so the square goes straight from 1 to 9 and 4 is
    // not seen. Setting -3 gives 9 again, which is no change.
    EXPECT_EQ(recorder.seen, (std::vector<QString>{"1->9"}));
}

TEST(Listen, FailuresReachTheErrorCallback) {
    const auto n = stateCell<int>("n", 1);
    const Cell<int> checked = cell<int>("checked", [&](CellRef ref) {
        const int v = ref.watch(n);
        if (v < 0)
            throw std::runtime_error("negative");
        return v;
    });
    StateContainer container;
    int errors = 0;
    Recorder<int> recorder;
    auto subscription =
        container.listen(checked, recorder.listener(), {.onError = [&](std::exception_ptr) { ++errors; }});
    container.controller(n)->setState(-1);
    settle();
    // The failed recomputation goes to onError and not to the value listener, as the records below
    // contain no entry for it.
    EXPECT_EQ(errors, 1);
    container.controller(n)->setState(2);
    settle();
    // The previous value after a failure is the last good one, so the recovery is recorded as 1 to
    // 2 and not as a first value.
    EXPECT_EQ(recorder.seen, (std::vector<QString>{"1->2"}));
}

TEST(Listen, AFailedCellReportsAtOnceToEveryListenerThatAsksToFireImmediately) {
    const Cell<int> failing = cell<int>("failing", [](CellRef) -> int { throw std::runtime_error("broken"); });
    // The selection has no value to work on while its cell is failed, so its listeners are given
    // the failure of the cell.
    const auto half = failing.select([](const int &v) { return v / 2; });
    int errors = 0;
    int values = 0;
    // The same options serve four listeners, and both callbacks count into shared totals. A
    // listener that missed the failure, or heard it twice, would change the number of errors.
    const ListenOptions options{.fireImmediately = true, .onError = [&](std::exception_ptr) { ++errors; }};
    const Cell<int> listening = cell<int>("listening", [&](CellRef ref) {
        (void)ref.listen(
            failing, [&](const std::optional<int> &, const int &) { ++values; }, options);
        (void)ref.listen(
            half, [&](const std::optional<int> &, const int &) { ++values; }, options);
        return 0;
    });
    StateContainer container;
    auto whole = container.listen(
        failing, [&](const std::optional<int> &, const int &) { ++values; }, options);
    auto part = container.listen(
        half, [&](const std::optional<int> &, const int &) { ++values; }, options);
    // This read runs the computation that adds the last two listeners. Their failures go to
    // onError and do not fail the cell that is listening, which still returns 0.
    EXPECT_EQ(container.read(listening), 0);
    EXPECT_EQ(errors, 4); // the container's and the cell's listeners, whole value and selection alike
    EXPECT_EQ(values, 0);
}

// ---- life: keep-alive, disposal, hooks ------------------------------------------

TEST(Life, UnwatchedCellIsDisposedAndStartsAgainFromItsInitialValue) {
    const auto transient = notifierCell<Counter>("transient");
    const auto kept = notifierCell<Counter>("kept", {.keepAlive = true});
    StateContainer container;
    {
        auto a = container.listen(transient, [](const std::optional<int> &, const int &) {});
        auto b = container.listen(kept, [](const std::optional<int> &, const int &) {});
        container.controller(transient)->increment();
        container.controller(kept)->increment();
    }
    // Both cells lost their only listener at the end of the block. Disposal waits for a microtask,
    // so it is checked after settle().
    settle();
    EXPECT_FALSE(container.exists(transient));
    EXPECT_TRUE(container.exists(kept));
    // The transient cell had been raised to 1 and is back at the 0 from build(). The one kept
    // alive still holds its 1.
    EXPECT_EQ(container.read(transient), 0);
    EXPECT_EQ(container.read(kept), 1);
}

TEST(Life, AReadAloneCreatesTheCellOnlyUntilTheTaskEnds) {
    int built = 0;
    // The result is the number of runs, so each value read also tells which run made it.
    const Cell<int> once = cell<int>("once", [&](CellRef) { return ++built; });
    StateContainer container;
    EXPECT_EQ(container.read(once), 1);
    EXPECT_EQ(container.read(once), 1); // same task: same cell
    settle();
    EXPECT_FALSE(container.exists(once));
    // A 2 means the computation ran again. Had the old cell survived settle(), the read would have
    // returned 1.
    EXPECT_EQ(container.read(once), 2);
}

TEST(Life, DisposeHooksRunOnRecomputeAndOnDisposal) {
    const auto n = stateCell<int>("n", 0);
    std::vector<QString> log;
    const Cell<int> tracked = cell<int>("tracked", [&](CellRef ref) {
        const int v = ref.watch(n);
        // The value is captured by copy, so each hook names the run that registered it and not the
        // latest one.
        ref.onDispose([&log, v] { log.push_back(QStringLiteral("dispose %1").arg(v)); });
        log.push_back(QStringLiteral("build %1").arg(v));
        return v;
    });
    StateContainer container;
    {
        auto subscription = container.listen(tracked, [](const std::optional<int> &, const int &) {});
        container.controller(n)->setState(1);
        // Settling inside the block matters: the cell is still listened to, so the change leads to
        // a recomputation and not to disposal.
        settle();
    }
    settle();
    // The hook of a run is called before the next run builds. The hook of the last run is called
    // when the cell is disposed after losing its listener.
    EXPECT_EQ(log, (std::vector<QString>{"build 0", "dispose 0", "build 1", "dispose 1"}));
    EXPECT_FALSE(container.exists(tracked));
}

TEST(Life, KeepAliveLinkHoldsUntilClosedOrRecomputed) {
    KeepAliveLink link;
    CellRef captured;
    const Cell<int> held = cell<int>("held", [&](CellRef ref) {
        // The link and the ref are both carried out of the computation, so the test can close the
        // hold later and see what a ref does once its cell has gone.
        link = ref.keepAlive();
        captured = ref;
        return 1;
    });
    StateContainer container;
    container.read(held);
    settle();
    // Nobody listens, so the link alone keeps the cell through settle().
    EXPECT_TRUE(container.exists(held));
    EXPECT_TRUE(captured.mounted());
    link.close();
    settle();
    EXPECT_FALSE(container.exists(held));
    EXPECT_FALSE(captured.mounted());
    // A ref is bound to the life of its cell. After disposal it refuses to watch, even though the
    // container could create the same cell anew.
    EXPECT_THROW(captured.watch(held), StateError);

    // Invalidation drops the hold at once: an unwatched cell goes away.
    container.read(held);
    settle();
    EXPECT_TRUE(container.exists(held));
    // The second run put a fresh hold into link, and nobody has closed it. The invalidation alone
    // is what lets the cell go.
    container.invalidate(held);
    settle();
    EXPECT_FALSE(container.exists(held));
}

TEST(Life, CellListenersBelongToTheCell) {
    const auto source = stateCell<int>("source", 0);
    std::vector<int> heard;
    class Watcher : public Notifier<int> {
    public:
        explicit Watcher(std::vector<int> *heard) : heard_(heard) {}
        int build() override {
            // What listen() returns is dropped here, yet the listener still hears the 1 set below.
            // A listener made through ref() is held by the cell and ends when the cell is
            // disposed.
            ref().listen(source_, [this](const std::optional<int> &, const int &v) { heard_->push_back(v); });
            return 0;
        }
        NotifierCell<ValueNotifier<int>> source_;
        // Points to a vector owned by the test, which is declared before the container and so
        // outlives the notifier.
        std::vector<int> *heard_;
    };
    // A plain declaration with a factory capturing the source.
    const NotifierCell<Watcher> watching(std::make_shared<detail::NotifierDecl<Watcher>>(
        QStringLiteral("watchingProvider"), CellOptions{}, nullptr, [&] {
            // The source is filled in before the notifier is handed over, because build() listens
            // to it straight away.
            auto w = std::make_shared<Watcher>(&heard);
            w->source_ = source;
            return w;
        }));
    StateContainer container;
    {
        auto subscription = container.listen(watching, [](const std::optional<int> &, const int &) {});
        container.controller(source)->setState(1);
    }
    settle();
    EXPECT_FALSE(container.exists(watching));
    container.controller(source)->setState(2);
    // The 2 was set after the watching cell had been disposed, so it reached no listener. An entry
    // for it would mean that the listener had outlived its cell.
    EXPECT_EQ(heard, (std::vector<int>{1}));
}

// ---- invalidate and refresh ----------------------------------------------------

TEST(Invalidate, InvalidateIsLazyAndRefreshComputesAtOnce) {
    int built = 0;
    // Kept alive so that settle() does not dispose of it. A new run in this test then comes from
    // invalidate() or refresh() and not from a cell created again.
    const Cell<int> stamp = cell<int>("stamp", [&](CellRef) { return ++built; }, {.keepAlive = true});
    StateContainer container;
    EXPECT_EQ(container.read(stamp), 1);
    container.invalidate(stamp);
    settle();
    EXPECT_EQ(built, 1); // nobody listens: computed on the next read
    EXPECT_EQ(container.read(stamp), 2);
    // refresh() returns the new value itself, so the third run happens inside this call without a
    // separate read.
    EXPECT_EQ(container.refresh(stamp), 3);
    EXPECT_EQ(built, 3);

    Recorder<int> recorder;
    auto subscription = container.listen(stamp, recorder.listener());
    container.invalidate(stamp);
    // Having a listener does not make invalidate() compute on the spot. It only means that the
    // microtask will do so without a read.
    EXPECT_EQ(built, 3);
    settle(); // listened: recomputed in the microtask
    EXPECT_EQ(recorder.seen, (std::vector<QString>{"3->4"}));
}

// ---- families -------------------------------------------------------------------

TEST(Family, MembersAreKeyedByValueAndNamedByArgument) {
    int built = 0;
    const auto label = cellFamily<QString, QString>("label", [&](CellRef, const QString &arg) {
        ++built;
        return arg.toUpper();
    });
    StateContainer container;
    const QString key = QStringLiteral("1.2.3.4");
    EXPECT_EQ(label(key).name(), QStringLiteral("labelProvider(1.2.3.4)"));
    // Each call of the family makes a new handle. Handles are equal when their arguments are
    // equal, whichever QString object carried the argument.
    EXPECT_TRUE(label(key) == label(QString(key)));
    EXPECT_FALSE(label(key) == label(QStringLiteral("other")));
    auto a = container.listen(label(key), [](const std::optional<QString> &, const QString &) {});
    EXPECT_EQ(container.read(label(QStringLiteral("1.2.3.4"))), key.toUpper());
    // The key was built separately from the one listened to, but it finds the same live member, so
    // the computation is not run a second time.
    EXPECT_EQ(built, 1);

    // An absent argument is a key like another. It is named null and has a member of its own,
    // which gives -1 here.
    const auto byId = cellFamily<int, std::optional<qint64>>(
        "profile", [](CellRef, const std::optional<qint64> &id) { return id ? int(*id) : -1; });
    EXPECT_EQ(byId(std::nullopt).name(), QStringLiteral("profileProvider(null)"));
    EXPECT_EQ(byId(qint64(42)).name(), QStringLiteral("profileProvider(42)"));
    EXPECT_EQ(container.read(byId(std::nullopt)), -1);
}

// The family passes its argument to the constructor, so each notifier carries the key of its
// member in page_.
class Query : public Notifier<QString> {
public:
    explicit Query(int page) : page_(page) {}
    QString build() override { return QString(); }
    int page_;
};

TEST(Family, UnwatchedMemberIsDisposedAndRebuiltWhileOthersLive) {
    const auto query = notifierFamily<Query, int>("query");
    StateContainer container;
    // Member 2 stays listened to for the whole test, while the listener of member 1 ends with the
    // block below.
    auto keepTwo = container.listen(query(2), [](const std::optional<QString> &, const QString &) {});
    {
        auto keepOne = container.listen(query(1), [](const std::optional<QString> &, const QString &) {});
        container.controller(query(1))->setState(QStringLiteral("abc"));
        container.controller(query(2))->setState(QStringLiteral("xyz"));
        EXPECT_EQ(container.controller(query(1))->page_, 1);
    }
    settle();
    EXPECT_FALSE(container.exists(query(1)));
    EXPECT_TRUE(container.exists(query(2)));
    // Member 1 was disposed and built again, which loses abc and gives the empty string from
    // build(). Member 2 kept its listener and with it the text xyz.
    EXPECT_EQ(container.read(query(1)), QString());
    EXPECT_EQ(container.read(query(2)), QStringLiteral("xyz"));
}

TEST(Family, InvalidatingTheFamilyRecomputesEveryMember) {
    int built = 0;
    const auto member = cellFamily<int, int>("member",
                                             [&](CellRef, const int &arg) {
                                                 ++built;
                                                 return arg;
                                             },
                                             {.keepAlive = true});
    // Counts into the same total as the family, so recomputing it needlessly would show in the
    // final number.
    const Cell<int> other = cell<int>("other", [&](CellRef) { return ++built; }, {.keepAlive = true});
    StateContainer container;
    container.read(member(1));
    container.read(member(2));
    container.read(other);
    EXPECT_EQ(built, 3);
    container.invalidate(member);
    container.read(member(1));
    container.read(member(2));
    container.read(other);
    // Three first runs, then one more for each of the two members. The other cell is not touched
    // by invalidating the family, which makes 3 + 2 = 5.
    EXPECT_EQ(built, 5);
}

// ---- seeds and scopes -------------------------------------------------------------

TEST(Seeds, ASeedReplacesTheInitialValueAndADisposedCellRebuildsFromIt) {
    const auto setting = notifierCell<Counter>("setting");
    const Cell<int> computed = cell<int>("computed", [](CellRef) { return 1; });
    // For a notifier the seed stands in for the result of build() and can still be changed. For a
    // derived cell it stands in for the computation, so 7 is read where the function would give 1.
    StateContainer container({setting.overrideWithValue(40), computed.overrideWithValue(7)});
    EXPECT_EQ(container.read(computed), 7);
    {
        auto subscription = container.listen(setting, [](const std::optional<int> &, const int &) {});
        EXPECT_EQ(container.read(setting), 40);
        container.controller(setting)->increment();
        EXPECT_EQ(container.read(setting), 41);
    }
    settle();
    EXPECT_FALSE(container.exists(setting));
    // Back at the seed 40, neither the 41 it had reached nor the 0 from build(). The seed belongs
    // to the container and is used each time the cell is built.
    EXPECT_EQ(container.read(setting), 40);
}

TEST(Seeds, ScopedCellFailsOutsideAScopeAndScopesSeeTheirOwnValue) {
    const Cell<QString> edited = scopedCell<QString>("proxyGroup");
    const auto shared = stateCell<int>("shared", 1);
    // Declaring edited as a dependency ties the title to the scope that supplies it, so each form
    // computes a title of its own and does not share one through the root.
    const Cell<QString> title =
        cell<QString>("title", [&](CellRef ref) { return ref.watch(edited) + QString::number(ref.watch(shared)); },
                      {.dependencies = {edited}});

    StateContainer root;
    try {
        root.read(edited);
        FAIL() << "an unsupplied scoped cell must fail";
    } catch (const StateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("proxyGroupProvider must be overridden before it is read"));
    }
    // The title watches the scoped cell, so the missing value fails the title as well.
    EXPECT_THROW(root.read(title), StateError);

    // Holds the shared cell in the root. The 2 set through a form then does not depend on whether
    // that form is still watching.
    auto rootShared = root.listen(shared, [](const std::optional<int> &, const int &) {});
    {
        StateContainer form(root, {edited.overrideWithValue(QStringLiteral("Group A"))});
        // Both scopes are built on the same root and are destroyed before it. Each override is
        // visible in its own scope only.
        StateContainer otherForm(root, {edited.overrideWithValue(QStringLiteral("Group B"))});
        EXPECT_EQ(form.read(title), QStringLiteral("Group A1"));
        EXPECT_EQ(otherForm.read(title), QStringLiteral("Group B1"));
        // Cells that do not depend on the scope are the parent's.
        form.controller(shared)->setState(2);
        EXPECT_EQ(root.read(shared), 2);
        // The change made through the first form shows in the second, because both watch the one
        // shared cell in the root.
        EXPECT_EQ(otherForm.read(title), QStringLiteral("Group B2"));
    }
    // Destroying the scopes leaves the cells of the parent in place. This one is still listened to
    // from the root.
    EXPECT_TRUE(root.exists(shared));
}

// ---- asynchronous cells -----------------------------------------------------------

TEST(AsyncCellTest, LoadsThenHoldsDataAndKeepsThePreviousValueWhileReloading) {
    Gates gates;
    const auto n = stateCell<int>("n", 1);
    // Each run takes the next gate: gate 0 is the first load, gate 1 the run after n changes and
    // gate 2 the run after the invalidation. The watch happens before the task starts, while the
    // dependencies are collected.
    const AsyncCell<int> slow = asyncCell<int>("slow", [&](CellRef ref) {
        ref.watch(n);
        return gates.wait();
    });
    StateContainer container;
    std::vector<AsyncValue<int>> states;
    auto subscription = container.listen(
        slow, [&](const std::optional<AsyncValue<int>> &, const AsyncValue<int> &v) { states.push_back(v); },
        {.fireImmediately = true});
    // The immediate call delivers the loading state, which has no value yet because nothing was
    // loaded before.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].isLoading());
    EXPECT_FALSE(states[0].hasValue());

    gates.open(0, 10);
    ASSERT_TRUE(spinUntil([&] { return !container.read(slow).isLoading(); }));
    EXPECT_EQ(container.read(slow).value(), 10);

    container.controller(n)->setState(2);
    settle();
    const AsyncValue<int> reloading = container.read(slow);
    // While a new run is under way the state is loading and still offers the old 10, so a reader
    // need not fall back to an empty display.
    EXPECT_TRUE(reloading.isLoading());
    EXPECT_TRUE(reloading.isReloading());
    EXPECT_EQ(reloading.valueOrNull(), 10);

    container.invalidate(slow);
    settle();
    // The two kinds of new run can be told apart: a changed dependency counts as reloading, and an
    // invalidation counts as refreshing.
    EXPECT_TRUE(container.read(slow).isRefreshing());

    // The third run is answered. Gate 1 stays closed, since the run that waits for it has been
    // replaced and its result is no longer wanted.
    gates.open(2, 30);
    ASSERT_TRUE(spinUntil([&] { return !container.read(slow).isLoading(); }));
    EXPECT_EQ(container.read(slow).value(), 30);
}

TEST(AsyncCellTest, SupersededRunsAreDropped) {
    Gates gates;
    const auto n = stateCell<int>("n", 0);
    std::vector<bool> mountedAfterWait;
    const AsyncCell<int> latest = asyncCell<int>("latest", [&](CellRef ref) -> QCoro::Task<int> {
        // The inner lambda has no captures and is given everything as parameters, which live in
        // the coroutine frame. Captures would be lost with the temporary lambda at the first
        // suspension. The watch in the argument list also runs before the coroutine starts, so n
        // is recorded as a dependency.
        return [](CellRef r, int v, Gates *g, std::vector<bool> *m) -> QCoro::Task<int> {
            auto pendingWait = g->wait();
            const int got = co_await pendingWait;
            // A replaced run is not stopped. It still resumes here when its gate opens, and
            // mounted() is how it can learn that its ref is no longer valid.
            m->push_back(r.mounted());
            co_return got + v;
        }(ref, ref.watch(n), &gates, &mountedAfterWait);
    });
    StateContainer container;
    std::vector<int> data;
    auto subscription = container.listen(latest, [&](const std::optional<AsyncValue<int>> &, const AsyncValue<int> &v) {
        // The loading states are skipped, so data receives finished results only.
        if (!v.isLoading())
            data.push_back(v.value());
    });
    container.controller(n)->setState(100);
    settle(); // second run starts; the first is now stale
    ASSERT_EQ(gates.pending.size(), 2u);
    gates.open(1, 2);
    ASSERT_TRUE(spinUntil([&] { return !data.empty(); }));
    gates.open(0, 1); // the older run answers late
    // Waiting until both runs have resumed matters: otherwise the check below could pass simply
    // because the old answer had not arrived yet.
    ASSERT_TRUE(spinUntil([&] { return mountedAfterWait.size() == 2; }));
    settle();
    // The second run gives 2 + 100 = 102. The first would have added 1 + 0 = 1 if its late answer
    // had been accepted.
    EXPECT_EQ(data, (std::vector<int>{102}));
    // The entries follow the order in which the gates were opened, so the current run comes first
    // with true and the replaced one second with false.
    EXPECT_EQ(mountedAfterWait, (std::vector<bool>{true, false}));
    EXPECT_EQ(container.read(latest).value(), 102);
}

TEST(AsyncCellTest, OneAsyncCellAwaitsAnother) {
    Gates gates;
    const auto n = stateCell<int>("n", 1);
    int upstreamRuns = 0;
    int downstreamRuns = 0;
    const AsyncCell<int> upstream = asyncCell<int>("upstream", [&](CellRef ref) {
        ++upstreamRuns;
        ref.watch(n);
        return gates.wait();
    });
    const AsyncCell<QString> downstream = asyncCell<QString>("downstream", [&](CellRef ref) {
        ++downstreamRuns;
        return [](CellRef r, AsyncCell<int> up) -> QCoro::Task<QString> {
            // watchFuture() makes the upstream cell a dependency and yields the result of its
            // computation. The passing loading states in between do not have to be handled here.
            auto pendingWatchFuture = r.watchFuture(up);
            const int v = co_await pendingWatchFuture;
            co_return QStringLiteral("got %1").arg(v);
        }(ref, upstream);
    });
    StateContainer container;
    auto subscription =
        container.listen(downstream, [](const std::optional<AsyncValue<QString>> &, const AsyncValue<QString> &) {});
    gates.open(0, 5);
    ASSERT_TRUE(spinUntil([&] { return container.read(downstream).hasValue(); }));
    EXPECT_EQ(container.read(downstream).value(), QStringLiteral("got 5"));

    container.controller(n)->setState(2);
    settle();
    // The changed n has started the second upstream run, which is waiting at gate 1 before that
    // gate is opened.
    ASSERT_EQ(gates.pending.size(), 2u);
    gates.open(1, 6);
    // The state may still carry "got 5" while it reloads, so the wait is for the new text and not
    // just for a value.
    ASSERT_TRUE(spinUntil([&] { return container.read(downstream).valueOrNull() == QStringLiteral("got 6"); }));
    settle();
    // One run per new upstream computation, not one per upstream state.
    EXPECT_EQ(upstreamRuns, 2);
    EXPECT_EQ(downstreamRuns, 2);
}

TEST(AsyncCellTest, FutureYieldsTheResultOrTheFailure) {
    const AsyncCell<int> answer = asyncCell<int>("answer", [](CellRef) -> QCoro::Task<int> {
        auto pendingSleepFor = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await pendingSleepFor;
        co_return 42;
    });
    // Retries are switched off for this cell, so its first failure is the final outcome and the
    // state comes to rest as an error that is not loading.
    const AsyncCell<int> broken = asyncCell<int>("broken",
                                                 [](CellRef) -> QCoro::Task<int> {
                                                     auto pendingSleepFor2 =
                                                         QCoro::sleepFor(std::chrono::milliseconds(1));
                                                     co_await pendingSleepFor2;
                                                     throw std::runtime_error("no answer");
                                                 },
                                                 {.retry = noRetry()});
    StateContainer container;
    EXPECT_EQ(outcome(container.future(answer)).first, 42);
    // The listener keeps the failed cell in the container, so its state can be read after the
    // future has been awaited. The other cell has no listener and is gone after settle().
    auto keepBroken = container.listen(broken, [](const std::optional<AsyncValue<int>> &, const AsyncValue<int> &) {});
    EXPECT_EQ(outcome(container.future(broken)).second, QStringLiteral("no answer"));
    const AsyncValue<int> failed = container.read(broken);
    EXPECT_TRUE(failed.hasError());
    EXPECT_FALSE(failed.isLoading());
    settle();
    EXPECT_FALSE(container.exists(answer)); // the awaited read held it only while waiting
}

TEST(AsyncCellTest, FailedCellsRetryByPolicy) {
    int runs = 0;
    // Makes a cell that fails in runs 1 and 2 and succeeds in run 3 with the run number as its
    // value. The counter lives outside the cell, so it carries on from one retry to the next.
    const auto flaky = [&](RetryPolicy policy) {
        return asyncCell<int>("flaky",
                              [&](CellRef) -> QCoro::Task<int> {
                                  ++runs;
                                  if (runs < 3)
                                      throw std::runtime_error("not yet");
                                  return detail::readyTask<int>(runs);
                              },
                              {.retry = std::move(policy)});
    };
    {
        // The policy returns the delay before the next attempt, or nothing to give up. Success
        // takes two retries, well below the limit of 5, so the cell ends with the value 3.
        const auto retrying = flaky([](int count, std::exception_ptr) -> std::optional<std::chrono::milliseconds> {
            if (count >= 5)
                return std::nullopt;
            return std::chrono::milliseconds(1);
        });
        StateContainer container;
        auto subscription =
            container.listen(retrying, [](const std::optional<AsyncValue<int>> &, const AsyncValue<int> &) {});
        ASSERT_TRUE(spinUntil([&] { return container.read(retrying).hasValue(); }));
        EXPECT_EQ(container.read(retrying).value(), 3);
    }
    // The counter starts over so that the first run of the second cell fails again.
    runs = 0;
    {
        const auto once = flaky(noRetry());
        StateContainer container;
        auto subscription =
            container.listen(once, [](const std::optional<AsyncValue<int>> &, const AsyncValue<int> &) {});
        // The condition stays false, so this only turns the event loop for about 50 ms. That
        // leaves ample time for an unwanted retry to run and be counted.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(container.read(once).hasError());
    }
}

TEST(AsyncCellTest, InvalidateAsReloadTellsTheComputationWhy) {
    std::vector<CellBuildReason> reasons;
    const AsyncCell<int> cached = asyncCell<int>("cached",
                                                 [&](CellRef ref) {
                                                     // The reason is noted while the computation starts,
                                                     // so the list has one entry for each run.
                                                     reasons.push_back(ref.buildReason());
                                                     return detail::readyTask<int>(1);
                                                 },
                                                 {.keepAlive = true});
    StateContainer container;
    container.read(cached);
    // Invalidation is lazy, so it is followed by a read to make the computation run. Without the
    // read in between, the two invalidations would fall together into one run.
    container.invalidate(cached);
    container.read(cached);
    // The second argument asks for a reload, and the computation is then given reloadRequested in
    // place of invalidated.
    container.invalidate(cached, true);
    container.read(cached);
    EXPECT_EQ(reasons, (std::vector<CellBuildReason>{CellBuildReason::first, CellBuildReason::invalidated,
                                                     CellBuildReason::reloadRequested}));
}

class Profiles : public AsyncNotifier<QStringList> {
public:
    QCoro::Task<QStringList> build() override {
        auto pendingSleepFor = QCoro::sleepFor(std::chrono::milliseconds(1));
        co_await pendingSleepFor;
        co_return QStringList{QStringLiteral("a")};
    }
    // Builds on the list already loaded, so it needs a state that has a value. The copy with the
    // new name is set as finished data, and build() is not run again.
    void add(const QString &name) {
        QStringList next = state().value();
        next.push_back(name);
        setState(AsyncValue<QStringList>::data(next));
    }
};

TEST(AsyncCellTest, AsyncNotifierLoadsAndIsSetByItsOperations) {
    const auto profiles = asyncNotifierCell<Profiles>("profiles");
    StateContainer container;
    auto subscription = container.listen(
        profiles, [](const std::optional<AsyncValue<QStringList>> &, const AsyncValue<QStringList> &) {});
    // The first load is awaited before add() is called, because add() reads the loaded list.
    EXPECT_EQ(outcome(container.future(profiles)).first, QStringList{QStringLiteral("a")});
    container.controller(profiles)->add(QStringLiteral("b"));
    // The future now yields the state that was set by hand, with both names, and not the result of
    // build().
    EXPECT_EQ(outcome(container.controller(profiles)->future()).first,
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(AsyncCellTest, NotifiersKeptPastTheirCellsRefuseToBeUsed) {
    const auto count = stateCell<int>("kept", 1);
    const auto profiles = asyncNotifierCell<Profiles>("keptProfiles");
    StateContainer container;
    // The two variables keep the notifiers themselves but do not count as watching, so the cells
    // can go while the objects remain.
    const auto plain = container.controller(count);
    const auto async = container.controller(profiles);
    EXPECT_TRUE(plain->mounted());
    EXPECT_EQ(async->name(), QStringLiteral("keptProfilesProvider"));
    settle(); // nobody watches: both cells are disposed
    // Asking for the name stays possible after disposal and gives a fixed text. Using the state or
    // the future, by contrast, throws a StateError.
    for (const QString &name : {plain->name(), async->name()})
        EXPECT_EQ(name, QStringLiteral("a disposed cell"));
    EXPECT_FALSE(plain->mounted());
    EXPECT_FALSE(async->mounted());
    EXPECT_THROW(plain->setState(2), StateError);
    EXPECT_THROW(async->state(), StateError);
    EXPECT_THROW(async->future(), StateError);
}

// ---- microtasks ---------------------------------------------------------------------

TEST(Microtask, RunsBeforeTheNextEventOfTheLoop) {
    // Work queued by one queued call or timer runs before the next one, even
    // when the loop delivers both in one batch.
    std::vector<QString> order;
    auto *app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app,
        [&] {
            order.push_back(QStringLiteral("call 1"));
            scheduleMicrotask([&] {
                order.push_back(QStringLiteral("micro from call 1"));
                scheduleMicrotask([&] { order.push_back(QStringLiteral("nested micro")); });
            });
        },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        app, [&] { order.push_back(QStringLiteral("call 2")); }, Qt::QueuedConnection);
    // Captures the log from here on, so the failures of the two throwing microtasks can be
    // compared as text.
    test::LogCapture logs;
    scheduleMicrotask([&] { order.push_back(QStringLiteral("micro")); });
    // An exception does not hold up the queue: it is logged and the next microtask runs. The int
    // thrown below has no text of its own and is logged as an unknown error.
    scheduleMicrotask([] { throw std::runtime_error("a failing microtask is logged"); });
    scheduleMicrotask([] { throw 7; });
    scheduleMicrotask([&] { order.push_back(QStringLiteral("after failure")); });
    ASSERT_TRUE(spinUntil([&] { return order.size() == 6; }));
    // The microtasks come first although the two calls were posted before them. The one queued by
    // call 1, and the one nested in it, both finish before call 2.
    EXPECT_EQ(order, (std::vector<QString>{"micro", "after failure", "call 1", "micro from call 1", "nested micro",
                                           "call 2"}));
    EXPECT_EQ(logs.matching(QStringLiteral("microtask failed: ")),
              (QStringList{QStringLiteral("[APP] microtask failed: a failing microtask is logged"),
                           QStringLiteral("[APP] microtask failed: unknown error")}));

    // Cleared so that the wait below counts only the three entries of the timer part.
    order.clear();
    QTimer first;
    QTimer second;
    for (QTimer *timer : {&first, &second}) {
        timer->setSingleShot(true);
        // Coarse timers may shift their due time to line up with others. Precise ones keep the
        // interval, so both are due after the short sleep.
        timer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&first, &QTimer::timeout, [&] {
        order.push_back(QStringLiteral("timer 1"));
        scheduleMicrotask([&] { order.push_back(QStringLiteral("micro from timer 1")); });
    });
    QObject::connect(&second, &QTimer::timeout, [&] { order.push_back(QStringLiteral("timer 2")); });
    // Both have the same interval, so the one started first is expected to fire first.
    first.start(1);
    second.start(1);
    // Sleeping blocks the thread without handling events, so both timeouts are waiting together.
    // This is the case in which a microtask could slip behind the second timer.
    QThread::msleep(5); // both are due when the loop next looks
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    // The microtask stands between the two timeouts, so the queue was emptied after the first slot
    // and not after the whole batch.
    EXPECT_EQ(order, (std::vector<QString>{"timer 1", "micro from timer 1", "timer 2"}));
}

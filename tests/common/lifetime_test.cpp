/*
 * Checks how a Lifetime stops coroutines that outlast their owner. Owner::work takes a guard,
 * suspends on a Gate that the test opens by hand, then awaits the guard, so each test can end the
 * lifetime exactly between suspension and resumption. The counters and flags in Owner show
 * afterwards whether the body ran on, whether its handlers ran and whether its locals were
 * destroyed.
 */
#include "veltrin/common/lifetime.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

using namespace veltrin;

namespace {

// A wait that lasts until the test opens it.
struct Gate {
    // Shared: GCC 12 may await a copy of an awaiter named in co_await.
    std::shared_ptr<std::coroutine_handle<>> waiting = std::make_shared<std::coroutine_handle<>>();
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { *waiting = h; }
    void await_resume() const noexcept {}
    // Something must be waiting already, since resuming an empty handle is undefined. The slot is
    // emptied before the resume, so a coroutine that waits on the gate again can store its new
    // handle without losing it.
    void open() { std::exchange(*waiting, {}).resume(); }
};

// Counts the coroutine locals that were destroyed.
struct Local {
    int *destroyed;
    ~Local() { ++*destroyed; }
};

struct Owner {
    Lifetime lifetime;
    Gate gate;
    int destroyed = 0;
    bool ranOn = false;
    bool caught = false;

    QCoro::Task<int> work() {
        const Alive alive = lifetime.alive();
        Local local{&destroyed};
        try {
            co_await gate;
            // The guard is checked only after the wait, the point at which the owner may have
            // gone. If it has, neither ranOn nor caught is set, despite the catch-all around this
            // line.
            co_await alive;
            ranOn = true;
        } catch (...) {
            caught = true;
        }
        co_return 7;
    }
};

// Awaits the owner's work the way another coroutine would.
QCoro::Task<void> awaitWork(QCoro::Task<int> work, std::optional<int> *value, bool *ended) {
    try {
        *value = co_await work;
    } catch (const LifetimeEnded &) {
        *ended = true;
    }
}

} // namespace

TEST(LifetimeTest, AGuardContinuesWhileItsOwnerLivesAndEndsTheCoroutineOnceItHasGone) {
    for (const bool ownerEnds : {false, true}) {
        SCOPED_TRACE(ownerEnds);
        Owner owner;
        std::optional<int> value;
        bool ended = false;
        {
            // A QCoro task starts at once, so work is already suspended at the gate when this
            // returns. Opening the gate earlier would find no handle.
            QCoro::Task<int> work = owner.work();
            QCoro::Task<void> awaiting = awaitWork(std::move(work), &value, &ended);
            if (ownerEnds)
                owner.lifetime.end();
            owner.gate.open();
            EXPECT_TRUE(awaiting.isReady());
        }
        EXPECT_EQ(owner.ranOn, !ownerEnds);
        EXPECT_FALSE(owner.caught) << "an ended coroutine runs none of its handlers";
        EXPECT_EQ(owner.destroyed, 1) << "its locals go with its task";
        EXPECT_EQ(ended, ownerEnds);
        EXPECT_EQ(value, ownerEnds ? std::nullopt : std::optional<int>(7));
    }
}

TEST(LifetimeTest, ADetachedCoroutineEndsAndFreesItsLocals) {
    Owner owner;
    owner.work(); // detached: nobody holds the task
    owner.lifetime.end();
    owner.gate.open();
    EXPECT_FALSE(owner.ranOn);
    EXPECT_EQ(owner.destroyed, 1);
}

TEST(LifetimeTest, RenewingEndsTheEarlierGuardsAndEndingEndsEveryGuard) {
    Lifetime runs;
    const Alive older = runs.alive();
    runs.renew();
    const Alive newer = runs.alive();
    EXPECT_FALSE(older);
    EXPECT_TRUE(newer);
    runs.end();
    // Renewing gives fresh guards only while the lifetime has not ended; here it comes after end()
    // and must not revive it.
    runs.renew();
    EXPECT_FALSE(newer);
    EXPECT_FALSE(runs.alive()) << "an ended lifetime stays ended";
    std::optional<Alive> last;
    {
        Lifetime owner;
        last = owner.alive();
    }
    EXPECT_FALSE(*last) << "a lifetime ends with its owner";
}

/*
 * Runs measurements per key and publishes each result with the route it was taken on. watch and
 * refresh put marks in pending_; launch turns them into runs in one batch; run publishes the
 * answer, keeps it in held_ or asks again; runVerify has the core confirm held or outdated
 * results. onRoute takes in route changes and sends entries back to pending_ or to the verify
 * queue. Much can change during a co_await, so after one the cell's mount and the key's generation
 * or stamp are tested again before anything is written.
 */
#pragma once

// The shared behaviour of the cells that measure something through the
// proxy core per key (the outbound IP, the reachability of web services):
// watch counts per key, all marks of one loop turn launched together, a
// five-second cool-down per key, every result stamped with the route state
// it was obtained on, results of an older route version held back until
// the core confirms their route still holds, and invalidation with a
// re-probe after a short settle delay when the route moves.
//
// A concrete probe derives from RoutedProbe<K, V> and supplies `probe`
// (the measurement; it may also answer other keys learnt on the way) and
// `isFailure` (whether a value counts as failed).
#include "veltrin/cells/cells.h"
#include "veltrin/cells/microtask.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/logger.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/payloads/core_payloads.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/route_tracker.h"
#include "veltrin/state/state_clock.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace veltrin {

// probing also stands for a key that is still waiting in pending_: invalidate and reprobe set it
// before a probe starts.
VELTRIN_ENUM(ProbePhase, empty, probing, fresh, failed)

// The route a result was obtained on.
struct RouteStamp {
    qint64 coreEpoch = 0;
    qint64 routeVersion = 0;
    qint64 hostEpoch = 0;
    bool proxied = false;
    // The hits go back to the core in checkRoutes, which tells whether they still hold.
    QList<RouteHit> hits;

    bool operator==(const RouteStamp &) const = default;
    // Same core epoch, host epoch and proxied flag as the route state.
    bool fits(const RouteState &route) const {
        // routeVersion does not count here: a new version may leave this result's route as it was,
        // which runVerify finds out.
        return coreEpoch == route.coreEpoch && hostEpoch == route.hostEpoch && proxied == route.proxied;
    }
};

// A small map that keeps insertion order (keys are few: one per card item).
template <typename K, typename T> class KeyedList {
public:
    using Item = std::pair<K, T>;

    const T *find(const K &key) const {
        for (const Item &item : items_)
            if (item.first == key)
                return &item.second;
        return nullptr;
    }
    T *find(const K &key) {
        for (Item &item : items_)
            if (item.first == key)
                return &item.second;
        return nullptr;
    }
    bool contains(const K &key) const { return find(key) != nullptr; }
    // Replaces the key's value in place, or appends it.
    void set(const K &key, T value) {
        if (T *found = find(key))
            *found = std::move(value);
        else
            items_.emplace_back(key, std::move(value));
    }
    void remove(const K &key) {
        std::erase_if(items_, [&](const Item &item) { return item.first == key; });
    }
    // A copy, so a caller can remove keys while looping over it, as onRoute does with held_.
    QList<K> keys() const {
        QList<K> out;
        for (const Item &item : items_)
            out.append(item.first);
        return out;
    }
    bool empty() const { return items_.empty(); }
    qsizetype size() const { return qsizetype(items_.size()); }
    void clear() { items_.clear(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    // Equal when both hold equal values under equal keys, in any order.
    bool operator==(const KeyedList &other) const {
        // Keys are unique because set replaces, so equal sizes plus a match for each key here
        // leave no extra key on the other side.
        if (items_.size() != other.items_.size())
            return false;
        for (const Item &item : items_) {
            const T *theirs = other.find(item.first);
            if (!theirs || !(*theirs == item.second))
                return false;
        }
        return true;
    }

private:
    std::vector<Item> items_;
};

template <typename V> struct ProbeEntry {
    ProbePhase phase = ProbePhase::empty;
    std::optional<V> value;
    std::optional<RouteStamp> stamp;

    bool operator==(const ProbeEntry &) const = default;
};

// What a probe call gives for one key; the empty answer stands for a key
// the call did not answer.
template <typename V> struct ProbeAnswer {
    std::optional<V> value;
    // Missing counters are filled in from the route at launch by stampOf.
    std::optional<qint64> coreEpoch;
    std::optional<qint64> routeVersion;
    QList<RouteHit> hits;
};

template <typename K, typename V> using ProbeAnswers = KeyedList<K, ProbeAnswer<V>>;

template <typename K, typename V> struct RoutedProbeState {
    KeyedList<K, ProbeEntry<V>> entries;

    // An `empty` entry for a key without one.
    ProbeEntry<V> entryOf(const K &key) const {
        const ProbeEntry<V> *found = entries.find(key);
        return found ? *found : ProbeEntry<V>();
    }
    bool isLoading(const K &key) const { return entryOf(key).phase == ProbePhase::probing; }
    bool operator==(const RoutedProbeState &) const = default;
};

// A request to probe one key.
struct ProbeMark {
    bool forced = false;    // also unwatched; not held back by the cool-down
    bool keepValue = false; // the probing entry keeps the previous value
    bool settle = false;    // waits while the settle timer runs
    bool supersede = false; // also while a probe of the key runs; no cool-down
};

namespace probe_timing {
inline constexpr std::chrono::milliseconds kCoolDown{5000};
inline constexpr std::chrono::milliseconds kMovedSettle{300};
inline constexpr std::chrono::milliseconds kVerifySettle{1500};
} // namespace probe_timing

template <typename K, typename V> class RoutedProbe : public Notifier<RoutedProbeState<K, V>> {
public:
    using State = RoutedProbeState<K, V>;
    using Entry = ProbeEntry<V>;
    using Entries = KeyedList<K, Entry>;
    using Answers = ProbeAnswers<K, V>;

    State build() override {
        const CellRef self = this->ref();
        clock_ = self.read(stateClockProvider);
        self.onDispose([this] {
            if (settleTimer_)
                settleTimer_->cancel();
            settleTimer_.reset();
            for (const auto &item : coolTimers_)
                item.second->cancel();
            coolTimers_.clear();
        });
        route_ = self.read(routeTrackerProvider);
        self.listen(routeTrackerProvider, [this](const std::optional<RouteState> &previous, const RouteState &next) {
            onRoute(previous, next);
        });
        self.listen(appVisibleProvider, [this](const std::optional<bool> &, bool visible) {
            if (!visible)
                return;
            // launch and runVerify return early while hidden and leave their queues filled, so
            // both are started again here.
            if (!pending_.empty())
                schedule();
            if (!verifyQueue_.empty())
                verify();
        });
        return State();
    }

    void watch(const K &key) {
        if (int *count = watchers_.find(key)) {
            ++*count;
            return;
        }
        watchers_.set(key, 1);
        // The tracker is attached once for the whole cell, with the first watched key, and not
        // once per key.
        if (watchers_.size() == 1)
            tracker()->attach();
        const Entry *entry = this->state().entries.find(key);
        // A fresh entry is shown as it is and a held result awaits its check; anything else, a
        // failed entry included, is asked for again.
        if (!(entry && entry->phase == ProbePhase::fresh) && !held_.contains(key))
            mark(key);
    }

    void unwatch(const K &key) {
        int *count = watchers_.find(key);
        if (!count)
            return;
        if (*count >= 2) {
            --*count;
            return;
        }
        watchers_.remove(key);
        // A forced mark outlives the last watcher, since refresh also serves keys nobody watches.
        if (const ProbeMark *pending = pending_.find(key); pending && !pending->forced)
            pending_.remove(key);
        const CellRef self = this->ref();
        // Put off to a microtask so that a key watched again in the same turn keeps its entry;
        // forget checks the watchers then.
        scheduleMicrotask([this, self, key] {
            if (self.mounted())
                forget(key);
        });
        if (watchers_.empty() && this->mounted())
            tracker()->detach();
    }

    void refresh(const QList<K> &keys) {
        // Passes the cool-down and keeps the old value visible meanwhile; a key whose probe is
        // running is left to that probe.
        for (const K &key : keys)
            mark(key, true, true);
    }

    bool isWatched(const K &key) const { return watchers_.contains(key); }

protected:
    // The measurement of `key` on the route state at launch.
    virtual QCoro::Task<Answers> probe(K key, RouteState route) = 0;
    // Also called without a value, when the probe threw or did not answer its key.
    virtual bool isFailure(const std::optional<V> &value) const = 0;

private:
    std::shared_ptr<RouteTracker> tracker() const { return this->ref().controller(routeTrackerProvider); }
    bool visible() const { return this->ref().read(appVisibleProvider); }
    void publish(const Entries &entries) { this->setState(State{entries}); }

    void mark(const K &key, bool forced = false, bool keepValue = false) {
        if (inFlight_.contains(key))
            return;
        const ProbeMark *old = pending_.find(key);
        // Merges with a waiting mark, but drops settle: a refresh on top of invalidate's mark
        // gives forced, keepValue and supersede, so it launches without waiting for the timer.
        ProbeMark next{.forced = forced || (old && old->forced),
                       .keepValue = keepValue || (old && old->keepValue),
                       .settle = false,
                       .supersede = old && old->supersede};
        pending_.set(key, next);
        schedule();
    }

    void schedule() {
        if (launchScheduled_)
            return;
        launchScheduled_ = true;
        const CellRef self = this->ref();
        scheduleMicrotask([this, self] {
            if (self.mounted())
                launch();
        });
    }

    void launch() {
        launchScheduled_ = false;
        // The marks stay in pending_; a route change or the return to visible schedules another
        // launch.
        if (!route_.live || !visible())
            return;
        Entries entries = this->state().entries;
        KeyedList<K, ProbeMark> stay;
        QList<K> launched;
        for (const auto &[key, mark] : pending_) {
            if (!mark.forced && !watchers_.contains(key))
                continue;
            if (!mark.supersede && inFlight_.contains(key))
                continue;
            // Marks that stay are picked up by the callback of the timer they wait for. With a
            // probe launched at 0 s and already answered, a plain mark at 2 s stays until 5 s,
            // while a refresh goes at once.
            if ((mark.settle && settleTimer_) || (!mark.forced && !mark.supersede && coolTimers_.contains(key))) {
                stay.set(key, mark);
                continue;
            }
            held_.remove(key);
            verifyQueue_.removeAll(key);
            const Entry *previous = entries.find(key);
            entries.set(key, Entry{ProbePhase::probing,
                                   mark.keepValue && previous ? previous->value : std::optional<V>(), std::nullopt});
            launched.append(key);
        }
        pending_ = stay;
        if (launched.isEmpty())
            return;
        publish(entries);
        const quint64 generation = ++generation_;
        // Every launched key is registered before the first run starts, because a run that
        // finishes at once may already answer, and deregister, other keys of the batch.
        for (const K &key : launched) {
            inFlight_.set(key, generation);
            cool(key);
        }
        for (const K &key : launched) {
            auto running = run(key, route_, generation);
            Q_UNUSED(running);
        }
    }

    void cool(const K &key) {
        if (auto *timer = coolTimers_.find(key))
            (*timer)->cancel();
        const CellRef self = this->ref();
        std::shared_ptr<StateTimer> timer = clock_->start(probe_timing::kCoolDown, [this, self, key] {
            if (!self.mounted())
                return;
            coolTimers_.remove(key);
            if (pending_.contains(key))
                schedule();
        });
        coolTimers_.set(key, std::move(timer));
    }

    RouteStamp stampOf(const ProbeAnswer<V> &answer, const RouteState &launchRoute) const {
        // The answer's counters win over the launch route's: launched at version 7 with an answer
        // naming 8, the stamp says 8. Host epoch and proxied flag come from the launch, as an
        // answer has neither.
        return RouteStamp{answer.coreEpoch.value_or(launchRoute.coreEpoch),
                          answer.routeVersion.value_or(launchRoute.routeVersion), launchRoute.hostEpoch,
                          launchRoute.proxied, answer.hits};
    }

    QCoro::Task<void> run(K key, RouteState launchRoute, quint64 generation) {
        const CellRef self = this->ref();
        Answers answers;
        try {
            auto pendingProbe = probe(key, launchRoute);
            answers = co_await pendingProbe;
        } catch (...) {
            // A throwing probe leaves answers empty and goes on below as an unanswered key.
            const std::exception_ptr error = std::current_exception();
            commonPrint().log(QStringLiteral("probe failed: ") + compactError(error), coreFailureLogLevel(error));
        }
        if (!self.mounted())
            co_return;
        // A newer launch of the key has another generation, and a key taken out of inFlight_ has
        // none; in both cases this result is discarded.
        const quint64 *running = inFlight_.find(key);
        if (!running || *running != generation)
            co_return;
        inFlight_.remove(key);
        const RouteState current = route_;
        Entries entries = this->state().entries;

        const ProbeAnswer<V> *found = answers.find(key);
        const ProbeAnswer<V> answer = found ? *found : ProbeAnswer<V>();
        const RouteStamp stamp = stampOf(answer, launchRoute);
        if (current.synced && stamp.fits(current)) {
            lastMismatch_.remove(key);
            const Entry settled{isFailure(answer.value) ? ProbePhase::failed : ProbePhase::fresh, answer.value, stamp};
            // With the current version at 8, a stamp of 8 is published; a stamp of 7 is held back
            // and queued for a check.
            if (stamp.routeVersion == current.routeVersion) {
                entries.set(key, settled);
            } else {
                held_.set(key, settled);
                enqueueVerify(key);
            }
        } else if (const RouteState *missed = lastMismatch_.find(key); missed && *missed == current) {
            // A second miss against the very same route state ends as failed, or the key would be
            // probed over and over.
            if (watchers_.contains(key))
                entries.set(key, Entry{ProbePhase::failed, std::nullopt, stamp});
            else
                entries.remove(key);
        } else {
            // The first miss under this route state: remember it and, for a watched key, try again
            // after the settle delay.
            lastMismatch_.set(key, current);
            invalidate(key, entries);
        }

        for (const auto &[other, extra] : answers) {
            if (other == key || isFailure(extra.value))
                continue;
            const RouteStamp otherStamp = stampOf(extra, launchRoute);
            // Extra answers are not held for a check, so just those on the exact current version
            // are taken.
            if (!current.synced || !otherStamp.fits(current) || otherStamp.routeVersion != current.routeVersion)
                continue;
            // Taking the key out of inFlight_ makes its own running probe discard its result, so
            // it cannot overwrite this one.
            inFlight_.remove(other);
            pending_.remove(other);
            held_.remove(other);
            verifyQueue_.removeAll(other);
            entries.set(other, Entry{ProbePhase::fresh, extra.value, otherStamp});
        }
        publish(entries);
        // The answer names newer counters than the tracker holds, so a fresh snapshot is asked
        // for.
        if (current.coreEpoch < stamp.coreEpoch || current.routeVersion < stamp.routeVersion)
            tracker()->subscribe();
        if (!pending_.empty())
            schedule();
        if (!held_.empty())
            verify();
    }

    void verify() {
        auto running = runVerify();
        Q_UNUSED(running);
    }

    QCoro::Task<void> runVerify() {
        // One check at a time; the running one starts another when it ends.
        if (verifying_) {
            verifyAgain_ = true;
            co_return;
        }
        const CellRef self = this->ref();
        if (!self.mounted() || !route_.live || !visible())
            co_return;
        QList<K> keys;
        QList<RouteStamp> stamps;
        const QList<K> queued = verifyQueue_;
        for (const K &key : queued) {
            // A result already shown waits for the settle timer; a held one is checked at once, as
            // nothing shows it yet.
            if (!held_.contains(key) && settleTimer_)
                continue;
            verifyQueue_.removeAll(key);
            const Entry *entry = held_.find(key);
            if (!entry)
                entry = this->state().entries.find(key);
            if (!entry || !entry->stamp || inFlight_.contains(key))
                continue;
            // keys and stamps stay parallel: holds(i) below answers for the hits sent at position
            // i.
            keys.append(key);
            stamps.append(*entry->stamp);
        }
        if (keys.isEmpty())
            co_return;
        verifying_ = true;
        verifyAgain_ = false;
        std::optional<RouteCheck> check;
        try {
            RouteHitLists routes;
            for (const RouteStamp &stamp : stamps)
                routes.append(stamp.hits);
            CoreController *core = self.read(coreHandlerProvider);
            const CheckRoutesParams params({.routes = routes});
            auto pendingCheckRoutes = core->checkRoutes(params);
            check = co_await pendingCheckRoutes;
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            commonPrint().log(QStringLiteral("route check failed: ") + compactError(error), coreFailureLogLevel(error));
        }
        if (!self.mounted())
            co_return;
        verifying_ = false;
        const RouteState current = route_;
        Entries entries = this->state().entries;
        for (qsizetype i = 0; i < keys.size(); ++i) {
            const K &key = keys[i];
            const RouteStamp &stamp = stamps[i];
            const Entry *heldEntry = held_.find(key);
            std::optional<Entry> entry;
            if (heldEntry)
                entry = *heldEntry;
            else if (const Entry *shown = entries.find(key))
                entry = *shown;
            // The entry was replaced or probed again during the wait, so this check says nothing
            // about it.
            if (!entry || entry->stamp != stamp || inFlight_.contains(key))
                continue;
            held_.remove(key);
            if (!stamp.fits(current)) {
                invalidate(key, entries);
            } else if (check && check->coreEpoch() == stamp.coreEpoch && check->holds(i)) {
                // Stamp 7 and check 9 confirm the result for 9; a check that reports 6 does not
                // lower it.
                const qint64 version = std::max(stamp.routeVersion, check->routeVersion());
                RouteStamp confirmed = stamp;
                confirmed.routeVersion = version;
                entries.set(key, Entry{entry->phase, entry->value, confirmed});
                // Still not the current version: check again, but only after progress, or a check
                // that lags behind would repeat endlessly. From 7 to 9 with 10 current is queued
                // again; a second check at 9 is not.
                if (version != current.routeVersion && version > stamp.routeVersion)
                    enqueueVerify(key);
            } else {
                // Reached as well when the check failed, since then nothing vouches for the route.
                reprobe(key, entries);
            }
        }
        if (!(entries == this->state().entries))
            publish(entries);
        if (check && (current.coreEpoch < check->coreEpoch() || current.routeVersion < check->routeVersion()))
            tracker()->subscribe();
        if (!pending_.empty())
            schedule();
        // A request that came in meanwhile is served at once; keys left or queued again wait for
        // the settle timer.
        if (verifyAgain_)
            verify();
        else if (!verifyQueue_.isEmpty())
            settleWithin(probe_timing::kVerifySettle);
    }

    void settleWithin(std::chrono::milliseconds delay) {
        // The shorter delay wins, compared by length and not by time left: 1500 ms asked for
        // during a 300 ms timer changes nothing, while 300 ms during a 1500 ms timer replaces it.
        if (settleTimer_ && delay >= settleDelay_)
            return;
        if (settleTimer_)
            settleTimer_->cancel();
        settleDelay_ = delay;
        const CellRef self = this->ref();
        settleTimer_ = clock_->start(delay, [this, self] {
            if (!self.mounted())
                return;
            // Cleared first, because launch and runVerify hold work back while the timer is set.
            settleTimer_.reset();
            if (!verifyQueue_.isEmpty())
                verify();
            if (!pending_.empty())
                schedule();
        });
    }

    void onRoute(const std::optional<RouteState> &previous, const RouteState &next) {
        route_ = next;
        const Entries before = this->state().entries;
        Entries entries = before;
        const bool resumed = previous && previous->resumes != next.resumes;
        // The route version is left out: a new version leads to a check, a change of these three
        // to a new probe.
        const bool moved = previous && (previous->coreEpoch != next.coreEpoch ||
                                        previous->hostEpoch != next.hostEpoch || previous->proxied != next.proxied);
        for (const K &key : held_.keys()) {
            const Entry *entry = held_.find(key);
            if (entry && entry->stamp && !entry->stamp->fits(next))
                invalidate(key, entries);
        }
        for (const auto &[key, entry] : before) {
            if (inFlight_.contains(key)) {
                if (moved)
                    invalidate(key, entries);
                continue;
            }
            if (!entry.stamp)
                continue;
            if (entry.stamp->fits(next)) {
                // After a resume a failed result is tried again; the plain mark still respects the
                // cool-down.
                if (resumed && entry.phase == ProbePhase::failed && watchers_.contains(key))
                    pending_.set(key, ProbeMark{});
                else if (entry.stamp->routeVersion != next.routeVersion)
                    enqueueVerify(key);
            } else {
                invalidate(key, entries);
            }
        }
        if (moved && settleTimer_)
            settleWithin(probe_timing::kMovedSettle);
        if (!verifyQueue_.isEmpty())
            settleWithin(probe_timing::kVerifySettle);
        if (!(entries == this->state().entries))
            publish(entries);
        // Also what launches marks that were waiting for the route to become live.
        if (!pending_.empty())
            schedule();
    }

    // Works on the caller's entries, which the caller publishes. A watched key goes back to
    // probing with a mark that may overtake its running probe; an unwatched one loses its entry,
    // and leaving inFlight_ makes a running probe's result be ignored.
    void invalidate(const K &key, Entries &entries) {
        held_.remove(key);
        verifyQueue_.removeAll(key);
        if (watchers_.contains(key)) {
            entries.set(key, Entry{ProbePhase::probing, std::nullopt, std::nullopt});
            pending_.set(key, ProbeMark{.settle = true, .supersede = true});
            settleWithin(probe_timing::kMovedSettle);
        } else {
            inFlight_.remove(key);
            entries.remove(key);
        }
    }

    // For a result whose route changed or could not be confirmed while epochs and proxied flag
    // still fit: no settle delay, and the cool-down applies.
    void reprobe(const K &key, Entries &entries) {
        if (watchers_.contains(key)) {
            entries.set(key, Entry{ProbePhase::probing, std::nullopt, std::nullopt});
            pending_.set(key, ProbeMark{});
        } else {
            entries.remove(key);
        }
    }

    void forget(const K &key) {
        if (watchers_.contains(key) || pending_.contains(key) || inFlight_.contains(key) || held_.contains(key))
            return;
        const Entry *entry = this->state().entries.find(key);
        // Finished entries stay for a later watcher; a probing one with no mark, run or held
        // result left would show as loading with nothing to end it.
        if (!entry || entry->phase != ProbePhase::probing)
            return;
        Entries entries = this->state().entries;
        entries.remove(key);
        publish(entries);
    }

    void enqueueVerify(const K &key) {
        if (!verifyQueue_.contains(key))
            verifyQueue_.append(key);
    }

    std::shared_ptr<StateClock> clock_;
    // Counts are at least 1; an unwatched key has no item.
    KeyedList<K, int> watchers_;
    KeyedList<K, ProbeMark> pending_;
    KeyedList<K, quint64> inFlight_;
    quint64 generation_ = 0;
    // The route state at a key's latest mismatch, cleared when a result fits.
    KeyedList<K, RouteState> lastMismatch_;
    QList<K> verifyQueue_;
    KeyedList<K, Entry> held_;
    KeyedList<K, std::shared_ptr<StateTimer>> coolTimers_;
    bool launchScheduled_ = false;
    bool verifying_ = false;
    bool verifyAgain_ = false;
    std::unique_ptr<StateTimer> settleTimer_;
    std::chrono::milliseconds settleDelay_{0};
    RouteState route_;
};

} // namespace veltrin

#pragma once

// Keyed enter and leave bookkeeping for stacks of rows: one animation per
// entry key, the set of keys that are leaving and the group position of
// every shown key. Removed entries stay in place while they leave
// (keepLeaving), so a row shrinks where it stood; a key added back while
// it leaves turns round from where it is. The owner advances the
// animations on its clock and is told once a leave has ended.

#include "veltrin/kit/scopes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <functional>
#include <optional>

namespace veltrin::lists {

using ItemPosition = kit::ItemPositionProvider::ItemPosition;

// One entry's animation: a value in 0..1 run linearly towards 1 (entering)
// or 0 (leaving) over its duration.
struct EntryAnimation {
    double value = 0;
    int direction = 0; // +1 forward, -1 reverse, 0 at rest
    int durationMs = 0;

    bool running() const { return direction != 0; }
    // Moves by `seconds`; true when a reverse run reached 0 in this step.
    bool advance(double seconds) {
        if (direction == 0)
            return false;
        const double step = durationMs <= 0 ? 1.0 : seconds * 1000.0 / durationMs;
        value = std::clamp(value + direction * step, 0.0, 1.0);
        // Within rounding of an end counts as there.
        if (value > 1.0 - 1e-9)
            value = direction > 0 ? 1.0 : value;
        if (value < 1e-9)
            value = direction < 0 ? 0.0 : value;
        if ((direction > 0 && value >= 1.0) || (direction < 0 && value <= 0.0)) {
            const bool dismissed = direction < 0;
            direction = 0;
            return dismissed;
        }
        return false;
    }
};

// The entries as they should show: `next` with every current entry whose
// key is gone from it kept where it stood (just before the next surviving
// entry that followed it; the ones after the last survivor at the end).
template <typename Entry, typename KeyOf>
QList<Entry> keepLeaving(const QList<Entry> &current, const QList<Entry> &next, KeyOf keyOf) {
    using Key = std::decay_t<decltype(keyOf(next.first()))>;
    QSet<Key> nextKeys;
    for (const Entry &entry : next)
        nextKeys.insert(keyOf(entry));
    QHash<Key, QList<Entry>> runBefore;
    QList<Entry> pending;
    for (const Entry &entry : current) {
        const Key key = keyOf(entry);
        if (!nextKeys.contains(key)) {
            pending.append(entry);
        } else if (!pending.isEmpty()) {
            runBefore.insert(key, pending);
            pending.clear();
        }
    }
    QList<Entry> out;
    out.reserve(next.size() + current.size());
    for (const Entry &entry : next) {
        const auto run = runBefore.constFind(keyOf(entry));
        if (run != runBefore.constEnd())
            out.append(*run);
        out.append(entry);
    }
    out.append(pending);
    return out;
}

template <typename Key> class EntryTransitions {
public:
    using OnLeft = std::function<void(const Key &)>;

    explicit EntryTransitions(OnLeft onLeft) : onLeft_(std::move(onLeft)) {}

    // What to show next from what is shown (leaving entries included):
    // present keys missing from `next` leave, new keys (and keys that were
    // leaving) enter from where their animation stands.
    template <typename Entry, typename KeyOf>
    QList<Entry> sync(const QList<Entry> &current, const QList<Entry> &next, KeyOf keyOf, int durationMs) {
        QSet<Key> nextKeys;
        for (const Entry &entry : next)
            nextKeys.insert(keyOf(entry));
        QSet<Key> present;
        for (const Entry &entry : current) {
            const Key key = keyOf(entry);
            if (!leaving_.contains(key))
                present.insert(key);
        }
        for (const Entry &entry : current) {
            const Key key = keyOf(entry);
            if (present.contains(key) && !nextKeys.contains(key))
                leave(key, durationMs);
        }
        for (const Entry &entry : next) {
            const Key key = keyOf(entry);
            if (present.contains(key))
                continue;
            leaving_.remove(key);
            EntryAnimation &animation = controllers_[key]; // a new key starts at 0
            animation.durationMs = durationMs;
            animation.direction = animation.value >= 1.0 ? 0 : +1;
        }
        return keepLeaving(current, next, keyOf);
    }

    void leave(const Key &key, int durationMs) {
        if (leaving_.contains(key))
            return;
        leaving_.insert(key);
        auto found = controllers_.find(key);
        if (found == controllers_.end())
            found = controllers_.insert(key, EntryAnimation{.value = 1.0}); // shown without animation so far
        found->durationMs = durationMs;
        found->direction = -1;
        if (found->value <= 0.0)
            ended_.append(key);
    }

    bool isLeaving(const Key &key) const { return leaving_.contains(key); }

    // Positions by the group rule over the keys that are not leaving;
    // leaving keys keep the positions they had.
    void place(const QList<Key> &keys, int trailing = 0) {
        QList<Key> staying;
        for (const Key &key : keys)
            if (!leaving_.contains(key))
                staying.append(key);
        for (qsizetype i = 0; i < staying.size(); ++i)
            positions_.insert(staying[i], kit::ItemPositionProvider::positionOf(int(i), int(staying.size()), trailing));
    }

    ItemPosition positionOf(const Key &key) const { return positions_.value(key, kit::ItemPositionProvider::Middle); }

    // None: the entry is shown fully.
    std::optional<EntryAnimation> animationOf(const Key &key) const {
        const auto found = controllers_.constFind(key);
        if (found == controllers_.constEnd())
            return std::nullopt;
        return *found;
    }

    bool running() const {
        return !ended_.isEmpty() || std::any_of(controllers_.begin(), controllers_.end(),
                                                [](const EntryAnimation &a) { return a.running(); });
    }

    // Advances every animation; a leave that ended drops its animation and
    // position, and the owner hears of it after the step (never while the
    // maps are being walked).
    void advance(double seconds) {
        QList<Key> ended = std::exchange(ended_, {});
        for (auto it = controllers_.begin(); it != controllers_.end(); ++it)
            if (it->advance(seconds))
                ended.append(it.key());
        for (const Key &key : ended) {
            if (!leaving_.remove(key))
                continue;
            controllers_.remove(key);
            positions_.remove(key);
            if (onLeft_)
                onLeft_(key);
        }
    }

    void dispose() {
        controllers_.clear();
        ended_.clear();
    }

private:
    OnLeft onLeft_;
    QHash<Key, EntryAnimation> controllers_;
    QSet<Key> leaving_;
    QHash<Key, ItemPosition> positions_;
    QList<Key> ended_;
};

// The entry's growth and fade for an animation value v (1 without an
// animation): the height factor is ease-in-out cubic of v, the opacity v
// mapped from 0.5..1 to 0..1.
double entryHeightFactor(double v);
double entryOpacity(double v);

// Unfolding a section: how many rows are built while it animates and how
// many count as visible, for a window H high and n rows.
int unfoldingCount(double windowHeight, int count);
double visibleCountOf(double windowHeight, int count);
// Row i of a visible count a: its closeness to the block's ends (0 middle,
// 1 at and beyond the ends), its offset in its own heights and its opacity
// at the curved animation value t.
double unfoldCloseness(double visibleCount, int index);
double unfoldOffset(int index, double t);
double unfoldOpacity(double visibleCount, int index, double t);

} // namespace veltrin::lists

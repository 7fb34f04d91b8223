/*
 * Keeps a cache from start line to fold range, works out which lines the folded ranges hide, and
 * carries folds across edits. Ranges are computed line by line on demand or, when inBackground()
 * holds, by a delayed run over a snapshot of the whole text whose result is merged with the ranges
 * already held. Fold commands change the range objects and end in commitFoldChange, which
 * publishes them to the controller, marks the hidden lines stale and asks for a layout; the hidden
 * lines are rebuilt at the next query. A folded range remembers the folds inside it as children,
 * so that unfolding can bring them back.
 */
#include "quillet/code_area/renderer_folding.h"

#include "nimbrel/bridge/nimbrel_lib.h"
#include "veltrin/common/logger.h"

#include <unordered_set>

namespace quillet {

RendererFolding::RendererFolding(QuilletController &controller, ViewLineLayout &layout, Hooks hooks)
    : controller_(controller), layout_(layout), hooks_(std::move(hooks)) {
    // Both timers are single-shot and start() restarts a running one, so a burst of requests ends
    // in one run after the last of them.
    computeTimer_.setSingleShot(true);
    computeTimer_.setInterval(kComputeDelayMs);
    QObject::connect(&computeTimer_, &QTimer::timeout, [this] { fireComputeTimer(); });
    recheckTimer_.setSingleShot(true);
    recheckTimer_.setInterval(kRecheckDelayMs);
    QObject::connect(&recheckTimer_, &QTimer::timeout, [this] { recheck(); });
    adoptControllerFolds();
}

RendererFolding::~RendererFolding() {
    // A background computation may still be suspended here; it consults the token taken from
    // lifetime_ when it resumes, before it touches members.
    lifetime_.end();
    computeTimer_.stop();
    recheckTimer_.stop();
}

// ------------------------------------------------------------------ lookup

FoldRangePtr RendererFolding::getOrComputeFoldRange(qint64 line) {
    // A cached null is an answer too: the line is known to start no fold and is not computed
    // again.
    if (cache_.contains(line))
        return cache_.value(line);
    // A miss in background mode is not cached. The version test keeps lines that the finished run
    // found no fold for from starting run after run on unchanged text.
    if (inBackground()) {
        if (!computing_ && lastComputedVersion_ != controller_.version())
            scheduleAsyncFoldComputation();
        return nullptr;
    }
    FoldRangePtr range = computeFoldRangeForLine(controller_, line);
    cache_.insert(line, range);
    return range;
}

// Confirms a range by computing the fold of its start line afresh from the current text; the
// bounds are tested first because that line must exist.
bool RendererFolding::foldsAt(const FoldRangePtr &range) const {
    if (!range || !range->foldable() || range->startLine < 0 || range->startLine >= controller_.lineCount())
        return false;
    return sameFold(computeFoldRangeForLine(controller_, range->startLine), range);
}

// The result is a copy without the null entries, so callers may change cache_ while they walk it.
std::vector<FoldRangePtr> RendererFolding::cachedRanges() const {
    std::vector<FoldRangePtr> out;
    for (const auto &[line, range] : cache_.entries())
        if (range)
            out.push_back(range);
    return out;
}

std::vector<FoldRangePtr> RendererFolding::rememberedFolds() const {
    std::vector<FoldRangePtr> out;
    std::unordered_set<const FoldRange *> seen;
    std::function<void(const FoldRangePtr &)> walk = [&](const FoldRangePtr &range) {
        for (const FoldRangePtr &child : *range->children) {
            // A child reachable through two parents is listed once, and a loop among children
            // cannot recurse for ever.
            if (!seen.insert(child.get()).second)
                continue;
            out.push_back(child);
            walk(child);
        }
    };
    for (const FoldRangePtr &range : cachedRanges())
        walk(range);
    return out;
}

// Rebuilds the children lists after ranges were replaced or lost; in the map a null or absent
// entry means lost. A lost child is stood in for by its own surviving descendants: if A remembers
// B, B remembers C and only B is lost, A now remembers C.
void RendererFolding::passOnRememberedFolds(const std::vector<FoldRangePtr> &set, const Replacements &map) {
    std::unordered_map<const FoldRange *, std::vector<FoldRangePtr>> memo;
    std::unordered_set<const FoldRange *> visiting;
    std::function<const std::vector<FoldRangePtr> &(const FoldRangePtr &)> survivors =
        [&](const FoldRangePtr &range) -> const std::vector<FoldRangePtr> & {
        if (auto found = memo.find(range.get()); found != memo.end())
            return found->second;
        std::vector<FoldRangePtr> out;
        // A range met again while its own list is still being built contributes nothing, which
        // ends a cycle.
        if (visiting.insert(range.get()).second) {
            for (const FoldRangePtr &child : *range->children) {
                auto replaced = map.find(child.get());
                if (replaced != map.end() && replaced->second) {
                    out.push_back(replaced->second);
                } else {
                    const auto &below = survivors(child);
                    out.insert(out.end(), below.begin(), below.end());
                }
            }
        }
        return memo[range.get()] = std::move(out);
    };
    // The lists are all gathered before the next loop, because that loop overwrites children,
    // which the gathering reads.
    for (const FoldRangePtr &range : set)
        survivors(range);
    for (const FoldRangePtr &range : set) {
        const std::vector<FoldRangePtr> kept = memo[range.get()];
        auto replaced = map.find(range.get());
        if (replaced != map.end() && replaced->second) {
            replaced->second->children = std::make_shared<std::vector<FoldRangePtr>>(kept);
        } else if (range->isFolded) {
            // The folded range that hid these survivors is gone, so they must carry the folded
            // flag themselves again and sit in the cache, or their folds would be forgotten.
            for (const FoldRangePtr &survivor : kept)
                if (stillFolds(survivor)) {
                    survivor->isFolded = true;
                    cache_.insert(survivor->startLine, survivor);
                }
        }
    }
}

// ------------------------------------------------------------ background

void RendererFolding::scheduleAsyncFoldComputation() { computeTimer_.start(); }

void RendererFolding::fireComputeTimer() {
    computeTimer_.stop();
    // An active buffer puts the run off by another interval instead of dropping it.
    if (controller_.bufferActive()) {
        scheduleAsyncFoldComputation();
        return;
    }
    computeInBackground();
}

QCoro::Task<void> RendererFolding::computeInBackground() {
    // The token is taken before the first suspension, since the object may be destroyed while the
    // computation is awaited.
    const veltrin::Alive alive = lifetime_.alive();
    computing_ = true;
    const qint64 version = controller_.version();
    QList<veltrin::NimbrelFoldRange> pairs;
    // A snapshot keeps the text the computation reads while edits go on.
    Rope snapshot = controller_.rope().snapshot();
    try {
        QCoro::Task<QList<veltrin::NimbrelFoldRange>> computing =
            veltrin::foldsComputeAll(snapshot.bridge(), quint32(std::max(0, controller_.tabSize)));
        pairs = co_await computing;
        snapshot.dispose();
    } catch (const std::exception &error) {
        snapshot.dispose();
        // Members may be touched only if the object still exists. lastComputedVersion_ is left as
        // it was, so a later cache miss can ask for another run if this version has not been
        // computed before.
        if (alive) {
            computing_ = false;
            veltrin::commonPrint().log(QStringLiteral("Error computing folds in isolate: ") +
                                           veltrin::compactError(error),
                                       veltrin::LogLevel::debug);
        }
        co_return;
    }
    co_await alive;
    computing_ = false;
    // The line numbers in the result belong to the text of the snapshot. After an edit they may
    // point at other lines, so the result is dropped and a new run requested.
    if (controller_.version() != version) {
        scheduleAsyncFoldComputation();
        co_return;
    }
    FoldCache fresh;
    for (const veltrin::NimbrelFoldRange &pair : pairs)
        if (pair.firstLine < pair.lastLine)
            fresh.insert(pair.firstLine, FoldRange::make(pair.firstLine, pair.lastLine));
    const std::vector<FoldRangePtr> cached = cachedRanges();
    const std::vector<FoldRangePtr> remembered = rememberedFolds();
    std::vector<FoldRangePtr> set = cached;
    set.insert(set.end(), remembered.begin(), remembered.end());
    // Where the new result holds the same fold, the existing object takes its place, which
    // preserves its folded flag, its children and the pointers others hold to it.
    for (const FoldRangePtr &range : set)
        if (sameFold(fresh.value(range->startLine), range))
            fresh.insert(range->startLine, range);
    bool lost = false;
    Replacements map;
    for (const FoldRangePtr &range : set) {
        // Compared by pointer, not by lines: a range counts as kept only if that very object ended
        // up in the new cache.
        const bool kept = fresh.value(range->startLine) == range;
        map[range.get()] = kept ? range : nullptr;
        lost |= range->isFolded && !kept;
    }
    // The new cache must be in place before the remembered folds are passed on, because that step
    // may insert survivors into cache_.
    cache_ = std::move(fresh);
    passOnRememberedFolds(set, map);
    lastComputedVersion_ = version;
    // Losing a folded range makes lines visible again and needs a layout; otherwise the hidden
    // lines stay the same and a repaint is enough.
    if (lost)
        commitFoldChange();
    else if (hooks_.repaint)
        hooks_.repaint();
}

// ----------------------------------------------------------- hidden lines

void RendererFolding::ensureFoldedLineCacheValid() {
    // Does nothing while the folds are unchanged and the layout has the right number of lines, so
    // the queries below can call it freely.
    const qint64 count = controller_.lineCount();
    if (!dirty_ && layout_.lineCount() == count)
        return;
    if (layout_.lineCount() != count)
        layout_.reset(count);
    std::vector<HiddenRange> hidden;
    for (const FoldRangePtr &range : cachedRanges())
        if (range->isFolded && range->startLine + 1 < count)
            hidden.push_back(HiddenRange{std::min(range->endLine + 1, count), range->startLine + 1});
    layout_.setHiddenRanges(hidden);
    hasActiveFolds_ = !hidden.empty();
    if (hooks_.invalidateCaret)
        hooks_.invalidateCaret();
    dirty_ = false;
}

bool RendererFolding::hasActiveFolds() {
    ensureFoldedLineCacheValid();
    return hasActiveFolds_;
}

bool RendererFolding::isLineFolded(qint64 line) {
    ensureFoldedLineCacheValid();
    return line >= 0 && line < layout_.lineCount() && layout_.isHidden(line);
}

// The controller gets its own map without the null entries, but the range objects in it are shared
// with cache_, so a later change to a range's flag shows in both.
void RendererFolding::commitFoldChange() {
    FoldCache published;
    for (const FoldRangePtr &range : cachedRanges())
        published.insert(range->startLine, range);
    controller_.setFoldings(std::move(published));
    dirty_ = true;
    foldLayoutPending = true;
    if (hooks_.invalidateCaret)
        hooks_.invalidateCaret();
    if (hooks_.relayout)
        hooks_.relayout();
}

// Folded ranges are dropped along with the others, so the next query of hidden lines finds none
// until folds are set again.
void RendererFolding::invalidateFoldRanges() {
    cache_.clear();
    dirty_ = true;
    if (inBackground())
        scheduleAsyncFoldComputation();
}

void RendererFolding::adoptControllerFolds() {
    const qint64 count = controller_.lineCount();
    // Only folded ranges that fit the text and still match it are taken over; unfolded ones can be
    // computed again when asked for.
    for (const auto &[line, range] : controller_.foldings().entries())
        if (range && range->isFolded && range->endLine < count && stillFolds(range))
            cache_.insert(range->startLine, range);
    FoldCache copy;
    for (const FoldRangePtr &range : cachedRanges())
        copy.insert(range->startLine, range);
    // Writes the filtered set back, so the controller does not keep folds that were refused here.
    // No layout hook is called on this path.
    controller_.setFoldings(std::move(copy));
    if (inBackground())
        scheduleAsyncFoldComputation();
}

// --------------------------------------------------------------- commands

FoldRangePtr RendererFolding::currentFold(const FoldRangePtr &range) {
    // In background mode the range is taken as it is. Otherwise it is computed again, and a
    // differing result, which may be null, replaces the cached entry so that the outdated range is
    // not offered again.
    if (inBackground())
        return range;
    FoldRangePtr fresh = computeFoldRangeForLine(controller_, range->startLine);
    if (!sameFold(fresh, range)) {
        cache_.insert(range->startLine, fresh);
        return fresh;
    }
    return range;
}

bool RendererFolding::toggleFold(FoldRangePtr range) {
    if (!range)
        return false;
    // Only folding needs a check against the text; a folded range can be opened even if the text
    // no longer supports it.
    if (!range->isFolded) {
        range = currentFold(range);
        if (!range) {
            if (hooks_.repaint)
                hooks_.repaint();
            return false;
        }
    }
    foldToggling = true;
    if (range->isFolded) {
        unfoldWithChildren(range);
    } else {
        foldWithChildren(range);
        // The selection leaves the lines about to be hidden before the change is committed and
        // laid out.
        moveSelectionOutOf(*range);
    }
    commitFoldChange();
    return true;
}

// Folds inside the range give up their own flag and are remembered instead, since the outer one
// hides their lines. Folding 2..10 around a folded 4..6 leaves only 2..10 flagged, with 4..6 in
// its children.
void RendererFolding::foldWithChildren(const FoldRangePtr &range) {
    auto children = std::make_shared<std::vector<FoldRangePtr>>();
    for (const FoldRangePtr &other : cachedRanges())
        if (other != range && other->isFolded && other->startLine > range->startLine &&
            other->endLine <= range->endLine) {
            other->isFolded = false;
            children->push_back(other);
        }
    range->children = children;
    range->isFolded = true;
}

void RendererFolding::unfoldWithChildren(const FoldRangePtr &range) {
    range->isFolded = false;
    const std::vector<FoldRangePtr> children = *range->children;
    for (const FoldRangePtr &child : children) {
        // A remembered fold that no longer lies within the parent's lines is not brought back.
        if (child->startLine <= range->startLine || child->endLine > range->endLine)
            continue;
        if (inBackground()) {
            child->isFolded = true;
            cache_.insert(child->startLine, child);
            continue;
        }
        FoldRangePtr fresh = computeFoldRangeForLine(controller_, child->startLine);
        if (sameFold(fresh, child)) {
            child->isFolded = true;
            cache_.insert(child->startLine, child);
        } else {
            // The text no longer has this fold, so the cache gets what the line yields now, which
            // may be null.
            cache_.insert(child->startLine, fresh);
        }
    }
    range->children = std::make_shared<std::vector<FoldRangePtr>>();
}

// The start line does not count as inside, as it stays visible. If either end of the selection is
// hidden, the whole selection collapses to the end of that line.
void RendererFolding::moveSelectionOutOf(const FoldRange &range) {
    const Selection &selection = controller_.selection();
    auto inside = [&](qint64 offset) {
        const qint64 line = controller_.getLineAtOffset(offset);
        return range.startLine < line && line <= range.endLine;
    };
    if (inside(selection.base) || inside(selection.extent))
        controller_.setSelection(Selection::collapsed(controller_.lineEndOffset(range.startLine)));
}

bool RendererFolding::unfoldAround(qint64 line) {
    bool any = false;
    for (;;) {
        FoldRangePtr hiding;
        for (const FoldRangePtr &range : cachedRanges())
            if (range->isFolded && range->startLine < line && line <= range->endLine) {
                hiding = range;
                break;
            }
        if (!hiding)
            break;
        unfoldWithChildren(hiding);
        any = true;
    }
    if (any)
        commitFoldChange();
    return any;
}

void RendererFolding::revealCaret() {
    const Selection &selection = controller_.selection();
    // A selection with extent is left alone; only a plain caret opens folds.
    if (!selection.isCollapsed())
        return;
    const qint64 line = controller_.getLineAtOffset(selection.extent);
    if (controller_.isLineInFoldedRegion(line))
        unfoldAround(line);
}

// ------------------------------------------------------------ line edits

bool RendererFolding::lengthenedBy(const FoldRangePtr &range, qint64 editLine) const {
    if (!range->isFolded || inBackground())
        return false;
    for (qint64 line = range->endLine + 1; line < editLine; ++line)
        if (!controller_.getLineText(line).trimmed().isEmpty())
            return false;
    return !stillFolds(range);
}

FoldRangePtr RendererFolding::touchedFoldAfter(const FoldRangePtr &range, const EditedLines &edit) const {
    const qint64 s = range->startLine, e = range->endLine;
    const qint64 L = edit.line, R = edit.removed, I = edit.inserted;
    const bool inLine = R == 0 && I == 0;
    const qint64 e2 = e + I - R;
    if (s < L || inLine) {
        FoldRangePtr candidate = movedFold(range, s, e2);
        // Without computing, the fold is kept only if the edit ends above its last line, or adds
        // and removes no lines.
        if (inBackground())
            return inLine || L + R < e ? candidate : nullptr;
        return foldsAt(candidate) ? candidate : nullptr;
    }
    // The start line itself lies in the edit, so it may have stayed or moved with the text behind
    // it. When a line break is typed before the start of a fold 4..9, both 4..9 and 5..10 are
    // tried. The text must confirm exactly one; none or two count as lost.
    std::vector<FoldRangePtr> candidates;
    if (I == R || s == L)
        candidates.push_back(range);
    if (I != R && s == L + R)
        candidates.push_back(movedFold(range, s + I - R, e2));
    std::vector<FoldRangePtr> confirmed;
    for (const FoldRangePtr &candidate : candidates)
        if (foldsAt(candidate))
            confirmed.push_back(candidate);
    return confirmed.size() == 1 ? confirmed.front() : nullptr;
}

FoldRangePtr RendererFolding::touchedCachedFoldAfter(const FoldRangePtr &range, const EditedLines &edit) {
    const qint64 s = range->startLine, e = range->endLine;
    const qint64 L = edit.line, R = edit.removed, I = edit.inserted;
    const bool inLine = R == 0 && I == 0;
    // An unfolded range hides nothing, so one that encloses the edit is moved along unchecked and
    // left for the recheck timer to drop. Other touched ranges are given up and computed again on
    // demand.
    if (s < L && (inLine || L + R < e)) {
        if (!inBackground())
            scheduleFoldCacheRecheck();
        return movedFold(range, s, e + I - R);
    }
    return nullptr;
}

void RendererFolding::applyLineEditToFolds(const EditedLines &edit) {
    const qint64 L = edit.line, R = edit.removed, I = edit.inserted;
    const bool inLine = R == 0 && I == 0;
    const bool background = inBackground();
    // No line numbers shift here, so the cache can stay until the next run; only an unfolded or
    // null entry on the edited line itself is dropped.
    if (inLine && background) {
        if (cache_.contains(L)) {
            FoldRangePtr range = cache_.value(L);
            if (!range || !range->isFolded)
                cache_.remove(L);
        }
        dirty_ = true;
        if (!computing_)
            scheduleAsyncFoldComputation();
        return;
    }
    const std::vector<FoldRangePtr> cached = cachedRanges();
    const std::vector<FoldRangePtr> remembered = rememberedFolds();
    std::unordered_set<const FoldRange *> rememberedSet;
    for (const FoldRangePtr &range : remembered)
        rememberedSet.insert(range.get());
    // Remembered folds are joined in without repeats, since they may be missing from the cache but
    // have to move with the text as well.
    std::vector<FoldRangePtr> set = cached;
    for (const FoldRangePtr &range : remembered)
        if (std::find(cached.begin(), cached.end(), range) == cached.end())
            set.push_back(range);

    Replacements map;
    bool lost = false;
    for (const FoldRangePtr &range : set) {
        const qint64 s = range->startLine, e = range->endLine;
        FoldRangePtr replacement;
        // Ranges wholly above the edit keep their lines and those wholly below shift by the
        // difference. Only ranges that touch it go through the costlier cases, where a folded or
        // remembered one is checked with more care than a merely cached one.
        if (e < L)
            replacement = lengthenedBy(range, L) ? nullptr : range;
        else if (s > L + R)
            replacement = movedFold(range, s + I - R, e + I - R);
        else if (range->isFolded || rememberedSet.count(range.get()))
            replacement = touchedFoldAfter(range, edit);
        else
            replacement = touchedCachedFoldAfter(range, edit);
        map[range.get()] = replacement;
        lost |= range->isFolded && !replacement;
    }

    if (inLine) {
        cache_.removeIf([&](const FoldCache::Entry &entry) {
            if (!entry.second)
                return entry.first <= L;
            auto found = map.find(entry.second.get());
            return found != map.end() && !found->second;
        });
    } else {
        // Null entries are not carried over, as their line numbers may have shifted. When two
        // ranges end up on the same start line, the first in the set wins, and cached ranges come
        // before remembered ones.
        FoldCache refilled;
        for (const FoldRangePtr &range : set)
            if (const FoldRangePtr &replacement = map[range.get()];
                replacement && !refilled.contains(replacement->startLine))
                refilled.insert(replacement->startLine, replacement);
        cache_ = std::move(refilled);
    }
    passOnRememberedFolds(set, map);
    // An edit within a line that loses no folded range needs no new layout, so publishing is
    // skipped and the hidden lines are just marked for rebuilding.
    if (!inLine || lost)
        commitFoldChange();
    else
        dirty_ = true;
    // A run in progress needs no request here: it compares versions when it finishes and schedules
    // another itself.
    if (background && !computing_)
        scheduleAsyncFoldComputation();
}

void RendererFolding::scheduleFoldCacheRecheck() { recheckTimer_.start(); }

void RendererFolding::fireRecheckTimer() {
    recheckTimer_.stop();
    recheck();
}

void RendererFolding::recheck() {
    // Drops the unfolded ranges, among them those moved without a check, so the next lookup
    // computes them from the text. Folded ranges and null entries stay.
    cache_.removeIf([](const FoldCache::Entry &entry) { return entry.second && !entry.second->isFolded; });
    if (hooks_.repaint)
        hooks_.repaint();
}

} // namespace quillet

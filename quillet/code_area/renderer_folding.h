#pragma once

// The render object's folding: the per-line fold cache (in process, line by
// line on demand, for documents up to 10,000 lines; above that one native
// computation in the background, 300 ms after the last change), the fold
// and unfold commands with their remembered inner folds, unfolding around
// a line the caret or a jump lands on, the hidden ranges it hands the line
// layout, and how the cache is carried across every line edit (folds below
// an edit move, folds the edit reaches are confirmed against a fresh
// computation or dropped). It publishes the cache to the controller, which
// answers hidden-line queries without a view.
#include "quillet/controller.h"
#include "quillet/folding.h"
#include "quillet/view_line_layout.h"
#include "veltrin/common/lifetime.h"

#include <QTimer>
#include <functional>
#include <unordered_map>

namespace quillet {

class RendererFolding {
public:
    static constexpr qint64 kBackgroundAboveLines = 10000;
    static constexpr int kComputeDelayMs = 300;
    static constexpr int kRecheckDelayMs = 300;

    struct Hooks {
        std::function<void()> repaint;
        // Layout and paint (a committed fold change).
        std::function<void()> relayout;
        std::function<void()> invalidateCaret;
    };

    RendererFolding(QuilletController &controller, ViewLineLayout &layout, Hooks hooks);
    ~RendererFolding();

    bool inBackground() const { return controller_.lineCount() > kBackgroundAboveLines; }

    FoldRangePtr getOrComputeFoldRange(qint64 line);
    bool toggleFold(FoldRangePtr range);
    bool unfoldAround(qint64 line);
    void revealCaret();
    void applyLineEditToFolds(const EditedLines &edit);
    bool foldsAt(const FoldRangePtr &range) const;
    bool stillFolds(const FoldRangePtr &range) const { return inBackground() || foldsAt(range); }
    void invalidateFoldRanges();
    void adoptControllerFolds();
    void ensureFoldedLineCacheValid();
    bool hasActiveFolds();
    bool isLineFolded(qint64 line);
    void commitFoldChange();

    // Set by a fold command until the frame after it (no caret scrolling
    // meanwhile); the view clears it.
    bool foldToggling = false;
    // Raised by every commit; the layout pass clears it.
    bool foldLayoutPending = false;
    bool computing() const { return computing_; }
    qint64 lastComputedVersion() const { return lastComputedVersion_; }
    const FoldCache &cache() const { return cache_; }
    bool computePending() const { return computeTimer_.isActive(); }
    bool recheckPending() const { return recheckTimer_.isActive(); }
    // Runs the pending background computation or recheck now (tests).
    void fireComputeTimer();
    void fireRecheckTimer();

private:
    using Replacements = std::unordered_map<const FoldRange *, FoldRangePtr>;

    void scheduleAsyncFoldComputation();
    QCoro::Task<void> computeInBackground();
    FoldRangePtr currentFold(const FoldRangePtr &range);
    void foldWithChildren(const FoldRangePtr &range);
    void unfoldWithChildren(const FoldRangePtr &range);
    void moveSelectionOutOf(const FoldRange &range);
    std::vector<FoldRangePtr> cachedRanges() const;
    std::vector<FoldRangePtr> rememberedFolds() const;
    void passOnRememberedFolds(const std::vector<FoldRangePtr> &set, const Replacements &map);
    bool lengthenedBy(const FoldRangePtr &range, qint64 editLine) const;
    FoldRangePtr touchedFoldAfter(const FoldRangePtr &range, const EditedLines &edit) const;
    FoldRangePtr touchedCachedFoldAfter(const FoldRangePtr &range, const EditedLines &edit);
    void scheduleFoldCacheRecheck();
    void recheck();

    QuilletController &controller_;
    ViewLineLayout &layout_;
    Hooks hooks_;
    FoldCache cache_;
    bool dirty_ = true;
    bool hasActiveFolds_ = false;
    bool computing_ = false;
    qint64 lastComputedVersion_ = -1;
    QTimer computeTimer_;
    QTimer recheckTimer_;
    veltrin::Lifetime lifetime_;
};

} // namespace quillet

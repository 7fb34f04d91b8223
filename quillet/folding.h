#pragma once

// Foldable blocks: the record of one block, the map of them that the
// controller keeps for operations without a view, and the in-process rule
// that decides where a block starting on a line ends (the bracket end or,
// for a header ending in ":", the indentation end, whichever comes first).
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class QuilletController;
struct FoldRange;
using FoldRangePtr = std::shared_ptr<FoldRange>;
using FoldChildren = std::shared_ptr<std::vector<FoldRangePtr>>;

struct FoldRange {
    qint64 startLine = 0;
    qint64 endLine = 0;
    bool isFolded = false;
    // The folds that were folded inside this block when it was folded; a
    // moved copy shares the same list.
    FoldChildren children = std::make_shared<std::vector<FoldRangePtr>>();

    static FoldRangePtr make(qint64 start, qint64 end) {
        auto range = std::make_shared<FoldRange>();
        range->startLine = start;
        range->endLine = end;
        return range;
    }
    bool sameLines(const FoldRange &other) const { return startLine == other.startLine && endLine == other.endLine; }
    bool foldable() const { return startLine < endLine; }
};

// The same object when both lines are unchanged, else a copy at the new
// lines with the same folded flag and children list.
FoldRangePtr movedFold(const FoldRangePtr &range, qint64 start, qint64 end);
// Two ranges (or none) with equal lines.
bool sameFold(const FoldRangePtr &a, const FoldRangePtr &b);

// A map from line to fold that keeps insertion order; a null value records
// that the line starts no fold.
class FoldCache {
public:
    using Entry = std::pair<qint64, FoldRangePtr>;

    bool contains(qint64 line) const;
    // The entry's value (null for a no-fold entry or a missing key).
    FoldRangePtr value(qint64 line) const;
    // Replaces the value in place, or appends a new entry.
    void insert(qint64 line, FoldRangePtr range);
    void remove(qint64 line);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    // In insertion order (removed entries skipped).
    std::vector<Entry> entries() const;
    template <typename F> void removeIf(F keep) {
        std::erase_if(entries_, [&](const Entry &e) { return keep(e); });
    }

private:
    std::vector<Entry> entries_;
};

// Leading indentation in columns: a space counts 1, a tab moves to the next
// multiple of the tab size (1 when the size is 0 or less).
qint64 measureLeadingIndentColumns(const QString &text, int tabSize);

// The fold that starts on a line under the in-process rule, or none.
FoldRangePtr computeFoldRangeForLine(const QuilletController &controller, qint64 line);

} // namespace quillet

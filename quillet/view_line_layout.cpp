/*
 * Keeps a row count and flags for each line, and a Fenwick tree of the visible rows over them.
 * Most changes only mark the tree dirty, and the next query through prefix() rebuilds it in linear
 * time; a single remeasured line is patched in place. Hidden lines keep their row count, so
 * showing them again needs no new measuring.
 */
#include "quillet/view_line_layout.h"

#include <algorithm>

namespace quillet {

void ViewLineLayout::reset(qint64 lineCount) {
    lineCount_ = std::max<qint64>(0, lineCount);
    rows_.assign(std::size_t(lineCount_), estimate_);
    flags_.assign(std::size_t(lineCount_), 0);
    hiddenCount_ = 0;
    treeDirty_ = true;
}

bool ViewLineLayout::setRows(qint64 line, int rows) {
    if (line < 0 || line >= lineCount_)
        return false;
    const auto i = std::size_t(line);
    // Set even when the count equals the estimate, so that setEstimate leaves the line alone.
    flags_[i] |= kMeasured;
    if (rows_[i] == double(rows))
        return false;
    const double delta = double(rows) - rows_[i];
    rows_[i] = rows;
    // A hidden line adds nothing to the tree, and a dirty tree is rebuilt from rows_ anyway, so
    // the delta belongs only in a current tree.
    if ((flags_[i] & kHidden) || treeDirty_)
        return true;
    add(line, delta);
    return true;
}

void ViewLineLayout::add(qint64 line, double delta) {
    for (qint64 index = line + 1; index <= lineCount_; index += index & -index)
        tree_[std::size_t(index)] += delta;
}

void ViewLineLayout::setHiddenRanges(const std::vector<HiddenRange> &ranges) {
    if (hiddenCount_ == 0 && ranges.empty())
        return;
    for (auto &flag : flags_)
        flag &= std::uint8_t(~kHidden);
    hiddenCount_ = 0;
    for (const HiddenRange &range : ranges) {
        const qint64 end = std::min(range.end, lineCount_);
        for (qint64 line = std::max<qint64>(0, range.start); line < end; ++line) {
            auto &flag = flags_[std::size_t(line)];
            // Overlapping ranges count a line once: 2 to 5 and 4 to 6 hide four lines.
            if (!(flag & kHidden)) {
                flag |= kHidden;
                ++hiddenCount_;
            }
        }
    }
    treeDirty_ = true;
}

void ViewLineLayout::splice(qint64 first, qint64 removed, qint64 inserted) {
    first = std::clamp<qint64>(first, 0, lineCount_);
    // This relies on first being clamped already: with 10 lines, first 8 and removed 5, two lines
    // go.
    removed = std::clamp<qint64>(removed, 0, lineCount_ - first);
    inserted = std::max<qint64>(0, inserted);
    for (qint64 line = first; line < first + removed; ++line)
        if (flags_[std::size_t(line)] & kHidden)
            --hiddenCount_;
    const qint64 count = lineCount_ - removed + inserted;
    std::vector<double> rows;
    std::vector<std::uint8_t> flags;
    rows.reserve(std::size_t(count));
    flags.reserve(std::size_t(count));
    rows.insert(rows.end(), rows_.begin(), rows_.begin() + first);
    flags.insert(flags.end(), flags_.begin(), flags_.begin() + first);
    rows.insert(rows.end(), std::size_t(inserted), estimate_);
    flags.insert(flags.end(), std::size_t(inserted), 0);
    rows.insert(rows.end(), rows_.begin() + first + removed, rows_.end());
    flags.insert(flags.end(), flags_.begin() + first + removed, flags_.end());
    rows_ = std::move(rows);
    flags_ = std::move(flags);
    lineCount_ = count;
    treeDirty_ = true;
}

void ViewLineLayout::setEstimate(double rows) {
    // The negated test also rejects NaN.
    if (!(rows > 0) || rows == estimate_)
        return;
    estimate_ = rows;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (!(flags_[i] & kMeasured))
            rows_[i] = rows;
    treeDirty_ = true;
}

void ViewLineLayout::invalidateAll() {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        flags_[i] &= std::uint8_t(~kMeasured);
        rows_[i] = estimate_;
    }
    treeDirty_ = true;
}

void ViewLineLayout::ensureTree() const {
    if (!treeDirty_)
        return;
    tree_.assign(std::size_t(lineCount_ + 1), 0.0);
    for (qint64 i = 0; i < lineCount_; ++i)
        if (!(flags_[std::size_t(i)] & kHidden))
            tree_[std::size_t(i + 1)] += rows_[std::size_t(i)];
    // Children have smaller indices, so a node is complete before it is added to its parent: rows
    // 1, 2, 1, 1 give nodes 1, 3, 1, 5.
    for (qint64 i = 1; i <= lineCount_; ++i) {
        const qint64 j = i + (i & -i);
        if (j <= lineCount_)
            tree_[std::size_t(j)] += tree_[std::size_t(i)];
    }
    treeDirty_ = false;
}

double ViewLineLayout::prefix(qint64 count) const {
    ensureTree();
    double sum = 0;
    for (qint64 k = std::min(count, lineCount_); k > 0; k -= k & -k)
        sum += tree_[std::size_t(k)];
    return sum;
}

double ViewLineLayout::lineTop(qint64 line) const {
    return prefix(std::clamp<qint64>(line, 0, lineCount_)) * rowHeight;
}

double ViewLineLayout::totalHeight() const { return prefix(lineCount_) * rowHeight; }

qint64 ViewLineLayout::lineAtRow(double row) const {
    if (lineCount_ == 0)
        return 0;
    // This call also builds the tree, which the descent below reads directly.
    const double total = prefix(lineCount_);
    if (row >= total)
        row = total - 0.5;
    if (row < 0)
        row = 0;
    qint64 step = 1;
    while (step * 2 <= lineCount_)
        step *= 2;
    qint64 pos = 0;
    for (; step > 0; step /= 2) {
        if (pos + step <= lineCount_ && tree_[std::size_t(pos + step)] <= row) {
            row -= tree_[std::size_t(pos + step)];
            pos += step;
        }
    }
    // When every line is hidden the descent passes them all, and the last line is returned.
    return pos < lineCount_ ? pos : lineCount_ - 1;
}

qint64 ViewLineLayout::lineAt(double y) const { return lineAtRow(y / rowHeight); }

qint64 ViewLineLayout::nextVisible(qint64 line) const {
    line = std::clamp<qint64>(line, 0, std::max<qint64>(0, lineCount_ - 1));
    // Hidden lines have no height, so prefix(line) is also the top of the next visible line. For a
    // run at the end, the added half row exceeds the total and lineAtRow steps back.
    if (lineCount_ > 0 && (flags_[std::size_t(line)] & kHidden))
        return lineAtRow(prefix(line) + 0.5);
    return line;
}

} // namespace quillet

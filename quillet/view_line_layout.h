#pragma once

// The editor's vertical geometry: how many visual rows every line takes
// (measured, or estimated until it is), which lines a folded block hides,
// and the top of a line or the line at a height in logarithmic time through
// a Fenwick tree of row counts (hidden lines count nothing). Pure; the
// render object measures lines and tells it.
#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace quillet {

struct HiddenRange {
    qint64 end = 0;   // exclusive
    qint64 start = 0; // first hidden line
};

class ViewLineLayout {
public:
    static constexpr std::uint8_t kHidden = 1;
    static constexpr std::uint8_t kMeasured = 2;

    explicit ViewLineLayout(double rowHeight = 1.0) : rowHeight(rowHeight) {}

    double rowHeight;

    qint64 lineCount() const { return lineCount_; }
    double rows(qint64 line) const { return rows_[std::size_t(line)]; }
    bool isHidden(qint64 line) const { return flags_[std::size_t(line)] & kHidden; }
    bool isMeasured(qint64 line) const { return flags_[std::size_t(line)] & kMeasured; }
    qint64 hiddenCount() const { return hiddenCount_; }
    double estimate() const { return estimate_; }

    // All lines unmeasured, visible, at the estimate.
    void reset(qint64 lineCount);
    // Marks the line measured; whether its stored count changed.
    bool setRows(qint64 line, int rows);
    // Replaces the hidden flags.
    void setHiddenRanges(const std::vector<HiddenRange> &ranges);
    // Replaces `removed` lines from `first` by `inserted` unmeasured ones.
    void splice(qint64 first, qint64 removed, qint64 inserted);
    // A new row count for unmeasured lines (ignored unless above 0).
    void setEstimate(double rows);
    // Every line unmeasured, at the estimate.
    void invalidateAll();

    // Out-of-range lines are clamped.
    double lineTop(qint64 line) const;
    double totalHeight() const;
    // The visible line at height y (the nearest one outside the total).
    qint64 lineAt(double y) const;
    // The line itself, or the first visible line after a hidden run (the
    // last visible one before it when the run reaches the end).
    qint64 nextVisible(qint64 line) const;

private:
    double prefix(qint64 count) const;
    void ensureTree() const;
    void add(qint64 line, double delta);
    qint64 lineAtRow(double row) const;

    qint64 lineCount_ = 0;
    std::vector<double> rows_;
    std::vector<std::uint8_t> flags_;
    double estimate_ = 1.0;
    mutable std::vector<double> tree_{0.0};
    mutable bool treeDirty_ = true;
    qint64 hiddenCount_ = 0;
};

} // namespace quillet

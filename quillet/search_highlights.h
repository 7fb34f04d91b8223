#pragma once

// Search matches as the painter reads them: a read-only view over one
// packed array of pairs [start, end, start, end, ...] (document offsets,
// end exclusive, sorted by start) and the index of the current pair, so
// that tens of thousands of matches cost no object each.
#include <QtGlobal>
#include <memory>
#include <vector>

namespace quillet {

struct SearchHighlight {
    qint64 start = 0;
    qint64 end = 0;
    bool isCurrent = false;
    bool operator==(const SearchHighlight &) const = default;
};

class PackedHighlights {
public:
    PackedHighlights() = default;
    PackedHighlights(std::shared_ptr<const std::vector<qint32>> matches, int current)
        : matches_(std::move(matches)), current_(current) {}
    static PackedHighlights from(const std::vector<SearchHighlight> &highlights) {
        auto packed = std::make_shared<std::vector<qint32>>();
        int current = -1;
        for (const SearchHighlight &h : highlights) {
            if (h.isCurrent)
                current = int(packed->size() / 2);
            packed->push_back(qint32(h.start));
            packed->push_back(qint32(h.end));
        }
        return PackedHighlights(std::move(packed), current);
    }

    qsizetype size() const { return matches_ ? qsizetype(matches_->size() / 2) : 0; }
    bool empty() const { return size() == 0; }
    SearchHighlight operator[](qsizetype i) const {
        return {(*matches_)[std::size_t(2 * i)], (*matches_)[std::size_t(2 * i + 1)], i == current_};
    }
    int current() const { return current_; }
    // The first pair that ends after an offset.
    qsizetype firstEndingAfter(qint64 offset) const {
        qsizetype lo = 0, hi = size();
        while (lo < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if ((*matches_)[std::size_t(2 * mid + 1)] <= offset)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

private:
    std::shared_ptr<const std::vector<qint32>> matches_;
    int current_ = -1;
};

} // namespace quillet

#pragma once

// The one matcher behind every completion source: scores a label against the
// typed text in three tiers (prefix, start of a word segment, subsequence),
// drops what does not match, orders by score with the candidates' own order
// breaking ties and keeps at most 60, so the popup never lays out more rows.
#include "quillet/completion_records.h"

namespace quillet {

inline constexpr qsizetype kMaxSuggestions = 60;

// None when the label does not match. Lengths and indices in UTF-16 units.
std::optional<int> completionScore(const QString &label, const QString &typed);
std::vector<QuilletSuggestion> rankSuggestions(const QString &typed, const std::vector<QuilletSuggestion> &candidates);
// None for an empty typed text; else the ranked items (possibly none).
std::optional<QuilletCompletion> completeFrom(const QString &typed, const std::vector<QuilletSuggestion> &candidates);

} // namespace quillet

/*
 * Scores labels against typed text and turns a candidate list into the ranked rows of a popup.
 * completeFrom wraps rankSuggestions, which asks completionScore about each distinct label and
 * sorts what matched. Nothing is kept between calls, so candidate order is the one input besides
 * the text that decides ties.
 */
#include "quillet/completion/completion_matcher.h"

#include <QSet>
#include <algorithm>

namespace quillet {

namespace {

bool isLowerLetter(QChar c) { return c.toLower() == c && c.toUpper() != c; }
bool isUpperLetter(QChar c) { return c.toUpper() == c && c.toLower() != c; }

// A segment starts after "-", "_" or "." and at a camel-case boundary.
bool startsSegment(const QString &label, qsizetype i) {
    const QChar before = label.at(i - 1);
    if (before == u'-' || before == u'_' || before == u'.')
        return true;
    return isLowerLetter(before) && isUpperLetter(label.at(i));
}

} // namespace

// The tiers stay apart while labels are far shorter than 1000 units. For "proxy-groups" (12
// units), "pro" gives 3000 - 12 + 100 = 3088, "gr" matches the segment at 6 and gives 2000 - 6 -
// 12 = 1982, and "pg" matches only as a subsequence and gives 1000 - 12 = 988.
std::optional<int> completionScore(const QString &label, const QString &typed) {
    if (typed.isEmpty())
        return 0;
    const QString lowerLabel = label.toLower();
    const QString lowerTyped = typed.toLower();
    const int length = int(label.size());
    if (lowerLabel.startsWith(lowerTyped))
        return 3000 - length + (label.startsWith(typed) ? 100 : 0);
    for (qsizetype i = 1; i < label.size(); ++i) {
        if (startsSegment(label, i) && QStringView(lowerLabel).mid(i).startsWith(lowerTyped))
            return 2000 - int(i) - length;
    }
    // A subsequence must begin at the label's first letter; the emptiness test has to come first
    // because at(0) needs a character.
    if (lowerLabel.isEmpty() || lowerLabel.at(0) != lowerTyped.at(0))
        return std::nullopt;
    qsizetype t = 1;
    for (qsizetype l = 1; l < lowerLabel.size() && t < lowerTyped.size(); ++l) {
        if (lowerLabel.at(l) == lowerTyped.at(t))
            ++t;
    }
    if (t < lowerTyped.size())
        return std::nullopt;
    return 1000 - length;
}

std::vector<QuilletSuggestion> rankSuggestions(const QString &typed, const std::vector<QuilletSuggestion> &candidates) {
    struct Scored {
        int score;
        qsizetype ordinal;
        const QuilletSuggestion *suggestion;
    };
    QSet<QString> seen;
    std::vector<Scored> scored;
    for (const QuilletSuggestion &candidate : candidates) {
        if (seen.contains(candidate.label))
            continue;
        // Recorded before the label is scored, so the first candidate with a label wins and a
        // later one with other detail or snippet is dropped.
        seen.insert(candidate.label);
        // Accepting it would change nothing.
        if (candidate.label == typed && !candidate.snippet)
            continue;
        const std::optional<int> score = completionScore(candidate.label, typed);
        if (!score)
            continue;
        // Points into the caller's vector, which outlives the sort; copies are made only for the
        // rows kept.
        scored.push_back({*score, qsizetype(scored.size()), &candidate});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored &a, const Scored &b) { return a.score > b.score; });
    std::vector<QuilletSuggestion> out;
    const qsizetype count = std::min<qsizetype>(kMaxSuggestions, scored.size());
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out.push_back(*scored[i].suggestion);
    return out;
}

std::optional<QuilletCompletion> completeFrom(const QString &typed, const std::vector<QuilletSuggestion> &candidates) {
    if (typed.isEmpty())
        return std::nullopt;
    return QuilletCompletion{typed, rankSuggestions(typed, candidates)};
}

} // namespace quillet

/*
 * Checks how candidates become a ranked list: a label is scored against the typed text, ranking
 * sorts by that score and drops what does not match, and a wrapper puts the result into an answer
 * with its prefix. Scores are compared as exact numbers, so a changed weight shows up here first.
 */
#include "quillet/completion/completion_matcher.h"

#include <gtest/gtest.h>

using namespace quillet;

namespace {

std::vector<QuilletSuggestion> labels(std::initializer_list<const char *> texts) {
    std::vector<QuilletSuggestion> out;
    for (const char *text : texts)
        out.push_back({QString::fromUtf8(text), std::nullopt, std::nullopt});
    return out;
}

QStringList labelsOf(const std::vector<QuilletSuggestion> &items) {
    QStringList out;
    for (const auto &item : items)
        out.append(item.label);
    return out;
}

} // namespace

TEST(CompletionScore, Tiers) {
    struct Case {
        const char *label;
        const char *typed;
        std::optional<int> score;
    };
    // The scores fit three tiers, each less the label's length. A prefix gives 3000, plus 100 if
    // the case agrees: 3100 - 4 = 3096. A match at a later segment start gives 2000 less its
    // position: 2000 - 4 - 9 = 1987 for log-level. Scattered characters give 1000: 1000 - 10 =
    // 990.
    const Case cases[] = {
        {"mode", "mo", 3096},
        {"mode", "Mo", 2996},
        {"log-level", "le", 1987},
        {"allowLan", "lan", 1987},
        {"mixed-port", "mpt", 990},
        {"port", "xp", std::nullopt},
        {"mode", "", 0},
        {"mo", "mode", std::nullopt},
        // A first character that differs matches only at a segment start.
        {"a.bc", "bc", 1994},
        {"abc", "bc", std::nullopt},
        // A lower-case letter before a digit is no camel-case boundary.
        {"ab1c", "1c", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(completionScore(QString::fromUtf8(c.label), QString::fromUtf8(c.typed)), c.score)
            << c.label << " / " << c.typed;
}

TEST(CompletionScore, ExactCaseBonusTiesAtHundredUnitsLonger) {
    const QString shortLabel = QStringLiteral("Mode");
    // The bonus of 100 is used up by 100 more units: 3100 - 104 and 3000 - 4 are both 2996.
    const QString longLabel = QStringLiteral("mode") + QString(100, u'x');
    EXPECT_EQ(completionScore(longLabel, QStringLiteral("mo")), completionScore(shortLabel, QStringLiteral("mo")));
}

TEST(RankSuggestions, OrdersByScoreThenInputOrder) {
    const auto ranked =
        rankSuggestions(QStringLiteral("mo"), labels({"xmox", "mode", "mixed-port", "moo", "mo", "mao"}));
    // The scores are 3097, 3096, 997 and 990. The label xmox has no match at a segment start, and
    // mo is already typed in full.
    EXPECT_EQ(labelsOf(ranked), (QStringList{"moo", "mode", "mao", "mixed-port"}));
}

TEST(RankSuggestions, EqualLabelDropsWithoutSnippetAndKeepsWithOne) {
    std::vector<QuilletSuggestion> candidates = labels({"mode", "mode", "model"});
    candidates[1].detail = QStringLiteral("second");
    // The first "mode" claims the label though it is dropped.
    EXPECT_EQ(labelsOf(rankSuggestions(QStringLiteral("mode"), candidates)), (QStringList{"model"}));
    candidates[0].snippet = QuilletSnippet{QStringLiteral("mode: ")};
    const auto ranked = rankSuggestions(QStringLiteral("mode"), candidates);
    ASSERT_EQ(ranked.size(), 2u);
    // The details differ, so comparing whole items proves that the first of the two equal labels
    // was kept.
    EXPECT_EQ(ranked[0], candidates[0]);
}

TEST(RankSuggestions, KeepsTheFirstSixty) {
    std::vector<QuilletSuggestion> candidates;
    for (int i = 0; i < 61; ++i)
        candidates.push_back({QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt, std::nullopt});
    // All labels are three units long and score the same, so input order decides and k60 is cut.
    const auto ranked = rankSuggestions(QStringLiteral("k"), candidates);
    ASSERT_EQ(ranked.size(), 60u);
    EXPECT_EQ(ranked.front().label, QStringLiteral("k00"));
    EXPECT_EQ(ranked.back().label, QStringLiteral("k59"));
}

TEST(CompleteFrom, EmptyTypedGivesNothing) {
    EXPECT_FALSE(completeFrom(QString(), labels({"mode"})));
    // Typed text without a match still gives an answer, with its prefix and no items.
    const auto answer = completeFrom(QStringLiteral("zz"), labels({"mode"}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->prefix, QStringLiteral("zz"));
    EXPECT_TRUE(answer->items.empty());
}

// A custom profile's rule editor: the types it offers and why a rule
// cannot be saved, as a case table.
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/rules/rule_entries.h"

#include <gtest/gtest.h>

namespace veltrin::rule_views {
namespace {

TEST(CustomRuleEditor, OffersEveryTypeButSubRuleAndSaysWhyARuleCannotBeSaved) {
    // The expected messages below are English texts, so the locale has to be loaded before the
    // first one is built.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    const QList<RuleAction> types = customRuleTypes();
    // Size, first and last entry pin the offered list. Adding a rule type to the editor changes
    // the count here.
    EXPECT_EQ(types.size(), 36);
    EXPECT_FALSE(types.contains(RuleAction::SUB_RULE));
    EXPECT_EQ(types.first(), RuleAction::DOMAIN);
    EXPECT_EQ(types.last(), RuleAction::MATCH);

    const Rule blank = Rule::init();
    // Changes the action and the content only; the target stays that of the blank rule. The
    // savable "a domain" case depends on that target being present.
    const auto with = [&](RuleAction action, std::optional<QString> content) {
        return blank.copyWith({.ruleAction = action, .content = content});
    };
    // An absent message means the rule can be saved. 63 and 64 sit on either side of the DSCP
    // limit. MATCH passes with no content, while RULE-SET without content names the missing set
    // instead of reporting empty content. The sub-rule row covers a type the editor doesn't offer
    // but a rule can still have.
    const struct {
        const char *what;
        Rule rule;
        std::optional<QString> message;
    } cases[] = {
        {"the defaults", blank, QStringLiteral("Content cannot be empty")},
        {"a domain", with(RuleAction::DOMAIN, "example.com"), std::nullopt},
        {"DSCP 64", with(RuleAction::DSCP, "64"), QStringLiteral("A DSCP mark cannot exceed 63")},
        {"DSCP 63", with(RuleAction::DSCP, "63"), std::nullopt},
        {"NETWORK UDP", with(RuleAction::NETWORK, "UDP"), std::nullopt},
        {"a port that is a word", with(RuleAction::DST_PORT, "abc"),
         QStringLiteral("Enter numbers or ranges such as 80 or 8000-9000, separated by /")},
        {"MATCH needs only a target", with(RuleAction::MATCH, std::nullopt), std::nullopt},
        {"RULE-SET without its set", with(RuleAction::RULE_SET, std::nullopt),
         QStringLiteral("Rule set cannot be empty")},
        {"no target", with(RuleAction::DOMAIN, "a.com").copyWith({.ruleTarget = std::nullopt}),
         QStringLiteral("Split strategy cannot be empty")},
        {"a sub-rule", blank.copyWith({.ruleAction = RuleAction::SUB_RULE, .subRule = QStringLiteral("inner")}),
         QStringLiteral("inner is an invalid SUB_RULE")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(customRuleSaveMessage(c.rule), c.message) << c.what;
}

} // namespace
} // namespace veltrin::rule_views

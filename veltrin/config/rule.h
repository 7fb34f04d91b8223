#pragma once

// One entry of the core configuration's "rules" list, kept as a record: the
// rules of a custom profile and the added rules are database rows, edited in
// forms and as list text, and written to the core as rule text
// ("DOMAIN-SUFFIX,example.com,Proxy").

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

#include <QStringView>

namespace veltrin {

#define VELTRIN_RULE_FIELDS(F, R)                                                                                      \
    R(qint64, id)                                                                                                      \
    F(std::optional<qint64>, profileId, std::nullopt, field::notWritten)                                               \
    F(RuleAction, ruleAction, RuleAction::DOMAIN)                                                                      \
    F(std::optional<QString>, content, std::nullopt)                                                                   \
    F(std::optional<QString>, ruleTarget, QStringLiteral("DIRECT"))                                                    \
    F(std::optional<QString>, ruleProvider, std::nullopt)                                                              \
    F(std::optional<QString>, subRule, std::nullopt)                                                                   \
    F(bool, noResolve, false)                                                                                          \
    F(bool, src, false)                                                                                                \
    F(std::optional<QString>, order, std::nullopt)

// `content` holds the payload of every type but RULE-SET (`ruleProvider`)
// and MATCH (none); `ruleTarget` the target of every type but SUB-RULE
// (`subRule`). The JSON form writes the type by its declared name
// ("DOMAIN_SUFFIX"); rule text uses the core keyword ("DOMAIN-SUFFIX").
// Rules are stored column by column, so there is no JSON reader.
class Rule {
    VELTRIN_RECORD(Rule, VELTRIN_RULE_FIELDS)
public:
    // The blank rule a new editor entry starts from (id -1).
    static Rule init();

    // Reads one core rule text; never fails on the text. Without `id` a new
    // id is drawn. A head that names no rule type reads the rest as a DOMAIN
    // rule; a blank text (or one starting with a comma) gives the defaults.
    static Rule parse(QStringView text, std::optional<qint64> id = std::nullopt);

    Json toJson() const;

    // The core rule text: keyword, payload, target and, for the types that
    // take them, "src" then "no-resolve", joined by "," without blanks.
    QString rawValue() const;
    // The type's declared name and the rule text, for the search box.
    QStringList searchFields() const;
    // Itself when it has an order key; otherwise a copy with a key that
    // sorts before `firstOrder` (the list's first key), so that a new rule
    // lands at the top. Throws OrderKeyError for a malformed `firstOrder`.
    Rule autoOrder(const std::optional<QString> &firstOrder) const;

    std::optional<RulePayloadError> payloadError() const;
    std::optional<RuleSaveIssue> saveIssue() const;

    // RULE-SET: the rule-set name; MATCH: none; others: `content`.
    const std::optional<QString> &payloadField() const;
    // SUB-RULE: the sub-rule name; others: `ruleTarget`.
    const std::optional<QString> &targetField() const;
};

// The rule type whose core keyword is `head` after upper-casing it, if any.
std::optional<RuleAction> ruleActionOfKeyword(QStringView head);

} // namespace veltrin

#pragma once

// One rule as the user edits it: the rule form's table and checks, the
// validity a rule row shows, and the ready-made rule groups of the quick
// actions sheet. Pure functions over the form kit's types; the page
// models (rule_pages.h) give them to QML. Texts come from the current
// localisations.

#include "veltrin/config/rule.h"
#include "veltrin/forms/form_field.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace veltrin::rule_views {

// The form's field keys (also the names of the values it holds).
inline constexpr char16_t kActionKey[] = u"ruleAction";
inline constexpr char16_t kContentKey[] = u"content";
inline constexpr char16_t kTargetKey[] = u"ruleTarget";
inline constexpr char16_t kNoResolveKey[] = u"noResolve";
inline constexpr char16_t kSourceKey[] = u"src";
// The longest content the field takes.
inline constexpr int kContentMaxLength = 1024;

// The target names the form offers: the built-in targets, "MATCH", then
// `further` and `more`, each name once, in order of first appearance; the
// current target first when it is none of them.
QStringList ruleTargetChoices(const QString &current, const QStringList &further, const QStringList &more);

// What keeps the entry from being saved, on the field it belongs to: an
// empty content, a payload that does not fit the type, an empty target.
enum class RuleField { content, target };
struct RuleProblem {
    RuleField field;
    QString message;
    bool operator==(const RuleProblem &) const = default;
};
std::optional<QString> ruleContentProblem(RuleAction action, const QString &content);
std::optional<QString> ruleTargetProblem(const QString &target);
std::optional<RuleProblem> ruleProblem(RuleAction action, const QString &content, const QString &target);

// A custom profile's rule editor (and its list's quick edit): the types it
// offers, every rule type in order but SUB-RULE; and why the rule cannot be
// saved, from its first save issue ("Content cannot be empty", the
// payload's message, ...), nothing when it can.
QList<RuleAction> customRuleTypes();
std::optional<QString> customRuleSaveMessage(const Rule &rule);

// What the form starts from: the edited rule's action, content, target and
// flags, else DOMAIN, empty, "DIRECT" and off (by field key).
QVariantMap ruleFormValues(const std::optional<Rule> &edited);
// The rule the form closes with: the edited one (or a new rule with
// `newId`) with the form's action, content as typed, target and flags; its
// order, rule set, sub-rule and profile stay.
Rule ruleOfForm(const std::optional<Rule> &edited, const QVariantMap &values, qint64 newId);

// The form: "Basic info" (type, content, target), and for the types that
// take them "Additional parameters" (no-resolve, source IP).
forms::FormSchema ruleFormSchema(const QString &currentTarget, const QStringList &further, const QStringList &more);

// A rule as views pass it on: the rule itself in a QVariant (QML holds it
// as an opaque value, so the id, a 64-bit number, never becomes a
// JavaScript number on the way). Read back from that, or from the map of
// fields a record list's row gives; none for anything else.
QVariant ruleVariant(const Rule &rule);
std::optional<Rule> ruleFromVariant(const QVariant &value);
// A list of rules the same way (an opaque value); empty for anything else.
QVariant rulesVariant(const QList<Rule> &rules);
QList<Rule> rulesFromVariant(const QVariant &value);

// How a rule row shows its target and whether the rule is valid.
enum class RuleTone { success, warning, tertiary, error };
struct RuleValidity {
    RuleTone tone = RuleTone::tertiary;
    bool invalid = false;
    // The info button's text of an invalid row.
    QString message;
    bool operator==(const RuleValidity &) const = default;
};
// `issue`: none when the list has no issue function, else its answer (an
// empty text: no issue).
RuleValidity ruleValidity(const Rule &rule, const std::optional<QString> &issue, bool matchTargetAllowed,
                          const QSet<QString> &knownTargets);
// The target the row shows: the sub-rule name of a SUB-RULE rule, else the
// target ("MATCH" in any case as "MATCH-TARGET" where allowed).
QString ruleRowTarget(const Rule &rule, bool matchTargetAllowed);

// The quick actions, in the order the sheet lists and adds them.
enum class RulePreset {
    blockQuic,
    blockStun,
    blockDot,
    blockLoopback,
    lanDirect,
    systemServicesDirect,
    bittorrentDirect
};
QList<RulePreset> rulePresets();
QString rulePresetLabelKey(RulePreset preset);
QString rulePresetGlyph(RulePreset preset);
QStringList rulePresetLines(RulePreset preset);
// The rules of the chosen presets in preset order (not the order they were
// chosen in), each line read as a rule with a new id.
QList<Rule> rulePresetRules(const QSet<RulePreset> &chosen);

} // namespace veltrin::rule_views

/*
 * Turns one rule into form values, a form schema and a row's look, and turns form values and QML
 * values back into rules. The form's path is ruleFormValues, then ruleFormSchema with the target
 * found there, then ruleOfForm on the values the user leaves. The schema's validators are the same
 * check functions that ruleProblem combines, so both give the same messages. Actions travel
 * through the form as enum names and are read back by actionOf. Presets are kept as rule text and
 * parsed only when their rules are asked for.
 */
#include "veltrin/views/rules/rule_entries.h"

#include "veltrin/forms/form_model.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/records/record_view.h"

#include <QJSValue>

namespace veltrin::rule_views {

using forms::FieldChoice;
using forms::FieldKind;
using forms::FieldSpec;
using forms::FormSchema;
using forms::FormView;

namespace {

// For literals within Latin-1 only; a character beyond that range would come out wrong.
QString s(const char *text) { return QString::fromLatin1(text); }
// Reads up to the terminating zero, which the key arrays of the header have as string literals.
QString key(const char16_t *text) { return QString::fromUtf16(text); }

const QString kMatch = QStringLiteral("MATCH");

// A missing key gives an invalid QVariant, whose text is empty, so both a missing and an unknown
// name end as DOMAIN instead of failing.
RuleAction actionOf(const QVariant &value) {
    return enumFromName<RuleAction>(value.toString()).value_or(RuleAction::DOMAIN);
}

} // namespace

// For current "X", further {"A", "MATCH"} and more {"A", "B"} the result is "X", the built-in
// names, "MATCH", "A", "B", provided none of the letters is a built-in name. The set answers the
// duplicate test while the list keeps the order.
QStringList ruleTargetChoices(const QString &current, const QStringList &further, const QStringList &more) {
    QStringList choices;
    QSet<QString> seen;
    const auto add = [&](const QString &name) {
        if (!seen.contains(name)) {
            seen.insert(name);
            choices.append(name);
        }
    };
    for (const QString &name : ruleTargetNames())
        add(name);
    add(kMatch);
    for (const QString &name : further)
        add(name);
    for (const QString &name : more)
        add(name);
    // Tested after all the lists are in, so a current target found in any of them keeps its place
    // there. An empty current target is put in front too, which lets the form show a rule without
    // a target as it is; ruleTargetProblem then refuses it.
    if (!seen.contains(current))
        choices.prepend(current);
    return choices;
}

std::optional<QString> ruleContentProblem(RuleAction action, const QString &content) {
    const AppLocalizations &texts = currentAppLocalizations();
    // Emptiness comes first so that an empty field gets its own message, whatever the payload
    // check would say about it.
    if (content.isEmpty())
        return texts.emptyTip(texts.content());
    // The payload check is a method of Rule, so a throwaway rule carries the action and content to
    // it; its id of 0 is never stored.
    if (const std::optional<RulePayloadError> error =
            Rule({.id = 0, .ruleAction = action, .content = content}).payloadError())
        return forms::formText(messageKey(*error));
    return std::nullopt;
}

std::optional<QString> ruleTargetProblem(const QString &target) {
    if (target.isEmpty())
        return currentAppLocalizations().splitStrategyNotEmpty();
    return std::nullopt;
}

// Only the first problem is reported, content before target: with both empty, the result names
// RuleField::content.
std::optional<RuleProblem> ruleProblem(RuleAction action, const QString &content, const QString &target) {
    if (std::optional<QString> message = ruleContentProblem(action, content))
        return RuleProblem{RuleField::content, *message};
    if (std::optional<QString> message = ruleTargetProblem(target))
        return RuleProblem{RuleField::target, *message};
    return std::nullopt;
}

QList<RuleAction> customRuleTypes() {
    QList<RuleAction> types = enumValues<RuleAction>();
    types.removeAll(RuleAction::SUB_RULE);
    return types;
}

// The order in which several issues are weighed lies in saveIssue(); this only words the one it
// returns.
std::optional<QString> customRuleSaveMessage(const Rule &rule) {
    const std::optional<RuleSaveIssue> issue = rule.saveIssue();
    if (!issue)
        return std::nullopt;
    const AppLocalizations &texts = currentAppLocalizations();
    switch (*issue) {
    case RuleSaveIssue::subRule:
        return texts.invalidSubRule(rule.subRule().value_or(QString()));
    case RuleSaveIssue::payload:
        // The dereference relies on saveIssue() answering payload only for a rule whose
        // payloadError() has a value.
        return forms::formText(messageKey(*rule.payloadError()));
    case RuleSaveIssue::emptyContent:
        // For a RULE_SET rule the missing content is a rule set, so the message names that
        // instead.
        return rule.ruleAction() == RuleAction::RULE_SET ? texts.emptyTip(texts.ruleSet()) : texts.contentNotEmpty();
    case RuleSaveIssue::emptyTarget:
        return texts.splitStrategyNotEmpty();
    }
    // Every listed issue has returned by now. The switch has no default, so a compiler can warn
    // when an enumerator is added without a case.
    return std::nullopt;
}

// The map must hold each key the schema uses, under the same names. An absent content or target
// becomes an empty text. A new rule takes the first entry of addedRuleActions() and of
// ruleTargetNames(), so neither list may be empty.
QVariantMap ruleFormValues(const std::optional<Rule> &edited) {
    return {
        {key(kActionKey), enumName(edited ? edited->ruleAction() : addedRuleActions().first())},
        {key(kContentKey), edited ? edited->content().value_or(QString()) : QString()},
        {key(kTargetKey), edited ? edited->ruleTarget().value_or(QString()) : ruleTargetNames().first()},
        {key(kNoResolveKey), edited && edited->noResolve()},
        {key(kSourceKey), edited && edited->src()},
    };
}

// newId counts only when nothing is edited; an edited rule keeps its own id because the copy
// starts from it. A key missing from the values reads as an empty text or false, so callers must
// pass all five or they overwrite the edited rule's fields.
Rule ruleOfForm(const std::optional<Rule> &edited, const QVariantMap &values, qint64 newId) {
    const Rule base = edited ? *edited : Rule({.id = newId});
    return base.copyWith({
        .ruleAction = actionOf(values.value(key(kActionKey))),
        .content = values.value(key(kContentKey)).toString(),
        .ruleTarget = values.value(key(kTargetKey)).toString(),
        .noResolve = values.value(key(kNoResolveKey)).toBool(),
        .src = values.value(key(kSourceKey)).toBool(),
    });
}

// currentTarget should be the target in the form's starting values, since that is what guarantees
// the starting value is among the choices.
FormSchema ruleFormSchema(const QString &currentTarget, const QStringList &further, const QStringList &more) {
    QList<FieldChoice> actions;
    for (RuleAction action : addedRuleActions())
        actions.append({enumName(action), {}, coreName(action)});
    QList<FieldChoice> targets;
    for (const QString &name : ruleTargetChoices(currentTarget, further, more)) {
        // MATCH is shown through a text key, while other targets show their own name untranslated.
        // The stored value is the plain name in both cases.
        if (name == kMatch)
            targets.append({name, s("matchTarget"), {}});
        else
            targets.append({name, {}, name});
    }
    // Reads the action from the form on each call rather than capturing one, so the two toggles
    // follow the type as the user changes it.
    const auto takesParams = [](const FormView &form) { return hasParams(actionOf(form.valueOf(key(kActionKey)))); };
    const QString basic = s("basicInfo");
    const QString params = s("additionalParameters");

    FormSchema schema;
    schema.fields = {
        FieldSpec{.key = key(kActionKey),
                  .kind = FieldKind::Options,
                  .labelKey = s("proxyType"),
                  .section = basic,
                  .choices = actions},
        FieldSpec{.key = key(kContentKey),
                  .kind = FieldKind::Text,
                  .labelKey = s("content"),
                  .section = basic,
                  .hintKey = s("inputRuleContent"),
                  .maxLength = kContentMaxLength,
                  .inPlace = true,
                  .validate =
                      [](const QVariant &value, const FormView &form) {
                          // The content is judged against the type now selected: the same text can
                          // be fine for one action and refused for another.
                          return ruleContentProblem(actionOf(form.valueOf(key(kActionKey))), value.toString());
                      }},
        FieldSpec{
            .key = key(kTargetKey),
            .kind = FieldKind::Options,
            .labelKey = s("splitStrategy"),
            .section = basic,
            .choices = targets,
            .validate = [](const QVariant &value, const FormView &) { return ruleTargetProblem(value.toString()); }},
        FieldSpec{.key = key(kNoResolveKey),
                  .kind = FieldKind::Toggle,
                  .labelKey = s("noResolveHostname"),
                  .section = params,
                  .shown = takesParams},
        FieldSpec{.key = key(kSourceKey),
                  .kind = FieldKind::Toggle,
                  .labelKey = s("matchSourceIp"),
                  .section = params,
                  .shown = takesParams},
    };
    return schema;
}

namespace {
// A rule has no default value, which a QVariant's type needs.
using HeldRule = std::optional<Rule>;
// A list would become a JavaScript array on its way through QML.
struct HeldRules {
    QList<Rule> rules;
};
// A value that passed through JavaScript can arrive wrapped in a QJSValue. The metaType
// comparisons that follow need the exact held type, so the wrapper has to come off first.
QVariant unwrapped(const QVariant &given) {
    return given.metaType() == QMetaType::fromType<QJSValue>() ? given.value<QJSValue>().toVariant() : given;
}
} // namespace

// Must store a HeldRule, not a bare Rule: ruleFromVariant compares the exact type and would not
// recognise the latter.
QVariant ruleVariant(const Rule &rule) { return QVariant::fromValue(HeldRule(rule)); }

QVariant rulesVariant(const QList<Rule> &rules) { return QVariant::fromValue(HeldRules{rules}); }

// Accepts only what rulesVariant made. A JavaScript array or a single rule gives an empty list,
// which callers can't tell from an empty HeldRules.
QList<Rule> rulesFromVariant(const QVariant &given) {
    const QVariant value = unwrapped(given);
    if (value.metaType() == QMetaType::fromType<HeldRules>())
        return value.value<HeldRules>().rules;
    return {};
}

std::optional<Rule> ruleFromVariant(const QVariant &given) {
    const QVariant value =
        given.metaType() == QMetaType::fromType<QJSValue>() ? given.value<QJSValue>().toVariant() : given;
    // The held optional is returned as it is, so an empty one gives none.
    if (value.metaType() == QMetaType::fromType<HeldRule>())
        return value.value<HeldRule>();
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    // The map's fields are written over the data of Rule::init(), so the result starts from a
    // complete record.
    Rule::Data data = Rule::init().recordData();
    try {
        rec::assignVariantFields(Rule::recordView(), &data, value.toMap());
    } catch (const std::exception &) {
        // A field that can't be assigned rejects the whole map; the partly filled data is local
        // and is dropped with it.
        return std::nullopt;
    }
    return Rule(std::move(data));
}

// With matchTargetAllowed, "match" and "MATCH" both show the localised text; without it they show
// as written. A SUB_RULE rule is left out because a sub-rule may itself be named "match".
QString ruleRowTarget(const Rule &rule, bool matchTargetAllowed) {
    const QString target = rule.targetField().value_or(QString());
    if (matchTargetAllowed && rule.ruleAction() != RuleAction::SUB_RULE &&
        target.compare(kMatch, Qt::CaseInsensitive) == 0)
        return currentAppLocalizations().matchTarget();
    return target;
}

// An issue text always wins and gives an error. Otherwise the target picks the tone, and a target
// without one depends on the issue: for an unknown target "X", an empty issue text gives tertiary,
// while no issue at all gives an error with the invalid policy text.
RuleValidity ruleValidity(const Rule &rule, const std::optional<QString> &issue, bool matchTargetAllowed,
                          const QSet<QString> &knownTargets) {
    const QString message = issue.value_or(QString());
    if (message.isEmpty() && rule.ruleAction() != RuleAction::SUB_RULE) {
        const QString target = rule.ruleTarget().value_or(QString());
        const QString upper = target.toUpper();
        // The built-in names are matched in any case, so "Direct" counts as DIRECT.
        if (upper == u"DIRECT" || upper == u"COMPATIBLE")
            return {RuleTone::success, false, {}};
        if (upper == u"REJECT" || upper == u"REJECT-DROP")
            return {RuleTone::warning, false, {}};
        // Known targets are compared as written, unlike the built-in names: "proxy" does not match
        // a known "Proxy".
        if (upper == u"PASS" || upper == u"PASS-RULE" || upper == u"GLOBAL" ||
            (upper == kMatch && matchTargetAllowed) || knownTargets.contains(target))
            return {RuleTone::tertiary, false, {}};
    }
    // An issue function that found nothing keeps an uncoloured target valid.
    if (issue && message.isEmpty())
        return {RuleTone::tertiary, false, {}};
    if (!message.isEmpty())
        return {RuleTone::error, true, message};
    // Only a rule without an issue value gets here, as both an empty and a filled one have
    // returned above. A SUB_RULE rule skipped the target test, so without an issue answer it is
    // shown as invalid.
    const AppLocalizations &texts = currentAppLocalizations();
    if (rule.ruleAction() == RuleAction::SUB_RULE)
        return {RuleTone::error, true, texts.invalidSubRule(rule.subRule().value_or(QString()))};
    return {RuleTone::error, true, texts.invalidPolicy(rule.ruleTarget().value_or(QString()))};
}

// This list drives the sheet and rulePresetRules alike: a preset left out of it is neither offered
// nor turned into rules, even when chosen.
QList<RulePreset> rulePresets() {
    return {RulePreset::blockQuic,       RulePreset::blockStun, RulePreset::blockDot,
            RulePreset::blockLoopback,   RulePreset::lanDirect, RulePreset::systemServicesDirect,
            RulePreset::bittorrentDirect};
}

// The last preset breaks out to the final return so that every path returns a text. A value
// outside the enum would get that text too; the two switches below work the same way.
QString rulePresetLabelKey(RulePreset preset) {
    switch (preset) {
    case RulePreset::blockQuic:
        return s("rulePresetBlockQuic");
    case RulePreset::blockStun:
        return s("rulePresetBlockStun");
    case RulePreset::blockDot:
        return s("rulePresetBlockDot");
    case RulePreset::blockLoopback:
        return s("rulePresetBlockLoopback");
    case RulePreset::lanDirect:
        return s("rulePresetLanDirect");
    case RulePreset::systemServicesDirect:
        return s("rulePresetSystemServicesDirect");
    case RulePreset::bittorrentDirect:
        break;
    }
    return s("rulePresetBittorrentDirect");
}

QString rulePresetGlyph(RulePreset preset) {
    switch (preset) {
    case RulePreset::blockQuic:
    case RulePreset::blockStun:
        return s("block");
    case RulePreset::blockDot:
        return s("lock");
    case RulePreset::blockLoopback:
        return s("refresh");
    case RulePreset::lanDirect:
        return s("lan");
    case RulePreset::systemServicesDirect:
        return s("home");
    case RulePreset::bittorrentDirect:
        break;
    }
    return s("arrowDown");
}

QStringList rulePresetLines(RulePreset preset) {
    switch (preset) {
    case RulePreset::blockQuic:
        // Both conditions must hold, so TCP connections to port 443 are not matched.
        return {s("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP")};
    case RulePreset::blockStun:
        return {s("AND,((NETWORK,UDP),(DST-PORT,3478/19302)),REJECT-DROP")};
    case RulePreset::blockDot:
        // No NETWORK condition here, so the port is matched for TCP and UDP alike.
        return {s("DST-PORT,853,REJECT")};
    case RulePreset::blockLoopback:
        // The no-resolve flag keeps these address rules from causing a DNS lookup when a
        // connection has only a host name. The /8 covers all of 127.x.x.x, while /32 and /128 are
        // single addresses.
        return {s("IP-CIDR,127.0.0.0/8,REJECT,no-resolve"), s("IP-CIDR,0.0.0.0/32,REJECT,no-resolve"),
                s("IP-CIDR6,::1/128,REJECT,no-resolve"), s("IP-CIDR6,::/128,REJECT,no-resolve"),
                s("AND,((IN-TYPE,TUN),(DST-PORT,853)),REJECT")};
    case RulePreset::lanDirect:
        return {s("GEOSITE,private,DIRECT"), s("GEOIP,LAN,DIRECT,no-resolve")};
    case RulePreset::systemServicesDirect:
        return {s("GEOSITE,apple,DIRECT"), s("GEOSITE,microsoft,DIRECT")};
    case RulePreset::bittorrentDirect:
        break;
    }
    // The pattern is anchored at both ends and ignores case: "transmission-qt.exe" matches through
    // the open ending, "aria2c.exe" through the optional suffix, but "aria2c-next" does not. It
    // holds no comma, the character that separates the parts of a rule line. The raw string keeps
    // its backslash intact.
    return {
        s("GEOSITE,category-public-tracker,DIRECT"), s("GEOSITE,category-pt,DIRECT"),
        s(R"(PROCESS-NAME-REGEX,(?i)^(qbittorrent|transmission.*|deluge.*|aria2c|motrix|utorrent|bitcomet)(\.exe)?$,DIRECT)")};
}

QList<Rule> rulePresetRules(const QSet<RulePreset> &chosen) {
    QList<Rule> rules;
    // Walks the fixed list because a QSet has no dependable order. Choosing lanDirect and
    // blockQuic gives three rules, the single QUIC line first and then the two LAN lines.
    for (RulePreset preset : rulePresets()) {
        if (!chosen.contains(preset))
            continue;
        for (const QString &line : rulePresetLines(preset))
            rules.append(Rule::parse(line));
    }
    return rules;
}

} // namespace veltrin::rule_views

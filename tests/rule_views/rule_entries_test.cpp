// The rule form's rules as case tables: the problem of an entry, the target
// choices, the starting values and the rule it closes with, the rule row's
// validity and the quick actions' rules.
#include "veltrin/forms/form_model.h"
#include "veltrin/forms/value_field_source.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/records/record_view.h"
#include "veltrin/views/rules/rule_entries.h"
#include "veltrin/views/rules/rule_pages.h"

#include <gtest/gtest.h>

namespace veltrin::rule_views {
namespace {

// The texts are loaded once, before the first test of the suite, because the tests compare
// messages, titles and labels in English.
class RuleEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};

QString u(const char *text) { return QString::fromUtf8(text); }

// The content is checked before the target: with both empty, as in the second row, the problem
// reported is the content's. The target's problem appears only once the content passes.
TEST_F(RuleEntries, AnEntryIsCheckedInOrder) {
    const QString range = u("Enter numbers or ranges such as 80 or 8000-9000, separated by /");
    // An absent problem means the entry is accepted. A port takes "80/443" and "8000-9000" but
    // neither a word nor "*", and a UID list may also be separated by a comma. DSCP is tried at
    // its limit, 63, and one above it.
    struct Case {
        RuleAction action;
        const char *content;
        const char *target;
        std::optional<RuleProblem> problem;
    } cases[] = {
        {RuleAction::DOMAIN, "", "DIRECT", RuleProblem{RuleField::content, u("Content cannot be empty")}},
        {RuleAction::DOMAIN, "", "", RuleProblem{RuleField::content, u("Content cannot be empty")}},
        {RuleAction::DOMAIN, "example.com", "", RuleProblem{RuleField::target, u("Split strategy cannot be empty")}},
        {RuleAction::DOMAIN, "example.com", "DIRECT", std::nullopt},
        {RuleAction::DST_PORT, "80/443", "DIRECT", std::nullopt},
        {RuleAction::DST_PORT, "8000-9000", "DIRECT", std::nullopt},
        {RuleAction::DST_PORT, "http", "DIRECT", RuleProblem{RuleField::content, range}},
        {RuleAction::DST_PORT, "*", "DIRECT", RuleProblem{RuleField::content, range}},
        {RuleAction::UID, "1000,1001", "DIRECT", std::nullopt},
        {RuleAction::DSCP, "63", "DIRECT", std::nullopt},
        {RuleAction::DSCP, "64", "DIRECT", RuleProblem{RuleField::content, u("A DSCP mark cannot exceed 63")}},
        {RuleAction::NETWORK, "UDP", "DIRECT", std::nullopt},
        {RuleAction::NETWORK, "icmp", "DIRECT", RuleProblem{RuleField::content, u("Only tcp or udp is supported")}},
        // Only the number types check their payload.
        {RuleAction::GEOIP, "anything at all", "DIRECT", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ruleProblem(c.action, u(c.content), u(c.target)), c.problem) << c.content << " " << c.target;
}

TEST_F(RuleEntries, TargetChoicesKeepTheirOrderOnceAndPutAnUnknownCurrentFirst) {
    // The built-in targets in the order they are offered; the names passed in follow them.
    const QStringList builtIn{u("DIRECT"),    u("REJECT"),     u("REJECT-DROP"), u("PASS"),
                              u("PASS-RULE"), u("COMPATIBLE"), u("GLOBAL"),      u("MATCH")};
    // Of the four names passed in, DIRECT is already built in and the second Proxy repeats the
    // first, so only Proxy and Auto are added and the list has 8 + 2 = 10 entries. The current
    // target is a known one and stays in its place.
    EXPECT_EQ(ruleTargetChoices(u("DIRECT"), {u("Proxy"), u("DIRECT")}, {u("Auto"), u("Proxy")}),
              (builtIn + QStringList{u("Proxy"), u("Auto")}));
    // "Gone" is neither built in nor among the names passed in. It is put in front so that the
    // form can still show the rule's present target.
    EXPECT_EQ(ruleTargetChoices(u("Gone"), {u("Proxy")}, {}),
              (QStringList{u("Gone")} + builtIn + QStringList{u("Proxy")}));
}

TEST_F(RuleEntries, TheFormStartsFromTheRuleAndClosesWithItsChanges) {
    // A new rule: DOMAIN, empty, DIRECT, both switches off; a new id.
    const QVariantMap fresh = ruleFormValues(std::nullopt);
    // The form holds the type by its enumerator name, with an underscore in IP_CIDR further down,
    // while the rule's text uses the keyword IP-CIDR.
    EXPECT_EQ(fresh.value(u("ruleAction")), u("DOMAIN"));
    EXPECT_EQ(fresh.value(u("content")), QString());
    EXPECT_EQ(fresh.value(u("ruleTarget")), u("DIRECT"));
    const Rule added = ruleOfForm(std::nullopt, fresh, 42);
    EXPECT_EQ(added.id(), 42);
    // With empty content the text has two parts, not an empty one between two commas.
    EXPECT_EQ(added.rawValue(), u("DOMAIN,DIRECT"));

    // An edited rule keeps its id, order, rule set and profile; the content
    // is kept as typed.
    const Rule edited = Rule::parse(u("IP-CIDR,10.0.0.0/8,Proxy,no-resolve"), 7)
                            .copyWith({.profileId = 3, .ruleProvider = u("set"), .order = u("a0")});
    QVariantMap values = ruleFormValues(edited);
    EXPECT_EQ(values.value(u("ruleAction")), u("IP_CIDR"));
    EXPECT_EQ(values.value(u("noResolve")), true);
    values.insert(u("content"), u(" 192.168.0.0/16"));
    values.insert(u("src"), true);
    // The id passed in is only for a new rule: 42 was taken above, where there was no rule to
    // edit, but here the edited rule keeps its 7. Only the content and the src switch were changed
    // in the map, so the target is still Proxy.
    const Rule changed = ruleOfForm(edited, values, 42);
    EXPECT_EQ(changed.id(), 7);
    EXPECT_EQ(changed.order(), u("a0"));
    EXPECT_EQ(changed.profileId(), 3);
    EXPECT_EQ(changed.ruleProvider(), u("set"));
    EXPECT_EQ(changed.content(), u(" 192.168.0.0/16"));
    EXPECT_EQ(changed.ruleTarget(), u("Proxy"));
    EXPECT_TRUE(changed.src());
    // The views' form of a rule reads back as the same rule, as does the
    // map of its fields a list row gives.
    EXPECT_EQ(ruleFromVariant(ruleVariant(changed)), changed);
    // Compared by text alone, so this line says nothing about the id or the order. The line above
    // compares the whole rule.
    EXPECT_EQ(ruleFromVariant(rec::toVariantMap(changed))->rawValue(), changed.rawValue());
    // A plain string isn't a map of fields, so no rule comes back, even though the string names a
    // type.
    EXPECT_EQ(ruleFromVariant(QVariant(u("DOMAIN"))), std::nullopt);
}

TEST_F(RuleEntries, TheParametersSectionFollowsTheTypeAndKeepsTheSwitches) {
    // The form keeps working on this source through a pointer, so the source is declared first and
    // destroyed last.
    forms::ValueFieldSource source(ruleFormValues(std::nullopt));
    forms::FormModel form(ruleFormSchema(u("DIRECT"), {}, {}), &source, forms::FormModel::Mode::Draft);
    // Reads the rows anew on each call, so the same lambda shows which rows exist after each
    // change of type.
    const auto titles = [&] {
        QStringList out;
        for (int i = 0; i < form.rowCount(); ++i)
            out.append(form.data(form.index(i), forms::FormModel::TitleRole).toString());
        return out;
    };
    const QStringList basic{u("Proxy type"), u("Content"), u("Split strategy")};
    EXPECT_EQ(titles(), basic);
    form.writeKey(u("ruleAction"), u("IP_CIDR"));
    EXPECT_EQ(titles(), (basic + QStringList{u("Don't resolve hostname"), u("Match source IP")}));
    // Switching to DOMAIN removes the row of the switch but not its value: back at IP_CIDR,
    // noResolve is still true. A user can pass through another type without losing the setting.
    form.writeKey(u("noResolve"), true);
    form.writeKey(u("ruleAction"), u("DOMAIN"));
    EXPECT_EQ(titles(), basic);
    form.writeKey(u("ruleAction"), u("IP_CIDR"));
    EXPECT_EQ(form.valueOf(u("noResolve")), true);
    // The type's choices by keyword, every addable type once; MATCH is
    // offered as a target under its own label.
    const QVariantList types = form.data(form.index(0), forms::FormModel::ChoicesRole).toList();
    // Rows are addressed by position here: 0 is the type, 1 the content, 2 the target, in the
    // order of the titles checked above.
    EXPECT_EQ(types.size(), addedRuleActions().size());
    EXPECT_EQ(types.first(), u("DOMAIN"));
    EXPECT_TRUE(types.contains(u("DOMAIN-SUFFIX")));
    EXPECT_TRUE(form.data(form.index(2), forms::FormModel::ChoicesRole).toList().contains(u("MATCH-TARGET")));

    // No problem shows before the first save; the empty content then marks
    // its row, and an edit checks again.
    EXPECT_EQ(form.error(), QString());
    // The type is IP_CIDR again and the content was never filled in, so the first save fails on
    // the content.
    EXPECT_FALSE(form.submit());
    EXPECT_EQ(form.error(), u("Content cannot be empty"));
    EXPECT_TRUE(form.data(form.index(1), forms::FormModel::InvalidRole).toBool());
    // Writing the content is enough to clear the error; no second submit is needed.
    form.writeKey(u("content"), u("10.0.0.0/8"));
    EXPECT_EQ(form.error(), QString());
}

TEST_F(RuleEntries, ARowColoursItsTargetOrSaysWhyItIsInvalid) {
    const QSet<QString> known{u("Proxy")};
    // The id plays no part in a row's validity, so each parsed rule gets the same one.
    const auto rule = [](const char *text) { return Rule::parse(QString::fromUtf8(text), 1); };
    // issue has three states: absent means there is no issue function, an empty string means it
    // found nothing, and a text is its message. Without an issue function the target itself is
    // judged. Built-in names match in any case, as "compatible" does, while names from the known
    // set match exactly, so "proxy" fails although "Proxy" is known. MATCH is valid only when
    // matchTarget is set.
    struct Case {
        const char *rule;
        std::optional<QString> issue;
        bool matchTarget;
        RuleValidity validity;
    } cases[] = {
        {"DOMAIN,a.com,DIRECT", std::nullopt, false, {RuleTone::success, false, {}}},
        {"DOMAIN,a.com,compatible", std::nullopt, false, {RuleTone::success, false, {}}},
        {"DOMAIN,a.com,REJECT-DROP", std::nullopt, false, {RuleTone::warning, false, {}}},
        {"DOMAIN,a.com,PASS-RULE", std::nullopt, false, {RuleTone::tertiary, false, {}}},
        {"DOMAIN,a.com,Proxy", std::nullopt, false, {RuleTone::tertiary, false, {}}},
        {"DOMAIN,a.com,proxy", std::nullopt, false, {RuleTone::error, true, u("proxy is an invalid policy")}},
        {"DOMAIN,a.com,MATCH", std::nullopt, true, {RuleTone::tertiary, false, {}}},
        {"DOMAIN,a.com,MATCH", std::nullopt, false, {RuleTone::error, true, u("MATCH is an invalid policy")}},
        // An issue function that finds nothing keeps an unknown target valid;
        // its message makes even a built-in target's row invalid.
        {"DOMAIN,a.com,Elsewhere", QString(), false, {RuleTone::tertiary, false, {}}},
        {"DOMAIN,a.com,DIRECT", u("broken"), false, {RuleTone::error, true, u("broken")}},
        {"SUB-RULE,(NETWORK,tcp),inner",
         std::nullopt,
         false,
         {RuleTone::error, true, u("inner is an invalid SUB_RULE")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ruleValidity(rule(c.rule), c.issue, c.matchTarget, known), c.validity) << c.rule;
    // The label replaces the target only when the flag is set, and "match" in lower case counts
    // too. Otherwise the target is shown as written, and a sub-rule's name is left alone either
    // way.
    EXPECT_EQ(ruleRowTarget(rule("DOMAIN,a.com,match"), true), u("MATCH-TARGET"));
    EXPECT_EQ(ruleRowTarget(rule("DOMAIN,a.com,match"), false), u("match"));
    EXPECT_EQ(ruleRowTarget(rule("SUB-RULE,(NETWORK,tcp),inner"), true), u("inner"));
}

TEST_F(RuleEntries, PresetsAddTheirRulesInPresetOrder) {
    // Chosen LAN first, then QUIC: QUIC's rule still comes first.
    RulePresetChoice choice;
    // Toggling adds a preset that isn't chosen and removes one that is. The two calls run against
    // the preset order on purpose, so that an answer in order of choice would fail below.
    choice.toggle(int(RulePreset::lanDirect));
    choice.toggle(int(RulePreset::blockQuic));
    QStringList lines;
    for (const Rule &rule : rulesFromVariant(choice.rules()))
        lines.append(rule.rawValue());
    EXPECT_EQ(lines, (QStringList{u("AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP"), u("GEOSITE,private,DIRECT"),
                                  u("GEOIP,LAN,DIRECT,no-resolve")}));
    EXPECT_EQ(choice.chosen(), (QList<int>{int(RulePreset::blockQuic), int(RulePreset::lanDirect)}));
    // Takes the LAN preset out again together with its two rules, which leaves the one QUIC rule.
    choice.toggle(int(RulePreset::lanDirect));
    EXPECT_EQ(rulesFromVariant(choice.rules()).size(), 1);

    // Every preset's lines read back as written, each rule with its own id.
    const QList<RulePreset> presets = rulePresets();
    // The presets are passed as a set, which has no order, so the comparison below holds only if
    // the rules are put in preset order inside the call.
    const QList<Rule> all = rulePresetRules(QSet<RulePreset>(presets.begin(), presets.end()));
    QStringList written;
    for (RulePreset preset : presets)
        written += rulePresetLines(preset);
    QStringList read;
    QSet<qint64> ids;
    for (const Rule &rule : all) {
        read.append(rule.rawValue());
        ids.insert(rule.id());
    }
    // Each line is parsed into a rule and written out again, so a type, parameter or content lost
    // on the way shows as a difference.
    EXPECT_EQ(read, written);
    // The ids go into a set, where a repeated one would make it smaller than the list of rules.
    EXPECT_EQ(ids.size(), all.size());
    // The last line holds a regular expression with a backslash, parentheses and a dollar sign.
    // Since read equals written, these characters survive parsing too.
    EXPECT_TRUE(written.last().contains(u(R"((\.exe)?$)")));
    EXPECT_EQ(forms::formText(rulePresetLabelKey(RulePreset::systemServicesDirect)), u("Apple and Microsoft direct"));
}

} // namespace
} // namespace veltrin::rule_views

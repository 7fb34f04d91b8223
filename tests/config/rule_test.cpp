/*
 * Checks rules from single lines up to whole lists. Rule::parse turns a comma-separated line into
 * fields, rawValue writes them back in a normal form, and payloadError and saveIssue judge the
 * result. The list functions build on this: encodeRuleList writes one YAML entry per rule,
 * decodeRuleList reads entries back with their line numbers and reuses the ids of earlier rules
 * with equal text, and checkRuleList adds the save checks. The recurring demand is that text
 * written from a rule reads back to an equal rule, id included, which needs the old rules to be
 * passed to the decoder.
 */
#include "tests/support/async.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/indexing.h"
#include "veltrin/common/json.h"
#include "veltrin/config/rule.h"
#include "veltrin/config/rule_list.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using Text = std::optional<QString>;
// Marks an absent field in the tables. It is not equal to an optional holding an empty string, so
// rows using it also check that a missing field is stored as absent, not as empty text.
const Text none;

// ------------------------------------------------------------------ parsing

TEST(RuleParse, EveryRuleKindRoundTrips) {
    // Walks the enum itself, so a newly added action is covered without editing the test; it takes
    // the plain payload shape unless nestsRules accepts it.
    for (RuleAction action : enumValues<RuleAction>()) {
        const QString keyword = coreName(action);
        SCOPED_TRACE(keyword.toStdString());
        QString text;
        // The texts follow the shape of the type: MATCH has no payload, SUB_RULE ends in the name
        // of a sub-rule, and nesting types carry commas inside brackets. All are already in normal
        // form, which is why rawValue can be compared with the input itself.
        if (action == RuleAction::MATCH)
            text = keyword + QStringLiteral(",Proxy");
        else if (action == RuleAction::SUB_RULE)
            text = keyword + QStringLiteral(",(NETWORK,tcp),sub1");
        else if (nestsRules(action))
            text = keyword + QStringLiteral(",((DOMAIN,a.com),(NETWORK,UDP)),Proxy");
        else
            text = keyword + QStringLiteral(",payload,Proxy");
        const Rule rule = Rule::parse(text, 1);
        EXPECT_EQ(rule.ruleAction(), action);
        EXPECT_EQ(rule.rawValue(), text);
        // payloadField has a value for RULE_SET as well, although that type keeps its payload in
        // ruleProvider and leaves content absent.
        EXPECT_EQ(rule.payloadField().has_value(), action != RuleAction::MATCH);
        EXPECT_EQ(rule.ruleProvider().has_value(), action == RuleAction::RULE_SET);
        EXPECT_EQ(rule.subRule().has_value(), action == RuleAction::SUB_RULE);
        // For SUB_RULE the last field goes to subRule, so ruleTarget stays absent.
        EXPECT_EQ(rule.ruleTarget().has_value(), action != RuleAction::SUB_RULE);
        // Lower-case keywords name the same type; only the head is upper-cased.
        EXPECT_EQ(Rule::parse(text.toLower(), 1).ruleAction(), action);
    }
}

TEST(RuleParse, Table) {
    struct Case {
        const char *text;
        RuleAction action;
        // Initialised by position, so the order of these four fields must match the rows below.
        Text content, target, provider, subRule;
        bool noResolve, src;
        // The normal form expected from rawValue. It differs from text where spaces, keyword case,
        // option order or options without effect are tidied away.
        const char *raw;
    };
    // Two ways of splitting are at work. Plain types take the second field as payload, the third
    // as target and the rest as options. Types whose payload may hold commas take the last field
    // as target, so "DOMAIN-REGEX,x,DIRECT,no-resolve" gives the payload "x,DIRECT" and the target
    // "no-resolve", with no flag set. A lone field is therefore the target in "AND,Proxy" but the
    // payload in "DOMAIN-KEYWORD,ads". An unknown keyword such as FOO falls back to DOMAIN.
    const Case cases[] = {
        {"MATCH,Proxy", RuleAction::MATCH, none, "Proxy", none, none, false, false, "MATCH,Proxy"},
        {"MATCH", RuleAction::MATCH, none, none, none, none, false, false, "MATCH"},
        {"RULE-SET,ads,REJECT,no-resolve", RuleAction::RULE_SET, none, "REJECT", "ads", none, true, false,
         "RULE-SET,ads,REJECT,no-resolve"},
        {"AND,((DOMAIN-KEYWORD,ads),(NETWORK,UDP)),DIRECT", RuleAction::AND, "((DOMAIN-KEYWORD,ads),(NETWORK,UDP))",
         "DIRECT", none, none, false, false, "AND,((DOMAIN-KEYWORD,ads),(NETWORK,UDP)),DIRECT"},
        {"AND, ((DOMAIN-KEYWORD,ads), (NETWORK,UDP)) , DIRECT", RuleAction::AND, "((DOMAIN-KEYWORD,ads),(NETWORK,UDP))",
         "DIRECT", none, none, false, false, "AND,((DOMAIN-KEYWORD,ads),(NETWORK,UDP)),DIRECT"},
        {"AND,Proxy", RuleAction::AND, none, "Proxy", none, none, false, false, "AND,Proxy"},
        {"SUB-RULE,(NETWORK,tcp),sub1", RuleAction::SUB_RULE, "(NETWORK,tcp)", none, none, "sub1", false, false,
         "SUB-RULE,(NETWORK,tcp),sub1"},
        {"DOMAIN-REGEX,^ab{1,3}$,DIRECT", RuleAction::DOMAIN_REGEX, "^ab{1,3}$", "DIRECT", none, none, false, false,
         "DOMAIN-REGEX,^ab{1,3}$,DIRECT"},
        {"DOMAIN-REGEX,x,DIRECT,no-resolve", RuleAction::DOMAIN_REGEX, "x,DIRECT", "no-resolve", none, none, false,
         false, "DOMAIN-REGEX,x,DIRECT,no-resolve"},
        {"domain-keyword,Ads,Proxy", RuleAction::DOMAIN_KEYWORD, "Ads", "Proxy", none, none, false, false,
         "DOMAIN-KEYWORD,Ads,Proxy"},
        // Upper-casing, not case folding: the dotless i capitalises to I.
        {"domaın-suffix,a.com,Proxy", RuleAction::DOMAIN_SUFFIX, "a.com", "Proxy", none, none, false, false,
         "DOMAIN-SUFFIX,a.com,Proxy"},
        {"FOO,bar,baz", RuleAction::DOMAIN, "bar", "baz", none, none, false, false, "DOMAIN,bar,baz"},
        // Options in either order come back as src, then no-resolve.
        {"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve,src", RuleAction::IP_CIDR, "10.0.0.0/8", "DIRECT", none, none, true,
         true, "IP-CIDR,10.0.0.0/8,DIRECT,src,no-resolve"},
        {"IP-CIDR6,::1/128,DIRECT,src,no-resolve", RuleAction::IP_CIDR6, "::1/128", "DIRECT", none, none, true, true,
         "IP-CIDR6,::1/128,DIRECT,src,no-resolve"},
        {"GEOIP,CN,DIRECT,src", RuleAction::GEOIP, "CN", "DIRECT", none, none, false, true, "GEOIP,CN,DIRECT,src"},
        // Flags are exact and read for every type, written only where they apply.
        {"DOMAIN-KEYWORD,ads,DIRECT,no-resolve", RuleAction::DOMAIN_KEYWORD, "ads", "DIRECT", none, none, true, false,
         "DOMAIN-KEYWORD,ads,DIRECT"},
        {"IP-CIDR,1.1.1.1/32,DIRECT,NO-RESOLVE,Src,other", RuleAction::IP_CIDR, "1.1.1.1/32", "DIRECT", none, none,
         false, false, "IP-CIDR,1.1.1.1/32,DIRECT"},
        {"DOMAIN-KEYWORD,ads", RuleAction::DOMAIN_KEYWORD, "ads", none, none, none, false, false, "DOMAIN-KEYWORD,ads"},
        {"DOMAIN-KEYWORD", RuleAction::DOMAIN_KEYWORD, none, none, none, none, false, false, "DOMAIN-KEYWORD"},
        {"  DOMAIN-SUFFIX ,  example.com ,  Proxy  ", RuleAction::DOMAIN_SUFFIX, "example.com", "Proxy", none, none,
         false, false, "DOMAIN-SUFFIX,example.com,Proxy"},
        {"DOMAIN,,Proxy", RuleAction::DOMAIN, none, "Proxy", none, none, false, false, "DOMAIN,Proxy"},
        {"DOMAIN-KEYWORD,a: b,DIRECT", RuleAction::DOMAIN_KEYWORD, "a: b", "DIRECT", none, none, false, false,
         "DOMAIN-KEYWORD,a: b,DIRECT"},
        {"PROCESS-NAME,Télé.exe,DIRECT", RuleAction::PROCESS_NAME, "Télé.exe", "DIRECT", none, none, false, false,
         "PROCESS-NAME,Télé.exe,DIRECT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The rows hold non-ASCII text such as the dotless i and accented letters, so they must be
        // decoded as UTF-8.
        const Rule rule = Rule::parse(QString::fromUtf8(c.text), 42);
        EXPECT_EQ(rule.id(), 42);
        EXPECT_EQ(rule.ruleAction(), c.action);
        EXPECT_EQ(rule.content(), c.content);
        EXPECT_EQ(rule.ruleTarget(), c.target);
        EXPECT_EQ(rule.ruleProvider(), c.provider);
        EXPECT_EQ(rule.subRule(), c.subRule);
        EXPECT_EQ(rule.noResolve(), c.noResolve);
        EXPECT_EQ(rule.src(), c.src);
        // A rule line carries neither a profile nor an order key, so parsing leaves both unset.
        EXPECT_FALSE(rule.profileId());
        EXPECT_FALSE(rule.order());
        EXPECT_EQ(rule.rawValue(), QString::fromUtf8(c.raw));
    }
}

TEST(RuleParse, CommaPayloadRulesWithoutATargetReadBackToThemselves) {
    // Without a target the last field would be read as one: a comma after
    // the payload keeps the target empty.
    const struct {
        // In "AND,a,," the empty field after the last comma is the absent target, and what stands
        // before that comma, "a,", is the payload. Writing puts the same comma back, giving
        // "AND,a,,".
        const char *text;
        Text content;
        const char *raw;
    } cases[] = {
        {"AND,a,,", "a,", "AND,a,,"},
        {"AND,((DOMAIN,x)),", "((DOMAIN,x))", "AND,((DOMAIN,x)),"},
        {"NOT,((DOMAIN,x)),,", "((DOMAIN,x)),", "NOT,((DOMAIN,x)),,"},
        {"DOMAIN-REGEX,^a{1,2}$,", "^a{1,2}$", "DOMAIN-REGEX,^a{1,2}$,"},
        {"SUB-RULE,(NETWORK,tcp),", "(NETWORK,tcp)", "SUB-RULE,(NETWORK,tcp),"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const Rule rule = Rule::parse(QString::fromUtf8(c.text), 1);
        EXPECT_EQ(rule.content(), c.content);
        EXPECT_FALSE(rule.targetField());
        EXPECT_EQ(rule.rawValue(), QString::fromUtf8(c.raw));
        // Both parses use id 1, so the comparison covers the whole rule and not just its text.
        EXPECT_EQ(Rule::parse(rule.rawValue(), 1), rule);
    }
    // Built rather than parsed: the same.
    for (RuleAction action :
         {RuleAction::AND, RuleAction::OR, RuleAction::NOT, RuleAction::SUB_RULE, RuleAction::DOMAIN_REGEX}) {
        // The target must be cleared explicitly: leaving it out would give the default DIRECT, and
        // the case without a target would not be reached.
        const Rule rule({.id = 1, .ruleAction = action, .content = "((DOMAIN,a),(NETWORK,UDP))", .ruleTarget = {}});
        EXPECT_EQ(Rule::parse(rule.rawValue(), 1), rule) << rule.rawValue().toStdString();
    }
}

TEST(RuleParse, BlankTextsGiveTheDefaultsAndIdsAreDrawn) {
    // An empty first field makes the whole line blank, whatever follows: ",DOMAIN,a.com" gives the
    // default rule and drops the later fields.
    for (const char *text : {"", "   ", ",DOMAIN,a.com", " , x"}) {
        SCOPED_TRACE(text);
        const Rule rule = Rule::parse(QString::fromLatin1(text), 7);
        // The given id is kept even though the text is ignored.
        EXPECT_EQ(rule, Rule({.id = 7}));
        EXPECT_EQ(rule.ruleTarget(), Text("DIRECT"));
    }
    // Without an id argument parse draws one. Equal texts still get different ids, so an id
    // identifies a rule and not its content.
    const Rule a = Rule::parse(u"DOMAIN,a.com,DIRECT");
    const Rule b = Rule::parse(u"DOMAIN,a.com,DIRECT");
    EXPECT_GT(a.id(), 0);
    EXPECT_NE(a.id(), b.id());
    // The id of init is negative, which keeps it apart from the drawn ids, checked above to be
    // positive.
    EXPECT_EQ(Rule::init().id(), -1);
    EXPECT_EQ(Rule::init().ruleTarget(), Text("DIRECT"));
}

TEST(RuleParse, MatchWritesNoPayloadWhateverContentHolds) {
    // What is written depends on the type, so a payload left over from another type does not leak
    // into the text.
    const Rule rule({.id = 1, .ruleAction = RuleAction::MATCH, .content = "stale", .ruleTarget = "Proxy"});
    EXPECT_EQ(rule.rawValue(), QStringLiteral("MATCH,Proxy"));
    // Built by hand: RULE-SET writes its provider, not `content`.
    const Rule set({.id = 1, .ruleAction = RuleAction::RULE_SET, .content = "x", .ruleProvider = "ads"});
    // The target was not given, so DIRECT appears from the default.
    EXPECT_EQ(set.rawValue(), QStringLiteral("RULE-SET,ads,DIRECT"));
}

// --------------------------------------------------------------- validation

TEST(RulePayload, ErrorsAndSaveIssues) {
    // The two results are separate: error concerns the form of a payload that is present, while
    // issue also covers missing fields and types that cannot be saved. A payload error shows up in
    // issue as the general value payload.
    struct Case {
        const char *text;
        std::optional<RulePayloadError> error;
        std::optional<RuleSaveIssue> issue;
    };
    using E = RulePayloadError;
    using I = RuleSaveIssue;
    // Builds "DST-PORT,1/2/.../29,DIRECT", a list of 29 ports, one more than is accepted.
    const QString twentyNine = [] {
        QStringList parts;
        for (int i = 0; i < 29; ++i)
            parts.append(QString::number(i + 1));
        return QStringLiteral("DST-PORT,") + parts.join(u'/') + QStringLiteral(",DIRECT");
    }();
    // Removes the last entry, leaving 28. The comma in the search text ties the match to the end
    // of the list.
    const QString twentyEight = QString(twentyNine).replace(QStringLiteral("/29,"), QStringLiteral(","));
    // Number parsing is lenient: a plus sign, hexadecimal, inner spaces, brackets and a reversed
    // range such as 9000-8000 all pass. A range has at most two ends, and 9223372036854775808
    // fails because it is one above the largest signed 64-bit value. DSCP accepts 0 to 63; text
    // that is no number still gives numberRange there, not dscpRange. A missing payload is no
    // payload error but an emptyContent issue, reported ahead of a missing target, as the bare
    // "DOMAIN-KEYWORD" shows. SUB-RULE gets an issue even when well formed.
    const Case cases[] = {
        {"DST-PORT,80,DIRECT", std::nullopt, std::nullopt},
        {"DST-PORT,80/443,DIRECT", std::nullopt, std::nullopt},
        {"SRC-PORT,8000-9000,DIRECT", std::nullopt, std::nullopt},
        {"IN-PORT,9000-8000,DIRECT", std::nullopt, std::nullopt},
        {"UID,[80],DIRECT", std::nullopt, std::nullopt},
        {"DST-PORT,+80,DIRECT", std::nullopt, std::nullopt},
        {"DST-PORT,0x50,DIRECT", std::nullopt, std::nullopt},
        {"DST-PORT, 80 - 90 / 100 ,DIRECT", std::nullopt, std::nullopt},
        {"DST-PORT,*,DIRECT", E::numberRange, I::payload},
        {"DST-PORT,80-90-100,DIRECT", E::numberRange, I::payload},
        {"DST-PORT,-1,DIRECT", E::numberRange, I::payload},
        {"DST-PORT,web,DIRECT", E::numberRange, I::payload},
        {"DST-PORT,//,DIRECT", E::numberRange, I::payload},
        {"DST-PORT,9223372036854775808,DIRECT", E::numberRange, I::payload},
        {"DST-PORT,,DIRECT", std::nullopt, I::emptyContent},
        {"DSCP,63,DIRECT", std::nullopt, std::nullopt},
        {"DSCP,64,DIRECT", E::dscpRange, I::payload},
        {"DSCP,0-64,DIRECT", E::dscpRange, I::payload},
        {"DSCP,x,DIRECT", E::numberRange, I::payload},
        {"NETWORK, TCP ,DIRECT", std::nullopt, std::nullopt},
        {"NETWORK,udp,DIRECT", std::nullopt, std::nullopt},
        {"NETWORK,icmp,DIRECT", E::network, I::payload},
        {"DOMAIN-KEYWORD,ads", std::nullopt, I::emptyTarget},
        {"DOMAIN-KEYWORD", std::nullopt, I::emptyContent},
        {"MATCH", std::nullopt, I::emptyTarget},
        {"MATCH,Proxy", std::nullopt, std::nullopt},
        {"RULE-SET,,REJECT", std::nullopt, I::emptyContent},
        {"SUB-RULE,(NETWORK,tcp),sub1", std::nullopt, I::subRule},
        {"DOMAIN,*,DIRECT", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const Rule rule = Rule::parse(QString::fromLatin1(c.text), 1);
        EXPECT_EQ(rule.payloadError(), c.error);
        EXPECT_EQ(rule.saveIssue(), c.issue);
    }
    // These two lists pin the limit from both sides: 29 entries fail, 28 pass.
    EXPECT_EQ(Rule::parse(twentyNine, 1).payloadError(), E::numberRange);
    EXPECT_EQ(Rule::parse(twentyEight, 1).payloadError(), std::nullopt);
    // The payload of a hand-built rule is trimmed for the check only.
    const Rule blank({.id = 1, .ruleAction = RuleAction::DST_PORT, .content = "  "});
    // Two spaces trim to nothing, and an empty payload gives no format error, just like an absent
    // one.
    EXPECT_EQ(blank.payloadError(), std::nullopt);
    // Emptiness is judged on the untrimmed payload.
    EXPECT_EQ(blank.saveIssue(), std::nullopt);
}

// ------------------------------------------------------------ record plumbing

TEST(RuleRecord, JsonTextFormSearchAndOrder) {
    // The profile is added by copyWith because parse leaves it unset.
    const Rule rule = Rule::parse(u"DOMAIN-SUFFIX,a.com,Proxy", 5).copyWith({.profileId = 9});
    const Json json = rule.toJson();
    // Collects the keys in iteration order, so both the set and the sequence are fixed. profileId
    // is not among them although the rule has one: the JSON form does not carry it.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "ruleAction", "content", "ruleTarget", "ruleProvider", "subRule",
                                              "noResolve", "src", "order"}));
    // JSON uses the enumerator name with underscores, while the rule text uses the keyword with
    // hyphens. Mixing up the two spellings would break stored data.
    EXPECT_EQ(json["ruleAction"], "DOMAIN_SUFFIX");
    EXPECT_TRUE(json["ruleProvider"].is_null());
    EXPECT_EQ(Rule::parse(u"IP-CIDR6,::/0,DIRECT", 1).toJson()["ruleAction"], "IP_CIDR6");
    EXPECT_EQ(Rule::parse(u"SUB-RULE,(x),s", 1).toJson()["ruleAction"], "SUB_RULE");

    EXPECT_TRUE(rule.toString().startsWith(QStringLiteral("Rule(id: 5, profileId: 9, ")));
    EXPECT_TRUE(rule.toString().endsWith(QStringLiteral(")")));
    // profileId takes part in equality.
    EXPECT_NE(rule, rule.copyWith({.profileId = std::nullopt}));
    // The search covers both spellings of the type, so a user finds the rule by "DOMAIN_SUFFIX" as
    // well as by "DOMAIN-SUFFIX".
    EXPECT_EQ(rule.searchFields(), (QStringList{"DOMAIN_SUFFIX", "DOMAIN-SUFFIX,a.com,Proxy"}));

    // Without a neighbouring key the rule gets the starting key "a0".
    const Rule first = rule.autoOrder(std::nullopt);
    EXPECT_EQ(first.order(), Text("a0"));
    // Given a key, autoOrder makes one that sorts before it in plain string comparison, placing
    // the rule ahead of that neighbour.
    const Rule before = rule.autoOrder(QStringLiteral("a0"));
    ASSERT_TRUE(before.order());
    EXPECT_LT(*before.order(), QStringLiteral("a0"));
    // A rule that already has an order key keeps it, so "b5" survives although it sorts after
    // "a0".
    const Rule kept = rule.copyWith({.order = "b5"});
    EXPECT_EQ(kept.autoOrder(QStringLiteral("a0")).order(), Text("b5"));
    // The rule has no order of its own here, so the malformed key has to be used and is rejected.
    EXPECT_THROW(rule.autoOrder(QStringLiteral("!")), OrderKeyError);
}

// ---------------------------------------------------------------- rule lists

QList<Rule> parseAll(std::initializer_list<const char *> texts) {
    QList<Rule> out;
    // Ids count up from 100 in list order, so later tests can name a rule by its position: the
    // third has id 102.
    qint64 id = 100;
    for (const char *text : texts)
        out.append(Rule::parse(QString::fromUtf8(text), id++));
    return out;
}

TEST(RuleList, EncodeQuotesWhatYamlWouldMisread) {
    // An empty list gives empty text, with no header line.
    EXPECT_EQ(encodeRuleList({}), QString());
    // The first rule needs no quotes. The others hold a colon before a space, a space before #, or
    // a colon at the end, which YAML would take for a mapping or a comment. Inside single quotes
    // an apostrophe is doubled, so it's becomes it''s.
    const QList<Rule> rules = parseAll({"DOMAIN,a.com,DIRECT", "DOMAIN-KEYWORD,a: b,DIRECT",
                                        "DOMAIN-KEYWORD,it's: x,DIRECT", "DOMAIN,x #y,DIRECT", "MATCH,Proxy:"});
    EXPECT_EQ(encodeRuleList(rules), QStringLiteral("- DOMAIN,a.com,DIRECT\n"
                                                    "- 'DOMAIN-KEYWORD,a: b,DIRECT'\n"
                                                    "- 'DOMAIN-KEYWORD,it''s: x,DIRECT'\n"
                                                    "- 'DOMAIN,x #y,DIRECT'\n"
                                                    "- 'MATCH,Proxy:'\n"));
    // And it reads back to the same rules with the same ids.
    const QList<NumberedRule> back = decodeRuleList(encodeRuleList(rules), rules);
    // Stops the test on a wrong count, since the loop below indexes both lists together.
    ASSERT_EQ(back.size(), rules.size());
    for (qsizetype i = 0; i < rules.size(); ++i) {
        // Line numbers start at 1, while the list index starts at 0.
        EXPECT_EQ(back[i].line, i + 1);
        // Equality includes the id, which the text does not hold; it comes from the old rules
        // passed as the second argument.
        EXPECT_EQ(back[i].rule, rules[i]);
    }
}

TEST(RuleList, EveryCharacterReadsBack) {
    // Single quotes fold a line break, a carriage return included, to a
    // space, and cannot carry control characters: such texts are written
    // double-quoted with escapes, on one line.
    EXPECT_EQ(encodeRuleList({Rule::parse(QStringLiteral("UID,'\r:"), 1)}), QStringLiteral("- \"UID,'\\r:\"\n"));
    // Covers what could end or alter a line: CR, LF and CRLF, the Unicode line separators, a tab,
    // a control character, a byte order mark, a no-break space, and quotes and backslashes that
    // need care in an escaped string.
    const QString texts[] = {
        QStringLiteral("UID,'\r:"),
        QStringLiteral("DOMAIN-KEYWORD,a\rb,DIRECT"),
        QStringLiteral("DOMAIN-KEYWORD,a\nb,DIRECT"),
        QStringLiteral("DOMAIN-KEYWORD,a\r\nb: c,DIRECT"),
        QStringLiteral("DOMAIN-KEYWORD,\"q\\\": x #y,DIRECT"),
        QStringLiteral("DOMAIN-KEYWORD,tab\there: x,DIRECT"),
        QStringLiteral("DOMAIN-KEYWORD,bell\x07,DIRECT"),
        QStringLiteral("DOMAIN-KEYWORD,nel\u0085ls\u2028ps\u2029bom\uFEFF: x,DIRECT"),
        QStringLiteral("DOMAIN-KEYWORD,x,DIRECT\u00A0"),
        QStringLiteral("DOMAIN-REGEX,^a\\.b$,DIRECT"),
    };
    for (const QString &text : texts) {
        const Rule rule = Rule::parse(text, 7);
        SCOPED_TRACE(rule.rawValue().toStdString());
        const QString encoded = encodeRuleList({rule});
        // The one newline is the end of the entry. A raw line break inside the payload would
        // spread the rule over several lines, and the decoder numbers and reads rules by line.
        EXPECT_EQ(encoded.count(u'\n'), 1);
        const QList<NumberedRule> back = decodeRuleList(encoded, {rule});
        ASSERT_EQ(back.size(), 1);
        // Compared with rawValue rather than with text, because parse may already have tidied the
        // input, for example at its ends.
        EXPECT_EQ(back[0].rule.rawValue(), rule.rawValue());
        EXPECT_EQ(back[0].rule.id(), 7);
    }
}

TEST(RuleList, DecodeSkipsHeadersCommentsAndBlankLinesButCountsThem) {
    // Headers are matched without regard to case, with a space before the colon or with a
    // full-width colon. An entry may lack its dash. A # starts a comment after a space, so "#
    // note" is cut while "a#b.com" stays whole; after a closing quote a comment is dropped as
    // well.
    const QString text = QStringLiteral("rules:\r\n"
                                        "\n"
                                        "# a comment\n"
                                        "- DOMAIN-KEYWORD,ads,DIRECT # note\n"
                                        "  DOMAIN,a#b.com,Proxy\n"
                                        "Rules：\n"
                                        "RULES :\n"
                                        "-   \"DOMAIN-SUFFIX,q.com,DIRECT\" # quoted\n"
                                        "- 'DOMAIN,x: y,DIRECT'\n");
    const QList<NumberedRule> rules = decodeRuleList(text, {});
    // Of the nine lines, 1, 2, 3, 6 and 7 hold no rule. They still count, so the line numbers
    // below match what the user sees in an editor.
    ASSERT_EQ(rules.size(), 4);
    EXPECT_EQ(rules[0].line, 4);
    EXPECT_EQ(rules[0].rule.rawValue(), QStringLiteral("DOMAIN-KEYWORD,ads,DIRECT"));
    EXPECT_EQ(rules[1].line, 5);
    EXPECT_EQ(rules[1].rule.rawValue(), QStringLiteral("DOMAIN,a#b.com,Proxy"));
    EXPECT_EQ(rules[2].line, 8);
    EXPECT_EQ(rules[2].rule.rawValue(), QStringLiteral("DOMAIN-SUFFIX,q.com,DIRECT"));
    EXPECT_EQ(rules[3].line, 9);
    // The quotes are taken off before the rule is parsed, so the payload keeps its colon and space
    // but no quote marks.
    EXPECT_EQ(rules[3].rule.content(), Text("x: y"));
}

TEST(RuleList, LinesWithoutARuleTypeFail) {
    const struct {
        const char *text;
        int line;
    } cases[] = {
        {"- DOMAIN,a.com,DIRECT\n- FOO,bar,baz\n", 2},
        {"\n\n- # note\n", 3},
        {"rules: x\n", 1},
        {"- 'FOO,a: b'\n", 1},
        {"- \"unterminated\n", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Caught by hand because the line number in the exception has to be examined.
        try {
            decodeRuleList(QString::fromLatin1(c.text), {});
            // Reached when nothing was thrown, which would otherwise let the case pass unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const RuleLineException &e) {
            EXPECT_EQ(e.line(), c.line);
        }
    }
}

TEST(RuleList, EqualTextsTakeTheOldIdsInOrder) {
    // The ids are 100, 101 and 102; the first and the last rule share the same text.
    const QList<Rule> previous = parseAll({"DOMAIN,a.com,DIRECT", "DOMAIN,b.com,DIRECT", "DOMAIN,a.com,DIRECT"});
    const QString text = QStringLiteral("- DOMAIN,a.com,DIRECT\n- DOMAIN,b.com,Proxy\n- DOMAIN,a.com,DIRECT\n"
                                        "- DOMAIN,a.com,DIRECT\n- DOMAIN,b.com,DIRECT\n");
    // Ids are matched by text and not by position. The a.com lines take 100, then 102, and the
    // third finds none left. The unchanged b.com rule keeps 101 although it moved from second to
    // fifth place.
    const QList<NumberedRule> rules = decodeRuleList(text, previous);
    ASSERT_EQ(rules.size(), 5);
    EXPECT_EQ(rules[0].rule.id(), 100);
    EXPECT_NE(rules[1].rule.id(), 101); // changed text: a new rule
    EXPECT_EQ(rules[2].rule.id(), 102);
    EXPECT_NE(rules[3].rule.id(), 100); // a third equal line: new
    EXPECT_NE(rules[3].rule.id(), 102);
    EXPECT_EQ(rules[4].rule.id(), 101);
    // Lines without a match get ids that differ from each other too.
    EXPECT_NE(rules[1].rule.id(), rules[3].rule.id());
}

TEST(RuleList, CheckReportsTheFirstProblem) {
    // A line without a type is reported before an earlier save issue.
    RuleListCheck check = checkRuleList(QStringLiteral("- DOMAIN,a.com\n- DOMAIN,b.com,DIRECT\n- FOO,x,y\n"), {});
    // Asserted rather than expected, because the next lines dereference the issue.
    ASSERT_TRUE(check.issue);
    EXPECT_EQ(check.issue->line, 3);
    // No rule could be built from the FOO line, so the issue carries a line number alone. This is
    // how a caller tells an unreadable line from a rule that cannot be saved.
    EXPECT_FALSE(check.issue->rule);
    EXPECT_TRUE(check.rules.isEmpty());

    check = checkRuleList(QStringLiteral("- DOMAIN,b.com,DIRECT\n\n- DST-PORT,web,DIRECT\n- DOMAIN,a.com\n"), {});
    ASSERT_TRUE(check.issue);
    EXPECT_EQ(check.issue->line, 3);
    // For a save issue the rule itself comes along, so the caller can ask it for the exact reason.
    ASSERT_TRUE(check.issue->rule);
    EXPECT_EQ(check.issue->rule->saveIssue(), RuleSaveIssue::payload);
    EXPECT_TRUE(check.rules.isEmpty());

    // SUB-RULE lines drop out silently.
    const QList<Rule> previous = parseAll({"DOMAIN,b.com,DIRECT"});
    check =
        checkRuleList(QStringLiteral("- DOMAIN,b.com,DIRECT\n- SUB-RULE,(NETWORK,tcp),s1\n- MATCH,Proxy\n"), previous);
    // Elsewhere saveIssue flags a SUB-RULE, but here it neither stops the check nor appears in the
    // result.
    EXPECT_FALSE(check.issue);
    ASSERT_EQ(check.rules.size(), 2);
    // Full equality shows that the first rule took its id from previous. The MATCH line has no
    // earlier rule, so its new id is unknown and just the text is compared.
    EXPECT_EQ(check.rules[0], previous[0]);
    EXPECT_EQ(check.rules[1].rawValue(), QStringLiteral("MATCH,Proxy"));
}

TEST(RuleList, LargeListsRunOnAWorkerWithTheSameResults) {
    // Each host name is different and ids run from 1, so every line can find exactly its own old
    // id.
    QList<Rule> rules;
    for (int i = 0; i < 2500; ++i)
        rules.append(Rule::parse(QStringLiteral("DOMAIN-SUFFIX,host%1.example.com,Proxy").arg(i), i + 1));
    const QString text = test::await(encodeRuleListTask(rules));
    // The task must give the same text as the direct call, whichever way the work is run.
    EXPECT_EQ(text, encodeRuleList(rules));
    const RuleListCheck check = test::await(checkRuleListTask(text, rules));
    EXPECT_FALSE(check.issue);
    // Passing the original rules as previous restores their ids, which makes the whole lists
    // equal.
    EXPECT_EQ(check.rules, rules);
    // Small inputs are handled in place.
    const RuleListCheck small = test::await(checkRuleListTask(QStringLiteral("- FOO\n"), {}));
    // A line without a type comes back as an issue in the result, not as an exception out of the
    // task.
    ASSERT_TRUE(small.issue);
    EXPECT_EQ(small.issue->line, 1);
}

} // namespace

#include "veltrin/config/rule_list.h"

#include "veltrin/common/json.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/common/worker.h"
#include "veltrin/yaml/yaml.h"

#include <QHash>

namespace veltrin {

namespace {

// The text as a list item. Plain unless YAML or the line reader would
// misread it; then single-quoted while single quotes carry every character,
// else double-quoted with escapes: single quotes fold a line break, a
// carriage return included, to a space, and the editor would show control
// characters as they are.
QString ruleScalar(const QString &text) {
    const std::string utf8 = text.toStdString();
    const bool singleFits = fitsYamlSingleQuotes(utf8);
    const bool plain = singleFits && !text.contains(QStringLiteral(": ")) && !text.contains(QStringLiteral(" #")) &&
                       !text.endsWith(u':') &&
                       (text.isEmpty() || (!isBlank(text.front()) && !isBlank(text.back()) && text.front() != u'\'' &&
                                           text.front() != u'"'));
    if (plain)
        return text;
    if (!singleFits)
        return QString::fromStdString(writeYamlQuoted(utf8));
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// "rules:" / "Rules :" / "RULES：" (the full-width colon), whole line.
bool isRulesHeader(QStringView line) {
    if (line.size() < 6 || !line.startsWith(u"rules", Qt::CaseInsensitive))
        return false;
    // Only ASCII letters count: "ſ" or the Kelvin sign do not spell "rules".
    for (qsizetype i = 0; i < 5; ++i) {
        if (line[i].unicode() >= 0x80)
            return false;
    }
    const QChar last = line.back();
    if (last != u':' && last != QChar(0xFF1A))
        return false;
    for (qsizetype i = 5; i < line.size() - 1; ++i) {
        if (!isBlank(line[i]))
            return false;
    }
    return true;
}

// The value of one YAML document, or null when the text is malformed.
std::optional<Json> loadScalar(QStringView text) {
    try {
        return plainYaml(text.toUtf8().toStdString());
    } catch (const YamlException &) {
        return std::nullopt;
    }
}

QString ruleText(QStringView line) {
    if (line.startsWith(u'-')) {
        line = line.sliced(1);
        while (!line.isEmpty() && isBlank(line.front()))
            line = line.sliced(1);
    }
    if (line.startsWith(u'\'') || line.startsWith(u'"')) {
        const std::optional<Json> value = loadScalar(line);
        if (value && value->is_string())
            return QString::fromStdString(value->get_ref<const std::string &>());
        return line.toString();
    }
    const qsizetype comment = line.indexOf(QStringLiteral(" #"));
    if (comment < 0)
        return line.toString();
    QStringView cut = line.first(comment);
    while (!cut.isEmpty() && isBlank(cut.back()))
        cut.chop(1);
    return cut.toString();
}

struct IdQueue {
    QList<qint64> ids;
    qsizetype next = 0;
};

} // namespace

QString encodeRuleList(const QList<Rule> &rules) {
    QString out;
    out.reserve(rules.size() * 40);
    for (const Rule &rule : rules) {
        out += QStringLiteral("- ");
        out += ruleScalar(rule.rawValue());
        out += u'\n';
    }
    return out;
}

QList<NumberedRule> decodeRuleList(const QString &content, const QList<Rule> &previous) {
    QHash<QString, IdQueue> pool;
    pool.reserve(previous.size());
    for (const Rule &rule : previous)
        pool[rule.rawValue()].ids.append(rule.id());

    QList<NumberedRule> out;
    int lineNumber = 0;
    for (const QStringView rawLine : QStringView(content).tokenize(u'\n')) {
        ++lineNumber;
        QStringView line = rawLine;
        while (!line.isEmpty() && isBlank(line.front()))
            line = line.sliced(1);
        while (!line.isEmpty() && isBlank(line.back()))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#') || isRulesHeader(line))
            continue;
        const QString text = ruleText(line);
        const qsizetype comma = text.indexOf(u',');
        if (!ruleActionOfKeyword(QStringView(text).first(comma < 0 ? text.size() : comma).trimmed()))
            throw RuleLineException(lineNumber);
        // The id is settled after the text: an unchanged rule keeps its old
        // one, so a new id is drawn only for a rule that is really new.
        Rule rule = Rule::parse(text, 0);
        const auto found = pool.find(rule.rawValue());
        if (found != pool.end() && found->next < found->ids.size())
            rule = rule.copyWith({.id = found->ids[found->next++]});
        else
            rule = rule.copyWith({.id = snowflake().id()});
        out.append({lineNumber, rule});
    }
    return out;
}

RuleListCheck checkRuleList(const QString &content, const QList<Rule> &previous) {
    QList<NumberedRule> numbered;
    try {
        numbered = decodeRuleList(content, previous);
    } catch (const RuleLineException &e) {
        return {RuleLineIssue{e.line(), std::nullopt}, {}};
    }
    RuleListCheck result;
    result.rules.reserve(numbered.size());
    for (const NumberedRule &entry : numbered) {
        if (entry.rule.ruleAction() == RuleAction::SUB_RULE)
            continue;
        if (entry.rule.saveIssue())
            return {RuleLineIssue{entry.line, entry.rule}, {}};
        result.rules.append(entry.rule);
    }
    return result;
}

QCoro::Task<QString> encodeRuleListTask(QList<Rule> rules) {
    if (rules.size() <= kRuleListWorkerRules)
        co_return encodeRuleList(rules);
    // The task is a named local: GCC 12 destroys a capturing lambda inside a
    // co_await expression twice.
    QCoro::Task<QString> encoding = runInWorker([rules] { return encodeRuleList(rules); });
    const QString text = co_await encoding;
    co_return text;
}

QCoro::Task<RuleListCheck> checkRuleListTask(QString content, QList<Rule> previous) {
    if (previous.size() <= kRuleListWorkerRules && content.size() <= kRuleListWorkerChars)
        co_return checkRuleList(content, previous);
    QCoro::Task<RuleListCheck> checking = runInWorker([content, previous] { return checkRuleList(content, previous); });
    RuleListCheck check = co_await checking;
    co_return check;
}

} // namespace veltrin

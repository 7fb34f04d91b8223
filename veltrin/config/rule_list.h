#pragma once

// The rule-list text of the quick rule editor: one rule per YAML list item
// ("- DOMAIN-SUFFIX,example.com,Proxy"), read back line by line so that an
// error points at its line and unchanged rules keep their ids.

#include "veltrin/config/rule.h"

#include <QList>
#include <exception>
#include <qcoro/qcorotask.h>

namespace veltrin {

// A list line whose first comma-separated field names no rule type. Carries
// the 1-based line number and no message.
class RuleLineException : public std::exception {
public:
    explicit RuleLineException(int line) : line_(line) {}
    int line() const { return line_; }
    const char *what() const noexcept override { return "RuleLineException"; }

private:
    int line_;
};

// A rule with the 1-based line of the list text it was read from.
struct NumberedRule {
    int line = 0;
    Rule rule;
};

// The first line that cannot be saved: the rule read there, or none when the
// line names no rule type.
struct RuleLineIssue {
    int line = 0;
    std::optional<Rule> rule;
};

struct RuleListCheck {
    std::optional<RuleLineIssue> issue;
    QList<Rule> rules; // empty when there is an issue
};

// "- " + the rule text + "\n" per rule; the empty list gives the empty text.
// No header line. The text is quoted when YAML or the line reader would
// misread it: single-quoted, or double-quoted with escapes when it holds a
// line break or a control character, so every rule reads back unchanged.
QString encodeRuleList(const QList<Rule> &rules);

// Reads every rule line of `content`: blank lines, comments and a "rules:"
// header are skipped (but counted). A rule whose text equals that of a rule
// in `previous` takes that rule's id (equal texts in their old order); other
// rules get new ids. Throws RuleLineException for the first line that names
// no rule type.
QList<NumberedRule> decodeRuleList(const QString &content, const QList<Rule> &previous);

// The rules of the edited text, or the first line that cannot be saved: a
// line without a rule type (reported before any save issue), else the first
// rule with a save issue. SUB-RULE lines are left out without an issue.
RuleListCheck checkRuleList(const QString &content, const QList<Rule> &previous);

// The same, moved to a background worker when the list is large: encoding
// when there are more than 1,999 rules; checking when `previous` has more
// than 1,999 rules or the text more than 79,999 characters.
constexpr qsizetype kRuleListWorkerRules = 1999;
constexpr qsizetype kRuleListWorkerChars = 79999;
QCoro::Task<QString> encodeRuleListTask(QList<Rule> rules);
QCoro::Task<RuleListCheck> checkRuleListTask(QString content, QList<Rule> previous);

} // namespace veltrin

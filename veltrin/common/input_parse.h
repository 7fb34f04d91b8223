#pragma once

#include "veltrin/common/enum_support.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

namespace veltrin {

// Turning text pasted into a multi-line field into items: accepted entries,
// per-line problems and the number of items the caller already has. The
// parsers never throw on user input; blank lines, empty values and repeats
// vanish without a problem.

// What is wrong with one value. The screens turn it into a message; the
// list dialog relies on invalidValue being the fifth value.
VELTRIN_ENUM(InputIssueKind, missingValue, keyTooLong, valueTooLong, invalidUrl, invalidValue)

// The value's name ("valueTooLong").
QString inputIssueKindName(InputIssueKind kind);

struct InputIssue {
    int line = 0; // 1-based; blank lines count
    QString raw;  // the offending text
    InputIssueKind kind = InputIssueKind::invalidValue;

    bool operator==(const InputIssue &) const = default;
    // "InputIssue(line: 3, raw: x, kind: InputIssueKind.valueTooLong)"
    QString toString() const;
};

inline size_t qHash(const InputIssue &issue, size_t seed = 0) {
    return qHashMulti(seed, issue.line, issue.raw, int(issue.kind));
}

template <typename T> struct ParsedInput {
    QList<T> entries;      // accepted, in order of first occurrence
    int existingCount = 0; // distinct items the caller already has
    QList<InputIssue> issues;

    bool isValid() const { return issues.isEmpty(); }
};

using KeyValue = std::pair<QString, QString>;

struct ListInputOptions {
    QSet<QString> existing;
    std::function<bool(const QString &)> isValid; // empty: every value is valid
    std::optional<int> maxLength;
};

// Values separated by line breaks, "," or "，"; rule lines ("DOMAIN-SUFFIX,
// example.com,DIRECT") stay whole. Accepts YAML list items ("- x") and
// quoted or comma-terminated lines.
ParsedInput<QString> parseListInput(const QString &text, const ListInputOptions &options = {});

// One key and value per line: "key: value", "key value", "key=value",
// "key = value", either quoted. Key comparison folds case when asked; the
// key keeps its typed case.
ParsedInput<KeyValue> parseMapInput(const QString &text, const QSet<QString> &existingKeys, bool ignoreKeyCase,
                                    int maxKeyLength, int maxValueLength);

// URLs separated by whitespace or line breaks; a line holding one share link
// is taken whole (its name may contain spaces).
ParsedInput<QString> parseUrlInput(const QString &text, const QSet<QString> &existing,
                                   const std::function<bool(const QString &)> &isValid);

// One rule shaping what a single-line field accepts while the user types.
class TextInputFormatter {
public:
    enum class Kind { lengthLimit, digitsOnly, removeText };

    static TextInputFormatter lengthLimit(int maxLength);
    static TextInputFormatter digitsOnly();
    static TextInputFormatter removeText(QString text);

    Kind kind() const { return kind_; }
    int maxLength() const { return maxLength_; }
    const QString &removed() const { return removed_; }

    // The field's text after an edit from oldText to newText. A length
    // limit keeps the old text when it already was at the limit, and cuts
    // the new one otherwise.
    QString format(const QString &oldText, const QString &newText) const;

private:
    TextInputFormatter(Kind kind, int maxLength, QString removed)
        : kind_(kind), maxLength_(maxLength), removed_(std::move(removed)) {}

    Kind kind_;
    int maxLength_;
    QString removed_;
};

// Runs the formatters in order over one edit.
QString applyFormatters(const QList<TextInputFormatter> &formatters, const QString &oldText, const QString &newText);

struct TextInputLimits {
    // The maxima the forms use.
    static constexpr int name = 64;       // profiles, scripts, providers, proxies, groups, map keys
    static constexpr int shortText = 128; // WebDAV account, expected-status lists
    static constexpr int search = 256;
    static constexpr int password = 512; // WebDAV password
    static constexpr int content = 1024; // rule contents, filter patterns, option values
    static constexpr int url = 2048;
    static constexpr int digits = 10;     // numeric fields
    static constexpr int updateHours = 6; // resource update interval in hours

    static QList<TextInputFormatter> limit(int maxLength);
    static QList<TextInputFormatter> digitsOnly(int maxLength);
    // Names of proxies and groups: rule lines separate them by commas.
    static QList<TextInputFormatter> policyName(int maxLength);
};

} // namespace veltrin

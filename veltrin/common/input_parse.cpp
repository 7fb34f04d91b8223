/*
 * Splits pasted text into values, pairs or URLs, and shapes text while it is typed. The three
 * parsers share one path: forEachLine() cuts the text and strips list markup, the parser splits
 * the line and checks each item, and an EntryCollector sorts accepted items into new, already
 * present or repeated. A failed check records an issue and parsing goes on with the next item. The
 * formatters are separate from this and work on a single edit, in the order in which they are
 * listed.
 */
#include "veltrin/common/input_parse.h"

#include "veltrin/common/text_ext.h"

#include <QRegularExpression>

namespace veltrin {

namespace {

// Takes "\r\n" as one break, so Windows text leaves no stray "\r" at line ends. A lone "\r" does
// not break a line.
const QRegularExpression &lineSeparator() {
    static const QRegularExpression re(QStringLiteral("\\r?\\n"));
    return re;
}

// U+FF0C is the full-width comma typed with Chinese input methods.
const QRegularExpression &listSeparator() {
    static const QRegularExpression re(QStringLiteral("[,\\x{FF0C}]"));
    return re;
}

// Where the first blank is, or -1.
qsizetype firstBlank(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isBlank(text[i]))
            return i;
    }
    return -1;
}

// The non-empty runs between blanks.
QStringList splitAtBlanks(const QString &text) {
    QStringList out;
    qsizetype start = -1;
    // Runs one step past the end and treats that position as a blank, which closes a run reaching
    // the end of the text. The size test must stay first, or text[i] would be read out of range.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool blank = i == text.size() || isBlank(text[i]);
        if (!blank && start < 0)
            start = i;
        if (blank && start >= 0) {
            out.append(text.mid(start, i - start));
            start = -1;
        }
    }
    return out;
}

// Built once on first use. The entries must be upper case because isRule() upper-cases the word it
// looks up.
const QSet<QString> &ruleTypes() {
    static const QSet<QString> types = [] {
        QSet<QString> out;
        for (const char *word : {"DOMAIN",
                                 "DOMAIN-SUFFIX",
                                 "DOMAIN-KEYWORD",
                                 "DOMAIN-REGEX",
                                 "DOMAIN-WILDCARD",
                                 "GEOSITE",
                                 "IP-CIDR",
                                 "IP-CIDR6",
                                 "IP-SUFFIX",
                                 "IP-ASN",
                                 "GEOIP",
                                 "SRC-GEOIP",
                                 "SRC-IP-ASN",
                                 "SRC-IP-CIDR",
                                 "SRC-IP-SUFFIX",
                                 "DST-PORT",
                                 "SRC-PORT",
                                 "IN-PORT",
                                 "IN-TYPE",
                                 "IN-USER",
                                 "IN-NAME",
                                 "REMATCH-NAME",
                                 "PROCESS-PATH",
                                 "PROCESS-PATH-REGEX",
                                 "PROCESS-PATH-WILDCARD",
                                 "PROCESS-NAME",
                                 "PROCESS-NAME-REGEX",
                                 "PROCESS-NAME-WILDCARD",
                                 "UID",
                                 "NETWORK",
                                 "DSCP",
                                 "RULE-SET",
                                 "AND",
                                 "OR",
                                 "NOT",
                                 "SUB-RULE",
                                 "MATCH"})
            out.insert(QString::fromLatin1(word));
        return out;
    }();
    return types;
}

// Pasted YAML list items and comma-terminated lines: one leading "- " and
// one trailing "," go.
QString stripLineMarkup(const QString &line) {
    // The order matters: the dash is removed before the comma, and quotes are left for unquote(),
    // so "- 'a'," becomes "'a'" here.
    QString out = trimBlanks(line);
    if (out.startsWith(QStringLiteral("- ")))
        out = trimBlanks(out.mid(2));
    if (out.endsWith(u','))
        out = trimBlanks(out.chopped(1));
    return out;
}

QString unquote(const QString &text) {
    // A lone quote character is both first and last, so without this test it would pass as a
    // quoted text.
    if (text.size() <= 1)
        return text;
    const QChar first = text.front();
    // Only one matching pair goes, and quotes that differ at the two ends stay.
    if ((first == u'"' || first == u'\'') && text.back() == first)
        return trimBlanks(text.mid(1, text.size() - 2));
    return text;
}

// Only the word before the first comma decides, in any case: "domain-suffix,example.com" is a
// rule, while "example.com,DIRECT" is a list of two values. A line that starts with a comma is
// never a rule.
bool isRule(const QString &line) {
    const qsizetype comma = line.indexOf(u',');
    return comma > 0 && ruleTypes().contains(trimBlanks(line.left(comma)).toUpper());
}

// Splits at the first blank, or at the first "=" when the line has no blank. "key = value" gives
// "key" and "= value", whose sign is then dropped; "key: value" gives "key:" and "value", whose
// colon is chopped from the key. Gives nothing when there is no separator or either side ends up
// empty.
std::optional<KeyValue> splitMapLine(const QString &line) {
    QString key;
    QString value;
    const qsizetype blank = firstBlank(line);
    if (blank < 0) {
        // Only the first "=" separates, so "k=a=b" keeps "a=b" as its value.
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return std::nullopt;
        key = line.left(equals);
        value = line.mid(equals + 1);
    } else {
        key = line.left(blank);
        value = trimBlanks(line.mid(blank));
        // A colon counts as a separator only with a space behind it, so "listen :8080" keeps
        // ":8080" as its value.
        if (value.startsWith(u'=') || value.startsWith(QStringLiteral(": ")))
            value = trimBlanks(value.mid(1));
    }
    if (key.endsWith(u':') || key.endsWith(u'='))
        key.chop(1);
    key = unquote(trimBlanks(key));
    value = unquote(value);
    if (key.isEmpty() || value.isEmpty())
        return std::nullopt;
    return KeyValue{key, value};
}

// Keeps the first occurrence of each key: a key the caller already has is
// counted, a new one becomes an entry.
template <typename T> class EntryCollector {
public:
    // Both arguments are held by reference and must outlive the collector, so a temporary set must
    // not be passed as existing.
    EntryCollector(ParsedInput<T> &out, const QSet<QString> &existing) : out_(out), existing_(existing) {}

    // The key decides on identity and may differ from the entry, as with folded map keys.
    void add(const QString &key, const T &entry) {
        // Tested before existing_, so an item the caller has is counted once however often the
        // text repeats it.
        if (seen_.contains(key))
            return;
        seen_.insert(key);
        if (existing_.contains(key))
            ++out_.existingCount;
        else
            out_.entries.append(entry);
    }

private:
    ParsedInput<T> &out_;
    const QSet<QString> &existing_;
    QSet<QString> seen_;
};

// Calls visit(lineNumber, line) for every line with its list markup
// stripped; line numbers are 1-based and count blank lines.
template <typename Visit> void forEachLine(const QString &text, Visit visit) {
    const QStringList all = text.split(lineSeparator());
    for (int i = 0; i < all.size(); ++i)
        visit(i + 1, stripLineMarkup(all[i]));
}

} // namespace

VELTRIN_ENUM_TABLE(InputIssueKind)

QString inputIssueKindName(InputIssueKind kind) { return enumName(kind); }

QString InputIssue::toString() const {
    // The qualified call is needed: inside this method a plain toString would find the member,
    // which takes no arguments.
    return QStringLiteral("InputIssue(line: ") + QString::number(line) + QStringLiteral(", raw: ") + raw +
           QStringLiteral(", kind: ") + veltrin::toString(kind) + u')';
}

ParsedInput<QString> parseListInput(const QString &text, const ListInputOptions &options) {
    ParsedInput<QString> out;
    EntryCollector<QString> collector(out, options.existing);
    forEachLine(text, [&](int lineNumber, const QString &stripped) {
        const QString unquoted = unquote(stripped);
        // The rule test looks at the unquoted line, so a quoted rule stays whole. Other lines are
        // split with their quotes still on and unquoted piece by piece; unquoting the line "a","b"
        // first would remove its outer quotes and leave the inner ones behind.
        const QStringList pieces = isRule(unquoted) ? QStringList{unquoted} : stripped.split(listSeparator());
        for (const QString &piece : pieces) {
            const QString value = unquote(trimBlanks(piece));
            if (value.isEmpty())
                continue;
            // The length is counted in UTF-16 units after unquoting, so quotes do not use up the
            // limit. Each value gets at most one issue, and a rejected value never reaches the
            // collector, so repeating it reports it again.
            if (options.maxLength && value.size() > *options.maxLength) {
                out.issues.append({lineNumber, value, InputIssueKind::valueTooLong});
                continue;
            }
            if (options.isValid && !options.isValid(value)) {
                out.issues.append({lineNumber, value, InputIssueKind::invalidValue});
                continue;
            }
            collector.add(value, value);
        }
    });
    return out;
}

ParsedInput<KeyValue> parseMapInput(const QString &text, const QSet<QString> &existingKeys, bool ignoreKeyCase,
                                    int maxKeyLength, int maxValueLength) {
    auto fold = [ignoreKeyCase](const QString &key) { return ignoreKeyCase ? key.toLower() : key; };
    // Keys the caller has are folded in the same way as typed ones, or "Host" and "host" would not
    // meet. The set is a named local because the collector refers to it.
    QSet<QString> existing;
    for (const QString &key : existingKeys)
        existing.insert(fold(key));
    ParsedInput<KeyValue> out;
    EntryCollector<KeyValue> collector(out, existing);
    forEachLine(text, [&](int lineNumber, const QString &stripped) {
        // Without this an empty line would be reported as lacking a value.
        if (stripped.isEmpty())
            return;
        const std::optional<KeyValue> pair = splitMapLine(stripped);
        if (!pair) {
            out.issues.append({lineNumber, stripped, InputIssueKind::missingValue});
            return;
        }
        if (pair->first.size() > maxKeyLength) {
            out.issues.append({lineNumber, pair->first, InputIssueKind::keyTooLong});
            return;
        }
        if (pair->second.size() > maxValueLength) {
            out.issues.append({lineNumber, pair->second, InputIssueKind::valueTooLong});
            return;
        }
        // Compares by folded key but stores the typed pair. With case ignored, "Accept: a"
        // followed by "accept: b" yields only "Accept" with "a".
        collector.add(fold(pair->first), *pair);
    });
    return out;
}

ParsedInput<QString> parseUrlInput(const QString &text, const QSet<QString> &existing,
                                   const std::function<bool(const QString &)> &isValid) {
    ParsedInput<QString> out;
    EntryCollector<QString> collector(out, existing);
    forEachLine(text, [&](int lineNumber, const QString &stripped) {
        // The link test sees the whole line first, because splitting at blanks would cut a link
        // whose name contains spaces.
        const QStringList pieces = isShareLink(stripped) ? QStringList{stripped} : splitAtBlanks(stripped);
        for (const QString &piece : pieces) {
            const QString value = unquote(piece);
            if (value.isEmpty())
                continue;
            // Called without a test for emptiness, unlike the list parser's option: an empty
            // std::function would throw here, so the caller must supply a check.
            if (!isValid(value)) {
                out.issues.append({lineNumber, value, InputIssueKind::invalidUrl});
                continue;
            }
            collector.add(value, value);
        }
    });
    return out;
}

TextInputFormatter TextInputFormatter::lengthLimit(int maxLength) { return {Kind::lengthLimit, maxLength, {}}; }
TextInputFormatter TextInputFormatter::digitsOnly() { return {Kind::digitsOnly, 0, {}}; }
TextInputFormatter TextInputFormatter::removeText(QString text) { return {Kind::removeText, 0, std::move(text)}; }

QString TextInputFormatter::format(const QString &oldText, const QString &newText) const {
    switch (kind_) {
    case Kind::lengthLimit:
        if (newText.size() <= maxLength_)
            return newText;
        // Keeping the old text stops an insertion in the middle from pushing the last character
        // out: at limit 5, "abcde" edited to "abcXde" stays "abcde". From "abcd", a paste giving
        // "abcdXYZ" is cut to "abcdX" instead.
        if (oldText.size() == maxLength_)
            return oldText;
        return take(newText, maxLength_);
    case Kind::digitsOnly: {
        QString out;
        for (QChar c : newText)
            if (c >= u'0' && c <= u'9')
                out += c;
        return out;
    }
    case Kind::removeText: {
        QString out = newText;
        return removed_.isEmpty() ? out : out.remove(removed_);
    }
    }
    // Each case above returns, so only a kind outside the enumerators gets here.
    return newText;
}

QString applyFormatters(const QList<TextInputFormatter> &formatters, const QString &oldText, const QString &newText) {
    QString text = newText;
    // Each formatter gets the result of the one before it, but the same oldText from before the
    // edit.
    for (const TextInputFormatter &formatter : formatters)
        text = formatter.format(oldText, text);
    return text;
}

QList<TextInputFormatter> TextInputLimits::limit(int maxLength) { return {TextInputFormatter::lengthLimit(maxLength)}; }

QList<TextInputFormatter> TextInputLimits::digitsOnly(int maxLength) {
    // Filtering comes before the limit so that dropped characters do not use up room: at limit 5,
    // pasting "12ab345" into an empty field gives "12345", while cutting first would leave "123".
    return {TextInputFormatter::digitsOnly(), TextInputFormatter::lengthLimit(maxLength)};
}

QList<TextInputFormatter> TextInputLimits::policyName(int maxLength) {
    // Commas go first for the same reason: at limit 3, "a,bc" becomes "abc" and fits.
    return {TextInputFormatter::removeText(QStringLiteral(",")), TextInputFormatter::lengthLimit(maxLength)};
}

} // namespace veltrin

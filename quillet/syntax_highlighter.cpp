/*
 * Splits a line of YAML, JSON or JavaScript into coloured spans and remembers the result under the
 * line's text. Each tokeniser is a single forward scan with little or no context, and text it has
 * no class for gets no span. A request for one line is answered from the cache or tokenised on the
 * spot; a warm-up does the same for many lines and hands large batches to a worker thread. The
 * worker only tokenises copies, and its results enter the cache on the highlighter's own thread.
 */
#include "quillet/syntax_highlighter.h"

#include <QFutureWatcher>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace quillet {

QString highlightClassName(HighlightClass cls) {
    switch (cls) {
    case HighlightClass::comment:
        return QStringLiteral("comment");
    case HighlightClass::attr:
        return QStringLiteral("attr");
    case HighlightClass::string:
        return QStringLiteral("string");
    case HighlightClass::number:
        return QStringLiteral("number");
    case HighlightClass::literal:
        return QStringLiteral("literal");
    case HighlightClass::meta:
        return QStringLiteral("meta");
    case HighlightClass::bullet:
        return QStringLiteral("bullet");
    case HighlightClass::type:
        return QStringLiteral("type");
    case HighlightClass::variable:
        return QStringLiteral("variable");
    case HighlightClass::punctuation:
        return QStringLiteral("punctuation");
    case HighlightClass::keyword:
        return QStringLiteral("keyword");
    case HighlightClass::builtIn:
        return QStringLiteral("built_in");
    case HighlightClass::title:
        return QStringLiteral("title");
    case HighlightClass::regexp:
        return QStringLiteral("regexp");
    }
    return QString();
}

namespace {

// Collects spans, skipping empty ones.
struct SpanOut {
    QList<HighlightSpan> spans;
    // Takes an end offset but stores a length: 4 to 7 becomes start 4, length 3.
    void add(qsizetype start, qsizetype end, HighlightClass cls) {
        if (end > start)
            spans.append({qint32(start), qint32(end - start), cls});
    }
};

bool isSpace(QChar c) { return c == u' ' || c == u'\t'; }

// The end of a quoted string starting at `at` (the quote): past the closing
// quote, or the line's end. Backslash escapes unless `doubledQuote`, where
// two quotes stand for one.
qsizetype quotedEnd(const QString &t, qsizetype at, bool doubledQuote) {
    const QChar quote = t[at];
    qsizetype i = at + 1;
    while (i < t.size()) {
        // When the backslash is the last character, this step passes the end of the line; the loop
        // then stops and the line's size is returned.
        if (!doubledQuote && t[i] == u'\\') {
            i += 2;
            continue;
        }
        if (t[i] == quote) {
            // In 'it''s' the quotes at 3 and 4 are taken as a pair and the scan goes on to the one
            // at 6, so the result is 7.
            if (doubledQuote && i + 1 < t.size() && t[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return t.size();
}

qsizetype skipSpaces(const QString &t, qsizetype i) {
    while (i < t.size() && isSpace(t[i]))
        ++i;
    return i;
}

// Judges a whole word, sign included, for the YAML and JSON scans; JavaScript numbers are scanned
// separately.
bool isNumberText(QStringView s) {
    if (s.isEmpty())
        return false;
    qsizetype i = 0;
    if (s[0] == u'-' || s[0] == u'+')
        ++i;
    if (i >= s.size())
        return false;
    if (s.mid(i).compare(u".inf", Qt::CaseInsensitive) == 0 || s.mid(i).compare(u".nan", Qt::CaseInsensitive) == 0)
        return true;
    // A bare "0x" is too short for this branch and is turned down at the "x" by the decimal loop
    // below.
    if (s.size() > i + 2 && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'o' || s[i + 1] == u'b')) {
        for (qsizetype k = i + 2; k < s.size(); ++k)
            if (!(s[k].isDigit() || (s[k].toLower() >= u'a' && s[k].toLower() <= u'f') || s[k] == u'_'))
                return false;
        return true;
    }
    bool digits = false, dot = false, exp = false;
    for (; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u'_' && digits) {
        } else if (c == u'.' && !dot && !exp) {
            dot = true;
        } else if ((c == u'e' || c == u'E') && digits && !exp) {
            exp = true;
            // Digits are required afresh after the exponent mark, so "1e5" passes and "1e" does
            // not.
            digits = false;
            if (i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-'))
                ++i;
        } else {
            return false;
        }
    }
    return digits;
}

// ---- YAML

bool isYamlLiteral(QStringView s) {
    // Built once, on first use. C++ guards that initialisation between threads, which matters
    // because the warm-up worker tokenises too.
    static const QSet<QString> words = {QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("null"),
                                        QStringLiteral("yes"),  QStringLiteral("no"),    QStringLiteral("on"),
                                        QStringLiteral("off"),  QStringLiteral("~")};
    return words.contains(s.toString().toLower());
}

// A colon that ends a key: followed by a space, the end, or (in flow) a
// flow character.
bool isKeyColon(const QString &t, qsizetype i, bool inFlow) {
    if (i >= t.size() || t[i] != u':')
        return false;
    // The blank is what tells "a: b" from "12:30", whose colon stays inside the scalar.
    if (i + 1 >= t.size() || isSpace(t[i + 1]))
        return true;
    return inFlow && (t[i + 1] == u',' || t[i + 1] == u']' || t[i + 1] == u'}');
}

// Trailing blanks go first, since the "true " before a comment would otherwise match no word. Text
// that is neither literal nor number gets no span.
void classifyYamlScalar(SpanOut &out, const QString &t, qsizetype start, qsizetype end) {
    while (end > start && isSpace(t[end - 1]))
        --end;
    const QStringView s = QStringView(t).mid(start, end - start);
    if (isYamlLiteral(s))
        out.add(start, end, HighlightClass::literal);
    else if (isNumberText(s))
        out.add(start, end, HighlightClass::number);
}

// Markers and leading dashes are taken first, then the loop reads one token per turn. Two
// variables carry the context: the depth of open flow brackets, which decides whether commas and
// closing brackets end a scalar, and whether a key may still stand here. "a: 1 # x" gives a key, a
// colon, a number and a comment.
LineSpans tokenizeYaml(const QString &t) {
    SpanOut out;
    qsizetype i = skipSpaces(t, 0);
    if (i == 0 && t.startsWith(u'%')) {
        out.add(0, t.size(), HighlightClass::meta);
        return out.spans;
    }
    if (i == 0 && (t.startsWith(u"---") || t.startsWith(u"...")) && (t.size() == 3 || isSpace(t[3]))) {
        out.add(0, 3, HighlightClass::meta);
        i = skipSpaces(t, 3);
    }
    // One line can open several sequences: "- - a" gives two bullets.
    while (i < t.size() && t[i] == u'-' && (i + 1 == t.size() || isSpace(t[i + 1]))) {
        out.add(i, i + 1, HighlightClass::bullet);
        i = skipSpaces(t, i + 1);
    }
    int depth = 0;
    bool keyAllowed = true; // at the start of a block value or after "{" / ","
    while (i < t.size()) {
        const QChar c = t[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == u'#' && (i == 0 || isSpace(t[i - 1]))) {
            out.add(i, t.size(), HighlightClass::comment);
            break;
        }
        if (c == u'[' || c == u'{' || c == u']' || c == u'}' || c == u',') {
            if (c == u'[' || c == u'{')
                ++depth;
            else if (c != u',' && depth > 0)
                --depth;
            out.add(i, i + 1, HighlightClass::punctuation);
            // A closing bracket ends a value, so no key is looked for until the next opening
            // bracket or comma.
            keyAllowed = c == u'{' || c == u',' || c == u'[';
            ++i;
            continue;
        }
        // A tag leaves keyAllowed as it was, and so does an anchor below: in "&x key: 1" the key
        // is still recognised.
        if (c == u'!') {
            qsizetype e = i;
            while (e < t.size() && !isSpace(t[e]) && t[e] != u',' && t[e] != u']' && t[e] != u'}')
                ++e;
            out.add(i, e, HighlightClass::type);
            i = e;
            continue;
        }
        if ((c == u'&' || c == u'*') && i + 1 < t.size() && !isSpace(t[i + 1])) {
            qsizetype e = i + 1;
            while (e < t.size() && !isSpace(t[e]) && t[e] != u',' && t[e] != u']' && t[e] != u'}')
                ++e;
            out.add(i, e, HighlightClass::variable);
            i = e;
            continue;
        }
        // Leading dashes are already consumed, so this takes one that follows a tag or anchor, as
        // in "!x - a"; otherwise "- a" would be read as a scalar.
        if (c == u'-' && depth == 0 && (i + 1 == t.size() || isSpace(t[i + 1])) && keyAllowed) {
            out.add(i, i + 1, HighlightClass::bullet);
            ++i;
            continue;
        }
        qsizetype end;
        bool quoted = c == u'"' || c == u'\'';
        if (quoted) {
            // Single quotes know no backslash escapes in YAML, only the doubled quote.
            end = quotedEnd(t, i, c == u'\'');
        } else {
            // A plain scalar runs to a key colon, a comment, or (in flow) a
            // flow character.
            end = i;
            while (end < t.size()) {
                if (isKeyColon(t, end, depth > 0))
                    break;
                // A "#" with no blank before it, as in "a#b", belongs to the scalar. Looking one
                // back stays within the line, because a "#" at its very start was taken as a
                // comment above.
                if (t[end] == u'#' && isSpace(t[end - 1]))
                    break;
                if (depth > 0 && (t[end] == u',' || t[end] == u']' || t[end] == u'}'))
                    break;
                ++end;
            }
            if (end == i) {
                // A key colon where no key may stand ("a: b: c", "[a]: b"):
                // marked as it is and passed, so the scan moves on.
                out.add(i, i + 1, HighlightClass::punctuation);
                keyAllowed = false;
                ++i;
                continue;
            }
        }
        // The skip serves quoted keys with a blank before the colon. A plain scalar has already
        // run up to the colon, so its blanks are trimmed instead: for "a : b" the scan ends at 2
        // and the key span covers 0 to 1.
        qsizetype after = skipSpaces(t, end);
        if (keyAllowed && isKeyColon(t, after, depth > 0)) {
            qsizetype keyEnd = end;
            while (keyEnd > i && isSpace(t[keyEnd - 1]))
                --keyEnd;
            out.add(i, keyEnd, HighlightClass::attr);
            out.add(after, after + 1, HighlightClass::punctuation);
            i = after + 1;
            // The value follows; "a: b: c" is no YAML, so no second key.
            keyAllowed = false;
            continue;
        }
        if (quoted)
            out.add(i, end, HighlightClass::string);
        else
            classifyYamlScalar(out, t, i, end);
        keyAllowed = false;
        i = end;
    }
    if (out.spans.isEmpty() && t.isEmpty())
        return std::nullopt;
    return out.spans;
}

// ---- JSON

LineSpans tokenizeJson(const QString &t) {
    SpanOut out;
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t[i];
        if (isSpace(c)) {
            ++i;
        } else if (c == u'"') {
            const qsizetype end = quotedEnd(t, i, false);
            // A string is a key when a colon comes next on the same line; with the colon on the
            // following line it is coloured as a string.
            const qsizetype after = skipSpaces(t, end);
            out.add(i, end, after < t.size() && t[after] == u':' ? HighlightClass::attr : HighlightClass::string);
            i = end;
        } else if (c == u'{' || c == u'}' || c == u'[' || c == u']' || c == u',' || c == u':') {
            out.add(i, i + 1, HighlightClass::punctuation);
            ++i;
        } else {
            qsizetype end = i;
            while (end < t.size() &&
                   (t[end].isLetterOrNumber() || t[end] == u'-' || t[end] == u'+' || t[end] == u'.' || t[end] == u'_'))
                ++end;
            // No word starts here, as with a "/". The character is stepped over, or the scan would
            // never move on.
            if (end == i) {
                ++i;
                continue;
            }
            const QStringView word = QStringView(t).mid(i, end - i);
            // Case counts here, unlike in YAML: "True" gets no span.
            if (word == u"true" || word == u"false" || word == u"null")
                out.add(i, end, HighlightClass::literal);
            else if (isNumberText(word))
                out.add(i, end, HighlightClass::number);
            i = end;
        }
    }
    if (t.isEmpty())
        return std::nullopt;
    return out.spans;
}

// ---- JavaScript

bool isIdentStart(QChar c) { return c.isLetter() || c == u'_' || c == u'$'; }
bool isIdentPart(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

const QSet<QString> &jsKeywords() {
    // Matching is by spelling alone, so "get", "of" or "from" used as an ordinary name is coloured
    // as well, unless it follows a dot.
    static const QSet<QString> words = {"async",    "await",    "break",      "case",   "catch",    "class", "const",
                                        "continue", "debugger", "default",    "delete", "do",       "else",  "export",
                                        "extends",  "finally",  "for",        "from",   "function", "get",   "if",
                                        "import",   "in",       "instanceof", "let",    "new",      "of",    "return",
                                        "set",      "static",   "super",      "switch", "this",     "throw", "try",
                                        "typeof",   "var",      "void",       "while",  "with",     "yield"};
    return words;
}

const QSet<QString> &jsLiterals() {
    static const QSet<QString> words = {"true", "false", "null", "undefined", "NaN", "Infinity"};
    return words;
}

const QSet<QString> &jsBuiltIns() {
    static const QSet<QString> words = {"console", "Math",    "JSON",    "Object",     "Array",      "String",
                                        "Number",  "Boolean", "Promise", "Date",       "RegExp",     "Error",
                                        "Map",     "Set",     "Symbol",  "parseInt",   "parseFloat", "isNaN",
                                        "require", "module",  "exports", "globalThis", "BigInt",     "Reflect"};
    return words;
}

LineSpans tokenizeJavaScript(const QString &t) {
    SpanOut out;
    qsizetype i = skipSpaces(t, 0);
    // The body of a block comment, by its usual leading star.
    if (i < t.size() && t[i] == u'*' && (i + 1 == t.size() || isSpace(t[i + 1]) || t[i + 1] == u'/')) {
        out.add(i, t.size(), HighlightClass::comment);
        return out.spans;
    }
    // Whether a "/" here starts a regular expression (no value before it).
    bool regexAllowed = true;
    // Set by "function" or "class" so that the next identifier becomes a title. Spaces and
    // comments in between keep it, while punctuation clears it, so in "function (a)" the "a" is no
    // title.
    bool titleNext = false;
    while (i < t.size()) {
        const QChar c = t[i];
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == u'/' && i + 1 < t.size() && t[i + 1] == u'/') {
            out.add(i, t.size(), HighlightClass::comment);
            break;
        }
        if (c == u'/' && i + 1 < t.size() && t[i + 1] == u'*') {
            const qsizetype close = t.indexOf(u"*/", i + 2);
            const qsizetype end = close < 0 ? t.size() : close + 2;
            out.add(i, end, HighlightClass::comment);
            i = end;
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`') {
            // A template literal is read like any other string, up to the next unescaped backtick
            // or the line's end.
            const qsizetype end = quotedEnd(t, i, false);
            out.add(i, end, HighlightClass::string);
            i = end;
            regexAllowed = false;
            continue;
        }
        if (c == u'/' && regexAllowed) {
            qsizetype e = i + 1;
            // Inside square brackets a slash does not end the expression, so "/[/]/" is one span
            // of five units.
            bool inClass = false;
            while (e < t.size()) {
                if (t[e] == u'\\') {
                    e += 2;
                    continue;
                }
                if (t[e] == u'[')
                    inClass = true;
                else if (t[e] == u']')
                    inClass = false;
                else if (t[e] == u'/' && !inClass)
                    break;
                ++e;
            }
            // Without a closing slash nothing is marked, and the "/" falls through to the
            // punctuation handling at the bottom.
            if (e < t.size()) {
                ++e;
                while (e < t.size() && t[e].isLetter())
                    ++e;
                out.add(i, e, HighlightClass::regexp);
                i = e;
                regexAllowed = false;
                continue;
            }
        }
        if (c.isDigit() || (c == u'.' && i + 1 < t.size() && t[i + 1].isDigit())) {
            qsizetype e = i;
            // Letters are taken along for forms such as "0xff" and "10n". A sign joins only right
            // after an "e", so "1e-5" is one number and "1-5" is two.
            while (e < t.size() && (t[e].isLetterOrNumber() || t[e] == u'.' || t[e] == u'_' ||
                                    ((t[e] == u'+' || t[e] == u'-') && (t[e - 1] == u'e' || t[e - 1] == u'E'))))
                ++e;
            out.add(i, e, HighlightClass::number);
            i = e;
            regexAllowed = false;
            continue;
        }
        if (isIdentStart(c)) {
            qsizetype e = i;
            while (e < t.size() && isIdentPart(t[e]))
                ++e;
            const QString word = t.mid(i, e - i);
            // After a dot a word is a property name, so the "delete" in "map.delete" is not
            // coloured as a keyword.
            const bool member = i > 0 && t[i - 1] == u'.';
            if (titleNext) {
                out.add(i, e, HighlightClass::title);
                titleNext = false;
                regexAllowed = false;
            } else if (!member && jsKeywords().contains(word)) {
                out.add(i, e, HighlightClass::keyword);
                titleNext = word == u"function" || word == u"class";
                // An expression can follow most keywords, so the slash in "return /x/" starts a
                // regular expression; "this" and "super" are values, after which it divides.
                regexAllowed = word != u"this" && word != u"super";
            } else if (!member && jsLiterals().contains(word)) {
                out.add(i, e, HighlightClass::literal);
                regexAllowed = false;
            } else if (!member && jsBuiltIns().contains(word)) {
                out.add(i, e, HighlightClass::builtIn);
                regexAllowed = false;
            } else {
                regexAllowed = false;
            }
            i = e;
            continue;
        }
        titleNext = false;
        // After a closing bracket a slash is read as division, after other punctuation as the
        // start of a regular expression.
        regexAllowed = !(c == u')' || c == u']' || c == u'}');
        ++i;
    }
    if (t.isEmpty())
        return std::nullopt;
    return out.spans;
}

} // namespace

LineSpans tokenizeLine(Language language, const QString &text) {
    if (text.isEmpty())
        return std::nullopt;
    switch (language) {
    case Language::yaml:
        return tokenizeYaml(text);
    case Language::json:
        return tokenizeJson(text);
    case Language::javascript:
        return tokenizeJavaScript(text);
    case Language::plain:
        break;
    }
    return std::nullopt;
}

SyntaxHighlighter::SyntaxHighlighter(Language language, QObject *parent) : QObject(parent), language_(language) {}

SyntaxHighlighter::~SyntaxHighlighter() {
    // Disconnecting first keeps the finished handler from running, so the waiters are dropped
    // uncalled. The wait then blocks until the worker has ended.
    if (pending_) {
        pending_->disconnect(this);
        pending_->waitForFinished();
    }
}

bool SyntaxHighlighter::hasLineSpan(const QString &text) const {
    return text.size() > kLongLine || cache_.contains(text);
}

std::optional<LineSpans> SyntaxHighlighter::cachedLineSpan(const QString &text) const {
    // The outer optional tells whether the answer is known, the inner one whether there are spans.
    // A long line is thus a known "no spans", while an absent text leaves the outer one empty.
    if (text.size() > kLongLine)
        return LineSpans();
    auto found = cache_.constFind(text);
    if (found == cache_.constEnd())
        return std::nullopt;
    return *found;
}

LineSpans SyntaxHighlighter::lineSpan(const QString &text) {
    if (text.size() > kLongLine)
        return std::nullopt;
    auto found = cache_.constFind(text);
    if (found != cache_.constEnd())
        return *found;
    // The entry is copied into the result, so a later clearing of the cache does not touch what
    // the caller holds.
    return remember(text, tokenizeLine(language_, text));
}

// Nothing is evicted by age: a call that finds 8,000 entries drops them all and starts over. The
// returned reference points into the cache and must not be kept across later changes to it.
const LineSpans &SyntaxHighlighter::remember(const QString &text, LineSpans spans) {
    if (cache_.size() >= kCacheEntries)
        cache_.clear();
    return *cache_.insert(text, std::move(spans));
}

void SyntaxHighlighter::preHighlightLines(const QList<qint64> &lines, const std::function<QString(qint64)> &lineText,
                                          std::function<void()> done) {
    // Queued before the check below, so that a call during a running warm-up is still notified;
    // the lines it passes are not looked at.
    if (done)
        waiters_.push_back(std::move(done));
    if (pending_)
        return;
    QStringList texts;
    QSet<QString> seen;
    qsizetype total = 0;
    for (qint64 line : lines) {
        QString text = lineText(line);
        // Identical lines count once, both for the work and for the total.
        if (text.size() > kLongLine || cache_.contains(text) || seen.contains(text))
            continue;
        seen.insert(text);
        total += text.size();
        texts.append(std::move(text));
    }
    // Fifty new texts of 39 units make 1,950 and are done right here, with the waiters called
    // before this method returns; a total of 2,000 goes to the worker.
    if (total < kBackgroundChars) {
        for (const QString &text : texts)
            lineSpan(text);
        finishWarmUp();
        return;
    }
    // Kept in the order given to the worker, because result i is stored under text i.
    pendingTexts_ = texts;
    pending_ = new QFutureWatcher<QList<LineSpans>>(this);
    // Connected before the future is set, so that the finish of a fast worker is not missed.
    connect(pending_, &QFutureWatcherBase::finished, this, [this] {
        const QList<LineSpans> results = pending_->result();
        for (qsizetype i = 0; i < results.size() && i < pendingTexts_.size(); ++i)
            remember(pendingTexts_[i], results[i]);
        // The watcher is still emitting this signal, so its deletion is put off to the event loop.
        // The pointer is cleared before the waiters run, so that one of them can start a new
        // warm-up.
        pending_->deleteLater();
        pending_ = nullptr;
        pendingTexts_.clear();
        finishWarmUp();
    });
    // The worker captures copies of the language and the texts instead of this object, so it never
    // reaches the cache.
    const Language language = language_;
    pending_->setFuture(QtConcurrent::run([language, texts] {
        QList<LineSpans> results;
        results.reserve(texts.size());
        for (const QString &text : texts)
            results.append(tokenizeLine(language, text));
        return results;
    }));
}

void SyntaxHighlighter::finishWarmUp() {
    // Moved out first, because a waiter may ask for another warm-up and so append to the member
    // list while this loop runs.
    auto waiters = std::move(waiters_);
    waiters_.clear();
    for (auto &waiter : waiters)
        waiter();
}

} // namespace quillet

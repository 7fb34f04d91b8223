/*
 * Completes JavaScript from regular expressions over the text before the caret, without parsing
 * the script. The call operator tries the contexts from narrow to broad: bracket key, string
 * value, member access, object key, then plain words. The first that matches decides, even if it
 * has nothing to offer. Keys and values come from tables built from the configuration schema on
 * the first request that needs them, and completeFrom ranks the candidates of whichever context
 * was chosen.
 */
#include "quillet/completion/script_completion.h"

#include "quillet/completion/completion_matcher.h"
#include "quillet/completion/completion_text.h"

#include <QRegularExpression>
#include <QSet>

namespace quillet {

namespace {

const char *const kKeywords[] = {
    "const", "let",       "return", "function", "if",      "else",  "for",    "of",         "in",   "while",
    "break", "continue",  "switch", "case",     "default", "new",   "typeof", "instanceof", "true", "false",
    "null",  "undefined", "try",    "catch",    "finally", "throw", "delete", "async",      "await"};

const char *const kGlobals[] = {"config",
                                "console",
                                "JSON",
                                "Object",
                                "Array",
                                "RegExp",
                                "Math",
                                "String",
                                "Number",
                                "Boolean",
                                "Date",
                                "Set",
                                "Map",
                                "parseInt",
                                "parseFloat",
                                "encodeURIComponent",
                                "decodeURIComponent"};

// A receiver listed here is offered these names alone; member() turns to the general array and
// string lists only for other receivers.
const QHash<QString, QStringList> &staticMembers() {
    static const QHash<QString, QStringList> members{
        {QStringLiteral("console"), {"log", "info", "warn", "error"}},
        {QStringLiteral("JSON"), {"stringify", "parse"}},
        {QStringLiteral("Object"), {"keys", "values", "entries", "assign", "fromEntries"}},
        {QStringLiteral("Array"), {"isArray", "from", "of"}},
        {QStringLiteral("Math"), {"max", "min", "floor", "ceil", "round", "random", "abs"}},
        {QStringLiteral("Number"), {"isInteger", "isNaN", "parseInt", "parseFloat"}},
        {QStringLiteral("String"), {"fromCharCode"}},
    };
    return members;
}

const QStringList kArrayMembers{"filter",   "map",     "forEach", "find",    "findIndex", "some",  "every",
                                "includes", "indexOf", "push",    "unshift", "splice",    "slice", "concat",
                                "join",     "sort",    "reverse", "reduce",  "flatMap"};
const QStringList kStringMembers{"replace", "replaceAll",  "startsWith",  "endsWith", "includes", "split",
                                 "trim",    "toLowerCase", "toUpperCase", "match",    "test"};

QuilletSuggestion method(const QString &name, const QString &owner) {
    return {name, owner, QuilletSnippet{name + QStringLiteral("($0)")}};
}

// Decides between plain and quoted spelling: a key with a dash fails, so it needs brackets or
// quotes in the script.
bool isIdentifier(const QString &text) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_$][\\w$]*$"));
    return identifier.match(text).hasMatch();
}

// Whether a string literal is open at the end of the text.
bool inString(QStringView text) {
    QChar open;
    bool inside = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!inside) {
            if (c == u'\'' || c == u'"' || c == u'`') {
                open = c;
                inside = true;
            }
        } else if (c == u'\\') {
            // Skips the escaped character, so the quote in 'it\'s does not close the string.
            ++i;
        } else if (c == open) {
            inside = false;
        }
    }
    return inside;
}

// Any "//" outside a string starts a comment, also one after a "//" that
// stood inside a string ('http://host' // note).
bool inComment(const QString &before) {
    for (qsizetype at = before.indexOf(QStringLiteral("//")); at >= 0;
         at = before.indexOf(QStringLiteral("//"), at + 1)) {
        if (!inString(QStringView(before).left(at)))
            return true;
    }
    return false;
}

// Bounds the backward scan on each request; a brace further above the caret's line is not found,
// and the word is then treated as ordinary code.
constexpr qint64 kObjectScanLines = 200;

// Whether the brace that opens the caret's block starts an object literal
// (an assignment, an argument, a property value, a return) rather than a
// block (after a condition, a loop head, a parameter list, an arrow).
bool isObjectLiteral(const QuilletCompletionRequest &request, qsizetype wordColumn) {
    const qint64 first = std::max<qint64>(0, request.lineIndex - kObjectScanLines);
    // The caret's line comes from the request itself, the earlier ones from its document lines, so
    // the caller must have checked that those exist.
    const auto lineAt = [&request](qint64 index) {
        return index == request.lineIndex ? request.lineText : request.lines->at(index);
    };
    int depth = 0;
    for (qint64 index = request.lineIndex; index >= first; --index) {
        const QString line = lineAt(index);
        // Starts just left of the typed word on the caret's line and at the end of each earlier
        // line. In "foo({ a: {}, na" the inner pair cancels out through depth, and the brace after
        // "foo(" is the one judged.
        for (qsizetype i = (index == request.lineIndex ? wordColumn : line.size()) - 1; i >= 0; --i) {
            const QChar c = line.at(i);
            if (c == u'}') {
                ++depth;
            } else if (c == u'{') {
                if (depth > 0) {
                    --depth;
                    continue;
                }
                static const QRegularExpression blockWord(QStringLiteral("\\b(else|try|finally|do)$"));
                // A brace alone on its line is judged by the nearest earlier line that is not
                // blank, so "if (x)" above it still marks a block. "return {" and "x = {" pass as
                // literals.
                QString head = rightTrimmed(line.left(i));
                for (qint64 earlier = index - 1; head.isEmpty() && earlier >= first; --earlier)
                    head = rightTrimmed(lineAt(earlier));
                if (head.isEmpty() || head.endsWith(u')') || head.endsWith(QStringLiteral("=>")))
                    return false;
                return !blockWord.match(head).hasMatch();
            }
        }
    }
    return false;
}

} // namespace

void ScriptCompletionSource::buildTables() {
    if (built_)
        return;
    built_ = true;
    const YamlSchema *root = editorSchemaRoot(EditorSchema::config);
    for (const auto &entry : root->fields.entries())
        configKeys_.append(entry.first);

    // The entry fields of these four sections go into one table, since a script's variable names
    // do not tell which kind of entry it handles. Sections without an item schema add nothing.
    for (const char *key : {"proxies", "proxy-groups", "proxy-providers", "rule-providers"}) {
        const YamlSchema *holder = root->fields.value(QLatin1String(key));
        if (!holder || !holder->item)
            continue;
        const YamlFields keys = holder->item->fieldsFor();
        for (const auto &[name, schema] : keys.entries())
            entryFields_.insert(name, schema);
    }

    QSet<const YamlSchema *> visited;
    QHash<QString, QSet<QString>> seen;
    std::vector<const YamlSchema *> stack;
    const auto walk = [&](const YamlSchema *node, const auto &self) -> void {
        // Ends the walk on a schema that refers back to itself and spares shared nodes a second
        // visit.
        if (!node || visited.contains(node))
            return;
        visited.insert(node);
        const YamlFields keys = node->fieldsFor();
        for (const auto &[name, schema] : keys.entries()) {
            // Values are gathered from the parent's side, before the visited test, so a node
            // shared by two field names records its values under both. The table is keyed by name
            // alone: equal names in different places pool their values, without duplicates.
            for (const QString &value : schema->values) {
                QSet<QString> &known = seen[name];
                if (!known.contains(value)) {
                    known.insert(value);
                    valuesByKey_[name].append(value);
                }
            }
            self(schema, self);
        }
        self(node->item, self);
    };
    walk(root, walk);
}

std::optional<QuilletCompletion> ScriptCompletionSource::operator()(const QuilletCompletionRequest &request) {
    static const QRegularExpression bracketKey(QStringLiteral("([\\w$]+)\\s*\\[\\s*['\"]([\\w-]*)$"));
    // Matches an open string after a key and a colon, or after a comparison: type: 'ss and p.type
    // === "ss both give key type and typed text ss. A single = does not match.
    static const QRegularExpression stringValue(
        QStringLiteral("(?:([\\w$]+)|'([\\w-]+)'|\"([\\w-]+)\")\\s*(?::|[!=]==?)\\s*['\"]([\\w.\\-]*)$"));
    // The second group includes the dot because member() may have to replace it; the receiver can
    // also be a closing bracket or parenthesis.
    static const QRegularExpression memberAccess(QStringLiteral("([\\w$]+|[\\])])\\s*(\\.\\s*([\\w$]*))$"));
    static const QRegularExpression wordPattern(QStringLiteral("[\\w$]+$"));
    static const QRegularExpression objectKeyStart(QStringLiteral("(?:^|[{,])\\s*([\\w$]+)$"));
    static const QRegularExpression digitStart(QStringLiteral("^\\d"));

    const QString before = request.textBeforeCaret();
    if (inComment(before))
        return std::nullopt;
    buildTables();
    // This and the value lookup must run before the inString test, because both expect the caret
    // inside an open string. The typed part may be empty, in which case completeFrom offers
    // nothing.
    if (const QRegularExpressionMatch m = bracketKey.match(before); m.hasMatch()) {
        std::vector<QuilletSuggestion> keys;
        if (m.captured(1) == u"config") {
            for (const QString &key : configKeys_)
                keys.push_back(plainSuggestion(key));
        } else {
            for (const auto &entry : entryFields_.entries())
                keys.push_back(plainSuggestion(entry.first));
        }
        return completeFrom(m.captured(2), keys);
    }
    if (const QRegularExpressionMatch m = stringValue.match(before); m.hasMatch()) {
        const QString key = m.hasCaptured(1) ? m.captured(1) : m.hasCaptured(2) ? m.captured(2) : m.captured(3);
        const auto values = valuesByKey_.constFind(key);
        // A string after an unknown key ends the request here instead of falling through to
        // keywords.
        if (values == valuesByKey_.cend())
            return std::nullopt;
        std::vector<QuilletSuggestion> candidates;
        for (const QString &value : *values)
            candidates.push_back(plainSuggestion(value));
        return completeFrom(m.captured(4), candidates);
    }
    if (inString(before))
        return std::nullopt;
    if (const QRegularExpressionMatch m = memberAccess.match(before); m.hasMatch())
        return member(m.captured(1), m.captured(2), m.captured(3));
    const QRegularExpressionMatch word = wordPattern.match(before);
    if (!word.hasMatch())
        return std::nullopt;
    const QString typed = word.captured(0);
    // A word that begins with a digit is a number being typed.
    if (digitStart.match(typed).hasMatch())
        return std::nullopt;
    // A word at the start of a line or after a brace or comma could be a key or a statement; the
    // surrounding brace settles it. The line checks come first because isObjectLiteral reads the
    // document lines unchecked.
    if (objectKeyStart.match(before).hasMatch() && request.lines && request.lineIndex < request.lines->size() &&
        isObjectLiteral(request, word.capturedStart(0)))
        return objectKey(typed);
    std::vector<QuilletSuggestion> candidates;
    for (const char *keyword : kKeywords)
        candidates.push_back(plainSuggestion(QLatin1String(keyword)));
    for (const char *global : kGlobals)
        candidates.push_back(plainSuggestion(QLatin1String(global)));
    QStringList words(request.words.begin(), request.words.end());
    // Sorting gives ties a fixed order. As the words come last, one that repeats a keyword or
    // global is dropped in ranking.
    words.sort();
    for (const QString &w : words)
        candidates.push_back(plainSuggestion(w));
    return completeFrom(typed, candidates);
}

std::optional<QuilletCompletion> ScriptCompletionSource::member(const QString &receiver, const QString &dotted,
                                                                const QString &typed) {
    // A bare dot offers nothing; at least one character of the name is needed.
    if (typed.isEmpty())
        return std::nullopt;
    std::vector<QuilletSuggestion> candidates;
    if (receiver == u"config") {
        for (const QString &key : configKeys_) {
            // For "config.pro" the key proxy-groups is ranked against "pro" but inserted as
            // ['proxy-groups'] in place of ".pro". The prefix can change only after ranking, since
            // the labels hold no dot.
            const QString access = isIdentifier(key) ? u'.' + key : QStringLiteral("['") + key + QStringLiteral("']");
            candidates.push_back({key, std::nullopt, QuilletSnippet{access}});
        }
        std::optional<QuilletCompletion> ranked = completeFrom(typed, candidates);
        if (!ranked || ranked->items.empty())
            return std::nullopt;
        // Accepting replaces the dot as well: a key with a dash becomes a
        // bracket access.
        ranked->prefix = dotted;
        return ranked;
    }
    if (const auto members = staticMembers().constFind(receiver); members != staticMembers().cend()) {
        for (const QString &name : *members)
            candidates.push_back(method(name, receiver));
        return completeFrom(typed, candidates);
    }
    // The receiver's type is unknown, so array and string methods are offered together. A name in
    // both lists, such as includes, keeps the Array entry because ranking takes the first.
    for (const QString &name : kArrayMembers)
        candidates.push_back(method(name, QStringLiteral("Array")));
    for (const QString &name : kStringMembers)
        candidates.push_back(method(name, QStringLiteral("String")));
    candidates.push_back(plainSuggestion(QStringLiteral("length")));
    for (const auto &entry : entryFields_.entries()) {
        // Fields that are not identifiers cannot follow a dot and are left out.
        if (isIdentifier(entry.first))
            candidates.push_back(plainSuggestion(entry.first));
    }
    return completeFrom(typed, candidates);
}

std::optional<QuilletCompletion> ScriptCompletionSource::objectKey(const QString &word) {
    std::vector<QuilletSuggestion> candidates;
    for (const auto &[key, schema] : entryFields_.entries()) {
        QuilletSuggestion suggestion = plainSuggestion(key);
        const QString hint = schema->hint();
        if (!hint.isEmpty())
            suggestion.detail = hint;
        // Writes the colon too, and quotes a key that is not an identifier. Because a snippet is
        // present, ranking keeps the item even when the key has been typed in full.
        suggestion.snippet =
            QuilletSnippet{isIdentifier(key) ? key + QStringLiteral(": ") : u'\'' + key + QStringLiteral("': ")};
        candidates.push_back(std::move(suggestion));
    }
    return completeFrom(word, candidates);
}

} // namespace quillet

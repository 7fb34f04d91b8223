/*
 * Completes Clash YAML by finding the caret's place in a schema and offering what that place
 * accepts. The call operator splits the caret's line into indent, dash and content, asks the
 * document's lines for the enclosing path and sibling keys, and walks the schema along that path.
 * From there it offers keys, or passes the typed value on to the scalar and rule completers, which
 * draw on fixed lists and on names defined in the document. Those names and the parsed lines are
 * cached by document version, and the names can be carried across an edit that leaves their
 * sections alone. Places the schema does not know fall back to the document's words.
 */
#include "quillet/completion/clash_completion.h"

#include "quillet/completion/completion_matcher.h"
#include "quillet/completion/completion_text.h"
#include "veltrin/enum/enums.h"

#include <QRegularExpression>
#include <algorithm>

namespace quillet {

// What one request's helpers share. It refers to the request instead of copying it, so it must not
// outlive the call.
struct ClashCompletionSource::Context {
    const QuilletCompletionRequest &request;
    QString before;
};

namespace {

// Top-level sections that define names other parts of the document refer to. An edit inside one of
// them makes follow() give up, so a section read() collects from must be listed here.
const QString kNamesSections[] = {QStringLiteral("proxies"), QStringLiteral("proxy-groups"),
                                  QStringLiteral("proxy-providers"), QStringLiteral("rule-providers"),
                                  QStringLiteral("sub-rules")};

bool holdsNames(const QString &key) {
    return std::find(std::begin(kNamesSections), std::end(kNamesSections), key) != std::end(kNamesSections);
}

// The words in a stable order, so that equal scores rank the same way on
// every run.
std::vector<QuilletSuggestion> wordSuggestions(const QSet<QString> &words) {
    QStringList sorted(words.begin(), words.end());
    sorted.sort();
    return plainSuggestions(sorted);
}

std::optional<QuilletCompletion> wordsFallback(const QString &before, const QSet<QString> &words) {
    // Takes the run of word characters and dashes that ends at the caret: `a: foo-ba` gives
    // `foo-ba`. The run may be empty.
    static const QRegularExpression wordBeforeCaret(QStringLiteral("[\\w-]*$"));
    const QRegularExpressionMatch m = wordBeforeCaret.match(before);
    return completeFrom(m.hasMatch() ? m.captured(0) : QString(), wordSuggestions(words));
}

// Puts a backslash before the characters snippet syntax would read as its own, so `a$b` becomes
// `a\$b` and is inserted literally.
QString escapeSnippet(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'$' || c == u'}' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// One rule type with an example of its value. An empty detail means the suggestion shows none.
struct RuleType {
    const char *type;
    const char *detail;
};

// Offering order; the details are examples.
const RuleType kRuleTypes[] = {
    {"DOMAIN", "example.com"},
    {"DOMAIN-SUFFIX", "example.com"},
    {"DOMAIN-KEYWORD", "example"},
    {"DOMAIN-WILDCARD", "*.example.com"},
    {"DOMAIN-REGEX", "^(.*\\.)?example\\.com$"},
    {"GEOSITE", "cn"},
    {"IP-CIDR", "192.168.0.0/16"},
    {"IP-CIDR6", "fc00::/7"},
    {"IP-SUFFIX", "8.8.8.8/24"},
    {"IP-ASN", "13335"},
    {"GEOIP", "CN"},
    {"SRC-GEOIP", "CN"},
    {"SRC-IP-ASN", "13335"},
    {"SRC-IP-CIDR", "192.168.1.0/24"},
    {"SRC-IP-SUFFIX", "192.168.1.1/24"},
    {"DST-PORT", "443"},
    {"SRC-PORT", "7777"},
    {"IN-PORT", "7890"},
    {"IN-TYPE", "SOCKS/HTTP"},
    {"IN-USER", "user"},
    {"IN-NAME", "listener"},
    {"REMATCH-NAME", "rematch"},
    {"PROCESS-NAME", "curl"},
    {"PROCESS-NAME-REGEX", ".*telegram.*"},
    {"PROCESS-NAME-WILDCARD", "*telegram*"},
    {"PROCESS-PATH", "/usr/bin/curl"},
    {"PROCESS-PATH-REGEX", ".*bin/curl"},
    {"PROCESS-PATH-WILDCARD", "/usr/bin/*"},
    {"UID", "1001"},
    {"NETWORK", "udp"},
    {"DSCP", "4"},
    {"RULE-SET", "provider"},
    {"SUB-RULE", "(NETWORK,tcp)"},
    {"AND", "((DOMAIN,…),(NETWORK,udp))"},
    {"OR", "((DOMAIN,…),(NETWORK,udp))"},
    {"NOT", "((DOMAIN,…))"},
    {"MATCH", ""},
};

// Fixed values for a rule's second part, keyed by upper-case type. A type without an entry yields
// an empty list, so nothing is invented for free-form values such as domains.
const QHash<QString, QStringList> &ruleValues() {
    static const QHash<QString, QStringList> values{
        {QStringLiteral("GEOSITE"), {"cn",       "geolocation-!cn", "geolocation-cn", "private",  "category-ads-all",
                                     "gfw",      "google",          "youtube",        "github",   "microsoft",
                                     "apple",    "openai",          "anthropic",      "telegram", "twitter",
                                     "facebook", "netflix",         "spotify",        "steam",    "tiktok"}},
        {QStringLiteral("GEOIP"),
         {"CN", "private", "LAN", "telegram", "google", "netflix", "facebook", "twitter", "cloudflare"}},
        {QStringLiteral("SRC-GEOIP"), {"CN", "private", "LAN"}},
        {QStringLiteral("NETWORK"), {"tcp", "udp"}},
        {QStringLiteral("IN-TYPE"),
         {"HTTP",      "HTTPS",       "SOCKS4", "SOCKS5", "REDIR",       "TPROXY",    "TUN",    "INNER",
          "SOCKS",     "SHADOWSOCKS", "SNELL",  "VMESS",  "VLESS",       "TROJAN",    "TUNNEL", "TUIC",
          "HYSTERIA2", "ANYTLS",      "MIERU",  "SUDOKU", "TRUSTTUNNEL", "SHADOWQUIC"}},
    };
    return values;
}

// Rule types after whose value, and target if there is one, ruleParts() offers `no-resolve` and
// `src`.
bool takesOptions(const QString &type) {
    static const QStringList types{"IP-CIDR", "IP-CIDR6", "IP-SUFFIX", "IP-ASN", "GEOIP", "RULE-SET"};
    return types.contains(type);
}

// Key suggestion with its insert text; the snippet only when nothing
// follows the caret on the line.
QuilletSuggestion keySuggestion(const QString &key, const YamlSchema &schema, bool withSnippet, int dashLength) {
    QuilletSuggestion out = plainSuggestion(key);
    const QString hint = schema.hint();
    if (!hint.isEmpty())
        out.detail = hint;
    if (!withSnippet)
        return out;
    const QString escaped = escapeSnippet(key);
    // On an item line the key starts after the dash, so the snippet's new line is padded by the
    // dash's width. With `- ` that is two spaces before the tab.
    const QString pad(dashLength, u' ');
    switch (schema.kind) {
    case YamlKind::scalar:
        out.snippet = QuilletSnippet{escaped + QStringLiteral(": ")};
        break;
    case YamlKind::map:
        out.snippet = QuilletSnippet{escaped + QStringLiteral(":\n") + pad + u'\t'};
        break;
    case YamlKind::list:
        out.snippet = QuilletSnippet{escaped + QStringLiteral(":\n") + pad + QStringLiteral("\t- ")};
        break;
    }
    return out;
}

// Walks the schema one step at a time. A step that does not fit the node's kind gives null, which
// the caller treats as an unknown place.
const YamlSchema *resolvePath(const YamlSchema *node, const std::vector<YamlStep> &path) {
    for (const YamlStep &step : path) {
        if (!node)
            return nullptr;
        if (const auto *key = std::get_if<YamlKeyStep>(&step)) {
            if (node->kind != YamlKind::map)
                return nullptr;
            // A named field wins over `item`, the schema for keys the map does not name. If both
            // are missing the node turns null and the next round, or the caller, sees it.
            const YamlSchema *next = node->fieldsFor().value(key->key);
            node = next ? next : node->item;
        } else {
            if (node->kind != YamlKind::list)
                return nullptr;
            node = node->item;
        }
    }
    return node;
}

// Whether the line could start a section. It does not ask for a key, so it may accept more lines
// than read() does; that costs follow() a fresh read but no wrong names.
bool isTopLevelKeyLine(const QString &text) {
    if (text.isEmpty() || text.at(0).isSpace())
        return false;
    const std::optional<YamlLine> parsed = YamlLine::parse(text);
    return parsed && !parsed->isItem;
}

} // namespace

// --------------------------------------------------------------- names

bool YamlDocumentNames::hasGroup(const QString &name) const {
    return std::any_of(groups.begin(), groups.end(), [&name](const auto &group) { return group.first == name; });
}

// Collects the names in one pass over the lines. `section` is the current top-level key,
// `entryColumn` the column of that section's entries, and `pending` the proxy or group whose name
// and type are still being gathered.
YamlDocumentNames YamlDocumentNames::read(const CompletionLines &lines) {
    // Finds name and type in an entry written in braces: `{name: a, type: ss}` gives `a` and `ss`.
    // An unquoted value ends at a comma or closing brace.
    static const QRegularExpression flowField(
        QStringLiteral("(?:^|[{,])\\s*(name|type)\\s*:\\s*('[^']*'|\"[^\"]*\"|[^,}]*)"));
    YamlDocumentNames names;
    struct Entry {
        int column;
        QString name;
        QString type;
    };
    std::optional<Entry> pending;
    QString section;
    int entryColumn = -1;
    // Files the pending entry under groups or proxies, going by the current section. An entry
    // without a name is dropped, and of several with the same name the first stays.
    const auto flush = [&] {
        if (!pending)
            return;
        auto &target = section == u"proxy-groups" ? names.groups : names.proxies;
        if (!pending->name.isEmpty() &&
            std::none_of(target.begin(), target.end(), [&](const auto &e) { return e.first == pending->name; }))
            target.emplace_back(pending->name, pending->type);
        pending.reset();
    };
    const auto take = [&](const YamlLine &parsed) {
        if (!pending || !parsed.key)
            return;
        if (*parsed.key == u"name")
            pending->name = *parsed.value;
        else if (*parsed.key == u"type")
            pending->type = *parsed.value;
    };
    for (qint64 i = 0; i < lines.size(); ++i) {
        const QString text = lines.at(i);
        int leading = 0;
        while (leading < text.size() && text.at(leading) == u' ')
            ++leading;
        if (leading == text.size())
            continue;
        const QChar first = text.at(leading);
        // A dash counts as an item only at the line's end or before a space, so `-foo` is not one.
        const bool item = first == u'-' && (leading + 1 == text.size() || text.at(leading + 1).isSpace());
        // Items at column zero are let through to the section below, because YAML allows a list to
        // sit at the same column as its parent key.
        if (leading == 0 && !item) {
            const std::optional<YamlLine> parsed = YamlLine::parse(text);
            if (!parsed || !parsed->key)
                continue;
            // Must come before `section` changes, since flush() picks its target list by section.
            // Otherwise the last proxy could end up among the groups.
            flush();
            section = *parsed->key;
            entryColumn = -1;
            // Lines are visited in order, so `sections` stays sorted by line, which follow()
            // relies on to find the section above an edit.
            names.sections.push_back({i, holdsNames(section)});
            continue;
        }
        if (section == u"proxies" || section == u"proxy-groups") {
            if (item) {
                // The first item sets the entry column and items at other columns are skipped.
                // With `- name: G` at column 2, a member `- DIRECT` at column 6 is part of the
                // group and not a new entry.
                if (entryColumn < 0)
                    entryColumn = leading;
                if (leading != entryColumn)
                    continue;
                const std::optional<YamlLine> parsed = YamlLine::parse(text);
                flush();
                pending = Entry{parsed->keyColumn, QString(), QString()};
                if (parsed->content.startsWith(u'{')) {
                    auto matches = flowField.globalMatch(parsed->content);
                    while (matches.hasNext()) {
                        const QRegularExpressionMatch m = matches.next();
                        (m.captured(1) == u"name" ? pending->name : pending->type) = unquoteYaml(m.captured(2));
                    }
                    // A braced entry is complete on its line, so it is filed at once and later
                    // lines cannot add to it.
                    flush();
                } else {
                    take(*parsed);
                }
            } else if (pending && leading == pending->column) {
                // A cheap test that spares most field lines a full parse. Quotes pass because the
                // key itself may be quoted, and take() still compares the whole key.
                const QStringView rest = QStringView(text).mid(leading);
                if (rest.startsWith(u"name") || rest.startsWith(u"type") || rest.startsWith(u'"') ||
                    rest.startsWith(u'\'')) {
                    if (const std::optional<YamlLine> parsed = YamlLine::parse(text))
                        take(*parsed);
                }
            }
        } else if (section == u"proxy-providers" || section == u"rule-providers" || section == u"sub-rules") {
            if (item)
                continue;
            // These sections are maps, so the first indented line sets the column of the names.
            // With `p1:` at column 2, its `url:` at column 4 is skipped.
            if (entryColumn < 0)
                entryColumn = leading;
            if (leading != entryColumn)
                continue;
            const std::optional<YamlLine> parsed = YamlLine::parse(text);
            if (!parsed || !parsed->key)
                continue;
            (section == u"proxy-providers"  ? names.proxyProviders
             : section == u"rule-providers" ? names.ruleProviders
                                            : names.subRules)
                .append(*parsed->key);
        }
    }
    // No further section key follows the last entry, so it is filed here.
    flush();
    return names;
}

// Tries to keep the names across an edit without reading the document again. The edit replaces old
// lines `line` to `line + removed` with new lines `line` to `line + inserted`. False means the
// names must be read anew; the section lines are moved only after every check has passed, so a
// refusal changes nothing.
bool YamlDocumentNames::follow(const EditedLines &edit, const CompletionLines &lines) {
    if (edit.line + edit.inserted >= lines.size())
        return false;
    const Section *last = nullptr;
    for (const Section &section : sections) {
        // A touched section key may have been renamed or removed, which would change what the
        // lines below it mean.
        if (section.line >= edit.line && section.line <= edit.line + edit.removed)
            return false;
        if (section.line < edit.line)
            last = &section;
    }
    // The edit lies in the body of the nearest section above it, and there any line may define a
    // name.
    if (last && last->holdsNames)
        return false;
    // Looks at the new text: a key typed or pasted at column zero would begin a section that
    // `sections` does not have.
    for (qint64 i = edit.line; i <= edit.line + edit.inserted; ++i) {
        if (isTopLevelKeyLine(lines.at(i)))
            return false;
    }
    for (Section &section : sections) {
        if (section.line > edit.line + edit.removed)
            section.line += edit.inserted - edit.removed;
    }
    return true;
}

// --------------------------------------------------------------- source

const YamlDocumentNames &ClashCompletionSource::names(Context &context) {
    const QuilletCompletionRequest &request = context.request;
    if (namesVersion_ == request.version)
        return names_;
    std::optional<EditedLines> edit;
    // A negative version means nothing has been read yet, so there is nothing to carry over.
    if (namesVersion_ >= 0 && request.editedSince)
        edit = request.editedSince(namesVersion_);
    if (!edit || !names_.follow(*edit, *request.lines)) {
        names_ = YamlDocumentNames::read(*request.lines);
        ++nameReads_;
    }
    // Set after a successful follow() too, so that the next edit is measured from this version and
    // not applied twice.
    namesVersion_ = request.version;
    return names_;
}

// Offers what a policy may name: groups first, then proxies, each with its type as detail, then
// the built-in targets. `withGlobal` picks the rule targets instead of the base ones.
std::vector<QuilletSuggestion> ClashCompletionSource::policies(Context &context, bool withGlobal) {
    const YamlDocumentNames &known = names(context);
    std::vector<QuilletSuggestion> out;
    const auto add = [&out](const std::vector<std::pair<QString, QString>> &named) {
        for (const auto &[name, type] : named)
            out.push_back(plainSuggestion(name, type.isEmpty() ? std::nullopt : std::optional<QString>(type)));
    };
    add(known.groups);
    add(known.proxies);
    for (const QString &target : withGlobal ? veltrin::ruleTargetNames() : veltrin::baseTargetNames()) {
        // A group named like a built-in target is already in the list, so the target is not added
        // a second time.
        if (!known.hasGroup(target))
            out.push_back(plainSuggestion(target));
    }
    return out;
}

std::optional<QuilletCompletion> ClashCompletionSource::operator()(const QuilletCompletionRequest &request) {
    static const QRegularExpression caretLine(QStringLiteral("^( *)(-(?: +|$))?(.*)$"));
    static const QRegularExpression valueTyped(QStringLiteral("^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[][^#]*?):\\s+(.*)$"));
    static const QRegularExpression keyTyped(QStringLiteral("^[\\w.-]*$"));
    if (!request.lines || request.lineIndex < 0 || request.lineIndex >= request.lines->size())
        return std::nullopt;
    Context context{request, request.textBeforeCaret()};
    const QString &before = context.before;
    // Inside a comment nothing is offered. YAML starts one at a `#` after a space or at the start
    // of the line.
    if (before.contains(QStringLiteral(" #")) || leftTrimmed(before).startsWith(u'#'))
        return std::nullopt;
    // For `  - na` this gives indent 2, a dash part of width 2 and the content `na`. A lone `-` at
    // the caret already counts as an item.
    const QRegularExpressionMatch m = caretLine.match(before);
    const int indent = int(m.capturedLength(1));
    const bool isItem = m.hasCaptured(2);
    const int dashLength = int(m.capturedLength(2));
    const QString content = m.captured(3);

    // The parsed lines are kept for as long as the version stays the same, so repeated requests
    // share them.
    if (!lines_ || linesVersion_ != request.version) {
        lines_ = std::make_shared<YamlDocumentLines>(request.lines);
        linesVersion_ = request.version;
    }
    // The second argument is the column where the content starts: 4 for `  - na`, the column its
    // sibling keys have on the lines below.
    const std::optional<YamlMappingScope> scope =
        lines_->mappingScope(request.lineIndex, indent + dashLength, indent, isItem);
    const YamlSchema *node = scope ? resolvePath(schema_, scope->path) : nullptr;
    if (!node)
        return wordsFallback(before, request.words);

    switch (node->kind) {
    case YamlKind::scalar:
        return scalarItem(context, *node, content);
    // The schema wants a list here but the caret is not in an item, so neither keys nor values
    // fit.
    case YamlKind::list:
        return std::nullopt;
    case YamlKind::map:
        break;
    }
    // A sibling `type` narrows the fields to those of that type; without one fieldsFor() is asked
    // with no type.
    const auto type = scope->siblings.constFind(QStringLiteral("type"));
    const YamlFields fields =
        node->fieldsFor(type == scope->siblings.cend() ? std::nullopt : std::optional<QString>(*type));
    if (const QRegularExpressionMatch v = valueTyped.match(content); v.hasMatch()) {
        const QString key = unquoteYaml(v.captured(1));
        const YamlSchema *schema = fields.value(key);
        if (!schema)
            schema = node->item;
        if (!schema)
            return wordsFallback(before, request.words);
        return value(context, v.captured(2), *schema);
    }
    // A key is completed only once something is typed, and only while it is made of word
    // characters, dots and dashes.
    if (content.isEmpty() || !keyTyped.match(content).hasMatch())
        return std::nullopt;
    if (fields.isEmpty())
        return wordsFallback(before, request.words);
    const QString after = request.lineText.mid(request.column);
    const bool withSnippet = after.trimmed().isEmpty();
    std::vector<QuilletSuggestion> candidates;
    for (const auto &[key, schema] : fields.entries()) {
        // A mapping cannot hold a key twice, so keys the siblings already have are left out.
        if (!scope->siblings.contains(key))
            candidates.push_back(keySuggestion(key, *schema, withSnippet, isItem ? dashLength : 0));
    }
    return QuilletCompletion{content, rankSuggestions(content, candidates)};
}

std::optional<QuilletCompletion> ClashCompletionSource::scalarItem(Context &context, const YamlSchema &node,
                                                                   const QString &content) {
    // Entries of rule lists have their own comma syntax. A rule ends in a target, a payload entry
    // does not, and the last argument carries that difference.
    switch (node.scalar) {
    case YamlScalar::rule:
        return rule(context, content, true);
    case YamlScalar::rulePayload:
        return rule(context, content, false);
    default:
        return scalar(context, content, node);
    }
}

std::optional<QuilletCompletion> ClashCompletionSource::value(Context &context, const QString &typed,
                                                              const YamlSchema &schema) {
    static const QRegularExpression flowSeparator(QStringLiteral("[\\[,]"));
    // In a list written in brackets only the element at the caret counts: `[a, b` completes `b`.
    // The list's schema must have an item, since it is dereferenced here.
    if (typed.startsWith(u'[') && schema.kind == YamlKind::list) {
        const qsizetype cut = typed.lastIndexOf(flowSeparator);
        return scalar(context, leftTrimmed(typed.mid(cut + 1)), *schema.item);
    }
    if (schema.kind != YamlKind::scalar)
        return std::nullopt;
    // Drops the opening quote so that `"DIR` is matched as `DIR`.
    const bool quoted = typed.startsWith(u'\'') || typed.startsWith(u'"');
    return scalar(context, quoted ? typed.mid(1) : typed, schema);
}

std::optional<QuilletCompletion> ClashCompletionSource::scalar(Context &context, const QString &typed,
                                                               const YamlSchema &node) {
    // With nothing typed yet no list opens, which also covers the caret right after `[` or a comma
    // in a bracketed list.
    if (typed.isEmpty() || node.kind != YamlKind::scalar)
        return std::nullopt;
    switch (node.scalar) {
    case YamlScalar::plain:
    case YamlScalar::rule:
    case YamlScalar::rulePayload:
        // A fixed set of values is offered alone; the document's words step in only when the
        // schema lists none. Rules reach this point only as plain values, since scalarItem() sends
        // list entries to rule().
        return completeFrom(typed, node.values.isEmpty() ? wordSuggestions(context.request.words)
                                                         : plainSuggestions(node.values));
    case YamlScalar::policy:
        return completeFrom(typed, policies(context, false));
    case YamlScalar::outbound:
        return completeFrom(typed, policies(context, true));
    case YamlScalar::proxyProvider:
        return completeFrom(typed, plainSuggestions(names(context).proxyProviders));
    case YamlScalar::ruleProvider:
        return completeFrom(typed, plainSuggestions(names(context).ruleProviders));
    case YamlScalar::subRule:
        return completeFrom(typed, plainSuggestions(names(context).subRules));
    }
    return std::nullopt;
}

// Chooses by the parentheses what part of a rule the caret is in: none means a simple rule, an
// unclosed one a condition inside a logical rule, and balanced ones the target after the
// conditions.
std::optional<QuilletCompletion> ClashCompletionSource::rule(Context &context, const QString &text, bool withTarget) {
    const QString type = text.section(u',', 0, 0).trimmed().toUpper();
    if (!text.contains(u'('))
        return ruleParts(context, text, withTarget, false);
    if (text.count(u'(') > text.count(u')'))
        return ruleParts(context, text.mid(text.lastIndexOf(u'(') + 1), false, true);
    if (!withTarget)
        return std::nullopt;
    const QString after = text.mid(text.lastIndexOf(u')') + 1);
    // Exactly one comma after the last parenthesis means the target is being typed:
    // `AND,((NETWORK,udp)),PR` completes `PR`.
    if (!after.startsWith(u',') || after.count(u',') != 1)
        return std::nullopt;
    const QString typed = leftTrimmed(after.mid(1));
    if (type == u"SUB-RULE")
        return completeFrom(typed, plainSuggestions(names(context).subRules));
    return completeFrom(typed, policies(context, true));
}

// Completes the last comma-separated part, choosing candidates by its position and the rule's
// type. Empty parts are kept by split(), so `GEOIP,` has two parts and an empty prefix. The type
// is compared in upper case, so lower-case input works too.
std::optional<QuilletCompletion> ClashCompletionSource::ruleParts(Context &context, const QString &text,
                                                                  bool withTarget, bool nested) {
    const QStringList parts = text.split(u',');
    const QString prefix = leftTrimmed(parts.back());
    const QString type = parts.front().trimmed().toUpper();
    const qsizetype n = parts.size();
    std::vector<QuilletSuggestion> candidates;
    if (n == 1) {
        for (const RuleType &rule : kRuleTypes) {
            const QString name = QString::fromUtf8(rule.type);
            // MATCH takes nothing but a target, so it has no place in a condition or a payload.
            // SUB-RULE is left out below where there is no target.
            if (name == u"MATCH" && (nested || !withTarget))
                continue;
            if (name == u"SUB-RULE" && !withTarget)
                continue;
            const bool logical = name == u"AND" || name == u"OR" || name == u"NOT";
            QuilletSuggestion suggestion = plainSuggestion(name);
            if (*rule.detail)
                suggestion.detail = QString::fromUtf8(rule.detail);
            // A logical type opens its double parentheses with `$0` inside them; the others just
            // add the comma that leads to the value.
            suggestion.snippet = QuilletSnippet{name + (logical ? QStringLiteral(",(($0))") : QStringLiteral(","))};
            candidates.push_back(std::move(suggestion));
        }
    } else if (n == 2 && type == u"MATCH") {
        if (!withTarget)
            return std::nullopt;
        candidates = policies(context, true);
    } else if (n == 2) {
        if (type == u"RULE-SET")
            candidates = plainSuggestions(names(context).ruleProviders);
        else
            candidates = plainSuggestions(ruleValues().value(type));
    } else if (n == 3 && withTarget && !nested) {
        candidates = policies(context, true);
    } else if (n == 3 || n == 4) {
        if (takesOptions(type))
            candidates = plainSuggestions({QStringLiteral("no-resolve"), QStringLiteral("src")});
    } else {
        return std::nullopt;
    }
    return completeFrom(prefix, candidates);
}

} // namespace quillet

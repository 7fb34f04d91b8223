/*
 * Finds where a line stands in a YAML text by comparing columns. mappingScope reads the keys below
 * the line, then climbs: lines at the same column are siblings, a less indented key without a
 * value is a parent, and a dash hands over to listOwner, which looks for the key the list hangs
 * from. The walks measure lines with shape and fetch the regex parse, cached by line, for those
 * they must read. They dereference that parse unchecked, so shape and YamlLine::parse must agree
 * on what counts as a line.
 */
#include "quillet/completion/yaml_lines.h"

#include <QRegularExpression>

namespace quillet {

namespace {

const QRegularExpression &linePattern() {
    static const QRegularExpression pattern(QStringLiteral("^( *)(-(?: +|$))?(.*)$"));
    return pattern;
}

// An unquoted key ends at the first colon followed by whitespace or the end of the line: "a:b: c"
// gives key "a:b" and value "c", while "a:b" alone is no key line.
const QRegularExpression &keyPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[\\-][^#]*?|-[^\\s#][^#]*?):(?:\\s+(.*))?$"));
    return pattern;
}

} // namespace

QString unquoteYaml(const QString &text) {
    QString out = text.trimmed();
    if (out.startsWith(u'#'))
        return QString();
    // A hash opens a comment here just after a space, so "a#b" stays whole.
    if (const qsizetype comment = out.indexOf(QStringLiteral(" #")); comment >= 0)
        out = out.left(comment);
    while (!out.isEmpty() && out.back().isSpace())
        out.chop(1);
    // A lone quote both starts and ends the text; returning it here keeps it from being taken for
    // a pair.
    if (out.size() <= 1)
        return out;
    if ((out.startsWith(u'\'') && out.endsWith(u'\'')) || (out.startsWith(u'"') && out.endsWith(u'"')))
        return out.mid(1, out.size() - 2);
    return out;
}

std::optional<YamlLine> YamlLine::parse(const QString &text) {
    const QRegularExpressionMatch m = linePattern().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    YamlLine line;
    line.isItem = m.hasCaptured(2);
    line.content = m.captured(3);
    // A bare dash is kept although its content is empty, because it still opens a list item.
    if (!line.isItem && (line.content.isEmpty() || line.content.startsWith(u'#')))
        return std::nullopt;
    line.indent = int(m.capturedLength(1));
    line.keyColumn = line.indent + int(m.capturedLength(2));
    if (const QRegularExpressionMatch k = keyPattern().match(line.content); k.hasMatch()) {
        line.key = unquoteYaml(k.captured(1));
        line.value = k.hasCaptured(2) ? unquoteYaml(k.captured(2)) : QString();
    }
    return line;
}

// The reference points into the hash, where a later insert may move entries, so callers finish
// with it before they ask for another line.
const std::optional<YamlLine> &YamlDocumentLines::line(qint64 index) const {
    auto found = parsed_.find(index);
    if (found == parsed_.end())
        found = parsed_.insert(index, YamlLine::parse(lines_->at(index)));
    return *found;
}

YamlDocumentLines::Shape YamlDocumentLines::shape(qint64 index) const {
    const QString text = lines_->at(index);
    Shape out;
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u' ')
        ++i;
    out.indent = int(i);
    if (i < text.size() && text.at(i) == u'-' && (i + 1 == text.size() || text.at(i + 1) == u' ')) {
        out.isItem = true;
        ++i;
        while (i < text.size() && text.at(i) == u' ')
            ++i;
    }
    out.keyColumn = int(i);
    out.isLine = out.isItem || (i < text.size() && text.at(i) != u'#');
    return out;
}

namespace {

bool isParentKey(const YamlLine &line) { return line.key && line.value && line.value->isEmpty(); }

} // namespace

// Iterative: each owner that is itself an item searches on above it for
// its own dash column, so nesting costs no stack.
std::optional<YamlDocumentLines::Owner> YamlDocumentLines::listOwner(qint64 from, int dashColumn,
                                                                     std::vector<YamlStep> &steps) const {
    for (qint64 i = from; i >= 0; --i) {
        const Shape quick = shape(i);
        // Passes over earlier items of the same list and what is nested in them. A key at the
        // dash's own column is not skipped, since YAML allows a list to start at the column of its
        // key.
        if (!quick.isLine || quick.indent > dashColumn || (quick.indent == dashColumn && quick.isItem))
            continue;
        const std::optional<YamlLine> &parsed = line(i);
        if (!isParentKey(*parsed))
            return std::nullopt;
        steps.push_back(YamlKeyStep{*parsed->key});
        if (!parsed->isItem)
            return Owner{i, parsed->indent};
        steps.push_back(YamlItemStep{});
        dashColumn = parsed->indent;
    }
    return Owner{-1, 0};
}

std::optional<YamlMappingScope> YamlDocumentLines::mappingScope(qint64 lineIndex, int keyColumn, int indent,
                                                                bool isItem) const {
    YamlMappingScope scope;
    const auto addSibling = [&scope](const YamlLine &parsed) {
        if (parsed.key && !scope.siblings.contains(*parsed.key))
            scope.siblings.insert(*parsed.key, parsed.value.value_or(QString()));
    };
    // The keys below the line that belong to the same mapping.
    for (qint64 i = lineIndex + 1; i < size(); ++i) {
        const Shape quick = shape(i);
        if (!quick.isLine || quick.indent > keyColumn)
            continue;
        // A smaller key column ends the mapping, and a dash whose key lands on this column starts
        // the next item. A dash standing at keyColumn itself has a larger key column and is passed
        // over, being a list under one of this mapping's keys.
        if (quick.keyColumn < keyColumn || (quick.keyColumn == keyColumn && quick.isItem))
            break;
        if (quick.keyColumn == keyColumn)
            addSibling(*line(i));
    }

    std::vector<YamlStep> steps;
    int column = keyColumn;
    qint64 i = lineIndex - 1;
    bool collecting = true;
    // Enters the list whose item starts at a dash column; false when no
    // list can hold it. Sets where the walk goes on.
    const auto enterList = [&](qint64 from, int dashColumn) {
        steps.push_back(YamlItemStep{});
        const std::optional<Owner> owner = listOwner(from, dashColumn, steps);
        if (!owner)
            return false;
        collecting = false;
        column = owner->indent;
        i = owner->index < 0 ? -1 : owner->index - 1;
        return true;
    };
    // The keys above an item's first line belong to other items, so the list is entered at once
    // and no siblings are collected there.
    if (isItem && !enterList(lineIndex - 1, indent))
        return std::nullopt;
    // Column 0 has no parent to look for, but a root mapping must still gather its keys up to the
    // first line.
    while (i >= 0 && (column > 0 || collecting)) {
        const Shape quick = shape(i);
        if (!quick.isLine || quick.indent > column || quick.keyColumn > column) {
            --i;
            continue;
        }
        const std::optional<YamlLine> &parsed = line(i);
        if (parsed->keyColumn == column) {
            if (collecting)
                addSibling(*parsed);
            if (parsed->isItem) {
                if (!enterList(i - 1, parsed->indent))
                    return std::nullopt;
                continue;
            }
            --i;
            continue;
        }
        // Only a key with nothing after it can hold deeper lines; below "a: 1" no mapping can
        // open.
        if (!isParentKey(*parsed))
            return std::nullopt;
        steps.push_back(YamlKeyStep{*parsed->key});
        if (parsed->isItem) {
            if (!enterList(i - 1, parsed->indent))
                return std::nullopt;
            continue;
        }
        collecting = false;
        column = parsed->indent;
        --i;
    }
    // Steps were gathered from the inside out. For a line at column 4 under "  - name: a" under
    // "proxy-groups:", they are item, then key proxy-groups, and the path is the reverse.
    scope.path.assign(steps.rbegin(), steps.rend());
    return scope;
}

} // namespace quillet

#pragma once

// Where a caret stands in a YAML document, found by indentation alone (no
// YAML parser runs): one line's parts, and the mapping that holds a line
// with the keys of its other lines.
#include "quillet/completion_records.h"

#include <QHash>
#include <optional>
#include <variant>
#include <vector>

namespace quillet {

struct YamlLine {
    int indent = 0;      // leading spaces (tabs are not indentation)
    bool isItem = false; // "-" then spaces or the end of the line
    int keyColumn = 0;   // indent + the dash and its spaces
    QString content;     // after the indentation and the dash
    // Unquoted; both none when the content is no key line; value is empty
    // for "key:" with nothing after it.
    std::optional<QString> key;
    std::optional<QString> value;

    // None for a blank line or a comment.
    static std::optional<YamlLine> parse(const QString &line);
};

// Trimmed, the comment cut off, one pair of enclosing quotes removed.
QString unquoteYaml(const QString &text);

struct YamlKeyStep {
    QString key;
    bool operator==(const YamlKeyStep &) const = default;
};
struct YamlItemStep {
    bool operator==(const YamlItemStep &) const = default;
};
using YamlStep = std::variant<YamlKeyStep, YamlItemStep>;

struct YamlMappingScope {
    // From the root down to the mapping that holds the line.
    std::vector<YamlStep> path;
    // The other keys of that mapping with their unquoted values (the first
    // occurrence wins).
    QHash<QString, QString> siblings;
};

// A document's lines, parsed on demand.
class YamlDocumentLines {
public:
    explicit YamlDocumentLines(std::shared_ptr<const CompletionLines> lines) : lines_(std::move(lines)) {}

    qint64 size() const { return lines_->size(); }
    QString text(qint64 index) const { return lines_->at(index); }
    const std::optional<YamlLine> &line(qint64 index) const;

    // A line's indentation and dash without the full parse: enough to skip
    // the lines a walk passes over.
    struct Shape {
        bool isLine = false; // not blank, not a comment
        int indent = 0;
        bool isItem = false;
        int keyColumn = 0;
    };
    Shape shape(qint64 index) const;

    // The mapping that holds line `lineIndex`, whose keys stand at
    // `keyColumn`; none when no mapping can open there.
    std::optional<YamlMappingScope> mappingScope(qint64 lineIndex, int keyColumn, int indent, bool isItem) const;

private:
    struct Owner {
        qint64 index; // -1: the list is at the root
        int indent;
    };
    std::optional<Owner> listOwner(qint64 from, int dashColumn, std::vector<YamlStep> &steps) const;

    std::shared_ptr<const CompletionLines> lines_;
    mutable QHash<qint64, std::optional<YamlLine>> parsed_;
};

} // namespace quillet

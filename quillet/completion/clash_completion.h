#pragma once

// YAML completion over the configuration schema: finds where the caret
// stands by indentation, walks the schema along that path and offers keys
// with their insert text, enumerated values, rule parts, names defined
// elsewhere in the document (groups, proxies, providers, sub-rules) or, as a
// fallback, the document's words. Synchronous; one source per editor, its
// caches tied to the request's document version.
#include "quillet/completion/yaml_lines.h"
#include "quillet/completion/yaml_schema.h"
#include "quillet/completion_records.h"

#include <memory>

namespace quillet {

// Names the document defines, read over all its lines.
struct YamlDocumentNames {
    struct Section {
        qint64 line;
        bool holdsNames; // proxies, proxy-groups, proxy-providers, rule-providers, sub-rules
    };
    // Name → type (empty when none is given), in document order; the first
    // definition of a name wins.
    std::vector<std::pair<QString, QString>> groups;
    std::vector<std::pair<QString, QString>> proxies;
    QStringList proxyProviders;
    QStringList ruleProviders;
    QStringList subRules;
    std::vector<Section> sections;

    static YamlDocumentNames read(const CompletionLines &lines);
    bool hasGroup(const QString &name) const;
    // Follows an edit that left every name section alone; false when the
    // names must be read again.
    bool follow(const EditedLines &edit, const CompletionLines &lines);
};

class ClashCompletionSource {
public:
    explicit ClashCompletionSource(const YamlSchema *root) : schema_(root) {}

    std::optional<QuilletCompletion> operator()(const QuilletCompletionRequest &request);

    // How often the names were read over all lines (for tests).
    int nameReads() const { return nameReads_; }

private:
    struct Context;

    std::optional<QuilletCompletion> scalarItem(Context &context, const YamlSchema &node, const QString &content);
    std::optional<QuilletCompletion> value(Context &context, const QString &typed, const YamlSchema &schema);
    std::optional<QuilletCompletion> scalar(Context &context, const QString &typed, const YamlSchema &node);
    std::optional<QuilletCompletion> rule(Context &context, const QString &text, bool withTarget);
    std::optional<QuilletCompletion> ruleParts(Context &context, const QString &text, bool withTarget, bool nested);
    std::vector<QuilletSuggestion> policies(Context &context, bool withGlobal);
    const YamlDocumentNames &names(Context &context);

    const YamlSchema *schema_;
    std::shared_ptr<YamlDocumentLines> lines_;
    qint64 linesVersion_ = -1;
    YamlDocumentNames names_;
    qint64 namesVersion_ = -1;
    int nameReads_ = 0;
};

} // namespace quillet

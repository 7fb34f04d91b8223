#pragma once

// Completion for override scripts, JavaScript programs that work on the
// profile's configuration through the global `config`. Reads the caret
// line before the caret (and, to tell an object literal from a block, up to
// 200 lines above it) and answers with keywords and globals, methods of a
// few standard objects, configuration keys as members or object keys,
// enumerated values inside string literals, or the document's words. Its
// tables come from the configuration schema, built on first use.
#include "quillet/completion/yaml_schema.h"
#include "quillet/completion_records.h"

#include <QHash>
#include <optional>

namespace quillet {

class ScriptCompletionSource {
public:
    std::optional<QuilletCompletion> operator()(const QuilletCompletionRequest &request);

    bool tablesBuilt() const { return built_; }

private:
    void buildTables();
    std::optional<QuilletCompletion> member(const QString &receiver, const QString &dotted, const QString &typed);
    std::optional<QuilletCompletion> objectKey(const QString &word);

    bool built_ = false;
    // The configuration's root keys in order.
    QStringList configKeys_;
    // The keys of proxies, groups and both kinds of providers.
    YamlFields entryFields_;
    // Key name → the values any key of that name offers.
    QHash<QString, QStringList> valuesByKey_;
};

} // namespace quillet

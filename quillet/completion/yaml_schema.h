#pragma once

// The constant schema of the configuration dialect that guides YAML
// completion, script completion and the relaxed reader. Its nodes come from
// the data file schema.txt, compiled into the build and read once; equal
// nodes are one node, so a node may be reached by many paths. Nodes live for
// the whole process and are handed out as plain pointers.
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

enum class YamlKind { scalar, map, list };

// How a scalar is completed.
enum class YamlScalar { plain, rule, rulePayload, policy, outbound, proxyProvider, ruleProvider, subRule };

struct YamlSchema;

// Keys of a map in the order they are offered.
class YamlFields {
public:
    using Entry = std::pair<QString, const YamlSchema *>;

    const std::vector<Entry> &entries() const { return entries_; }
    bool isEmpty() const { return entries_.empty(); }
    qsizetype size() const { return qsizetype(entries_.size()); }
    const YamlSchema *value(const QString &key) const;
    bool contains(const QString &key) const { return index_.contains(key); }
    // A new key goes to the end; a key met again keeps its place and takes
    // the new schema.
    void insert(const QString &key, const YamlSchema *schema);

private:
    std::vector<Entry> entries_;
    QHash<QString, qsizetype> index_;
};

struct YamlSchema {
    YamlKind kind = YamlKind::scalar;
    YamlFields fields;
    // Type value → the keys that value of the sibling "type" adds.
    std::vector<std::pair<QString, YamlFields>> variants;
    // Lists: every item. Maps: any key that fields and variants do not name.
    const YamlSchema *item = nullptr;
    QStringList values;
    YamlScalar scalar = YamlScalar::plain;

    // The keys for a type value: fields, then the variant's keys; without
    // a type value, or one that names no variant, the keys of every variant.
    YamlFields fieldsFor(const std::optional<QString> &type = std::nullopt) const;
    // The detail text: "{…}", "[…]", or a scalar's values.
    QString hint() const;
};

enum class EditorSchema { config, dns, ntp, sniffer, proxyGroup, rules, shareLinks, provider };

const YamlSchema *editorSchemaRoot(EditorSchema schema);
// The top-level key under which a pasted section may begin.
std::optional<QString> editorSchemaRootKey(EditorSchema schema);

// The map node with no keys (the relaxed reader's schema of unknown keys).
const YamlSchema *emptyYamlMap();

// Every distinct node of the data, for checks.
struct YamlSchemaStats {
    int maps = 0;
    int lists = 0;
    int scalars = 0;
    int styledScalars = 0;
};
YamlSchemaStats yamlSchemaStats();

// The node described at a path of the data ("config.dns", "config.proxies[]"),
// or none.
const YamlSchema *yamlSchemaAt(const QString &path);

} // namespace quillet

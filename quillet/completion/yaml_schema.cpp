/*
 * Turns the embedded schema text into a graph of shared, constant nodes and answers lookups on it.
 * On first use the loader sorts all lines into value lists and map descriptions, then builds each
 * described map, following references into other maps as it meets them. Every node passes through
 * intern, which returns the existing node when an equal one is there, so children must be finished
 * before their parent. The public functions at the end pick nodes out of that one loader by path
 * or editor kind.
 */
#include "quillet/completion/yaml_schema.h"

#include <QRegularExpression>
#include <QSet>
#include <deque>
#include <stdexcept>

namespace quillet {

// schema.txt, made a string by the build (CMakeLists.txt).
extern const char kCompletionSchemaText[];

// Returns null for a key that is not in the map.
const YamlSchema *YamlFields::value(const QString &key) const {
    const auto found = index_.constFind(key);
    return found == index_.cend() ? nullptr : entries_[*found].second;
}

// The index stores positions in entries_, which stay right because entries are appended or
// overwritten in place and never removed.
void YamlFields::insert(const QString &key, const YamlSchema *schema) {
    const auto found = index_.constFind(key);
    if (found != index_.cend()) {
        entries_[*found].second = schema;
        return;
    }
    index_.insert(key, qsizetype(entries_.size()));
    entries_.emplace_back(key, schema);
}

// With fields {name, type} and variants A {x} and B {y}, type A gives name, type, x; no type, or
// an unknown one, gives name, type, x, y. A variant key that fields already has keeps its place
// but takes the variant's schema, and among several variants the last one's.
YamlFields YamlSchema::fieldsFor(const std::optional<QString> &type) const {
    if (variants.empty())
        return fields;
    YamlFields out = fields;
    const auto add = [&out](const YamlFields &keys) {
        for (const auto &[key, schema] : keys.entries())
            out.insert(key, schema);
    };
    if (type) {
        for (const auto &[value, keys] : variants) {
            if (value == *type) {
                add(keys);
                return out;
            }
        }
    }
    for (const auto &variant : variants)
        add(variant.second);
    return out;
}

QString YamlSchema::hint() const {
    switch (kind) {
    case YamlKind::map:
        return QStringLiteral("{…}");
    case YamlKind::list:
        return QStringLiteral("[…]");
    case YamlKind::scalar:
        break;
    }
    // Three values are shown in full; a, b, c, d become "a | b | c | …". A scalar without values
    // gives an empty hint.
    if (values.size() > 3)
        return values.mid(0, 3).join(QStringLiteral(" | ")) + QStringLiteral(" | …");
    return values.join(QStringLiteral(" | "));
}

namespace {

// Reads the data file into shared nodes. A fault in the data is a fault of
// the build: the loader throws and the schema tests fail.
class SchemaLoader {
public:
    // All lines are read before any map is built, so a description may refer to maps and value
    // lists that come later in the text. Building every map here also brings out a fault in one
    // that nobody looks up.
    explicit SchemaLoader(const QString &text) {
        readLines(text);
        // Interned like the rest, so a described map without keys or variants is this same node.
        emptyMap = intern(mapNode());
        for (const QString &path : order)
            mapAt(path);
    }

    // Builds the map at a path on first request, recursing through readEntries and entryNode into
    // the maps it mentions. Results are stored under the resolved path, so paths that resolve
    // alike share one node.
    const YamlSchema *mapAt(const QString &path) {
        const QString resolved = resolve(path);
        if (const auto found = built.constFind(resolved); found != built.cend())
            return *found;
        // A map that reaches itself cannot be built: its signature needs the addresses of its
        // finished children. Without this check the recursion would not end.
        if (building.contains(resolved))
            throw std::logic_error("completion schema: cycle at " + resolved.toStdString());
        building.insert(resolved);
        // resolve returns only paths that bullets holds, so [] inserts nothing and the reference
        // stays valid through the nested mapAt calls.
        const Bullet &bullet = bullets[resolved];
        YamlSchema node = mapNode();
        readEntries(bullet.fields, resolved, node.fields, &node.item);
        for (const auto &[type, text] : bullet.variants) {
            YamlFields keys;
            // The type goes into the base path in parentheses, so key c of variant x of map a is
            // looked up as "a(x).c". Variants pass no item slot, and "any other key" in one
            // throws.
            readEntries(text, resolved + u'(' + type + u')', keys, nullptr);
            node.variants.emplace_back(type, std::move(keys));
        }
        const YamlSchema *out = intern(std::move(node));
        building.remove(resolved);
        built.insert(resolved, out);
        return out;
    }

    const YamlSchema *scalar(QStringList values = {}, YamlScalar style = YamlScalar::plain) {
        YamlSchema node;
        node.values = std::move(values);
        node.scalar = style;
        return intern(std::move(node));
    }

    // A deque, because push_back leaves existing elements where they are; the pointers handed out
    // and those between nodes depend on that.
    std::deque<YamlSchema> pool;
    const YamlSchema *emptyMap = nullptr;

private:
    struct Bullet {
        QString fields;
        std::vector<std::pair<QString, QString>> variants;
    };

    static YamlSchema mapNode() {
        YamlSchema node;
        node.kind = YamlKind::map;
        return node;
    }

    // Accepts three forms: "@name = a | b" defines a value list, "- `path`: entries" describes a
    // map, and an indented "- type `x`: entries" adds a variant to the map described last. A path
    // described twice, a variant before the first map and any other non-blank line that is no
    // comment throw.
    void readLines(const QString &text) {
        static const QRegularExpression listLine(QStringLiteral("^@([\\w-]+)\\s*=\\s*(.*)$"));
        static const QRegularExpression bulletLine(QStringLiteral("^- `([^`]*)`:\\s*(.*)$"));
        static const QRegularExpression variantLine(QStringLiteral("^  - type `([^`]*)`:\\s*(.*)$"));
        QString current;
        for (const QString &line : text.split(u'\n')) {
            if (line.trimmed().isEmpty() || line.startsWith(u'#'))
                continue;
            if (const auto m = listLine.match(line); m.hasMatch()) {
                lists.insert(m.captured(1), splitValues(m.captured(2)));
            } else if (const auto b = bulletLine.match(line); b.hasMatch()) {
                current = b.captured(1);
                if (bullets.contains(current))
                    throw std::logic_error("completion schema: twice " + current.toStdString());
                bullets[current].fields = b.captured(2);
                order.append(current);
            } else if (const auto v = variantLine.match(line); v.hasMatch() && !current.isEmpty()) {
                bullets[current].variants.emplace_back(v.captured(1), v.captured(2));
            } else {
                throw std::logic_error("completion schema: unreadable line " + line.toStdString());
            }
        }
    }

    static QStringList splitValues(const QString &text) {
        QStringList out;
        for (const QString &value : text.split(u'|'))
            out.append(value.trimmed());
        return out;
    }

    static QString withoutVariants(QString path) {
        static const QRegularExpression variant(QStringLiteral("\\([^)]*\\)"));
        return path.remove(variant);
    }

    // A map described at the path itself, else the same key under another
    // type value of the same mapping (the first described).
    QString resolve(const QString &path) const {
        if (bullets.contains(path))
            return path;
        const QString plain = withoutVariants(path);
        // Searches order rather than the hash, whose iteration order is arbitrary, so the first
        // described match is picked every time. If just "a(x).c" is described, a request for
        // "a(y).c" gets it, as both reduce to "a.c".
        for (const QString &candidate : order) {
            if (withoutVariants(candidate) == plain)
                return candidate;
        }
        throw std::logic_error("completion schema: no node at " + path.toStdString());
    }

    // Splits an entry list into keys and specs and adds a node for each key to fields. The node
    // for "any other key" goes to *item instead, under the child path "base.*".
    void readEntries(const QString &text, const QString &base, YamlFields &fields, const YamlSchema **item) {
        // A comma separates entries only when a backtick or "any other key" follows, so commas
        // inside a spec do not split it.
        static const QRegularExpression separator(QStringLiteral(",\\s+(?=`|any other key)"));
        static const QRegularExpression entry(QStringLiteral("^(?:`([^`]*)`|(any other key))\\s*(.*)$"));
        if (text.trimmed().isEmpty())
            return;
        for (const QString &part : text.split(separator)) {
            const auto m = entry.match(part.trimmed());
            if (!m.hasMatch())
                throw std::logic_error("completion schema: unreadable entry " + part.toStdString());
            const bool other = m.hasCaptured(2);
            const QString key = m.captured(1);
            const QString child = base + (other ? QStringLiteral(".*") : u'.' + key);
            const YamlSchema *node = entryNode(child, m.captured(3).trimmed());
            if (other) {
                if (!item)
                    throw std::logic_error("completion schema: any other key in a variant at " + base.toStdString());
                *item = node;
            } else {
                fields.insert(key, node);
            }
        }
    }

    // Maps a spec to its node. "{map}" needs a description at this very path and "[list of maps]"
    // one at the path plus "[]", while the "as" forms borrow the description of the path they
    // name. A key with no spec is a free scalar.
    const YamlSchema *entryNode(const QString &path, const QString &spec) {
        static const QRegularExpression asMap(QStringLiteral("^\\{as `([^`]*)`\\}$"));
        static const QRegularExpression asList(QStringLiteral("^\\[list of maps as `([^`]*)`\\]$"));
        if (spec.isEmpty())
            return scalar();
        if (spec.startsWith(u'(') && spec.endsWith(u')'))
            return scalarOf(spec.mid(1, spec.size() - 2));
        if (spec == u"[list]")
            return listOf(scalar());
        // The prefix "[list; " has 7 characters and the bracket 1, so "[list; bool]", 12 long,
        // leaves the 4 characters "bool".
        if (spec.startsWith(u"[list; ") && spec.endsWith(u']'))
            return listOf(scalarOf(spec.mid(7, spec.size() - 8)));
        if (spec == u"{map}")
            return mapAt(path);
        if (spec == u"[list of maps]")
            return listOf(mapAt(path + QStringLiteral("[]")));
        if (const auto m = asMap.match(spec); m.hasMatch())
            return mapAt(m.captured(1));
        if (const auto m = asList.match(spec); m.hasMatch())
            return listOf(mapAt(m.captured(1)));
        throw std::logic_error("completion schema: unknown entry " + spec.toStdString() + " at " + path.toStdString());
    }

    // The word bool and the style names are tested first, so a lone value spelled like one of them
    // is read as that word. Styled scalars carry no values of their own.
    const YamlSchema *scalarOf(const QString &inner) {
        static const QHash<QString, YamlScalar> styles{
            {QStringLiteral("rule"), YamlScalar::rule},
            {QStringLiteral("rulePayload"), YamlScalar::rulePayload},
            {QStringLiteral("policy"), YamlScalar::policy},
            {QStringLiteral("outbound"), YamlScalar::outbound},
            {QStringLiteral("proxyProvider"), YamlScalar::proxyProvider},
            {QStringLiteral("ruleProvider"), YamlScalar::ruleProvider},
            {QStringLiteral("subRule"), YamlScalar::subRule},
        };
        if (inner == u"bool")
            return scalar({QStringLiteral("true"), QStringLiteral("false")});
        if (const auto style = styles.constFind(inner); style != styles.cend())
            return scalar({}, *style);
        if (inner.startsWith(u'@')) {
            const auto list = lists.constFind(inner.mid(1));
            if (list == lists.cend())
                throw std::logic_error("completion schema: no value list " + inner.toStdString());
            return scalar(*list);
        }
        return scalar(splitValues(inner));
    }

    const YamlSchema *listOf(const YamlSchema *item) {
        YamlSchema node;
        node.kind = YamlKind::list;
        node.item = item;
        return intern(std::move(node));
    }

    // Children are interned before their parents, so two nodes are equal
    // exactly when their own fields and their children's addresses are.
    static QString signature(const YamlSchema &node) {
        QString out = QString::number(int(node.kind)) + u'|' + QString::number(int(node.scalar)) + u'|' +
                      node.values.join(u'\x1f') + u'|' + QString::number(quintptr(node.item), 16) + u'|';
        const auto addFields = [&out](const YamlFields &fields) {
            for (const auto &[key, schema] : fields.entries())
                out += key + u'=' + QString::number(quintptr(schema), 16) + u';';
        };
        addFields(node.fields);
        for (const auto &[type, keys] : node.variants) {
            out += u'(' + type + u')';
            addFields(keys);
        }
        return out;
    }

    // The key is computed before the node is moved into the pool, since the move may empty its
    // fields.
    const YamlSchema *intern(YamlSchema node) {
        const QString key = signature(node);
        if (const auto found = interned.constFind(key); found != interned.cend())
            return *found;
        pool.push_back(std::move(node));
        interned.insert(key, &pool.back());
        return &pool.back();
    }

    QHash<QString, QStringList> lists;
    QHash<QString, Bullet> bullets;
    QStringList order;
    // Keyed by resolved path; several paths may hold the same node.
    QHash<QString, const YamlSchema *> built;
    // Paths whose mapAt call is still running, used to detect cycles.
    QSet<QString> building;
    QHash<QString, const YamlSchema *> interned;
};

SchemaLoader &loader() {
    static SchemaLoader instance(QString::fromUtf8(kCompletionSchemaText));
    return instance;
}

} // namespace

const YamlSchema *emptyYamlMap() { return loader().emptyMap; }

// An undescribed path makes resolve throw, which becomes null here.
const YamlSchema *yamlSchemaAt(const QString &path) {
    try {
        return loader().mapAt(path);
    } catch (const std::logic_error &) {
        return nullptr;
    }
}

// Sections such as dns come from the fields of the config map, so an editor for one section gets
// the same node as that key inside a whole configuration. A section key that config lacks gives
// null, while a missing description throws out of this function.
const YamlSchema *editorSchemaRoot(EditorSchema schema) {
    SchemaLoader &data = loader();
    const auto configKey = [&data](const char *key) {
        return data.mapAt(QStringLiteral("config"))->fields.value(QLatin1String(key));
    };
    switch (schema) {
    case EditorSchema::config:
        return data.mapAt(QStringLiteral("config"));
    case EditorSchema::dns:
        return configKey("dns");
    case EditorSchema::ntp:
        return configKey("ntp");
    case EditorSchema::sniffer:
        return configKey("sniffer");
    case EditorSchema::proxyGroup:
        return data.mapAt(QStringLiteral("proxyGroup"));
    case EditorSchema::rules:
        return configKey("rules");
    case EditorSchema::shareLinks:
        return data.scalar();
    case EditorSchema::provider:
        return data.mapAt(QStringLiteral("provider"));
    }
    return data.scalar();
}

// These are keys as written in a document, hence "proxy-groups" here although editorSchemaRoot
// looks up the path "proxyGroup".
std::optional<QString> editorSchemaRootKey(EditorSchema schema) {
    switch (schema) {
    case EditorSchema::dns:
        return QStringLiteral("dns");
    case EditorSchema::ntp:
        return QStringLiteral("ntp");
    case EditorSchema::sniffer:
        return QStringLiteral("sniffer");
    case EditorSchema::proxyGroup:
        return QStringLiteral("proxy-groups");
    default:
        return std::nullopt;
    }
}

// Walks the pool, so a node reached by many paths counts once. A styled scalar counts under both
// scalars and styledScalars.
YamlSchemaStats yamlSchemaStats() {
    YamlSchemaStats stats;
    for (const YamlSchema &node : loader().pool) {
        switch (node.kind) {
        case YamlKind::map:
            ++stats.maps;
            break;
        case YamlKind::list:
            ++stats.lists;
            break;
        case YamlKind::scalar:
            ++stats.scalars;
            if (node.scalar != YamlScalar::plain)
                ++stats.styledScalars;
            break;
        }
    }
    return stats;
}

} // namespace quillet

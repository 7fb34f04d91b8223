/*
 * Moves values between a section's JSON and a set of override keys. emitKeys copies the chosen
 * values out, while apply writes a user's YAML in and reports the keys it touched; readKeyList and
 * narrowKeyList reduce stored key lists to known names. All of this works on key texts, which
 * parentOfKey and fieldOfKey split at the first dot so that a dotted key reaches one level down.
 * Nothing is kept between calls, but apply and narrowKeyList change the JSON they are given in
 * place.
 */
#include "veltrin/config/section_overrides.h"

#include "veltrin/common/json.h"
#include "veltrin/yaml/yaml.h"

namespace veltrin {

// "sniff.HTTP" gives "sniff", and "enable" gives nothing, which callers take to mean a key at the
// top level of the section.
std::optional<QString> parentOfKey(const QString &key) {
    const qsizetype dot = key.indexOf(u'.');
    if (dot < 0)
        return std::nullopt;
    return key.left(dot);
}

QString fieldOfKey(const QString &key) {
    const qsizetype dot = key.indexOf(u'.');
    return dot < 0 ? key : key.mid(dot + 1);
}

namespace overrides {

namespace {

// Numbers, booleans and null never count as empty, so an overridden false or 0 is still emitted.
bool isEmptyValue(const Json &value) {
    if (value.is_string())
        return value.get_ref<const std::string &>().empty();
    if (value.is_array() || value.is_object())
        return value.empty();
    return false;
}

// The pointer leads into `object` itself, so it holds only while that JSON lives and is not
// changed.
const Json *childOf(const Json &object, const std::string &key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

Json emitKeys(const Json &sectionJson, const QStringList &values, const QStringList &keys,
              const QStringList &keepEmpty) {
    Json result = Json::object();
    // Walking `values` instead of `keys` gives the declaration order however the set is ordered,
    // and ignores texts in `keys` that the section does not know.
    for (const QString &key : values) {
        if (!keys.contains(key))
            continue;
        const auto parent = parentOfKey(key);
        const std::string field = fieldOfKey(key).toStdString();
        const Json *value = childOf(sectionJson, parent ? parent->toStdString() : field);
        // A missing parent leaves the pointer null and a parent that is no map makes it null;
        // either way the key is emitted as null below.
        if (parent && value)
            value = childOf(*value, field);
        // A key the section JSON lacks reads as null, which is not empty.
        const Json found = value ? *value : Json();
        if (isEmptyValue(found) && !keepEmpty.contains(key))
            continue;
        if (parent) {
            Json &nested = result[parent->toStdString()];
            // Indexing a new parent creates a null, which the first child turns into a map; later
            // children join that map.
            if (!nested.is_object())
                nested = Json::object();
            nested[field] = found;
        } else {
            result[field] = found;
        }
    }
    return result;
}

// Top-level keys go straight into `sectionJson`, parents' maps only after the whole walk. An
// exception midway can therefore leave some top-level keys written, so pass a copy that can be
// dropped.
std::optional<QStringList> apply(std::string_view text, Json &sectionJson, const QString &label,
                                 const QStringList &values, const FieldNormalizer &normalizeField) {
    const Json parsed = plainYaml(text, false);
    // No document value differs from an empty map: "{}" passes and gives an empty list of touched
    // keys.
    if (parsed.is_null())
        return std::nullopt;
    if (!parsed.is_object())
        throw OverrideFormatError(QStringLiteral("The override must be a map of ") + label + QStringLiteral(" keys"));

    // Working copies of every parent's map, written back after the walk.
    QStringList parents;
    for (const QString &key : values) {
        if (const auto parent = parentOfKey(key); parent && !parents.contains(*parent))
            parents.append(*parent);
    }
    QList<Json> working;
    working.reserve(parents.size());
    for (const QString &parent : parents) {
        const Json *current = childOf(sectionJson, parent.toStdString());
        // Starting from the stored map keeps the children that the text does not name. A parent
        // that is absent or no map starts out empty.
        working.append(current && current->is_object() ? *current : Json::object());
    }

    QStringList touched;
    const auto take = [&](const QString &name, const Json &value) {
        if (!values.contains(name))
            throw OverrideFormatError(QStringLiteral("Unknown ") + label + QStringLiteral(" key: ") + name);
        // Two spellings can normalise to one name, such as "http" and "HTTP"; the later value wins
        // and the name is listed once.
        if (!touched.contains(name))
            touched.append(name);
        // The check above guarantees that the parent is in `parents`, so indexOf cannot give -1
        // here.
        if (const auto parent = parentOfKey(name))
            working[parents.indexOf(*parent)][fieldOfKey(name).toStdString()] = value;
        else
            sectionJson[name.toStdString()] = value;
    };

    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const QString name = QString::fromStdString(it.key());
        // A dotted name written flat, such as "sniff.HTTP: ...", also comes this way and still
        // lands in the parent's working map. It is not normalised, so its case must match exactly.
        if (!parents.contains(name)) {
            take(name, it.value());
            continue;
        }
        if (!it.value().is_object())
            throw OverrideFormatError(name + QStringLiteral(" must be a map"));
        for (auto child = it.value().begin(); child != it.value().end(); ++child) {
            QString childName = QString::fromStdString(child.key());
            if (normalizeField) {
                if (const auto normalized = normalizeField(childName))
                    childName = *normalized;
            }
            take(name + u'.' + childName, child.value());
        }
    }
    // Untouched parents are written back too, so one that was missing from the section becomes an
    // empty map.
    for (qsizetype i = 0; i < parents.size(); ++i)
        sectionJson[parents[i].toStdString()] = std::move(working[i]);
    return touched;
}

QStringList readKeyList(const Json &list, const QStringList &values) {
    QStringList out;
    if (!list.is_array())
        return out;
    for (const Json &element : list) {
        if (!element.is_string())
            continue;
        const QString text = QString::fromStdString(element.get_ref<const std::string &>());
        if (values.contains(text) && !out.contains(text))
            out.append(text);
    }
    return out;
}

void narrowKeyList(Json &object, const char *key, const QStringList &values) {
    if (!object.is_object())
        return;
    const auto it = object.find(key);
    // A missing list is not added, which leaves the record's own default in force.
    if (it == object.end() || !it->is_array())
        return;
    Json narrowed = Json::array();
    for (const QString &text : readKeyList(*it, values))
        narrowed.push_back(text.toStdString());
    *it = std::move(narrowed);
}

} // namespace overrides
} // namespace veltrin

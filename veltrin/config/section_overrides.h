#pragma once

// Section overrides: a section of the core's configuration (DNS, NTP,
// sniffer, TUN) is overridden by holding the whole section record together
// with a set of override keys. Only the values of keys in the set reach the
// core; every other stored value stays inert. This header holds what the
// four sections share:
//
// - override-key enumerations: `enum class` values whose wire name is the
//   YAML key they stand for ("enable", "sniff.HTTP",
//   "fallback-filter.geoip-code"); a key has at most one ".", separating a
//   parent section key from a field inside it. Declare one with VELTRIN_ENUM,
//   give the keys as its wire names in VELTRIN_ENUM_TABLE and specialise
//   IsOverrideKey. Key sets are OrderedSet<Key> and are stored as the list of
//   their key texts (the record machinery writes wire names).
// - overrideJsonOf (section_overrides_impl.h, for .cpp files): the JSON of the overridden keys only, which the merge
//   worker lays over the profile's own section;
// - applyOverrideYamlOf: YAML typed by the user written into a section's
//   JSON; gives the keys the text touched, which become the override set;
// - the stored key-list reader, which skips unknown names silently.

#include "veltrin/common/enum_support.h"
#include "veltrin/common/json_fwd.h"
#include "veltrin/records/values.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace veltrin {

// YAML typed for an override that does not fit the section: not a map, a
// parent key whose value is not a map, or a name the section has no key
// for. message() is the text shown to the user.
class OverrideFormatError : public std::runtime_error {
public:
    explicit OverrideFormatError(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString &message() const { return message_; }

private:
    QString message_;
};

template <typename E> struct IsOverrideKey : std::false_type {};

template <typename E>
concept OverrideKey = Enumeration<E> && IsOverrideKey<E>::value;

// The part of a key text before its ".", if it has one; the part after it
// (the whole text when there is no ".").
std::optional<QString> parentOfKey(const QString &key);
QString fieldOfKey(const QString &key);

template <OverrideKey E> const QString &keyOf(E value) { return wireName(value); }
template <OverrideKey E> std::optional<QString> parentOf(E value) { return parentOfKey(keyOf(value)); }
template <OverrideKey E> QString fieldOf(E value) { return fieldOfKey(keyOf(value)); }

namespace overrides {

// Gives the name to use for a child of a parent key, or nothing to keep it.
using FieldNormalizer = std::function<std::optional<QString>(const QString &)>;

// The generic emitter over key texts. `values` are all keys of the section
// in declaration order, `keys` the overridden ones, `keepEmpty` those whose
// empty values (text "", [] or {}) are still emitted. Parent keys become
// nested maps, placed where their first emitted child falls.
Json emitKeys(const Json &sectionJson, const QStringList &values, const QStringList &keys,
              const QStringList &keepEmpty);

// Parses `text` and writes every named key into `sectionJson` (values as the
// YAML gave them). Gives the touched key texts in the order the text first
// named them, or nothing when the text holds no document value. Throws
// OverrideFormatError, or YamlException for text that is no readable YAML.
std::optional<QStringList> apply(std::string_view text, Json &sectionJson, const QString &label,
                                 const QStringList &values, const FieldNormalizer &normalizeField = {});

// The stored key-list rule: list order, first occurrence, exact matches
// only; elements that are not texts or name no key are skipped silently.
QStringList readKeyList(const Json &list, const QStringList &values);

// Narrows the list under `key` of a stored object to the known key texts,
// so that the record's strict reader sees only valid names. A value that is
// not a list is left for the strict reader to judge.
void narrowKeyList(Json &object, const char *key, const QStringList &values);

} // namespace overrides

template <OverrideKey E> QStringList keyTexts(const OrderedSet<E> &keys) {
    QStringList out;
    out.reserve(keys.size());
    for (E k : keys)
        out.append(keyOf(k));
    return out;
}

template <OverrideKey E> OrderedSet<E> keysFromTexts(const QStringList &texts) {
    QList<E> members;
    members.reserve(texts.size());
    for (const QString &text : texts) {
        if (const auto value = enumFromWire<E>(text))
            members.append(*value);
    }
    return OrderedSet<E>(members);
}

// The stored key-list reader of a section (a JSON list; anything else
// gives the empty set).
template <OverrideKey E> OrderedSet<E> overrideKeysFromJson(const Json &list) {
    return keysFromTexts<E>(overrides::readKeyList(list, enumTable<E>().wireNames));
}

} // namespace veltrin

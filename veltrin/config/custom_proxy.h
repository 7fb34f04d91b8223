#pragma once

// A locally defined proxy of custom profiles: its definition exactly as the
// core reads an entry of "proxies" (a map with "name", "type", "server",
// "port" and type-specific keys, some in option maps such as "ws-opts"),
// plus an id, an order key and the optional fields the editor keeps on
// screen while empty. On top of it, the field model of the proxy editor:
// which fields each type has, which optional fields apply given the values
// set, the allowed values of choice fields, the required keys, and how an
// edit rewrites the definition. Every operation is pure.
//
// Fields are reached through their key paths (`keyPath(ProxyField)`), whose
// keys match the definition's keys without regard to case; only "name",
// "type", "server" and "port" are read by exact key.

#include "veltrin/common/json.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_CUSTOM_PROXY_FIELDS(F, R)                                                                              \
    R(qint64, id)                                                                                                      \
    F(Json, definition, (Json::object()))                                                                              \
    F(std::optional<QString>, order, std::nullopt)                                                                     \
    F(OrderedSet<ProxyField>, emptyOptions, {})

// The text form (toString) masks every secret of the definition (passwords,
// keys, pre-shared keys, seeds ...) as "***". The JSON form is the stored
// one and keeps them.
class CustomProxy {
    VELTRIN_RECORD(CustomProxy, VELTRIN_CUSTOM_PROXY_FIELDS)
public:
    // The id -1 marks the editor's proxy that was never saved.
    static constexpr qint64 kUnsavedId = -1;

    // A record holding a copy of `definition` (a map; anything else throws
    // ArgumentError), with `id` or a new id, no order key and no empty
    // options.
    static CustomProxy fromDefinition(const Json &definition, std::optional<qint64> id = std::nullopt);
    // Stored empty options: names that are no field are dropped.
    static OrderedSet<ProxyField> emptyOptionsFromNames(const QStringList &names);

    // "id", "definition", "order", "emptyOptions" (the fields' names).
    Json toJson() const;

    // ------------------------------------------------------------ readers

    // Text forms of "name" and "type" ("" when absent) and "server".
    QString name() const;
    QString type() const;
    std::optional<QString> server() const;
    // "port" as an integer, or a text holding one; otherwise none.
    std::optional<qint64> port() const;

    // The type's main fields, in the editor's order.
    QList<ProxyField> fields() const;
    // The members of `fields` that identify an account: username,
    // password, uuid.
    QList<ProxyField> credentials() const;
    // The optional fields that apply now (given the type and the values
    // set), in ProxyField order.
    QList<ProxyField> options() const;
    // The definition keys the type requires.
    QStringList requiredKeys() const;
    // The allowed values of a choice field for this type; empty for free
    // input.
    QStringList choicesOf(ProxyField field) const;
    static QStringList choicesFor(ProxyField field, const QString &type);
    QStringList searchFields() const;

    // The value at the field's key path; null when there is none.
    Json valueOf(ProxyField field) const;
    // A list value as texts; a non-empty text as a one-element list.
    QStringList stringsOf(const QStringList &keyPath) const;
    // A map field as texts (lists joined with ", "), without the keys that
    // other fields own (the "Host" of a headers map) and null values.
    OrderedMap<QString> stringMapOf(ProxyField field) const;
    // The last keys of the fields one key below `field` ("Host" for the
    // two headers maps).
    static QStringList ownedKeysOf(ProxyField field);

    // ------------------------------------------------------------ writers
    // Each keeps `id`, `order` and `emptyOptions`.

    // Writes the field (null, "" or an empty map removes it), then removes
    // the values of options that no longer apply (one pass).
    CustomProxy withField(ProxyField field, const Json &value) const;
    // Changes the type: values the new type does not take are removed,
    // the new type's defaults added where nothing is set.
    CustomProxy withType(const QString &type) const;
    CustomProxy withValue(const QString &key, const Json &value) const;
    // Writes at a raw key path, without any clean-up. An empty path throws
    // std::logic_error.
    CustomProxy withValueAt(const QStringList &keyPath, const Json &value) const;
    // Rebuilds a map field from the editor's texts: unchanged texts keep
    // their stored value (a list stays a list), owned keys stay, new texts
    // are stored as texts (one-element lists for HTTP headers).
    CustomProxy withEntries(ProxyField field, const OrderedMap<QString> &entries) const;

private:
    const Json *valueAt(const QStringList &keyPath) const;
    bool offers(ProxyField field) const;
    bool pluginReads(const QString &key) const;
    bool usesNetwork(const QString &network) const;
};

// The proxy types the editor offers, in its order (28).
const QStringList &customProxyTypes();

} // namespace veltrin

/*
 * Converts the JSON results of core calls into the application's types. The list converters are
 * lenient: a value that is no list gives an empty one, and unsuitable items are dropped or
 * replaced. The scalar converters rely on the type check made before them, and ruleSetKind throws
 * on anything incomplete.
 */
#include "veltrin/core/core_results.h"

#include "veltrin/common/json.h"
#include "veltrin/payloads/runtime_lists.h"

namespace veltrin::core_results {

namespace {

// Skipping covers only items that are not objects; an error thrown by R::fromJson abandons the
// whole list.
template <typename R> QList<R> recordsOfObjects(const Json &value) {
    QList<R> out;
    if (!value.is_array())
        return out;
    for (const Json &item : value)
        if (item.is_object())
            out.append(R::fromJson(item));
    return out;
}

QString memberName(const Json &object, const char *key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw ArgumentError(QStringLiteral("compileRuleSet answered without a text \"%1\"").arg(QLatin1String(key)));
    return QString::fromStdString(it->get_ref<const std::string &>());
}

} // namespace

// The RPC client has checked the JSON type of the answer for these.
bool boolean(const Json &value) { return value.get<bool>(); }
// The prior check matters because get alone would cut 2.7 to 2.
qint64 integer(const Json &value) { return value.get<qint64>(); }
QString text(const Json &value) { return QString::fromStdString(value.get_ref<const std::string &>()); }
Json json(const Json &value) { return value; }

QStringList texts(const Json &value) {
    QStringList out;
    if (!value.is_array())
        return out;
    // Every item keeps its position: ["a", null, 3] gives "a", an empty text and "3". Without the
    // null case messageText would yield the word null.
    for (const Json &item : value)
        out.append(item.is_null() ? QString() : messageText(item));
    return out;
}

QList<Json> objects(const Json &value) {
    QList<Json> out;
    if (!value.is_array())
        return out;
    // Dropped items shift the later ones, so indexes need not match the answer's.
    for (const Json &item : value)
        if (item.is_object())
            out.append(item);
    return out;
}

QList<QList<Json>> objectLists(const Json &value) {
    QList<QList<Json>> out;
    if (!value.is_array())
        return out;
    // The outer length is kept: [[{}], 5, [1]] gives three lists holding one, zero and zero
    // objects.
    for (const Json &item : value)
        out.append(objects(item));
    return out;
}

RuleSetKind ruleSetKind(const Json &value) {
    if (!value.is_object())
        throw ArgumentError(QStringLiteral("compileRuleSet answered with no object"));
    // Both members must be texts with known names; behavior is read first, so its error is the one
    // reported when both are bad.
    return {decodeEnum<RuleProviderBehavior>(memberName(value, "behavior")),
            decodeEnum<RuleProviderFormat>(memberName(value, "format"))};
}

QList<ServiceCheckItem> serviceCheckItems(const Json &value) { return recordsOfObjects<ServiceCheckItem>(value); }

QList<ExternalProvider> externalProviders(const Json &value) { return recordsOfObjects<ExternalProvider>(value); }

} // namespace veltrin::core_results

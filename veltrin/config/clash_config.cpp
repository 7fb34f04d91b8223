/*
 * Decodes a JSON answer into a ClashConfig: groups and proxies through their own readers, rules
 * from one text each, and three maps reduced to their key names. Failures are thrown straight
 * through fromJson, so no partly filled summary comes out. Proxy uses generated JSON code, while
 * ClashConfig supplies its own pair.
 */
#include "veltrin/config/clash_config.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(Proxy, VELTRIN_PROXY_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Proxy)
VELTRIN_RECORD_IMPL(ClashConfig, VELTRIN_CLASH_CONFIG_FIELDS)

QStringList Proxy::searchFields() const {
    QStringList out{name(), type()};
    if (serverDescription())
        out.append(*serverDescription());
    return out;
}

namespace {

// The rules, each text parsed on its own; a failure names its place.
QList<Rule> readRules(const Json &json) {
    const Json *value = rec::presentMember(json, "rules");
    if (!value)
        return {};
    return rec::readAt("rules", [value] {
        return rec::readList<Rule>(*value, [](const Json &item) {
            // get_ref throws its own type error on a non-string, so the kind is checked first and
            // reported through the record helpers.
            if (!item.is_string())
                rec::throwWrongKind("a text", item);
            return Rule::parse(QString::fromStdString(item.get_ref<const std::string &>()));
        });
    });
}

// The names of a provider or sub-rule map, in the map's order.
QStringList keysOf(const Json &json, const char *key) {
    QStringList out;
    const Json *value = rec::presentMember(json, key);
    if (!value)
        return out;
    // Only an object has keys; an array or a text here fails the decoding instead of counting as
    // empty. The values of the map are not looked at.
    if (!value->is_object())
        rec::throwWrongKindAt(key, "an object", *value);
    out.reserve(qsizetype(value->size()));
    for (auto it = value->begin(); it != value->end(); ++it)
        out.append(QString::fromStdString(it.key()));
    return out;
}

} // namespace

ClashConfig ClashConfig::fromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject(recordName, json);
    Data data;
    data.proxyGroups = rec::readMember<QList<ProxyGroup>>(json, "proxy-groups");
    data.rules = readRules(json);
    data.proxies = rec::readMember<QList<Proxy>>(json, "proxies");
    data.proxyProviders = keysOf(json, "proxy-providers");
    data.ruleProviders = keysOf(json, "rule-providers");
    data.subRules = keysOf(json, "sub-rules");
    return ClashConfig(std::move(data));
}

Json ClashConfig::toJson() const { return rec::writeJson(*this); }

} // namespace veltrin

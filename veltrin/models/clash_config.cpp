/*
 * Converts between a JSON object and ClashConfig, a record of proxy groups, rules, proxies and the
 * names of providers and sub-rules. fromJson reads lists through readList and maps through keysOf;
 * both treat a missing or null member as empty and throw JsonReadError on a wrong kind. Each level
 * adds its part of the path to that error while it passes, so the final one tells which member
 * failed.
 */
#include "veltrin/models/clash_config.h"

#include "veltrin/models/record_impl.h"

namespace veltrin {

// Proxy also takes its JSON conversion from a macro; ClashConfig does not, because its fromJson
// and toJson are written by hand below.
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

// A present, non-null entry of the answer, or null.
const Json *entry(const Json &json, const char *key) {
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

// One bad item fails the whole list; nothing is skipped and no partial list is returned.
template <typename T, typename Read>
QList<T> readList(const Json &json, const char *key, Read read) {
    QList<T> out;
    const Json *value = entry(json, key);
    if (!value)
        return out;
    try {
        if (!value->is_array())
            rec::throwWrongKind("a list", *value);
        const Json &list = *value;
        out.reserve(qsizetype(list.size()));
        for (const Json &item : list) {
            try {
                out.append(read(item));
            } catch (JsonReadError &e) {
                // The list holds exactly the items read before the failing one, so its size is
                // that item's index: with two proxies read, the third fails as index 2. The outer
                // handler then puts the key in front.
                e.prefixIndex(out.size());
                throw;
            }
        }
    } catch (JsonReadError &e) {
        e.prefixPath(QString::fromLatin1(key));
        throw;
    }
    return out;
}

// The names of a provider or sub-rule map, in the map's order.
QStringList keysOf(const Json &json, const char *key) {
    QStringList out;
    const Json *value = entry(json, key);
    if (!value)
        return out;
    if (!value->is_object()) {
        // Thrown and caught on the spot only to add the key to the path before the error leaves.
        try {
            rec::throwWrongKind("an object", *value);
        } catch (JsonReadError &e) {
            e.prefixPath(QString::fromLatin1(key));
            throw;
        }
    }
    // Only the keys are kept; the values are neither checked nor stored.
    out.reserve(qsizetype(value->size()));
    for (auto it = value->begin(); it != value->end(); ++it)
        out.append(QString::fromStdString(it.key()));
    return out;
}

Json textList(const QStringList &list) {
    Json out = Json::array();
    for (const QString &item : list)
        out.push_back(item.toStdString());
    return out;
}

} // namespace

ClashConfig ClashConfig::fromJson(const Json &json) {
    if (!json.is_object())
        rec::throwNotObject(recordName, json);
    Data data;
    data.proxyGroups = readList<ProxyGroup>(json, "proxy-groups", [](const Json &item) {
        if (!item.is_object())
            rec::throwWrongKind("an object", item);
        return ProxyGroup::fromJson(item);
    });
    // The kind is checked before get_ref, which requires the value to hold a string.
    data.rules = readList<Rule>(json, "rules", [](const Json &item) {
        if (!item.is_string())
            rec::throwWrongKind("a text", item);
        return Rule::parse(QString::fromStdString(item.get_ref<const std::string &>()));
    });
    data.proxies = readList<Proxy>(json, "proxies", [](const Json &item) {
        if (!item.is_object())
            rec::throwWrongKind("an object", item);
        return Proxy::fromJson(item);
    });
    data.proxyProviders = keysOf(json, "proxy-providers");
    data.ruleProviders = keysOf(json, "rule-providers");
    data.subRules = keysOf(json, "sub-rules");
    // The record is built only after every member was read, so a failure yields no half-filled
    // one.
    return ClashConfig(std::move(data));
}

Json ClashConfig::toJson() const {
    Json out = Json::object();
    Json groups = Json::array();
    for (const ProxyGroup &group : proxyGroups())
        groups.push_back(group.toJson());
    out["proxy-groups"] = std::move(groups);
    Json ruleList = Json::array();
    for (const Rule &rule : rules())
        ruleList.push_back(rule.toJson());
    out["rules"] = std::move(ruleList);
    Json proxyList = Json::array();
    for (const Proxy &proxy : proxies())
        proxyList.push_back(proxy.toJson());
    out["proxies"] = std::move(proxyList);
    // Only names are available for these three, so they are written as arrays of text, and an
    // empty list still gives a member.
    out["proxy-providers"] = textList(proxyProviders());
    out["rule-providers"] = textList(ruleProviders());
    out["sub-rules"] = textList(subRules());
    return out;
}

} // namespace veltrin

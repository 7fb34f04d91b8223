#pragma once

// The read-only summary of what a subscription or file profile's
// configuration defines (groups, rules, proxies and provider names), decoded
// from the core's outbounds answer; and one proxy as the core lists it.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"
#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_PROXY_FIELDS(F, R)                                                                                     \
    R(QString, name)                                                                                                   \
    R(QString, type)                                                                                                   \
    F(std::optional<QString>, now, std::nullopt)                                                                       \
    F(std::optional<QString>, serverDescription, std::nullopt)                                                         \
    F(std::optional<QString>, providerName, std::nullopt, field::key("provider-name"))

class Proxy {
    VELTRIN_RECORD(Proxy, VELTRIN_PROXY_FIELDS)
    VELTRIN_RECORD_JSON(Proxy)
public:
    // The name, the type and the server description when there is one.
    QStringList searchFields() const;
};

#define VELTRIN_CLASH_CONFIG_FIELDS(F, R)                                                                              \
    F(QList<ProxyGroup>, proxyGroups, {}, field::key("proxy-groups"))                                                  \
    F(QList<Rule>, rules, {})                                                                                          \
    F(QList<Proxy>, proxies, {})                                                                                       \
    F(QStringList, proxyProviders, {}, field::key("proxy-providers"))                                                  \
    F(QStringList, ruleProviders, {}, field::key("rule-providers"))                                                    \
    F(QStringList, subRules, {}, field::key("sub-rules"))

class ClashConfig {
    VELTRIN_RECORD(ClashConfig, VELTRIN_CLASH_CONFIG_FIELDS)
public:
    // Reads the core's answer: groups through ProxyGroup::fromJson, each
    // rule text through Rule::parse with a new id, proxies through
    // Proxy::fromJson, and the names (keys) of the three provider maps.
    // Fails as a whole when any part fails.
    static ClashConfig fromJson(const Json &json);
    // The six keys; groups, rules and proxies as their own JSON objects (a
    // rule as its record, not its text), so this is not fromJson's inverse.
    Json toJson() const;
};

} // namespace veltrin

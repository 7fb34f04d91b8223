#pragma once

// What a configuration build depends on, carried from the state cells to
// the background workers:
// - `SetupState`: everything one profile's running configuration depends on
//   besides the user's settings; its value equality tells the setup action
//   whether the inputs of the last applied build are still current, so
//   every field takes part in it.
// - `MakeRealProfileState`: the whole input of the configuration merge
//   worker. Its multi-MB `rawConfig` sits in the record's shared data:
//   copying the record into the worker copies one pointer.
// All are built whole by their producers, every field named (collections
// default to empty only so that an empty one can be left out); none has a
// JSON form.

#include "veltrin/common/json.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/config/profile_overrides.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/script.h"
#include "veltrin/records/record.h"
#include "veltrin/records/values.h"

namespace veltrin {

// Custom proxy id -> the proxy or group it dials through.
using ProxyDialerTargets = KeyedMap<qint64, QString>;
// Proxy chains as the chain store gives them ("id", "name", "hops",
// "enabled"); compared deeply, maps regardless of key order.
using ProxyChainMaps = QList<Json>;

#define VELTRIN_SETUP_STATE_FIELDS(F, R)                                                                               \
    R(std::optional<qint64>, profileId)                                                                                \
    R(std::optional<qint64>, profileLastUpdateDate)                                                                    \
    R(ProfileType, profileType)                                                                                        \
    R(ExtendType, extendType)                                                                                          \
    F(QList<Rule>, rules, {})                                                                                          \
    F(QList<ProxyGroup>, proxyGroups, {})                                                                              \
    F(QList<Rule>, addedRules, {})                                                                                     \
    R(std::optional<Script>, script)                                                                                   \
    R(ProfileOverrides, overrides)                                                                                     \
    F(QList<ClashProvider>, clashProviders, {})                                                                        \
    F(OrderedMap<qint64>, profileProviders, {})                                                                        \
    F(QList<CustomProxy>, appProxies, {})                                                                              \
    F(ProxyDialerTargets, proxyDialers, {})                                                                            \
    R(std::optional<QString>, matchTarget)                                                                             \
    F(ProxyChainMaps, proxyChains, {})

// `profileLastUpdateDate` is in whole milliseconds since the epoch.
// Custom profiles fill `rules`, `proxyGroups`, `clashProviders`,
// `profileProviders` (label -> id of every other profile usable as a
// provider), `appProxies` and `proxyDialers`; subscription and file
// profiles fill `addedRules` and `matchTarget` (standard mode), `script`
// (script mode) and `proxyChains`.
class SetupState {
    VELTRIN_RECORD(SetupState, VELTRIN_SETUP_STATE_FIELDS)
public:
    // The state of "no profile chosen": builds an empty configuration.
    static SetupState none(const ProfileOverrides &overrides);
    bool isCustom() const { return profileType() == ProfileType::custom; }
};

using JsonMap = OrderedMap<Json>;

#define VELTRIN_MAKE_REAL_PROFILE_STATE_FIELDS(F, R)                                                                   \
    R(QString, profilesPath)                                                                                           \
    R(qint64, profileId)                                                                                               \
    R(Json, rawConfig)                                                                                                 \
    R(PatchClashConfig, realPatchConfig)                                                                               \
    R(ProfileOverrides, overrides)                                                                                     \
    R(bool, bypassPrivateRoute)                                                                                        \
    R(bool, keepEmptyDnsOverrides)                                                                                     \
    R(bool, appendSystemDns)                                                                                           \
    F(QList<ProxyGroup>, proxyGroups, {})                                                                              \
    F(QList<Rule>, rules, {})                                                                                          \
    F(QList<Rule>, addedRules, {})                                                                                     \
    R(QString, defaultUA)                                                                                              \
    F(QStringList, authentication, {})                                                                                 \
    F(JsonMap, injectedProxyProviders, {})                                                                             \
    F(JsonMap, injectedRuleProviders, {})                                                                              \
    R(std::optional<QString>, matchTarget)                                                                             \
    R(bool, safeMode)                                                                                                  \
    F(ProxyChainMaps, proxyChains, {})

// Holds plain data only, so it can be handed to a worker whole.
class MakeRealProfileState {
    VELTRIN_RECORD(MakeRealProfileState, VELTRIN_MAKE_REAL_PROFILE_STATE_FIELDS)
};

// The match target a build points the MATCH rules at: the profile's own,
// trimmed, unless blank; else, when a prepared base is used, the target of
// the base's last MATCH rule; else nothing.
std::optional<QString> effectiveMatchTarget(const std::optional<QString> &profileTarget,
                                            const std::optional<QString> &baseTarget);

} // namespace veltrin

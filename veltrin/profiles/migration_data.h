#pragma once

// What a restore or a data migration carries: the settings as a plain map
// and the rows of the database tables. Built whole in a worker (archive
// reader, legacy conversion) or by the start-up migration, and copied whole
// to the event loop, so it holds plain data only.

#include "veltrin/common/json.h"
#include "veltrin/config/custom_proxy.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/custom_profile.h"
#include "veltrin/profiles/icon_set.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/script.h"
#include "veltrin/records/record.h"

namespace veltrin {

// `configMap`: the settings record's JSON map, possibly with "proxyChains"
// (profile id text -> that profile's stored chains) and "patchClashConfig"
// (an earlier layout's patch); absent: no settings to restore.
// `includesTables`: the lists stand for the whole content of the tables
// (false only for an archive with settings but no database snapshot, so an
// overriding restore must not empty the tables).
#define VELTRIN_MIGRATION_DATA_FIELDS(F, R)                                                                            \
    F(std::optional<Json>, configMap, std::nullopt)                                                                    \
    F(QList<Rule>, rules, {})                                                                                          \
    F(QList<Script>, scripts, {})                                                                                      \
    F(QList<Profile>, profiles, {})                                                                                    \
    F(QList<DisabledRule>, disabledRules, {})                                                                          \
    F(QList<ProxyGroup>, proxyGroups, {})                                                                              \
    F(QList<ClashProvider>, clashProviders, {})                                                                        \
    F(QList<CustomProxy>, customProxies, {})                                                                           \
    F(QList<ProxyDialer>, proxyDialers, {})                                                                            \
    F(QList<IconSet>, iconSets, {})                                                                                    \
    R(bool, includesTables)

class MigrationData {
    VELTRIN_RECORD(MigrationData, VELTRIN_MIGRATION_DATA_FIELDS)
public:
    // The rule providers whose rule sets travel in the archive (those
    // without a remote source).
    QList<ClashProvider> localClashProviders() const;
};

} // namespace veltrin

#pragma once

// What a restore or a data migration carries: the settings as a plain map
// and the rows of the database tables. Built whole in a worker (archive
// reader, legacy conversion) or by the start-up migration, and copied whole
// to the event loop, so it holds plain data only.

#include "veltrin/models/clash_provider.h"
#include "veltrin/models/custom_profile.h"
#include "veltrin/models/custom_proxy.h"
#include "veltrin/models/icon_set.h"
#include "veltrin/models/json.h"
#include "veltrin/models/profile.h"
#include "veltrin/models/proxy_group.h"
#include "veltrin/models/record.h"
#include "veltrin/models/rule.h"
#include "veltrin/models/script.h"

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

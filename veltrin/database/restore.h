#pragma once

// What a backup (or the import of older data) hands to Database::restore.
//
// Merge (`isOverride` false) upserts every row and keeps what the backup
// lacks; with nothing to write it does not touch the store. Override
// replaces the tables: the profiles take their list positions as order and
// every table ends with exactly the backup's rows. Both run in one
// transaction with the foreign-key checks deferred to the commit, so rows
// may come before the rows they refer to; rows left without their profile,
// rule or custom proxy are removed before the commit (global rules stay).
// A failing statement or check rolls all of it back.

#include "veltrin/config/custom_proxy.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/custom_profile.h"
#include "veltrin/profiles/icon_set.h"
#include "veltrin/profiles/migration_data.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/script.h"

#include <QList>

namespace veltrin {

struct RestoreInput {
    QList<Profile> profiles;
    QList<Script> scripts;
    QList<Rule> rules;
    QList<DisabledRule> disabledRules;
    QList<ProxyGroup> proxyGroups;
    QList<ClashProvider> clashProviders;
    QList<CustomProxy> customProxies;
    QList<IconSet> iconSets;
    bool isOverride = false;
    QList<ProxyDialer> proxyDialers;

    // Whether all nine lists are empty.
    bool isEmpty() const;
};

// The nine lists of a backup or a converted older layout.
RestoreInput restoreInputOf(const MigrationData &data, bool isOverride);

} // namespace veltrin

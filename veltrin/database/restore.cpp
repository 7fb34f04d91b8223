#include "veltrin/database/restore.h"

#include "veltrin/database/cache_daos.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/profile_daos.h"

namespace veltrin {

namespace {

// Rows whose owner is gone: after this every reference to a profile, rule
// or custom proxy holds, so the deferred checks pass at the commit.
void purgeOrphans(DbConnection &c) {
    c.execute(QStringLiteral(
        "DELETE FROM rules WHERE profile_id IS NOT NULL AND profile_id NOT IN (SELECT id FROM profiles)"));
    c.execute(QStringLiteral("DELETE FROM disabled_rules WHERE profile_id NOT IN (SELECT id FROM profiles) OR "
                             "rule_id NOT IN (SELECT id FROM rules)"));
    c.execute(QStringLiteral("DELETE FROM proxy_groups WHERE profile_id NOT IN (SELECT id FROM profiles)"));
    c.execute(QStringLiteral("DELETE FROM proxy_dialers WHERE profile_id NOT IN (SELECT id FROM profiles) OR "
                             "proxy_id NOT IN (SELECT id FROM custom_proxies)"));
}

void fillRestoreBatch(Database &db, Batch &batch, const RestoreInput &input) {
    // The table order of a restore; each step as its access object does it.
    if (input.isOverride) {
        db.profilesDao().setAllWithBatch(batch, input.profiles);
        db.scriptsDao().setAllWithBatch(batch, input.scripts);
        db.rulesDao().setAllWithBatch(batch, input.rules, input.disabledRules);
        db.proxyGroupsDao().setAllWithBatch(batch, input.proxyGroups);
        db.customProxiesDao().setAllWithBatch(batch, input.customProxies);
        db.clashProvidersDao().setAllWithBatch(batch, input.clashProviders);
        db.proxyDialersDao().setAllWithBatch(batch, input.proxyDialers);
        db.iconSetsDao().setAllWithBatch(batch, input.iconSets);
        return;
    }
    QList<ProfilesCompanion> profiles;
    for (const Profile &profile : input.profiles)
        profiles.append(toCompanion(profile));
    db.profilesDao().putAllWithBatch(batch, profiles);
    db.scriptsDao().putAllWithBatch(batch, input.scripts);
    db.rulesDao().putAllWithBatch(batch, input.rules, input.disabledRules);
    db.proxyGroupsDao().putAllWithBatch(batch, input.proxyGroups);
    db.customProxiesDao().putAllWithBatch(batch, input.customProxies);
    db.clashProvidersDao().putAllWithBatch(batch, input.clashProviders);
    db.proxyDialersDao().putAllWithBatch(batch, input.proxyDialers);
    db.iconSetsDao().putAllWithBatch(batch, input.iconSets);
}

} // namespace

bool RestoreInput::isEmpty() const {
    return profiles.isEmpty() && scripts.isEmpty() && rules.isEmpty() && disabledRules.isEmpty() &&
           proxyGroups.isEmpty() && clashProviders.isEmpty() && customProxies.isEmpty() && iconSets.isEmpty() &&
           proxyDialers.isEmpty();
}

RestoreInput restoreInputOf(const MigrationData &data, bool isOverride) {
    return RestoreInput{.profiles = data.profiles(),
                        .scripts = data.scripts(),
                        .rules = data.rules(),
                        .disabledRules = data.disabledRules(),
                        .proxyGroups = data.proxyGroups(),
                        .clashProviders = data.clashProviders(),
                        .customProxies = data.customProxies(),
                        .iconSets = data.iconSets(),
                        .isOverride = isOverride,
                        .proxyDialers = data.proxyDialers()};
}

QCoro::Task<void> Database::restore(RestoreInput input) {
    if (!input.isOverride && input.isEmpty())
        return queries::finished();
    // The change sets are made on the worker too, so that a record that
    // cannot be written (a group without profile) fails the awaited task.
    return run([db = this, input](DbConnection &c) {
        Batch batch;
        fillRestoreBatch(*db, batch, input);
        c.transaction([&] {
            // Reset by SQLite at the end of the transaction.
            c.execute(QStringLiteral("PRAGMA defer_foreign_keys = ON"));
            batch.runIn(c);
            purgeOrphans(c);
        });
    });
}

QCoro::Task<qint64> Database::deleteProfile(qint64 id) {
    return run([id](DbConnection &c) { return c.execute(QStringLiteral("DELETE FROM profiles WHERE id = ?"), {id}); });
}

} // namespace veltrin

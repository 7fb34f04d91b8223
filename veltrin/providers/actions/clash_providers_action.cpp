/*
 * Finds out which profiles use a proxy or rule provider, stores providers, and has the current
 * profile applied again when it uses one. applyIfReferenced starts applyIf, which asks
 * isReferenced and then makes the setup action's debounced call. Uses of proxy providers are
 * looked up in the database's proxy groups; uses of rule providers can be in the database's rules
 * or in a profile's overrides, so both are checked.
 */
#include "veltrin/providers/actions/clash_providers_action.h"

#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/profiles/references.h"
#include "veltrin/providers/actions/setup_action.h"
#include "veltrin/providers/state/database_lists.h"
#include "veltrin/providers/state/profile_cells.h"

namespace veltrin {

void ClashProvidersAction::applyIfReferenced(ProviderKind kind, QSet<QString> names, bool force) {
    // Detached; its failure is only logged.
    applyIf(kind, std::move(names), force);
}

QCoro::Task<void> ClashProvidersAction::applyIf(ProviderKind kind, QSet<QString> names, bool force) {
    try {
        const std::optional<Profile> current = container().read(currentProfileProvider);
        if (!current || current->type() != ProfileType::custom)
            co_return;
        QCoro::Task<bool> testing = isReferenced(current->id(), kind, names);
        if (co_await testing)
            container().controller(setupActionProvider)->applyProfileDebounce(force);
    } catch (...) {
        commonPrint().log(QStringLiteral("provider reference check failed: ") + compactError(std::current_exception()),
                          LogLevel::warning);
    }
}

QCoro::Task<bool> ClashProvidersAction::isReferenced(qint64 profileId, ProviderKind kind, QSet<QString> names) {
    if (kind == ProviderKind::proxy) {
        QCoro::Task<QList<ProxyGroup>> reading = database().proxyGroupsDao().query(profileId).get();
        const QList<ProxyGroup> groups = co_await reading;
        // A group without a use list counts as using no provider.
        for (const ProxyGroup &group : groups)
            for (const QString &used : group.use().value_or(QStringList()))
                if (names.contains(used))
                    co_return true;
        co_return false;
    }
    // The overrides come from the profile list already held in cells, so a match here saves the
    // queries below. A profile that is not in the list skips this step.
    const std::optional<Profile> profile = getProfile(container().read(profilesProvider), profileId);
    if (profile)
        for (const QString &name : ruleSets(profile->overrides()))
            if (names.contains(name))
                co_return true;
    // One query per name, ending at the first one this profile uses; an empty set gives false.
    for (const QString &name : names) {
        QCoro::Task<QSet<qint64>> reading = database().rulesDao().profileIdsUsingRuleProvider(name).get();
        const QSet<qint64> ids = co_await reading;
        if (ids.contains(profileId))
            co_return true;
    }
    co_return false;
}

QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider,
                                                             std::optional<QByteArray> content) {
    // The file is written before the provider is put in the list, so a write that throws leaves
    // the list as it was.
    if (content) {
        QCoro::Task<void> writing = writeAsBytesAtomically(provider.path(), *content);
        co_await writing;
    }
    container().controller(clashProvidersProvider)->put(provider);
    co_return provider;
}

QCoro::Task<QList<Profile>> ClashProvidersAction::profilesReferencing(ProviderKind kind, QString name) {
    QSet<qint64> ids;
    if (kind == ProviderKind::proxy) {
        QCoro::Task<QSet<qint64>> reading = database().proxyGroupsDao().profileIdsUsing(name).get();
        ids = co_await reading;
    } else {
        QCoro::Task<QSet<qint64>> reading = database().rulesDao().profileIdsUsingRuleProvider(name).get();
        ids = co_await reading;
    }
    QList<Profile> users;
    // The query above covers rules only, so rule sets named in a custom profile's overrides are
    // matched here. Walking the list instead of the ids keeps list order and adds a profile found
    // both ways once.
    for (const Profile &p : container().read(profilesProvider))
        if (ids.contains(p.id()) ||
            (kind == ProviderKind::rule && p.type() == ProfileType::custom && ruleSets(p.overrides()).contains(name)))
            users.append(p);
    co_return users;
}

} // namespace veltrin

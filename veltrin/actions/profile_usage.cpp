// Which parts of custom profiles still refer to groups, custom proxies and
// provider profiles: asked before they are deleted.

#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/profiles/references.h"
#include "veltrin/state/database_lists.h"

namespace veltrin {

namespace {

// Picks one profile's names out of a map covering all profiles; a profile without an entry gives
// an empty set. The names are sorted first because a QSet has no fixed order, so the ordered
// result would otherwise differ from run to run.
OrderedSet<QString> namesOf(const NamesByProfile &byProfile, qint64 profileId) {
    const QSet<QString> names = byProfile.value(profileId);
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return OrderedSet<QString>(sorted);
}

} // namespace

// Splits the profile's groups into those about to be deleted and those that remain. Only the
// remaining ones are searched for references, so deleting A and B together does not report B
// merely because A lists it, while a kept group C that lists B does count.
QCoro::Task<OrderedSet<QString>> ProfilesAction::groupsInUse(qint64 profileId, QSet<qint64> groupIds) {
    QCoro::Task<QList<ProxyGroup>> reading = database().proxyGroupsDao().query(profileId).get();
    const QList<ProxyGroup> groups = co_await reading;
    QStringList candidates;
    QList<ProxyGroup> remaining;
    for (const ProxyGroup &group : groups) {
        if (groupIds.contains(group.id()))
            candidates.append(group.name());
        else
            remaining.append(group);
    }
    // None of the ids belongs to this profile, so the rule and dialer tables need no reading.
    if (candidates.isEmpty())
        co_return OrderedSet<QString>();
    // Both reads are started before either is awaited, so they can overlap.
    QCoro::Task<NamesByProfile> readingRules = database().rulesDao().targetsNaming(candidates).get();
    QCoro::Task<NamesByProfile> readingDialers = database().proxyDialersDao().targetsNaming(candidates).get();
    const NamesByProfile ruleTargets = co_await readingRules;
    const NamesByProfile dialerTargets = co_await readingDialers;
    // Looked up after the waits, so the overrides are those stored now; a profile gone by then
    // counts as having none.
    const std::optional<Profile> profile = stored(profileId);
    const ProfileOverrides overrides = profile ? profile->overrides() : ProfileOverrides();
    co_return proxyNamesInUse(OrderedSet<QString>(candidates), namesOf(dialerTargets, profileId), remaining, overrides,
                              namesOf(ruleTargets, profileId));
}

// The rule and dialer targets are read once for all profiles, and namesOf then picks each
// profile's share inside the loop.
QCoro::Task<QList<Profile>> ProfilesAction::proxyUsers(QSet<QString> names) {
    QStringList list(names.begin(), names.end());
    list.sort();
    QCoro::Task<NamesByProfile> readingRules = database().rulesDao().targetsNaming(list).get();
    QCoro::Task<NamesByProfile> readingDialers = database().proxyDialersDao().targetsNaming(list).get();
    const NamesByProfile ruleTargets = co_await readingRules;
    const NamesByProfile dialerTargets = co_await readingDialers;
    QList<Profile> users;
    const QList<Profile> profiles = container().read(profilesProvider);
    for (const Profile &profile : profiles) {
        if (profile.type() != ProfileType::custom)
            continue;
        QCoro::Task<QList<ProxyGroup>> reading = database().proxyGroupsDao().query(profile.id()).get();
        const QList<ProxyGroup> groups = co_await reading;
        // Starts from the full list for each profile, since the names removed below differ between
        // profiles. A group with the same name as a proxy hides it there: a rule naming it means
        // the group, so the name is no use of the proxy.
        QStringList candidates = list;
        for (const ProxyGroup &group : groups)
            candidates.removeAll(group.name());
        if (candidates.isEmpty())
            continue;
        if (!proxyNamesInUse(OrderedSet<QString>(candidates), namesOf(dialerTargets, profile.id()), groups,
                             profile.overrides(), namesOf(ruleTargets, profile.id()))
                 .isEmpty())
            users.append(profile);
    }
    co_return users;
}

// Custom profiles do not serve as providers here, so they have no users. Others are looked up by
// their real label, the name under which references are found.
QCoro::Task<QList<Profile>> ProfilesAction::providerUsers(Profile profile) {
    if (profile.type() == ProfileType::custom)
        co_return QList<Profile>();
    QCoro::Task<QList<Profile>> reading = container()
                                              .controller(clashProvidersActionProvider)
                                              ->profilesReferencing(ProviderKind::proxy, profile.realLabel());
    const QList<Profile> referencing = co_await reading;
    QList<Profile> users;
    // A profile that refers to itself is no obstacle to its own deletion, so it is left out.
    for (const Profile &p : referencing)
        if (p.id() != profile.id())
            users.append(p);
    co_return users;
}

} // namespace veltrin

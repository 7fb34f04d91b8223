/*
 * Feeds loaded lists to the check functions and publishes the issues they find. One cell joins a
 * profile's record, rules, overrides and the shared proxies; the other judges each shared proxy by
 * its namesakes, the group names and the core's last errors. Lists that are not loaded count as
 * empty, so both cells have a value at once and recompute as data arrives.
 */
#include "veltrin/state/custom_profile_issues.h"

#include "veltrin/profiles/custom_checks.h"
#include "veltrin/state/custom_profile_cells.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/profile_cells.h"

namespace veltrin {

namespace {

template <typename L> L listOrEmpty(const AsyncValue<L> &state) { return state.valueOrNull().value_or(L()); }

} // namespace

const CellFamily<qint64, Cell<CustomProfileIssues>> customProfileIssuesProvider =
    cellFamily<CustomProfileIssues, qint64>(QStringLiteral("customProfileIssues"), [](CellRef ref,
                                                                                      const qint64 &profileId) {
        const std::optional<CustomProfileData> data = ref.watch(customProfileDataProvider(profileId));
        const QList<CustomProxy> proxies = ref.watch(customProxiesProvider.select(&listOrEmpty<QList<CustomProxy>>));
        const QList<Rule> rules = ref.watch(profileRulesProvider(profileId).select(&listOrEmpty<QList<Rule>>));
        // Only the overrides are selected, so other edits to the profile do not repeat the checks.
        // A missing profile gives default overrides.
        const ProfileOverrides overrides = ref.watch(profileProvider(profileId).select(
            [](const std::optional<Profile> &profile) { return profile ? profile->overrides() : ProfileOverrides(); }));
        return customProfileIssues(data, rules, proxies, overrides);
    });

const Cell<IssuesById> customProxyListIssuesProvider =
    cell<IssuesById>(QStringLiteral("customProxyListIssues"), [](CellRef ref) {
        const QList<CustomProxy> proxies = ref.watch(customProxiesProvider.select(&listOrEmpty<QList<CustomProxy>>));
        // The last map the core's check yielded; a failed check keeps it.
        const ProxyCoreErrors coreErrors = ref.watch(customProxyCoreErrorsProvider.select(
            [](const AsyncValue<ProxyCoreErrors> &state) { return state.valueOrNull().value_or(ProxyCoreErrors()); }));
        const QSet<QString> groupNames = ref.watch(customGroupNamesProvider.select(&listOrEmpty<QSet<QString>>));
        // Groups the proxies by name once, so each is compared with its namesakes instead of the
        // whole list. For names A, B, A both A proxies receive the same two-item list, which
        // includes the proxy itself.
        QHash<QString, QList<CustomProxy>> byName;
        for (const CustomProxy &proxy : proxies)
            byName[proxy.name()].append(proxy);
        IssuesById out;
        for (const CustomProxy &proxy : proxies) {
            // Looked up by current proxy id, so an error left in the map for a deleted proxy is
            // ignored.
            const auto error = coreErrors.constFind(proxy.id());
            out.add(proxy.id(), customProxyIssuesIn(proxy, byName.value(proxy.name()), groupNames,
                                                    error == coreErrors.constEnd() ? std::nullopt
                                                                                   : std::optional<QString>(*error)));
        }
        return out;
    });

} // namespace veltrin

/*
 * Gathers what is needed to set up one profile into a single `SetupState`. The computation first
 * watches the profile, the overrides derived from the user's patch and the provider labels, then
 * awaits the database reads that the profile's type and mode call for, and last assembles the
 * state from its locals. Whatever a profile does not use keeps its empty initial value. The
 * override rules are a function without cell access, which the computation runs as a selector on
 * the patch.
 */
#include "veltrin/state/setup_cells.h"

#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_chain_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin {

ProfileOverrides setupOverridesOf(ProfileType type, const std::optional<ProfileOverrides> &own,
                                  const PatchClashConfig &patch) {
    // A custom profile without overrides of its own starts from empty ones, so only the
    // application's TUN part is laid under them. The patch's DNS part is not used on this path.
    if (type == ProfileType::custom)
        return own.value_or(ProfileOverrides()).overAppTun(patch.tunOverride(), patch.tunOverrideKeys());
    DnsOverrideKeys dnsKeys;
    for (const DnsOverrideKey key : patch.dnsOverrideKeys()) {
        // Only the key set is cut; the DNS section goes along whole. With patch keys A and B, of
        // which only A is an application key, the result holds A.
        if (applicationDnsKeys().contains(key))
            dnsKeys = dnsKeys.inserted(key);
    }
    // `own` is not consulted here, so overrides stored on a profile that is not custom have no
    // effect on the result.
    return ProfileOverrides({.dns = patch.dns(),
                             .dnsOverrideKeys = dnsKeys,
                             .tun = patch.tunOverride(),
                             .tunOverrideKeys = patch.tunOverrideKeys()});
}

namespace {

// The id is taken by value because the coroutine suspends: the cell's callback has it only by
// reference, and the copy in the coroutine frame stays valid across the awaits.
QCoro::Task<SetupState> computeSetupState(CellRef ref, std::optional<qint64> id) {
    const std::optional<Profile> profile = ref.watch(profileProvider(id));
    const std::optional<qint64> scriptId = profile ? profile->scriptId() : std::nullopt;
    const std::optional<qint64> lastUpdate = profile && profile->lastUpdateDate()
                                                 ? std::optional(profile->lastUpdateDate()->millisecondsSinceEpoch())
                                                 : std::nullopt;
    // Without a profile the computation goes on as for a file profile in standard mode. An id with
    // no profile behind it thus still has its added rules read below.
    const ProfileType type = profile ? profile->type() : ProfileType::file;
    const ExtendType mode = profile ? profile->extendType() : ExtendType::standard;
    const std::optional<ProfileOverrides> own =
        profile ? std::optional<ProfileOverrides>(profile->overrides()) : std::nullopt;
    // The watched part is the finished overrides, not the patch. Type and own overrides are
    // captured by value, as the selector may run again after this coroutine has ended.
    const ProfileOverrides overrides = ref.watch(patchClashConfigProvider.select(
        [type, own](const PatchClashConfig &patch) { return setupOverridesOf(type, own, patch); }));
    const OrderedMap<qint64> providers = ref.watch(profileProvidersProvider);

    QList<Rule> rules;
    QList<ProxyGroup> proxyGroups;
    QList<Rule> addedRules;
    std::optional<Script> script;
    QList<ClashProvider> clashProviders;
    QList<CustomProxy> appProxies;
    ProxyDialerTargets dialers;
    ProxyChainMaps proxyChains;
    // Without an id the database is not touched, and the state carries little more than the
    // overrides and the fallback type and mode.
    if (id) {
        const qint64 profileId = *id;
        // At most one of the three branches runs. Script mode without a script id matches none of
        // them, which leaves both the added rules and the script empty.
        if (type != ProfileType::custom && mode == ExtendType::standard) {
            auto pendingGet = database().rulesDao().queryAddedRules(profileId).get();
            addedRules = co_await pendingGet;
        } else if (type != ProfileType::custom && mode == ExtendType::script && scriptId) {
            auto pendingGetSingleOrNull = database().scriptsDao().get(*scriptId).getSingleOrNull();
            script = co_await pendingGetSingleOrNull;
        } else if (type == ProfileType::custom) {
            // The extend mode plays no part for a custom profile. Rules, groups and dialers are
            // read by profile id, while the clash providers and custom proxies are queried without
            // one.
            auto pendingGet2 = database().rulesDao().queryProfileRules(profileId).get();
            rules = co_await pendingGet2;
            auto pendingGet3 = database().proxyGroupsDao().query(profileId).get();
            proxyGroups = co_await pendingGet3;
            auto pendingGet4 = database().clashProvidersDao().query().get();
            clashProviders = co_await pendingGet4;
            auto pendingGet5 = database().customProxiesDao().query().get();
            appProxies = co_await pendingGet5;
            auto pendingGet6 = database().proxyDialersDao().query(profileId).get();
            const QList<ProxyDialer> rows = co_await pendingGet6;
            for (const ProxyDialer &row : rows)
                dialers.set(row.proxyId(), row.target());
        }
        // Chains belong to subscription and file profiles; a custom profile
        // gets none even when some are stored under its id.
        if (type != ProfileType::custom) {
            auto pendingWatchEnabledProxyChains = watchEnabledProxyChains(ref, profileId);
            proxyChains = co_await pendingWatchEnabledProxyChains;
        }
    }
    // Testing `profile` first is what permits the dereference for the match target below. A
    // profile in script mode gets no match target, nor does a custom one.
    const bool standardNonCustom = profile && type != ProfileType::custom && mode == ExtendType::standard;
    co_return SetupState({
        .profileId = id,
        .profileLastUpdateDate = lastUpdate,
        .profileType = type,
        .extendType = mode,
        .rules = rules,
        .proxyGroups = proxyGroups,
        .addedRules = addedRules,
        .script = script,
        .overrides = overrides,
        .clashProviders = clashProviders,
        .profileProviders = type == ProfileType::custom ? providers : OrderedMap<qint64>(),
        .appProxies = appProxies,
        .proxyDialers = dialers,
        .matchTarget = standardNonCustom ? profile->matchTarget() : std::nullopt,
        .proxyChains = proxyChains,
    });
}

} // namespace

// A failed computation is not repeated by the cell itself. No id is a valid key too and has its
// own member of the family.
const CellFamily<std::optional<qint64>, AsyncCell<SetupState>> setupStateProvider =
    asyncCellFamily<SetupState, std::optional<qint64>>(
        QStringLiteral("setupState"),
        [](CellRef ref, const std::optional<qint64> &id) { return computeSetupState(ref, id); }, {.retry = noRetry()});

} // namespace veltrin

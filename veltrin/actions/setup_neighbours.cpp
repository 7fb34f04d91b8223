/*
 * Connects the setup run to two other actions and shapes a custom profile's proxies for it. The
 * two coroutines look up the action's controller in the global container and await it without
 * catching, so an exception from the action reaches their caller.
 */
#include "veltrin/actions/setup_neighbours.h"

#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/profiles/custom_checks.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/global_state.h"

namespace veltrin {

Json customProxiesConfig(const SetupState &state) {
    // With no proxies the key is still there, holding an empty array.
    Json proxies = Json::array();
    for (Json &definition : appProxiesPayload(state.appProxies(), state.proxyDialers(), state.proxyGroups()))
        proxies.push_back(std::move(definition));
    Json config = Json::object();
    config["proxies"] = std::move(proxies);
    return config;
}

// Downloads or compiles a missing core file; the provider is injected with
// its usual path either way.
QCoro::Task<ClashProvider> prepareRuleProvider(ClashProvider provider) {
    ClashProvidersAction *providers = globalState().container().controller(clashProvidersActionProvider).get();
    QCoro::Task<ClashProvider> preparing = providers->prepare(provider);
    co_return co_await preparing;
}

QCoro::Task<void> fetchMissingProfileFile(qint64 profileId) {
    ProfilesAction *profiles = globalState().container().controller(profilesActionProvider).get();
    QCoro::Task<void> fetching = profiles->fetchMissingFile(profileId);
    co_await fetching;
}

} // namespace veltrin

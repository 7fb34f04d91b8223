#include "veltrin/providers/actions/setup_neighbours.h"

#include "veltrin/profiles/custom_checks.h"
#include "veltrin/providers/actions/profiles_action.h"
#include "veltrin/providers/state/database_lists.h"
#include "veltrin/providers/state/global_state.h"

namespace veltrin {

Json customProxiesConfig(const SetupState &state) {
    Json proxies = Json::array();
    for (Json &definition : appProxiesPayload(state.appProxies(), state.proxyDialers(), state.proxyGroups()))
        proxies.push_back(std::move(definition));
    Json config = Json::object();
    config["proxies"] = std::move(proxies);
    return config;
}

// Stand-in until the rule-provider action lands: its prepare (download or
// compile a missing core file) replaces this body. The provider is
// injected with its usual path either way.
QCoro::Task<ClashProvider> prepareRuleProvider(ClashProvider provider) { co_return provider; }

QCoro::Task<void> fetchMissingProfileFile(qint64 profileId) {
    ProfilesAction *profiles = globalState().container().controller(profilesActionProvider).get();
    QCoro::Task<void> fetching = profiles->fetchMissingFile(profileId);
    co_await fetching;
}

} // namespace veltrin

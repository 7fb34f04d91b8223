#include "veltrin/providers/actions/setup_neighbours.h"

#include "veltrin/core/core_controller.h"
#include "veltrin/http/profile_download.h"
#include "veltrin/profiles/custom_checks.h"
#include "veltrin/providers/state/core_handler_cell.h"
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

// Stand-in until the profiles action lands: its fetchMissingFile (the
// subscription update with its notices and device headers) replaces this
// body.
QCoro::Task<void> fetchMissingProfileFile(qint64 profileId) {
    StateContainer &cells = globalState().container();
    std::optional<Profile> profile;
    for (const Profile &each : cells.read(profilesProvider))
        if (each.id() == profileId)
            profile = each;
    if (!profile)
        co_return;
    http::ProfileUpdateOptions options;
    CoreController *core = cells.read(coreHandlerProvider);
    options.validate = [core](QString path, QString key) { return core->validateProfile(path, key); };
    auto updating = http::updateProfile(*profile, std::move(options));
    const Profile updated = co_await std::move(updating);
    cells.controller(profilesProvider)->put(updated);
}

} // namespace veltrin

#include "veltrin/actions/setup_neighbours.h"

#include "veltrin/actions/clash_providers_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/profiles/custom_checks.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/global_state.h"

#include <QSet>

namespace veltrin {

// Stand-in until the custom profile data cells land: their
// appProxiesPayload (which also drops dialer links that lead back to the
// proxy) replaces this body. Only proxies some group lists are sent.
Json customProxiesConfig(const SetupState &state) {
    QSet<QString> members;
    for (const ProxyGroup &group : state.proxyGroups())
        for (const QString &name : group.proxies().value_or(QStringList()))
            members.insert(name);
    Json proxies = Json::array();
    for (const CustomProxy &proxy : state.appProxies()) {
        const Json &definition = proxy.definition();
        const auto name = definition.find("name");
        if (name == definition.end() || !name->is_string() ||
            !members.contains(QString::fromStdString(name->get<std::string>())))
            continue;
        Json sent = definition;
        sent.erase("dialer-proxy");
        if (const QString *target = state.proxyDialers().find(proxy.id()))
            sent["dialer-proxy"] = target->toStdString();
        proxies.push_back(std::move(sent));
    }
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

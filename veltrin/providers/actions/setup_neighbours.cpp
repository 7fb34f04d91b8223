#include "veltrin/providers/actions/setup_neighbours.h"

#include "veltrin/core/core_controller.h"
#include "veltrin/http/profile_download.h"
#include "veltrin/providers/state/database_lists.h"
#include "veltrin/providers/state/global_state.h"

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
    options.validate = [](QString path, QString key) { return coreController().validateProfile(path, key); };
    auto updating = http::updateProfile(*profile, std::move(options));
    const Profile updated = co_await std::move(updating);
    cells.controller(profilesProvider)->put(updated);
}

} // namespace veltrin

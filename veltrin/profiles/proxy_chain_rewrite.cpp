/*
 * Rewrites a configuration so each usable chain becomes real proxies and groups, working on local
 * copies of both lists and storing them back at the end. The graph is built from the untouched
 * configuration and decides which chains are usable, which members include-all groups get, and
 * which proxies a hop reaches. Each chain is then walked from its first hop, carrying the name the
 * next hop must dial through; that name changes to the copy or group just created for the current
 * hop. All existing and promised names are registered before the first copy is named, because
 * copies and middle groups take whatever name is still free.
 */
#include "veltrin/common/json.h"
#include "veltrin/profiles/proxy_chain_graph.h"

#include <QSet>

namespace veltrin {

namespace {

// The names every added proxy and group must avoid; a name chosen joins
// them at once.
class TakenNames {
public:
    void add(const std::string &name) { names_.insert(name); }
    // `wanted`, or the first of "wanted 2", "wanted 3", ... still free.
    std::string claim(const std::string &wanted) {
        std::string name = wanted;
        // Numbering starts at 2 because the bare name counts as the first: with "B" and "B 2"
        // taken, the result is "B 3".
        for (int n = 2; names_.contains(name); ++n)
            name = wanted + " " + std::to_string(n);
        names_.insert(name);
        return name;
    }

private:
    std::unordered_set<std::string> names_;
};

const char kSeparator[] = " \xC2\xB7 "; // " · "

// Whether the group can get members from providers. A single string in "use" is enough; the
// include-all flags count only when the configuration has providers at all.
bool usesProviders(const Json &group, bool haveProviders) {
    if (const auto use = group.find("use"); use != group.end() && use->is_array()) {
        for (const Json &item : *use) {
            if (item.is_string())
                return true;
        }
    }
    const auto flag = [&group](const char *key) {
        const auto found = group.find(key);
        return found != group.end() && found->is_boolean() && found->get<bool>();
    };
    return haveProviders && (flag("include-all") || flag("include-all-providers"));
}

// An include-all group with its members written out, so copies added later
// are not among them.
Json pinned(const Json &group, const ProxyChainGraph &graph) {
    const auto name = group.find("name");
    if (name == group.end() || !name->is_string())
        return group;
    // Groups absent from pinnedMembers do not include all proxies, so later copies cannot slip
    // into them and they are returned unchanged.
    const auto members = graph.pinnedMembers.find(name->get<std::string>());
    if (members == graph.pinnedMembers.end())
        return group;
    const bool haveProviders = !graph.providerNames.empty();
    const auto includeAll = group.find("include-all");
    const bool wasIncludeAll = includeAll != group.end() && includeAll->is_boolean() && includeAll->get<bool>();
    Json out = Json::object();
    for (const auto &item : group.items()) {
        if (item.key() != "include-all" && item.key() != "include-all-proxies")
            out[item.key()] = item.value();
    }
    // "include-all" covers providers as well as proxies, so dropping it alone would lose the
    // provider members. The narrower flag keeps them without taking in the copies.
    if (wasIncludeAll && haveProviders)
        out["include-all-providers"] = true;
    Json list = Json::array();
    for (const std::string &member : members->second)
        list.push_back(member);
    // Writing out the members can leave a group with none, for example when its filter matches
    // nothing. If no provider can fill it either, it gets its own non-empty "empty-fallback", or
    // else COMPATIBLE.
    if (list.empty() && !usesProviders(group, haveProviders)) {
        const auto fallback = group.find("empty-fallback");
        const bool usable =
            fallback != group.end() && fallback->is_string() && !fallback->get_ref<const std::string &>().empty();
        list.push_back(usable ? fallback->get<std::string>() : std::string("COMPATIBLE"));
    }
    out["proxies"] = std::move(list);
    return out;
}

// Builds the group that stands for one hop of a chain. `copies` pairs each original proxy name
// with the name of its copy, and the copy names become the members. `hopGroup` is null when no
// group bears the hop's name, which gives a plain select group.
Json groupOf(const std::string &name, const Json *hopGroup,
             const std::vector<std::pair<std::string, std::string>> &copies,
             const std::optional<std::string> &defaultLeaf) {
    // Types outside this set fall back to "select".
    static const std::unordered_set<std::string> kept = {"select", "url-test", "fallback", "load-balance"};
    // These keys either describe where the original members came from or are set anew for the
    // chain. Everything else, such as test settings, carries over to the new group.
    static const std::unordered_set<std::string> dropped = {"name",
                                                            "type",
                                                            "proxies",
                                                            "use",
                                                            "include-all",
                                                            "include-all-proxies",
                                                            "include-all-providers",
                                                            "filter",
                                                            "exclude-filter",
                                                            "exclude-type",
                                                            "hidden",
                                                            "default-selected"};
    std::string type = "select";
    Json out = Json::object();
    if (hopGroup) {
        const auto hopType = hopGroup->find("type");
        if (hopType != hopGroup->end() && hopType->is_string() && kept.contains(hopType->get<std::string>()))
            type = hopType->get<std::string>();
        for (const auto &item : hopGroup->items()) {
            if (!dropped.contains(item.key()))
                out[item.key()] = item.value();
        }
    }
    out["name"] = name;
    out["type"] = type;
    Json members = Json::array();
    for (const auto &[target, copy] : copies)
        members.push_back(copy);
    out["proxies"] = std::move(members);
    // The default must be named by its copy, since the original is not a member here. With copies
    // {B, "B · C"} and default leaf B, "default-selected" becomes "B · C". When the leaf has no
    // copy, the key is left out.
    if (type == "select" && defaultLeaf) {
        for (const auto &[target, copy] : copies) {
            if (target == *defaultLeaf) {
                out["default-selected"] = copy;
                break;
            }
        }
    }
    return out;
}

std::optional<std::string> nameOf(const Json &entry) {
    const auto name = entry.find("name");
    if (name == entry.end() || !name->is_string())
        return std::nullopt;
    return name->get<std::string>();
}

} // namespace

void applyProxyChains(Json &config, const QList<Json> &chainObjects) {
    if (!config.is_object())
        return;
    QList<ProxyChain> chains;
    for (const Json &entry : chainObjects) {
        std::optional<ProxyChain> chain = ProxyChain::fromJson(entry);
        if (chain && chain->enabled())
            chains.push_back(std::move(*chain));
    }
    if (chains.isEmpty())
        return;

    // Must be built before anything is changed, so that it sees only the user's own proxies and
    // groups.
    const ProxyChainGraph graph = ProxyChainGraph::fromRaw(config);
    const QHash<QString, ProxyChainIssue> issues = graph.issuesOf(chains);
    QList<ProxyChain> good;
    std::unordered_set<std::string> goodNames;
    for (const ProxyChain &chain : chains) {
        if (!issues.contains(chain.id())) {
            good.push_back(chain);
            goodNames.insert(chain.name().toStdString());
        }
    }
    std::vector<std::string> placeholderNames;
    std::unordered_set<std::string> placeholderSet;
    // A failed chain gets a placeholder only if its name is not reserved, not borne by a usable
    // chain, and not already given to an earlier placeholder; otherwise two outbounds would share
    // one name.
    for (const ProxyChain &chain : chains) {
        const std::string name = chain.name().toStdString();
        if (issues.contains(chain.id()) && !graph.reserved(name) && !goodNames.contains(name) &&
            placeholderSet.insert(name).second)
            placeholderNames.push_back(name);
    }
    Json placeholders = Json::array();
    for (const std::string &name : placeholderNames)
        placeholders.push_back(Json{{"name", name}, {"type", "select"}, {"proxies", Json::array({"REJECT"})}});

    const Json existingGroups = config.contains("proxy-groups") ? config["proxy-groups"] : Json();
    // With no usable chain there are no copies to keep out of include-all groups, so existing
    // groups stay as they are and "proxies" is not touched.
    if (good.isEmpty()) {
        if (placeholders.empty())
            return;
        Json groups = existingGroups.is_array() ? existingGroups : Json::array();
        for (Json &placeholder : placeholders)
            groups.push_back(std::move(placeholder));
        config["proxy-groups"] = std::move(groups);
        return;
    }

    Json groups = Json::array();
    if (existingGroups.is_array()) {
        for (const Json &group : existingGroups) {
            if (group.is_object())
                groups.push_back(pinned(group, graph));
        }
    }
    Json proxies = Json::array();
    if (const auto found = config.find("proxies"); found != config.end() && found->is_array()) {
        for (const Json &proxy : *found) {
            if (proxy.is_object())
                proxies.push_back(proxy);
        }
    }
    // Positions rather than pointers, because `proxies` grows while copies are added and may move
    // its elements. When a name occurs twice, the last entry wins.
    std::unordered_map<std::string, std::size_t> proxyAt;
    std::unordered_map<std::string, std::size_t> groupAt;
    TakenNames taken;
    for (std::size_t i = 0; i < proxies.size(); ++i) {
        if (const std::optional<std::string> name = nameOf(proxies[i])) {
            proxyAt[*name] = i;
            taken.add(*name);
        }
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (const std::optional<std::string> name = nameOf(groups[i])) {
            groupAt[*name] = i;
            taken.add(*name);
        }
    }
    for (const char *builtIn : {"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE", "PASS", "PASS-RULE", "GLOBAL"})
        taken.add(builtIn);
    for (const std::string &provider : graph.providerNames)
        taken.add(provider);
    // Chain names are reserved before any copy is named, since the final group takes its chain's
    // name directly, without going through claim().
    for (const std::string &name : goodNames)
        taken.add(name);
    for (const std::string &name : placeholderNames)
        taken.add(name);

    const std::size_t originalProxies = proxies.size();
    // Kept apart from `groups` until all chains are done: hopGroup points into `groups`, and
    // appending there could invalidate it.
    Json addedGroups = Json::array();
    for (const ProxyChain &chain : good) {
        const std::string chainName = chain.name().toStdString();
        // The first hop needs no copy; it is dialed under its own name.
        std::string dialer = chain.hops().front().toStdString();
        const qsizetype last = chain.hops().size() - 1;
        for (qsizetype k = 1; k <= last; ++k) {
            const std::string hop = chain.hops()[k].toStdString();
            std::vector<std::string> targets;
            if (graph.isProxy(hop)) {
                targets.push_back(hop);
            } else if (const auto leaves = graph.leaves.find(hop); leaves != graph.leaves.end()) {
                targets = leaves->second;
            }
            // For chain C with hops A, B, D, all proxies: B is copied as "B · C 1" dialing A, and
            // D as "D · C" dialing "B · C 1". The last hop drops the number because its copies are
            // the members of the visible group C.
            const bool exit = k == last;
            std::vector<std::pair<std::string, std::string>> copies;
            for (const std::string &target : targets) {
                const std::string wanted =
                    exit ? target + kSeparator + chainName : target + kSeparator + chainName + " " + std::to_string(k);
                copies.emplace_back(target, taken.claim(wanted));
            }
            for (const auto &[target, copyName] : copies) {
                const auto source = proxyAt.find(target);
                if (source == proxyAt.end() || source->second >= originalProxies)
                    continue;
                // A full copy is taken before push_back, which may move the source. Any
                // "dialer-proxy" the original had is replaced, in the copy only.
                Json copy = proxies[source->second];
                copy["name"] = copyName;
                copy["dialer-proxy"] = dialer;
                proxies.push_back(std::move(copy));
            }
            const auto hopGroupAt = groupAt.find(hop);
            const Json *hopGroup = hopGroupAt != groupAt.end() ? &groups[hopGroupAt->second] : nullptr;
            const std::optional<std::string> defaultLeaf =
                hopGroup ? graph.defaultLeafOf(hop) : std::optional<std::string>();
            if (exit) {
                addedGroups.push_back(groupOf(chainName, hopGroup, copies, defaultLeaf));
            } else if (graph.isProxy(hop)) {
                // A middle hop that is a single proxy has one copy, so the next hop can dial it
                // directly without a group.
                if (!copies.empty())
                    dialer = copies.front().second;
            } else {
                // A group in the middle has to stay a group, so that its selection or testing
                // still picks the proxy the next hop dials through. It is hidden, as it serves
                // only as a dialer.
                const std::string middle = taken.claim(chainName + kSeparator + std::to_string(k));
                Json group = groupOf(middle, hopGroup, copies, defaultLeaf);
                group["hidden"] = true;
                addedGroups.push_back(std::move(group));
                dialer = middle;
            }
        }
    }
    // Existing groups keep their positions; chain groups follow in chain order, then the
    // placeholders.
    for (Json &group : addedGroups)
        groups.push_back(std::move(group));
    for (Json &placeholder : placeholders)
        groups.push_back(std::move(placeholder));
    config["proxies"] = std::move(proxies);
    config["proxy-groups"] = std::move(groups);
}

} // namespace veltrin

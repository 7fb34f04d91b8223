#pragma once

// What each hop name of a chain stands for in one raw core configuration: a
// proxy, a group (and the proxies it finally reaches), or nothing; whether
// it can dial through another hop; and which chains cannot be applied and
// why. Built once per configuration; a plain function of the map, so it can
// run on a worker. Nothing here throws on malformed configuration parts:
// elements of the wrong kind are ignored and unreadable filters become
// issues.

#include "veltrin/common/json_fwd.h"
#include "veltrin/profiles/proxy_chain.h"

#include <QHash>
#include <QRegularExpression>
#include <chrono>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace veltrin {

enum class ProxyChainIssueKind { missingHop, providerHop, unchainableHop, unreadableFilter, repeatedHop, nameTaken };

struct ProxyChainIssue {
    ProxyChainIssueKind kind;
    // The hop, group or chain name the issue is about.
    std::string name;
    bool operator==(const ProxyChainIssue &) const = default;
};

// The outbounds the core provides itself; chains may not take these names.
bool isBuiltInOutbound(const std::string &name);

// A filter text read into patterns: nothing when the text uses syntax the
// two regular-expression dialects read differently (or does not compile);
// an empty list when there is no filter.
std::optional<std::vector<QRegularExpression>> readFilterPatterns(const Json &value);

// How long one filter may take to match every proxy name of a build. A
// filter that needs longer, or whose single match runs out of the regular
// expression engine's steps, counts as unreadable: a subscription's pattern
// cannot stall the configuration build.
inline constexpr std::chrono::milliseconds kFilterMatchBudget{250};

class ProxyChainGraph {
public:
    static ProxyChainGraph fromRaw(const Json &config, std::chrono::milliseconds filterBudget = kFilterMatchBudget);

    bool has(const std::string &name) const { return isProxy(name) || groupNames.contains(name); }
    bool isProxy(const std::string &name) const { return proxyIndex.contains(name); }
    bool isChainable(const std::string &name) const { return has(name) && !issues.contains(name); }
    // A name a chain may not take: an outbound of the configuration, a
    // built-in outbound, a provider, or MATCH in any case.
    bool reserved(const std::string &name) const;
    // Chain id -> the issue of each chain of `chains` that has one.
    QHash<QString, ProxyChainIssue> issuesOf(const QList<ProxyChain> &chains) const;
    // The proxy a select group shows by default, followed through nested
    // select groups; a proxy answers itself.
    std::optional<std::string> defaultLeafOf(const std::string &name) const;

    // Proxy name -> lower-cased type ("" when unknown), in configuration order.
    std::vector<std::pair<std::string, std::string>> proxyTypes;
    std::unordered_map<std::string, std::size_t> proxyIndex;
    // Group name -> its "type" text, for groups not hidden, in order.
    std::vector<std::pair<std::string, std::string>> visibleGroups;
    std::unordered_set<std::string> groupNames;
    std::unordered_set<std::string> providerNames;
    // Every "select" group's default member, when it has one.
    std::unordered_map<std::string, std::optional<std::string>> selectDefaults;
    // Groups that include all proxies: the explicit members that replace
    // the include-all flags when chains are applied.
    std::unordered_map<std::string, std::vector<std::string>> pinnedMembers;
    // Group -> the proxies it finally reaches, first-reached order.
    std::unordered_map<std::string, std::vector<std::string>> leaves;
    // Outbound -> what makes it unusable as a later hop.
    std::unordered_map<std::string, ProxyChainIssue> issues;
    // The first include-all group whose filter cannot be read.
    std::optional<std::string> unreadableGroup;
};

// What refuses a save of `chain` among the `stored` chains of its profile:
// the checks over this chain alone (so a clash with another chain's name is
// not judged there), then a name another stored chain (another id, enabled
// or not) bears exactly. Without a graph (a custom or missing profile) only
// the name clash counts.
std::optional<ProxyChainIssue> proxyChainSaveIssue(const ProxyChainGraph *graph, const QList<ProxyChain> &stored,
                                                   const ProxyChain &chain);

// Whether any chain object reads as an enabled chain.
bool hasEnabledProxyChain(const QList<Json> &chains);

// Turns the enabled chains (chain JSON objects, in list order) into
// ordinary entries of `config`: copies of the later hops' proxies dialing
// through the hop before, and one group per chain. A chain that cannot be
// applied gets a group of its name that rejects everything, unless that
// name already means something. Changes at most "proxies" and
// "proxy-groups"; reads "proxy-providers". Throws nothing.
void applyProxyChains(Json &config, const QList<Json> &chains);

} // namespace veltrin

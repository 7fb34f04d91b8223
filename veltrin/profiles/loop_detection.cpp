/*
 * Finds loops among proxy groups that list each other, and loops that arise when a proxy dials
 * through a target leading back to it. Plain group loops are walked on a GroupGraph; dial loops
 * use a DialerGraph that adds the proxies' links. Single questions are answered by a depth-first
 * walk, whole-profile ones by splitting the graph into strongly connected components with
 * componentsOf. dialLoopsIn and storedGroupsOf compute their results once per profile data cache
 * and hand out references into it. The walks keep their own stacks, so deep nesting does not use
 * up the call stack.
 */
#include "veltrin/profiles/loop_detection.h"

#include <algorithm>
#include <memory>

namespace veltrin {

namespace {

// Lookups return references and walks keep pointers to them, so the empty answer has to be an
// object that outlives the call.
const QStringList kNoNames;

bool isBlank(const std::optional<QString> &text) { return !text || text->isEmpty(); }

// Names lead to names: a linked proxy to its dialer target, a group to its
// members (and, when it takes in every proxy, to every linked proxy). Only
// the links of proxies that some group lists take part.
struct DialerGraph {
    QSet<QString> members;
    QStringList linkedProxies; // in link order
    QHash<QString, QString> dialers;
    QStringList edgeKeys; // in insertion order
    QHash<QString, QStringList> edges;
    QStringList groupNames; // each once, in group order
    QSet<QString> groupNameSet;
    QSet<QString> everyProxyGroups;
    QHash<QString, QStringList> incoming;

    // The order of the passes matters: listed names decide which links count, and the linked
    // proxies must be complete before groups that take in every proxy append them.
    DialerGraph(const QList<ProxyGroup> &groups, const NamedLinks &links) {
        for (const ProxyGroup &group : groups) {
            for (const QString &member : membersOf(group))
                members.insert(member);
        }
        for (const auto &[proxy, target] : links) {
            if (!members.contains(proxy))
                continue;
            // For a repeated proxy the last target wins, while its place in link order stays that
            // of the first.
            if (!dialers.contains(proxy))
                linkedProxies.append(proxy);
            dialers.insert(proxy, target);
            setEdges(proxy, QStringList{target});
        }
        for (const ProxyGroup &group : groups) {
            const bool everyProxy = takesInEveryProxy(group);
            QStringList next = membersOf(group);
            if (everyProxy)
                next += linkedProxies;
            // This replaces the edge of a linked proxy with the same name as the group; `dialers`
            // still keeps that proxy's target.
            setEdges(group.name(), next);
            if (!groupNameSet.contains(group.name())) {
                groupNameSet.insert(group.name());
                groupNames.append(group.name());
            }
            // For a repeated name the last group decides.
            if (everyProxy)
                everyProxyGroups.insert(group.name());
            else
                everyProxyGroups.remove(group.name());
        }
        // Reversed last, because setEdges may have replaced an earlier list and its old edges must
        // not appear here.
        for (const QString &key : std::as_const(edgeKeys)) {
            for (const QString &next : edges.value(key))
                incoming[next].append(key);
        }
    }

    const QStringList &successors(const QString &name) const {
        const auto it = edges.constFind(name);
        return it == edges.constEnd() ? kNoNames : *it;
    }

    void setEdges(const QString &name, const QStringList &next) {
        if (!edges.contains(name))
            edgeKeys.append(name);
        edges.insert(name, next);
    }
};

// The answers of dialerLoopsOf for one proxy: the names from which the
// proxy can be reached, and the walk from a target through them.
class ProxyLoops {
public:
    // Walks the edges backwards from the proxy to collect the names that lead to it. For a proxy
    // no group lists, nothing is collected and loopThrough answers with an empty list.
    ProxyLoops(std::shared_ptr<const DialerGraph> graph, const QString &proxy)
        : graph_(std::move(graph)), proxy_(proxy) {
        listed_ = graph_->members.contains(proxy);
        if (!listed_)
            return;
        proxyIsGroup_ = graph_->groupNameSet.contains(proxy);
        unlinked_ = !graph_->dialers.contains(proxy);
        // Groups that take in every proxy take this one in as soon as it
        // has a link.
        QStringList stack = graph_->incoming.value(proxy);
        // The graph has no edge from these groups to an unlinked proxy, so they are added as
        // starting points by hand.
        if (unlinked_) {
            for (const QString &group : graph_->everyProxyGroups)
                stack.append(group);
        }
        while (!stack.isEmpty()) {
            const QString name = stack.takeLast();
            // A proxy that is no group stays out of ancestors_, so loopThrough stops before it.
            // Nothing is lost: its predecessors were on the stack from the start.
            if (name == proxy_ && !proxyIsGroup_)
                continue;
            if (!ancestors_.contains(name)) {
                ancestors_.insert(name);
                stack += graph_->incoming.value(name);
            }
        }
    }

    // Lists, in visiting order, the names reachable from the target that also lead to the proxy;
    // empty means that dialing through the target makes no loop. With a group G listing proxy A,
    // the target G gives [G] for A.
    QStringList loopThrough(const QString &target) const {
        if (!listed_)
            return {};
        if (target == proxy_)
            return {proxy_};
        QStringList result;
        QSet<QString> seen;
        struct Frame {
            const QStringList *next;
            qsizetype at;
            bool thenProxy;
        };
        std::vector<Frame> stack;
        // Names outside ancestors_ cannot lead back to the proxy, and `seen` ends walks that run
        // in circles. Entering may grow the stack, so a Frame reference must not be used
        // afterwards.
        const auto enter = [&](const QString &name) {
            if (!ancestors_.contains(name) || seen.contains(name))
                return;
            seen.insert(name);
            result.append(name);
            stack.push_back({&graph_->successors(name), 0, unlinked_ && graph_->everyProxyGroups.contains(name)});
        };
        enter(target);
        while (!stack.empty()) {
            Frame &top = stack.back();
            if (top.at < top.next->size()) {
                const QString &name = (*top.next)[top.at++];
                enter(name);
            } else if (top.thenProxy) {
                // Cleared before entering, since the frame may move and would otherwise try the
                // proxy again and again.
                top.thenProxy = false;
                enter(proxy_);
            } else {
                stack.pop_back();
            }
        }
        return result;
    }

private:
    std::shared_ptr<const DialerGraph> graph_;
    QString proxy_;
    bool listed_ = false;
    bool proxyIsGroup_ = false;
    bool unlinked_ = false;
    QSet<QString> ancestors_;
};

// One bit per link, in 32-bit words, for each component.
class ComponentBits {
public:
    // Rounded up to whole words: 33 links need 2 words per component. Link 40 is bit 8 of word 1.
    ComponentBits(int components, qsizetype links) : words_((links + 31) / 32), bits_(components * words_, 0) {}
    void set(int component, qsizetype link) { bits_[component * words_ + link / 32] |= quint32(1) << (link % 32); }
    bool has(int component, qsizetype link) const {
        return bits_[component * words_ + link / 32] & (quint32(1) << (link % 32));
    }
    void merge(int into, int from) {
        for (qsizetype w = 0; w < words_; ++w)
            bits_[into * words_ + w] |= bits_[from * words_ + w];
    }

private:
    qsizetype words_;
    std::vector<quint32> bits_;
};

} // namespace

// ------------------------------------------------------------- group graph

void GroupGraph::set(const QString &name, const QStringList &members) {
    const auto it = index_.constFind(name);
    if (it != index_.constEnd()) {
        members_[*it] = members;
        return;
    }
    // Taken before the appends, so the stored number is the position the name and its members are
    // about to get in the two parallel lists.
    index_.insert(name, keys_.size());
    keys_.append(name);
    members_.append(members);
}

const QStringList &GroupGraph::members(const QString &name) const {
    const auto it = index_.constFind(name);
    return it == index_.constEnd() ? kNoNames : members_[*it];
}

const QStringList &membersOf(const ProxyGroup &group) { return group.proxies() ? *group.proxies() : kNoNames; }

// Returns the path from `start` back to itself, both ends included: with A listing B and B listing
// C and A, it is A, B, A. Loops that do not pass through `start` are not reported.
std::optional<QStringList> loopFrom(const QString &start, const GroupGraph &graph) {
    struct Frame {
        const QStringList *members;
        qsizetype at;
    };
    QSet<QString> visited;
    QStringList path{start};
    std::vector<Frame> stack{{&graph.members(start), 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        // `path` and `stack` shrink and grow together, so the path always names the open frames.
        if (top.at >= top.members->size()) {
            stack.pop_back();
            path.removeLast();
            continue;
        }
        const QString &member = (*top.members)[top.at++];
        if (member == start) {
            path.append(start);
            return path;
        }
        // Names that are not groups lead nowhere. A visited group is either still open or was
        // searched without reaching `start`, so it need not be entered again.
        if (!graph.contains(member) || visited.contains(member))
            continue;
        visited.insert(member);
        path.append(member);
        stack.push_back({&graph.members(member), 0});
    }
    return std::nullopt;
}

std::optional<QStringList> proxyGroupLoop(const ProxyGroup &group, const QList<ProxyGroup> &storedGroups) {
    GroupGraph graph;
    // The stored version of the edited group is left out by id, so neither its former name nor its
    // old members count. Setting the edited one last makes it win over another group of the same
    // name.
    for (const ProxyGroup &stored : storedGroups) {
        if (stored.id() != group.id())
            graph.set(stored.name(), membersOf(stored));
    }
    graph.set(group.name(), membersOf(group));
    return loopFrom(group.name(), graph);
}

QStringList namesOnLoops(const GroupGraph &graph) {
    const QStringList &keys = graph.keys();
    QHash<QString, int> number;
    number.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i)
        number.insert(keys[i], int(i));
    std::vector<std::vector<int>> adjacency(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) {
        for (const QString &member : graph.members(keys[i])) {
            const auto it = number.constFind(member);
            if (it != number.constEnd())
                adjacency[i].push_back(*it);
        }
    }
    const std::vector<int> component = componentsOf(adjacency);
    // There can be at most as many components as nodes, so this size suffices.
    std::vector<int> sizes(keys.size(), 0);
    for (int c : component)
        ++sizes[c];
    QStringList out;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto &next = adjacency[i];
        // In a component of two or more, each group can reach itself through the others; a group
        // alone in its component loops just when it lists itself. With A and B listing each other
        // and C listing A, C is not reported.
        if (sizes[component[i]] >= 2 || std::find(next.begin(), next.end(), int(i)) != next.end())
            out.append(keys[i]);
    }
    return out;
}

// Components are numbered as they are completed, so an edge between two components leads from the
// higher number to the lower; dialLoops relies on this. For 0 to 1, 1 to 0 and 1 to 2, node 2 gets
// component 0 and nodes 0 and 1 get component 1.
std::vector<int> componentsOf(const std::vector<std::vector<int>> &adjacency) {
    const int n = int(adjacency.size());
    // An index of -1 marks an unvisited node; a visited node whose component is still -1 is on
    // onStack.
    std::vector<int> index(n, -1), low(n, 0), component(n, -1);
    std::vector<int> onStack;
    int counter = 0;
    int components = 0;
    // Tarjan's method with an explicit call stack: a frame is a node and the
    // next successor to look at.
    struct Frame {
        int node;
        size_t at;
    };
    std::vector<Frame> calls;
    const auto open = [&](int v) {
        index[v] = low[v] = counter++;
        onStack.push_back(v);
        calls.push_back({v, 0});
    };
    for (int start = 0; start < n; ++start) {
        if (index[start] != -1)
            continue;
        open(start);
        while (!calls.empty()) {
            Frame &frame = calls.back();
            const int v = frame.node;
            if (frame.at < adjacency[v].size()) {
                // The position moves on before open, which may reallocate `calls` and leave
                // `frame` dangling.
                const int w = adjacency[v][frame.at++];
                if (index[w] == -1)
                    open(w);
                else if (component[w] == -1)
                    low[v] = std::min(low[v], index[w]);
                continue;
            }
            // Nothing below v on onStack was reached from here, so v and what lies above it form
            // one finished component.
            if (low[v] == index[v]) {
                int w;
                do {
                    w = onStack.back();
                    onStack.pop_back();
                    component[w] = components;
                } while (w != v);
                ++components;
            }
            calls.pop_back();
            if (!calls.empty()) {
                // Does what a recursive call would do on returning: the parent takes over the
                // lowest index its successor reached.
                const int parent = calls.back().node;
                low[parent] = std::min(low[parent], low[v]);
            }
        }
    }
    return component;
}

// Any filter, exclude filter or excluded type may leave proxies out, so such a group does not
// count. Text of blanks alone counts as a filter.
bool takesInEveryProxy(const ProxyGroup &group) {
    return group.includeAllProxies().value_or(false) && isBlank(group.filter()) && isBlank(group.excludeFilter()) &&
           isBlank(group.excludeType());
}

// ------------------------------------------------------------- dial loops

DialLoops dialLoops(const QList<ProxyGroup> &groups, const NamedLinks &links) {
    const DialerGraph graph(groups, links);
    DialLoops out;
    const QStringList &proxies = graph.linkedProxies;
    if (proxies.isEmpty())
        return out;
    // Parallel to `proxies`: index j means the same link in both lists and in the bit rows.
    QStringList targets;
    for (const QString &proxy : proxies)
        targets.append(graph.dialers.value(proxy));

    QHash<QString, int> number;
    const auto numberOf = [&](const QString &name) {
        if (!number.contains(name))
            number.insert(name, int(number.size()));
    };
    // Successors are numbered too, as a plain proxy at the end of an edge also needs a node.
    for (const QString &key : graph.edgeKeys) {
        numberOf(key);
        for (const QString &next : graph.successors(key))
            numberOf(next);
    }
    std::vector<std::vector<int>> adjacency(number.size());
    for (const QString &key : graph.edgeKeys) {
        auto &next = adjacency[number.value(key)];
        for (const QString &name : graph.successors(key))
            next.push_back(number.value(name));
    }
    const std::vector<int> component = componentsOf(adjacency);
    int components = 0;
    for (int c : component)
        components = std::max(components, c + 1);
    std::vector<std::vector<int>> nodesOf(components);
    for (int v = 0; v < int(component.size()); ++v)
        nodesOf[component[v]].push_back(v);

    // reach: the links whose proxy lies in the component or in one it
    // reaches; back: the links whose target lies in it or in one that
    // reaches it.
    ComponentBits reach(components, proxies.size());
    ComponentBits back(components, proxies.size());
    for (qsizetype j = 0; j < proxies.size(); ++j) {
        reach.set(component[number.value(proxies[j])], j);
        // A target may have no number when a group of the proxy's name replaced its edge. Links to
        // themselves are left out here and handled separately below.
        if (targets[j] != proxies[j] && number.contains(targets[j]))
            back.set(component[number.value(targets[j])], j);
    }
    // Ascending, because successors have lower numbers and their rows must be complete before they
    // are merged.
    for (int c = 0; c < components; ++c) {
        for (int v : nodesOf[c]) {
            for (int w : adjacency[v]) {
                if (component[w] != c)
                    reach.merge(c, component[w]);
            }
        }
    }
    // Descending for the opposite reason: the components leading into c have higher numbers and
    // have already passed their bits on.
    for (int c = components - 1; c >= 0; --c) {
        for (int v : nodesOf[c]) {
            for (int w : adjacency[v]) {
                if (component[w] != c)
                    back.merge(component[w], c);
            }
        }
    }

    for (qsizetype j = 0; j < proxies.size(); ++j) {
        const auto target = number.constFind(targets[j]);
        if (targets[j] == proxies[j] || (target != number.constEnd() && reach.has(component[*target], j)))
            out.loopingProxies.insert(proxies[j]);
    }
    for (const QString &name : graph.groupNames) {
        const int v = number.value(name);
        const int c = component[v];
        const auto &next = adjacency[v];
        const bool onLoop = nodesOf[c].size() >= 2 || std::find(next.begin(), next.end(), v) != next.end();
        QList<CustomIssue> issues;
        for (qsizetype j = 0; j < proxies.size(); ++j) {
            const bool self = targets[j] == proxies[j];
            const bool named = name == proxies[j];
            // Three cases: a link to itself is reported at a group of that very name; another
            // group must lie between target and proxy; a group named like the proxy must be on a
            // loop itself and be reachable from the target.
            if ((self && named) || (!self && !named && reach.has(c, j) && back.has(c, j)) ||
                (!self && named && onLoop && back.has(c, j)))
                issues.append(DialerLoopIssue{proxies[j], targets[j]});
        }
        if (!issues.isEmpty())
            out.byGroup.insert(name, issues);
    }
    return out;
}

const DialLoops &dialLoopsIn(const CustomProfileData &data) {
    auto &cache = *data.cache_;
    // Concurrent callers wait for the first one and then read the same result. The returned
    // reference lives as long as this cache keeps it.
    std::call_once(cache.loopsOnce, [&] {
        cache.loops = std::make_shared<const DialLoops>(dialLoops(data.proxyGroups(), data.dialers()));
    });
    return *cache.loops;
}

std::function<QStringList(const QString &)> dialerLoopsOf(const QList<ProxyGroup> &groups,
                                                          const OrderedMap<QString> &dialers, const QString &proxy) {
    // The returned function owns the graph and the collected ancestors, so it stays valid after
    // the arguments are gone and can be asked about many targets without rebuilding.
    auto loops =
        std::make_shared<const ProxyLoops>(std::make_shared<const DialerGraph>(groups, dialers.entries()), proxy);
    return [loops](const QString &target) { return loops->loopThrough(target); };
}

QStringList dialerLoop(const QString &target, const QList<ProxyGroup> &groups, const OrderedMap<QString> &dialers,
                       const QString &proxy) {
    // Builds the whole graph for one answer; for several targets, keep the function from
    // dialerLoopsOf.
    return dialerLoopsOf(groups, dialers, proxy)(target);
}

// ----------------------------------------------------------- stored groups

bool StoredGroups::isStoredRecord(const ProxyGroup &group) const {
    // Compares the address of the shared data, not the content: an equal group built separately is
    // not a stored record.
    return groupRecords.contains(group.sharedData().get());
}

const StoredGroups &storedGroupsOf(const CustomProfileData &data) {
    auto &cache = *data.cache_;
    std::call_once(cache.storedOnce, [&] {
        auto stored = std::make_shared<StoredGroups>();
        for (const ProxyGroup &group : data.proxyGroups()) {
            stored->groupRecords.insert(group.sharedData().get());
            // Counts repeated names, which the graph cannot show because it keeps the last group
            // of each name.
            ++stored->nameCounts[group.name()];
            stored->graph.set(group.name(), membersOf(group));
        }
        const QStringList looping = namesOnLoops(stored->graph);
        stored->looping = QSet<QString>(looping.cbegin(), looping.cend());
        // dialLoopsIn runs under a once flag of its own, so calling it inside this one does not
        // deadlock.
        stored->dialerLoops = dialLoopsIn(data).byGroup;
        cache.stored = std::move(stored);
    });
    return *cache.stored;
}

} // namespace veltrin

/*
 * Reads a raw configuration into a graph of proxies and groups, works out which proxies each group
 * can end in, and checks proxy chains against the result. GraphBuilder does the reading in one
 * pass whose steps build on each other: entries, members, pinned lists, then issues. Name filters
 * run under a time budget, and a filter that cannot be read or finished is reported as an issue
 * instead of being guessed at. issuesOf and proxyChainSaveIssue then use the finished graph to
 * tell why a chain cannot be used or saved.
 */
#include "veltrin/profiles/proxy_chain_graph.h"

#include "veltrin/common/json.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace veltrin {

namespace {

const char *const kBuiltInOutbounds[] = {"DIRECT", "REJECT",    "REJECT-DROP", "COMPATIBLE",
                                         "PASS",   "PASS-RULE", "GLOBAL"};

// Expects the type in lower case, which is how readEntries stores the types of proxies.
bool isUnchainableType(const std::string &type) {
    return type == "direct" || type == "dns" || type == "reject" || type == "rematch";
}

// Changes A to Z only, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
    return text;
}

// Gives null both for a missing key and for a value that is not an object, so callers can probe
// entries of any shape. The pointer leads into `object` and is valid only as long as that is.
const Json *member(const Json &object, const char *key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Only a JSON boolean counts; the text "true" reads as false.
bool isTrue(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_boolean() && value->get<bool>();
}

// Missing, empty and non-text values all come back as an empty string.
std::string textOf(const Json &object, const char *key) {
    const Json *value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::vector<std::string> textsOf(const Json &object, const char *key) {
    std::vector<std::string> out;
    const Json *value = member(object, key);
    if (value && value->is_array()) {
        for (const Json &item : *value) {
            if (item.is_string())
                out.push_back(item.get<std::string>());
        }
    }
    return out;
}

bool includesAllProxies(const Json &group) {
    return isTrue(group, "include-all") || isTrue(group, "include-all-proxies");
}

// Constructs the two dialects read differently: escapes such as \d or \p,
// and class subtraction.
bool readsAlike(const QString &pattern) {
    // The characters that are refused after a backslash. Others, as in "\." or "\n", are let
    // through.
    static const QString refused = QStringLiteral("AZzGpPeawWbBdDsSk123456789");
    bool inClass = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\\') {
            if (i + 1 < pattern.size() && refused.contains(pattern[i + 1]))
                return false;
            // The escaped character is skipped too, so that "\[" does not count as opening a
            // class.
            ++i;
            continue;
        }
        // In "[a-z-[aeiou]]" the first "-" is followed by "z" and passes, while the second is
        // followed by "[" and marks a subtraction.
        if (inClass && c == u'-' && i + 1 < pattern.size() && pattern[i + 1] == u'[')
            return false;
        if (!inClass && c == u'[')
            inClass = true;
        else if (inClass && c == u']')
            inClass = false;
    }
    return true;
}

// Whether any pattern finds `name`; nothing when a match ran out of the
// engine's steps (it then reports no match and an invalid result, which
// must not read as "not matched").
std::optional<bool> anyMatches(const std::vector<QRegularExpression> &patterns, const std::string &name) {
    const QString text = QString::fromStdString(name);
    for (const QRegularExpression &pattern : patterns) {
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.isValid())
            return std::nullopt;
        // The first hit settles the answer, so later patterns are not run and cannot spoil it.
        if (match.hasMatch())
            return true;
    }
    return false;
}

// Matches one filter against many names within a time budget; nothing once
// a match runs away or the budget is spent.
class FilterRun {
public:
    // The clock starts here, so a run is created right before its loop. The patterns are held by
    // reference and must outlive the run.
    FilterRun(const std::vector<QRegularExpression> &patterns, std::chrono::milliseconds budget)
        : patterns_(patterns), deadline_(budget) {}

    std::optional<bool> matches(const std::string &name) {
        // No patterns means no match, even when the budget is spent, so a group without an exclude
        // filter cannot become unreadable by timing out.
        if (patterns_.empty())
            return false;
        // The budget is checked between names; it does not interrupt a match that has begun.
        if (deadline_.hasExpired())
            return std::nullopt;
        return anyMatches(patterns_, name);
    }

private:
    const std::vector<QRegularExpression> &patterns_;
    QDeadlineTimer deadline_;
};

// The word "exclude-type" compares with.
std::string adapterWord(std::string type) {
    // Short configuration names are replaced by the longer words used in "exclude-type", then
    // hyphens go and the rest is lowered: "ss" becomes "shadowsocks", and "url-test" becomes
    // "urltest", which is also what "URLTest" gives when lowered.
    if (type == "ss")
        type = "Shadowsocks";
    else if (type == "ssr")
        type = "ShadowsocksR";
    else if (type == "select")
        type = "Selector";
    type.erase(std::remove(type.begin(), type.end(), '-'), type.end());
    return lowerAscii(type);
}

// Ordered by UTF-8 bytes, the shorter of two names with a common prefix
// first (what std::string's comparison does on unsigned bytes).
bool byteLess(const std::string &a, const std::string &b) {
    // The cast matters where char is signed: non-ASCII bytes would otherwise be negative and sort
    // before ASCII.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return (unsigned char)x < (unsigned char)y; });
}

// The outcome for one group: the proxies it can end in, without repeats, or the issue that
// prevents knowing them. take() clears the leaves when it sets an issue.
struct Resolved {
    std::vector<std::string> leaves;
    std::optional<ProxyChainIssue> issue;
};

// Builds one graph and is then used up, since build() moves the result out. It keeps pointers into
// the configuration, which therefore has to outlive the builder.
class GraphBuilder {
public:
    GraphBuilder(const Json &config, std::chrono::milliseconds budget) : config_(config), budget_(budget) {}

    ProxyChainGraph build() {
        // The order is fixed: members need the sorted proxies and the group index, and issues need
        // the members and the set of unreadable groups.
        readEntries();
        computeMembers();
        computePinned();
        computeIssues();
        for (const auto &[name, group] : groups_) {
            // Hiding a group only keeps it out of this list; its default selection below is still
            // recorded.
            if (!isTrue(*group, "hidden"))
                g_.visibleGroups.emplace_back(name, textOf(*group, "type"));
            if (textOf(*group, "type") == "select") {
                const std::string chosen = textOf(*group, "default-selected");
                std::optional<std::string> fallback;
                if (const auto found = members_.find(name); found != members_.end() && !found->second.empty())
                    fallback = found->second.front();
                // The configured default wins over the first member left after exclusion. With
                // neither, as for an empty or unreadable group, the entry holds nothing and
                // defaultLeafOf stops there.
                g_.selectDefaults[name] = !chosen.empty() ? std::optional(chosen) : fallback;
            }
        }
        return std::move(g_);
    }

private:
    void readEntries() {
        if (const Json *proxies = member(config_, "proxies"); proxies && proxies->is_array()) {
            for (const Json &proxy : *proxies) {
                const Json *name = member(proxy, "name");
                if (!name || !name->is_string())
                    continue;
                const std::string key = name->get<std::string>();
                const std::string type = lowerAscii(textOf(proxy, "type"));
                if (const auto found = g_.proxyIndex.find(key); found != g_.proxyIndex.end()) {
                    // A repeated name keeps the place of its first entry and takes the type of the
                    // later one: A as ss, then B, then A as direct gives A as direct, then B.
                    g_.proxyTypes[found->second].second = type;
                } else {
                    g_.proxyIndex.emplace(key, g_.proxyTypes.size());
                    g_.proxyTypes.emplace_back(key, type);
                }
            }
        }
        if (const Json *groups = member(config_, "proxy-groups"); groups && groups->is_array()) {
            std::unordered_map<std::string, std::size_t> at;
            for (const Json &group : *groups) {
                const Json *name = member(group, "name");
                if (!name || !name->is_string())
                    continue;
                const std::string key = name->get<std::string>();
                if (const auto found = at.find(key); found != at.end()) {
                    // Groups follow the same rule: the later definition replaces the earlier one
                    // in its place.
                    groups_[found->second].second = &group;
                } else {
                    at.emplace(key, groups_.size());
                    groups_.emplace_back(key, &group);
                    g_.groupNames.insert(key);
                }
            }
        }
        if (const Json *providers = member(config_, "proxy-providers"); providers && providers->is_object()) {
            for (const auto &item : providers->items())
                g_.providerNames.insert(item.key());
        }
        for (const auto &[name, type] : g_.proxyTypes)
            allProxies_.push_back(name);
        // Include-all groups therefore take proxies in byte order of their names, not in the order
        // of the configuration.
        std::sort(allProxies_.begin(), allProxies_.end(), byteLess);
        // Filled only now, when repeated names have been settled and the pointers are final.
        for (const auto &[name, group] : groups_)
            groupIndex_.emplace(name, group);
    }

    // The proxies an include-all group takes in; nothing when its filter
    // cannot be read. Matched once per group, so the members and the pinned
    // list agree even when a filter's time runs out.
    const std::optional<std::vector<std::string>> &included(const std::string &name, const Json &group) {
        // A failed match is cached as well, so it is not tried again. The returned reference stays
        // valid because later insertions into an unordered_map do not move its elements.
        const auto found = included_.find(name);
        if (found != included_.end())
            return found->second;
        return included_.emplace(name, matchIncluded(group)).first->second;
    }

    std::optional<std::vector<std::string>> matchIncluded(const Json &group) const {
        // An empty list, not nothing: nothing would mark the group as unreadable.
        if (!includesAllProxies(group))
            return std::vector<std::string>();
        // The filter selects among the included proxies only; names the group lists itself are
        // added later without passing through it.
        const Json *filter = member(group, "filter");
        const std::optional<std::vector<QRegularExpression>> patterns = readFilterPatterns(filter ? *filter : Json());
        if (!patterns)
            return std::nullopt;
        // Here an absent filter admits every proxy, the opposite of what FilterRun answers for no
        // patterns, so this case must be handled before the loop.
        if (patterns->empty())
            return allProxies_;
        std::vector<std::string> out;
        FilterRun run(*patterns, budget_);
        for (const std::string &name : allProxies_) {
            const std::optional<bool> matched = run.matches(name);
            // A partly filtered list is given up, because it would look complete to the callers.
            if (!matched)
                return std::nullopt;
            if (*matched)
                out.push_back(name);
        }
        return out;
    }

    // A proxy comes before a group of the same name, the order resolveGroup uses too. Names that
    // are neither, such as built-in outbounds, have an empty type.
    std::string typeOf(const std::string &name) const {
        if (const auto found = g_.proxyIndex.find(name); found != g_.proxyIndex.end())
            return g_.proxyTypes[found->second].second;
        if (const auto found = groupIndex_.find(name); found != groupIndex_.end())
            return textOf(*found->second, "type");
        return {};
    }

    // A group's members are its listed names followed by the included proxies, minus what the
    // exclude filter and the excluded types remove. A group whose filters cannot be evaluated gets
    // an entry in unreadable_ and none in members_.
    void computeMembers() {
        for (const auto &[name, group] : groups_) {
            const std::optional<std::vector<std::string>> &in = included(name, *group);
            const Json *excludeFilter = member(*group, "exclude-filter");
            const std::optional<std::vector<QRegularExpression>> excluded =
                readFilterPatterns(excludeFilter ? *excludeFilter : Json());
            if (!in || !excluded) {
                unreadable_.insert(name);
                continue;
            }
            std::unordered_set<std::string> excludedTypes;
            const QStringList parts = QString::fromStdString(textOf(*group, "exclude-type")).split(u'|');
            for (const QString &part : parts) {
                const QString word = part.trimmed();
                // Blank words are skipped, since an empty one would match candidates whose type is
                // unknown.
                if (!word.isEmpty())
                    excludedTypes.insert(word.toLower().toStdString());
            }
            // Exclusion applies to listed and included names alike. A name in both lists is kept
            // twice here; take() drops the repeated leaf later.
            std::vector<std::string> candidates = textsOf(*group, "proxies");
            candidates.insert(candidates.end(), in->begin(), in->end());
            std::vector<std::string> kept;
            FilterRun run(*excluded, budget_);
            bool readable = true;
            for (const std::string &candidate : candidates) {
                const std::optional<bool> matched = run.matches(candidate);
                if (!matched) {
                    readable = false;
                    break;
                }
                // With "Shadowsocks|Selector" this drops proxies of type ss and groups of type
                // select.
                if (*matched || excludedTypes.contains(adapterWord(typeOf(candidate))))
                    continue;
                kept.push_back(candidate);
            }
            if (!readable) {
                unreadable_.insert(name);
                continue;
            }
            members_[name] = std::move(kept);
        }
    }

    // Records what include-all groups contain before any exclusion: the listed names, then the
    // included proxies. It reuses the cached match from computeMembers instead of running the
    // filter again.
    void computePinned() {
        for (const auto &[name, group] : groups_) {
            if (!includesAllProxies(*group))
                continue;
            const std::optional<std::vector<std::string>> &in = included(name, *group);
            if (!in) {
                // The first such group in configuration order is kept, and its presence alone
                // makes issuesOf reject every chain.
                if (!g_.unreadableGroup)
                    g_.unreadableGroup = name;
                continue;
            }
            std::vector<std::string> pinned = textsOf(*group, "proxies");
            pinned.insert(pinned.end(), in->begin(), in->end());
            g_.pinnedMembers[name] = std::move(pinned);
        }
    }

    // A group uses providers when it names some in "use", or when it includes all of them and the
    // configuration has at least one. "include-all-proxies" does not count.
    bool usesProviders(const Json &group) const {
        if (!textsOf(group, "use").empty())
            return true;
        return !g_.providerNames.empty() && (isTrue(group, "include-all") || isTrue(group, "include-all-providers"));
    }

    // One level of the walk: a group being resolved and how far through its
    // members it is.
    struct Frame {
        std::string name;
        // Index of the next member to look at, so the walk can resume here once a nested group is
        // finished.
        std::size_t next = 0;
        Resolved result;
        std::unordered_set<std::string> seen;
        // Set when an issue has settled the result; the remaining members are then skipped.
        bool done = false;
    };

    // Starts a frame for a group that must exist in groupIndex_, as at() throws otherwise. A group
    // that uses providers or has an unreadable filter is done at once, and when it has both
    // problems the provider issue is the one reported.
    Frame open(const std::string &name) const {
        Frame frame{.name = name};
        const Json &group = *groupIndex_.at(name);
        if (usesProviders(group)) {
            frame.result.issue = ProxyChainIssue{ProxyChainIssueKind::providerHop, name};
            frame.done = true;
        } else if (unreadable_.contains(name)) {
            frame.result.issue = ProxyChainIssue{ProxyChainIssueKind::unreadableFilter, name};
            frame.done = true;
        }
        return frame;
    }

    // Adds a finished result to the frame. An issue spreads upwards to the enclosing groups and
    // still names the inner group it came from; otherwise new leaves are appended in the order
    // they are first met.
    static void take(Frame &frame, const Resolved &resolved) {
        if (resolved.issue) {
            frame.result.issue = resolved.issue;
            frame.result.leaves.clear();
            frame.done = true;
            return;
        }
        for (const std::string &leaf : resolved.leaves) {
            if (frame.seen.insert(leaf).second)
                frame.result.leaves.push_back(leaf);
        }
    }

    // The leaves of a group, walked with an explicit stack so that nesting
    // depth in the configuration cannot exhaust the call stack. A group
    // already on the current path contributes nothing.
    Resolved resolveGroup(const std::string &root) {
        if (const auto found = memo_.find(root); found != memo_.end())
            return found->second;
        std::vector<Frame> stack;
        std::unordered_set<std::string> visiting;
        stack.push_back(open(root));
        visiting.insert(root);
        while (true) {
            // This reference becomes invalid with the next push or pop on the stack, so each of
            // those is followed by a new round of the loop or a return, with no further use of it.
            Frame &top = stack.back();
            const std::vector<std::string> *members = nullptr;
            if (const auto found = members_.find(top.name); found != members_.end())
                members = &found->second;
            // A frame ends for one of three reasons: an issue, no member list because the group is
            // unreadable, or all members handled. Its result is then stored and passed to the
            // frame below.
            if (top.done || !members || top.next >= members->size()) {
                Resolved finished = std::move(top.result);
                memo_[top.name] = finished;
                visiting.erase(top.name);
                stack.pop_back();
                if (stack.empty())
                    return finished;
                take(stack.back(), finished);
                continue;
            }
            // The position moves on before a nested group is pushed; otherwise the walk would meet
            // the same member again on its return.
            const std::string next = (*members)[top.next++];
            if (g_.isProxy(next)) {
                take(top, Resolved{.leaves = {next}});
            } else if (const auto found = memo_.find(next); found != memo_.end()) {
                // A group resolved earlier is taken from memo_ and not walked again. Names that
                // are neither proxies nor groups, such as DIRECT, match no branch and add nothing.
                take(top, found->second);
            } else if (groupIndex_.contains(next) && !visiting.contains(next)) {
                visiting.insert(next);
                stack.push_back(open(next));
            }
        }
    }

    void computeIssues() {
        for (const auto &[name, group] : groups_) {
            Resolved resolved = resolveGroup(name);
            if (resolved.issue) {
                g_.issues[name] = *resolved.issue;
                continue;
            }
            // A group without leaves cannot carry a chain, and one unchainable leaf is enough to
            // rule the group out, because the group might pick it: leaves of types ss and direct
            // make it unchainable.
            bool unchainable = resolved.leaves.empty();
            for (const std::string &leaf : resolved.leaves)
                unchainable = unchainable || isUnchainableType(typeOf(leaf));
            // The leaves are moved out here, so the check above has to run first. They are
            // recorded for unchainable groups too, but not for groups whose walk ended in an
            // issue.
            g_.leaves[name] = std::move(resolved.leaves);
            if (unchainable)
                g_.issues[name] = ProxyChainIssue{ProxyChainIssueKind::unchainableHop, name};
        }
        for (const auto &[name, type] : g_.proxyTypes) {
            if (isUnchainableType(type))
                g_.issues[name] = ProxyChainIssue{ProxyChainIssueKind::unchainableHop, name};
        }
    }

    const Json &config_;
    std::chrono::milliseconds budget_;
    ProxyChainGraph g_;
    // Groups in order of first appearance, each with its last definition. The pointers lead into
    // config_.
    std::vector<std::pair<std::string, const Json *>> groups_;
    std::unordered_map<std::string, const Json *> groupIndex_;
    std::vector<std::string> allProxies_;
    // Members after exclusion; groups in unreadable_ have no entry.
    std::unordered_map<std::string, std::vector<std::string>> members_;
    std::unordered_set<std::string> unreadable_;
    std::unordered_map<std::string, std::optional<std::vector<std::string>>> included_;
    std::unordered_map<std::string, Resolved> memo_;
};

} // namespace

bool isBuiltInOutbound(const std::string &name) {
    for (const char *builtIn : kBuiltInOutbounds) {
        if (name == builtIn)
            return true;
    }
    return false;
}

// Three outcomes must be kept apart: an empty list for a missing, empty or non-text filter, the
// compiled patterns, or nothing when a part cannot be read. One bad part fails the whole filter.
std::optional<std::vector<QRegularExpression>> readFilterPatterns(const Json &value) {
    std::vector<QRegularExpression> patterns;
    if (!value.is_string() || value.get_ref<const std::string &>().empty())
        return patterns;
    static const QRegularExpression flagGroup(QStringLiteral("^\\(\\?([a-zA-Z]+)\\)"));
    const QStringList parts = QString::fromStdString(value.get<std::string>()).split(u'`');
    // Backticks separate alternatives, each with its own flags: in "(?i)hk`jp" only the first part
    // ignores case. An empty part compiles to a pattern that matches any name.
    for (const QString &part : parts) {
        QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
        QString pattern = part;
        if (const QRegularExpressionMatch flags = flagGroup.match(part); flags.hasMatch()) {
            for (const QChar letter : flags.captured(1)) {
                if (letter == u'i')
                    options |= QRegularExpression::CaseInsensitiveOption;
                else if (letter == u'm')
                    options |= QRegularExpression::MultilineOption;
                else if (letter == u's')
                    options |= QRegularExpression::DotMatchesEverythingOption;
                else
                    return std::nullopt;
            }
            // Capture 0 is the whole flag prefix, four characters for "(?i)". It is removed
            // because the options now carry its meaning.
            pattern = part.mid(flags.capturedLength(0));
        }
        if (!readsAlike(pattern))
            return std::nullopt;
        QRegularExpression compiled(pattern, options);
        if (!compiled.isValid())
            return std::nullopt;
        patterns.push_back(std::move(compiled));
    }
    return patterns;
}

ProxyChainGraph ProxyChainGraph::fromRaw(const Json &config, std::chrono::milliseconds filterBudget) {
    return GraphBuilder(config, filterBudget).build();
}

// Names a chain may not take. MATCH is refused in any mix of cases, while built-in and provider
// names are compared exactly.
bool ProxyChainGraph::reserved(const std::string &name) const {
    return has(name) || isBuiltInOutbound(name) || providerNames.contains(name) ||
           QString::fromStdString(name).toUpper() == QLatin1String("MATCH");
}

// Gives at most one issue per chain, under the chain's id; chains without one are absent from the
// result. The checks run from the widest problem to the narrowest, and the order of `chains`
// decides which of two equal names comes first.
QHash<QString, ProxyChainIssue> ProxyChainGraph::issuesOf(const QList<ProxyChain> &chains) const {
    QHash<QString, ProxyChainIssue> out;
    std::unordered_set<std::string> taken;
    for (const ProxyChain &chain : chains) {
        const std::string name = chain.name().toStdString();
        std::optional<ProxyChainIssue> issue;
        if (unreadableGroup) {
            issue = ProxyChainIssue{ProxyChainIssueKind::unreadableFilter, *unreadableGroup};
        } else {
            std::vector<std::string> hops;
            for (const QString &hop : chain.hops())
                hops.push_back(hop.toStdString());
            for (const std::string &hop : hops) {
                if (!has(hop)) {
                    issue = ProxyChainIssue{ProxyChainIssueKind::missingHop, hop};
                    break;
                }
            }
            // Hops A, B, A make a set of 2 against a list of 3. The issue carries the chain's
            // name, not the hop's.
            if (!issue && std::unordered_set<std::string>(hops.begin(), hops.end()).size() != hops.size())
                issue = ProxyChainIssue{ProxyChainIssueKind::repeatedHop, name};
            // Starts at the second hop: the entry only has to exist, so a group with an issue of
            // its own, such as one using providers, can still come first.
            for (std::size_t i = 1; !issue && i < hops.size(); ++i) {
                if (const auto found = issues.find(hops[i]); found != issues.end())
                    issue = found->second;
            }
            if (!issue && (reserved(name) || taken.contains(name)))
                issue = ProxyChainIssue{ProxyChainIssueKind::nameTaken, name};
        }
        // A name is taken only by an enabled chain without an issue. Of two such chains with the
        // same name the first passes and the second is reported, while a disabled one does not
        // block a later chain.
        if (issue)
            out.insert(chain.id(), *issue);
        else if (chain.enabled())
            taken.insert(name);
    }
    return out;
}

// The chain is checked against the graph on its own, then its name against the stored chains. A
// null graph skips the first part, so the name check works without a configuration.
std::optional<ProxyChainIssue> proxyChainSaveIssue(const ProxyChainGraph *graph, const QList<ProxyChain> &stored,
                                                   const ProxyChain &chain) {
    if (graph) {
        const QHash<QString, ProxyChainIssue> issues = graph->issuesOf({chain});
        if (const auto found = issues.constFind(chain.id()); found != issues.cend())
            return *found;
    }
    for (const ProxyChain &other : stored) {
        // Comparing ids lets an edited chain keep its name. Disabled chains count here as well,
        // which is stricter than issuesOf.
        if (other.id() != chain.id() && other.name() == chain.name())
            return ProxyChainIssue{ProxyChainIssueKind::nameTaken, chain.name().toStdString()};
    }
    return std::nullopt;
}

// Follows default selections until a proxy is reached: if S1 defaults to S2 and S2 to proxy p, the
// answer for S1 is p.
std::optional<std::string> ProxyChainGraph::defaultLeafOf(const std::string &start) const {
    std::unordered_set<std::string> visited;
    std::string name = start;
    while (true) {
        if (isProxy(name))
            return name;
        const auto found = selectDefaults.find(name);
        // The walk gives up at a name without a recorded selection, at one already visited, which
        // would loop forever, and at a group with no default.
        if (found == selectDefaults.end() || !visited.insert(name).second || !found->second)
            return std::nullopt;
        name = *found->second;
    }
}

// Entries that do not read as a chain are passed over, as decodeProxyChains does, so they never
// count as enabled.
bool hasEnabledProxyChain(const QList<Json> &chains) {
    for (const Json &entry : chains) {
        const std::optional<ProxyChain> chain = ProxyChain::fromJson(entry);
        if (chain && chain->enabled())
            return true;
    }
    return false;
}

} // namespace veltrin

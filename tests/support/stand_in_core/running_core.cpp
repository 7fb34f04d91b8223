/*
 * Keeps the state of a running proxy core in memory and answers method calls from it. apply turns
 * a configuration into groups, proxies and sample hosts; pickDefaults has to follow it, because it
 * refills the selections in now_ from the new groups and drops the cached answers. resolve,
 * routeOf and proxiesAnswer read those selections, and changeProxy alters them. answer picks the
 * branch for a method, writes the result or an error record, and hands back a Reply that says
 * whether the method was known and, for delay tests, which event goes with it and after what wait.
 */
#include "running_core.h"

#include "method_answers.h"
#include "tests/support/stand_in_delay.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace standin {

namespace {

json errorRecordOf(const std::string &code, const std::string &message) {
    return {{"code", code}, {"message", message}, {"details", json()}};
}

std::string argText(const json &args, const char *key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
        return {};
    return args[key].get<std::string>();
}

std::string pathArgument(const json &args) { return args.is_string() ? args.get<std::string>() : std::string(); }

// The groups whose member pickDefaults chooses by delay, and for which changeProxy also records
// the pick in fixed_.
bool automatic(const std::string &type) { return type == "URLTest" || type == "Fallback"; }

bool endsWith(const std::string &text, const std::string &suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Blank fields between commas stay as empty parts, so positions hold: "DOMAIN, a.test ,Proxy"
// gives "DOMAIN", "a.test" and "Proxy". An empty rule gives no parts, which callers check before
// reading parts[0].
std::vector<std::string> splitRule(const std::string &rule) {
    std::vector<std::string> parts;
    std::istringstream in(rule);
    for (std::string part; std::getline(in, part, ',');) {
        const auto first = part.find_first_not_of(' '), last = part.find_last_not_of(' ');
        parts.push_back(first == std::string::npos ? std::string() : part.substr(first, last - first + 1));
    }
    return parts;
}

// Appends to an object whose keys are known to be new, without the ordered
// map's search for an existing key on every insert.
void appendNew(json &object, const std::string &key, json value) {
    // The cast reaches the vector's own emplace_back. A repeated key would end up in the object
    // twice; the named set in proxiesAnswer rules that out.
    static_cast<json::object_t::Container &>(object.get_ref<json::object_t &>()).emplace_back(key, std::move(value));
}

const std::vector<std::string> &commonHosts() {
    static const std::vector<std::string> hosts = {"www.example.com",    "api.example.net",    "cdn.example.org",
                                                   "mail.example.com",   "static.example.net", "video.example.org",
                                                   "update.example.com", "chat.example.net",   "images.example.org",
                                                   "news.example.com",   "maps.example.net",   "files.example.org"};
    return hosts;
}

} // namespace

RunningCore::RunningCore() {
    const Loaded loaded = loadConfigText(defaultConfigText());
    apply(loaded.value);
    pickDefaults(json::object());
}

std::string RunningCore::apply(const json &config) {
    Modelled modelled = runningConfigOf(config, home_);
    // Returns before a member is touched, so a refused configuration leaves the running one in
    // place.
    if (!modelled.error.empty())
        return modelled.error;
    config_ = std::move(modelled.config);
    // Mode and level are copied out, since updateConfig changes them apart from config_; the next
    // apply resets both.
    mode_ = config_.mode;
    logLevel_ = config_.logLevel;
    // DIRECT comes first, which makes it the default pick of GLOBAL and keeps members.front()
    // valid even without groups or proxies.
    global_ = GroupEntry{"GLOBAL", "Selector", {"DIRECT", "REJECT"}, true, {}, {}};
    for (const GroupEntry &g : config_.groups)
        global_.members.push_back(g.name);
    // Built-in names among the proxies are passed over, or DIRECT and REJECT would be listed
    // twice.
    static const std::set<std::string> builtIns = {"DIRECT", "REJECT", "REJECT-DROP", "PASS", "COMPATIBLE"};
    for (const ProxyEntry &p : config_.proxies)
        if (!builtIns.count(p.name))
            global_.members.push_back(p.name);
    hosts_.clear();
    for (const std::string &rule : config_.rules) {
        const std::vector<std::string> parts = splitRule(rule);
        if (parts.size() < 3 || parts[1].empty() || hosts_.size() >= 48)
            continue;
        if (parts[0] == "DOMAIN")
            hosts_.push_back(parts[1]);
        else if (parts[0] == "DOMAIN-SUFFIX")
            hosts_.push_back("www." + parts[1]);
        else if (parts[0] == "DOMAIN-KEYWORD")
            hosts_.push_back(parts[1] + ".example.com");
    }
    return {};
}

void RunningCore::pickDefaults(const json &selected) {
    now_.clear();
    fixed_.clear();
    // Groups other than Relay need at least one member, as front() on an empty list is undefined.
    // A Relay gets no entry, so resolve stops at it.
    for (const GroupEntry &g : config_.groups)
        if (g.type != "Relay")
            now_[g.name] = g.members.front();
    now_["GLOBAL"] = global_.members.front();
    auto choice = [&](const GroupEntry &g) -> std::string {
        if (!selected.is_object() || !selected.contains(g.name) || !selected[g.name].is_string())
            return {};
        const std::string pick = selected[g.name].get<std::string>();
        // A saved pick that is no longer a member counts as no choice, and the group keeps its
        // first member.
        return std::count(g.members.begin(), g.members.end(), pick) ? pick : std::string();
    };
    for (const GroupEntry &g : config_.groups)
        if (g.type == "Selector" && !choice(g).empty())
            now_[g.name] = choice(g);
    if (!choice(global_).empty())
        now_["GLOBAL"] = choice(global_);
    // The automatic groups test their members as the core does when it
    // loads them: url-test takes the fastest, fallback the first that
    // answers.
    for (const GroupEntry &g : config_.groups) {
        if (!automatic(g.type))
            continue;
        // Zero stands for no answer yet. With delays 0, 80 and 50 a URLTest group takes the 80 and
        // then the 50, while a Fallback group stays with the 80. If no member answers, the first
        // one remains. Selectors are settled before this loop because resolve follows their picks.
        long long best = 0;
        for (const std::string &member : g.members) {
            const long long delay = delayOfName(resolve(member));
            if (delay > 0 && (best == 0 || (g.type == "URLTest" && delay < best))) {
                best = delay;
                now_[g.name] = member;
            }
        }
    }
    changed();
}

void RunningCore::changed() {
    // Both caches depend on the selections, and routes on the mode as well, so code that alters
    // either has to call this afterwards.
    proxiesFresh_ = false;
    routes_.clear();
}

std::string RunningCore::resolve(const std::string &name) const {
    std::string current = name;
    // Follows the picks, for example GLOBAL to Auto to N1, until a name has no entry or points to
    // itself. The limit of 32 steps ends the walk when groups select each other in a circle.
    for (int depth = 0; depth < 32; ++depth) {
        const auto it = now_.find(current);
        if (it == now_.end() || it->second == current)
            return current;
        current = it->second;
    }
    return current;
}

const json &RunningCore::proxiesAnswer() {
    if (proxiesFresh_)
        return proxiesAnswer_;
    json proxies = json::object(), all = json::array();
    std::set<std::string> named;
    auto addGroup = [&](const GroupEntry &g) {
        // The first entry with a name wins, in the order GLOBAL, groups, proxies. This also meets
        // appendNew's demand for new keys.
        if (!named.insert(g.name).second)
            return;
        json entry = {{"name", g.name}, {"type", g.type}, {"udp", true}, {"all", g.members}, {"hidden", g.hidden}};
        // Reading now_ with [] would insert an empty pick for a Relay, and resolve would then
        // follow it to an empty name. The count check on fixed_ avoids such an insert too.
        if (g.type != "Relay")
            entry["now"] = now_[g.name];
        if (fixed_.count(g.name))
            entry["fixed"] = fixed_[g.name];
        if (!g.testUrl.empty())
            entry["testUrl"] = g.testUrl;
        if (!g.icon.empty())
            entry["icon"] = g.icon;
        appendNew(proxies, g.name, std::move(entry));
        all.push_back(g.name);
    };
    addGroup(global_);
    for (const GroupEntry &g : config_.groups)
        addGroup(g);
    for (const ProxyEntry &p : config_.proxies) {
        if (!named.insert(p.name).second)
            continue;
        json entry = {{"name", p.name}, {"type", p.type}, {"udp", p.udp}, {"history", json::array()}};
        if (!p.provider.empty())
            entry["provider-name"] = p.provider;
        appendNew(proxies, p.name, std::move(entry));
        all.push_back(p.name);
    }
    proxiesAnswer_ = {{"proxies", std::move(proxies)}, {"all", std::move(all)}};
    proxiesFresh_ = true;
    return proxiesAnswer_;
}

json RunningCore::changeProxy(const std::string &groupName, const std::string &proxy) {
    // GLOBAL is kept outside config_.groups and needs its own lookup. Refusals are reported in the
    // result's message, not as an error record.
    const GroupEntry *group = groupName == "GLOBAL" ? &global_ : config_.group(groupName);
    if (!group || !std::count(group->members.begin(), group->members.end(), proxy))
        return {{"message", "proxy " + proxy + " not found in " + groupName}, {"changed", false}};
    if (group->type == "LoadBalance" || group->type == "Relay")
        return {{"message", "group " + groupName + " does not take a selection"}, {"changed", false}};
    // Compared before the assignment, or it would be false in every case. Choosing the current
    // member again gives false, yet it can still pin an automatic group, so the caches are dropped
    // regardless.
    const bool changedPick = now_[groupName] != proxy;
    now_[groupName] = proxy;
    if (automatic(group->type))
        fixed_[groupName] = proxy;
    changed();
    return {{"message", ""}, {"changed", changedPick}};
}

// Results come one by one, a millisecond apart, however many tests are
// asked at once: a thousand proxies report over about a second.
int RunningCore::delaySpacing() {
    const Clock::time_point now = Clock::now();
    // Three calls at the same instant get slots 1, 2 and 3 ms ahead and return 1, 2 and 3. After a
    // pause max discards the old slot and counting starts from now. Rounding up keeps a part of a
    // millisecond from becoming 0.
    nextDelay_ = std::max(now, nextDelay_) + std::chrono::milliseconds(1);
    return int(std::chrono::ceil<std::chrono::milliseconds>(nextDelay_ - now).count());
}

std::string RunningCore::hostFor(long long i) const {
    // Even numbers walk the hosts taken from rules, odd ones the common list. With three rule
    // hosts, 4 gives hosts_[2], 5 gives common host 5 and 6 wraps to hosts_[0]. i must not be
    // negative.
    if (i % 2 == 0 && !hosts_.empty())
        return hosts_[std::size_t(i / 2) % hosts_.size()];
    return commonHosts()[std::size_t(i) % commonHosts().size()];
}

Route RunningCore::routeOf(const std::string &host) const {
    if (const auto cached = routes_.find(host); cached != routes_.end())
        return cached->second;
    Route route;
    std::string target = "DIRECT";
    // These defaults stand in direct mode and when no rule hits: target DIRECT, rule MATCH and an
    // empty payload.
    route.rule = "MATCH";
    if (mode_ == "global") {
        target = "GLOBAL";
    } else if (mode_ == "rule") {
        for (const std::string &rule : config_.rules) {
            const std::vector<std::string> parts = splitRule(rule);
            if (parts.empty())
                continue;
            const std::string &kind = parts[0];
            bool hit = false;
            if (kind == "MATCH" && parts.size() >= 2)
                hit = true;
            else if (parts.size() >= 3 && kind == "DOMAIN")
                hit = host == parts[1];
            else if (parts.size() >= 3 && kind == "DOMAIN-SUFFIX")
                hit = host == parts[1] || endsWith(host, "." + parts[1]);
            else if (parts.size() >= 3 && kind == "DOMAIN-KEYWORD")
                hit = host.find(parts[1]) != std::string::npos;
            if (!hit)
                continue;
            route.rule = kind;
            route.rulePayload = kind == "MATCH" ? std::string() : parts[1];
            target = kind == "MATCH" ? parts[1] : parts[2];
            break;
        }
    }
    // The proxy first, then the groups that led to it, outermost last.
    std::vector<std::string> path{target};
    // Walks like resolve but keeps the steps: Proxy, Auto, N1 is then reversed into the chains N1,
    // Auto, Proxy.
    for (int depth = 0; depth < 32; ++depth) {
        const auto it = now_.find(path.back());
        if (it == now_.end() || it->second == path.back())
            break;
        path.push_back(it->second);
    }
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        route.chains.push_back(*it);
    routes_[host] = route;
    return route;
}

Reply RunningCore::answer(const std::string &method, const json &args, json &answer) {
    Reply reply{true, 0, json()};
    // Stays null where a branch sets nothing, as for an unknown proxy definition. Do not use this
    // reference once fileConfig has failed: adding "error" to the ordered object may move its
    // members.
    json &result = answer["result"];
    auto fileConfig = [&](const std::string &path, json &out) {
        const Loaded loaded = loadConfigFile(path);
        if (loaded.error.empty()) {
            out = loaded.value;
            return true;
        }
        // The loader's "open " prefix is what separates a missing file from one that cannot be
        // read as a configuration.
        answer["error"] =
            errorRecordOf(loaded.error.rfind("open ", 0) == 0 ? "config_missing" : "config_invalid", loaded.error);
        return false;
    };

    if (method == "setupConfig") {
        if (!args.is_object())
            return result = "setupConfig takes an object", reply;
        Loaded loaded;
        if (args.contains("base") && args["base"].is_object()) {
            const json &base = args["base"];
            loaded = loadConfigFile(argText(base, "path"));
            const Loaded overlay = loadConfigText(argText(base, "overlay"));
            // The file's own error takes precedence over the overlay's, and layering happens only
            // when both loaded.
            if (loaded.error.empty() && !overlay.error.empty())
                loaded.error = overlay.error;
            if (loaded.error.empty())
                loaded.value = layered(loaded.value, overlay.value, argText(base, "match-target"));
        } else {
            // Without its file the core runs its defaults.
            loaded = loadConfigFile(home_ + "/config.yaml");
            if (loaded.error.rfind("open ", 0) == 0)
                loaded = Loaded{json::object(), {}};
        }
        // Each step runs only if the one before left no error, so a failed setup keeps the running
        // configuration and its picks. Empty text as the result means success.
        if (loaded.error.empty())
            loaded.error = apply(loaded.value);
        if (loaded.error.empty())
            pickDefaults(args.contains("selected-map") ? args["selected-map"] : json::object());
        result = loaded.error;
    } else if (method == "updateConfig") {
        if (!args.is_object())
            return result = "updateConfig takes an object", reply;
        const std::string mode = argText(args, "mode"), level = argText(args, "log-level");
        // An unknown mode is ignored without an error, and absent keys leave their values alone.
        if (mode == "rule" || mode == "global" || mode == "direct")
            mode_ = mode;
        if (!level.empty())
            logLevel_ = level;
        for (const char *key : {"mixed-port", "port", "socks-port", "redir-port", "tproxy-port"})
            if (args.contains(key) && args[key].is_number_integer())
                config_.ports[key] = args[key];
        changed();
        result = "";
    } else if (method == "getConfig") {
        json config;
        if (fileConfig(pathArgument(args), config)) {
            // The core hands the rules over under "rule".
            json out = json::object();
            for (auto it = config.begin(); it != config.end(); ++it)
                out[it.key() == "rules" ? "rule" : it.key()] = *it;
            result = std::move(out);
        }
    } else if (method == "getProfileBase") {
        const std::string path = pathArgument(args);
        json config;
        if (!fileConfig(path, config)) {
            // answered with the error
        } else if (std::optional<json> declared = declaredBaseOf(path)) {
            result = *declared;
        } else {
            // The file is read again because profileBaseOf takes the raw text beside the parsed
            // configuration.
            std::ifstream in(path, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            result = profileBaseOf(config, text.str());
        }
    } else if (method == "getProfileOutbounds") {
        json config;
        if (fileConfig(pathArgument(args), config))
            result = outboundsOf(config);
    } else if (method == "getProxies") {
        result = proxiesAnswer();
    } else if (method == "changeProxy") {
        result = changeProxy(argText(args, "group-name"), argText(args, "proxy-name"));
    } else if (method == "getProxyDefinition") {
        if (const ProxyEntry *p = config_.proxy(pathArgument(args)))
            result = p->definition;
    } else if (method == "asyncTestDelay") {
        const std::string name = argText(args, "proxy-name");
        // A group is tested through the member it currently resolves to, but the result carries
        // the name asked for. With a timeout of 100, a delay of 100 is kept and 120 becomes
        // kDelayTimedOut.
        long long value = delayOfName(resolve(name));
        // Slower than the test allows is a time-out.
        if (args.contains("timeout") && args["timeout"].is_number_integer() && args["timeout"].get<long long>() > 0 &&
            value > args["timeout"].get<long long>())
            value = kDelayTimedOut;
        result = {{"name", name}, {"url", argText(args, "test-url")}, {"value", value}};
        reply.events = {{"type", "delay"}, {"data", result}};
        reply.afterMs = delaySpacing();
    } else if (method == "getExternalProviders" || method == "getExternalProvider" ||
               method == "updateExternalProvider" || method == "sideLoadExternalProvider") {
        const std::string name =
            method == "sideLoadExternalProvider" ? argText(args, "providerName") : pathArgument(args);
        // Points into config_.providers, so the list must not grow while it is in use. With
        // repeated names the last one is taken.
        ProviderEntry *found = nullptr;
        for (ProviderEntry &p : config_.providers)
            if (p.name == name)
                found = &p;
        auto record = [](const ProviderEntry &p) {
            json out = {{"name", p.name}, {"type", p.type}};
            if (!p.path.empty())
                out["path"] = p.path;
            out["count"] = p.count;
            out["vehicle-type"] = p.vehicle;
            out["update-at"] = p.updateAt;
            return out;
        };
        if (method == "getExternalProviders") {
            result = json::array();
            for (const ProviderEntry &p : config_.providers)
                result.push_back(record(p));
        } else if (method == "getExternalProvider") {
            if (found)
                result = record(*found);
        } else if (!found) {
            result = "provider " + name + " not found";
        } else if (method == "sideLoadExternalProvider" && argText(args, "data").empty()) {
            result = "provider " + name + ": empty data";
        } else {
            if (method == "sideLoadExternalProvider") {
                // The new count is the length of the list under "proxies" or "payload", by
                // provider type. Data without that list leaves the count as it was, while the
                // update time still moves.
                const Loaded data = loadConfigText(argText(args, "data"));
                const char *key = found->type == "Proxy" ? "proxies" : "payload";
                if (data.error.empty() && data.value.contains(key) && data.value[key].is_array())
                    found->count = (long long)data.value[key].size();
            }
            found->updateAt = isoTimeNow();
            result = "";
        }
    } else {
        reply.handled = false;
    }
    return reply;
}

} // namespace standin

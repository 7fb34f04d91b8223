/*
 * Turns configuration text into the state a core would report for it. loadConfigText and
 * loadConfigFile give a JSON map or an error text, layered puts an overlay on a profile, and
 * runningConfigOf runs a Builder over the result. The Builder's steps share one set of known
 * names, so proxies and proxy providers must come before the groups that refer to them.
 * profileBaseOf and outboundsOf work on the profile map directly and summarise it without building
 * anything. Failures travel as error strings beside the value, so callers look at the error first.
 */
#include "config_model.h"

#include "veltrin/yaml/yaml.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace standin {

namespace {

// A configuration or provider file larger than this is refused unread.
constexpr long long kMaxFileBytes = 32LL * 1024 * 1024;

// Pairs of configured name and reported type. groups() accepts these names as members, and
// runningConfigOf adds the proxies unless the configuration defines one of the same name.
const char *const kBuiltIns[][2] = {{"DIRECT", "Direct"},
                                    {"REJECT", "Reject"},
                                    {"REJECT-DROP", "RejectDrop"},
                                    {"PASS", "Pass"},
                                    {"COMPATIBLE", "Compatible"}};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 can be as plain char.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A missing key, a value that is not text and an object that is not a map all give an empty
// string, so callers treat empty as "not set".
std::string textOf(const json &object, const char *key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Needs a real boolean: the text "true" or the number 1 counts as false.
bool flagOf(const json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Written in UTC, to the second; 0 gives "1970-01-01T00:00:00Z".
std::string isoTime(std::time_t seconds) {
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// The file's bytes, or the core's error text for a missing or oversized one.
bool readBounded(const std::string &path, std::string &content, std::string &error) {
    struct stat info {};
    // A directory or other non-regular file gets the same answer as a missing one.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "open " + path + ": no such file or directory";
        return false;
    }
    // Checked from the file's metadata, before anything is read into memory. A file of exactly
    // 33554432 bytes is still accepted.
    if (info.st_size > kMaxFileBytes) {
        error = "read " + path + ": " + std::to_string(info.st_size) + " bytes, over the limit of " +
                std::to_string(kMaxFileBytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    content = text.str();
    return true;
}

// With home "/h", "./providers/a.yaml" and "providers/a.yaml" both become "/h/providers/a.yaml".
// Absolute paths stay as they are, and so do relative ones when home is empty.
std::string resolved(const std::string &path, const std::string &home) {
    if (path.empty() || path.front() == '/' || home.empty())
        return path;
    return home + "/" + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

// Matches the catch-all rule in any case and with spaces around the word: " match , Proxy" fits,
// while "MATCHER,x" does not, since a comma or the end must follow. The pattern is static, so it
// is compiled once.
const std::regex &matchRule() {
    static const std::regex pattern(R"(^\s*MATCH\s*(,|$))", std::regex::icase);
    return pattern;
}

// The filters of a group or provider ("filter" and "exclude-filter", each
// regular expressions joined by '`', and "exclude-type", types joined by
// '|'), applied to proxies gathered from providers.
struct Filters {
    std::vector<std::regex> keep, drop;
    std::set<std::string> dropTypes;

    // "HK`SG" under "filter" becomes two patterns, of which one match is enough. A malformed
    // pattern is turned into an error text here, so the exception does not leave the model; the
    // filters gathered up to that point are then incomplete and must not be used.
    static bool compile(const json &def, Filters &out, std::string &error) {
        for (const char *key : {"filter", "exclude-filter"}) {
            std::istringstream parts(textOf(def, key));
            for (std::string part; std::getline(parts, part, '`');) {
                // An empty pattern would match every name, so a stray '`' in "exclude-filter"
                // would drop all proxies.
                if (part.empty())
                    continue;
                try {
                    (std::string(key) == "filter" ? out.keep : out.drop).emplace_back(part);
                } catch (const std::regex_error &e) {
                    error = std::string(key) + " " + part + ": " + e.what();
                    return false;
                }
            }
        }
        std::istringstream types(textOf(def, "exclude-type"));
        for (std::string type; std::getline(types, type, '|');)
            if (!type.empty())
                out.dropTypes.insert(lower(type));
        return true;
    }

    // Exclusions win over "filter": with keep "HK" and drop "x2", "HK 1" is admitted, "HK x2" and
    // "SG 1" are not. The type is the configuration's spelling, such as "ss", not the reported
    // "Shadowsocks".
    bool admits(const std::string &name, const std::string &configType) const {
        if (dropTypes.count(lower(configType)))
            return false;
        for (const std::regex &r : drop)
            if (std::regex_search(name, r))
                return false;
        if (keep.empty())
            return true;
        return std::any_of(keep.begin(), keep.end(), [&](const std::regex &r) { return std::regex_search(name, r); });
    }
};

// Collects the running state step by step. A step that returns false has set `error`, and the
// steps after it must not run. The configuration and home are held by reference, so both must
// outlive the builder.
struct Builder {
    const json &config;
    const std::string &home;
    RunningConfig out;
    std::string error;
    std::map<std::string, std::string> configTypes; // proxy name -> configured type
    // The names each provider brought in, in list order, for groups that take whole providers.
    std::map<std::string, std::vector<std::string>> providerProxies;
    // The names a group may list as members: proxies first, then the groups and built-ins that
    // groups() adds before it resolves any member.
    std::set<std::string> known;

    // Returns false just for an entry without a name or type. The index in the message counts from
    // 0 and is the position in the list as written.
    bool addProxy(const json &def, const std::string &provider, std::size_t index) {
        const std::string name = textOf(def, "name"), type = textOf(def, "type");
        if (name.empty() || type.empty()) {
            error = (provider.empty() ? "proxy " : "proxy provider " + provider + ": proxy ") + std::to_string(index) +
                    ": missing name or type";
            return false;
        }
        // The first proxy of a name keeps its type and provider. A repeat is no error, but it is
        // not added to the later provider's names either.
        if (!known.insert(name).second)
            return true; // a later proxy of the same name is not run
        configTypes[name] = type;
        out.proxies.push_back({name, coreProxyType(type), provider, flagOf(def, "udp"), def});
        if (!provider.empty())
            providerProxies[provider].push_back(name);
        return true;
    }

    // The list under `key`, null when there is none; false (with the error)
    // when the key holds something else.
    bool listAt(const char *key, const json *&list) {
        list = nullptr;
        const auto it = config.find(key);
        if (it == config.end() || it->is_null())
            return true;
        // The comma expression sets the error and returns false in one statement; the steps below
        // use the same form.
        if (!it->is_array())
            return error = std::string(key) + ": not a list", false;
        list = &*it;
        return true;
    }

    bool proxies() {
        const json *list = nullptr;
        // Tells apart the two ways to have no list: an absent key leaves the error empty and the
        // step succeeds, a value of another type has set it and the step fails. This relies on the
        // error being empty on entry, which holds because the first failure ends the build.
        if (!listAt("proxies", list) || !list)
            return error.empty();
        for (std::size_t i = 0; i < list->size(); ++i)
            if (!addProxy((*list)[i], {}, i))
                return false;
        return true;
    }

    // The file a provider names, read as a YAML map (an unreadable or
    // missing file holds nothing, as before its first download).
    json providerFile(const json &def, std::string &path) {
        // Handed back even when the file cannot be read, because the provider entry still shows it
        // and updateTimeOf looks at it.
        path = resolved(textOf(def, "path"), home);
        std::string content, ignored;
        if (path.empty() || !readBounded(path, content, ignored))
            return json::object();
        Loaded loaded = loadConfigText(content);
        return loaded.error.empty() ? loaded.value : json::object();
    }

    // Whatever is neither inline nor file counts as HTTP, a missing type included. Nothing is
    // downloaded for it: its contents come from the file at "path".
    static std::string vehicleOf(const json &def) {
        const std::string type = lower(textOf(def, "type"));
        return type == "inline" ? "Inline" : type == "file" ? "File" : "HTTP";
    }

    // An inline provider is as new as its configuration; one read from a
    // file as its file; one whose file is not there yet was never fetched.
    static std::string updateTimeOf(const std::string &vehicle, const std::string &path) {
        struct stat info {};
        if (vehicle == "Inline")
            return isoTimeNow();
        // A missing file gives time 0, so a provider that was not fetched shows
        // "1970-01-01T00:00:00Z".
        return isoTime(!path.empty() && ::stat(path.c_str(), &info) == 0 ? info.st_mtime : 0);
    }

    // A section that is absent or not a map means no providers, unlike "proxies" and
    // "proxy-groups", where a wrong type is an error.
    bool proxyProviders() {
        const auto section = config.find("proxy-providers");
        if (section == config.end() || !section->is_object())
            return true;
        for (auto it = section->begin(); it != section->end(); ++it) {
            if (!it->is_object())
                continue;
            std::string path;
            // `list` may point into this value, so it has to stay alive until the loop over the
            // proxies is done.
            const json file = vehicleOf(*it) == "Inline" ? json::object() : providerFile(*it, path);
            const json *list = vehicleOf(*it) == "Inline" ? &(*it)["payload"] : nullptr;
            if (!list && file.contains("proxies"))
                list = &file["proxies"];
            Filters filters;
            if (!Filters::compile(*it, filters, error))
                return error = "proxy provider " + it.key() + ": " + error, false;
            long long count = 0;
            if (list && list->is_array())
                for (std::size_t i = 0; i < list->size(); ++i) {
                    const json &def = (*list)[i];
                    // Filtered before addProxy, so a proxy that is left out does not become a
                    // known name and no group can list it.
                    if (!filters.admits(textOf(def, "name"), textOf(def, "type")))
                        continue;
                    if (!addProxy(def, it.key(), i))
                        return false;
                    // Counts admitted entries, including one whose name an earlier proxy already
                    // holds.
                    ++count;
                }
            out.providers.push_back({it.key(), "Proxy", vehicleOf(*it), vehicleOf(*it) == "Inline" ? "" : path, count,
                                     updateTimeOf(vehicleOf(*it), path)});
        }
        return true;
    }

    // Cannot fail the build: a rule file that is missing or too large simply counts 0 rules.
    void ruleProviders() {
        const auto section = config.find("rule-providers");
        if (section == config.end() || !section->is_object())
            return;
        for (auto it = section->begin(); it != section->end(); ++it) {
            if (!it->is_object())
                continue;
            long long count = 0;
            std::string path;
            if (vehicleOf(*it) == "Inline") {
                count = (*it)["payload"].is_array() ? (long long)(*it)["payload"].size() : 0;
            } else {
                path = resolved(textOf(*it, "path"), home);
                std::string content, ignored;
                if (!path.empty() && readBounded(path, content, ignored)) {
                    const Loaded yaml = loadConfigText(content);
                    if (yaml.error.empty() && yaml.value.contains("payload") && yaml.value["payload"].is_array()) {
                        count = (long long)yaml.value["payload"].size();
                    } else {
                        // A file without a YAML "payload" list is counted as plain text, one rule
                        // a line without blanks and comments: "# ads", "a.example", "",
                        // "b.example" make 2.
                        std::istringstream lines(content);
                        for (std::string line; std::getline(lines, line);) {
                            const auto start = line.find_first_not_of(" \t\r");
                            // The npos test must come first, as a blank line has no character to
                            // look at.
                            count += start != std::string::npos && line[start] != '#';
                        }
                    }
                }
            }
            out.providers.push_back(
                {it.key(), "Rule", vehicleOf(*it), path, count, updateTimeOf(vehicleOf(*it), path)});
        }
    }

    // Works in two passes: the first checks each group and records its name, the second resolves
    // members. That way a group can list another that is defined further down.
    bool groups() {
        const json *list = nullptr;
        if (!listAt("proxy-groups", list) || !list)
            return error.empty();
        for (std::size_t i = 0; i < list->size(); ++i) {
            const json &def = (*list)[i];
            const std::string name = textOf(def, "name"), type = coreGroupType(textOf(def, "type"));
            if (name.empty())
                return error = "proxy group " + std::to_string(i) + ": missing name", false;
            if (type.empty())
                return error = "proxy group " + name + ": unsupported group type " + textOf(def, "type"), false;
            known.insert(name);
        }
        for (const auto &builtIn : kBuiltIns)
            known.insert(builtIn[0]);
        for (const json &def : *list) {
            GroupEntry group{
                textOf(def, "name"), coreGroupType(textOf(def, "type")), {}, flagOf(def, "hidden"), textOf(def, "url"),
                textOf(def, "icon")};
            std::set<std::string> taken;
            // Unknown names are dropped without an error, and a repeated name keeps its first
            // place: [A, B, A, X] with X unknown gives [A, B].
            auto take = [&](const std::string &member) {
                if (known.count(member) && taken.insert(member).second)
                    group.members.push_back(member);
            };
            if (def.contains("proxies") && def["proxies"].is_array())
                for (const json &member : def["proxies"])
                    if (member.is_string())
                        take(member.get<std::string>());
            Filters filters;
            if (!Filters::compile(def, filters, error))
                return error = "proxy group " + group.name + ": " + error, false;
            std::vector<std::string> gathered;
            if (flagOf(def, "include-all") || flagOf(def, "include-all-proxies"))
                for (const ProxyEntry &p : out.proxies)
                    if (p.provider.empty())
                        gathered.push_back(p.name);
            // Taking all providers overrides "use". Rule providers are not in out.providers yet,
            // because ruleProviders() runs after this step.
            if (flagOf(def, "include-all") || flagOf(def, "include-all-providers")) {
                for (const ProviderEntry &p : out.providers)
                    for (const std::string &n : providerProxies[p.name])
                        gathered.push_back(n);
            } else if (def.contains("use") && def["use"].is_array()) {
                for (const json &provider : def["use"])
                    if (provider.is_string())
                        for (const std::string &n : providerProxies[provider.get<std::string>()])
                            gathered.push_back(n);
            }
            // The filters apply to everything gathered, the configuration's own proxies under
            // "include-all-proxies" included. Names listed under "proxies" were taken above and
            // skip them.
            for (const std::string &n : gathered)
                if (filters.admits(n, configTypes[n]))
                    take(n);
            // A group is not left without members; one that resolved to nothing gets this
            // built-in.
            if (group.members.empty())
                group.members.push_back("COMPATIBLE");
            out.groups.push_back(std::move(group));
        }
        return true;
    }

    // Unrecognised or absent values are passed over, so the defaults of RunningConfig stay in
    // place. A port counts only as an integer, so one written as text is left out.
    void general() {
        const std::string mode = lower(textOf(config, "mode"));
        if (mode == "global" || mode == "direct")
            out.mode = mode;
        const std::string level = lower(textOf(config, "log-level"));
        if (level == "debug" || level == "info" || level == "warning" || level == "error" || level == "silent")
            out.logLevel = level;
        for (const char *key : {"mixed-port", "port", "socks-port", "redir-port", "tproxy-port"})
            if (config.contains(key) && config[key].is_number_integer())
                out.ports[key] = config[key];
        if (config.contains("dns") && config["dns"].is_object())
            out.dns = config["dns"];
        if (config.contains("rules") && config["rules"].is_array())
            for (const json &rule : config["rules"])
                if (rule.is_string())
                    out.rules.push_back(rule.get<std::string>());
    }
};

} // namespace

// The pointer goes into the `proxies` vector, so it is good until that vector changes or the
// RunningConfig goes away; null means no such name.
const ProxyEntry *RunningConfig::proxy(std::string_view name) const {
    for (const ProxyEntry &p : proxies)
        if (p.name == name)
            return &p;
    return nullptr;
}

const GroupEntry *RunningConfig::group(std::string_view name) const {
    for (const GroupEntry &g : groups)
        if (g.name == name)
            return &g;
    return nullptr;
}

std::string isoTimeNow() { return isoTime(std::time(nullptr)); }

// The lookup ignores case, so "SS" gives "Shadowsocks". An unlisted type keeps its text with a
// capital first letter: "foo" becomes "Foo".
std::string coreProxyType(const std::string &type) {
    static const std::map<std::string, std::string> names = {
        {"direct", "Direct"},    {"reject", "Reject"},       {"ss", "Shadowsocks"},
        {"ssr", "ShadowsocksR"}, {"snell", "Snell"},         {"socks5", "Socks5"},
        {"http", "Http"},        {"vmess", "Vmess"},         {"vless", "Vless"},
        {"trojan", "Trojan"},    {"hysteria", "Hysteria"},   {"hysteria2", "Hysteria2"},
        {"tuic", "Tuic"},        {"wireguard", "WireGuard"}, {"ssh", "Ssh"},
        {"mieru", "Mieru"},      {"anytls", "AnyTLS"},       {"dns", "Dns"}};
    const auto it = names.find(lower(type));
    if (it != names.end())
        return it->second;
    std::string out = type;
    if (!out.empty())
        out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Unlike coreProxyType, an unlisted type gives an empty string, which groups() reports as
// unsupported.
std::string coreGroupType(const std::string &type) {
    static const std::map<std::string, std::string> names = {{"select", "Selector"},
                                                             {"url-test", "URLTest"},
                                                             {"fallback", "Fallback"},
                                                             {"load-balance", "LoadBalance"},
                                                             {"relay", "Relay"}};
    const auto it = names.find(lower(type));
    return it != names.end() ? it->second : std::string();
}

Loaded loadConfigText(std::string_view text) {
    Loaded out;
    try {
        out.value = veltrin::loadPlainYaml(text);
    } catch (const veltrin::YamlException &e) {
        out.error = "yaml: line " + std::to_string(e.line()) + ": " + e.what();
        return out;
    }
    // An empty document is a valid configuration with nothing set, so it becomes an empty map.
    if (out.value.is_null()) {
        out.value = json::object();
    } else if (!out.value.is_object()) {
        const char *kind = out.value.is_array() ? "!!seq" : out.value.is_string() ? "!!str" : "!!int";
        out.error = std::string("yaml: line 1: cannot unmarshal ") + kind + " into config.RawConfig";
        out.value = json();
    }
    return out;
}

Loaded loadConfigFile(const std::string &path) {
    std::string content;
    Loaded out;
    if (!readBounded(path, content, out.error))
        return out;
    return loadConfigText(content);
}

// On failure the result still carries what was built before the failing step, so it is meaningful
// only when the error is empty.
Modelled runningConfigOf(const json &config, const std::string &home) {
    Builder b{config, home, {}, {}, {}, {}, {}};
    // The && chain stops at the first failing step, which keeps that step's error as the one
    // reported.
    if (b.proxies() && b.proxyProviders() && b.groups()) {
        b.ruleProviders();
        b.general();
        // Added after groups() has run: these have no provider, so "include-all" would otherwise
        // gather them into groups as if the configuration had listed them.
        for (const auto &builtIn : kBuiltIns)
            if (!b.out.proxy(builtIn[0]))
                b.out.proxies.push_back(
                    {builtIn[0], builtIn[1], {}, true, {{"name", builtIn[0]}, {"type", lower(builtIn[1])}}});
        std::sort(b.out.providers.begin(), b.out.providers.end(),
                  [](const ProviderEntry &a, const ProviderEntry &z) { return a.name < z.name; });
    }
    return {std::move(b.out), std::move(b.error)};
}

// Overlay keys replace the profile's value whole, with no merging inside a map; "rules" is the
// exception, where the overlay's list goes in front. Profile rules [A, "MATCH,Proxy"], overlay
// rules [B] and target "Auto" give [B, A, "MATCH,Auto"].
json layered(json profile, const json &overlay, const std::string &matchTarget) {
    json rules = profile.contains("rules") && profile["rules"].is_array() ? profile["rules"] : json::array();
    // Done before the lists are joined, so a MATCH rule from the overlay keeps its own target.
    if (!matchTarget.empty())
        for (json &rule : rules)
            if (rule.is_string() && std::regex_search(rule.get<std::string>(), matchRule()))
                rule = "MATCH," + matchTarget;
    if (overlay.is_object())
        for (auto it = overlay.begin(); it != overlay.end(); ++it) {
            if (it.key() == "rules" && it->is_array()) {
                json joined = *it;
                for (const json &rule : rules)
                    joined.push_back(rule);
                rules = std::move(joined);
            } else {
                profile[it.key()] = *it;
            }
        }
    // A profile without rules does not gain an empty list when the overlay brings none; a "rules"
    // value that is not a list is replaced by one.
    if (!rules.empty() || profile.contains("rules"))
        profile["rules"] = std::move(rules);
    return profile;
}

// The digest is taken over the text, not the parsed profile, so a changed comment or space changes
// it too. `profile` should therefore be the value parsed from that same text.
json profileBaseOf(const json &profile, std::string_view text) {
    json general = json::object();
    json present = json::array();
    for (auto it = profile.begin(); it != profile.end(); ++it) {
        present.push_back(it.key());
        // The keys inside "tun" are listed as well, so "tun: {enable: true}" adds both "tun" and
        // "tun.enable".
        if (it.key() == "tun" && it->is_object())
            for (auto tun = it->begin(); tun != it->end(); ++tun)
                present.push_back("tun." + tun.key());
        if (it.key() != "proxies" && it.key() != "proxy-groups" && it.key() != "rules")
            general[it.key()] = *it;
    }
    std::uint64_t hash = 1469598103934665603ULL; // FNV-1a
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ULL;
    // Sixteen hex digits, padded with zeros, and the terminating null.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", (unsigned long long)hash);
    json matches = json::array();
    auto countOf = [&](const char *key) {
        return profile.contains(key) && profile[key].is_array() ? (long long)profile[key].size() : 0LL;
    };
    // A count above 0 proves that "rules" exists and is a list, which the lookup on the const
    // profile needs.
    if (countOf("rules") > 0)
        for (const json &rule : profile["rules"])
            if (rule.is_string() && std::regex_search(rule.get<std::string>(), matchRule()))
                matches.push_back(rule);
    return {{"config", general},
            {"digest", digest},
            {"match-rules", matches},
            {"proxies", countOf("proxies")},
            {"proxy-groups", countOf("proxy-groups")},
            {"rules", countOf("rules")},
            {"present", present},
            {"global-override", false}};
}

// The result holds the same six keys whatever the profile has, with an empty list or map for what
// is absent or of the wrong type. Groups are copied as written, while proxies are cut down to name
// and reported type, and those without a name are left out.
json outboundsOf(const json &profile) {
    json out = {{"proxy-groups", json::array()}, {"rules", json::array()}, {"proxies", json::array()}};
    if (profile.contains("proxy-groups") && profile["proxy-groups"].is_array())
        out["proxy-groups"] = profile["proxy-groups"];
    if (profile.contains("rules") && profile["rules"].is_array())
        for (const json &rule : profile["rules"])
            if (rule.is_string())
                out["rules"].push_back(rule);
    if (profile.contains("proxies") && profile["proxies"].is_array())
        for (const json &p : profile["proxies"])
            if (!textOf(p, "name").empty())
                out["proxies"].push_back({{"name", textOf(p, "name")}, {"type", coreProxyType(textOf(p, "type"))}});
    for (const char *key : {"proxy-providers", "rule-providers", "sub-rules"})
        out[key] = profile.contains(key) && profile[key].is_object() ? profile[key] : json::object();
    return out;
}

// The view points at a string literal, so it stays valid for the whole run. Built as it stands,
// the inline rule provider counts 12 rules, and the subscription counts 0 proxies until its file
// exists below home.
std::string_view defaultConfigText() {
    return "mixed-port: 7890\n"
           "mode: rule\n"
           "log-level: info\n"
           "proxies:\n"
           "  - {name: DIRECT-A, type: direct}\n"
           "  - {name: DIRECT-B, type: direct}\n"
           "proxy-groups:\n"
           "  - {name: Proxy, type: select, proxies: [DIRECT-A, DIRECT-B]}\n"
           "  - {name: Auto, type: url-test, proxies: [DIRECT-A, DIRECT-B], url: "
           "'https://www.gstatic.com/generate_204'}\n"
           "proxy-providers:\n"
           "  subscription: {type: http, url: 'https://sub.example.test/nodes.yaml', path: "
           "./providers/subscription.yaml}\n"
           "rule-providers:\n"
           "  rules-ads:\n"
           "    type: inline\n"
           "    behavior: domain\n"
           "    payload: [ads.example.test, track.example.test, pixel.example.test, ad1.example.net, ad2.example.net,\n"
           "              ad3.example.net, banner.example.org, popup.example.org, metrics.example.org,\n"
           "              beacon.example.com, promo.example.com, spy.example.com]\n"
           "rules:\n"
           "  - RULE-SET,rules-ads,REJECT\n"
           "  - DOMAIN-SUFFIX,direct.example.test,DIRECT\n"
           "  - MATCH,Proxy\n";
}

} // namespace standin

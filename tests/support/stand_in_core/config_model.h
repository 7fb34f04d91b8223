#pragma once

// The running configuration as the stand-in core keeps it: read from the
// YAML the application names (bounded in size; the YAML reader bounds depth
// and node count), and reduced to what the core reports about it: proxies
// (the configuration's own, then each proxy provider's, then the built-in
// outbounds), groups with their resolved members, providers, rules, mode,
// log level, ports and DNS.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace standin {

using json = nlohmann::ordered_json;

struct ProxyEntry {
    std::string name;
    std::string type;     // as the core names it: "Shadowsocks", "Direct", ...
    std::string provider; // the proxy provider it came from, empty for others
    bool udp = false;
    json definition; // as configured
};

struct GroupEntry {
    std::string name;
    std::string type;                 // "Selector", "URLTest", "Fallback", "LoadBalance", "Relay"
    std::vector<std::string> members; // after "use" and the filters; never empty
    bool hidden = false;
    std::string testUrl;
    std::string icon;
};

struct ProviderEntry {
    std::string name;
    std::string type;    // "Proxy" or "Rule"
    std::string vehicle; // "HTTP", "File" or "Inline"
    std::string path;    // empty for an inline provider
    long long count = 0;
    std::string updateAt; // ISO-8601: its file's time (the epoch without one); inline: when read
};

struct RunningConfig {
    std::vector<ProxyEntry> proxies;
    std::vector<GroupEntry> groups;
    std::vector<ProviderEntry> providers; // by name
    std::vector<std::string> rules;
    std::string mode = "rule";
    std::string logLevel = "info";
    json ports = json::object(); // the port keys the configuration sets
    json dns = json::object();

    const ProxyEntry *proxy(std::string_view name) const;
    const GroupEntry *group(std::string_view name) const;
};

// A configuration map read from a file or a text, or the error text the core
// answers for one it cannot read (missing, too large, not YAML, not a map).
struct Loaded {
    json value;
    std::string error;
};
Loaded loadConfigFile(const std::string &path);
Loaded loadConfigText(std::string_view text);

// The model of a configuration map, or the error text for one whose
// proxies, groups or filters the core would refuse. Relative provider paths
// are taken from `home`.
struct Modelled {
    RunningConfig config;
    std::string error;
};
Modelled runningConfigOf(const json &config, const std::string &home);

// A profile's map with the overlay the application built over its base laid
// over it: the overlay's keys replace the profile's, except that its rules
// come before the profile's; a match target retargets the profile's MATCH
// rules.
json layered(json profile, const json &overlay, const std::string &matchTarget);

// What getProfileBase answers for a profile's map read from `text`: the
// general part (no proxies, groups or rules, which the core keeps), a digest
// of the text, the MATCH rules, the counts and the keys the text sets.
json profileBaseOf(const json &profile, std::string_view text);
// What getProfileOutbounds answers: the groups, rules, proxies (name and
// type) and the provider and sub-rule maps.
json outboundsOf(const json &profile);

// The configuration the core runs before the application gives it one.
std::string_view defaultConfigText();

// The core's name of a configured proxy or group type ("ss" is
// "Shadowsocks", "url-test" is "URLTest"); empty for an unknown group type.
std::string coreProxyType(const std::string &type);
std::string coreGroupType(const std::string &type);

// Now (or a file's modification time) as ISO-8601 in UTC.
std::string isoTimeNow();

} // namespace standin

/*
 * Builds one JSON object in memory, fixed general and DNS keys first, then three arrays filled by
 * counting loops. Each varying value comes from the loop index, so equal arguments give equal
 * output, and keys keep their insertion order. A count of zero or less adds no generated entries
 * to its array.
 */
#pragma once

// A synthetic proxy-core configuration of a given size, shaped like the
// profiles users run (general keys, DNS, proxies, groups, rules), with some
// texts that need quoting and escapes. Shared by the tests and the benchmark.

#include <nlohmann/json.hpp>

#include <string>

namespace veltrin::test {

inline nlohmann::ordered_json generatedProfile(int proxies, int groups, int rules) {
    using Json = nlohmann::ordered_json;
    static const char *const kTypes[] = {"ss", "vmess", "trojan", "vless", "hysteria2"};
    static const char *const kRuleTypes[] = {"DOMAIN-SUFFIX", "DOMAIN", "DOMAIN-KEYWORD", "IP-CIDR", "GEOIP"};
    Json config = Json::object();
    config["mixed-port"] = 7890;
    config["allow-lan"] = false;
    config["mode"] = "rule";
    config["log-level"] = "info";
    config["ipv6"] = true;
    config["external-controller"] = "127.0.0.1:9090";
    config["dns"] = {{"enable", true},
                     {"listen", "0.0.0.0:1053"},
                     {"enhanced-mode", "fake-ip"},
                     {"fake-ip-range", "198.18.0.1/16"},
                     {"nameserver", {"https://dns.example/dns-query", "tls://1.1.1.1:853"}},
                     {"nameserver-policy", {{"geosite:cn", "223.5.5.5"}, {"+.example.org", "8.8.8.8"}}}};
    // ordered_json keeps an object's members in a vector, so adding a key to `config` can
    // invalidate this reference; finish with `list` before the next section is inserted.
    Json &list = config["proxies"] = Json::array();
    for (int i = 0; i < proxies; ++i) {
        Json p = Json::object();
        p["name"] =
            "Node " + std::to_string(i) + " \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 | x" + std::to_string(i % 7 + 1) + ".5";
        p["type"] = kTypes[i % 5];
        p["server"] = "s" + std::to_string(i) + ".example.net";
        // Stays within 10000 to 59999, a valid port for any index; proxy 50000 starts again at
        // 10000.
        p["port"] = 10000 + i % 50000;
        p["cipher"] = "aes-256-gcm";
        // The quote and backslash make a writer escape this value.
        p["password"] = "p\"w\\" + std::to_string(i * 7919);
        p["udp"] = i % 2 == 0;
        if (i % 3 == 0)
            p["ws-opts"] = {{"path", "/ws?ed=2048"}, {"headers", {{"Host", "cdn.example.com"}}}};
        list.push_back(std::move(p));
    }
    Json &groupList = config["proxy-groups"] = Json::array();
    for (int g = 0; g < groups; ++g) {
        Json members = Json::array();
        // Each group takes 30 consecutive indexes starting at g * 37, wrapping at the proxy count:
        // with 100 proxies, group 2 runs from 74 to 99, then 0 to 3. The fallback to 1 avoids a
        // modulo by zero.
        for (int m = 0; m < 30; ++m)
            members.push_back("Node " + std::to_string((g * 37 + m) % (proxies > 0 ? proxies : 1)));
        groupList.push_back({{"name", "Group " + std::to_string(g)},
                             {"type", g % 2 ? "url-test" : "select"},
                             {"proxies", std::move(members)},
                             {"url", "https://www.gstatic.com/generate_204"},
                             {"interval", 300},
                             {"tolerance", 50.5}});
    }
    Json &ruleList = config["rules"] = Json::array();
    for (int r = 0; r < rules; ++r)
        ruleList.push_back(std::string(kRuleTypes[r % 5]) + ",h" + std::to_string(r) + ".example.com,G" +
                           std::to_string(r % (groups > 0 ? groups : 1)));
    // Rules are tried in order and MATCH accepts everything, so it must stay last; the array holds
    // `rules` + 1 entries.
    ruleList.push_back("MATCH,Group 0");
    return config;
}

} // namespace veltrin::test

/*
 * Answers JSON method calls from the arguments, the files they name and the scenario, so that a
 * test sees the same answer on repeated runs. answerMore compares the method name branch by
 * branch, writes into the answer and reports whether it knew the method. Its branches lean on
 * small helpers that turn a wrong type or a failed read into empty text or nullopt, which the
 * branch then words as an error or an empty entry. recordCall, validationOf and declaredBaseOf
 * work apart from it, on the environment or a file.
 */
#include "method_answers.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace standin {

namespace {

json errorOf(const std::string &code, const std::string &message) {
    return {{"code", code}, {"message", message}, {"details", json()}};
}

std::optional<std::string> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string missingFile(const std::string &path) { return "open " + path + ": no such file or directory"; }

// Absent members, non-strings and non-objects give empty text, so callers cannot tell them from an
// empty value. contains must run before the const operator[], which is undefined for an absent
// key.
std::string text(const json &object, const char *key) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return object[key].get<std::string>();
}

// "<type>://[userinfo@]<server>:<port>#<name>" as a proxy definition.
std::optional<json> proxyOfLink(const std::string &link) {
    const auto scheme = link.find("://");
    const auto hash = link.find('#');
    if (scheme == std::string::npos || scheme == 0 || hash == std::string::npos || hash + 1 >= link.size())
        return std::nullopt;
    std::string address = link.substr(scheme + 3, hash - scheme - 3);
    if (const auto at = address.rfind('@'); at != std::string::npos)
        address = address.substr(at + 1);
    const auto colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return std::nullopt;
    const int port = std::atoi(address.substr(colon + 1).c_str());
    if (port <= 0)
        return std::nullopt;
    return json{{"name", link.substr(hash + 1)},
                {"type", link.substr(0, scheme)},
                {"server", address.substr(0, colon)},
                {"port", port}};
}

std::optional<std::string> linkOfProxy(const json &proxy) {
    const std::string name = text(proxy, "name"), type = text(proxy, "type"), server = text(proxy, "server");
    // The port has to be a JSON integer: the text "443" yields no link.
    if (name.empty() || type.empty() || server.empty() || !proxy.contains("port") || !proxy["port"].is_number_integer())
        return std::nullopt;
    return type + "://" + server + ":" + std::to_string(proxy["port"].get<int>()) + "#" + name;
}

// outboundIp and serviceCheck write the same two numbers by hand, so change them together to keep
// those answers in step with watchRoute and checkRoutes.
json routeSnapshot() { return {{"core-epoch", 1}, {"route-version", 3}}; }

const std::string kAgeKey = "AGE-SECRET-KEY-1STANDIN";

} // namespace

void recordCall(const json &frame) {
    const char *path = std::getenv("VELTRIN_STAND_IN_CALL_LOG");
    if (!path || !*path)
        return;
    // Opened per call in append mode and closed on return, which flushes the new line and keeps
    // the earlier ones.
    std::ofstream out(path, std::ios::app);
    out << json{{"method", frame.value("method", std::string())},
                {"arguments", frame.contains("arguments") ? frame["arguments"] : json()}}
               .dump()
        << '\n';
}

std::optional<json> declaredBaseOf(const std::string &path) {
    const std::optional<std::string> content = readFile(path);
    static const std::string marker = "# stand-in base: ";
    if (!content || content->compare(0, marker.size(), marker) != 0)
        return std::nullopt;
    // With the 17-character marker and a line break at index 40, 23 characters are taken. Without
    // a line break find gives npos; the length then exceeds what is left and substr stops at the
    // end.
    const std::string line = content->substr(marker.size(), content->find('\n') - marker.size());
    // The false turns exceptions off: broken JSON comes back as a discarded value, which fails the
    // object check.
    json base = json::parse(line, nullptr, false);
    if (!base.is_object())
        return std::nullopt;
    return base;
}

std::string validationOf(const std::string &path) {
    const std::optional<std::string> content = readFile(path);
    if (!content)
        return missingFile(path);
    std::istringstream lines(*content);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const auto start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        // The first colon decides, and it must end the line or be followed by a space: "mode:
        // rule" passes, "mode:rule" does not. Both outcomes return, so later lines are not looked
        // at.
        const auto colon = line.find(':', start);
        if (colon != std::string::npos && (colon + 1 == line.size() || line[colon + 1] == ' '))
            return "";
        return "yaml: line " + std::to_string(number) + ": cannot unmarshal !!str into config.RawConfig";
    }
    return "";
}

bool answerMore(const std::string &method, const json &args, const json &scenario, json &answer) {
    // Creates the member as null, which stays when no branch sets it, also for an unknown method.
    // ordered_json keeps its members in a vector, so adding "error" through fail may move them: do
    // not use this reference after fail.
    json &result = answer["result"];
    auto fail = [&](const std::string &code, const std::string &message) { answer["error"] = errorOf(code, message); };

    if (method == "forceGc" || method == "resetConnections" || method == "clearDnsCache" || method == "startListener" ||
        method == "stopListener") {
        result = true;
    } else if (method == "getTunFailed") {
        result = false;
    } else if (method == "resetTraffic" || method == "stopLog" || method == "setHostActive") {
        result = json();
    } else if (method == "decryptConfig") {
        // The file is tried before the key, so a missing file with a wrong key reports the file.
        // The decrypted text is fixed, not read from the file.
        const std::string path = text(args, "path");
        if (!readFile(path))
            fail("decrypt_failed", missingFile(path));
        else if (text(args, "age-secret-key") != kAgeKey)
            fail("decrypt_failed", "no identity matched any of the recipients");
        else
            result = "mixed-port: 7890\nmode: rule\n";
    } else if (method == "validateProxies" || method == "validateFilters" || method == "encodeShareLinks" ||
               method == "decodeShareLinks") {
        // The comma runs fail and then returns true: the method is known, though its arguments are
        // refused.
        if (!args.is_array())
            return fail("bad_arguments", method + " takes a list"), true;
        // These four methods push one entry per item, failures included, so results match items by
        // index.
        result = json::array();
        for (std::size_t i = 0; i < args.size(); ++i) {
            const json &item = args[i];
            if (method == "validateProxies") {
                result.push_back(text(item, "name").empty() || text(item, "type").empty()
                                     ? "proxy " + std::to_string(i) + ": name and type are required"
                                     : "");
            } else if (method == "validateFilters") {
                const std::string filter = item.is_string() ? item.get<std::string>() : "";
                int depth = 0;
                // Each ( adds one and each ) takes one away, and a sum other than zero gives the
                // message: "(HK|SG" ends at 1 and is refused.
                for (char c : filter)
                    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
                result.push_back(depth == 0 ? "" : "error parsing regexp: missing closing ): `" + filter + "`");
            } else if (method == "encodeShareLinks") {
                const std::optional<std::string> link = linkOfProxy(item);
                result.push_back(link ? json(*link) : json());
            } else {
                const std::optional<json> proxy =
                    item.is_string() ? proxyOfLink(item.get<std::string>()) : std::nullopt;
                result.push_back(proxy ? json::array({*proxy}) : json::array());
            }
        }
    } else if (method == "convertProxies") {
        const std::string path = args.is_string() ? args.get<std::string>() : "";
        const std::optional<std::string> content = readFile(path);
        if (!content)
            return fail("convert_failed", missingFile(path)), true;
        result = json::array();
        std::istringstream lines(*content);
        std::string line;
        // Unlike in decodeShareLinks, a line that is no link leaves no entry, so indexes do not
        // follow line numbers.
        while (std::getline(lines, line))
            if (std::optional<json> proxy = proxyOfLink(line))
                result.push_back(*proxy);
    } else if (method == "dumpRuleSet") {
        const std::string path = args.is_string() ? args.get<std::string>() : "";
        const std::optional<std::string> content = readFile(path);
        if (!content)
            return fail("rule_set_missing", missingFile(path)), true;
        result = "# " + std::to_string(content->size()) + " bytes\n" + *content;
    } else if (method == "compileRuleSet") {
        const std::string url = text(args, "url");
        auto endsWith = [&](const std::string &suffix) {
            // The size test comes first because the unsigned subtraction would wrap for a url
            // shorter than the suffix. The suffix must end the url, so "a.mrs?x=1" is unsupported.
            return url.size() >= suffix.size() && url.compare(url.size() - suffix.size(), suffix.size(), suffix) == 0;
        };
        if (text(args, "name").empty())
            fail("compile_failed", "rule set name is required");
        else if (endsWith(".mrs"))
            result = {{"behavior", "domain"}, {"format", "mrs"}};
        else if (endsWith(".txt"))
            result = {{"behavior", "ipcidr"}, {"format", "text"}};
        else if (endsWith(".yaml"))
            result = {{"behavior", "classical"}, {"format", "yaml"}};
        else
            fail("compile_failed", "unsupported rule set " + url);
    } else if (method == "getTotalTraffic") {
        const bool onlyProxy = args.is_boolean() && args.get<bool>();
        result = onlyProxy ? json{{"up", 1000}, {"down", 3000}} : json{{"up", 5000}, {"down", 9000}};
    } else if (method == "outboundIp") {
        const json urls = args.is_object() && args.contains("urls") ? args["urls"] : json::array();
        const std::string proxy = text(args, "proxy-name");
        if (!urls.is_array() || urls.empty() || !urls[0].is_string()) {
            result = {{"error", "no source answered"}};
        } else {
            // Only the first url is used. The hit's exit is DIRECT-A, the value checkRoutes looks
            // for, so these hits handed back as a route count as held.
            result = {{"url", urls[0]},
                      {"body", R"({"query":"203.0.113.7","countryCode":"NL"})"},
                      {"delay", 87},
                      {"chains", {proxy.empty() ? "DIRECT-A" : proxy}},
                      {"core-epoch", 1},
                      {"route-version", 3},
                      {"hits", {{{"host", "ip.example.test"}, {"proxy", "Proxy"}, {"exit", "DIRECT-A"}}}},
                      {"node-hits", json::array()}};
        }
    } else if (method == "serviceCheck") {
        const json names = args.is_object() && args.contains("names") ? args["names"] : json::array();
        const std::string proxy = text(args, "proxy-name");
        result = json::array();
        // Counts answered names only: ["a", 5, "b"] gives two results, with delays 100 and 110.
        int i = 0;
        for (const json &name : names) {
            if (!name.is_string())
                continue;
            const std::string n = name.get<std::string>();
            result.push_back({{"name", n},
                              {"status", n == "netflix" ? "originals-only" : "available"},
                              {"region", n == "netflix" ? "" : "NL"},
                              {"delay", 100 + 10 * i++},
                              {"chains", {proxy.empty() ? "DIRECT-A" : proxy, "Proxy"}},
                              {"checked-at", 1700000000000LL},
                              {"core-epoch", 1},
                              {"route-version", 3},
                              {"hits", {{{"host", n + ".example.test"}, {"proxy", "Proxy"}, {"exit", "DIRECT-A"}}}}});
        }
    } else if (method == "getConnectionCount") {
        result = scenario.value("connections", 3);
    } else if (method == "closeConnection") {
        result = args.is_string() && args.get<std::string>().rfind("c0ffee00-", 0) == 0;
    } else if (method == "updateGeoData") {
        const std::string name = args.is_string() ? args.get<std::string>() : "";
        result = name == "MMDB" || name == "ASN" || name == "GEOIP" || name == "GEOSITE"
                     ? ""
                     : "unknown geodata resource " + name;
    } else if (method == "getMemoryStats") {
        result = {{"rss", 52428800},
                  {"heapInuse", 20971520},
                  {"heapIdle", 4194304},
                  {"stackInuse", 1048576},
                  {"runtimeOther", 2097152}};
    } else if (method == "clearEffect") {
        result = args.is_number_integer() ? "" : "clearEffect takes a profile id";
    } else if (method == "watchRoute") {
        result = routeSnapshot();
    } else if (method == "checkRoutes") {
        const json routes = args.is_object() && args.contains("routes") ? args["routes"] : json::array();
        result = routeSnapshot();
        result["held"] = json::array();
        // A route holds while every hit of it still leaves through DIRECT-A.
        for (const json &route : routes) {
            // An empty route, or one that is not a list, is not held. A malformed hit reads as
            // empty text and fails the comparison too.
            bool held = route.is_array() && !route.empty();
            for (const json &hit : route)
                held = held && text(hit, "exit") == "DIRECT-A";
            result["held"].push_back(held);
        }
    } else {
        return false;
    }
    return true;
}

} // namespace standin

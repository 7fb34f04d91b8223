#pragma once

// What the stand-in core answers from the configuration it runs: the calls
// that set or update it, the proxies and groups with each group's pick,
// delay tests, providers, and where a connection to a host would go.

#include "config_model.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace standin {

// Where a connection goes: the chain as the core reports it (the proxy
// first, then each group it passed through) and the rule that matched.
struct Route {
    json chains = json::array();
    std::string rule;
    std::string rulePayload;
};

// How an answer goes out: handled here or not, how long after now, and
// the events pushed just before it.
struct Reply {
    bool handled = false;
    int afterMs = 0;
    json events;
};

class RunningCore {
public:
    using Clock = std::chrono::steady_clock;

    RunningCore();

    void setHome(const std::string &home) { home_ = home; }

    // Fills answer["result"] (or answer["error"]) for the methods answered
    // from the configuration.
    Reply answer(const std::string &method, const json &args, json &answer);

    const RunningConfig &config() const { return config_; }
    const std::string &mode() const { return mode_; }
    const std::string &logLevel() const { return logLevel_; }

    // A plausible host for the i-th connection, request or query: the
    // configuration's own domain rules first, then common sites.
    std::string hostFor(long long i) const;
    Route routeOf(const std::string &host) const;
    // The proxy a group's picks lead to (a proxy's own name for a proxy).
    std::string resolve(const std::string &name) const;

private:
    std::string apply(const json &config);
    void pickDefaults(const json &selected);
    const json &proxiesAnswer();
    void changed();
    json changeProxy(const std::string &group, const std::string &proxy);
    int delaySpacing();

    std::string home_;
    RunningConfig config_;
    GroupEntry global_;
    std::map<std::string, std::string> now_;   // group -> current pick
    std::map<std::string, std::string> fixed_; // automatic group -> pinned pick
    std::string mode_;
    std::string logLevel_;
    json proxiesAnswer_;
    bool proxiesFresh_ = false;
    std::vector<std::string> hosts_;
    mutable std::map<std::string, Route> routes_;
    Clock::time_point nextDelay_{};
};

} // namespace standin

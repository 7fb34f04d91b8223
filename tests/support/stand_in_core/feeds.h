#pragma once

// What the stand-in core reports about traffic that follows its running
// configuration (no traffic flows): connections, and the log lines,
// requests and DNS queries it pushes unasked at the rates the scenario file
// sets ("logRate", "requestRate", "dnsRate": events a second, up to 1,000).

#include "running_core.h"

#include <chrono>
#include <optional>

namespace standin {

// The i-th connection (its id starts with `idPrefix`, eight hex digits), to
// a host the configuration's rules route, along the chain they pick.
json connectionOf(const RunningCore &core, long long i, const char *idPrefix = "c0ffee00");
json dnsQueryOf(const RunningCore &core, long long i);
// A log event at `level`, or null when the core's log level hides it.
json logEventOf(const std::string &coreLevel, const std::string &level, const std::string &payload);

class Feeds {
public:
    using Clock = std::chrono::steady_clock;

    explicit Feeds(const json &scenario);

    void startLog(Clock::time_point now);
    void stopLog() { log_.on = false; }
    // Requests and DNS queries flow once the core is initialised.
    void startTraffic(Clock::time_point now);

    // The events due by `now` (an empty list when none).
    json due(Clock::time_point now, const RunningCore &core);
    // When the next events fall due; none while no feed runs.
    std::optional<Clock::time_point> next() const;

private:
    struct Feed {
        double rate = 0;
        bool on = false;
        Clock::time_point since{};
        long long sent = 0;
        long long count(Clock::time_point now);
    };
    Feed log_, requests_, dns_;
    Clock::time_point lastTick_{};
};

} // namespace standin

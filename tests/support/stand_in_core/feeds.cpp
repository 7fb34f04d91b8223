/*
 * Generates synthetic traffic reports as a function of an event index and the running
 * configuration, so the same index yields the same host, route and counters, and only wall-clock
 * stamps differ. The builders turn one index into a connection, DNS query or log event; Feeds
 * decides how many indices are due. A feed emits nothing until it is started with a rate above
 * zero. The caller's loop sleeps until next() and then calls due(), which takes each feed's count
 * from elapsed time and builds one batch.
 */
#include "feeds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace standin {

namespace {

// Feeds push their due events in batches this far apart.
constexpr std::chrono::milliseconds kTick{10};
// With batches 10 ms apart, a feed at this cap adds about 10 events to each.
constexpr double kMaxRate = 1000;

// Position in order of severity, compared by logEventOf. An unknown name ranks as "info", so a
// core with an unrecognised level still hides debug lines.
int levelRank(const std::string &level) {
    static const char *const order[] = {"debug", "info", "warning", "error", "silent"};
    for (int i = 0; i < 5; ++i)
        if (level == order[i])
            return i;
    return 1;
}

// Now in UTC as ISO-8601 with milliseconds.
std::string isoNowMillis() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the part below a second is kept, padded to three digits: a remainder of 5 prints as
    // ".005Z".
    const long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char out[48];
    std::snprintf(out, sizeof out, "%s.%03lldZ", text, millis);
    return out;
}

// The last octet cycles through 1 to 250, so it stays valid for any non-negative index: 249 gives
// 250, and 250 wraps to 1.
std::string addressOf(long long i) { return "93.184.216." + std::to_string(i % 250 + 1); }

double rateOf(const json &scenario, const char *key) {
    // The key must be known to exist before it is indexed, because operator[] on a const json
    // requires it. A missing or non-numeric rate becomes 0, which leaves the feed silent.
    const double rate =
        scenario.is_object() && scenario.contains(key) && scenario[key].is_number() ? scenario[key].get<double>() : 0.0;
    return std::clamp(rate, 0.0, kMaxRate);
}

} // namespace

// The prefix keeps id ranges apart: the same index under two prefixes gives two distinct ids.
json connectionOf(const RunningCore &core, long long i, const char *idPrefix) {
    char uuid[64];
    std::snprintf(uuid, sizeof uuid, "%s-0000-4000-8000-%012lld", idPrefix, i);
    const std::string host = core.hostFor(i);
    const Route route = core.routeOf(host);
    static const char *const processes[] = {"browser", "mail", "updater", "chat"};
    const char *process = processes[i % 4];
    json metadata = {{"network", i % 5 == 4 ? "udp" : "tcp"},
                     {"type", "HTTPS"},
                     {"sourceIP", "127.0.0.1"},
                     {"destinationIP", addressOf(i)},
                     {"sourcePort", std::to_string(40000 + i % 20000)},
                     {"destinationPort", "443"},
                     {"host", host},
                     {"dnsMode", "normal"},
                     {"process", process},
                     {"processPath", std::string("/usr/bin/") + process},
                     {"specialProxy", ""}};
    return {{"id", uuid},
            {"metadata", metadata},
            {"upload", 1024 * i},
            {"download", 4096 * i},
            {"start", "2024-01-01T00:00:00.000000000Z"},
            {"chains", route.chains},
            {"rule", route.rule},
            {"rulePayload", route.rulePayload}};
}

json dnsQueryOf(const RunningCore &core, long long i) {
    const RunningConfig &config = core.config();
    std::string upstream = "system";
    // Only the first nameserver is looked at; if it is not a string, "system" stays even when
    // later entries are.
    if (config.dns.contains("nameserver") && config.dns["nameserver"].is_array() && !config.dns["nameserver"].empty() &&
        config.dns["nameserver"][0].is_string())
        upstream = config.dns["nameserver"][0].get<std::string>();
    const bool fakeIp = config.dns.value("enhanced-mode", std::string()) == "fake-ip";
    const bool missing = i % 20 == 19;
    const bool ipv6 = i % 3 == 2;
    json answers = json::array();
    // IPv6 is tested before fake-ip, so AAAA queries get the same kind of answer in either mode. A
    // missing name has no answers: index 59 is an AAAA query with NXDOMAIN and an empty list.
    if (!missing)
        answers.push_back(ipv6     ? "2606:2800:220:1::" + std::to_string(i % 200 + 1)
                          : fakeIp ? "198.18.0." + std::to_string(i % 250 + 1)
                                   : addressOf(i));
    static const char *const initiators[] = {"app", "rule", "proxy", "direct"};
    // Cached queries report no delay: index 5 is cached with delay 0, while index 6 is not and
    // reports 14.
    return {{"domain", missing ? "missing-" + std::to_string(i) + ".example.invalid" : core.hostFor(i)},
            {"type", ipv6 ? "AAAA" : "A"},
            {"initiator", initiators[i % 4]},
            {"upstream", upstream},
            {"cached", i % 4 == 1},
            {"answers", answers},
            {"rcode", missing ? "NXDOMAIN" : "NOERROR"},
            {"error", ""},
            {"delay", i % 4 == 1 ? 0 : 8 + i % 60},
            {"time", isoNowMillis()}};
}

json logEventOf(const std::string &coreLevel, const std::string &level, const std::string &payload) {
    // "silent" needs its own test, since an event of that same level would pass the rank
    // comparison.
    if (coreLevel == "silent" || levelRank(level) < levelRank(coreLevel))
        return json();
    return {{"type", "log"}, {"data", {{"LogLevel", level}, {"Payload", payload}, {"dateTime", isoNowMillis()}}}};
}

Feeds::Feeds(const json &scenario) {
    log_.rate = rateOf(scenario, "logRate");
    requests_.rate = rateOf(scenario, "requestRate");
    dns_.rate = rateOf(scenario, "dnsRate");
}

// Works from the total owed since the start rather than from the last call, so fractions are not
// lost: at 30 a second, 10 ms owes 0.3 and gives 0, and 40 ms owes 1.2 and gives 1.
long long Feeds::Feed::count(Clock::time_point now) {
    if (!on || rate <= 0)
        return 0;
    const double seconds = std::chrono::duration<double>(now - since).count();
    const long long total = (long long)std::floor(rate * seconds);
    // Never negative, so `sent` cannot go back and repeat an index.
    const long long out = std::max(0LL, total - sent);
    sent += out;
    return out;
}

// A repeated start changes nothing. After a stop, the clock and index begin again, so the pause
// causes no burst of lines.
void Feeds::startLog(Clock::time_point now) {
    if (!log_.on)
        log_ = Feed{log_.rate, true, now, 0};
}

void Feeds::startTraffic(Clock::time_point now) {
    for (Feed *feed : {&requests_, &dns_})
        if (!feed->on)
            *feed = Feed{feed->rate, true, now, 0};
}

std::optional<Feeds::Clock::time_point> Feeds::next() const {
    const bool running =
        (log_.on && log_.rate > 0) || (requests_.on && requests_.rate > 0) || (dns_.on && dns_.rate > 0);
    if (!running)
        return std::nullopt;
    // May already lie in the past, so the caller has to treat that as due now. At low rates a
    // wake-up can find no events.
    return lastTick_ + kTick;
}

json Feeds::due(Clock::time_point now, const RunningCore &core) {
    json events = json::array();
    if (now < lastTick_ + kTick)
        return events;
    // Moves even when no event results, otherwise next() would stay in the past and the caller
    // would spin. A late call makes one larger batch, as the counts follow elapsed time.
    lastTick_ = now;
    const long long logs = log_.count(now), requests = requests_.count(now), queries = dns_.count(now);
    for (long long k = 0; k < logs; ++k) {
        // count() has already added this batch to `sent`: with 7 sent and 3 due, the indices are
        // 4, 5 and 6.
        const long long i = log_.sent - logs + k;
        const Route route = core.routeOf(core.hostFor(i));
        const std::string target = route.chains.empty() ? "DIRECT" : route.chains.back().get<std::string>();
        const std::string via = route.chains.empty() ? "DIRECT" : route.chains.front().get<std::string>();
        const std::string connection =
            "127.0.0.1:" + std::to_string(40000 + i % 20000) + " --> " + core.hostFor(i) + ":443";
        json event;
        // The order of the tests settles overlaps: index 49 fits both the warning and the error
        // case and becomes a warning, while 24 becomes an error.
        if (i % 10 == 9)
            event = logEventOf(core.logLevel(), "warning",
                               "[TCP] dial " + target + " (match " + route.rule + ") " + connection +
                                   " error: i/o timeout");
        else if (i % 25 == 24)
            event = logEventOf(core.logLevel(), "error", "[Provider] pull error: context deadline exceeded");
        else if (i % 3 == 2)
            event = logEventOf(core.logLevel(), "debug", "[DNS] " + core.hostFor(i) + " --> [" + addressOf(i) + "]");
        else
            event = logEventOf(core.logLevel(), "info",
                               "[TCP] " + connection + " match " + route.rule +
                                   (route.rulePayload.empty() ? "" : "(" + route.rulePayload + ")") + " using " +
                                   target + "[" + via + "]");
        // A line hidden by the log level still uses up its index, so the level does not shift the
        // numbering of the others.
        if (!event.is_null())
            events.push_back(std::move(event));
    }
    for (long long k = 0; k < requests; ++k) {
        // A prefix other than the default keeps pushed requests from sharing ids with the listed
        // connections.
        json request = connectionOf(core, requests_.sent - requests + k, "c0ffee01");
        request["start"] = isoNowMillis();
        events.push_back({{"type", "request"}, {"data", std::move(request)}});
    }
    for (long long k = 0; k < queries; ++k)
        events.push_back({{"type", "dns"}, {"data", dnsQueryOf(core, dns_.sent - queries + k)}});
    return events;
}

} // namespace standin

// The stand-in core: test support, not a proxy. Started with the pipe name
// as its only argument, it connects to the application's pipe, answers the
// core methods with deterministic data, pushes events and writes spill
// files like the real core does.
//
// A scenario file (path in VELTRIN_STAND_IN_SCENARIO) makes it misbehave:
//   {
//     "methods": { "<method>": { "action": "<action>", "delayMs": 0, "once": false,
//                                "message": "...", "result": <fixed result> } },
//     "onConnect": [ <frame objects sent right after connecting> ],
//     "connections": 3,          // connections getConnections reports
//     "connectionChurn": 0,      // percent of them replaced by new ones on each
//                                // further call, whose totals also grow (a live core)
//     "connectionAge": 40,       // they started this many seconds before the
//                                // stand-in did (else at 2024-01-01T00:00:00Z)
//     "connectionGeoIP": ["JP"], // their destination's GeoIP entries
//     "spillThreshold": 100,     // above this many, the answer is spilled
//     "logLines": 3,             // log events pushed by startLog
//     "logRate": 0,              // further log lines a second after startLog
//     "requestRate": 0,          // request events a second once initialised
//     "dnsRate": 0               // DNS query events a second once initialised
//   }
// The answers about proxies, groups, providers, delays and traffic come
// from the running configuration (running_core.h), set by setupConfig.
// Process scenarios (lifecycle tests):
//     "exitEarly": {"code": 3, "stderr": "..."}   // write, then exit before connecting
//     "connectDelayMs": 0        // connect this late
//     "ignoreTerm": false        // survive SIGTERM (a core that hangs on stop)
//     "forkBeforeConnect": false // a child process connects, this one waits
//     "dropConnection": false    // connect, hang up at once, stay alive
//     "stderr": {"text": "...", "splitAt": [byte offsets], "delayMs": 50}
//                                // written after connecting, in pieces
//     "exitAfterStderr": 2       // exit with this code once "stderr" is out
// Actions: answer (default), delay, never, duplicate, numericId, unknownId,
// noId, nonObject, badUtf8, deepResult, deepDetails, deepArguments,
// spillOutside, spillNested, disconnect, crash, error, callback.
#include "feeds.h"
#include "method_answers.h"
#include "nimbrel/wire/ipc_frame.h"
#include "nimbrel/wire/socket_path.h"
#include "running_core.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <grp.h>
#include <map>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace {

// Run as root on behalf of another account: the helper passes its owner.
bool actingForAnotherAccount() {
    const std::optional<uid_t> owner = nimbrel::detail::pipeOwnerOfRoot();
    return owner && *owner != 0;
}

// Files are then opened with the owner's rights only (the file-system
// identity of this one thread; supplementary groups dropped), so that no
// name the peer sends reaches what only root may read or write.
bool takeOwnersFileRights(uid_t owner) {
    std::string buffer(16384, '\0');
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    if (::setgroups(0, nullptr) != 0)
        return false;
    ::setfsgid(found->pw_gid);
    ::setfsuid(owner);
    // Called with an invalid id, each gives the one in force.
    return uid_t(::setfsuid(uid_t(-1))) == owner && gid_t(::setfsgid(gid_t(-1))) == found->pw_gid;
}

// The core's error record.
json errorRecord(const std::string &code, const std::string &message, const json &details = json()) {
    return {{"code", code}, {"message", message}, {"details", details}};
}

// An answer that points at its spill file instead of carrying the result.
json spillPointer(const std::string &id, const std::string &path) {
    return {{"id", id}, {"result", json()}, {"file", path}};
}

struct Scheduled {
    Clock::time_point due;
    std::string bytes;
};

class StandInCore {
public:
    StandInCore(int fd, json scenario) : fd_(fd), scenario_(std::move(scenario)), feeds_(scenario_) {
        if (scenario_.contains("connectionAge")) {
            const std::time_t at = std::time(nullptr) - scenario_["connectionAge"].get<long long>();
            char text[32];
            std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&at));
            connectionStart_ = text;
        }
    }

    int run() {
        if (scenario_.contains("onConnect"))
            for (const auto &frame : scenario_["onConnect"])
                sendNow(frame.dump());
        nimbrel::frame::Reassembler incoming;
        std::vector<std::uint8_t> buffer(1 << 16);
        for (;;) {
            int timeout = -1;
            std::optional<Clock::time_point> due = feeds_.next();
            if (!scheduled_.empty() && (!due || scheduled_.front().due < *due))
                due = scheduled_.front().due;
            if (due) {
                auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now());
                timeout = wait.count() < 0 ? 0 : int(wait.count()) + 1;
            }
            pollfd p{fd_, POLLIN, 0};
            int ready = ::poll(&p, 1, timeout);
            if (ready < 0)
                continue;
            flushDue();
            if (json events = feeds_.due(Clock::now(), running_); !events.empty())
                pushEvents(events);
            if (ready == 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
            if (n <= 0)
                return 0; // the application went away
            incoming.feed(buffer.data(), std::size_t(n));
            nimbrel::frame::Reassembler::Status status;
            while (auto message = incoming.next(status))
                handle(std::string(message->begin(), message->end()));
            if (status == nimbrel::frame::Reassembler::Status::tooLarge)
                return 3;
        }
    }

private:
    void flushDue() {
        while (!scheduled_.empty() && scheduled_.front().due <= Clock::now()) {
            sendNow(scheduled_.front().bytes);
            scheduled_.erase(scheduled_.begin());
        }
    }

    void sendNow(const std::string &text) {
        auto bytes = nimbrel::frame::encode(reinterpret_cast<const std::uint8_t *>(text.data()), text.size());
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                std::exit(0);
            done += std::size_t(n);
        }
    }

    void sendLater(int delayMs, const std::string &text) {
        Scheduled s{Clock::now() + std::chrono::milliseconds(delayMs), text};
        auto it = scheduled_.begin();
        while (it != scheduled_.end() && it->due <= s.due)
            ++it;
        scheduled_.insert(it, s);
    }

    void pushEvents(const json &events) {
        json call = json::object();
        call["method"] = "message";
        call["arguments"] = events;
        sendNow(call.dump());
    }

    json rule(const std::string &method) {
        if (!scenario_.contains("methods") || !scenario_["methods"].contains(method))
            return json::object();
        json r = scenario_["methods"][method];
        if (r.value("once", false)) {
            if (used_[method]++ > 0)
                return json::object();
        }
        return r;
    }

    // Where a file of that name may be written: one leaf in `folder` of the
    // home, whoever runs the stand-in (the peer names files). Run as root
    // for another account, only spill files are written; nothing otherwise.
    std::optional<std::string> writablePath(const std::string &folder, const std::string &leaf) const {
        if (home_.empty() || leaf.empty() || leaf == "." || leaf == ".." ||
            leaf.find_first_of(std::string("/\0", 2)) != std::string::npos)
            return std::nullopt;
        if (actingForAnotherAccount() && folder != "responses")
            return std::nullopt;
        return home_ + "/" + folder + "/" + leaf;
    }

    // Writes the file (or nothing, when the name is refused); gives the path written.
    std::optional<std::string> writeFile(const std::string &folder, const std::string &leaf,
                                         const std::string &content) {
        const std::optional<std::string> path = writablePath(folder, leaf);
        if (!path)
            return std::nullopt;
        // The core makes its own folders in a fresh home (the owner's only:
        // another account's folders are its own to make).
        if (!actingForAnotherAccount() && folder != ".")
            ::mkdir((home_ + "/" + folder).c_str(), 0700);
        std::ofstream out(*path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out.flush())
            return std::nullopt;
        return path;
    }

    static json refusedWrite(const std::string &leaf) {
        return errorRecord("write_refused", "the stand-in core does not write " + leaf);
    }

    void handle(const std::string &text) {
        json frame;
        try {
            frame = json::parse(text);
        } catch (...) {
            return;
        }
        standin::recordCall(frame);
        const std::string id = frame.value("id", "");
        const std::string method = frame.value("method", "");
        const json args = frame.contains("arguments") ? frame["arguments"] : json();
        json r = rule(method);
        const std::string action = r.value("action", "answer");

        if (action == "never")
            return;
        if (action == "crash") {
            std::fprintf(stderr, "panic: %s\n", r.value("message", std::string("stand-in core crashed")).c_str());
            std::fflush(stderr);
            std::_Exit(2);
        }
        if (action == "disconnect") {
            ::close(fd_);
            std::exit(0);
        }

        json answer = json::object();
        answer["id"] = id;
        answer["result"] = json();
        int afterMs = 0;
        json events;
        if (action == "error") {
            answer["error"] =
                errorRecord(r.value("code", std::string("stand_in_error")),
                            r.value("message", std::string("the stand-in refused")), r.value("details", json()));
        } else if (r.contains("result")) {
            answer["result"] = r["result"];
        } else if (standin::Reply reply = running_.answer(method, args, answer); reply.handled) {
            afterMs = reply.afterMs;
            events = reply.events;
        } else {
            answer = answerFor(id, method, args, answer);
        }

        const int delayMs = r.value("delayMs", 0) + afterMs;
        auto emit = [&](const std::string &bytes) {
            if (delayMs > 0)
                sendLater(delayMs, bytes);
            else
                sendNow(bytes);
        };
        if (action == "callback") {
            json call = {{"id", "5"}, {"method", "getTraffic"}, {"arguments", json()}};
            sendNow(call.dump());
        }
        if (action == "numericId") {
            answer["id"] = std::atoll(id.c_str());
        } else if (action == "unknownId") {
            answer["id"] = "999999";
        } else if (action == "noId") {
            answer.erase("id");
        } else if (action == "nonObject") {
            emit("[1,2,3]");
            return;
        } else if (action == "badUtf8") {
            emit("{\"id\":\"" + id + "\",\"result\":\"\xff\xfe\"}");
            return;
        } else if (action == "deepResult" || action == "deepDetails" || action == "deepArguments") {
            // 50,000 levels of lists, written as text: no JSON value of
            // that depth is ever built here.
            const std::string deep = std::string(50000, '[') + std::string(50000, ']');
            if (action == "deepResult")
                emit("{\"id\":\"" + id + "\",\"result\":" + deep + "}");
            else if (action == "deepDetails")
                emit("{\"id\":\"" + id +
                     "\",\"result\":null,\"error\":{\"code\":\"c\",\"message\":\"m\",\"details\":" + deep + "}}");
            else
                emit("{\"method\":\"message\",\"arguments\":" + deep + "}");
            return;
        } else if (action == "spillOutside" || action == "spillNested") {
            const std::string folder = action == "spillNested" ? "responses/nested" : ".";
            const std::string leaf = "answer-" + id + ".json";
            if (folder != "." && writablePath(folder, leaf))
                ::mkdir((home_ + "/" + folder).c_str(), 0700);
            if (const auto path = writeFile(folder, leaf, answer.dump()))
                emit(spillPointer(id, *path).dump());
            else
                emit(json{{"id", id}, {"result", json()}, {"error", refusedWrite(leaf)}}.dump());
            return;
        }
        if (!events.is_null())
            emit(json{{"method", "message"}, {"arguments", events}}.dump());
        emit(answer.dump());
        if (action == "duplicate")
            emit(answer.dump());
    }

    // With churn, call k reports connections base..base+count-1 (the oldest
    // go, new ones come) and each one's totals grow by a rate of its own.
    json connection(int i, long long call) const {
        json c = connection(i);
        if (call > 0) {
            c["upload"] = 1024LL * i + 512LL * (i % 7 + 1) * call;
            c["download"] = 4096LL * i + 2048LL * (i % 5 + 1) * call;
        }
        return c;
    }

    // The scenario may date the connections and give their GeoIP entries.
    json connection(int i) const {
        json c = standin::connectionOf(running_, i);
        if (!connectionStart_.empty())
            c["start"] = connectionStart_;
        if (scenario_.contains("connectionGeoIP"))
            c["metadata"]["destinationGeoIP"] = scenario_["connectionGeoIP"];
        return c;
    }

    // Rule sets live in "<home>/providers/rules/<name>". With a URL the kind
    // follows the URL's suffix and the "download" is written there; without
    // one the file is read: "payload:" first is classical YAML, lines that
    // all hold a "/" are IP ranges, other lines domains. Domain and IP sets
    // get a compiled copy "<name>.mrs".
    void compileRuleSet(const json &args, json &answer) {
        const std::string name = args.value("name", std::string());
        const std::string url = args.value("url", std::string());
        const std::string path = home_ + "/providers/rules/" + name;
        if (!writablePath("providers/rules", name) || !writablePath("providers/rules", name + ".mrs")) {
            answer["error"] = refusedWrite(name);
            return;
        }
        if (!url.empty()) {
            standin::answerMore("compileRuleSet", args, scenario_, answer);
            if (answer.contains("error"))
                return;
            writeFile("providers/rules", name, "# downloaded from " + url + "\n");
        } else {
            std::ifstream in(path, std::ios::binary);
            if (!in) {
                answer["error"] = errorRecord("rule_set_missing", "open " + path + ": no such file or directory");
                return;
            }
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);)
                if (line.find_first_not_of(" \t\r") != std::string::npos)
                    lines.push_back(line);
            if (lines.empty()) {
                answer["error"] = errorRecord("rule_set_empty", "rule set " + name + " is empty");
                return;
            }
            const bool ranges = std::all_of(lines.begin(), lines.end(),
                                            [](const std::string &l) { return l.find('/') != std::string::npos; });
            if (lines.front().rfind("payload:", 0) == 0)
                answer["result"] = {{"behavior", "classical"}, {"format", "yaml"}};
            else
                answer["result"] = {{"behavior", ranges ? "ipcidr" : "domain"}, {"format", "text"}};
        }
        const json &kind = answer["result"];
        if (kind["behavior"] != "classical" && kind["format"] != "mrs")
            writeFile("providers/rules", name + ".mrs", "compiled " + name + "\n");
    }

    json answerFor(const std::string &id, const std::string &method, const json &args, json answer) {
        json &result = answer["result"];
        if (method == "initClash") {
            home_ = args.value("home-dir", std::string());
            initialized_ = !home_.empty();
            running_.setHome(home_);
            if (initialized_)
                feeds_.startTraffic(Clock::now());
            result = initialized_;
        } else if (method == "getIsInit") {
            result = initialized_;
        } else if (method == "getCoreVersion") {
            result = "v1.19.0-stand-in";
        } else if (method == "validateConfig") {
            result = standin::validationOf(args.is_string() ? args.get<std::string>() : "");
        } else if (method == "buildProfile") {
            std::ostringstream text;
            text << "# built by the stand-in core\nmixed-port: 7890\nmode: rule\n";
            // The prepared base's file as it is, then the overlay.
            if (args.is_object() && args.contains("path") && args["path"].is_string() && !actingForAnotherAccount()) {
                std::ifstream base(args["path"].get<std::string>(), std::ios::binary);
                if (base)
                    text << "# base\n" << base.rdbuf() << '\n';
            }
            if (args.is_object() && args.contains("overlay"))
                text << "# overlay\n" << args["overlay"].get<std::string>() << '\n';
            const std::string leaf = "build-" + id + ".yaml";
            if (const auto path = writeFile("responses", leaf, text.str()))
                result = *path;
            else
                answer["error"] = refusedWrite(leaf);
        } else if (method == "getTraffic") {
            ++trafficTicks_;
            result = {{"up", 1024 * trafficTicks_}, {"down", 2048 * trafficTicks_}};
        } else if (method == "getConnections") {
            const int count = scenario_.value("connections", 3);
            const int churn = scenario_.value("connectionChurn", 0);
            const long long call = churn > 0 ? connectionCalls_++ : 0;
            const long long base = call * count * churn / 100;
            json list = json::array();
            for (int i = 0; i < count; ++i) {
                json c = connection(int(base + i), call);
                if (!closed_.count(c["id"].get<std::string>()))
                    list.push_back(std::move(c));
            }
            result = {{"connections", list}, {"downloadTotal", 0}, {"uploadTotal", 0}};
            if (count > scenario_.value("spillThreshold", 100) && !home_.empty()) {
                if (const auto path = writeFile("responses", "connections-" + id + ".json", answer.dump()))
                    return spillPointer(id, *path);
            }
        } else if (method == "closeConnections") {
            result = true;
        } else if (method == "closeConnection" && args.is_string() &&
                   args.get<std::string>().rfind("c0ffee00-", 0) == 0) {
            // A closed connection is reported no more.
            closed_.insert(args.get<std::string>());
            result = true;
        } else if (method == "startLog") {
            const int lines = scenario_.value("logLines", 3);
            json events = json::array();
            for (int i = 0; i < lines; ++i)
                if (json line = standin::logEventOf(running_.logLevel(), i % 2 ? "warning" : "info",
                                                    "stand-in log line " + std::to_string(i + 1));
                    !line.is_null())
                    events.push_back(std::move(line));
            if (!events.empty())
                pushEvents(events);
            feeds_.startLog(Clock::now());
        } else if (method == "stopLog") {
            feeds_.stopLog();
        } else if (method == "compileRuleSet" && args.is_object() && !home_.empty()) {
            compileRuleSet(args, answer);
        } else if (standin::answerMore(method, args, scenario_, answer)) {
            // answered in method_answers.cpp
        } else if (method == "message" || method.empty()) {
            answer["error"] = errorRecord("unknown_method", "unknown method " + method);
        }
        return answer;
    }

    int fd_;
    json scenario_;
    std::string home_;
    bool initialized_ = false;
    long long trafficTicks_ = 0;
    long long connectionCalls_ = 0;
    std::string connectionStart_ = "2024-01-01T00:00:00.000000000Z";
    std::set<std::string> closed_;
    standin::RunningCore running_;
    standin::Feeds feeds_;
    std::map<std::string, int> used_;
    std::vector<Scheduled> scheduled_;
};

// Writes `text` to standard error in pieces cut at the given byte offsets
// (a cut may fall inside a character), pausing between pieces.
void writeErrorOutput(const json &spec) {
    const std::string text = spec.value("text", std::string());
    std::size_t from = 0;
    std::vector<std::size_t> cuts;
    if (spec.contains("splitAt"))
        for (const auto &at : spec["splitAt"])
            cuts.push_back(at.get<std::size_t>());
    cuts.push_back(text.size());
    for (std::size_t cut : cuts) {
        cut = std::min(cut, text.size());
        if (cut <= from)
            continue;
        if (from > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(spec.value("delayMs", 50)));
        (void)!::write(2, text.data() + from, cut - from);
        from = cut;
    }
}

// The scenarios about the process itself, before and right after it
// connects; gives the connected pipe, or -1 when the process should end.
int connectAsScenarioSays(const json &scenario, const char *pipe) {
    if (scenario.value("ignoreTerm", false))
        std::signal(SIGTERM, SIG_IGN);
    if (scenario.contains("exitEarly")) {
        const json early = scenario["exitEarly"];
        const std::string text = early.value("stderr", std::string());
        (void)!::write(2, text.data(), text.size());
        std::_Exit(early.value("code", 3));
    }
    if (scenario.value("forkBeforeConnect", false) && ::fork() > 0) {
        for (;;)
            ::pause();
    }
    if (const int delay = scenario.value("connectDelayMs", 0); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const int fd = nimbrel::connectToPipeOrReport(pipe);
    if (fd < 0)
        return -1;
    if (scenario.value("dropConnection", false)) {
        ::close(fd);
        for (;;)
            ::pause();
    }
    if (scenario.contains("stderr")) {
        writeErrorOutput(scenario["stderr"]);
        if (scenario.contains("exitAfterStderr"))
            std::_Exit(scenario["exitAfterStderr"].get<int>());
    }
    return fd;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <pipe name>\n", argv[0]);
        return 2;
    }
    json scenario = json::object();
    if (const char *path = std::getenv("VELTRIN_STAND_IN_SCENARIO"); path && *path) {
        std::ifstream in(path);
        try {
            scenario = json::parse(in);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "invalid scenario %s: %s\n", path, e.what());
            return 2;
        }
    }
    if (actingForAnotherAccount() && !takeOwnersFileRights(*nimbrel::detail::pipeOwnerOfRoot())) {
        std::fprintf(stderr, "cannot take the file rights of account %s\n", std::getenv("ORBELITH_PIPE_OWNER_UID"));
        return 2;
    }
    const int fd = connectAsScenarioSays(scenario, argv[1]);
    if (fd < 0)
        return 2;
    return StandInCore(fd, std::move(scenario)).run();
}

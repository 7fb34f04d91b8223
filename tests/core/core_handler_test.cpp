// Every operation of the core handler against the stand-in core: what goes
// over the pipe, how the answer is decoded, and what a null answer, an
// error answer and no answer give under each result convention.
#include "handler_fixture.h"
#include "tests/support/stand_in_delay.h"
#include "veltrin/common/constants.h"
#include "veltrin/core/spill_files.h"

#include <QDir>
#include <QFileInfo>
#include <set>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;
using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

// Decoded results as JSON, so one table can hold every operation.
Json asJson(bool v) { return Json(v); }
Json asJson(qint64 v) { return Json(v); }
Json asJson(const QString &v) { return Json(v.toStdString()); }
// Results that are JSON already pass through unchanged.
Json asJson(const Json &v) { return v; }
Json asJson(const QStringList &v) {
    Json out = Json::array();
    for (const QString &s : v)
        out.push_back(s.toStdString());
    return out;
}
Json asJson(const QList<Json> &v) {
    Json out = Json::array();
    for (const Json &j : v)
        out.push_back(j);
    return out;
}
Json asJson(const QList<QList<Json>> &v) {
    Json out = Json::array();
    for (const QList<Json> &l : v)
        out.push_back(asJson(l));
    return out;
}
// The pair becomes an array of two wire names, such as ["domain", "mrs"], the form in which the
// compileRuleSet row states its expectation.
Json asJson(const RuleSetKind &v) {
    return Json::array({wireName(v.first).toStdString(), wireName(v.second).toStdString()});
}
template <typename R>
requires requires(const R &r) { r.toJson(); }
Json asJson(const R &record) { return record.toJson(); }
// Elements are converted one by one through the overload for their own type. Starting from an
// explicit array matters for an empty list, which must give [] and not null.
template <typename R> Json asJson(const QList<R> &records) {
    Json out = Json::array();
    for (const R &r : records)
        out.push_back(asJson(r));
    return out;
}
// An empty optional becomes JSON null, so an operation without a result compares equal to
// gives(none). The template stands last so that ordinary name lookup finds all the overloads above
// when it converts the contained value.
template <typename T> Json asJson(const std::optional<T> &v) { return v ? asJson(*v) : Json(); }

// The tests branch on loggedOnly alone. plain and text rows both go through call, and their
// differing treatment of a null answer is spelled out in the row's onNull.
enum class Convention { plain, text, loggedOnly };

using HandlerCall = std::function<QCoro::Task<Json>(CoreHandlerInterface &)>;
using HandlerStart = std::function<void(CoreHandlerInterface &)>;

// The operation's task is made in a plain function and awaited here:
// GCC 12 destroys braced temporaries inside a co_await expression twice.
template <typename F, typename P> HandlerCall rowCall(F makeTask, P toJson) {
    // The lambda is itself a coroutine, and its captures live in the closure, not in the coroutine
    // frame. The HandlerCall must therefore outlive the task it returns, which holds as long as
    // the caller keeps the table of rows while awaiting.
    return [makeTask, toJson](CoreHandlerInterface &h) -> QCoro::Task<Json> {
        auto task = makeTask(h);
        // If the operation fails, the exception leaves from here and toJson is not run, so the
        // converters in the rows need to handle successful results only.
        auto result = co_await task;
        co_return toJson(result);
    };
}

// Short form for results that need no special treatment: the generic lambda selects the asJson
// overload from the result type of the operation.
template <typename F> HandlerCall rowCall(F makeTask) {
    return rowCall(makeTask, [](const auto &result) { return asJson(result); });
}

// The macro is variadic because commas inside braces would otherwise split the argument. Its
// lambda captures nothing, so a call that needs a local variable of rows(), such as the path of a
// written file, has to spell out its own lambda.
#define ROW_CALL(...) rowCall([](CoreHandlerInterface &h) { return h.__VA_ARGS__; })
// For operations that return nothing to await. The answer or failure can then be observed only
// through the received calls and the log.
#define ROW_START(...) [](CoreHandlerInterface &h) { h.__VA_ARGS__; }

// Exactly one side applies. If value is set, the operation returns it on a null answer; if it is
// not, the operation raises a CoreMethodException with this code and message.
struct NullOutcome {
    std::optional<Json> value; // the default the operation gives
    QString code;              // else the failure it raises
    QString message;
};

// The optional is engaged even if the given value is JSON null. gives(none) therefore means that
// the call returns an empty result, while a missing value means that it raises.
NullOutcome gives(Json value) { return {std::move(value), {}, {}}; }
NullOutcome raises(const char *code, const QString &message) {
    return {std::nullopt, QString::fromLatin1(code), message};
}
// The message ends with the wire name of the method, for example "Core did not answer
// setupConfig".
NullOutcome noResponse(CoreMethod method) {
    return raises("no_response", QStringLiteral("Core did not answer ") + wireName(method));
}

// One expected exchange with the core. A row fills either call or start, depending on its
// convention, and leaves the other as an empty std::function, which would throw if it were
// invoked.
struct HandlerRow {
    CoreMethod method;
    Convention convention;
    HandlerCall call;   // plain and text
    HandlerStart start; // logged only
    // JSON null stands for a method that is sent without arguments.
    Json sent;
    Json decoded;
    NullOutcome onNull;
    // Operations that can run long set their own limit. asyncTestDelay, for instance, is given
    // 5000 ms for the test itself but 30 s on the client, so the core has time to report its own
    // time-out.
    std::optional<milliseconds> limit = std::nullopt; // none: the client's default
};

class CoreHandlerTest : public HandlerTest {
protected:
    // One row per operation, in the order of CoreMethod; files the rows
    // name are written here.
    QList<HandlerRow> rows() {
        const QString good = writeFile(QStringLiteral("good.yaml"), "mixed-port: 7890\n");
        const QString bad = writeFile(QStringLiteral("bad.yaml"), "just words\n");
        // The third line is no link and is dropped without failing the rest, so the convertProxies
        // row expects two proxies from three lines.
        const QString links =
            writeFile(QStringLiteral("links.txt"),
                      "ss://pw@one.example.test:8388#one\nvless://id@two.example.test:443#two\nnot a link\n");
        // The text is 26 bytes long: 9 for the first line and 17 for the second, line breaks
        // included. The dumpRuleSet row computes its "# 26 bytes" header from this array, so the
        // text can be changed in one place.
        const QByteArray ruleSet = "payload:\n  - example.test\n";
        const QString rules = writeFile(QStringLiteral("rules.yaml"), ruleSet);
        // The stand-in reads the profile the way the core does.
        const QByteArray profileText =
            "mixed-port: 7890\nmode: rule\n"
            "proxies:\n  - {name: DIRECT-A, type: direct}\n  - {name: DIRECT-B, type: direct}\n"
            "proxy-groups:\n"
            "  - {name: Proxy, type: select, proxies: [DIRECT-A, DIRECT-B]}\n"
            "  - {name: Auto, type: url-test, proxies: [DIRECT-A, DIRECT-B]}\n"
            "rules:\n  - MATCH,Proxy\n";
        // Set before the rows are built, because they capture the path by value; a later change of
        // profile_ would not reach them.
        profile_ = home() + QStringLiteral("/profiles/1.yaml");
        // QFile::copy does not create directories, so the target directory has to exist first. It
        // also does not overwrite: a second call of rows() in the same test keeps the existing
        // copy, which holds the same text.
        QDir().mkpath(home() + QStringLiteral("/profiles"));
        QFile::copy(writeFile(QStringLiteral("profile.yaml"), profileText), profile_);
        const std::string homeDir = home().toStdString(), goodPath = good.toStdString(), badPath = bad.toStdString(),
                          profile = profile_.toStdString();
        // one and two are the decoded forms of the first two links. The rows for converting,
        // encoding and decoding share them, so a change here affects all three.
        const Json one = {{"name", "one"}, {"type", "ss"}, {"server", "one.example.test"}, {"port", 8388}};
        const Json two = {{"name", "two"}, {"type", "vless"}, {"server", "two.example.test"}, {"port", 443}};
        // The groups appear with the same content in the full configuration and in the outbounds,
        // while the proxies differ between the two.
        const Json groups = {{{"name", "Proxy"}, {"type", "select"}, {"proxies", {"DIRECT-A", "DIRECT-B"}}},
                             {{"name", "Auto"}, {"type", "url-test"}, {"proxies", {"DIRECT-A", "DIRECT-B"}}}};
        // As the core answers it: the rules under "rule".
        const Json config = {
            {"mixed-port", 7890},
            {"mode", "rule"},
            {"proxies", {{{"name", "DIRECT-A"}, {"type", "direct"}}, {{"name", "DIRECT-B"}, {"type", "direct"}}}},
            {"proxy-groups", groups},
            {"rule", {"MATCH,Proxy"}}};
        // The base's digest is the stand-in's own: the rows see its length.
        const Json base = {{"config", {{"mixed-port", 7890}, {"mode", "rule"}}},
                           {"digest", 16},
                           {"match-rules", {"MATCH,Proxy"}},
                           {"proxies", 2},
                           {"proxy-groups", 2},
                           {"rules", 1},
                           {"present", {"mixed-port", "mode", "proxies", "proxy-groups", "rules"}},
                           {"global-override", false}};
        // Unlike the full configuration above, this answer keeps its rules under "rules", writes
        // the proxy type as "Direct" instead of "direct", and has an empty object for each section
        // that the profile does not contain.
        const Json outbounds = {
            {"proxy-groups", groups},
            {"rules", {"MATCH,Proxy"}},
            {"proxies", {{{"name", "DIRECT-A"}, {"type", "Direct"}}, {{"name", "DIRECT-B"}, {"type", "Direct"}}}},
            {"proxy-providers", Json::object()},
            {"rule-providers", Json::object()},
            {"sub-rules", Json::object()}};
        // The stand-in's built-in configuration, before any is applied.
        const Json proxiesData = Json::parse(R"({"proxies": {
            "GLOBAL": {"name": "GLOBAL", "type": "Selector", "udp": true,
                       "all": ["DIRECT", "REJECT", "Proxy", "Auto", "DIRECT-A", "DIRECT-B"], "hidden": true,
                       "now": "DIRECT"},
            "Proxy": {"name": "Proxy", "type": "Selector", "udp": true, "all": ["DIRECT-A", "DIRECT-B"],
                      "hidden": false, "now": "DIRECT-A"},
            "Auto": {"name": "Auto", "type": "URLTest", "udp": true, "all": ["DIRECT-A", "DIRECT-B"],
                     "hidden": false, "now": "DIRECT-B",
                     "testUrl": "https://www.gstatic.com/generate_204"},
            "DIRECT-A": {"name": "DIRECT-A", "type": "Direct", "udp": false, "history": []},
            "DIRECT-B": {"name": "DIRECT-B", "type": "Direct", "udp": false, "history": []},
            "DIRECT": {"name": "DIRECT", "type": "Direct", "udp": true, "history": []},
            "REJECT": {"name": "REJECT", "type": "Reject", "udp": true, "history": []},
            "REJECT-DROP": {"name": "REJECT-DROP", "type": "RejectDrop", "udp": true, "history": []},
            "PASS": {"name": "PASS", "type": "Pass", "udp": true, "history": []},
            "COMPATIBLE": {"name": "COMPATIBLE", "type": "Compatible", "udp": true, "history": []}},
            "all": ["GLOBAL", "Proxy", "Auto", "DIRECT-A", "DIRECT-B", "DIRECT", "REJECT", "REJECT-DROP", "PASS",
                    "COMPATIBLE"]})");
        // The built-in configuration's providers: the inline one as new as
        // the configuration, the other never fetched (the rows see whether
        // the time is recent).
        const Json decodedProviders = Json::parse(R"([
            {"name": "rules-ads", "type": "Rule", "path": null, "count": 12, "subscription-info": null,
             "vehicle-type": "Inline", "update-at": true},
            {"name": "subscription", "type": "Proxy", "path": "./providers/subscription.yaml", "count": 0,
             "subscription-info": null, "vehicle-type": "HTTP", "update-at": false}])");
        // Replaces each update time by whether it is recent, because the actual time changes from
        // run to run. The inline provider must come out true and the one never fetched false.
        const auto recentUpdates = [](Json providers) {
            // A single provider is wrapped in an array so that one loop serves both provider rows.
            // That is why the getExternalProvider row expects an array of one. A null answer is
            // not wrapped: iterating over JSON null visits nothing, and null is returned as it
            // came.
            if (providers.is_object())
                providers = Json::array({providers});
            const qint64 now = DateTime::now().microsecondsSinceEpoch();
            for (Json &p : providers)
                if (p.is_object() && p["update-at"].is_string()) {
                    // Times are compared in microseconds since the epoch, so the text format of
                    // the date does not matter.
                    const qint64 at = DateTime::parse(QString::fromStdString(p["update-at"].get<std::string>()))
                                          .microsecondsSinceEpoch();
                    // Recent means less than an hour old, 3600000000 microseconds, and at most one
                    // second ahead of now. The LL suffix is required, because this product does
                    // not fit a 32-bit int.
                    p["update-at"] = now - at < 3600LL * 1000000 && at <= now + 1000000;
                }
            return providers;
        };
        // The same hit is part of the outbound IP answer and is sent back as the first route of
        // the checkRoutes row.
        const Json hit = {{"host", "ip.example.test"}, {"proxy", "Proxy"}, {"exit", "DIRECT-A"}};
        const QStringList urls = {QStringLiteral("https://a.example.test/json"),
                                  QStringLiteral("https://b.example.test/")};
        // The body is itself JSON text but stays a string here: the expected result carries it
        // along undecoded.
        const Json outbound = {{"url", "https://a.example.test/json"},
                               {"body", R"({"query":"203.0.113.7","countryCode":"NL"})"},
                               {"delay", 87},
                               {"chains", {"DIRECT-A"}},
                               {"core-epoch", 1},
                               {"route-version", 3},
                               {"hits", Json::array({hit})},
                               {"node-hits", Json::array()}};
        // The literal goes through ServiceCheckItem and back, so the expectation has the exact
        // form in which the record writes itself. The host of the hit is built from the name:
        // "google" gives google.example.test.
        auto serviceItem = [](const char *name, const char *status, const char *region, int delay) {
            return ServiceCheckItem::fromJson(
                       {{"name", name},
                        {"status", status},
                        {"region", region},
                        {"delay", delay},
                        {"chains", {"DIRECT", "Proxy"}},
                        {"checked-at", 1700000000000LL},
                        {"core-epoch", 1},
                        {"route-version", 3},
                        {"hits",
                         {{{"host", std::string(name) + ".example.test"}, {"proxy", "Proxy"}, {"exit", "DIRECT-A"}}}}})
                .toJson();
        };
        const Json route = {{"core-epoch", 1}, {"route-version", 3}};
        // Copied before "held" is added, since the watchRoute row expects the plain route without
        // that field.
        Json routeCheck = route;
        // One flag for each route list sent, in the same order: the list ending in DIRECT-A is
        // held, the one ending in DIRECT-B is not.
        routeCheck["held"] = {true, false};
        const Json memory = {{"rss", 52428800},
                             {"heapInuse", 20971520},
                             {"heapIdle", 4194304},
                             {"stackInuse", 1048576},
                             {"runtimeOther", 2097152}};
        // Made absolute because the buildProfile row compares it as text with the absolute
        // directory of the returned file.
        const QString spill = QDir(spillDir()).absolutePath();
        using M = CoreMethod;
        using C = Convention;
        // A JSON null with two uses: as the sent value of methods without arguments, and in
        // gives(none) for operations whose default is an empty result.
        const Json none;
        // The rows run in this order against one core process, so a row can depend on the state
        // left by those before it. getProxies expects the group Proxy to be on DIRECT-A and
        // therefore precedes changeProxy, which selects DIRECT-B and expects changed to be true.
        // Rows that read the built-in configuration likewise come before setupConfig.
        return {
            {M::initClash,
             C::plain,
             rowCall([homeDir = home()](CoreHandlerInterface &h) { return h.init(homeDir, 7); }),
             {},
             {{"home-dir", homeDir}, {"version", 7}},
             true,
             gives(false)},
            {M::getIsInit, C::plain, ROW_CALL(isInit()), {}, none, true, gives(false)},
            {M::forceGc, C::plain, ROW_CALL(forceGc()), {}, none, true, gives(false)},
            {M::validateConfig,
             C::text,
             rowCall([good](CoreHandlerInterface &h) { return h.validateConfig(good); }),
             {},
             goodPath,
             "",
             noResponse(M::validateConfig)},
            {M::validateConfig,
             C::text,
             rowCall([bad](CoreHandlerInterface &h) { return h.validateConfig(bad); }),
             {},
             badPath,
             "yaml: line 1: cannot unmarshal !!str into config.RawConfig",
             noResponse(M::validateConfig)},
            {M::decryptConfig,
             C::text,
             rowCall([good](CoreHandlerInterface &h) {
                 // Two arguments travel as one object with named fields, while validateConfig,
                 // with a single argument, sends the bare path.
                 return h.decryptConfig(good, QStringLiteral("AGE-SECRET-KEY-1STANDIN"));
             }),
             {},
             {{"path", goodPath}, {"age-secret-key", "AGE-SECRET-KEY-1STANDIN"}},
             "mixed-port: 7890\nmode: rule\n",
             noResponse(M::decryptConfig)},
            {M::validateProxies,
             C::plain,
             ROW_CALL(validateProxies({Json{{"name", "a"}, {"type", "ss"}}, Json{{"name", "b"}}})),
             {},
             {{{"name", "a"}, {"type", "ss"}}, {{"name", "b"}}},
             {"", "proxy 1: name and type are required"},
             noResponse(M::validateProxies)},
            {M::validateFilters,
             C::plain,
             ROW_CALL(validateFilters({QStringLiteral("^a(b)$"), QStringLiteral("(x")})),
             {},
             {"^a(b)$", "(x"},
             {"", "error parsing regexp: missing closing ): `(x`"},
             noResponse(M::validateFilters)},
            {M::convertProxies,
             C::plain,
             rowCall([links](CoreHandlerInterface &h) { return h.convertProxies(links); }),
             {},
             links.toStdString(),
             {one, two},
             gives(Json::array())},
            {M::encodeShareLinks,
             C::plain,
             ROW_CALL(encodeShareLinks(
                 {Json{{"name", "one"}, {"type", "ss"}, {"server", "one.example.test"}, {"port", 8388}},
                  Json{{"name", "x"}}})),
             {},
             {one, {{"name", "x"}}},
             {"ss://one.example.test:8388#one", ""},
             noResponse(M::encodeShareLinks)},
            {M::decodeShareLinks,
             C::plain,
             ROW_CALL(decodeShareLinks({QStringLiteral("ss://pw@one.example.test:8388#one"), QStringLiteral("junk")})),
             {},
             {"ss://pw@one.example.test:8388#one", "junk"},
             {Json::array({one}), Json::array()},
             noResponse(M::decodeShareLinks)},
            {M::updateConfig,
             C::text,
             ROW_CALL(updateConfig(UpdateParams())),
             {},
             UpdateParams().toJson(),
             "",
             noResponse(M::updateConfig)},
            {M::getConfig,
             C::plain,
             rowCall([p = profile_](CoreHandlerInterface &h) { return h.getConfig(p); }),
             {},
             profile,
             config,
             raises("empty_result", QStringLiteral("Core returned an empty config result"))},
            {M::getProfileBase,
             C::plain,
             rowCall([p = profile_](CoreHandlerInterface &h) { return h.getProfileBase(p); },
                     [](const ProfileBase &b) {
                         Json j = b.toJson();
                         // Only the JSON copy is changed: the digest string gives way to its
                         // length, so the row expects the number 16 in that place.
                         j["digest"] = b.digest().size();
                         return j;
                     }),
             {},
             profile,
             base,
             raises("empty_result", QStringLiteral("Core returned an empty profile base"))},
            {M::getProfileOutbounds,
             C::plain,
             rowCall([p = profile_](CoreHandlerInterface &h) { return h.getProfileOutbounds(p); }),
             {},
             profile,
             outbounds,
             raises("empty_result", QStringLiteral("Core returned no outbounds"))},
            {M::getProxyDefinition,
             C::plain,
             ROW_CALL(getProxyDefinition(QStringLiteral("DIRECT-A"))),
             {},
             "DIRECT-A",
             {{"name", "DIRECT-A"}, {"type", "direct"}},
             gives(none)},
            // The answer is the spilled file's path; the row reads what it holds.
            {M::buildProfile,
             C::plain,
             rowCall(
                 [](CoreHandlerInterface &h) {
                     // No match target is set here, and the sent object then has no "match-target"
                     // key at all. The second buildProfile row sets one and expects the key.
                     return h.buildProfile(
                         SetupBase({.path = QStringLiteral("/base.yaml"), .overlay = QStringLiteral("rules: []")}));
                 },
                 [spill](const QString &path) {
                     // Checks both where the file was placed and what it holds. The text shows
                     // that the overlay was applied: it ends with the "rules: []" passed in.
                     return Json{{"in-spill-dir", QFileInfo(path).absolutePath() == spill},
                                 {"text", readFile(path).toStdString()}};
                 }),
             {},
             {{"path", "/base.yaml"}, {"overlay", "rules: []"}},
             {{"in-spill-dir", true},
              {"text", "# built by the stand-in core\nmixed-port: 7890\nmode: rule\n# overlay\nrules: []\n"}},
             raises("empty_result", QStringLiteral("Core returned no built profile"))},
            {M::buildProfile,
             C::plain,
             rowCall(
                 [](CoreHandlerInterface &h) {
                     // An overlay left empty is still sent as a field, whereas an unset match
                     // target is omitted. This row checks only that the result counts as a spilled
                     // path, since the row before covers the content.
                     return h.buildProfile(SetupBase({.path = QStringLiteral("/base.yaml"),
                                                      .overlay = {},
                                                      .matchTarget = QStringLiteral("Proxy")}));
                 },
                 [](const QString &path) { return Json(isSpilledPath(path)); }),
             {},
             {{"path", "/base.yaml"}, {"overlay", ""}, {"match-target", "Proxy"}},
             true,
             raises("empty_result", QStringLiteral("Core returned no built profile"))},
            {M::dumpRuleSet,
             C::text,
             rowCall([rules](CoreHandlerInterface &h) { return h.dumpRuleSet(rules); }),
             {},
             rules.toStdString(),
             "# " + std::to_string(ruleSet.size()) + " bytes\n" + ruleSet.toStdString(),
             noResponse(M::dumpRuleSet)},
            {M::compileRuleSet,
             C::plain,
             ROW_CALL(
                 compileRuleSet(QStringLiteral("ads"), QStringLiteral("https://rules.example.test/ads.mrs"), true)),
             {},
             {{"name", "ads"}, {"url", "https://rules.example.test/ads.mrs"}, {"skip-cert-verify", true}},
             {"domain", "mrs"},
             noResponse(M::compileRuleSet)},
            {M::getProxies,
             C::plain,
             ROW_CALL(getProxies()),
             {},
             none,
             ProxiesData::fromJson(proxiesData).toJson(),
             gives(ProxiesData().toJson())},
            {M::changeProxy,
             C::plain,
             ROW_CALL(changeProxy(
                 ChangeProxyParams({.groupName = QStringLiteral("Proxy"), .proxyName = QStringLiteral("DIRECT-B")}))),
             {},
             {{"group-name", "Proxy"}, {"proxy-name", "DIRECT-B"}},
             {{"message", ""}, {"changed", true}},
             noResponse(M::changeProxy)},
            {M::getTraffic,
             C::plain,
             ROW_CALL(getTraffic(true)),
             {},
             true,
             {{"up", 1024}, {"down", 2048}},
             gives(Traffic().toJson())},
            {M::getTotalTraffic,
             C::plain,
             ROW_CALL(getTotalTraffic(false)),
             {},
             false,
             {{"up", 5000}, {"down", 9000}},
             gives(Traffic().toJson())},
            {M::resetTraffic, C::loggedOnly, {}, ROW_START(resetTraffic()), none, none, gives(none)},
            {M::asyncTestDelay,
             C::plain,
             ROW_CALL(asyncTestDelay(QStringLiteral("DIRECT-A"), 5000ms, QStringLiteral("https://t.example.test/204"))),
             {},
             {{"proxy-name", "DIRECT-A"}, {"timeout", 5000}, {"test-url", "https://t.example.test/204"}},
             {{"name", "DIRECT-A"}, {"url", "https://t.example.test/204"}, {"value", standin::delayOfName("DIRECT-A")}},
             gives(none),
             30s},
            {M::outboundIp,
             C::plain,
             rowCall([urls](CoreHandlerInterface &h) {
                 // A proxy name that is not set is sent as an empty field, not left out. The row
                 // also expects its own client limit, 17 seconds.
                 return h.outboundIp(OutboundIpParams({.proxyName = {}, .urls = urls, .timeout = 6000}));
             }),
             {},
             {{"proxy-name", ""},
              {"urls", {"https://a.example.test/json", "https://b.example.test/"}},
              {"timeout", 6000}},
             OutboundIpResult::fromJson(outbound).toJson(),
             gives(none),
             17s},
            {M::serviceCheck,
             C::plain,
             ROW_CALL(serviceCheck(ServiceCheckParams({.proxyName = QStringLiteral("DIRECT"),
                                                       .names = {QStringLiteral("google"), QStringLiteral("netflix")},
                                                       .timeout = 10000}))),
             {},
             {{"proxy-name", "DIRECT"}, {"names", {"google", "netflix"}}, {"timeout", 10000}},
             {serviceItem("google", "available", "NL", 100), serviceItem("netflix", "originals-only", "", 110)},
             gives(Json::array()),
             65s},
            {M::getConnections,
             C::plain,
             rowCall([](CoreHandlerInterface &h) { return h.getConnections(); },
                     [](const QList<TrackerInfo> &connections) {
                         // Reduces each connection to its id, so the row checks the number and the
                         // order of the connections without listing all their fields. The explicit
                         // array keeps an empty list as [], which is what the null answer must
                         // give.
                         Json ids = Json::array();
                         for (const TrackerInfo &info : connections)
                             ids.push_back(info.id().toStdString());
                         return ids;
                     }),
             {},
             none,
             {"c0ffee00-0000-4000-8000-000000000000", "c0ffee00-0000-4000-8000-000000000001",
              "c0ffee00-0000-4000-8000-000000000002"},
             gives(Json::array())},
            {M::getConnectionCount, C::plain, ROW_CALL(getConnectionCount()), {}, none, 3, gives(0)},
            {M::closeConnections, C::plain, ROW_CALL(closeConnections()), {}, none, true, gives(false)},
            {M::resetConnections, C::plain, ROW_CALL(resetConnections()), {}, none, true, gives(false)},
            {M::clearDnsCache, C::plain, ROW_CALL(clearDnsCache()), {}, none, true, gives(false)},
            {M::closeConnection,
             C::plain,
             ROW_CALL(closeConnection(QStringLiteral("c0ffee00-0000-4000-8000-000000000001"))),
             {},
             "c0ffee00-0000-4000-8000-000000000001",
             true,
             gives(false)},
            {M::getExternalProviders,
             C::plain,
             rowCall([](CoreHandlerInterface &h) { return h.getExternalProviders(); },
                     [recentUpdates](const auto &result) { return recentUpdates(asJson(result)); }),
             {},
             none,
             decodedProviders,
             gives(Json::array())},
            {M::getExternalProvider,
             C::plain,
             rowCall([](CoreHandlerInterface &h) { return h.getExternalProvider(QStringLiteral("subscription")); },
                     [recentUpdates](const auto &result) { return recentUpdates(asJson(result)); }),
             {},
             "subscription",
             Json::array({decodedProviders[1]}),
             gives(none)},
            {M::updateGeoData,
             C::text,
             ROW_CALL(updateGeoData(QStringLiteral("GEOIP"))),
             {},
             "GEOIP",
             "",
             noResponse(M::updateGeoData)},
            {M::updateExternalProvider,
             C::text,
             ROW_CALL(updateExternalProvider(QStringLiteral("nope"))),
             {},
             "nope",
             "provider nope not found",
             noResponse(M::updateExternalProvider)},
            {M::sideLoadExternalProvider,
             C::text,
             ROW_CALL(sideLoadExternalProvider(QStringLiteral("subscription"), QStringLiteral("/p.yaml"),
                                               QStringLiteral("Proxy"), QStringLiteral("proxies: []"))),
             {},
             {{"providerName", "subscription"}, {"path", "/p.yaml"}, {"type", "Proxy"}, {"data", "proxies: []"}},
             "",
             noResponse(M::sideLoadExternalProvider)},
            {M::startLog, C::loggedOnly, {}, ROW_START(startLog()), none, none, gives(none)},
            {M::setHostActive, C::loggedOnly, {}, ROW_START(setHostActive(true)), true, none, gives(none)},
            {M::stopLog, C::loggedOnly, {}, ROW_START(stopLog()), none, none, gives(none)},
            {M::startListener, C::plain, ROW_CALL(startListener()), {}, none, true, gives(false)},
            {M::stopListener, C::plain, ROW_CALL(stopListener()), {}, none, true, gives(false)},
            {M::getMemoryStats, C::plain, ROW_CALL(getMemoryStats()), {}, none, memory, gives(none)},
            {M::getCoreVersion, C::plain, ROW_CALL(getCoreVersion()), {}, none, "v1.19.0-stand-in", gives("")},
            {M::setupConfig,
             C::text,
             ROW_CALL(setupConfig(
                 SetupParams({.selectedMap = SelectedMap({{QStringLiteral("Proxy"), QStringLiteral("DIRECT-B")}}),
                              .testUrl = QStringLiteral("https://t.example.test/204"),
                              .skipCertVerify = false}))),
             {},
             {{"selected-map", {{"Proxy", "DIRECT-B"}}},
              {"test-url", "https://t.example.test/204"},
              {"skip-cert-verify", false}},
             "",
             noResponse(M::setupConfig)},
            {M::clearEffect, C::text, ROW_CALL(clearEffect(42)), {}, 42, "", noResponse(M::clearEffect)},
            {M::watchRoute, C::plain, ROW_CALL(watchRoute(true)), {}, true, route, gives(none)},
            {M::checkRoutes,
             C::plain,
             rowCall([hit](CoreHandlerInterface &h) {
                 // Two route lists with one hit each. The nesting survives on the wire: "routes"
                 // is an array of arrays, and the answer holds one flag for each inner array.
                 const RouteHitLists routes = {{RouteHit::fromJson(hit)},
                                               {RouteHit({.host = QStringLiteral("x"),
                                                          .proxy = QStringLiteral("Proxy"),
                                                          .exit = QStringLiteral("DIRECT-B")})}};
                 return h.checkRoutes(CheckRoutesParams({.routes = routes}));
             }),
             {},
             {{"routes",
               {Json::array({hit}), Json::array({{{"host", "x"}, {"proxy", "Proxy"}, {"exit", "DIRECT-B"}}})}}},
             routeCheck,
             gives(none),
             25s},
            {M::getTunFailed, C::plain, ROW_CALL(getTunFailed()), {}, none, false, gives(false)},
        };
    }

    // A scenario that gives every method of the rows the same rule.
    static QByteArray everyMethod(const QList<HandlerRow> &rows, const Json &rule) {
        // Methods that have two rows, such as validateConfig and buildProfile, write the same key
        // twice with the same rule, so repetition does no harm. With a null rule the text begins
        // {"methods":{"initClash":{"result":null}, and so on.
        Json methods = Json::object();
        for (const HandlerRow &row : rows)
            methods[wireName(row.method).toStdString()] = rule;
        return QByteArray::fromStdString(Json{{"methods", methods}}.dump());
    }

    // Waits until the stand-in received a call of `method` (logged-only
    // operations are not awaited by anybody).
    void waitForCall(CoreMethod method, int count = 1) {
        // Polls the complete list of calls, so count is a total since the core started and not a
        // number of new calls. The default of 1 is enough while a logged-only method is called
        // once per test; a repeated call needs a higher count.
        spinUntil([&] {
            int seen = 0;
            for (const Json &call : receivedCalls())
                seen += call["method"] == wireName(method).toStdString() ? 1 : 0;
            return seen >= count;
        });
    }

    // Filled by rows(), and empty until that has run.
    QString profile_;
};

TEST_F(CoreHandlerTest, EveryOperationSendsItsArgumentsAndDecodesTheAnswer) {
    // Connecting without a scenario leaves the core to its own built-in answers, which are the
    // ones the table describes.
    connectCore();
    // This test does not go through initCore(), which would also create the directory in which the
    // buildProfile rows look for their file.
    QDir().mkpath(spillDir());
    const QList<HandlerRow> table = rows();
    // Every method the application sends has at least one row.
    std::set<CoreMethod> covered;
    for (const HandlerRow &row : table)
        covered.insert(row.method);
    // Walks over the whole enumeration, so a new CoreMethod fails here until it gets a row or is
    // added to the four exceptions below. A failed expectation does not stop the loop, so all
    // missing methods are named in one run.
    for (CoreMethod m : enumValues<CoreMethod>()) {
        if (m != CoreMethod::message && m != CoreMethod::shutdown && m != CoreMethod::crash &&
            m != CoreMethod::updateDns) {
            EXPECT_TRUE(covered.count(m)) << wireName(m).toStdString();
        }
    }

    for (const HandlerRow &row : table) {
        // Adds the method name to every failure in this iteration; otherwise a failing row could
        // not be told from the others.
        SCOPED_TRACE(wireName(row.method).toStdString());
        // Taken anew for each row, so the check below can demand exactly one further call. An
        // operation that retried or sent a second method would fail it.
        const int before = int(receivedCalls().size());
        // Cleared so that a limit left by the row before, such as the 30 seconds of
        // asyncTestDelay, is not taken for one set by this row.
        handler_->lastLimit.reset();
        if (row.convention == Convention::loggedOnly) {
            row.start(*handler_);
            // start returns before the call has reached the core, so the checks below would run
            // too early without this wait.
            waitForCall(row.method);
        } else {
            EXPECT_EQ(await(row.call(*handler_)), row.decoded);
        }
        // The expected side is an optional that holds a value even for methods without arguments:
        // it then contains JSON null, which is not the same as an empty optional.
        EXPECT_EQ(lastSent(row.method), std::optional<Json>(row.sent));
        EXPECT_EQ(receivedCalls().size(), before + 1);
        // A row without a limit expects none to have been passed, which leaves the client's
        // default in force.
        EXPECT_EQ(handler_->lastLimit, row.limit ? std::optional<microseconds>(*row.limit) : std::nullopt);
    }
    // Nobody awaits the logged-only operations, so a failure of theirs would show up only as such
    // a line.
    EXPECT_TRUE(logs_->matching(QString()).filter(QStringLiteral(" failed: ")).isEmpty());
}

TEST_F(CoreHandlerTest, NullAnswersGiveEachOperationsDefaultOrItsFailure) {
    // The table has to exist before the core starts, because the scenario it is started with is
    // generated from the methods of the rows.
    const QList<HandlerRow> table = rows();
    connectCore(everyMethod(table, {{"result", nullptr}}));
    QDir().mkpath(spillDir());
    for (const HandlerRow &row : table) {
        SCOPED_TRACE(wireName(row.method).toStdString());
        if (row.convention == Convention::loggedOnly) {
            row.start(*handler_);
            // Nothing is returned to compare, so the call only has to arrive; whether the null
            // answer was accepted shows in the log check at the end.
            waitForCall(row.method);
            continue;
        }
        // Tests whether a default exists, not what it is. For getProxyDefinition the default is
        // JSON null, and the row still takes this branch.
        if (row.onNull.value) {
            EXPECT_EQ(await(row.call(*handler_)), *row.onNull.value);
            continue;
        }
        auto error = coreErrorOf([&] { await(row.call(*handler_)); });
        // Stops the test if nothing was raised, since the lines below read the exception.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), row.onNull.code);
        EXPECT_EQ(error->message(), row.onNull.message);
    }
    // Waiting for a call proves only that the core received it. Running the pending events first
    // lets completions that are already queued write their log lines before the log is searched.
    drainEvents();
    EXPECT_TRUE(logs_->matching(QString()).filter(QStringLiteral(" failed: ")).isEmpty());
}

TEST_F(CoreHandlerTest, ErrorAnswersReachTheCallerOrAreOnlyLogged) {
    const QList<HandlerRow> table = rows();
    connectCore(
        everyMethod(table, {{"action", "error"}, {"code", "stand_in_error"}, {"message", "the stand-in refused"}}));
    for (const HandlerRow &row : table) {
        SCOPED_TRACE(wireName(row.method).toStdString());
        // These rows need no separate wait for the call: the awaited log line can appear only
        // after the error answer has come back.
        if (row.convention == Convention::loggedOnly) {
            const QString line = wireName(row.method) + QStringLiteral(" failed: ");
            row.start(*handler_);
            spinUntil([&] { return logs_->contains(line); });
            // A refusal by a running core is logged as a warning, in contrast to a lost
            // connection, which is logged at debug level.
            EXPECT_TRUE(logs_->contains(line, LogLevel::warning));
            EXPECT_TRUE(logs_->contains(QStringLiteral("the stand-in refused")));
            continue;
        }
        // Operations with a default raise here too. getTraffic, for example, turns a null answer
        // into zero traffic but passes an error answer on, so callers can tell the two apart.
        auto error = coreErrorOf([&] { await(row.call(*handler_)); });
        ASSERT_TRUE(error);
        // Code and message arrive exactly as the core sent them, without a prefix for the method.
        EXPECT_EQ(error->code(), "stand_in_error");
        EXPECT_EQ(error->message(), "the stand-in refused");
    }
}

TEST_F(CoreHandlerTest, NoAnswerActsAsANullAnswerUnderEachConvention) {
    // One method is picked for each convention: getTraffic for plain, setupConfig for text and
    // stopLog for logged only.
    connectCore(R"({"methods":{"getTraffic":{"action":"never"},"setupConfig":{"action":"never"},
                               "stopLog":{"action":"never"}}})");
    // Must be set before the first call. These methods never answer, so each call lasts as long as
    // its limit.
    handler_->callLimit = 200ms;
    // Plain: the default.
    EXPECT_EQ(await(handler_->getTraffic(false)), Traffic());
    // Text: "no_response".
    auto error = coreErrorOf([&] { await(handler_->setupConfig(SetupParams())); });
    ASSERT_TRUE(error);
    // The code and message are the same as for a null answer, so a caller cannot tell silence from
    // null.
    EXPECT_EQ(error->code(), "no_response");
    EXPECT_EQ(error->message(), "Core did not answer setupConfig");
    // Logged only: the client's time-out warning and nothing else.
    handler_->stopLog();
    // The time-out line marks the end of the call. Looking for a failure line before that would
    // prove nothing, because none could have been written yet.
    spinUntil([&] { return logs_->contains(QStringLiteral("Core method stopLog timed out")); });
    EXPECT_FALSE(logs_->contains(QStringLiteral("stopLog failed")));
}

TEST_F(CoreHandlerTest, ListAnswersOfAnotherLengthAreNoAnswer) {
    // The answers differ in length from the input in both directions: one verdict for two proxies,
    // three links for two proxies, and no list for one link. Results belong to inputs by position,
    // so an answer of another length cannot be matched up.
    connectCore(R"({"methods":{"validateProxies":{"result":[""]},"encodeShareLinks":{"result":["a","b","c"]},
                               "decodeShareLinks":{"result":[]}}})");
    const QList<Json> two = {Json{{"name", "a"}}, Json{{"name", "b"}}};
    // The calls are stored as functions so that one loop can check all three. They refer to two,
    // which outlives the loop.
    for (auto [method, call] : std::initializer_list<std::pair<CoreMethod, std::function<void()>>>{
             {CoreMethod::validateProxies, [&] { await(handler_->validateProxies(two)); }},
             {CoreMethod::encodeShareLinks, [&] { await(handler_->encodeShareLinks(two)); }},
             {CoreMethod::decodeShareLinks, [&] { await(handler_->decodeShareLinks({QStringLiteral("x")})); }}}) {
        auto error = coreErrorOf(call);
        ASSERT_TRUE(error) << wireName(method).toStdString();
        // A list of the wrong length is reported just like a null answer, with no separate code
        // for it.
        EXPECT_EQ(error->code(), "no_response");
        EXPECT_EQ(error->message(), QStringLiteral("Core did not answer ") + wireName(method));
    }
}

TEST_F(CoreHandlerTest, EmptyBuiltProfileAndUnknownRuleSetNames) {
    connectCore(R"({"methods":{"buildProfile":{"result":""},
                               "compileRuleSet":{"result":{"behavior":"domain","format":"zip"}}}})");
    // An empty path is treated as a missing one and gives the same code and message as the null
    // answer in the buildProfile rows.
    auto error = coreErrorOf([&] { await(handler_->buildProfile(SetupBase())); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), "empty_result");
    EXPECT_EQ(error->message(), "Core returned no built profile");
    // An unknown name is the converter's argument error, not a core failure.
    EXPECT_THROW(await(handler_->compileRuleSet(QStringLiteral("a"), QString(), false)), ArgumentError);
}

TEST_F(CoreHandlerTest, LoggedOnlyFailuresOfAnUnavailableCoreAreDebugLines) {
    // The core drops the connection instead of answering, so the call ends without either a result
    // or an error answer.
    connectCore(R"({"methods":{"resetTraffic":{"action":"disconnect"}}})");
    handler_->resetTraffic();
    // Waits for the line at any level first. A wrong level then fails the next check at once
    // instead of running into the wait's time-out.
    spinUntil([&] { return logs_->contains(QStringLiteral("resetTraffic failed: ")); });
    EXPECT_TRUE(logs_->contains(QStringLiteral("resetTraffic failed: "), LogLevel::debug));
}

TEST_F(CoreHandlerTest, NoConnectedCoreGivesAnEmptyConnectionListAfterTheWait) {
    // No core is started in this test, so the call waits for a connection that does not come. The
    // shortened wait keeps the test brief.
    client_->setConnectionWaitForTesting(200ms);
    // The caller gets the same empty list as after a null answer, so only the warning in the log
    // shows that no core was there.
    EXPECT_TRUE(await(handler_->getConnections()).isEmpty());
    EXPECT_TRUE(logs_->contains(QStringLiteral("Core method getConnections timed out after"), LogLevel::warning));
}

TEST(CoreCrashText, HeadlineThenCauseThenCoreDone) {
    const auto cause = std::make_exception_ptr(std::runtime_error("pipe closed"));
    // A headline wins even if a cause is given as well; the cause is then not mentioned.
    EXPECT_EQ(coreCrashText(QStringLiteral("panic: nil map"), cause), "panic: nil map");
    // Without a headline the text is the what() of the stored exception, and with neither of them
    // a fixed text is used.
    EXPECT_EQ(coreCrashText(std::nullopt, cause), "pipe closed");
    EXPECT_EQ(coreCrashText(std::nullopt, nullptr), "core done");

    RecordingListener listener;
    // Registered on the shared event manager before the report, because a listener that joins
    // after the dispatch would miss the event.
    listener.listenTo();
    reportCoreCrash(std::nullopt, nullptr);
    // The report reaches listeners as an ordinary queued event, so the event loop has to run
    // before anything is recorded.
    spinUntil([&] { return !listener.seen.isEmpty(); });
    EXPECT_EQ(listener.seen, QStringList({QStringLiteral("crash")}));
    // value(0) gives a default element for an empty list, so a missing event shows up as a failed
    // comparison and not as an out-of-range access.
    EXPECT_EQ(listener.payloads.value(0), Json("core done"));
}

} // namespace

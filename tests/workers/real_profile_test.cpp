// The running configuration builder, one concern per test over small fixture
// configurations: each test builds, reads the YAML back and checks the keys
// that concern decides.
#include "tests/support/async.h"
#include "tests/support/generated_profile.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/workers/real_profile.h"
#include "veltrin/yaml/yaml.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

std::string str(const QString &text) { return text.toStdString(); }

// The baseline for every test: safe mode off, no overrides and no match target, so a test switches
// on just what it checks. Profile id 7 reappears in the provider paths, and defaultUA is what
// "global-ua" falls back to.
MakeRealProfileState stateOf(const Json &raw, const PatchClashConfig &patch = PatchClashConfig()) {
    return MakeRealProfileState({.profilesPath = "/home/u/profiles",
                                 .profileId = 7,
                                 .rawConfig = raw,
                                 .realPatchConfig = patch,
                                 .overrides = ProfileOverrides(),
                                 .bypassPrivateRoute = false,
                                 .keepEmptyDnsOverrides = true,
                                 .appendSystemDns = false,
                                 .defaultUA = "Orbelith/v1.0.0 core/v1 Platform/linux",
                                 .matchTarget = std::nullopt,
                                 .safeMode = false});
}

// Reading the written YAML back, rather than looking at an intermediate tree, also checks that the
// writer keeps the type of a value, such as the text "443" against the number 443.
Json build(const MakeRealProfileState &state) { return loadPlainYaml(buildRealProfile(state).yaml); }

Json build(const Json &raw, const PatchClashConfig &patch = PatchClashConfig()) { return build(stateOf(raw, patch)); }

using veltrin::test::keysOf;

// The default patch has no controller address, and the dashboard keys depend on one, so dashboard
// tests have to start from here.
PatchClashConfig withController(const QString &address) {
    return PatchClashConfig().copyWith({.externalController = address});
}

// All rules built here share id 1, so the expectations can rest on text and order but not on ids.
Rule rule(RuleAction action, const QString &content, const QString &target) {
    return Rule({.id = 1, .ruleAction = action, .content = content, .ruleTarget = target});
}

TEST(RealProfile, SafeModeSwitchesOffEveryListenerAndTheController) {
    const Json raw = veltrin::test::parse(R"({
        "external-ui": "ui", "listeners": [{"name": "in", "type": "socks", "port": 1}],
        "tunnels": ["tcp,127.0.0.1:1,a.example:1,p"], "ss-config": "ss://x", "vmess-config": "vmess://y",
        "tuic-server": {"enable": true, "listen": ":443"}, "iptables": {"enable": true},
        "dns": {"enable": true, "listen": "0.0.0.0:53"}, "ntp": {"enable": true, "write-to-system": true}})");
    // A loopback controller would be written even without a secret, so the empty value below is
    // the work of safe mode and not of the address check.
    const Json out = build(stateOf(raw, withController("127.0.0.1:9090")).copyWith({.safeMode = true}));
    EXPECT_EQ(out["external-controller"], "");
    EXPECT_EQ(out["external-ui"], "");
    EXPECT_EQ(out["listeners"], Json::array());
    EXPECT_EQ(out["tunnels"], Json::array());
    EXPECT_EQ(out["ss-config"], "");
    EXPECT_EQ(out["vmess-config"], "");
    // The section is replaced as a whole: "listen" disappears along with the old "enable".
    EXPECT_EQ(out["tuic-server"], Json({{"enable", false}}));
    EXPECT_EQ(out["iptables"], Json({{"enable", false}}));
    // DNS itself is not switched off; it just loses its listening address.
    EXPECT_EQ(out["dns"]["listen"], "");
    // Time sync stays enabled, but setting the system clock is turned off.
    EXPECT_EQ(out["ntp"], Json({{"enable", true}, {"write-to-system", false}}));

    // Without an "ntp" map none is made up.
    const Json bare = build(stateOf(Json::object()).copyWith({.safeMode = true}));
    EXPECT_FALSE(bare.contains("ntp"));
    // The empty "listen" is written even when the profile has no "dns" section.
    EXPECT_EQ(bare["dns"]["listen"], "");
}

TEST(RealProfile, ControllerAndSecretComeFromThePatch) {
    const Json raw = veltrin::test::parse(R"({"external-controller": "0.0.0.0:1", "secret": "theirs",
        "external-controller-tls": "0.0.0.0:2", "external-controller-unix": "/tmp/x.sock"})");
    // All controller values in the profile lose: address and secret are taken from the patch, and
    // the further controller endpoints are blanked.
    const Json out = build(raw, withController("127.0.0.1:9090").copyWith({.secret = "mine"}));
    EXPECT_EQ(out["external-controller"], "127.0.0.1:9090");
    EXPECT_EQ(out["secret"], "mine");
    EXPECT_EQ(out["external-controller-tls"], "");
    EXPECT_EQ(out["external-controller-unix"], "");
    // The profile does not mention this key, so the empty value is written in any case and not
    // merely when there is something to clear.
    EXPECT_EQ(out["external-controller-pipe"], "");
}

TEST(RealProfile, AControllerOthersReachWithoutASecretStaysClosed) {
    const struct {
        const char *address;
        const char *secret;
        const char *written;
    } cases[] = {
        {"0.0.0.0:9090", "", ""},
        {":9090", "", ""},
        {"192.168.1.2:9090", "", ""},
        {"[::]:9090", "", ""},
        {"0.0.0.0:9090", "s", "0.0.0.0:9090"},
        {"127.0.0.1:9090", "", "127.0.0.1:9090"},
        {"127.8.0.1:9090", "", "127.8.0.1:9090"},
        {"localhost:9090", "", "localhost:9090"},
        {"[::1]:9090", "", "[::1]:9090"},
    };
    for (const auto &c : cases) {
        const Json out =
            build(Json::object(),
                  withController(QString::fromLatin1(c.address)).copyWith({.secret = QString::fromLatin1(c.secret)}));
        EXPECT_EQ(out["external-controller"], c.written) << c.address << " secret '" << c.secret << "'";
    }
}

TEST(RealProfile, IptablesWithABlankInTheInterfaceIsSwitchedOff) {
    // A blank inside the interface name replaces the entire table by a disabled one, while a plain
    // name or a missing one leaves the table as it was.
    const struct {
        const char *table;
        const char *expected;
    } cases[] = {
        {R"({"enable": true, "inbound-interface": "eth 0"})", R"({"enable": false})"},
        {R"({"enable": true, "inbound-interface": "eth0"})", R"({"enable": true, "inbound-interface": "eth0"})"},
        {R"({"enable": true})", R"({"enable": true})"},
    };
    for (const auto &c : cases) {
        const Json out = build(Json{{"iptables", veltrin::test::parse(c.table)}});
        EXPECT_EQ(out["iptables"], veltrin::test::parse(c.expected)) << c.table;
    }
}

TEST(RealProfile, DashboardFoldersMustBeSafeRelativePaths) {
    // The refused forms are absolute paths, network shares, drive letters with or without a slash
    // after them, parent steps with either separator, and the empty text. Backslash forms are
    // refused on every platform, as the test does not depend on where it runs.
    const char *const hostile[] = {"/etc",     "\\\\server\\share", "C:\\ui", "c:ui", "../ui",
                                   "ui/../..", "a\\..\\b",          "",       "\\ui"};
    for (const char *folder : hostile) {
        const Json out =
            build(Json{{"external-ui", folder}, {"external-ui-name", folder}}, withController("127.0.0.1:9090"));
        // A refused folder does not turn the dashboard off: the default folder takes its place,
        // and since this profile names no download address, the default archive address is added
        // with it.
        EXPECT_EQ(out["external-ui"], "zashboard") << folder;
        EXPECT_EQ(out["external-ui-url"], kDashboardArchiveUrl) << folder;
        // The name has no default to fall back to, so a refused one becomes empty.
        EXPECT_EQ(out["external-ui-name"], "") << folder;
    }
    // An accepted folder keeps the profile's own download address and name next to it.
    const Json plain = build(Json{{"external-ui", "ui/dash"},
                                  {"external-ui-url", "https://their.example/ui.zip"},
                                  {"external-ui-name", "meta"}},
                             withController("127.0.0.1:9090"));
    EXPECT_EQ(plain["external-ui"], "ui/dash");
    EXPECT_EQ(plain["external-ui-url"], "https://their.example/ui.zip");
    EXPECT_EQ(plain["external-ui-name"], "meta");
    // A value that is not text is handled like a refused folder, without an error.
    const Json number = build(Json{{"external-ui", 5}}, withController("127.0.0.1:9090"));
    EXPECT_EQ(number["external-ui"], "zashboard");

    // No controller: no dashboard, and no download address is added.
    const Json off = build(Json{{"external-ui", "ui"}});
    EXPECT_EQ(off["external-ui"], "");
    EXPECT_FALSE(off.contains("external-ui-url"));
}

TEST(RealProfile, LocalPathRefusesEveryEscape) {
    EXPECT_EQ(localPath(Json("ui")), "ui");
    // "..d" merely begins with two dots, so the check must compare whole path segments and not
    // search for "..".
    EXPECT_EQ(localPath(Json("a/b.c/..d")), "a/b.c/..d");
    // Null and numbers give the empty text just as refused paths do, so callers can test for empty
    // alone.
    for (const Json &bad : {Json(nullptr), Json(1), Json(""), Json("/a"), Json("\\\\h\\s"), Json("D:/x"), Json(".."),
                            Json("a/../b"), Json("a\\..")})
        EXPECT_EQ(localPath(bad), "") << bad.dump();
}

TEST(RealProfile, InterfaceNameFollowsThePatchMode) {
    // The same profile value goes through the three modes: clear writes an empty text over it,
    // follow passes it on, and custom puts the patch's name in its place.
    const Json profile{{"interface-name", "eth0"}};
    EXPECT_EQ(
        build(profile, PatchClashConfig().copyWith({.interfaceNameMode = InterfaceNameMode::clear}))["interface-name"],
        "");
    EXPECT_EQ(
        build(profile, PatchClashConfig().copyWith({.interfaceNameMode = InterfaceNameMode::follow}))["interface-name"],
        "eth0");
    // In follow mode a profile without the key yields none; no empty value is made up.
    EXPECT_FALSE(build(Json::object(), PatchClashConfig().copyWith({.interfaceNameMode = InterfaceNameMode::follow}))
                     .contains("interface-name"));
    EXPECT_EQ(build(profile, PatchClashConfig().copyWith({.interfaceNameMode = InterfaceNameMode::custom,
                                                          .interfaceName = "wlan0"}))["interface-name"],
              "wlan0");
}

TEST(RealProfile, GeneralKeysAreForcedInTheirOrder) {
    const PatchClashConfig patch = PatchClashConfig().copyWith({.mixedPort = 7891,
                                                                .socksPort = 7892,
                                                                .port = 7893,
                                                                .mode = Mode::global,
                                                                .allowLan = true,
                                                                .logLevel = LogLevel::warning,
                                                                .findProcessMode = FindProcessMode::strict,
                                                                .routingMark = 6});
    // The profile's own "mode" and "mixed-port" differ from the patch, so the test shows their
    // values being replaced while the keys stay in front.
    MakeRealProfileState state = stateOf(Json{{"mode", "rule"}, {"mixed-port", 1}}, patch);
    state = state.copyWith({.authentication = QStringList{"user:pass"}});
    const Json out = build(state);
    const std::vector<std::string> keys = keysOf(out);
    // The order is fixed for the first 28 keys; later ones such as "geo-auto-update" are checked
    // by value alone.
    const std::vector<std::string> head(keys.begin(), keys.begin() + 28);
    EXPECT_EQ(head, (std::vector<std::string>{"mode",
                                              "mixed-port",
                                              "external-controller",
                                              "secret",
                                              "external-controller-tls",
                                              "external-controller-unix",
                                              "external-controller-pipe",
                                              "external-ui",
                                              "external-ui-name",
                                              "interface-name",
                                              "tcp-concurrent",
                                              "unified-delay",
                                              "ipv6",
                                              "log-level",
                                              "port",
                                              "socks-port",
                                              "keep-alive-interval",
                                              "keep-alive-idle",
                                              "disable-keep-alive",
                                              "routing-mark",
                                              "redir-port",
                                              "tproxy-port",
                                              "find-process-mode",
                                              "allow-lan",
                                              "authentication",
                                              "skip-auth-prefixes",
                                              "tun",
                                              "geodata-loader"}));
    // From here on the values show that the patch beats the profile, for example 7891 over the
    // profile's mixed port of 1.
    EXPECT_EQ(out["mode"], "global");
    EXPECT_EQ(out["mixed-port"], 7891);
    EXPECT_EQ(out["port"], 7893);
    EXPECT_EQ(out["socks-port"], 7892);
    EXPECT_EQ(out["log-level"], "warning");
    EXPECT_EQ(out["find-process-mode"], "strict");
    EXPECT_EQ(out["allow-lan"], true);
    EXPECT_EQ(out["routing-mark"], 6);
    EXPECT_EQ(out["authentication"], Json::array({"user:pass"}));
    // No prefixes were given, so the list is written empty instead of being left out.
    EXPECT_EQ(out["skip-auth-prefixes"], Json::array());
    EXPECT_EQ(out["geodata-loader"], "memconservative");
    EXPECT_EQ(out["geo-auto-update"], false);
    EXPECT_EQ(out["geo-update-interval"], 24);
}

TEST(RealProfile, TunSectionIsTheProfilesWithTheApplicationsOnTop) {
    // The fixture mixes keys that the application decides, such as "stack", "dns-hijack" and
    // "auto-route", with keys that it leaves to the profile, "mtu" and the excluded addresses.
    const Json raw = veltrin::test::parse(R"({"tun": {"stack": "gvisor", "dns-hijack": ["8.8.8.8:53"], "mtu": 1400,
        "auto-route": false, "route-exclude-address": ["1.2.3.0/24"]}})");
    const Json out = build(raw);
    EXPECT_EQ(out["tun"]["dns-hijack"], Json::array({"any:53"}));
    EXPECT_EQ(out["tun"]["mtu"], 1400);
    // The profile says false here; the application's value wins.
    EXPECT_EQ(out["tun"]["auto-route"], true);
    EXPECT_EQ(out["tun"]["auto-detect-interface"], true);
    // The expected text is read from the default patch, so changing that default does not break
    // this test.
    EXPECT_EQ(out["tun"]["stack"], str(enumName(PatchClashConfig().tun().stack())).c_str());
    EXPECT_EQ(out["tun"]["route-exclude-address"], Json::array({"1.2.3.0/24"}));

    // The profile's TUN override decides "dns-hijack"; private ranges follow
    // the profile's own exclusions.
    MakeRealProfileState state = stateOf(raw).copyWith({.bypassPrivateRoute = true});
    // The value in the tun override takes effect because its key is also listed in
    // tunOverrideKeys; the key set decides which fields count.
    state = state.copyWith({.overrides = ProfileOverrides().copyWith(
                                {.tun = ProfileTun().copyWith({.dnsHijack = QStringList{"tcp://any:53"}}),
                                 .tunOverrideKeys = TunOverrideKeys({TunOverrideKey::dnsHijack})})});
    const Json over = build(state);
    EXPECT_EQ(over["tun"]["dns-hijack"], Json::array({"tcp://any:53"}));
    const Json &routes = over["tun"]["route-exclude-address"];
    // One exclusion from the profile plus eleven private ranges make twelve. The check stops the
    // test before the indexes below could run past the end.
    ASSERT_EQ(routes.size(), 12u);
    EXPECT_EQ(routes[0], "1.2.3.0/24");
    EXPECT_EQ(routes[1], "0.0.0.0/8");
    EXPECT_EQ(routes[11], "ff00::/8");

    // A "tun" that is no map is replaced.
    EXPECT_EQ(build(Json{{"tun", "on"}})["tun"]["auto-route"], true);
}

TEST(RealProfile, SnifferOverrideAndPortTexts) {
    // Ports come as numbers and as a range text, since both spellings are accepted in a profile.
    const Json raw = veltrin::test::parse(R"({"sniffer": {"enable": false, "sniff": {"TLS": {"ports": [443, 8443]},
        "HTTP": {"ports": [80, "8080-8880"], "override-destination": true}}}})");
    const Json out = build(raw);
    // Numbers turn into texts, 443 into "443", so that single ports and ranges share one type in
    // the written list.
    EXPECT_EQ(out["sniffer"]["sniff"]["TLS"]["ports"], Json::array({"443", "8443"}));
    EXPECT_EQ(out["sniffer"]["sniff"]["HTTP"]["ports"], Json::array({"80", "8080-8880"}));
    // Without an override the profile's false stands.
    EXPECT_EQ(out["sniffer"]["enable"], false);

    MakeRealProfileState state = stateOf(raw);
    // Just "enable" is listed as overridden, so the protocols of the profile have to survive.
    state = state.copyWith({.overrides = ProfileOverrides().copyWith(
                                {.sniffer = Sniffer().copyWith({.enable = true}),
                                 .snifferOverrideKeys = SnifferOverrideKeys({SnifferOverrideKey::enable})})});
    const Json over = build(state);
    EXPECT_EQ(over["sniffer"]["enable"], true);
    // The conversion to texts also takes place when an override is applied.
    EXPECT_EQ(over["sniffer"]["sniff"]["TLS"]["ports"], Json::array({"443", "8443"}));

    // A protocol entry that is no map cannot be worked on.
    EXPECT_THROW(buildRealProfile(stateOf(veltrin::test::parse(R"({"sniffer": {"sniff": {"TLS": [443]}}})"))),
                 ConfigTypeError);
}

TEST(RealProfile, ProfileSectionNeverStoresSelections) {
    EXPECT_EQ(build(Json::object())["profile"], Json({{"store-selected", false}}));
    // An explicit null is treated like a missing section, whereas a list in its place is an error,
    // as the last check shows.
    EXPECT_EQ(build(Json{{"profile", nullptr}})["profile"], Json({{"store-selected", false}}));
    // Other keys of the section are kept; "store-selected" is forced to false even when the
    // profile asks for true.
    EXPECT_EQ(build(veltrin::test::parse(R"({"profile": {"store-fake-ip": true, "store-selected": true}})"))["profile"],
              Json({{"store-fake-ip", true}, {"store-selected", false}}));
    EXPECT_THROW(buildRealProfile(stateOf(Json{{"profile", Json::array()}})), ConfigTypeError);
}

TEST(RealProfile, ProviderFilesAreConfinedToTheProfilesDirectory) {
    // The paths try a climb out of the directory, an absolute file and a drive path. None of the
    // first two kinds of provider may decide where its file lies.
    const Json raw = veltrin::test::parse(R"({
        "proxy-providers": {
            "p": {"type": "http", "url": "https://sub.example/p", "path": "../../../../etc/cron.d/x"},
            "local": {"type": "file", "path": "/etc/passwd"},
            "inl": {"type": "inline", "payload": [{"name": "a", "type": "ss"}], "path": "/tmp/x"}},
        "rule-providers": {"r": {"type": "http", "behavior": "domain", "url": "https://rules.example/r.yaml",
                                 "path": "C:\\Windows\\x"}}})");
    const Json out = build(raw);
    const QString dir = QStringLiteral("/home/u/profiles/providers/7/");
    // The file name is the MD5 of name, "@" and URL, so two providers that share a URL but not a
    // name get separate files.
    EXPECT_EQ(out["proxy-providers"]["p"]["path"],
              str(dir + "proxies/" + toMd5(QStringLiteral("p@https://sub.example/p"))));
    // A provider without a URL is hashed from its section and name instead. Its own path is
    // replaced too, so it no longer points at the file it named.
    EXPECT_EQ(out["proxy-providers"]["local"]["path"],
              str(dir + "proxies/" + toMd5(QStringLiteral("proxy-providers/local"))));
    // An inline provider carries its payload with it and is passed through untouched, including
    // its "path".
    EXPECT_EQ(out["proxy-providers"]["inl"], raw["proxy-providers"]["inl"]);
    EXPECT_EQ(out["rule-providers"]["r"]["path"],
              str(dir + "rules/" + toMd5(QStringLiteral("r@https://rules.example/r.yaml"))));
    // Only the path is rewritten; other fields of the provider remain.
    EXPECT_EQ(out["rule-providers"]["r"]["behavior"], "domain");
}

TEST(RealProfile, InjectedProvidersComeFirstAndYieldToTheProfiles) {
    // "shared" exists both in the profile and among the injected providers, which makes it the
    // case where one of the two has to yield.
    const Json raw = veltrin::test::parse(R"({"rule-providers": {"shared": {"type": "http", "url": "https://r/s"},
                                                        "own": {"type": "http", "url": "https://r/o"}}})");
    MakeRealProfileState state = stateOf(raw);
    state = state.copyWith(
        {.injectedProxyProviders = JsonMap{{"Sub", Json{{"type", "file"}, {"path", "/home/u/profiles/3.yaml"}}}},
         .injectedRuleProviders = JsonMap{{"extra", Json{{"type", "file"}, {"path", "/home/u/providers/rules/e"}}},
                                          {"shared", Json{{"type", "file"}, {"path", "/elsewhere"}}}}});
    const Json out = build(state);
    // Injected names come first, and "shared" keeps the place it had among them even though its
    // content is the profile's. "own" follows as new.
    EXPECT_EQ(keysOf(out["rule-providers"]), (std::vector<std::string>{"extra", "shared", "own"}));
    // The injected path stays as given and is not turned into a hashed one, unlike the path of a
    // profile's provider.
    EXPECT_EQ(out["rule-providers"]["extra"]["path"], "/home/u/providers/rules/e");
    EXPECT_EQ(out["rule-providers"]["shared"]["url"], "https://r/s");
    // The profile has no "proxy-providers" at all, so the section is created from the injected
    // entry.
    EXPECT_EQ(out["proxy-providers"],
              veltrin::test::parse(R"({"Sub": {"type": "file", "path": "/home/u/profiles/3.yaml"}})"));
}

TEST(RealProfile, HostsFromThePatchSplitIntoLists) {
    // A comma in the patch's text separates several addresses, and the blank after it is trimmed.
    // A single address stays a plain text and does not become a list of one.
    const PatchClashConfig patch =
        PatchClashConfig().copyWith({.hosts = HostsMap{{"a.example", "1.1.1.1, 2.2.2.2"}, {"b.example", "3.3.3.3"}}});
    const Json out =
        build(veltrin::test::parse(R"({"hosts": {"c.example": "4.4.4.4", "b.example": "9.9.9.9"}})"), patch);
    EXPECT_EQ(out["hosts"], veltrin::test::parse(R"({"c.example": "4.4.4.4", "b.example": "3.3.3.3",
                                            "a.example": ["1.1.1.1", "2.2.2.2"]})"));
    // Without any hosts an empty map is still written.
    EXPECT_EQ(build(Json::object())["hosts"], Json::object());
}

TEST(RealProfile, DnsGetsDefaultsWhenNotEnabledThenTheOverrides) {
    // The text "yes" is not the boolean true, so the section counts as not enabled and gets the
    // defaults.
    const Json off = build(veltrin::test::parse(R"({"dns": {"enable": "yes", "ipv6": true}})"));
    EXPECT_EQ(off["dns"]["enable"], true);
    EXPECT_EQ(off["dns"]["enhanced-mode"], "fake-ip");
    EXPECT_EQ(off["dns"]["nameserver"],
              Json::array({"https://dns.google/dns-query", "https://cloudflare-dns.com/dns-query"}));
    // A key the profile sets itself survives the defaults.
    EXPECT_EQ(off["dns"]["ipv6"], true);

    const Json on = build(veltrin::test::parse(R"({"dns": {"enable": true, "nameserver": ["1.1.1.1"]}})"));
    // An enabled section passes through exactly as written; no default is mixed into it.
    EXPECT_EQ(on["dns"], veltrin::test::parse(R"({"enable": true, "nameserver": ["1.1.1.1"]})"));

    // An overridden key with an empty value is applied for a subscription
    // (keep-empty) and left out for a custom profile.
    MakeRealProfileState state = stateOf(veltrin::test::parse(R"({"dns": {"enable": true, "fallback": ["8.8.8.8"]}})"));
    state = state.copyWith(
        {.overrides = ProfileOverrides().copyWith({.dns = Dns().copyWith({.fallback = QStringList()}),
                                                   .dnsOverrideKeys = DnsOverrideKeys({DnsOverrideKey::fallback})})});
    EXPECT_EQ(build(state)["dns"]["fallback"], Json::array());
    EXPECT_EQ(build(state.copyWith({.keepEmptyDnsOverrides = false}))["dns"]["fallback"], Json::array({"8.8.8.8"}));
}

TEST(RealProfile, NtpOverrideIsLaidOverTheProfiles) {
    // No section is made up when neither the profile nor an override has one.
    EXPECT_FALSE(build(Json::object()).contains("ntp"));
    MakeRealProfileState state =
        stateOf(veltrin::test::parse(R"({"ntp": {"enable": false, "server": "time.example"}})"));
    // The override names "enable" alone, so the server of the profile stays in place.
    state = state.copyWith(
        {.overrides = ProfileOverrides().copyWith(
             {.ntp = Ntp().copyWith({.enable = true}), .ntpOverrideKeys = NtpOverrideKeys({NtpOverrideKey::enable})})});
    EXPECT_EQ(build(state)["ntp"], veltrin::test::parse(R"({"enable": true, "server": "time.example"})"));
}

TEST(RealProfile, SystemDnsIsAppendedOnce) {
    const auto servers = [](const Json &raw) {
        return build(stateOf(raw).copyWith({.appendSystemDns = true}))["dns"]["nameserver"];
    };
    // With no server list in the profile one is created, holding just the system entry.
    EXPECT_EQ(servers(veltrin::test::parse(R"({"dns": {"enable": true}})")), Json::array({"system://"}));
    // The entry is already there, so it is neither repeated nor moved.
    EXPECT_EQ(servers(veltrin::test::parse(R"({"dns": {"enable": true, "nameserver": ["1.1.1.1", "system://"]}})")),
              Json::array({"1.1.1.1", "system://"}));
    EXPECT_EQ(servers(veltrin::test::parse(R"({"dns": {"enable": true, "nameserver": ["1.1.1.1"]}})")),
              Json::array({"1.1.1.1", "system://"}));
    // A server that is not a text stops the build rather than being skipped.
    EXPECT_THROW(buildRealProfile(stateOf(veltrin::test::parse(R"({"dns": {"enable": true, "nameserver": [1]}})"))
                                      .copyWith({.appendSystemDns = true})),
                 ConfigTypeError);
}

TEST(RealProfile, DnsServersAreCheckedWhetherOrNotSystemDnsIsAppended) {
    // The message is compared in full, because it names the key and, for a list, the index of the
    // bad entry: [1] is the second server.
    const struct {
        const char *dns;
        const char *error;
    } cases[] = {
        {R"({"dns": {"enable": true, "nameserver": ["1.1.1.1", 1]}})", "\"dns.nameserver[1]\" is not a text"},
        {R"({"dns": {"enable": true, "nameserver": "1.1.1.1"}})", "\"dns.nameserver\" is not a list"},
    };
    for (const auto &c : cases) {
        // Both settings must fail with the same message, so the check cannot depend on the step
        // that appends the system entry.
        for (const bool append : {false, true}) {
            SCOPED_TRACE(std::string(c.dns) + (append ? " appending" : ""));
            try {
                buildRealProfile(stateOf(veltrin::test::parse(c.dns)).copyWith({.appendSystemDns = append}));
                // Reached only when the build did not throw, which would otherwise pass unnoticed.
                ADD_FAILURE() << "no error";
            } catch (const ConfigTypeError &e) {
                EXPECT_STREQ(e.what(), c.error);
            }
        }
    }
    // A DNS override that replaces the profile's servers is what is checked.
    MakeRealProfileState state =
        stateOf(veltrin::test::parse(R"({"dns": {"enable": true, "nameserver": [1]}})"))
            .copyWith({.overrides = ProfileOverrides().copyWith(
                           {.dns = Dns().copyWith({.nameserver = {"9.9.9.9"}}),
                            .dnsOverrideKeys = DnsOverrideKeys({DnsOverrideKey::nameserver})})});
    EXPECT_EQ(build(state)["dns"]["nameserver"], Json::array({"9.9.9.9"}));
}

TEST(RealProfile, GeodataUserAgentAndPatchedUrls) {
    const Json out = build(Json::object());
    // The order of the four keys is compared as well as their presence.
    EXPECT_EQ(keysOf(out["geox-url"]), (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));
    EXPECT_EQ(out["global-ua"], "Orbelith/v1.0.0 core/v1 Platform/linux");
    // A user agent in the patch takes precedence over the default one from the state.
    EXPECT_EQ(build(Json::object(), PatchClashConfig().copyWith({.globalUa = "clash.meta"}))["global-ua"],
              "clash.meta");
}

TEST(RealProfile, RulesMatchTargetAndAddedRules) {
    // The second and third lines are MATCH rules too, as case and surrounding blanks do not
    // matter.
    const Json profileRules = Json::array({"DOMAIN,a.example,Proxy", " match , Auto", "Match,Other"});
    // MATCH as the target of an added rule is a placeholder for the target of the final rule; the
    // second rule has a fixed target and must never change.
    const QList<Rule> added{rule(RuleAction::DOMAIN, "b.example", "MATCH"),
                            rule(RuleAction::DOMAIN_SUFFIX, "c.example", "DIRECT")};
    // In the cases below a given target is trimmed, rewrites each MATCH line and fills the
    // placeholder. Without one, the last MATCH line supplies it: Auto, not the earlier Other. With
    // no such line either, the placeholder stays as the text MATCH. A blank target leaves even the
    // odd spelling " match , Auto" alone.
    const struct {
        const char *name;
        std::optional<QString> matchTarget;
        QList<Rule> addedRules;
        Json rules;
        Json expected;
    } cases[] = {
        {"target rewrites every MATCH line",
         QStringLiteral(" DIRECT "),
         {},
         profileRules,
         Json::array({"DOMAIN,a.example,Proxy", "MATCH,DIRECT", "MATCH,DIRECT"})},
        {"added MATCH rule takes the target and goes first", QStringLiteral("DIRECT"), added, profileRules,
         Json::array({"DOMAIN,b.example,DIRECT", "DOMAIN-SUFFIX,c.example,DIRECT", "DOMAIN,a.example,Proxy",
                      "MATCH,DIRECT", "MATCH,DIRECT"})},
        {"no target: the last MATCH line's target",
         std::nullopt,
         {rule(RuleAction::DOMAIN, "b.example", "match")},
         Json::array({"MATCH,Other", "DOMAIN,a,b", "MATCH,Auto"}),
         Json::array({"DOMAIN,b.example,Auto", "MATCH,Other", "DOMAIN,a,b", "MATCH,Auto"})},
        {"no MATCH line: the added rule keeps MATCH", std::nullopt, added, Json::array({"DOMAIN,a,b"}),
         Json::array({"DOMAIN,b.example,MATCH", "DOMAIN-SUFFIX,c.example,DIRECT", "DOMAIN,a,b"})},
        {"blank target counts as none", QStringLiteral("  "), {}, profileRules, profileRules},
        {"missing rules", std::nullopt, added, nullptr,
         Json::array({"DOMAIN,b.example,MATCH", "DOMAIN-SUFFIX,c.example,DIRECT"})},
        {"MATCHING is no MATCH rule",
         QStringLiteral("DIRECT"),
         {},
         Json::array({"MATCHING,x,y", "MATCH"}),
         Json::array({"MATCHING,x,y", "MATCH,DIRECT"})},
    };
    for (const auto &c : cases) {
        Json raw = Json::object();
        // Null marks the case of a profile without "rules", so the key must be left out rather
        // than written as null.
        if (!c.rules.is_null())
            raw["rules"] = c.rules;
        const Json out = build(stateOf(raw).copyWith({.addedRules = c.addedRules, .matchTarget = c.matchTarget}));
        EXPECT_EQ(out["rules"], c.expected) << c.name;
    }
    // A rule that is not a text fails the build even when there is nothing to rewrite.
    EXPECT_THROW(buildRealProfile(stateOf(Json{{"rules", Json::array({"DOMAIN,a,b", 5})}})), ConfigTypeError);
}

TEST(RealProfile, CustomProfileRulesAndGroupsReplaceTheConfigurations) {
    const Json raw = veltrin::test::parse(R"({"proxies": [{"name": "a", "type": "ss"}],
        "proxy-groups": [{"name": "Old", "type": "select", "proxies": ["a"]}], "rules": ["MATCH,Old"]})");
    MakeRealProfileState state = stateOf(raw);
    // Everything that could compete is set at once: the configuration's own groups and rules, an
    // added rule and a match target.
    state = state.copyWith(
        {.proxyGroups = QList<ProxyGroup>{ProxyGroup(
             {.id = 1, .name = "G", .type = GroupType::Selector, .proxies = QStringList{"a", "DIRECT"}})},
         .rules = QList<Rule>{rule(RuleAction::DOMAIN, "x.example", "G"),
                              Rule({.id = 2, .ruleAction = RuleAction::MATCH, .ruleTarget = "G"})},
         .addedRules = QList<Rule>{rule(RuleAction::DOMAIN, "ignored.example", "DIRECT")},
         .matchTarget = QStringLiteral("DIRECT")});
    const RealProfile result = buildRealProfile(state);
    const Json out = loadPlainYaml(result.yaml);
    // The custom rules are taken as they are: the added rule is missing, and MATCH,G is not
    // redirected to DIRECT.
    EXPECT_EQ(out["rules"], Json::array({"DOMAIN,x.example,G", "MATCH,G"}));
    EXPECT_EQ(out["proxy-groups"],
              veltrin::test::parse(R"([{"name": "G", "type": "select", "proxies": ["a", "DIRECT"]}])"));
    // The counts are groups, proxies and rules in that order: one custom group, the one proxy kept
    // from the configuration and two custom rules.
    EXPECT_EQ(result.counts, (ConfigCounts{1, 1, 2}));
}

TEST(RealProfile, ProxyChainsRewriteOnlyWhenAChainIsEnabled) {
    const Json raw = veltrin::test::parse(
        R"({"proxies": [{"name": "a", "type": "ss"}, {"name": "b", "type": "ss"}], "proxy-groups": [], "rules": []})");
    // A disabled chain must leave no trace, so the counts stay at no groups and two proxies.
    const QList<Json> disabled{
        veltrin::test::parse(R"({"id": "1", "name": "c", "hops": ["a", "b"], "enabled": false})")};
    const RealProfile same = buildRealProfile(stateOf(raw).copyWith({.proxyChains = disabled}));
    EXPECT_EQ(same.counts, (ConfigCounts{0, 2, 0}));

    const QList<Json> enabled{veltrin::test::parse(R"({"id": "2", "name": "c", "hops": ["a", "b"], "enabled": true})")};
    const RealProfile chained = buildRealProfile(stateOf(raw).copyWith({.proxyChains = enabled}));
    // The enabled chain adds one group and one proxy: groups go from 0 to 1 and proxies from 2 to
    // 3.
    EXPECT_EQ(chained.counts, (ConfigCounts{1, 3, 0}));
    const Json out = loadPlainYaml(chained.yaml);
    // The new proxy is a copy of the last hop b, named after hop and chain and dialled through a.
    // It is appended, so the original b stays usable without the chain.
    EXPECT_EQ(out["proxies"][2], veltrin::test::parse(R"({"name": "b \u00b7 c", "type": "ss", "dialer-proxy": "a"})"));
    // The group bears the chain's name and offers the new proxy, which makes the chain selectable.
    EXPECT_EQ(out["proxy-groups"][0],
              veltrin::test::parse(R"({"name": "c", "type": "select", "proxies": ["b \u00b7 c"]})"));
    // The shared input stays as it was.
    EXPECT_EQ(raw["proxies"].size(), 2u);
}

TEST(RealProfile, CountsAndMatchTargetHelpers) {
    // "rules" is a text here, so it counts as 0 instead of raising an error; a configuration that
    // is no map gives zeros throughout.
    EXPECT_EQ(configCountsOf(veltrin::test::parse(R"({"proxy-groups": [1, 2], "rules": "x"})")),
              (ConfigCounts{2, 0, 0}));
    EXPECT_EQ(configCountsOf(Json::array()), (ConfigCounts{}));
    // "MATCH , C " is the last MATCH line, and its target is trimmed to C. Lines after it that are
    // not MATCH rules do not matter.
    EXPECT_EQ(lastMatchTarget(QStringList{"MATCH,A", "DOMAIN,x,B", "MATCH,", "MATCH , C ", "DOMAIN,y,D"}),
              std::optional<QString>("C"));
    // A MATCH line with nothing after the comma has no target, so the search ends without a
    // result.
    EXPECT_EQ(lastMatchTarget(QStringList{"MATCH,", "DOMAIN,x,B"}), std::nullopt);
    // The bytes are a no-break space in UTF-8, so trimming has to cover Unicode blanks and not
    // just ASCII ones. A rule without any comma is accepted as well.
    EXPECT_TRUE(isMatchRuleText("\xC2\xA0 mAtCh"));
    EXPECT_TRUE(isMatchRuleText("MATCH\t,x"));
    // The whole first field has to be MATCH: neither a longer word nor MATCH in a later field is
    // enough.
    EXPECT_FALSE(isMatchRuleText("MATCHX,y"));
    EXPECT_FALSE(isMatchRuleText("DOMAIN,MATCH"));
}

TEST(RealProfile, OutputIsStableAndLeavesTheInputAlone) {
    const Json raw = test::generatedProfile(40, 4, 60);
    // A separate copy, so that a change made through the state would show up in the comparison
    // further down.
    const Json before = raw;
    MakeRealProfileState state =
        stateOf(raw).copyWith({.addedRules = QList<Rule>{rule(RuleAction::DOMAIN, "b.example", "MATCH")},
                               .matchTarget = QStringLiteral("Group 1")});
    const RealProfile a = buildRealProfile(state);
    const RealProfile b = buildRealProfile(state);
    // Two builds from one state must agree byte for byte, otherwise the hash could not tell
    // whether a configuration changed.
    EXPECT_EQ(a.yaml, b.yaml);
    EXPECT_EQ(a.md5, b.md5);
    EXPECT_EQ(a.md5, toMd5(QString::fromStdString(a.yaml)));
    EXPECT_EQ(a.counts, (ConfigCounts{4, 40, 62}));
    // A long text is hashed beside the writer, in stretches.
    const RealProfile large = buildRealProfile(stateOf(test::generatedProfile(2000, 20, 20000)));
    // Makes sure that the generated profile really gives a long text; with a short one the next
    // check would prove nothing about long ones.
    ASSERT_GT(large.yaml.size(), 1000000u);
    EXPECT_EQ(large.md5, toMd5(QString::fromStdString(large.yaml)));
    EXPECT_EQ(state.rawConfig(), before);
    // Written by entries or as one map, the text is the same.
    EXPECT_EQ(writeYaml(loadPlainYaml(a.yaml)), a.yaml);
    const Json nested = veltrin::test::parse(R"([{"a": [1, {"b": "x"}]}, "y\nz", [], {}])");
    // The entries hold pointers into nested, so nested must stay alive and unchanged until the
    // text has been written.
    std::vector<const Json *> items;
    for (const Json &item : nested)
        items.push_back(&item);
    const Json empty = Json::array();
    const std::vector<const Json *> none;
    // The key "..." is the end-of-document mark in YAML, so both ways of writing have to treat it
    // alike. An empty list is tried both as a list of items and as a whole value.
    EXPECT_EQ(writeYamlEntries({{"l", nullptr, &items}, {"e", nullptr, &none}, {"...", &empty}}),
              writeYaml(Json{{"l", nested}, {"e", Json::array()}, {"...", Json::array()}}));
}

// Gives the tests that touch the disk a temporary home directory of their own.
class RealProfileFiles : public test::TempHomeTest {};

TEST_F(RealProfileFiles, LegacyProviderFilesMoveToTheirNewPath) {
    const QString profiles = home() + QStringLiteral("/profiles");
    const QString url = QStringLiteral("https://sub.example/p");
    // The old scheme hashed the URL alone, whereas the current one puts the provider's name and
    // "@" in front.
    const QString legacy = profiles + QStringLiteral("/providers/7/proxies/") + toMd5(url);
    // The directory has to exist before the file is opened, because QFile does not create missing
    // parents.
    QDir().mkpath(profiles + QStringLiteral("/providers/7/proxies"));
    QFile file(legacy);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("proxies: []\n");
    file.close();
    const Json raw =
        veltrin::test::parse(R"({"proxy-providers": {"p": {"type": "http", "url": "https://sub.example/p"}}})");
    // Building is what moves the file: computing the path of a provider also brings an older
    // download along.
    const Json out = build(stateOf(raw).copyWith({.profilesPath = profiles}));
    const QString current = profiles + QStringLiteral("/providers/7/proxies/") + toMd5(QStringLiteral("p@") + url);
    EXPECT_EQ(out["proxy-providers"]["p"]["path"], current.toStdString());
    EXPECT_TRUE(QFile::exists(current));
    EXPECT_FALSE(QFile::exists(legacy));

    // An existing new file is never overwritten by a legacy one.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\n");
    file.close();
    migrateLegacyProviderFile(legacy, current);
    EXPECT_TRUE(QFile::exists(legacy));
    // The content is still that of the first move, so the "old" text stayed in the legacy file.
    EXPECT_EQ(readFile(current), QByteArray("proxies: []\n"));
}

// The core answers the profile as JSON numbers; the build writes the
// profile's own number texts wherever it copies a value.
TEST_F(RealProfileFiles, TheBuildWritesTheProfilesNumberTexts) {
    QDir().mkpath(home() + QStringLiteral("/profiles"));
    const QString path = home() + QStringLiteral("/profiles/7.yaml");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The numbers are chosen so that a parser would change their spelling: leading zeros, a plus
    // sign, hexadecimal, an exponent, a missing leading digit and a value too big for 64 bits.
    file.write("proxies:\n"
               "  - {name: a, type: vless, server: 192.0.2.1, port: 443, reality-opts: {short-id: 09561058}}\n"
               "  - {name: b, type: x, server: 192.0.2.2, port: 0443, id: +5, h: 0x1F, e: 1E3, f: .5,\n"
               "     big: 123456789012345678901234567890}\n"
               "proxy-providers:\n"
               "  p: {type: file, path: ./p.yaml, health-check: {enable: true, interval: 0300}}\n"
               "proxy-groups:\n"
               "  - {name: g, type: url-test, proxies: [a, b], interval: 0300, tolerance: +50}\n"
               "sniffer:\n"
               "  sniff: {TLS: {ports: [0443, 8443]}}\n");
    file.close();
    // Dumping to JSON and parsing again loses the original spellings, which imitates an answer
    // that comes from the core.
    const Json answer = Json::parse(loadPlainYaml(readFile(path).toStdString()).dump());

    // The spellings are fetched back from the profile file before the build; the build itself gets
    // no such hint beyond the configuration.
    const Json config = test::await(profileNumberTextsTask(answer, path));
    const std::string yaml = buildRealProfile(stateOf(config)).yaml;
    // Each line is searched with its indentation and line end, so 0300 is found separately in the
    // health check and in the group. The sniffer port appears quoted, because ports there are
    // written as texts, yet it keeps its leading zero.
    for (const char *line :
         {"      short-id: 09561058\n", "    port: 0443\n", "    id: +5\n", "    h: 0x1F\n", "    e: 1E3\n",
          "    f: .5\n", "    big: 123456789012345678901234567890\n", "      interval: 0300\n", "    interval: 0300\n",
          "    tolerance: +50\n", "        - \"0443\"\n"})
        EXPECT_NE(yaml.find(line), std::string::npos) << line << yaml;
    // Typed fields still read as the numbers they are.
    EXPECT_EQ(loadPlainYaml(yaml)["proxies"][1]["port"], 443);

    // Without a readable profile file the core's answer stands.
    EXPECT_EQ(withProfileNumberTexts(answer, home() + QStringLiteral("/none.yaml")), answer);
}

TEST_F(RealProfileFiles, TheTaskRunsInAWorkerAndPassesFailuresOn) {
    const MakeRealProfileState state = stateOf(test::generatedProfile(10, 2, 10));
    const RealProfile viaTask = test::await(makeRealProfileTask(state));
    EXPECT_EQ(viaTask.yaml, buildRealProfile(state).yaml);
    // A "profile" that is a number fails inside the worker, and the same exception type has to
    // arrive at the caller through the awaited result.
    EXPECT_THROW(test::await(makeRealProfileTask(stateOf(Json{{"profile", 1}}))), ConfigTypeError);
}

} // namespace

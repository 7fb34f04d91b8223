// The settings patch: its 31-key JSON form, the legacy conversions, the
// split between live updates and rebuilds, and its masked text form.

#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/patch_clash_config.h"

#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::LogCapture;

namespace {

using veltrin::test::parse;

// Walks the object in its own order, so a comparison with a list checks the order of the keys as
// well as their presence.
QStringList keyNamesOf(const Json &object) {
    QStringList out;
    for (auto it = object.begin(); it != object.end(); ++it)
        out.append(QString::fromStdString(it.key()));
    return out;
}

// The keys in the order toJson writes them, which is not alphabetical. A key added, dropped or
// moved there must be changed at the same place here, since the lists are compared item by item.
const QStringList kAllKeys{"mixed-port",
                           "socks-port",
                           "port",
                           "redir-port",
                           "tproxy-port",
                           "mode",
                           "allow-lan",
                           "log-level",
                           "ipv6",
                           "find-process-mode",
                           "interface-name-mode",
                           "interface-name",
                           "keep-alive-interval",
                           "keep-alive-idle",
                           "disable-keep-alive",
                           "routing-mark",
                           "unified-delay",
                           "tcp-concurrent",
                           "tun",
                           "dns",
                           "dns-override-keys",
                           "tun-override",
                           "tun-override-keys",
                           "geox-url",
                           "geodata-loader",
                           "global-ua",
                           "external-controller",
                           "secret",
                           "hosts",
                           "geo-auto-update",
                           "geo-update-interval"};

// Gives every field a value, so one lost in writing or reading shows up wherever that value is not
// the default. Designated initializers must follow the declaration order of the members, so a new
// field goes in at its declared place.
PatchClashConfig everythingSet() {
    return PatchClashConfig({.mixedPort = 7891,
                             .socksPort = 1080,
                             .port = 8080,
                             .redirPort = 7892,
                             .tproxyPort = 7893,
                             .mode = Mode::global,
                             .allowLan = true,
                             .logLevel = LogLevel::debug,
                             .ipv6 = false,
                             .findProcessMode = FindProcessMode::strict,
                             .interfaceNameMode = InterfaceNameMode::custom,
                             .interfaceName = "eth0",
                             .keepAliveInterval = 60,
                             .keepAliveIdle = 20,
                             .disableKeepAlive = true,
                             .routingMark = 6666,
                             .unifiedDelay = false,
                             .tcpConcurrent = false,
                             .tun = Tun({.enable = false, .stack = TunStack::gvisor, .mtu = 1500}),
                             .dns = Dns({.enable = true, .nameserverPolicy = {{"+.lan", "10.0.0.1, 10.0.0.2"}}}),
                             .dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::enable},
                             .tunOverride = ProfileTun({.strictRoute = true}),
                             .tunOverrideKeys = {TunOverrideKey::strictRoute},
                             .geoXUrl = {{GeoResource::GEOSITE, "https://geo.example/site.dat"}},
                             .geodataLoader = GeodataLoader::standard,
                             .globalUa = "ua/1",
                             .externalController = "127.0.0.1:9090",
                             .secret = "s3cret",
                             .hosts = {{"router.lan", "192.168.1.1"}},
                             .geoAutoUpdate = true,
                             .geoUpdateInterval = 12});
}

TEST(PatchClashConfig, DefaultWritesAllKeysAndReadsBack) {
    const PatchClashConfig dflt;
    EXPECT_EQ(PatchClashConfig::fromJson(Json::object()), dflt);
    const Json json = dflt.toJson();
    EXPECT_EQ(keyNamesOf(json), kAllKeys);
    // An unset text is written as null and not left out, which is how the default form still has
    // its full set of keys.
    EXPECT_EQ(json["global-ua"], Json());
    EXPECT_EQ(json["geox-url"].dump(),
              R"({"mmdb":"https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.metadb",)"
              R"("asn":"https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/GeoLite2-ASN.mmdb",)"
              R"("geoip":"https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geoip.dat",)"
              R"("geosite":"https://github.com/MetaCubeX/meta-rules-dat/releases/download/latest/geosite.dat"})");
    EXPECT_EQ(PatchClashConfig::fromJson(json), dflt);
}

TEST(PatchClashConfig, JsonRoundTripThroughSettingsText) {
    const PatchClashConfig patch = everythingSet();
    // As the settings file holds it: JSON text inside the settings record.
    const Json json = patch.toJson();
    EXPECT_EQ(keyNamesOf(json), kAllKeys);
    // Dumping and parsing again makes the reader start from text and not from the tree that toJson
    // built.
    const PatchClashConfig back = PatchClashConfig::fromJson(veltrin::test::parse(json.dump()));
    EXPECT_EQ(back, patch);
    EXPECT_EQ(back.toJson(), json);
    EXPECT_EQ(json["dns-override-keys"].dump(), R"(["nameserver","enable"])");
    EXPECT_EQ(json["geox-url"].dump(), R"({"geosite":"https://geo.example/site.dat"})");
    // The two servers stay one text with a comma in it; they are not split into a list.
    EXPECT_EQ(json["dns"]["nameserver-policy"].dump(), R"({"+.lan":"10.0.0.1, 10.0.0.2"})");
    EXPECT_EQ(back.hashCode(), patch.hashCode());
}

// The legacy rule depends on presence: a dns key without a dns-override-keys key brings in the
// legacy list, even when the section is null or empty. Once the key list is there, also as null,
// it is taken as it stands.
TEST(PatchClashConfig, LegacyDnsOverrideKeys) {
    struct Case {
        const char *name;
        const char *json;
        // Expected size after reading, when unknown and repeated names are gone: ipv6, bogus, ipv6
        // leaves 1.
        qsizetype keys;
    };
    const Case cases[] = {
        {"a dns section without keys overrode the twenty legacy keys", R"({"dns": {"enable": true}})", 20},
        {"even a null dns section", R"({"dns": null})", 20},
        {"an empty key list is kept", R"({"dns": {"enable": true}, "dns-override-keys": []})", 0},
        {"a null key list is kept (and reads empty)", R"({"dns": {}, "dns-override-keys": null})", 0},
        {"no dns section, no keys", R"({})", 0},
        {"its own list", R"({"dns": {}, "dns-override-keys": ["ipv6", "bogus", "ipv6"]})", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PatchClashConfig::fromJson(parse(c.json)).dnsOverrideKeys().size(), c.keys) << c.name;
    const PatchClashConfig legacy = PatchClashConfig::fromJson(parse(R"({"dns": {}})"));
    EXPECT_EQ(keyTexts(legacy.dnsOverrideKeys()), legacyDnsOverrideKeyTexts());
}

// A tun section without tun-override-keys is the legacy form: its overriding values are copied
// into tunOverride, and each one copied gets a key. The cases show which values count as
// overriding.
TEST(PatchClashConfig, LegacyTunOverride) {
    const PatchClashConfig moved =
        PatchClashConfig::fromJson(parse(R"({"tun": {"enable": true, "mtu": 1500, "strict-route": true}})"));
    EXPECT_EQ(moved.tunOverride().mtu(), 1500);
    EXPECT_TRUE(moved.tunOverride().strictRoute());
    // The section also has enable, but that yields no key.
    EXPECT_EQ(moved.tunOverrideKeys().values(),
              (QList<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::strictRoute}));
    EXPECT_EQ(moved.tun().mtu(), 1500);

    struct Case {
        const char *name;
        const char *json;
        // Expected of both tun and tunOverride, after the reader has corrected the number: 0
        // becomes 9000, 100 is raised to 1280, 1400 stays.
        qint64 mtu;
        QStringList keys;
    };
    const Case cases[] = {
        {"mtu 0 reads 9000 and is no override", R"({"tun": {"mtu": 0}})", 9000, {}},
        {"mtu 100 reads 1280 and is one", R"({"tun": {"mtu": 100}})", 1280, {"mtu"}},
        {"strict-route must be the boolean true", R"({"tun": {"strict-route": "true"}})", 9000, {}},
        {"routes and controller",
         R"({"tun": {"congestion-controller": "bbr", "route-address": ["1.0.0.0/8"], "route-exclude-address": ["1.1.1.1/32"]}})",
         9000,
         {"congestion-controller", "route-address", "route-exclude-address"}},
        {"a stored override without keys is rebuilt from tun",
         R"({"tun": {"mtu": 1400}, "tun-override": {"mtu": 1600, "gso": true}})",
         1400,
         {"mtu"}},
    };
    for (const Case &c : cases) {
        const PatchClashConfig patch = PatchClashConfig::fromJson(parse(c.json));
        EXPECT_EQ(patch.tunOverride().mtu(), c.mtu) << c.name;
        EXPECT_EQ(patch.tun().mtu(), c.mtu) << c.name;
        // Only the last case stores gso as true, in a tun-override that comes without keys.
        // Reading false there shows that the stored override was dropped as a whole and not merged
        // with the values from tun.
        EXPECT_FALSE(patch.tunOverride().gso()) << c.name;
        EXPECT_EQ(keyTexts(patch.tunOverrideKeys()), c.keys) << c.name;
    }

    // With keys present nothing is converted.
    const PatchClashConfig current = PatchClashConfig::fromJson(
        parse(R"({"tun": {"mtu": 1500}, "tun-override": {"gso": true}, "tun-override-keys": ["gso"]})"));
    // The override stands as stored: gso is true and the mtu is the default 9000, not the 1500
    // that a conversion would have taken from tun.
    EXPECT_TRUE(current.tunOverride().gso());
    EXPECT_EQ(current.tunOverride().mtu(), 9000);
    EXPECT_EQ(current.tunOverrideKeys(), TunOverrideKeys{TunOverrideKey::gso});
}

TEST(PatchClashConfig, DamagedTunIsSalvagedAndLoggedOnce) {
    LogCapture logs;
    const PatchClashConfig patch = PatchClashConfig::fromJson(parse(R"({"tun": {"stack": "lwip", "mtu": 1400}})"));
    EXPECT_EQ(patch.tun(), Tun({.mtu = 1400}));
    // This tun also has the legacy form, since no override keys are given, yet the damage may be
    // reported only once. The assertion stops the test here because the next line indexes the
    // first entry.
    ASSERT_EQ(logs.lines().size(), 1) << logs.lines().join('\n').toStdString();
    EXPECT_TRUE(logs.lines()[0].startsWith("[APP] Discarded damaged tun config values stack: "));
}

// Fields differ in how they treat a bad value. find-process-mode and interface-name-mode fall back
// to a fixed value, while the fields in the two lists below refuse it with an exception.
TEST(PatchClashConfig, FieldReadingRules) {
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"find-process-mode": "sometimes"})")).findProcessMode(),
              FindProcessMode::off);
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"find-process-mode": 3})")).findProcessMode(), FindProcessMode::off);
    // Null is not treated as a bad value: it gives always, while an unknown word or a number gives
    // off.
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"find-process-mode": null})")).findProcessMode(),
              FindProcessMode::always);
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"interface-name-mode": "auto"})")).interfaceNameMode(),
              InterfaceNameMode::clear);
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"interface-name-mode": "follow"})")).interfaceNameMode(),
              InterfaceNameMode::follow);
    // The fraction is cut off; rounding would give 7891.
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"mixed-port": 7890.9})")).mixedPort(), 7890);
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"mode": "rule"})")).mode(), Mode::rule);
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"global-ua": "x"})")).globalUa(), QString("x"));

    struct Refusal {
        const char *json;
        const char *message;
    };
    // The JSON type is right here but the word is not supported, which is an ArgumentError. For
    // the enum fields its message lists the choices. Matching is case-sensitive, so Rule fails
    // where rule was read above.
    const Refusal refusals[] = {
        {R"({"mode": "Rule"})", "`Rule` is not one of the supported values: rule, global, direct"},
        {R"({"log-level": "verbose"})",
         "`verbose` is not one of the supported values: debug, info, warning, error, silent"},
        {R"({"geodata-loader": "fast"})", "`fast` is not one of the supported values: standard, memconservative"},
        {R"({"geox-url": {"geo": "u"}})", "Invalid geo resource"},
    };
    for (const Refusal &r : refusals) {
        try {
            (void)PatchClashConfig::fromJson(parse(r.json));
            // Reached only when nothing was thrown; without it an accepted value would pass the
            // test unnoticed.
            ADD_FAILURE() << "accepted: " << r.json;
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), r.message) << r.json;
        }
    }
    // Here the JSON type itself is wrong, which is a JsonReadError. Nothing is converted: a port
    // given as the text 7890 is refused, and so is 1 for a boolean. A tun that is no object is
    // refused as well, although damage inside a tun object is only dropped.
    for (const char *json : {R"({"mixed-port": "7890"})", R"({"allow-lan": 1})", R"({"secret": 5})",
                             R"({"hosts": {"a": 1}})", R"({"hosts": []})", R"({"geox-url": {"mmdb": 1}})",
                             R"({"geox-url": "x"})", R"({"tun": 5})", R"({"dns-override-keys": "enable"})"}) {
        EXPECT_THROW((void)PatchClashConfig::fromJson(parse(json)), JsonReadError) << json;
    }
}

TEST(PatchClashConfig, GeodataMap) {
    const PatchClashConfig patch = PatchClashConfig::fromJson(parse(R"({"geox-url": {"geo-ip": "u"}})"));
    EXPECT_EQ(patch.geoXUrl(), (GeoXUrlMap{{GeoResource::GEOIP, "u"}}));
    EXPECT_EQ(patch.toJson()["geox-url"].dump(), R"({"geoip":"u"})");
    // An empty object means no addresses at all, while null on the next line stands for the
    // defaults.
    EXPECT_TRUE(PatchClashConfig::fromJson(parse(R"({"geox-url": {}})")).geoXUrl().isEmpty()) << "not the defaults";
    EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"geox-url": null})")).geoXUrl(), GeoXUrlMap::defaults());
    EXPECT_EQ(GeoXUrlMap::defaults().raw().keys(), (QStringList{"mmdb", "asn", "geoip", "geosite"}));
    EXPECT_EQ((GeoXUrlMap{{GeoResource::ASN, "a"}, {GeoResource::MMDB, "m"}}),
              (GeoXUrlMap{{GeoResource::MMDB, "m"}, {GeoResource::ASN, "a"}}));
}

// setupOnly resets the live fields to their defaults, so two records that differ only in those
// become equal and no rebuild is needed. A field outside that set survives the reset and makes the
// results differ.
TEST(PatchClashConfig, SetupOnlyResetsExactlyTheLiveFields) {
    const PatchClashConfig base = everythingSet();
    struct Case {
        const char *field;
        PatchClashConfig changed;
        bool rebuilds;
    };
    const Case cases[] = {
        {"mixedPort", base.copyWith({.mixedPort = 1}), false},
        {"mode", base.copyWith({.mode = Mode::direct}), false},
        {"tun", base.copyWith({.tun = Tun::Patch{.enable = true}}), false},
        {"secret", base.copyWith({.secret = "other"}), false},
        {"geoXUrl", base.copyWith({.geoXUrl = GeoXUrlMap()}), false},
        {"logLevel", base.copyWith({.logLevel = LogLevel::silent}), false},
        {"socksPort", base.copyWith({.socksPort = 1}), true},
        {"hosts", base.copyWith({.hosts = HostsMap()}), true},
        {"globalUa", base.copyWith({.globalUa = std::nullopt}), true},
        {"tunOverrideKeys", base.copyWith({.tunOverrideKeys = TunOverrideKeys()}), true},
        {"dns", base.copyWith({.dns = Dns::Patch{.ipv6 = true}}), true},
    };
    for (const Case &c : cases) {
        // Guards the next check: if the change left the record equal to base, a live field would
        // pass without proving anything.
        EXPECT_NE(c.changed, base) << c.field;
        // With mixedPort = 1 both sides reset to the default port and compare equal, giving false.
        // With socksPort = 1 the 1 stays, differs from the 1080 in base, and gives true.
        EXPECT_EQ(c.changed.setupOnly() != base.setupOnly(), c.rebuilds) << c.field;
    }
    EXPECT_EQ(PatchClashConfig().setupOnly(), PatchClashConfig());
    // Keeps the two methods in step. A field that toUpdateParams sends but setupOnly keeps would
    // carry the value from base here and, where that is not the default, show up as a difference.
    EXPECT_EQ(base.setupOnly().toUpdateParams({}, false), PatchClashConfig().toUpdateParams({}, false))
        << "every field toUpdateParams carries is reset";
}

TEST(PatchClashConfig, UpdateParams) {
    // The list given here ends up under authentication and the flag under skip-cert-verify; the
    // rest comes from the record. The whole text is compared, so a field outside the live update,
    // such as socks-port, must be absent, and tun is cut to four values without its mtu.
    const UpdateParams params = everythingSet().toUpdateParams({"user:pa55"}, true);
    EXPECT_EQ(
        params.toJson().dump(),
        R"({"tun":{"enable":false,"device":"Orbelith","stack":"gvisor","auto-route":true},"mixed-port":7891,)"
        R"("allow-lan":true,"find-process-mode":"strict","mode":"global","log-level":"debug","ipv6":false,)"
        R"("tcp-concurrent":false,"external-controller":"127.0.0.1:9090","secret":"s3cret","unified-delay":false,)"
        R"("authentication":["user:pa55"],"geo-auto-update":true,"geo-update-interval":12,)"
        R"("geox-url":{"geosite":"https://geo.example/site.dat"},"skip-cert-verify":true})");
    // The JSON above carries the secret and the login as they are; the text form must contain
    // neither.
    EXPECT_FALSE(params.toString().contains("s3cret"));
    EXPECT_FALSE(params.toString().contains("pa55"));
}

TEST(PatchClashConfig, TextFormMasksTheSecretAndCopyWithKeepsNull) {
    const PatchClashConfig patch = everythingSet();
    const QString text = patch.toString();
    EXPECT_TRUE(text.startsWith("PatchClashConfig(mixedPort: 7891, socksPort: 1080, "));
    EXPECT_FALSE(text.contains("s3cret"));
    EXPECT_TRUE(text.contains("secret: ***"));
    EXPECT_TRUE(text.contains("geoXUrl: {GeoResource.GEOSITE: https://geo.example/site.dat}"));

    // A patch has to tell a field that was not given from an explicit null, or an optional field
    // could never be cleared.
    EXPECT_EQ(patch.copyWith({}).globalUa(), QString("ua/1")) << "not given: kept";
    EXPECT_EQ(patch.copyWith({.globalUa = std::nullopt}).globalUa(), std::nullopt) << "explicit null: cleared";
    // The nested patch is applied to the default tun, so values it does not name keep their
    // defaults.
    const PatchClashConfig tunOn = PatchClashConfig().copyWith({.tun = Tun::Patch{.enable = false, .mtu = 1500}});
    EXPECT_EQ(tunOn.tun(), Tun({.enable = false, .mtu = 1500}));
}

} // namespace

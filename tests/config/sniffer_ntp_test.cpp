// Sniffer and NTP sections: reading, writing, the sniffer's override form
// and its merge into a profile's own section.

#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/ntp.h"
#include "veltrin/config/sniffer.h"

#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::LogCapture;

namespace {

using veltrin::test::parse;

TEST(Sniffer, EmptyJsonReadsTheDefaults) {
    const Sniffer sniffer = Sniffer::fromJson(Json::object());
    EXPECT_EQ(sniffer, Sniffer());
    EXPECT_FALSE(sniffer.enable());
    EXPECT_TRUE(sniffer.overrideDest());
    EXPECT_TRUE(sniffer.forceDnsMapping());
    EXPECT_TRUE(sniffer.parsePureIp());
    EXPECT_TRUE(sniffer.sniff().isEmpty());
    // The full text pins the key order and shows that empty lists and maps are written out here,
    // unlike in overrideJson, which leaves empty lists out.
    EXPECT_EQ(sniffer.toJson().dump(),
              R"({"enable":false,"override-destination":true,"force-dns-mapping":true,"parse-pure-ip":true,)"
              R"("force-domain":[],"skip-domain":[],"skip-src-address":[],"skip-dst-address":[],"sniff":{}})");
    EXPECT_TRUE(sniffer.toString().startsWith("Sniffer(enable: false, overrideDest: true, "));
}

TEST(Sniffer, PortsReadAsTextsAndOverrideDestinationOnlyWhenSet) {
    const SnifferConfig config = SnifferConfig::fromJson(parse(R"({"ports": [80, "8000-9000"]})"));
    // The number 80 becomes the text "80" on reading and is written back as text, so the original
    // number form is not kept. A range such as "8000-9000" passes through unchanged.
    EXPECT_EQ(config.ports(), (QStringList{"80", "8000-9000"}));
    EXPECT_EQ(config.toJson().dump(), R"({"ports":["80","8000-9000"]})");
    // An explicit null counts as an empty list even for the strict reader.
    EXPECT_EQ(SnifferConfig::fromJson(parse(R"({"ports": null})")).ports(), QStringList());
    // A protocol's override-destination has three states: unset, true and false. Unset must stay
    // out of the JSON, while the section's own key of the same name is always written.
    EXPECT_EQ(SnifferConfig({.overrideDest = true}).toJson().dump(), R"({"ports":[],"override-destination":true})");

    const Sniffer sniffer = Sniffer::fromJson(parse(R"({"sniff": {"TLS": {"ports": [443]}, "ssh": {}}})"));
    EXPECT_EQ(sniffer.sniff().keys(), (QStringList{"TLS", "ssh"})) << "other protocol names are carried";
    // The round trip holds although 443 was stored as a number, because the first read had already
    // turned it into text.
    EXPECT_EQ(Sniffer::fromJson(sniffer.toJson()), sniffer);
}

TEST(Sniffer, StrictReaderFailsAndTolerantOneSalvages) {
    EXPECT_THROW((void)Sniffer::fromJson(parse(R"({"enable": "yes"})")), JsonReadError);
    EXPECT_THROW((void)Sniffer::fromJson(parse(R"({"sniff": {"TLS": 5}})")), JsonReadError);
    LogCapture logs;
    const Sniffer sniffer =
        Sniffer::safeSnifferFromJson(parse(R"({"enable": true, "skip-domain": ["a", 1, "b"], "sniff": {"TLS": 5}})"));
    // Damage is cut out as narrowly as the value allows. skip-domain loses only its element at
    // index 1, but one bad protocol costs the whole sniff map, which falls back to empty.
    EXPECT_EQ(sniffer, Sniffer({.enable = true, .skipDomain = {"a", "b"}}));
    // Both discarded values share a single log line.
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith("[APP] Discarded damaged sniffer config values skip-domain[1], sniff: "))
        << logs.lines()[0].toStdString();
}

TEST(Sniffer, OverrideJsonOfProtocolsAndLists) {
    EXPECT_EQ(Sniffer().overrideJson({SnifferOverrideKey::sniffHttp}).dump(), R"({"sniff":{"HTTP":{"ports":[]}}})")
        << "an overridden protocol is emitted even without ports";
    // An empty list is left out even when its key is overridden, so an override cannot blank a
    // list in the profile.
    EXPECT_EQ(Sniffer().overrideJson({SnifferOverrideKey::forceDomain}), Json::object());
    EXPECT_EQ(Sniffer().overrideJson({SnifferOverrideKey::enable}).dump(), R"({"enable":false})");
}

TEST(Sniffer, SniffOfAndWithSniff) {
    const Sniffer sniffer({.sniff = {{"HTTP", SnifferConfig({.ports = {"80"}})}}});
    // A protocol that is absent yields a default config, so sniffOf alone cannot tell "missing"
    // from "present but empty".
    EXPECT_EQ(sniffer.sniffOf(SnifferOverrideKey::sniffQuic), SnifferConfig());
    const Sniffer added = sniffer.withSniff(SnifferOverrideKey::sniffTls, SnifferConfig({.ports = {"443"}}));
    EXPECT_EQ(added.sniff().keys(), (QStringList{"HTTP", "TLS"}));
    // Replacing keeps the protocol's place in the map, while a new one goes to the end.
    const Sniffer replaced = added.withSniff(SnifferOverrideKey::sniffHttp, SnifferConfig());
    EXPECT_EQ(replaced.sniff().keys(), (QStringList{"HTTP", "TLS"}));
    EXPECT_EQ(replaced.sniffOf(SnifferOverrideKey::sniffHttp), SnifferConfig());
    EXPECT_EQ(sniffer.sniff().size(), 1) << "the original is unchanged";
}

TEST(Sniffer, MergeOverrideIntoEitherForm) {
    const Json override = parse(R"({"enable": true, "sniff": {"HTTP": {"ports": ["80"]}}})");
    struct Case {
        const char *name;
        const char *base;
        const char *merged;
    };
    // In the first case "http" is removed and the override's HTTP goes in after TLS, while enable
    // keeps its place. In the second, each name in sniffing is upper-cased and takes the
    // port-whitelist as its ports, giving TLS and HTTP port 443. The override then replaces HTTP,
    // so only TLS still has 443.
    const Case cases[] = {
        {"current form: same protocol in another case is replaced",
         R"({"enable": false, "sniff": {"http": {"ports": [8080]}, "TLS": {"ports": [443]}}})",
         R"({"enable":true,"sniff":{"TLS":{"ports":[443]},"HTTP":{"ports":["80"]}}})"},
        {"older form: the list becomes protocols, its keys remain",
         R"({"sniffing": ["tls", "http"], "port-whitelist": [443]})",
         R"({"sniffing":["tls","http"],"port-whitelist":[443],"enable":true,)"
         R"("sniff":{"TLS":{"ports":[443]},"HTTP":{"ports":["80"]}}})"},
        {"no section of its own", R"({})", R"({"enable":true,"sniff":{"HTTP":{"ports":["80"]}}})"},
    };
    for (const Case &c : cases) {
        const Json base = parse(c.base);
        EXPECT_EQ(mergeSnifferOverride(base, override).dump(), c.merged) << c.name;
        EXPECT_EQ(base, parse(c.base)) << "the base is not changed";
    }
    // Without a port-whitelist the converted protocol gets no ports key at all, not an empty list.
    EXPECT_EQ(rawSniff(parse(R"({"sniffing": ["tls"]})")).dump(), R"({"TLS":{}})");
    // An empty sniff beside a sniffing that is plain text, not a list, gives no protocols.
    EXPECT_EQ(rawSniff(parse(R"({"sniff": {}, "sniffing": "tls"})")), Json::object());
}

TEST(Ntp, ReadingWritingAndOverride) {
    const Ntp ntp = Ntp::fromJson(Json::object());
    EXPECT_EQ(ntp, Ntp());
    EXPECT_EQ(ntp.port(), 123);
    EXPECT_EQ(ntp.interval(), 30);
    // Only non-emptiness is checked, so the default server can change without touching this test.
    EXPECT_FALSE(ntp.server().isEmpty());
    // Fractions are cut off, not rounded: 123.9 reads as 123, which is the default port, where
    // rounding would give 124.
    EXPECT_EQ(Ntp::fromJson(parse(R"({"port": 123.9, "interval": 60.5})")), Ntp({.interval = 60}));
    const Ntp own({.enable = true, .server = "t.example", .dialerProxy = "HK"});
    EXPECT_EQ(own.toJson().dump(), R"({"enable":true,"server":"t.example","port":123,"interval":30,)"
                                   R"("dialer-proxy":"HK","write-to-system":false})");
    EXPECT_EQ(Ntp::fromJson(own.toJson()), own);
    EXPECT_TRUE(own.toString().startsWith("Ntp(enable: true, server: t.example"));
    EXPECT_EQ(Ntp().overrideJson({NtpOverrideKey::dialerProxy}), Json::object());

    LogCapture logs;
    // The text "123" is not converted. The port falls back to its default, which is the same
    // number, so only the log line checked below shows that the stored value was discarded.
    EXPECT_EQ(Ntp::safeNtpFromJson(parse(R"({"port": "123", "enable": true})")), Ntp({.enable = true}));
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith("[APP] Discarded damaged ntp config values port: "));
}

} // namespace

// The override machinery shared by the DNS, NTP, sniffer and TUN sections:
// emitting the overridden keys, applying typed YAML, stored key lists.

#include "tests/support/json_text.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/ntp.h"
#include "veltrin/config/sniffer.h"
#include "veltrin/config/tun.h"
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

using veltrin::test::parse;

// A YAML key splits at its dot into parent and field, so "sniff.HTTP" gives "sniff" and "HTTP". A
// key without a dot has no parent and is its own field.
TEST(OverrideKeys, CarryTheirYamlKeyParentAndField) {
    EXPECT_EQ(keyOf(SnifferOverrideKey::sniffHttp), "sniff.HTTP");
    EXPECT_EQ(parentOf(SnifferOverrideKey::sniffHttp), QString("sniff"));
    EXPECT_EQ(fieldOf(SnifferOverrideKey::sniffHttp), "HTTP");
    EXPECT_EQ(parentOf(NtpOverrideKey::dialerProxy), std::nullopt);
    EXPECT_EQ(fieldOf(NtpOverrideKey::dialerProxy), "dialer-proxy");
    EXPECT_EQ(toString(NtpOverrideKey::enable), "NtpOverrideKey.enable");
    EXPECT_EQ(toString(TunOverrideKey::udpTimeout), "TunOverrideKey.udpTimeout");
    // The counts pin the enumerators, so adding or removing an override key has to be matched
    // here.
    EXPECT_EQ(enumValues<TunOverrideKey>().size(), 15);
    EXPECT_EQ(enumValues<SnifferOverrideKey>().size(), 11);
    EXPECT_EQ(enumValues<NtpOverrideKey>().size(), 6);
}

TEST(OverrideKeys, StoredListsSkipUnknownsAndRepeats) {
    // Three of the four entries drop out: an unknown name, a number where text is expected and a
    // repeat.
    EXPECT_EQ(overrideKeysFromJson<TunOverrideKey>(parse(R"(["mtu", "no-such-key", 5, "mtu"])")),
              TunOverrideKeys{TunOverrideKey::mtu});
    EXPECT_EQ(overrideKeysFromJson<NtpOverrideKey>(parse(R"(["enable", "enable", "clock"])")),
              NtpOverrideKeys{NtpOverrideKey::enable});
    // First occurrence decides the order; case matters.
    const auto keys = overrideKeysFromJson<SnifferOverrideKey>(parse(R"(["sniff.TLS", "sniff.tls", "enable"])"));
    // Comparing values() as a QList checks the order as well as the members.
    EXPECT_EQ(keys.values(), (QList<SnifferOverrideKey>{SnifferOverrideKey::sniffTls, SnifferOverrideKey::enable}));
    // A lone string in place of a list reads as an empty set and does not throw.
    EXPECT_TRUE(overrideKeysFromJson<NtpOverrideKey>(parse(R"("enable")")).isEmpty());
}

TEST(OverrideEmit, OnlyOverriddenNonEmptyValuesInDeclarationOrder) {
    const Ntp ntp({.enable = true, .server = "time.example", .dialerProxy = ""});
    EXPECT_EQ(ntp.overrideJson({}), Json::object()) << "no key overridden, whatever the fields hold";
    // Set order does not matter; declaration order does. Empty text is left
    // out, false and 0 are not.
    const NtpOverrideKeys keys{NtpOverrideKey::writeToSystem, NtpOverrideKey::dialerProxy, NtpOverrideKey::server,
                               NtpOverrideKey::enable};
    // dialer-proxy is requested but holds empty text, so it vanishes. write-to-system was never
    // set on this Ntp, so its default false is what gets written.
    EXPECT_EQ(ntp.overrideJson(keys).dump(), R"({"enable":true,"server":"time.example","write-to-system":false})");
    EXPECT_EQ(ProfileTun({.udpTimeout = 0}).overrideJson({TunOverrideKey::udpTimeout}).dump(), R"({"udp-timeout":0})");
}

TEST(OverrideEmit, ChildrenOfAParentShareOneMapAtTheFirstChildsPlace) {
    const Sniffer sniffer({.enable = true,
                           .forceDomain = {"a.example"},
                           .sniff = {{"TLS", SnifferConfig({.ports = {"443"}})},
                                     {"HTTP", SnifferConfig({.ports = {"80"}, .overrideDest = false})}}});
    // TLS comes before HTTP both here and in the sniffer's own map, yet HTTP is emitted first:
    // declaration order also rules inside the shared "sniff" map. HTTP's explicit false is kept,
    // while TLS, with no override-destination set, writes none.
    const SnifferOverrideKeys keys{SnifferOverrideKey::sniffTls, SnifferOverrideKey::forceDomain,
                                   SnifferOverrideKey::sniffHttp, SnifferOverrideKey::enable};
    EXPECT_EQ(sniffer.overrideJson(keys).dump(),
              R"({"enable":true,"force-domain":["a.example"],"sniff":{"HTTP":{"ports":["80"],)"
              R"("override-destination":false},"TLS":{"ports":["443"]}}})");
    EXPECT_EQ(sniffer.overrideYaml({SnifferOverrideKey::enable}), "enable: true\n");
}

TEST(OverrideApply, EmptyTextChangesNothing) {
    // The port differs from the default, so a result rebuilt from defaults would not compare
    // equal.
    const Ntp ntp({.port = 1234});
    // All three texts parse to a YAML null, which counts as "no override" and not as the wrong
    // shape that a list or plain text is.
    for (const char *text : {"", "# only a comment\n", "~\n"}) {
        const NtpOverrideResult result = ntp.applyOverrideYaml(text);
        EXPECT_TRUE(result.keys.isEmpty()) << text;
        EXPECT_EQ(result.ntp, ntp) << text;
    }
}

TEST(OverrideApply, NamedKeysBecomeTheOverrideSet) {
    const NtpOverrideResult result = Ntp().applyOverrideYaml("enable: true\n");
    EXPECT_EQ(result.keys, NtpOverrideKeys{NtpOverrideKey::enable});
    EXPECT_EQ(result.ntp, Ntp({.enable = true}));

    const NtpOverrideResult two = Ntp().applyOverrideYaml("port: 1230\nserver: ntp.example\n");
    // The text names port before server, the reverse of the order in which the section writes
    // them, so this tells text order from declaration order.
    EXPECT_EQ(two.keys.values(), (QList<NtpOverrideKey>{NtpOverrideKey::port, NtpOverrideKey::server}))
        << "in the order the text named them";
    EXPECT_EQ(two.ntp, Ntp({.server = "ntp.example", .port = 1230}));
}

TEST(OverrideApply, SnifferProtocolNamesNestedOrDotted) {
    struct Case {
        const char *text;
        SnifferOverrideKeys keys;
        QStringList httpPorts;
    };
    // Nested protocol names match in any case, as "http" does here, whereas the dotted form must
    // be spelled exactly. Unquoted port numbers come back as text, and an empty sniff map names no
    // protocol, so it records no key.
    const Case cases[] = {
        {"sniff:\n  http:\n    ports: [80]\n", {SnifferOverrideKey::sniffHttp}, {"80"}},
        {"sniff.HTTP:\n  ports: [8080]\n", {SnifferOverrideKey::sniffHttp}, {"8080"}},
        {"sniff: {}\n", {}, {}},
        // The later value wins, the key is recorded once.
        {"sniff:\n  HTTP:\n    ports: [1]\nsniff.HTTP:\n  ports: [2]\n", {SnifferOverrideKey::sniffHttp}, {"2"}},
    };
    for (const Case &c : cases) {
        const SnifferOverrideResult result = Sniffer().applyOverrideYaml(c.text);
        EXPECT_EQ(result.keys, c.keys) << c.text;
        // The size is compared too, so a key recorded twice shows up even if set equality
        // overlooks repeats.
        EXPECT_EQ(result.keys.size(), c.keys.size()) << c.text;
        EXPECT_EQ(result.sniffer.sniffOf(SnifferOverrideKey::sniffHttp).ports(), c.httpPorts) << c.text;
    }
}

TEST(OverrideApply, SnifferKeepsExactlyTheThreeKnownProtocols) {
    // SSH is a protocol that no override key stands for, so applying even an unrelated key drops
    // it. HTTP keeps its ports, and the missing TLS and QUIC are filled in with default configs.
    const Sniffer own(
        {.sniff = {{"HTTP", SnifferConfig({.ports = {"80"}})}, {"SSH", SnifferConfig({.ports = {"22"}})}}});
    const SnifferOverrideResult result = own.applyOverrideYaml("enable: true\n");
    EXPECT_EQ(result.sniffer.sniff().keys(), (QStringList{"HTTP", "TLS", "QUIC"}));
    EXPECT_EQ(result.sniffer.sniffOf(SnifferOverrideKey::sniffHttp).ports(), QStringList{"80"});
    EXPECT_EQ(result.sniffer.sniffOf(SnifferOverrideKey::sniffTls), SnifferConfig());
}

TEST(OverrideApply, RefusesTextThatDoesNotFitTheSection) {
    struct Case {
        const char *text;
        const char *message;
    };
    // The top level and sniff must each be a map, and every key must be known. For a nested
    // protocol the message gives the full dotted path, as in sniff.SSH.
    const Case cases[] = {
        {"- enable\n", "The override must be a map of sniffer keys"},
        {"just text\n", "The override must be a map of sniffer keys"},
        {"sniff: 5\n", "sniff must be a map"},
        {"sniff.http:\n  ports: []\n", "Unknown sniffer key: sniff.http"},
        {"Enable: true\n", "Unknown sniffer key: Enable"},
        {"sniff:\n  SSH: {}\n", "Unknown sniffer key: sniff.SSH"},
    };
    const Sniffer sniffer({.enable = true});
    for (const Case &c : cases) {
        try {
            (void)sniffer.applyOverrideYaml(c.text);
            // Reached only when the text was accepted. An exception of another type passes the
            // handler below and fails the test through gtest.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const OverrideFormatError &e) {
            EXPECT_EQ(e.message(), c.message) << c.text;
        }
    }
    // Broken YAML surfaces as YamlException, a wrong shape or key as OverrideFormatError and a
    // wrong kind of value as JsonReadError, so a caller that reports errors has to be ready for
    // all three.
    EXPECT_THROW((void)Ntp().applyOverrideYaml("enable: [\n"), YamlException);
    // A value of the wrong kind is stored as typed and refused by the
    // section's strict reader.
    EXPECT_THROW((void)Ntp().applyOverrideYaml("port: soon\n"), JsonReadError);
    // The refused texts left the sniffer they were applied to as it was.
    EXPECT_EQ(sniffer, Sniffer({.enable = true}));
}

} // namespace

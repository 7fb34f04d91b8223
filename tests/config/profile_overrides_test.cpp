// A profile's overrides record: JSON form, tolerant reading, storage as
// SQL NULL for the default, the enabled views and the TUN layering.

#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/json.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/config/profile_overrides.h"

#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::LogCapture;

namespace {

using veltrin::test::parse;

// Fills every section, with override keys for only some of the values: ntp has enable set, but
// only dialerProxy is listed as overriding. Both kinds must survive writing and reading.
ProfileOverrides sample() {
    return ProfileOverrides({.dns = Dns({.enable = true, .nameserverPolicy = {{"+.lan", "10.0.0.1, 10.0.0.2"}}}),
                             .dnsOverrideKeys = {DnsOverrideKey::enable, DnsOverrideKey::nameserverPolicy},
                             .ntp = Ntp({.enable = true, .dialerProxy = "HK"}),
                             .ntpOverrideKeys = {NtpOverrideKey::dialerProxy},
                             .sniffer = Sniffer({.sniff = {{"TLS", SnifferConfig({.ports = {"443"}})}}}),
                             .snifferOverrideKeys = {SnifferOverrideKey::sniffTls},
                             .tun = ProfileTun({.mtu = 1400}),
                             .tunOverrideKeys = {TunOverrideKey::mtu},
                             .proxyProviders = {{"airport", ProxyProviderOptions({.filter = "HK"})}}});
}

TEST(ProfileOverrides, DefaultWritesNineKeysAndIsStoredAsNull) {
    const Json json = ProfileOverrides().toJson();
    QStringList keys;
    for (auto it = json.begin(); it != json.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    EXPECT_EQ(keys, (QStringList{"dns", "dns-override-keys", "ntp", "ntp-override-keys", "sniffer",
                                 "sniffer-override-keys", "tun", "tun-override-keys", "proxy-providers"}));
    const ProfileOverrides back = ProfileOverrides::fromJson(json);
    EXPECT_EQ(back, ProfileOverrides());
    EXPECT_EQ(ProfileOverrides::toColumn(back), std::nullopt);
    EXPECT_EQ(ProfileOverrides::toColumn(std::nullopt), std::nullopt);
    EXPECT_TRUE(ProfileOverrides().toString().startsWith("ProfileOverrides(dns: Dns(enable: false"));
}

TEST(ProfileOverrides, RoundTripThroughTheColumn) {
    const ProfileOverrides overrides = sample();
    const auto text = ProfileOverrides::toColumn(overrides);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(ProfileOverrides::fromColumn(text), overrides);
    EXPECT_EQ(ProfileOverrides::fromJson(overrides.toJson()).toJson(), overrides.toJson());
    EXPECT_EQ(overrides.toJson()["sniffer-override-keys"].dump(), R"(["sniff.TLS"])");
    // Text that is not a JSON object reads as no record; fromColumn does not throw, even for text
    // that does not parse.
    for (const char *notAnObject : {"[]", "5", "not json", "null"})
        EXPECT_EQ(ProfileOverrides::fromColumn(QString(notAnObject)), std::nullopt) << notAnObject;
    // A column without a value comes back as no record and not as a default one. A stored default
    // therefore does not return as ProfileOverrides(), and a caller has to handle the absent case.
    EXPECT_EQ(ProfileOverrides::fromColumn(std::nullopt), std::nullopt);
}

TEST(ProfileOverrides, StrictAndTolerantReading) {
    // Unknown key names are skipped silently, even by the strict reader.
    EXPECT_EQ(ProfileOverrides::fromJson(parse(R"({"ntp-override-keys": ["enable", "clock", 1]})")).ntpOverrideKeys(),
              NtpOverrideKeys{NtpOverrideKey::enable});
    // The strict reader throws when a section or key list has the wrong JSON type. This reaches
    // into the proxy providers: a filter of 1 in provider a fails the whole record.
    for (const char *json : {R"({"sniffer-override-keys": "enable"})", R"({"dns": []})",
                             R"({"proxy-providers": {"a": 5}})", R"({"proxy-providers": {"a": {"filter": 1}}})"})
        EXPECT_THROW((void)ProfileOverrides::fromJson(parse(json)), JsonReadError) << json;

    LogCapture logs;
    Json stored = sample().toJson();
    // A text in place of the list, which the strict reader refused above.
    stored["sniffer-override-keys"] = "enable";
    const ProfileOverrides salvaged = ProfileOverrides::safeFromJson(stored);
    // Only the damaged value falls back, here to an empty key set; the sniffer section next to it
    // and the rest of the record stay as stored.
    EXPECT_EQ(salvaged, sample().copyWith({.snifferOverrideKeys = SnifferOverrideKeys()}));
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith("[APP] Discarded damaged profile overrides values sniffer-override-keys: "))
        << logs.lines()[0].toStdString();
}

TEST(ProfileOverrides, DamageInsideASectionCostsOnlyThatValue) {
    LogCapture logs;
    // fromJson throws for a dns section that is no object, but a bad value inside the section is
    // dropped and logged, with the rest kept. Here ipv6-timeout goes back to its default and
    // enable stays true.
    const ProfileOverrides read = ProfileOverrides::fromJson(
        parse(R"({"dns": {"enable": true, "ipv6-timeout": "soon"}, "dns-override-keys": ["enable"],
                  "proxy-providers": {"a": {"override": {"ip-version": "ipv4"}}}})"));
    EXPECT_EQ(read.dns(), Dns({.enable = true}));
    EXPECT_EQ(read.proxyProviders().value("a").proxyOverride().ipVersion(), IpVersion::ipv4);
    ASSERT_EQ(logs.lines().size(), 1);
    EXPECT_TRUE(logs.lines()[0].startsWith("[APP] Discarded damaged dns config values ipv6-timeout: "));
}

TEST(ProfileOverrides, EnabledViews) {
    const ProfileOverrides dflt;
    // The default dns section has enable off, yet this view is true: the switch counts only when
    // enable is among the override keys. Without that key ntp and sniffer are off instead.
    EXPECT_TRUE(dflt.customDnsEnabled());
    EXPECT_FALSE(dflt.customNtpEnabled());
    EXPECT_FALSE(dflt.customSnifferEnabled());
    // One section for each outcome: dns lists enable with false, ntp lists it with true, and
    // sniffer sets true without listing it, so only ntp is on.
    const ProfileOverrides on({.dns = Dns({.enable = false}),
                               .dnsOverrideKeys = {DnsOverrideKey::enable},
                               .ntp = Ntp({.enable = true}),
                               .ntpOverrideKeys = {NtpOverrideKey::enable},
                               .sniffer = Sniffer({.enable = true})});
    EXPECT_FALSE(on.customDnsEnabled());
    EXPECT_TRUE(on.customNtpEnabled());
    EXPECT_FALSE(on.customSnifferEnabled()) << "enable is not an overridden sniffer key";
}

TEST(ProfileOverrides, OverAppTunLetsTheProfileWin) {
    const ProfileTun appTun({.mtu = 1400, .dnsHijack = {"tcp://any:53"}});
    // mtu is in both key sets, dnsHijack only in this one and udpTimeout only in the profile's.
    // gso is set in the profile but listed in neither.
    const TunOverrideKeys appKeys{TunOverrideKey::mtu, TunOverrideKey::dnsHijack};
    const ProfileOverrides own =
        sample().copyWith({.tun = ProfileTun({.mtu = 1500, .udpTimeout = 60, .gso = true}),
                           .tunOverrideKeys = TunOverrideKeys{TunOverrideKey::mtu, TunOverrideKey::udpTimeout}});
    const ProfileOverrides layered = own.overAppTun(appTun, appKeys);
    EXPECT_EQ(layered.tun().mtu(), 1500) << "both override: the profile's value";
    EXPECT_EQ(layered.tun().dnsHijack(), QStringList{"tcp://any:53"}) << "only the application: its value";
    EXPECT_EQ(layered.tun().udpTimeout(), 60) << "only the profile: its value";
    EXPECT_FALSE(layered.tun().gso()) << "neither: inert, the application's";
    // The application's keys come first in their order, then those only the profile has; mtu is in
    // both but appears once.
    EXPECT_EQ(layered.tunOverrideKeys().values(),
              (QList<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::dnsHijack, TunOverrideKey::udpTimeout}));
    // Only the TUN part is layered; the other sections pass through from the profile.
    EXPECT_EQ(layered.dns(), own.dns());
    EXPECT_EQ(layered.proxyProviders(), own.proxyProviders());
}

TEST(ProfileOverrides, FromPatchKeepsTheApplicationLevelKeys) {
    const PatchClashConfig patch({.dns = Dns({.ipv6 = true}),
                                  .dnsOverrideKeys = {DnsOverrideKey::enable, DnsOverrideKey::ipv6,
                                                      DnsOverrideKey::nameserverPolicy, DnsOverrideKey::nameserver},
                                  .tunOverride = ProfileTun({.gso = true}),
                                  .tunOverrideKeys = {TunOverrideKey::gso}});
    const ProfileOverrides overrides = ProfileOverrides::fromPatch(patch);
    // Of the four dns keys, enable and nameserverPolicy are filtered out and the other two keep
    // their order. The TUN keys are taken over unfiltered.
    EXPECT_EQ(overrides.dnsOverrideKeys().values(),
              (QList<DnsOverrideKey>{DnsOverrideKey::ipv6, DnsOverrideKey::nameserver}));
    // Only the keys are filtered; the dns values are copied whole.
    EXPECT_EQ(overrides.dns(), patch.dns());
    EXPECT_EQ(overrides.tun(), patch.tunOverride());
    EXPECT_EQ(overrides.tunOverrideKeys(), patch.tunOverrideKeys());
    // The patch has no ntp or provider settings, so these stay empty.
    EXPECT_TRUE(overrides.ntpOverrideKeys().isEmpty());
    EXPECT_TRUE(overrides.proxyProviders().isEmpty());
}

} // namespace

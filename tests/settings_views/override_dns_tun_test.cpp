// The DNS and TUN override descriptions over real records: the keys each
// page offers and their sections, what a new entry starts with, the field
// checks, and writes through the settings patch and a profile that touch
// only their own section.
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/settings/override_page.h"
#include "veltrin/views/settings/override_sections.h"

#include <gtest/gtest.h>

namespace veltrin::settings_views::dns_tun_test {
namespace {

using DK = DnsOverrideKey;
using TK = TunOverrideKey;

QString u(const char *text) { return QString::fromUtf8(text); }

// Holds the two records that the editors work on, an app-wide patch and a profile's overrides, and
// wraps each in a store of two functions. An edit reaches the record through update, so a test can
// change a row in an editor and then inspect patch or held directly. Each test gets a new fixture
// and so starts from default records.
class DnsTunSpecTest : public ::testing::Test {
protected:
    // The tests compare visible English texts, so the language is loaded once before the first of
    // them runs.
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }

    PatchClashConfig patch;
    ProfileOverrides held;
    // The functions capture this, so a store, and an editor built on it, must not outlive the
    // fixture. update hands the current record to change and replaces it with the result.
    PatchStore patchStore() {
        return {
            .current = [this] { return patch; },
            .update =
                [this](std::function<PatchClashConfig(const PatchClashConfig &)> change) { patch = change(patch); }};
    }
    ProfileOverridesStore profileStore() {
        return {.current = [this] { return held; },
                .update =
                    [this](std::function<ProfileOverrides(const ProfileOverrides &)> change) { held = change(held); }};
    }
    // The problem a row reports for a typed value ("" when accepted).
    static QString problem(const OverrideEditor &editor, const char *key, const QString &typed) {
        // Validators take a view of the whole form. This one knows no other value and locks
        // nothing, so just the checks that depend on the typed value itself can be tested with it.
        struct NoForm : forms::FormView {
            QVariant valueOf(const QString &) const override { return {}; }
            bool lockedOf(const QString &) const override { return false; }
        } form;
        for (const forms::FieldSpec &field : editor.schema().fields)
            if (field.key == u(key)) {
                // Normalising comes before validating, and the validator sees the normalised
                // value, which may have another type than the typed text. A field without a
                // normaliser gets the text as it is.
                const QVariant value = field.normalise ? field.normalise(typed) : QVariant(typed);
                return field.validate ? field.validate(value, form).value_or(QString()) : QString();
            }
        // A key that the editor does not have gives a text of its own; an empty result would look
        // like an accepted value.
        return u("no field");
    }
    static QString itemProblem(const OverrideEditor &editor, const char *key, const QString &item) {
        // The editor names its item check by a value that is cast to a validator kind. The
        // validator is then called on one list entry, and no problem becomes an empty string, as
        // in problem().
        return forms::Validators::of(forms::Validators::Kind(editor.checkOf(u(key))))(item).value_or(QString());
    }
};

TEST_F(DnsTunSpecTest, EachPageOffersItsKeysInOrderBySection) {
    const DnsOverrideSpec global = appDnsOverrideSpec(patchStore());
    EXPECT_EQ(global.values, QList<DK>({DK::listen, DK::ipv6, DK::enhancedMode, DK::fakeIpFilter, DK::fakeIpFilterMode,
                                        DK::defaultNameserver, DK::nameserver, DK::fallback, DK::proxyServerNameserver,
                                        DK::directNameserver}));
    EXPECT_FALSE(global.quickEdit.has_value());
    const auto sections = global.sectionsOf(global.values);
    // ASSERT guards the indexing below: sections[2] exists only if there are three.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_EQ(sections[0].first, u("Options"));
    EXPECT_EQ(sections[1].first, u("Fake-IP"));
    EXPECT_EQ(sections[2].second.size(), 5);
    EXPECT_EQ(global.label(DK::defaultNameserver), u("Default Nameserver"));
    // Just the opening of the sentence is compared. The 31 is the length of the literal, closing
    // space included, and has to change with it.
    EXPECT_EQ(global.target.description.left(31), u("Entries added here replace the "));

    const DnsOverrideSpec profile = profileDnsOverrideSpec(profileStore());
    // A profile offers each key of the enum, where the app-wide page above offers ten. A new
    // DnsOverrideKey therefore appears on the profile page and changes the count of 32.
    EXPECT_EQ(profile.values, enumValues<DK>());
    EXPECT_EQ(profile.values.size(), 32);
    EXPECT_TRUE(profile.quickEdit.has_value());
    EXPECT_EQ(profile.sectionTitleOf(DK::fallbackFilterDomain), u("Fallback filter"));
    EXPECT_EQ(profile.label(DK::fallbackFilterDomain), u("Domain"));
    // The footer is put together from the keys passed in, one line for each that has a note. Three
    // keys give two lines here because listen adds none.
    EXPECT_EQ(profile.footerOf({DK::enable, DK::listen, DK::respectRules}),
              u("With DNS off, the system DNS is used.\n"
                "Respect rules routes DNS connections by the rules and needs a Proxy Server Nameserver."));
    // The mode "hosts" is never offered.
    EXPECT_EQ(profile.fieldOf(DK::enhancedMode).options, QVariantList({u("normal"), u("fake-ip"), u("redir-host")}));

    // Both TUN pages must offer the same eight keys in the same order. The enum has others, such
    // as gso, which these pages leave out.
    for (const TunOverrideSpec &tun : {appTunOverrideSpec(patchStore()), profileTunOverrideSpec(profileStore())}) {
        EXPECT_EQ(tun.values,
                  QList<TK>({TK::mtu, TK::congestionController, TK::strictRoute, TK::routeAddress,
                             TK::routeExcludeAddress, TK::dnsHijack, TK::udpTimeout, TK::disableIcmpForwarding}));
        EXPECT_EQ(tun.sectionsOf(tun.values).size(), 1);
        EXPECT_FALSE(tun.quickEdit.has_value());
    }
    EXPECT_EQ(profileTunOverrideSpec(profileStore()).target.description,
              u("Applies to this profile only and takes precedence over the TUN override entries in the network "
                "settings."));
}

TEST_F(DnsTunSpecTest, ANewEntryStartsFromItsDefault) {
    // Whatever the records held before, an added key shows its default.
    patch = patch.copyWith({.tunOverride = ProfileTun().copyWith(
                                {.mtu = 1400, .congestionController = u("bbr"), .dnsHijack = {}, .udpTimeout = 5})});
    // The dns record gets values that differ from what is expected below, so a row that showed the
    // old value would fail. The emptied nameserver list does the same for the check at the end.
    held = held.copyWith({.dns = Dns().copyWith({.fakeIpRange6 = u("fd00::/8"), .nameserver = {}})});
    auto tun = appTunOverrideEditor(patchStore());
    auto dns = profileDnsOverrideEditor(profileStore());
    struct Case {
        // The pointers are borrowed from tun and dns, which stay alive until the end of the test.
        OverrideEditor *editor;
        const char *key;
        QVariant shown;
    } cases[] = {
        {tun.get(), "mtu", qint64(9000)},        {tun.get(), "dns-hijack", QStringList{u("any:53")}},
        {tun.get(), "udp-timeout", qint64(300)}, {tun.get(), "congestion-controller", u("cubic")},
        {dns.get(), "fake-ip-range6", u("")},    {dns.get(), "fake-ip-range", u("198.18.0.1/16")},
    };
    for (const Case &c : cases) {
        // add() both activates the key and resets its value. For mtu the patch held 1400, and
        // after the call the row shows 9000; the emptied dns-hijack list shows any:53 again.
        c.editor->add(u(c.key));
        EXPECT_TRUE(c.editor->isActive(u(c.key))) << c.key;
        EXPECT_EQ(c.editor->value(u(c.key)), c.shown) << c.key;
    }
    dns->add(u("nameserver"));
    // Here the record is read and not the editor, which shows that add() writes the default
    // through the store at once: the empty list now has two entries.
    EXPECT_EQ(held.dns().nameserver().size(), 2);
    EXPECT_TRUE(held.dns().nameserver().first().endsWith(u("/dns-query")));
}

TEST_F(DnsTunSpecTest, RowsCheckWhatIsTyped) {
    auto dns = profileDnsOverrideEditor(profileStore());
    auto globalTun = appTunOverrideEditor(patchStore());
    auto profileTun = profileTunOverrideEditor(profileStore());
    const QString listen = u("Enter an address and port such as 0.0.0.0:1053");
    const QString cidr = u("Enter an IP range in CIDR form such as 192.168.0.0/16");
    const QString mtu = u("MTU must be between 1280 and 65535");
    struct Case {
        const OverrideEditor *editor;
        const char *key, *typed;
        QString problem;
    } cases[] = {
        {dns.get(), "listen", "0.0.0.0:1053", {}},
        {dns.get(), "listen", ":53", {}},
        {dns.get(), "listen", "[::1]:53", {}},
        {dns.get(), "listen", "::1:53", listen},
        {dns.get(), "listen", "localhost", listen},
        {dns.get(), "listen", "0.0.0.0:0", listen},
        {dns.get(), "listen", "0.0.0.0:65536", listen},
        {dns.get(), "listen", "0.0.0.0:123456", listen},
        {dns.get(), "listen", "", {}},
        {dns.get(), "fake-ip-range", "198.18.0.1/16", {}},
        {dns.get(), "fake-ip-range6", "fd00::/8", {}},
        {dns.get(), "fake-ip-range", "198.18.0.1", cidr},
        {dns.get(), "fake-ip-range", "1.2.3.4/33", cidr},
        {dns.get(), "fake-ip-range", "01.2.3.4/8", cidr},
        {dns.get(), "fake-ip-range", "1.2.3.4/08", cidr},
        {dns.get(), "fake-ip-range", "1.2.3.256/8", cidr},
        {dns.get(), "cache-max-size", "-1", u("Cache size must be between 0 and 2147483647")},
        {dns.get(), "cache-max-size", "2147483647", {}},
        {globalTun.get(), "mtu", "1279", mtu},
        {globalTun.get(), "mtu", "65536", mtu},
        {globalTun.get(), "mtu", "1280", {}},
        {globalTun.get(), "mtu", "65535", {}},
        {globalTun.get(), "mtu", "", u("MTU cannot be empty")},
        {profileTun.get(), "mtu", "", {}}, // a profile switches the key off
        {globalTun.get(), "udp-timeout", "0", u("UDP timeout must be between 1 and 2147483647")},
        {globalTun.get(), "udp-timeout", "2147483647", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(problem(*c.editor, c.key, u(c.typed)), c.problem) << c.key << " " << c.typed;

    // List entries are checked one at a time through itemProblem() and not through the field's
    // validator. A bare address, three octets or a leading zero fails, and so does a prefix above
    // the limit of its family: 33 for IPv4, 129 for IPv6.
    struct Item {
        const OverrideEditor *editor;
        const char *key, *item;
        bool accepted;
    } items[] = {
        {globalTun.get(), "route-address", "10.0.0.0/8", true},
        {globalTun.get(), "route-address", "fd00::/8", true},
        {globalTun.get(), "route-exclude-address", "10.0.0.0", false},
        {globalTun.get(), "route-exclude-address", "10.0.0/8", false},
        {globalTun.get(), "route-address", "10.0.0.0/33", false},
        {globalTun.get(), "route-address", "fe80::/129", false},
        {dns.get(), "fallback-filter.ipcidr", "010.0.0.0/8", false},
    };
    // A refused entry must give the same CIDR message as the range fields above.
    for (const Item &c : items)
        EXPECT_EQ(itemProblem(*c.editor, c.key, u(c.item)), c.accepted ? QString() : cidr) << c.key << " " << c.item;
}

TEST_F(DnsTunSpecTest, EachTargetChangesOnlyItsOwnSection) {
    // A port and a TUN key are set in advance as markers outside the DNS section; an edit that
    // rebuilt the patch from defaults would lose them.
    patch = patch.copyWith({.mixedPort = 7999, .tunOverrideKeys = TunOverrideKeys({TK::gso})});
    const PatchClashConfig before = patch;
    auto dns = appDnsOverrideEditor(patchStore());
    dns->add(u("nameserver"));
    dns->write(u("nameserver"), QStringList{u("https://dns.example/dns-query")});
    EXPECT_EQ(patch.dnsOverrideKeys(), DnsOverrideKeys({DK::nameserver}));
    // Putting the old DNS record and key set back must restore the old patch exactly. Any
    // difference left over would be a change outside the DNS section.
    EXPECT_EQ(patch.copyWith({.dns = before.dns(), .dnsOverrideKeys = before.dnsOverrideKeys()}), before);
    // On the patch an emptied list stays keyed (a profile has no such value).
    dns->write(u("nameserver"), QStringList());
    EXPECT_EQ(patch.dnsOverrideKeys(), DnsOverrideKeys({DK::nameserver}));

    // A stored key the page does not offer is kept and never counted.
    auto tun = appTunOverrideEditor(patchStore());
    // The patch holds gso at this point, and the editor still counts as empty.
    EXPECT_TRUE(tun->isEmpty());
    tun->add(u("mtu"));
    tun->remove(u("mtu"));
    // remove() takes out just the key it is given: mtu goes and gso stays.
    EXPECT_EQ(patch.tunOverrideKeys(), TunOverrideKeys({TK::gso}));

    // A policy: entries in, and on a profile the last one out switches the
    // key off.
    held = held.copyWith({.ntpOverrideKeys = NtpOverrideKeys({NtpOverrideKey::port})});
    // The copy is taken with the NTP key already set, so the comparisons below also cover a
    // section that the DNS editor must leave alone.
    const ProfileOverrides heldBefore = held;
    auto profile = profileDnsOverrideEditor(profileStore());
    EXPECT_TRUE(profile->isMap(u("nameserver-policy")));
    profile->add(u("nameserver-policy"));
    profile->write(u("nameserver-policy"), QVariantMap{{u("+.example"), u("1.1.1.1, 8.8.8.8")}});
    // The servers of one policy entry are stored as the typed string, comma included, and not
    // split into a list.
    EXPECT_EQ(held.dns().nameserverPolicy().value(u("+.example")), u("1.1.1.1, 8.8.8.8"));
    EXPECT_EQ(held.copyWith({.dns = heldBefore.dns(), .dnsOverrideKeys = heldBefore.dnsOverrideKeys()}), heldBefore);
    profile->write(u("nameserver-policy"), QVariantMap());
    // The whole record is compared, so writing an empty map has to take out the entry as well as
    // the key that add() switched on.
    EXPECT_EQ(held, heldBefore);
}

} // namespace
} // namespace veltrin::settings_views::dns_tun_test

// The global DNS override in the running application, reached through the
// settings hub: the empty state's button opens the add sheet, a chosen
// key becomes a row over the settings patch that shows its default, the
// page names every control, matches its golden image and draws nothing at
// rest; and a profile's DNS override, saved, changes only its own keys.
#include "tests/app/settings_app_fixture.h"
#include "tests/support/log_capture.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/views/settings/override_page.h"

namespace veltrin::test::dns_override_app {

constexpr qint64 kOther = 8;

class AppDnsOverrideTest : public SettingsAppTest {
protected:
    void beforeLoad() override {
        SettingsAppTest::beforeLoad();
        const ProfileOverrides withNtp =
            ProfileOverrides().copyWith({.ntpOverrideKeys = NtpOverrideKeys({NtpOverrideKey::port})});
        putCurrentProfile(withNtp, kOther);
        putCurrentProfile(withNtp);
    }
    PatchClashConfig patch() const { return container->read(patchClashConfigProvider); }
};

TEST_F(AppDnsOverrideTest, TheGlobalDnsOverrideAddsANameserverEntryOverThePatch) {
    const PatchClashConfig before = patch();
    LogCapture logs;
    openFromHub(QStringLiteral("DNS"), "overridePage");
    ASSERT_TRUE(spinUntil([&] { return shown("emptyAddEntry") != nullptr; }));
    pause(std::chrono::milliseconds(500));
    click(shown("emptyAddEntry"));
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") != nullptr; }));
    pause(std::chrono::milliseconds(600));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Nameserver")));
    ASSERT_TRUE(spinUntil([&] { return patch().dnsOverrideKeys().contains(DnsOverrideKey::nameserver); }));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("Nameserver")) != nullptr; }));
    // The entry starts from the default resolvers; only the DNS of the
    // patch changed.
    EXPECT_EQ(shown("formRow", QStringLiteral("Nameserver"))->property("subtitle").toString(),
              QStringLiteral("2 items"));
    EXPECT_EQ(patch().copyWith({.dns = before.dns(), .dnsOverrideKeys = before.dnsOverrideKeys()}), before);

    // Section titles are shown as written, never looked up as message keys.
    EXPECT_EQ(logs.lines().filter(QStringLiteral("Unknown message key")), QStringList());

    pause(std::chrono::milliseconds(800));
    expectAtRestAndMatches("overridePage", "dns-override");
}

TEST_F(AppDnsOverrideTest, AProfilesDnsOverrideSavedChangesOnlyItsKeys) {
    settings_views::OverridePage page;
    page.setSection(QStringLiteral("profileDns"));
    ASSERT_TRUE(page.hasQuickEdit());
    page.add(QStringLiteral("listen"));
    page.form()->writeKey(QStringLiteral("listen"), QStringLiteral("0.0.0.0:1053"));
    page.add(QStringLiteral("ipv6"));
    await(drainDatabaseWrites());

    const QList<Profile> stored = await(database().profilesDao().query().get());
    ASSERT_EQ(stored.size(), 2);
    for (const Profile &profile : stored) {
        const ProfileOverrides overrides = profile.overrides();
        EXPECT_EQ(overrides.ntpOverrideKeys(), NtpOverrideKeys({NtpOverrideKey::port})) << profile.id();
        EXPECT_EQ(overrides.sniffer(), Sniffer()) << profile.id();
        EXPECT_EQ(overrides.tunOverrideKeys(), TunOverrideKeys()) << profile.id();
        if (profile.id() == kProfile) {
            EXPECT_EQ(overrides.dnsOverrideKeys(), DnsOverrideKeys({DnsOverrideKey::listen, DnsOverrideKey::ipv6}));
            EXPECT_EQ(overrides.dns(), Dns().copyWith({.listen = QStringLiteral("0.0.0.0:1053")}));
        } else {
            EXPECT_EQ(overrides.dnsOverrideKeys(), DnsOverrideKeys());
        }
    }
    EXPECT_EQ(patch().dnsOverrideKeys(), DnsOverrideKeys());
}

} // namespace veltrin::test::dns_override_app

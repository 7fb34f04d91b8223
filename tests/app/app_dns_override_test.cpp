// The global DNS override in the running application, reached through the
// settings hub: the empty state's button opens the add sheet, a chosen
// key becomes a row over the settings patch that shows its default, the
// page names every control, matches its golden image and draws nothing at
// rest; and a profile's DNS override, saved, changes only its own keys.
#include "tests/app/real_window.h"
#include "tests/support/log_capture.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/views/settings/override_page.h"

namespace veltrin::test::dns_override_app {

constexpr qint64 kProfile = 7;
constexpr qint64 kOther = 8;

class AppDnsOverrideTest : public RealWindowTest {
protected:
    void beforeLoad() override {
        kit::Motion::instance()->setReduced(true);
        const ProfileOverrides withNtp =
            ProfileOverrides().copyWith({.ntpOverrideKeys = NtpOverrideKeys({NtpOverrideKey::port})});
        for (qint64 id : {kProfile, kOther})
            container->controller(profilesProvider)
                ->put(Profile::normal(QStringLiteral("Work"))
                          .copyWith({.id = id, .type = ProfileType::custom, .overrides = withNtp}));
        container->controller(currentProfileIdProvider)->setValue(kProfile);
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    void pause(std::chrono::milliseconds span) {
        spinUntil([] { return false; }, span);
    }
    PatchClashConfig patch() const { return container->read(patchClashConfigProvider); }
};

TEST_F(AppDnsOverrideTest, TheGlobalDnsOverrideAddsANameserverEntryOverThePatch) {
    const PatchClashConfig before = patch();
    LogCapture logs;
    container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("DNS")) != nullptr; }));
    pause(std::chrono::milliseconds(300));
    click(shown("formRow", QStringLiteral("DNS")));
    ASSERT_TRUE(spinUntil([&] { return shown("overridePage") && shown("emptyAddEntry"); }));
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
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
    }
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
    QQuickItem *page = shown("overridePage");
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    EXPECT_TRUE(matchesGoldenIn(
        testPath(ORBELITH_APP_GOLDEN),
        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), "dns-override", 8));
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

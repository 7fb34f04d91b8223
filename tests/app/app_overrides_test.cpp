// The current profile's NTP and sniffer overrides in the running
// application, reached through the settings hub: the empty state's button
// opens the add sheet, a chosen key becomes a row that writes the
// profile's overrides, its remove button switches it off again; the page
// names every control, matches its golden image and draws nothing at rest.
#include "tests/app/settings_app_fixture.h"

namespace veltrin::test::overrides_app {

class AppOverridesTest : public SettingsAppTest {
protected:
    void beforeLoad() override {
        SettingsAppTest::beforeLoad();
        putCurrentProfile();
    }
    void openFromHub(const QString &row) { SettingsAppTest::openFromHub(row, "overridePage"); }
};

TEST_F(AppOverridesTest, TheNtpOverrideAddsAKeyFromItsSheetAndRemovesIt) {
    openFromHub(QStringLiteral("NTP"));
    ASSERT_TRUE(spinUntil([&] { return shown("emptyAddEntry") != nullptr; }));
    pause(std::chrono::milliseconds(500));
    click(shown("emptyAddEntry"));
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") != nullptr; }));
    pause(std::chrono::milliseconds(600));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Write to system")));
    ASSERT_TRUE(spinUntil([&] { return overrides().ntpOverrideKeys().contains(NtpOverrideKey::writeToSystem); }));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Status")));
    ASSERT_TRUE(spinUntil([&] { return overrides().ntpOverrideKeys().size() == 2; }));
    // The sheet stays while keys are left; back to the page.
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("Write to system")) != nullptr; }));
    EXPECT_EQ(overrides().ntpOverrideKeys(), NtpOverrideKeys({NtpOverrideKey::writeToSystem, NtpOverrideKey::enable}));

    // The switch writes the value; the remove button switches the key off.
    click(shown("formRow", QStringLiteral("Status")));
    ASSERT_TRUE(spinUntil([&] { return overrides().ntp().enable(); }));
    pause(std::chrono::milliseconds(800));
    expectAtRestAndMatches("overridePage", "ntp-override");

    removeEntry(QStringLiteral("Status"));
    ASSERT_TRUE(spinUntil([&] { return !overrides().ntpOverrideKeys().contains(NtpOverrideKey::enable); }));
    EXPECT_FALSE(overrides().ntp().enable());
}

TEST_F(AppOverridesTest, TheSnifferOverrideOpensAProtocolPage) {
    container->controller(profilesProvider)->updateProfile(kProfile, [](const Profile &profile) {
        return profile.copyWith({.overrides = profile.overrides().copyWith(
                                     {.snifferOverrideKeys = SnifferOverrideKeys({SnifferOverrideKey::sniffTls})})});
    });
    openFromHub(QStringLiteral("Sniffer"));
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("TLS")) != nullptr; }));
    EXPECT_EQ(shown("formRow", QStringLiteral("TLS"))->property("subtitle").toString(), QStringLiteral("Default"));
    pause(std::chrono::milliseconds(500));
    click(shown("formRow", QStringLiteral("TLS")));
    ASSERT_TRUE(spinUntil([&] { return shown("sniffProtocolPage") && shown("formRow", QStringLiteral("Ports")); }));
    pause(std::chrono::milliseconds(800));
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
}

} // namespace veltrin::test::overrides_app

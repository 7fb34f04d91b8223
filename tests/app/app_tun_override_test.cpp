// The current profile's TUN override in the running application, reached
// through the settings hub: its empty state, an entry added from the sheet
// that starts from its default, the remove button; every control named,
// its golden image, nothing drawn at rest.
#include "tests/app/settings_app_fixture.h"

namespace veltrin::test::tun_override_app {

class AppTunOverrideTest : public SettingsAppTest {
protected:
    void beforeLoad() override {
        SettingsAppTest::beforeLoad();
        putCurrentProfile();
    }
};

TEST_F(AppTunOverrideTest, TheProfilesTunOverrideAddsAnEntryAtItsDefault) {
    openFromHub(QStringLiteral("TUN"), "overridePage");
    ASSERT_TRUE(spinUntil([&] { return shown("emptyAddEntry") != nullptr; }));
    EXPECT_EQ(shown("emptyAddEntry")->property("label").toString(), QStringLiteral("Add setting"));
    pause(std::chrono::milliseconds(500));
    click(shown("emptyAddEntry"));
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") != nullptr; }));
    pause(std::chrono::milliseconds(600));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("MTU")));
    ASSERT_TRUE(spinUntil([&] { return overrides().tunOverrideKeys().contains(TunOverrideKey::mtu); }));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("MTU")) != nullptr; }));
    EXPECT_EQ(shown("formRow", QStringLiteral("MTU"))->property("subtitle").toString(), QStringLiteral("9000"));
    EXPECT_EQ(overrides().tun().mtu(), 9000);

    pause(std::chrono::milliseconds(800));
    expectAtRestAndMatches("overridePage", "tun-override");

    removeEntry(QStringLiteral("MTU"));
    ASSERT_TRUE(spinUntil([&] { return overrides().tunOverrideKeys().isEmpty(); }));
}

} // namespace veltrin::test::tun_override_app

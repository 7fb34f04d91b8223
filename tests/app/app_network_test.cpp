// The network settings in the running application, reached through the
// settings hub: a fresh installation's values, the TUN switch writing the
// patch alone, a global TUN override entry added and removed, the
// interface name row following the outbound mode; every
// control named, its golden image, nothing drawn at rest.
#include "tests/app/settings_app_fixture.h"

namespace veltrin::test::network_app {

class AppNetworkTest : public SettingsAppTest {
protected:
    QString subtitleOf(const char *row) const {
        QQuickItem *item = shown("formRow", QString::fromUtf8(row));
        return item ? item->property("subtitle").toString() : QStringLiteral("(no row)");
    }
};

TEST_F(AppNetworkTest, TheNetworkPageShowsAFreshInstallationAndWritesItsRows) {
    openFromHub(QStringLiteral("Network"), "networkPage");
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("Stack mode")) != nullptr; }));
    pause(std::chrono::milliseconds(600));
    EXPECT_EQ(subtitleOf("Bypass domains"), QStringLiteral("12 items"));
    // (The stack "mips" and the mode "Clear" stand in the golden image.)
    EXPECT_EQ(shown("formRow", QStringLiteral("Interface name")), nullptr);
    EXPECT_NE(shown("formRow", QStringLiteral("UWP loopback exemption")), nullptr);

    expectAtRestAndMatches("networkPage", "network");

    // The TUN switch writes the patch's TUN record alone; the loopback row
    // does nothing here.
    const PatchClashConfig before = container->read(patchClashConfigProvider);
    const NetworkProps network = container->read(networkSettingProvider);
    EXPECT_TRUE(before.tun().enable());
    click(shown("formRow", QStringLiteral("UWP loopback exemption")));
    click(shown("formRow", QStringLiteral("TUN")));
    ASSERT_TRUE(spinUntil([&] { return !container->read(patchClashConfigProvider).tun().enable(); }));
    EXPECT_EQ(container->read(patchClashConfigProvider),
              before.copyWith({.tun = before.tun().copyWith({.enable = false})}));
    EXPECT_EQ(container->read(networkSettingProvider), network);

    // The TUN section's add row: a chosen key becomes an entry over the
    // patch at its default; its remove button takes it out again.
    click(shown("formRow", QStringLiteral("Add override entry")));
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") != nullptr; }));
    pause(std::chrono::milliseconds(600));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("MTU")));
    ASSERT_TRUE(spinUntil(
        [&] { return container->read(patchClashConfigProvider).tunOverrideKeys().contains(TunOverrideKey::mtu); }));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("MTU")) != nullptr; }));
    EXPECT_EQ(subtitleOf("MTU"), QStringLiteral("9000"));
    EXPECT_NE(shown("formRow", QStringLiteral("Add override entry")), nullptr);
    pause(std::chrono::milliseconds(600));
    removeEntry(QStringLiteral("MTU"));
    ASSERT_TRUE(spinUntil([&] { return container->read(patchClashConfigProvider).tunOverrideKeys().isEmpty(); }));

    // A custom outbound interface shows its name's row.
    container->controller(patchClashConfigProvider)->update([](const PatchClashConfig &patch) {
        return patch.copyWith({.interfaceNameMode = InterfaceNameMode::custom});
    });
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("Interface name")) != nullptr; }));
}

} // namespace veltrin::test::network_app

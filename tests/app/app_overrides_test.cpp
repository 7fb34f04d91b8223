// The current profile's NTP and sniffer overrides in the running
// application, reached through the settings hub: the empty state's button
// opens the add sheet, a chosen key becomes a row that writes the
// profile's overrides, its remove button switches it off again; the page
// names every control, matches its golden image and draws nothing at rest.
#include "tests/app/real_window.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::test::overrides_app {

constexpr qint64 kProfile = 7;

class AppOverridesTest : public RealWindowTest {
protected:
    // A custom profile, current; pages land at once, so the golden image
    // never meets a transition's last fraction.
    void beforeLoad() override {
        kit::Motion::instance()->setReduced(true);
        container->controller(profilesProvider)
            ->put(Profile::normal(QStringLiteral("Work")).copyWith({.id = kProfile, .type = ProfileType::custom}));
        container->controller(currentProfileIdProvider)->setValue(kProfile);
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    void pause(std::chrono::milliseconds span) {
        spinUntil([] { return false; }, span);
    }
    ProfileOverrides overrides() const {
        for (const Profile &profile : container->read(profilesProvider))
            if (profile.id() == kProfile)
                return profile.overrides();
        return {};
    }
    // The settings hub, then the row of that title.
    void openFromHub(const QString &row) {
        container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
        ASSERT_TRUE(spinUntil([&] { return shown("formRow", row) != nullptr; }));
        pause(std::chrono::milliseconds(300));
        click(shown("formRow", row));
        ASSERT_TRUE(spinUntil([&] { return shown("overridePage") != nullptr; }));
    }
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
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    // Once the last motion has ended, nothing is drawn.
    for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
    }
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
    QQuickItem *page = shown("overridePage");
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    EXPECT_TRUE(matchesGoldenIn(
        testPath(ORBELITH_APP_GOLDEN),
        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), "ntp-override", 8));

    QQuickItem *row = shown("formRow", QStringLiteral("Status"));
    click(shownItem(row->parentItem()->parentItem(), QStringLiteral("removeButton")));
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

// The current profile's TUN override in the running application, reached
// through the settings hub: its empty state, an entry added from the sheet
// that starts from its default, the remove button; every control named,
// its golden image, nothing drawn at rest.
#include "tests/app/real_window.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::test::tun_override_app {

constexpr qint64 kProfile = 7;

class AppTunOverrideTest : public RealWindowTest {
protected:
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
};

TEST_F(AppTunOverrideTest, TheProfilesTunOverrideAddsAnEntryAtItsDefault) {
    container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("TUN")) != nullptr; }));
    pause(std::chrono::milliseconds(300));
    click(shown("formRow", QStringLiteral("TUN")));
    ASSERT_TRUE(spinUntil([&] { return shown("overridePage") && shown("emptyAddEntry"); }));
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
        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), "tun-override", 8));

    QQuickItem *row = shown("formRow", QStringLiteral("MTU"));
    click(shownItem(row->parentItem()->parentItem(), QStringLiteral("removeButton")));
    ASSERT_TRUE(spinUntil([&] { return overrides().tunOverrideKeys().isEmpty(); }));
}

} // namespace veltrin::test::tun_override_app

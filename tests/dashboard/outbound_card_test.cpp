// The status card over the state, as a user meets it: the start toggle
// (disabled without a profile, "Start" while stopped, "Stop" while running,
// "Suspended…" on an excluded network), the group the traffic goes out
// through with its member, the run-time chip only while running; idle and
// connected as pictures, every control named.
#include "state_view_fixture.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/payloads/group.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"

#include <QQmlProperty>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "orbelith/qml_plugins.h"

namespace veltrin::test {
namespace {

// The card is 356 wide with 12 on each side, which fills the 380 that both tests load. The goldens
// are grabbed from this scene, so a new size or margin here changes the pictures.
const QByteArray kCard = R"(
import QtQuick
import Veltrin.Views.Dashboard
Rectangle {
    width: 380; height: 170
    color: DashboardStyle.page
    CurrentOutboundCard { objectName: "card"; x: 12; y: 12; width: 356 }
}
)";

class OutboundCardTest : public StateViewFixture {
protected:
    // The excluded-network state follows a setting the card does not read,
    // so a test can switch it.
    std::vector<CellOverride> seeds() const override {
        // The suspend cell watches the setting, so a write through setSuspended() reaches the card
        // while it is on screen. This list replaces the base fixture's seeds and does not add to
        // them.
        return {
            suspendProvider.overrideWith([](CellRef ref) { return ref.watch(appSettingProvider).developerMode(); })};
    }
    void SetUp() override {
        // Set before the base set-up runs, so that whatever it resolves below the app path lands
        // in this test's temporary directory.
        installAppPathBelowForTesting(home.path());
        StateViewFixture::SetUp();
    }
    // The profile is stored before its id becomes current, so the id does not point at a missing
    // profile. The group's name and its "now" member are the two lines the card is expected to
    // show; an empty "all" is enough for that.
    void addProfileAndGroup() {
        container->controller(profilesProvider)
            ->put(Profile({.id = 3,
                           .type = ProfileType::url,
                           .label = QStringLiteral("Home"),
                           .url = QStringLiteral("https://sub.example.com/p3"),
                           .lastUpdateDate = DateTime::now(),
                           .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration}));
        container->controller(currentProfileIdProvider)->setValue(3);
        container->controller(groupsProvider)
            ->setValue(QList<Group>{Group::fromJson(Json({{"name", "Proxy"},
                                                          {"type", "Selector"},
                                                          {"now", "Tokyo 02"},
                                                          {"hidden", false},
                                                          {"all", Json::array()}}))});
    }
    // Milliseconds; nullopt stands for stopped.
    void setRunTime(std::optional<qint64> ms) { container->controller(runTimeProvider)->setValue(ms); }
    void setSuspended(bool on) {
        container->controller(appSettingProvider)->update([on](const AppSettingProps &p) {
            return p.copyWith({.developerMode = on});
        });
    }
    // The frames the card's window draws within `span`.
    int framesWithin(std::chrono::milliseconds span) {
        int frames = 0;
        QQuickWindow *window = view->window();
        // The counter is a local taken by reference, so the connection has to be cut before the
        // method returns, or a later frame would write to a dead variable. The wait below keeps
        // the event loop running, which lets the window draw.
        const QMetaObject::Connection counting =
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
        QTest::qWait(int(span.count()));
        QObject::disconnect(counting);
        return frames;
    }
    QString text(const char *name) const { return itemNamed(name)->property("text").toString(); }
    QString toggleLabel() const { return itemNamed("startToggle")->property("label").toString(); }
    bool chipShown() const { return itemNamed("runTimeChip") != nullptr; }
    bool settled() const { return !QQmlProperty::read(itemNamed("startToggle"), "moving").toBool(); }
    QTemporaryDir home;
};

TEST_F(OutboundCardTest, WithoutAProfileTheToggleIsDisabledAndNoWayOutIsNamed) {
    ASSERT_TRUE(load(kCard, QSize(380, 170)));
    EXPECT_FALSE(itemNamed("startToggle")->isEnabled());
    EXPECT_EQ(toggleLabel(), QStringLiteral("Start"));
    EXPECT_FALSE(itemNamed("outboundLines"));
    EXPECT_FALSE(chipShown());
    EXPECT_TRUE(controlsWithoutRoleOrName().isEmpty()) << controlsWithoutRoleOrName().join(u'\n').toStdString();
}

TEST_F(OutboundCardTest, TheToggleTheWayOutAndTheRunTimeFollowTheCells) {
    addProfileAndGroup();
    ASSERT_TRUE(load(kCard, QSize(380, 170)));
    ASSERT_TRUE(settles([&] { return itemNamed("startToggle")->isEnabled(); }));
    EXPECT_EQ(text("outboundGroup"), QStringLiteral("Proxy"));
    EXPECT_EQ(text("outboundProxy"), QStringLiteral("Tokyo 02"));
    const bool pictures = !harness->softwareRendering();
    if (pictures)
        EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("outbound-card-idle"), 24));
    QTest::qWait(300); // the grab's own frame
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(1200)), 0) << "stopped, nothing moves";
    // 3,723,000 ms are 3,723 s, which is 1 h, 2 min and 3 s. 3,600,000,000 ms are exactly 1,000
    // hours, where the chip stays at 999:59:59. Suspension changes the label only while a run time
    // is set: without one the toggle says "Start" on the excluded network too.
    struct Case {
        const char *what;
        std::optional<qint64> runTime;
        bool suspended;
        const char *label;
        const char *chip; // nullptr: no chip
    } cases[] = {
        {"running an hour", 3'723'000, false, "Stop", "01:02:03"},
        {"from 1,000 hours on", 3'600'000'000, false, "Stop", "999:59:59"},
        {"suspended while running", 5'000, true, "Suspended…", "00:00:05"},
        {"stopped on the excluded network", std::nullopt, true, "Start", nullptr},
        {"stopped", std::nullopt, false, "Start", nullptr},
    };
    // The cases share one card, so each starts from the state the previous one left; the fourth
    // drops the run time while the suspension stays on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setSuspended(c.suspended);
        setRunTime(c.runTime);
        ASSERT_TRUE(settles([&] { return toggleLabel() == QString::fromUtf8(c.label); }))
            << toggleLabel().toStdString();
        EXPECT_EQ(chipShown(), c.chip != nullptr);
        if (c.chip)
            EXPECT_EQ(itemNamed("runTimeChip")->property("label").toString(), QString::fromUtf8(c.chip));
    }
    EXPECT_TRUE(controlsWithoutRoleOrName().isEmpty()) << controlsWithoutRoleOrName().join(u'\n').toStdString();
    if (!pictures)
        GTEST_SKIP() << "no geometry without a display";
    setRunTime(3'723'000);
    // The label can change while the toggle is still moving, so the picture waits for both.
    ASSERT_TRUE(settles([&] { return toggleLabel() == QStringLiteral("Stop") && settled(); }));
    EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("outbound-card-connected"), 24));
    // Running, the morph over: only a new run time draws.
    QTest::qWait(300);
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(1200)), 0);
    // One second more gives the chip a new text to draw; the check asks for at least one frame,
    // not for an exact count.
    setRunTime(3'724'000);
    EXPECT_GE(framesWithin(std::chrono::milliseconds(500)), 1);
}

} // namespace
} // namespace veltrin::test

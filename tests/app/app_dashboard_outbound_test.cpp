// The status card in the running application over the stand-in core: a
// first run at phone width shows it above the profile card; with a
// subscription added it names the group the traffic goes out through and
// the member in use; its toggle starts the core's listener and stops it
// again; every control named.
#include "tests/app/real_window.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/two_group_subscription.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/proxies_action.h"
#include "veltrin/actions/setup_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/system_cells.h"

#include <QAccessible>
#include <QQuickItem>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace dashboard_outbound {

class DashboardOutboundWindowTest : public RealWindowTest {
protected:
    QSize firstSize() const override { return {450, 720}; }
    void beforeLoad() override { SystemAction::setDesktop({}); }
    // The core started and the loopback subscription added as the current
    // profile.
    void addSubscription() {
        server.route("/two", [](const TestRequest &) { return TestReply::text(200, kTwoGroupSubscription); });
        await(container->controller(coreActionProvider)->startCore());
        ProfilesAction *profiles = container->controller(profilesActionProvider).get();
        profiles->deviceHeaders = []() -> QCoro::Task<http::HttpHeaders> { co_return http::HttpHeaders{}; };
        ASSERT_TRUE(await(profiles->addProfileFromLink(server.url(QStringLiteral("/two")).toString(), false)))
            << presenter->alerts.join(u'\n').toStdString();
        // Start-up would apply it and read the groups; nothing attaches here.
        ASSERT_TRUE(await(container->controller(setupActionProvider)->applyProfile({.force = true})));
        await(container->controller(proxiesActionProvider)->updateGroups());
    }
    QString textOf(const char *name) const { return shown(name)->property("text").toString(); }
    TestHttpServer server;
    QString toggleLabel() const { return shown("startToggle")->property("label").toString(); }
};

TEST_F(DashboardOutboundWindowTest, AFirstRunShowsTheStatusCardWhoseToggleStartsAndStopsTheCore) {
    ASSERT_TRUE(spinUntil([&] { return shown("currentOutboundCard") && shown("profilesCard"); }))
        << "the default one-column list: status and profile";
    ASSERT_TRUE(shown("startToggle"));
    EXPECT_FALSE(shown("startToggle")->isEnabled()) << "no profile to start with";
    addSubscription();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(spinUntil([&] { return shown("startToggle")->isEnabled() && shown("outboundProxy"); }));
    EXPECT_EQ(textOf("outboundGroup"), QStringLiteral("Main"));
    EXPECT_EQ(textOf("outboundProxy"), QStringLiteral("Fastest"));
    EXPECT_EQ(toggleLabel(), QStringLiteral("Start"));
    EXPECT_FALSE(shown("runTimeChip"));

    click(shown("startToggle"));
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("startListener")).size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return toggleLabel() == QStringLiteral("Stop") && shown("runTimeChip"); }));
    EXPECT_TRUE(container->read(isStartProvider));
    QAccessible::setActive(true);
    settle();
    expectReadable();
    QAccessible::setActive(false);

    click(shown("startToggle"));
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("stopListener")).size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return toggleLabel() == QStringLiteral("Start") && !shown("runTimeChip"); }));
    EXPECT_FALSE(container->read(isStartProvider));
}

} // namespace dashboard_outbound
} // namespace veltrin::test

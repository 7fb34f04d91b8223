// The dashboard's traffic cards in the running application (the main
// window from the product's QML, the application root, the view shell and
// a state container over the stand-in core): a user who keeps only the
// "Connection stats" card sees, on a tall wide page, the connections table
// whose tabs switch the feed and its polling; on a short page the three
// counts, whose DNS tile opens the DNS queries page in a sheet. Each state
// shows only what is on screen, every control named.
#include "tests/app/real_window.h"
#include "tests/support/qt_print.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/views/dashboard/dashboard_feeds.h"

#include <QAccessible>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace dashboard_traffic {

class DashboardTrafficWindowTest : public RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(spinUntil([&] { return shown(QStringLiteral("card_") + wireName(card())); }));
    }
    void beforeLoad() override {
        container->controller(appSettingProvider)->update([kind = card()](const AppSettingProps &p) {
            return p.copyWith({.dashboardWidgets = QList<DashboardWidget>{kind}, .dashboardWidgetsChosen = true});
        });
        SystemAction::setDesktop({});
    }
    // The one card the user keeps, and the first window's size.
    virtual DashboardWidget card() const { return DashboardWidget::connectionStats; }
    void expectOnlyShownAndNamed(const char *where) {
        SCOPED_TRACE(where);
        settle();
        expectReadable();
    }
};

TEST_F(DashboardTrafficWindowTest, TheTableOnATallPageAndTheCountsWithTheirSheetOnAShortOne) {
    QAccessible::setActive(true);
    QQuickItem *card = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (card = shown("connectionsTableCard")) != nullptr; }))
        << "a tall four-column page shows the connections table";
    auto *table = QQmlProperty::read(card, "table").value<views::ConnectionsTableState *>();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->connections()->pollInterval(), 1000);
    click(shown("feedTab_1"));
    EXPECT_EQ(table->connections()->pollInterval(), 2000);
    EXPECT_TRUE(shown("noData"));
    click(shown("feedTab_0"));
    EXPECT_EQ(table->connections()->pollInterval(), 1000);
    expectOnlyShownAndNamed("the table");

    // Too short for the table's header and three rows: the counts.
    window()->resize(1300, 300);
    ASSERT_TRUE(spinUntil([&] { return shown("connectionCountsCard") && !shown("connectionsTableCard"); }));
    expectOnlyShownAndNamed("the counts");
    // The status card stands above the counts: the tile is scrolled into
    // view first.
    QQuickItem *scroll = shown("dashboardScroll");
    ASSERT_TRUE(scroll && shown("feedTile_2"));
    const double below = shown("feedTile_2")->mapToItem(scroll, QPointF(0, 0)).y() - 20;
    const double end = std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height());
    scroll->setProperty("contentY", std::clamp(scroll->property("contentY").toDouble() + below, 0.0, end));
    settle();
    click(shown("feedTile_2"));
    ASSERT_TRUE(spinUntil([&] { return shown("dnsPage") != nullptr; })) << "the DNS tile opens its page";
    QAccessible::setActive(false);
}

// At phone width the profile card opens the current profile's details in
// a sheet: its name, its statistics and its rows.
class ProfileDetailWindowTest : public DashboardTrafficWindowTest {
protected:
    DashboardWidget card() const override { return DashboardWidget::profiles; }
    QSize firstSize() const override { return {450, 720}; }
};

TEST_F(ProfileDetailWindowTest, ThePhoneCardOpensTheCurrentProfilesDetails) {
    container->controller(profilesProvider)
        ->put(Profile({.id = 7,
                       .type = ProfileType::url,
                       .label = QStringLiteral("Work subscription"),
                       .url = QStringLiteral("https://sub.example.com/p7"),
                       .lastUpdateDate = DateTime::now(),
                       .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration}));
    await(drainDatabaseWrites());
    container->controller(currentProfileIdProvider)->setValue(7);
    ASSERT_TRUE(spinUntil([&] {
        QQuickItem *name = shown("profileName");
        return name && name->property("text").toString() == QStringLiteral("Work subscription");
    }));
    QAccessible::setActive(true);
    click(shown("profilesCard"));
    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = shown("profileDetailSheet")) != nullptr; }));
    EXPECT_EQ(sheet->property("title").toString(), QStringLiteral("Work subscription"));
    ASSERT_TRUE(spinUntil([&] { return shown("profileStats") && shown("lastUpdatedRow"); }));
    expectOnlyShownAndNamed("the profile's details");
    QAccessible::setActive(false);
}

} // namespace dashboard_traffic
} // namespace veltrin::test

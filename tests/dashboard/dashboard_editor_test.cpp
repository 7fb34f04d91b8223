// The dashboard editor's working list and its save: the stored kinds the
// editor cannot show keep their places, a removed card leaves the stored
// list at once and comes back at its place when added during its motion,
// and a save marks the list chosen and owned by the user.
#include "state_view_fixture.h"
#include "tests/support/qt_print.h"
#include "veltrin/bind/dashboard_calls.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/profiles/header_settings.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/views/dashboard/dashboard_editor.h"
#include "veltrin/views/dashboard/dashboard_registry.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using W = DashboardWidget;

TEST(DashboardEditor, KeepingHiddenCardsPutsThemBehindTheirStoredNeighbour) {
    // H stands for a kind the editor cannot show.
    const auto hidden = [](W kind) { return kind == W::vpnButton || kind == W::serviceStatus; };
    struct Case {
        QList<W> stored, shown, kept;
    } cases[] = {
        // Stored (Status, H, Profile, Proxy group), shown (Profile, Status,
        // Network speed): H stays behind Status, the proxy groups are gone.
        {{W::currentOutbound, W::vpnButton, W::profiles, W::proxyGroups},
         {W::profiles, W::currentOutbound, W::networkSpeed},
         {W::profiles, W::currentOutbound, W::vpnButton, W::networkSpeed}},
        // Hidden kinds in front and behind a removed card.
        {{W::vpnButton, W::memoryInfo, W::intranetIp, W::serviceStatus},
         {W::memoryInfo},
         {W::vpnButton, W::memoryInfo, W::serviceStatus}},
        // Nothing stored, nothing hidden.
        {{}, {W::networkSpeed}, {W::networkSpeed}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bind::dashboard::keepingHiddenCards(c.stored, c.shown, hidden), c.kept)
            << views::dashboardNamesOf(c.stored).join(u' ').toStdString();
}

TEST(DashboardEditor, AddRemoveReorderAndSettle) {
    views::DashboardEditorState editor;
    QSignalSpy saves(&editor, &views::DashboardEditorState::saveRequested);
    const QStringList start{"networkSpeed", "memoryInfo", "intranetIp"};
    editor.begin(start);
    EXPECT_EQ(editor.cards(), start);
    const auto addableKinds = [&] {
        QStringList kinds;
        for (const QVariant &row : editor.addable())
            kinds << row.toMap().value("kind").toString();
        return kinds;
    };
    // Built, offered here, not shown; never the announcement nor (outside
    // provider mode) the status card.
    for (const QString &kind : addableKinds())
        EXPECT_FALSE(start.contains(kind) || kind == "announcement" || kind == "currentOutbound") << kind.toStdString();
    EXPECT_TRUE(addableKinds().contains("profiles"));

    // Removed: gone from what is shown and saved at once, still in the list
    // while it animates out, offered again.
    editor.remove("memoryInfo");
    EXPECT_EQ(editor.cards(), start);
    EXPECT_EQ(editor.shown(), QStringList({"networkSpeed", "intranetIp"}));
    ASSERT_EQ(saves.size(), 1);
    EXPECT_EQ(saves.last().at(0).toStringList(), editor.shown());
    EXPECT_TRUE(addableKinds().contains("memoryInfo"));
    // Added back during its motion: at its old place.
    editor.add("memoryInfo");
    EXPECT_EQ(editor.shown(), start);
    EXPECT_TRUE(editor.arriving().isEmpty());
    // Removed and settled: out of the list; added again: at the end, arriving.
    editor.remove("memoryInfo");
    editor.settle("memoryInfo");
    EXPECT_EQ(editor.cards(), QStringList({"networkSpeed", "intranetIp"}));
    editor.add("memoryInfo");
    EXPECT_EQ(editor.cards(), QStringList({"networkSpeed", "intranetIp", "memoryInfo"}));
    EXPECT_EQ(editor.arriving(), QStringList({"memoryInfo"}));
    editor.settle("memoryInfo");
    EXPECT_TRUE(editor.arriving().isEmpty());
    // A drop counts its index in the new order.
    editor.reorder(2, 0);
    EXPECT_EQ(editor.cards(), QStringList({"memoryInfo", "networkSpeed", "intranetIp"}));
    EXPECT_EQ(saves.size(), 5);
    // The announcement is never removed; the status card only in provider
    // mode.
    EXPECT_FALSE(editor.removable("announcement"));
    EXPECT_FALSE(editor.removable("currentOutbound"));
    editor.setProviderMode(true);
    EXPECT_TRUE(editor.removable("currentOutbound"));
}

TEST(DashboardEditor, AListFromOutsideReplacesTheWorkingOneOnceThePageSettled) {
    views::DashboardEditorState editor;
    editor.begin({"networkSpeed", "memoryInfo"});
    editor.remove("memoryInfo");
    // The editor's own save coming back is no change.
    editor.setInput({"networkSpeed"});
    QTest::qWait(0);
    EXPECT_EQ(editor.leaving(), QStringList({"memoryInfo"}));
    // A subscription's list: taken as it is, the leaving card back.
    editor.setInput({"memoryInfo", "networkSpeed", "profiles"});
    QTest::qWait(0);
    EXPECT_EQ(editor.cards(), QStringList({"memoryInfo", "networkSpeed", "profiles"}));
    EXPECT_TRUE(editor.leaving().isEmpty());
}

class DashboardEditorSave : public StateViewFixture {};

TEST_F(DashboardEditorSave, ASaveKeepsHiddenKindsAndTakesTheListOver) {
    const QString key = QString::fromLatin1(appkeys::dashboardWidgets);
    const QString backupKey = QString::fromLatin1(backupkeys::appWidgets);
    container->controller(appSettingProvider)->update([&](const AppSettingProps &p) {
        return p.copyWith({.dashboardWidgets = QList<W>{W::vpnButton, W::memoryInfo, W::serviceStatus, W::intranetIp},
                           .headerBackup = OrderedMap<Json>().inserted(backupKey, Json("[]"))});
    });
    // The VPN card is not offered here; the service card has no view yet.
    const QStringList unseen = views::dashboardNamesOf(views::dashboardUnseenKinds({W::intranetIp, W::memoryInfo}));
    ASSERT_TRUE(unseen.contains("serviceStatus"));
    bind::dashboard::saveCards({"intranetIp", "memoryInfo"}, unseen, container.get());
    const AppSettingProps saved = container->read(appSettingProvider);
    EXPECT_EQ(saved.dashboardWidgets(), QList<W>({W::vpnButton, W::intranetIp, W::memoryInfo, W::serviceStatus}));
    EXPECT_TRUE(saved.dashboardWidgetsChosen());
    EXPECT_TRUE(saved.ownedSettings().contains(key));
    EXPECT_EQ(saved.headerBackup().find(backupKey), nullptr);
}

} // namespace
} // namespace veltrin::test

// The live connections against the stand-in core as a real process: the
// page polls while it shows and ranks what it read into the keyed model;
// updates wait while its route moves and only the newest is applied; a
// failed read counts as loaded and is logged; closing all reads again.
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/views/connection/live_connections.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

class LiveConnectionsTest : public test::StandInStateTest<test::RecordingPresenter> {
protected:
    void start(const QByteArray &scenario) {
        makeContainer(scenario);
        test::await(container->controller(coreActionProvider)->startCore());
        ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
        bind::installContainer(container.get());
    }
    void TearDown() override {
        bind::installContainer(nullptr);
        StandInStateTest::TearDown();
    }

    // A page in a window, polling as if the application were in front.
    void show(LiveConnections &live) {
        root = view.load("import QtQuick\nItem {}");
        ASSERT_TRUE(root);
        live.polling().detachFromApplication();
        live.polling().setApplicationState(Qt::ApplicationActive);
        live.setHost(root);
    }

    test::ViewHarness view;
    QQuickItem *root = nullptr;
};

} // namespace

TEST_F(LiveConnectionsTest, PollsRanksAndHoldsUpdatesWhileTheRouteMoves) {
    start(R"({"connections": 4, "connectionChurn": 25})");
    LiveConnections live;
    show(live);
    // Without a view to settle them, the rows that went stay as leaving.
    ASSERT_TRUE(view.waitFor([&] { return live.model()->count() >= 4; }));
    EXPECT_TRUE(live.loaded());
    // Ranked copies carry speeds: the survivors of the next poll moved bytes.
    ASSERT_TRUE(view.waitFor([&] { return live.model()->get(0).value("downloadSpeed").toInt() > 0; }, 10000));

    // A search narrows the rows at once; clearing it brings them back.
    live.search(QStringLiteral("no-such-host"));
    EXPECT_TRUE(live.searching());
    ASSERT_TRUE(view.waitFor([&] {
        for (int row = 0; row < live.model()->count(); ++row)
            if (live.model()->data(live.model()->index(row), live.model()->roleNames().key("entryPhase")).toInt() != 2)
                return false;
        return true;
    }));
    live.search(QString());
    EXPECT_FALSE(live.searching());

    live.setHoldUpdates(true);
    const int held = live.model()->generation();
    const quint64 generation = live.polling().generation();
    // Two more polls arrive while held: neither is applied.
    QSignalSpy polled(&live.polling(), &kit::ActivePolling::pollFinished);
    ASSERT_TRUE(view.waitFor([&] { return polled.size() >= 2; }, 10000));
    EXPECT_EQ(live.model()->generation(), held);
    EXPECT_EQ(live.polling().generation(), generation);
    live.setHoldUpdates(false);
    EXPECT_EQ(live.model()->generation(), held + 1);

    // Close all reads again at once.
    const int before = live.model()->generation();
    live.closeAll();
    ASSERT_TRUE(view.waitFor([&] { return live.model()->generation() > before; }));
    EXPECT_FALSE(calls(QStringLiteral("closeConnections")).isEmpty());
}

TEST_F(LiveConnectionsTest, ARepeatedIdKeepsItsFirstRecord) {
    // The core's answer is outside input: an id it lists twice shows once,
    // with its first record, poll after poll.
    const auto record = [](const char *id, int upload) {
        return QString::fromLatin1(R"({"id": "%1", "metadata": {"host": "%1.example.test"}, "upload": %2,
            "download": 0, "start": "2024-01-01T00:00:00Z", "chains": ["Proxy"], "rule": "MATCH",
            "rulePayload": ""})")
            .arg(QLatin1String(id))
            .arg(upload);
    };
    const QString answer = QStringLiteral(R"({"connections": [%1, %2, %3], "downloadTotal": 0, "uploadTotal": 0})")
                               .arg(record("a", 10), record("a", 99), record("b", 5));
    start(QStringLiteral(R"({"methods": {"getConnections": {"result": %1}}})").arg(answer).toUtf8());
    LiveConnections live;
    show(live);
    QSignalSpy polled(&live.polling(), &kit::ActivePolling::pollFinished);
    ASSERT_TRUE(view.waitFor([&] { return polled.size() >= 3; }, 10000));
    ASSERT_EQ(live.model()->count(), 2);
    EXPECT_EQ(live.model()->keyAt(0), QStringLiteral("a"));
    EXPECT_EQ(live.model()->get(0).value("upload").toInt(), 10);
    EXPECT_EQ(live.model()->keyAt(1), QStringLiteral("b"));
}

TEST_F(LiveConnectionsTest, AFailedFirstReadStillCountsAsLoaded) {
    start(R"({"methods": {"getConnections": {"action": "error", "message": "boom"}}})");
    LiveConnections live;
    show(live);
    ASSERT_TRUE(view.waitFor([&] { return live.loaded(); }));
    EXPECT_EQ(live.model()->count(), 0);
    ASSERT_TRUE(view.waitFor([&] { return !logs->matching(QStringLiteral("updateConnections error: ")).isEmpty(); }));
}

// The poll loop as its views meet it: nothing during creation, a poll after
// the first frame, none while the page is hidden or the application is in
// the background, one interval after each poll's end, stale generations
// that deliver and schedule nothing, failures logged and polled past; and
// the period counter that ticks on coming back to the foreground.
#include "poll_gate.h"
#include "tests/support/log_capture.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/views/common/active_polling.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>

using namespace veltrin;
using namespace veltrin::kit;
using namespace std::chrono_literals;

namespace {

struct Recorder {
    int started = 0;
    int delivered = 0;
    bool slow = false;
    bool fail = false;
    bool ownerGone = false;
    PollGate gate;

    ActivePolling::Poll poll() {
        return [this](ActivePolling::IsCurrent isCurrent) { return run(std::move(isCurrent)); };
    }
    QCoro::Task<void> run(ActivePolling::IsCurrent isCurrent) {
        ++started;
        if (slow) {
            auto opening = qCoro(&gate, &PollGate::opened);
            co_await opening;
        }
        if (fail)
            throw std::runtime_error("core not reachable");
        if (ownerGone)
            throw LifetimeEnded();
        if (isCurrent())
            ++delivered;
    }
};

constexpr const char *kPage = R"(
import QtQuick
import Veltrin.Kit
Item {
    property bool shown: true
    PageActivityScope.active: shown
    Item { objectName: "host" }
})";

struct Loop {
    test::ViewHarness view;
    Recorder recorder;
    QQuickItem *root = nullptr;
    std::unique_ptr<ActivePolling> polling;

    explicit Loop(std::chrono::milliseconds interval = 20ms) {
        root = view.load(kPage);
        polling = std::make_unique<ActivePolling>(QStringLiteral("TestHost"), interval, recorder.poll());
        polling->detachFromApplication();
        polling->setApplicationState(Qt::ApplicationActive);
    }
    QQuickItem *host() const { return root->findChild<QQuickItem *>(QStringLiteral("host")); }
};

} // namespace

TEST(ActivePolling, PollsOnlyWhileItsPageAndApplicationShow) {
    Loop loop;
    ASSERT_TRUE(loop.root);
    loop.polling->setHost(loop.host());
    // Never during creation: the first poll comes after the next frame.
    EXPECT_EQ(loop.recorder.started, 0);
    ASSERT_TRUE(loop.view.waitFor([&] { return loop.recorder.started >= 2; }));
    EXPECT_TRUE(loop.polling->isRunning());

    loop.root->setProperty("shown", false);
    EXPECT_FALSE(loop.polling->isRunning());
    const int hidden = loop.recorder.started;
    const quint64 before = loop.polling->generation();
    // Showing again polls at once, with a new generation.
    loop.root->setProperty("shown", true);
    EXPECT_EQ(loop.recorder.started, hidden + 1);
    EXPECT_GT(loop.polling->generation(), before);

    loop.polling->setApplicationState(Qt::ApplicationHidden);
    EXPECT_FALSE(loop.polling->isRunning());
    const int background = loop.recorder.started;
    loop.view.waitFor([] { return false; }, 100);
    EXPECT_EQ(loop.recorder.started, background);
    loop.polling->setApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(loop.recorder.started, background + 1);

    // Leaving the window stops it for good.
    loop.polling->setHost(nullptr);
    EXPECT_FALSE(loop.polling->isRunning());
}

TEST(ActivePolling, SlowPollDelaysTheNextAndAStaleOneEndsByItself) {
    Loop loop(10ms);
    ASSERT_TRUE(loop.root);
    loop.recorder.slow = true;
    loop.polling->setHost(loop.host());
    ASSERT_TRUE(loop.view.waitFor([&] { return loop.recorder.started == 1; }));
    // No second poll while the first is in flight.
    loop.view.waitFor([] { return false; }, 100);
    EXPECT_EQ(loop.recorder.started, 1);

    // Stop and start during the slow poll: the new generation polls at once.
    loop.polling->stopPolling();
    loop.polling->startPolling();
    EXPECT_EQ(loop.recorder.started, 2);
    QSignalSpy finished(loop.polling.get(), &ActivePolling::pollFinished);
    loop.recorder.slow = false;
    loop.recorder.gate.open(); // both in-flight polls end
    // The stale one delivered nothing; only the current one did and
    // scheduled its successor.
    ASSERT_TRUE(loop.view.waitFor([&] { return finished.size() == 1; }));
    EXPECT_EQ(loop.recorder.delivered, 1);
    EXPECT_EQ(finished[0][0].toULongLong(), loop.polling->generation());
    ASSERT_TRUE(loop.view.waitFor([&] { return loop.recorder.started == 3; }));

    // startPolling while running does nothing; stopPolling while stopped
    // still moves the generation on.
    loop.polling->startPolling();
    EXPECT_EQ(loop.recorder.started, 3);
    loop.polling->stopPolling();
    const quint64 generation = loop.polling->generation();
    loop.polling->stopPolling();
    EXPECT_EQ(loop.polling->generation(), generation + 1);
}

TEST(ActivePolling, FailedPollIsLoggedAndTheLoopGoesOn) {
    test::LogCapture logs;
    Loop loop(10ms);
    ASSERT_TRUE(loop.root);
    loop.recorder.fail = true;
    loop.polling->setHost(loop.host());
    ASSERT_TRUE(loop.view.waitFor([&] { return loop.recorder.started >= 3; }));
    EXPECT_EQ(loop.recorder.delivered, 0);
    EXPECT_TRUE(logs.contains(QStringLiteral("TestHost poll error: core not reachable"), LogLevel::warning));
    // Work whose owner went while it waited is no failure.
    loop.recorder.fail = false;
    loop.recorder.ownerGone = true;
    logs.clear();
    const int before = loop.recorder.started;
    ASSERT_TRUE(loop.view.waitFor([&] { return loop.recorder.started >= before + 2; }));
    EXPECT_FALSE(logs.contains(QStringLiteral("poll error")));
    loop.recorder.ownerGone = false;
    ASSERT_TRUE(loop.view.waitFor([&] { return loop.recorder.delivered >= 1; }));

    // Gone mid-poll: nothing runs on afterwards.
    loop.recorder.slow = true;
    const int started = loop.recorder.started;
    ASSERT_TRUE(loop.view.waitFor([&] { return loop.recorder.started == started + 1; }));
    const int delivered = loop.recorder.delivered;
    loop.polling.reset();
    loop.recorder.gate.open();
    loop.view.waitFor([] { return false; }, 50);
    EXPECT_EQ(loop.recorder.delivered, delivered);
    EXPECT_EQ(loop.recorder.started, started + 1);
}

TEST(ActivePolling, TickBuilderCountsPeriodsAndTicksOnReturn) {
    test::ViewHarness view;
    QQuickItem *root = view.load(R"(
import QtQuick
import Veltrin.Views.Common
TickBuilder { period: 60000 })");
    ASSERT_TRUE(root);
    auto *builder = qobject_cast<TickBuilder *>(root);
    ASSERT_TRUE(builder);
    builder->polling().detachFromApplication();
    builder->polling().setApplicationState(Qt::ApplicationActive);
    ASSERT_TRUE(view.waitFor([&] { return builder->polling().isRunning(); }));
    // The first tick is a period away.
    EXPECT_EQ(builder->tick(), 0);
    builder->polling().setApplicationState(Qt::ApplicationInactive);
    EXPECT_EQ(builder->tick(), 0);
    builder->polling().setApplicationState(Qt::ApplicationActive);
    EXPECT_EQ(builder->tick(), 1);

    // A short period ticks on its own.
    builder->setPeriod(10);
    builder->polling().restartPolling();
    ASSERT_TRUE(view.waitFor([&] { return builder->tick() >= 3; }));
}

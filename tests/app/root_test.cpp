// The application root's own handlers: connectivity reports against the
// route tracker and the debounced DNS-cache clear, and the automatic
// update timer, re-armed after each pass has ended (short times).
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/state/recording_presenter.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/app/application.h"
#include "veltrin/desktop/url_schemes.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/route_tracker.h"

#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

namespace veltrin::test {
namespace {

using namespace std::chrono_literals;

// Drives a bare application root over a real state container, with its outward effects (DNS
// clearing, update passes, showing the window, adding a profile) replaced by lambdas that count or
// record. Each test builds its root through `makeRoot()`, feeds it an event, runs the event loop
// for a short time and compares the recorded effects with container state, logs or notices. The
// container lasts for a whole test while roots come and go, so table tests drop their root at the
// end of each case, before the locals its lambdas refer to.
QCoro::Task<void> finished() { co_return; }

class RootTest : public ::testing::Test {
protected:
    void SetUp() override {
        globalState().resetForTesting();
        globalState().setContainer(&container);
        // Short enough for a refresh to end within the 60 ms that `TearDown()` spins.
        container.controller(systemActionProvider)->setLocalIpDelayForTesting(1ms);
    }
    void TearDown() override {
        root.reset();
        // Lets the local-IP refreshes and debounced clears end.
        spinUntil([] { return false; }, 60ms);
        // Runs while `container`, whose address the global state was given, still exists: members
        // are destroyed only after `TearDown()`.
        globalState().resetForTesting();
    }

    // The new root is constructed before the assignment destroys the old one, so a caller that
    // wants no overlap resets `root` first. The reference is valid until `root` is reset or
    // replaced.
    Application &makeRoot(Application::Options options) {
        options.buildManagers = false;
        root = std::make_unique<Application>(container, std::move(options));
        return *root;
    }

    qint64 hostEpoch() { return container.read(routeTrackerProvider).hostEpoch; }

    // Declared before `root`, which holds on to it, so it is also destroyed after it.
    StateContainer container;
    std::unique_ptr<Application> root;
    LogCapture logs;
};

TEST_F(RootTest, ConnectivityReportsAdvanceTheEpochOnlyWhenTheVpnKindStays) {
    using K = ConnectivityKind;
    // `epochs` is also the expected number of cache clears. A fresh root counts as having no VPN:
    // in the third case wifi adds 1, the VPN's arrival adds 0, and ethernet with the VPN kept adds
    // 1, giving 2.
    const struct {
        const char *name;
        QList<QList<K>> reports;
        qint64 epochs;
    } cases[] = {
        {"first report without VPN is a network change", {{K::wifi}}, 1},
        {"VPN appearing is no network change", {{K::wifi}, {K::wifi, K::vpn}}, 1},
        {"a report with the VPN still present is", {{K::wifi}, {K::wifi, K::vpn}, {K::ethernet, K::vpn}}, 2},
        {"a first report with the VPN is not", {{K::vpn}}, 0},
        {"VPN leaving is not", {{K::vpn}, {K::wifi}, {K::ethernet}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The epoch carries over from case to case in the shared container, so only the difference
        // is checked.
        const qint64 before = hostEpoch();
        int clears = 0;
        Application &app = makeRoot({.dnsClearDelay = 10ms, .clearDnsCache = [&clears] {
                                         ++clears;
                                         return finished();
                                     }});
        for (const QList<K> &report : c.reports) {
            await(app.handleConnectivityChanged(report));
            // Past the quiet period: each change clears on its own.
            spinUntil([] { return false; }, 30ms);
        }
        EXPECT_EQ(hostEpoch() - before, c.epochs);
        EXPECT_EQ(clears, c.epochs);
        EXPECT_EQ(app.lastVpn(), c.reports.last().contains(K::vpn));
        root.reset();
    }
    EXPECT_TRUE(logs.contains("connectivityChanged [wifi]"));
}

TEST_F(RootTest, ABurstOfNetworkChangesClearsTheDnsCacheOnce) {
    int clears = 0;
    Application &app = makeRoot({.dnsClearDelay = 20ms, .clearDnsCache = [&clears] {
                                     ++clears;
                                     return finished();
                                 }});
    for (ConnectivityKind kind : {ConnectivityKind::wifi, ConnectivityKind::ethernet, ConnectivityKind::wifi})
        await(app.handleConnectivityChanged({kind}));
    // The epoch moves with each report at once; only the clear is held back until the reports
    // stop.
    EXPECT_EQ(hostEpoch(), 3);
    spinUntil([] { return false; }, 80ms);
    EXPECT_EQ(clears, 1);
}

TEST_F(RootTest, TheUpdateTimerIsArmedAgainOnlyAfterAPassEnded) {
    struct Pass {
        qint64 start = 0;
        qint64 end = 0;
    };
    QElapsedTimer clock;
    clock.start();
    QList<Pass> passes;
    // Shorter than the 50 ms a pass takes: a timer armed at a pass's start would fire during it,
    // and the gap checked below would be about 30 - 50 = -20 ms.
    constexpr auto interval = 30ms;
    Application &app = makeRoot({
        .autoUpdateInterval = interval,
        .autoUpdatePass = [&]() -> QCoro::Task<void> {
            // An end of 0 marks a pass still running.
            passes.append({clock.elapsed(), 0});
            const qsizetype index = passes.size() - 1;
            QTimer wait;
            wait.start(50ms);
            co_await wait;
            // Written before the throw, so the gap after the failing second pass can be measured
            // too.
            passes[index].end = clock.elapsed();
            if (index == 1)
                throw std::runtime_error("offline");
        },
    });
    app.autoUpdateProfilesTask();
    ASSERT_TRUE(app.autoUpdateArmed());
    ASSERT_TRUE(spinUntil([&] { return passes.size() == 3 && passes[2].end > 0; }, 2000ms));
    // The next pass starts a whole interval after the previous one ended,
    // also after a failing pass.
    for (qsizetype i = 1; i < passes.size(); ++i)
        EXPECT_GE(passes[i].start - passes[i - 1].end, interval.count()) << i;
    EXPECT_TRUE(logs.contains("auto update pass failed: offline", LogLevel::error));

    // Disposed while a pass runs: that pass ends, nothing is armed again.
    ASSERT_TRUE(spinUntil([&] { return passes.size() == 4; }, 1000ms));
    app.dispose();
    // Outlasts the rest of the 50 ms pass and a further 30 ms interval, so a wrongly armed timer
    // would show up as a fifth pass.
    spinUntil([] { return false; }, 150ms);
    EXPECT_EQ(passes.size(), 4);
    EXPECT_GT(passes[3].end, 0);
    EXPECT_FALSE(app.autoUpdateArmed());
}

// The backdrop's bound: the longest side of the screen that shows the main
// window, in device pixels.
TEST_F(RootTest, TheScreenSideFollowsTheWindowsScreen) {
    QWindow window;
    window.resize(200, 120);
    window.show();
    QScreen *screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QSize size = screen->geometry().size();
    // Screen geometry is in device-independent pixels: 1366 x 768 at a ratio of 1.25 gives 1707.5,
    // rounded up to 1708.
    const auto expected = qint64(std::ceil(std::max(size.width(), size.height()) * screen->devicePixelRatio()));
    ASSERT_GE(expected, 1);
    EXPECT_EQ(container.read(screenSideProvider), std::nullopt);
    // Constructing the root is enough to publish the value; `start()` is not called.
    makeRoot({.window = &window});
    EXPECT_EQ(container.read(screenSideProvider), std::optional<qint64>(expected));
}

// The parameter is taken by value, so the coroutine keeps its own copy and needs nothing from the
// lambda that called it.
QCoro::Task<std::optional<Profile>> addedOrNot(std::optional<Profile> profile) { co_return profile; }

TEST_F(RootTest, AnInstallLinkShowsTheWindowAndTellsOnlyOfAnAddedProfile) {
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    auto presenter = std::make_shared<RecordingPresenter>();
    dialogs().setPresenter(presenter);
    const struct {
        const char *name;
        std::optional<Profile> added;
        QStringList notices;
    } cases[] = {
        {"added", Profile::normal(QStringLiteral("Work")), {"Profile Work added"}},
        {"download failed", std::nullopt, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One presenter serves both cases, so the first one's notice must not reach the second.
        presenter->notices.clear();
        int shown = 0;
        QStringList urls;
        const std::optional<Profile> added = c.added;
        Application &app = makeRoot({
            .showWindow =
                [&shown] {
                    ++shown;
                    return finished();
                },
            .addProfileFromLink =
                [&urls, added](QString url) {
                    urls.append(url);
                    return addedOrNot(added);
                },
        });
        app.initLink();
        linkManager().deliver(QUrl(QStringLiteral("clash://install-config?url=https%3A%2F%2Fsub.example%2Fa")));
        spinUntil([] { return false; }, 20ms);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(urls, QStringList{"https://sub.example/a"});
        EXPECT_EQ(presenter->notices, c.notices);
        root.reset();
    }
    dialogs().setPresenter(nullptr);
}

} // namespace
} // namespace veltrin::test

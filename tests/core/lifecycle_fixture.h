#pragma once

// The core lifecycle over real parts: the native pipe server, the direct
// launcher starting the stand-in core (told by its scenario file how to
// misbehave), and a launcher that counts the launches it passes on.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/core/counting_launcher.h"
#include "tests/support/log_capture.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_home.h"
#include "veltrin/core/core_launch.h"
#include "veltrin/core/core_lifecycle.h"
#include "veltrin/core/core_service.h"

#include <QFile>
#include <csignal>
#include <memory>
#include <vector>

namespace veltrin::test {

// A live process (a zombie counts as gone).
inline bool processAlive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z';
}

// The failure a lifecycle request ends with.
inline std::optional<DesktopCoreFailure> lifecycleFailureOf(CoreLifecycleFuture future) {
    try {
        await(future.result());
    } catch (const DesktopCoreFailure &failure) {
        return failure;
    }
    return std::nullopt;
}

inline CoreLifecycleOutcome outcomeOf(CoreLifecycleFuture future) { return await(future.result()).outcome; }

class LifecycleTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        if (!isNimbrelLibInitialized())
            await(NimbrelLib::instance().init());
        logs_ = std::make_unique<LogCapture>();
    }

    void TearDown() override {
        if (service_) {
            lifecycleFailureOf(service_->close());
            service_.reset();
        }
        if (lifecycle_) {
            lifecycleFailureOf(lifecycle_->close());
            lifecycle_.reset();
        }
        launcher_.reset();
        drainEvents();
        qunsetenv("VELTRIN_STAND_IN_SCENARIO");
        logs_.reset();
        TempHomeTest::TearDown();
    }

    // The launcher and the lifecycle's parts; the stand-in core reads
    // `scenario`. A core asked to terminate is killed after `termGrace`;
    // each lease answers `unconfirmedStops` stops unconfirmed first.
    CoreService::Parts parts(const QByteArray &scenario, DesktopCoreTimeouts timeouts = {},
                             std::chrono::milliseconds termGrace = DirectCoreLauncher::kTermGrace,
                             int unconfirmedStops = 0) {
        qputenv("VELTRIN_STAND_IN_SCENARIO", writeFile(QStringLiteral("scenario.json"), scenario).toLocal8Bit());
        launcher_ = std::make_shared<CountingCoreLauncher>(DirectCoreLauncher::kStopWait, termGrace, unconfirmedStops);
        pipeName_ = freshPipeName();
        const QString pipe = pipeName_;
        return CoreService::Parts{.resolver = std::make_shared<FixedCoreLauncherResolver>(launcher_),
                                  .transportFactory = [pipe] { return IpcCoreTransport::create(pipe); },
                                  .timeouts = timeouts,
                                  .events = nullptr};
    }

    DesktopCoreLifecycle &makeLifecycle(const QByteArray &scenario = "{}", DesktopCoreTimeouts timeouts = {},
                                        std::chrono::milliseconds termGrace = DirectCoreLauncher::kTermGrace,
                                        int unconfirmedStops = 0) {
        CoreService::Parts p = parts(scenario, timeouts, termGrace, unconfirmedStops);
        lifecycle_ = std::make_unique<DesktopCoreLifecycle>(p.resolver, p.transportFactory, p.timeouts);
        return *lifecycle_;
    }

    qint64 runningPid() const {
        const DesktopCoreState &state = lifecycle_ ? lifecycle_->state() : service_->lifecycle().state();
        return state.session ? state.session->pid() : -1;
    }

    QString pipeName_;
    std::unique_ptr<LogCapture> logs_;
    std::shared_ptr<CountingCoreLauncher> launcher_;
    std::unique_ptr<DesktopCoreLifecycle> lifecycle_;
    std::unique_ptr<CoreService> service_;
};

} // namespace veltrin::test

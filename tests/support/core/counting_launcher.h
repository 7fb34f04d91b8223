#pragma once

// A launcher of the stand-in core (built beside the tests, in
// ORBELITH_BIN_DIR) that counts the launches it passes on to the direct
// launcher and keeps their leases.
#include "tests/support/test_paths.h"
#include "veltrin/core/core_launch.h"

#include <chrono>
#include <memory>
#include <vector>

namespace veltrin::test {

// A lease whose first `unconfirmed` stops answer that the exit was not
// confirmed and leave the process alone, as a helper that cannot be reached
// answers; later stops are the direct lease's.
class UnconfirmingLease : public CoreProcessLease {
public:
    UnconfirmingLease(std::shared_ptr<CoreProcessLease> direct, int unconfirmed)
        : direct_(std::move(direct)), unconfirmed_(unconfirmed) {}

    QString sessionId() const override { return direct_->sessionId(); }
    qint64 pid() const override { return direct_->pid(); }
    CoreProcessOwner owner() const override { return direct_->owner(); }
    std::optional<QString> crashHeadline() override { return direct_->crashHeadline(); }
    QCoro::Task<CoreProcessStopResult> stop() override {
        if (unconfirmed_ > 0) {
            --unconfirmed_;
            co_return CoreProcessStopResult{.signalled = false, .exited = false};
        }
        QCoro::Task<CoreProcessStopResult> stopping = direct_->stop();
        CoreProcessStopResult result = co_await stopping;
        co_return result;
    }

private:
    std::shared_ptr<CoreProcessLease> direct_;
    int unconfirmed_;
};

// With `unconfirmedStops`, each lease answers that many stops unconfirmed
// first.
class CountingCoreLauncher : public CoreProcessLauncher {
public:
    explicit CountingCoreLauncher(std::chrono::milliseconds stopWait = std::chrono::milliseconds(2000),
                                  std::chrono::milliseconds termGrace = DirectCoreLauncher::kTermGrace,
                                  int unconfirmedStops = 0)
        : direct_(std::make_shared<DirectCoreLauncher>(
              [] { return veltrin::test::testPath(ORBELITH_BIN_DIR "/VeltrinCore"); }, stopWait, termGrace)),
          unconfirmedStops_(unconfirmedStops) {}

    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override {
        ++launches;
        QCoro::Task<std::shared_ptr<CoreProcessLease>> starting = direct_->start(pipeName, sessionId);
        std::shared_ptr<CoreProcessLease> lease = co_await starting;
        if (unconfirmedStops_ > 0)
            lease = std::make_shared<UnconfirmingLease>(lease, unconfirmedStops_);
        leases.push_back(lease);
        co_return lease;
    }

    int launches = 0;
    std::vector<std::shared_ptr<CoreProcessLease>> leases;

private:
    std::shared_ptr<DirectCoreLauncher> direct_;
    int unconfirmedStops_;
};

} // namespace veltrin::test

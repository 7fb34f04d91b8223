#pragma once

// A launcher of the stand-in core (built beside the tests, in
// ORBELITH_BIN_DIR) that counts the launches it passes on to the direct
// launcher and keeps their leases.
#include "veltrin/core/core_launch.h"

#include <chrono>
#include <memory>
#include <vector>

namespace veltrin::test {

class CountingCoreLauncher : public CoreProcessLauncher {
public:
    explicit CountingCoreLauncher(std::chrono::milliseconds stopWait = std::chrono::milliseconds(2000))
        : direct_(std::make_shared<DirectCoreLauncher>([] { return QStringLiteral(ORBELITH_BIN_DIR "/VeltrinCore"); },
                                                       stopWait)) {}

    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override {
        ++launches;
        QCoro::Task<std::shared_ptr<CoreProcessLease>> starting = direct_->start(pipeName, sessionId);
        std::shared_ptr<CoreProcessLease> lease = co_await starting;
        leases.push_back(lease);
        co_return lease;
    }

    int launches = 0;
    std::vector<std::shared_ptr<CoreProcessLease>> leases;

private:
    std::shared_ptr<DirectCoreLauncher> direct_;
};

} // namespace veltrin::test

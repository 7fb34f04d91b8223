#pragma once

#include "veltrin/common/logger.h"

#include <QStringList>
#include <mutex>

namespace veltrin::test {

// Collects the log lines written while it lives (instead of the files).
class LogCapture {
public:
    LogCapture() {
        commonPrint().setAttachedSink([this](const Log &log) {
            std::lock_guard lock(mutex_);
            lines_.append(log.payload);
        });
    }
    ~LogCapture() { commonPrint().setAttachedSink({}); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    QStringList lines_;
};

} // namespace veltrin::test

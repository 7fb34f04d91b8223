#pragma once

// Log lines captured from commonPrint for the duration of a test, and
// readable records in failure messages.

#include "tests/models/qt_print.h"
#include "veltrin/common/logger.h"
#include "veltrin/models/record.h"

#include <gtest/gtest.h>

#include <mutex>
#include <ostream>

namespace veltrin {
template <rec::RecordType R>
void PrintTo(const R &record, std::ostream *os) {
    *os << record.toString().toStdString();
}
} // namespace veltrin

namespace veltrin::test {

class LogCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        commonPrint().setAttachedSink([this](const Log &log) {
            std::lock_guard lock(mutex_);
            logs_.append(log);
        });
    }
    void TearDown() override { commonPrint().setAttachedSink({}); }

    // Payloads of the warnings logged so far (other levels fail the test).
    QStringList warnings() {
        std::lock_guard lock(mutex_);
        QStringList out;
        for (const Log &log : logs_) {
            EXPECT_EQ(log.logLevel, LogLevel::warning) << log.payload.toStdString();
            out.append(log.payload);
        }
        return out;
    }
    void clearLogs() {
        std::lock_guard lock(mutex_);
        logs_.clear();
    }

private:
    std::mutex mutex_;
    QList<Log> logs_;
};

} // namespace veltrin::test

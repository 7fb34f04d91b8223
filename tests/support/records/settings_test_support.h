#pragma once

// Log lines captured from commonPrint for the duration of a test, and
// readable records in failure messages.

#include "tests/support/log_capture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/logger.h"
#include "veltrin/records/record.h"

#include <gtest/gtest.h>

#include <ostream>

namespace veltrin {
template <rec::RecordType R> void PrintTo(const R &record, std::ostream *os) { *os << record.toString().toStdString(); }
} // namespace veltrin

namespace veltrin::test {

class LogCaptureTest : public ::testing::Test {
protected:
    // Payloads of the warnings logged so far (other levels fail the test).
    QStringList warnings() {
        QStringList out;
        for (const Log &log : capture_.records()) {
            EXPECT_EQ(log.logLevel, LogLevel::warning) << log.payload.toStdString();
            out.append(log.payload);
        }
        return out;
    }
    void clearLogs() { capture_.clear(); }

private:
    LogCapture capture_;
};

} // namespace veltrin::test

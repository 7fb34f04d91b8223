// The process's resident memory: statm's second field in pages, and text
// that is not that costing only itself.
#include "veltrin/common/process_memory.h"

#include <QByteArray>
#include <gtest/gtest.h>

using namespace veltrin;

TEST(ProcessMemory, ReadsResidentPagesFromStatm) {
    struct Case {
        const char *text;
        qint64 pageSize;
        std::optional<qint64> bytes;
    };
    const Case cases[] = {
        {"12345 678 90 1 0 400 0\n", 4096, 678 * 4096},
        {"  5   7  ", 4096, 7 * 4096},
        {"5", 4096, std::nullopt},                     // one field
        {"5 x 1", 4096, std::nullopt},                 // not a number
        {"5 -3 1", 4096, std::nullopt},                // negative
        {"1 9223372036854775807", 4096, std::nullopt}, // overflows
        {"1 2", 0, std::nullopt},                      // no page size
        {"", 4096, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(residentBytesFromStatm(c.text, c.pageSize), c.bytes) << c.text;
    // Longer than statm ever is: refused unread.
    EXPECT_EQ(residentBytesFromStatm(QByteArray(300, '1'), 4096), std::nullopt);
}

TEST(ProcessMemory, ThisProcessHasResidentMemory) {
    const std::optional<qint64> bytes = processResidentBytes();
    ASSERT_TRUE(bytes);
    EXPECT_GT(*bytes, 1024 * 1024);
}

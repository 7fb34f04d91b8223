/*
 * Checks that a record's text lists its fields, unset down printing as 0.
 */
#include "tests/models/test_records.h"
#include "veltrin/models/json.h"
#include <gtest/gtest.h>
using namespace veltrin;
using namespace veltrin::test;
TEST(Record, Smoke) {
    Traffic t({.up = 1024});
    EXPECT_EQ(t.toString(), QStringLiteral("Traffic(up: 1024, down: 0)"));
}

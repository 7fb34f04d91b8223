/*
 * Checks that the application's home directory is the fixture's own.
 */
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"

using veltrin::test::TempHomeTest;

TEST_F(TempHomeTest, HomeIsPrivate) {
    EXPECT_EQ(veltrin::appPath().homeDirPath(), home());
}

// A pipe client running as root (a core the helper service started) finds
// the pipe in a private directory of the helper's owner.
#include "nimbrel/wire/socket_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SocketPathOwnerTest, RootClientAcceptsTheHelperOwnersDirectory) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory to another owner";
    char pattern[] = "/tmp/pipe-owner-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    const std::string path = dir + "/VeltrinCore_" + std::string(32, 'e');

    ::unsetenv("ORBELITH_PIPE_OWNER_UID");
    EXPECT_THROW(nimbrel::socketPathForPipeName(path), nimbrel::SocketPathError);
    ::setenv("ORBELITH_PIPE_OWNER_UID", "1000", 1);
    EXPECT_THROW(nimbrel::socketPathForPipeName(path), nimbrel::SocketPathError);
    ::setenv("ORBELITH_PIPE_OWNER_UID", "65534x", 1);
    EXPECT_THROW(nimbrel::socketPathForPipeName(path), nimbrel::SocketPathError);
    ::setenv("ORBELITH_PIPE_OWNER_UID", "65534", 1);
    EXPECT_EQ(nimbrel::socketPathForPipeName(path), path);
    // Still private only.
    ::chmod(dir.c_str(), 0755);
    EXPECT_THROW(nimbrel::socketPathForPipeName(path), nimbrel::SocketPathError);

    ::unsetenv("ORBELITH_PIPE_OWNER_UID");
    ::rmdir(dir.c_str());
}

} // namespace

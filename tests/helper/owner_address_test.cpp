// The core address the helper accepts besides the logical pipe name: the
// absolute path of a pipe socket in a private directory of the owner.
#include "helper/src/identity.h"
#include "helper/src/service/hub/managed_core.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orbelith::helper::test {
namespace {

TEST(OwnerAddressTest, UidOfPseudoSid) {
    EXPECT_EQ(uidOfSid("S-1-22-1-1000"), uid_t(1000));
    EXPECT_EQ(uidOfSid(sidOfUid(0)), uid_t(0));
    // In order: no number, not a number, a different SID prefix, a number beyond 32 bits, and a
    // negative number. Each must give no uid rather than a wrapped or partial one.
    for (const char *bad : {"S-1-22-1-", "S-1-22-1-x", "S-1-5-21-1000", "S-1-22-1-99999999999", "S-1-22-1--1"})
        EXPECT_EQ(uidOfSid(bad), std::nullopt) << bad;
}

TEST(OwnerAddressTest, SocketPathInTheOwnersPrivateDirectory) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the directory to another owner";
    // mkdtemp writes the generated name over the X characters, so the pattern has to be a writable
    // array and not a literal.
    char pattern[] = "/tmp/owner-address-XXXXXX";
    const std::string base = ::mkdtemp(pattern);
    const std::string dir = base + "/orbelith";
    ::mkdir(dir.c_str(), 0700);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    const std::string leaf = "/VeltrinCore_" + std::string(32, 'c');

    // No socket has been created at this path, so the check is about the name and the directory,
    // not about a listening peer.
    EXPECT_TRUE(isOwnerCoreSocketPath(dir + leaf, 65534));
    EXPECT_FALSE(isOwnerCoreSocketPath(dir + leaf, 1000)) << "another owner's directory";
    // The name must match exactly: upper case, 31 characters instead of 32, and a different prefix
    // are each refused.
    EXPECT_FALSE(isOwnerCoreSocketPath(dir + "/VeltrinCore_" + std::string(32, 'C'), 65534));
    EXPECT_FALSE(isOwnerCoreSocketPath(dir + "/VeltrinCore_" + std::string(31, 'c'), 65534));
    EXPECT_FALSE(isOwnerCoreSocketPath(dir + "/Other_" + std::string(32, 'c'), 65534));
    // This and the next path lead to the same private directory, yet are refused for their form:
    // no ".." and no doubled slash. The one after is relative.
    EXPECT_FALSE(isOwnerCoreSocketPath(base + "/orbelith/../orbelith" + leaf, 65534));
    EXPECT_FALSE(isOwnerCoreSocketPath(base + "//orbelith" + leaf, 65534));
    EXPECT_FALSE(isOwnerCoreSocketPath("orbelith" + leaf, 65534));
    // The path has 1 + 100 + 45 = 146 characters, while a Linux socket address holds 108 bytes.
    EXPECT_FALSE(isOwnerCoreSocketPath("/" + std::string(100, 'd') + leaf, 65534)) << "longer than a socket path";

    // A directory others may enter, or a link to the directory, is not private.
    ::chmod(dir.c_str(), 0750);
    EXPECT_FALSE(isOwnerCoreSocketPath(dir + leaf, 65534));
    ::chmod(dir.c_str(), 0700);
    const std::string link = base + "/link";
    ASSERT_EQ(::symlink(dir.c_str(), link.c_str()), 0);
    // The directory's mode is 0700 again by now, so the link itself is the only reason left to
    // refuse.
    EXPECT_FALSE(isOwnerCoreSocketPath(link + leaf, 65534));

    ::unlink(link.c_str());
    ::rmdir(dir.c_str());
    ::rmdir(base.c_str());
}

} // namespace
} // namespace orbelith::helper::test

// A pipe client running as root (a core the helper service started) finds
// the pipe in a private directory of the helper's owner.
#include "nimbrel/wire/socket_path.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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

// A socket listening at `path`, made by `uid` in a child process that
// accepts until it is killed; the child's pid.
pid_t listenAs(uid_t uid, const std::string &path) {
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
            ::_exit(4);
        (void)!::write(ready[1], "r", 1);
        while (true)
            ::close(::accept(fd, nullptr, nullptr));
    }
    ::close(ready[1]);
    char byte = 0;
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    return listening ? child : -1;
}

// A socket of this process listening at `path`, whose queue tells whether
// anyone connected: accept4 on it does not wait.
int listenHere(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(SocketPathOwnerTest, RootClientConnectsOnlyToAServerOfTheHelpersOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a server as another account";
    char ownerPattern[] = "/tmp/pipe-owner-XXXXXX";
    const std::string ownerDir = ::mkdtemp(ownerPattern);
    ASSERT_EQ(::chown(ownerDir.c_str(), 65534, 65534), 0);
    char rootPattern[] = "/tmp/pipe-root-XXXXXX";
    const std::string rootDir = ::mkdtemp(rootPattern);
    const std::string rootOnly = rootDir + "/private.sock";
    const std::string pipe = ownerDir + "/VeltrinCore_" + std::string(32, 'f');
    const int rootServer = listenHere(rootOnly);
    ASSERT_GE(rootServer, 0);
    ::setenv("ORBELITH_PIPE_OWNER_UID", "65534", 1);

    // The owner names a socket only root may reach, through a link; or a
    // server of root's listens in the owner's folder. Neither ever sees a
    // connection of root's.
    ASSERT_EQ(::symlink(rootOnly.c_str(), pipe.c_str()), 0);
    EXPECT_THROW(nimbrel::connectToPipe(pipe), nimbrel::SocketPathError);
    ::unlink(pipe.c_str());
    const int rootInOwnersFolder = listenHere(pipe);
    ASSERT_GE(rootInOwnersFolder, 0);
    EXPECT_THROW(nimbrel::connectToPipe(pipe), nimbrel::SocketPathError);
    for (const int server : {rootServer, rootInOwnersFolder}) {
        EXPECT_EQ(::accept4(server, nullptr, nullptr, SOCK_CLOEXEC), -1) << "root's server saw a connection";
        EXPECT_EQ(errno, EAGAIN);
        ::close(server);
    }

    ::unlink(pipe.c_str());
    const pid_t ownerServer = listenAs(65534, pipe);
    ASSERT_GT(ownerServer, 0);
    const int fd = nimbrel::connectToPipe(pipe);
    EXPECT_GE(fd, 0);
    ::close(fd);

    ::unsetenv("ORBELITH_PIPE_OWNER_UID");
    ::kill(ownerServer, SIGKILL);
    ::waitpid(ownerServer, nullptr, 0);
    ::unlink(pipe.c_str());
    ::unlink(rootOnly.c_str());
    ::rmdir(ownerDir.c_str());
    ::rmdir(rootDir.c_str());
}

} // namespace

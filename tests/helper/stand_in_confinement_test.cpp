// The stand-in core that a build with tests lets the helper start: the files
// its pipe peer makes it write stay in its home, and run as root for the
// helper's owner it writes only its spill files, as that owner.
#include "tests/helper/support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbelith::helper::test {
namespace {

using nlohmann::json;
// On Linux this is by custom the ID of the account nobody. The tests use the same number as the
// group ID.
constexpr uid_t kNobody = 65534;

// One byte with room for one descriptor beside it.
struct DescriptorMessage {
    // On a stream socket, control data has to travel with at least one byte of ordinary data. The
    // value of the byte is not looked at.
    char byte = 'l';
    // This points into the same object, as msg does below, so a copy of the struct would still
    // refer to the original's members. Use each one where it was made.
    iovec iov{&byte, 1};
    // The buffer is read and written through cmsghdr pointers, hence the alignment. CMSG_SPACE
    // counts the padding after the data, which CMSG_LEN leaves out.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{nullptr, 0, &iov, 1, control, sizeof control, 0};
};

// The pipe's listening socket at `path`, made by `uid` (the server's
// account that a root core checks) in a child that hands it over.
int listenAs(uid_t uid, const std::string &path) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    // Linux records a listening socket's owner when listen is called, and a client that asks for
    // its peer's credentials gets that account. The child therefore has to do the listening, while
    // the parent keeps its own rights and accepts.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because after setuid the process may no longer have the
        // right to change it.
        if (::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0)
            ::_exit(4);
        DescriptorMessage message;
        cmsghdr *cm = CMSG_FIRSTHDR(&message.msg);
        cm->cmsg_level = SOL_SOCKET;
        cm->cmsg_type = SCM_RIGHTS;
        cm->cmsg_len = CMSG_LEN(sizeof(int));
        // The kernel gives the receiver its own descriptor for the same socket, so the listener
        // outlives the child.
        std::memcpy(CMSG_DATA(cm), &fd, sizeof fd);
        ::_exit(::sendmsg(pair[1], &message.msg, 0) == 1 ? 0 : 5);
    }
    ::close(pair[1]);
    DescriptorMessage message;
    int fd = -1;
    // With the parent's copy of the other end closed, a child that failed early ends this call
    // with 0 bytes instead of blocking it, and fd stays -1. The flag keeps the received descriptor
    // from passing into the core at execve.
    if (::recvmsg(pair[0], &message.msg, MSG_CMSG_CLOEXEC) == 1 && CMSG_FIRSTHDR(&message.msg))
        std::memcpy(&fd, CMSG_DATA(CMSG_FIRSTHDR(&message.msg)), sizeof fd);
    ::close(pair[0]);
    ::waitpid(child, nullptr, 0);
    return fd;
}

// The stand-in core on its pipe, spoken to as the application does.
class StandInSession {
public:
    // `owner`: the helper's owner passed to the core (run as root), if any.
    StandInSession(const std::string &pipeDir, std::optional<uid_t> owner) {
        const std::string pipe = pipeDir + "/VeltrinCore_" + std::string(32, 'd');
        // The socket must be listening before the core is started, since the core connects to it.
        listener_ = listenAs(owner.value_or(::geteuid()), pipe);
        // The environment is built from nothing, so no variable of the test run reaches the core.
        std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
        if (owner)
            env.push_back("ORBELITH_PIPE_OWNER_UID=" + std::to_string(*owner));
        std::vector<char *> envp;
        // envp points into the strings of env, so env must not change from here until the execve.
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = binPath("VeltrinCore");
        std::string argument = pipe;
        char *argv[] = {program.data(), argument.data(), nullptr};
        core_ = ::fork();
        if (core_ == 0) {
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(127);
        }
        // A core that fails to start or never connects costs 10 seconds at most. fd_ then stays
        // -1, which connected() reports.
        pollfd p{listener_, POLLIN, 0};
        if (listener_ >= 0 && ::poll(&p, 1, 10000) == 1)
            fd_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    }

    ~StandInSession() {
        ::close(fd_);
        ::close(listener_);
        ::kill(core_, SIGKILL);
        ::waitpid(core_, nullptr, 0);
    }

    bool connected() const { return fd_ >= 0; }

    // The answer to one call (event frames skipped); null when none came.
    json call(const std::string &id, const std::string &method, const json &arguments) {
        const std::string text = json{{"id", id}, {"method", method}, {"arguments", arguments}}.dump();
        const auto length = static_cast<std::uint32_t>(text.size());
        // A frame is four length bytes, lowest first, and then the JSON text. A text of 300 bytes
        // (0x012C) is preceded by 2C 01 00 00.
        std::string frame(4, '\0');
        for (int i = 0; i < 4; ++i)
            frame[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
        frame += text;
        if (::send(fd_, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size()))
            return nullptr;
        while (true) {
            std::string header, body;
            if (!receive(header, 4))
                return nullptr;
            std::uint32_t size = 0;
            for (int i = 0; i < 4; ++i)
                size |= std::uint32_t(static_cast<unsigned char>(header[i])) << (8 * i);
            if (!receive(body, size))
                return nullptr;
            // Parsing without exceptions turns a bad body into a value that is not an object, so
            // it is skipped like an event frame.
            json answer = json::parse(body, nullptr, false);
            if (answer.is_object() && answer.value("id", std::string()) == id)
                return answer;
        }
    }

private:
    // One recv may return only part of a frame, so this loops until the size is reached. It asks
    // for no more than is missing, which leaves the next frame in the socket. The 10 seconds apply
    // to each wait and not to the whole frame.
    bool receive(std::string &out, std::size_t size) {
        while (out.size() < size) {
            pollfd p{fd_, POLLIN, 0};
            char buffer[4096];
            if (::poll(&p, 1, 10000) != 1)
                return false;
            const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, size - out.size()), 0);
            if (n <= 0)
                return false;
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    }

    int listener_ = -1;
    int fd_ = -1;
    pid_t core_ = -1;
};

// A home with the folders the application makes in it, owned by `uid`.
std::string makeHome(const std::string &base, uid_t uid) {
    const std::string home = base + "/home";
    // Parents come before their children in the list because mkdir makes only the last folder of a
    // path.
    for (const std::string &folder : {home, home + "/providers", home + "/providers/rules", home + "/responses"}) {
        ::mkdir(folder.c_str(), 0700);
        [[maybe_unused]] const int ignored = ::chown(folder.c_str(), uid, uid);
    }
    return home;
}

bool fileExists(const std::string &path) {
    struct stat st {};
    // lstat does not follow links, so a link to a file does not count as a file.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TEST(StandInConfinementTest, TheNamesItWritesStayOneLeafInsideItsHome) {
    TempDir dir;
    const std::string home = makeHome(dir.path(), ::geteuid());
    StandInSession core(dir.path(), std::nullopt);
    ASSERT_TRUE(core.connected());
    ASSERT_EQ(core.call("1", "initClash", {{"home-dir", home}})["result"], true);

    struct Case {
        std::string name;
        bool written;
    };
    const std::string url = "https://rules.example.test/set.yaml";
    // Three steps up from home/providers/rules lead to the temporary folder itself, where the
    // check after the loop looks for the file. The length 3 keeps the NUL inside the last name.
    // fileExists stops at that NUL and so looks for x, which also catches a name cut short.
    for (const Case &c : {Case{"set.yaml", true}, Case{"../../../escaped", false}, Case{"..", false},
                          Case{"a/b", false}, Case{std::string("x\0y", 3), false}}) {
        const json answer = core.call("2", "compileRuleSet", {{"name", c.name}, {"url", url}});
        EXPECT_EQ(answer.contains("error"), !c.written) << c.name << ": " << answer.dump();
        EXPECT_EQ(fileExists(home + "/providers/rules/" + c.name), c.written) << c.name;
    }
    EXPECT_FALSE(fileExists(dir.path() + "/escaped"));
}

TEST(StandInConfinementTest, RunAsRootForAnotherAccountItWritesOnlySpillFilesAsThatAccount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act for another account (nobody)";
    TempDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0); // the pipe's private folder is the owner's
    const std::string home = makeHome(dir.path(), kNobody);
    StandInSession core(dir.path(), kNobody);
    ASSERT_TRUE(core.connected());
    ASSERT_EQ(core.call("1", "initClash", {{"home-dir", home}})["result"], true);

    // The same call with the same name succeeds in the test above, so the error comes from running
    // as root for another owner.
    const json rules =
        core.call("2", "compileRuleSet", {{"name", "set.yaml"}, {"url", "https://rules.example.test/set.yaml"}});
    EXPECT_TRUE(rules.contains("error")) << rules.dump();
    EXPECT_FALSE(fileExists(home + "/providers/rules/set.yaml"));

    const json built = core.call("3", "buildProfile", {{"overlay", "mode: rule"}});
    ASSERT_TRUE(built["result"].is_string()) << built.dump();
    struct stat st {};
    ASSERT_EQ(::stat(built["result"].get<std::string>().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody) << "written as root";

    // The owner's spill folder turned into a link to a folder of root's.
    TempDir rootOnly;
    // The folder must be gone first, because symlink does not replace an existing name. mkdtemp
    // makes the target open to root alone: a write with root's rights would pass through the link,
    // and one made as the owner could not.
    std::filesystem::remove_all(home + "/responses");
    ASSERT_EQ(::symlink(rootOnly.path().c_str(), (home + "/responses").c_str()), 0);
    const json planted = core.call("4", "buildProfile", {{"overlay", "mode: rule"}});
    EXPECT_TRUE(planted.contains("error")) << planted.dump();
    EXPECT_FALSE(fileExists(rootOnly.path() + "/build-4.yaml"));
}

} // namespace
} // namespace orbelith::helper::test

#pragma once

// Where the core's pipe lives on Linux. The logical pipe name
// "\\.\pipe\VeltrinCore_<32 hex>" names a Unix socket of the same last
// component in a private (0700, owned by this user) runtime directory:
// $XDG_RUNTIME_DIR/orbelith, or without a runtime directory
// <cache>/orbelith-pipes in the user's own cache folder. An absolute path
// is used as given; its directory must already be private. A client running as root (a core started by the helper
// service) also accepts a private directory of the account named by
// ORBELITH_PIPE_OWNER_UID, the helper's owner, and then only a server that
// runs as that account. Shared by the library and by clients of the pipe.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace nimbrel {

inline constexpr const char *kPipePrefix = "\\\\.\\pipe\\";

class SocketPathError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace detail {

// The helper's owner, for a process running as root; none otherwise.
inline std::optional<uid_t> pipeOwnerOfRoot() {
    if (::geteuid() != 0)
        return std::nullopt;
    const char *text = std::getenv("ORBELITH_PIPE_OWNER_UID");
    if (!text || !*text)
        return std::nullopt;
    char *end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (errno != 0 || *end != '\0' || text[0] < '0' || text[0] > '9' || value != uid_t(value))
        return std::nullopt;
    return uid_t(value);
}

inline bool isPipeOwner(uid_t uid) { return pipeOwnerOfRoot() == uid; }

inline void requirePrivateDirectory(const std::string &dir, bool create) {
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw SocketPathError("cannot create runtime directory " + dir + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        throw SocketPathError("cannot inspect directory " + dir + ": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw SocketPathError(dir + " is not a directory");
    if (st.st_uid != ::geteuid() && (create || !isPipeOwner(st.st_uid)))
        throw SocketPathError(dir + " is owned by another user");
    if ((st.st_mode & 077) != 0) {
        if (!create || ::chmod(dir.c_str(), 0700) != 0)
            throw SocketPathError(dir + " is accessible to other users");
    }
}

} // namespace detail

// The folder for the pipes when there is no runtime directory: below the
// user's own cache folder ($XDG_CACHE_HOME, else ~/.cache), never a fixed
// name in the shared /tmp, which another account could take first.
inline std::string pipeFallbackDirectory() {
    std::string base;
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        base = cache;
    } else {
        std::string home;
        if (const char *env = std::getenv("HOME"); env && env[0] == '/') {
            home = env;
        } else {
            long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
            std::string buffer(size > 0 ? std::size_t(size) : 16384, '\0');
            passwd entry{};
            passwd *found = nullptr;
            if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
                found->pw_dir && found->pw_dir[0] == '/')
                home = found->pw_dir;
        }
        if (home.empty())
            throw SocketPathError("no runtime directory and no home folder for the pipes");
        base = home + "/.cache";
    }
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
        throw SocketPathError("cannot create cache directory " + base + ": " + std::strerror(errno));
    // The folder above must be the user's too, or its owner could swap ours.
    struct stat st {};
    if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        throw SocketPathError(base + " is not a directory of this user");
    return base + "/orbelith-pipes";
}

// The private directory that holds the pipes; created when missing.
inline std::string pipeRuntimeDirectory() {
    const char *xdg = std::getenv("XDG_RUNTIME_DIR");
    std::string dir;
    if (xdg && xdg[0] == '/') {
        struct stat st {};
        if (::stat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid())
            dir = std::string(xdg) + "/orbelith";
    }
    if (dir.empty())
        dir = pipeFallbackDirectory();
    detail::requirePrivateDirectory(dir, true);
    return dir;
}

// The socket path for a logical pipe name or an absolute path; raises
// SocketPathError with a readable text for anything else.
inline std::string socketPathForPipeName(const std::string &name) {
    std::string path;
    const std::string prefix = kPipePrefix;
    if (name.rfind(prefix, 0) == 0) {
        std::string leaf = name.substr(prefix.size());
        if (leaf.empty() || leaf.size() > 64 || leaf[0] == '.')
            throw SocketPathError("invalid pipe name: " + name);
        for (char c : leaf) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
            if (!ok)
                throw SocketPathError("invalid pipe name: " + name);
        }
        path = pipeRuntimeDirectory() + "/" + leaf;
    } else if (!name.empty() && name[0] == '/') {
        if (name.find("/../") != std::string::npos || name.find("/./") != std::string::npos || name.back() == '/')
            throw SocketPathError("invalid pipe path: " + name);
        std::string dir = name.substr(0, name.rfind('/'));
        detail::requirePrivateDirectory(dir.empty() ? "/" : dir, false);
        path = name;
    } else {
        throw SocketPathError("invalid pipe name: " + name);
    }
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        throw SocketPathError("pipe path is too long: " + path);
    return path;
}

namespace detail {

// For a client running as root for the helper's owner: the path through
// which to reach the socket at `path`, checked before anything connects.
// The owner controls the directory, so its last component could be a link
// to, or a socket of, a server that only root may reach; that server must
// never see a connection of root's. The socket itself is opened (without
// following a link) and checked, and the connection goes through that
// descriptor, so no rename between the check and the connect counts.
// `holder` keeps the descriptor open until the connect is done.
inline std::string ownersSocketPath(const std::string &path, uid_t owner, int &holder) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    const int dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        throw SocketPathError("cannot open directory " + dir + ": " + std::strerror(errno));
    holder = ::openat(dirFd, path.c_str() + slash + 1, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    struct stat folder {};
    const bool privateFolder = ::fstat(dirFd, &folder) == 0 && S_ISDIR(folder.st_mode) &&
                               (folder.st_uid == owner || folder.st_uid == ::geteuid()) && (folder.st_mode & 077) == 0;
    ::close(dirFd);
    if (holder < 0)
        throw SocketPathError("cannot open " + path + ": " + std::strerror(err));
    struct stat socket {};
    if (!privateFolder || ::fstat(holder, &socket) != 0 || !S_ISSOCK(socket.st_mode) || socket.st_uid != owner)
        throw SocketPathError(path + " is not a socket of the account " + std::to_string(owner));
    return "/proc/self/fd/" + std::to_string(holder);
}

} // namespace detail

// Connects a client to the pipe of that name; -1 with errno set on failure.
// A client running as root for the helper's owner connects only to a
// socket of that owner (see ownersSocketPath) whose server runs as that
// owner, and raises SocketPathError for any other.
// (Pipe clients: the stand-in core and the test clients.)
inline int connectToPipe(const std::string &name) {
    const std::string path = socketPathForPipeName(name);
    int holder = -1;
    const std::optional<uid_t> rootsOwner = detail::pipeOwnerOfRoot();
    const std::string target = rootsOwner ? detail::ownersSocketPath(path, *rootsOwner, holder) : path;
    struct Holder {
        int fd;
        ~Holder() {
            if (fd >= 0)
                ::close(fd);
        }
    } const held{holder};
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, target.c_str(), target.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    if (const std::optional<uid_t> owner = rootsOwner) {
        ucred peer{};
        socklen_t length = sizeof peer;
        const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
        if (!known || peer.uid != *owner) {
            ::close(fd);
            throw SocketPathError("the server of " + path + " does not run as the account " + std::to_string(*owner));
        }
    }
    return fd;
}

// connectToPipe for a command-line client: a failure is told on standard
// error and gives -1.
inline int connectToPipeOrReport(const std::string &name) {
    int fd = -1;
    try {
        fd = connectToPipe(name);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return -1;
    }
    if (fd < 0)
        std::perror("connect");
    return fd;
}

} // namespace nimbrel

#include "helper/src/service/platform/placement.h"

#include "helper/src/failure.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbelith::helper {

namespace {

bool trustedOwner(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

// `own`: the file's own folder. The sticky bit keeps others from renaming
// an entry, not from adding one: in a shared folder anyone may plant a
// link or file of the name before it is opened, so only the folders
// further up may be shared.
bool trustedFolder(const struct stat &st, bool own) {
    if (!S_ISDIR(st.st_mode) || !trustedOwner(st.st_uid))
        return false;
    return (st.st_mode & 022) == 0 || (!own && st.st_uid == 0 && (st.st_mode & S_ISVTX) != 0);
}

} // namespace

std::optional<std::string> untrustedPlacement(int fd, const std::string &path) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !trustedOwner(st.st_uid) || (st.st_mode & 022) != 0)
        return path;
    // Every folder up to the root, each looked at itself (a link is no
    // folder: its target could be changed under it).
    std::string folder = path;
    bool own = true;
    while (true) {
        const auto slash = folder.rfind('/');
        if (slash == std::string::npos)
            return path; // not an absolute path
        folder.resize(slash == 0 ? 1 : slash);
        struct stat dir {};
        if (::lstat(folder.c_str(), &dir) != 0 || !trustedFolder(dir, own))
            return folder;
        own = false;
        if (folder == "/")
            return std::nullopt;
    }
}

std::string untrustedPlacementMessage(const std::string &offender) {
    return offender +
           " can be changed by accounts other than root; the helper, its core and every folder above them must "
           "belong to root and be writable only by root: install the application in a folder of root's (such as "
           "/opt) and install the helper again";
}

void requireTrustedPlacement(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw osFailure(errno).context(path);
    const auto offender = untrustedPlacement(fd, path);
    ::close(fd);
    if (offender)
        throw HelperFailure(untrustedPlacementMessage(*offender));
}

} // namespace orbelith::helper

/*
 * Publishes the loopback port in a small text file and reads it back. The writer fills a temporary
 * file and renames it over the final name, so a reader meets either the old file or the complete
 * new one. The reader checks owner and mode of directory and file, parses strictly, and gives
 * nothing when a check fails.
 */
#include "helper/src/service/platform/port_file.h"

#include "helper/src/failure.h"
#include "helper/src/identity.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbelith::helper {

std::string helperRuntimeDirectory() {
    // An unset, empty or relative value falls through to the /run path.
    if (const char *dir = std::getenv("ORBELITH_HELPER_RUNTIME_DIR"); dir && dir[0] == '/')
        return dir;
    return "/run/" + serviceName();
}

void PortFile::publish(std::uint16_t port) {
    if (::mkdir(directory_.c_str(), 0755) != 0 && errno != EEXIST)
        throw osFailure(errno);
    struct stat st {};
    if (::lstat(directory_.c_str(), &st) != 0)
        throw osFailure(errno);
    // A directory that someone else controls could swap the file.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 022) != 0)
        throw osFailure(EPERM);
    // In the target's own directory, because rename replaces atomically only within one file
    // system.
    std::string temp = directory_ + "/.port.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw osFailure(errno);
    const std::string text = std::to_string(port) + "\n";
    // mkostemp creates the file with mode 0600; other accounts can read it only after this change.
    const bool written = ::fchmod(fd, 0644) == 0 &&
                         ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!written || ::rename(temp.c_str(), path().c_str()) != 0) {
        const int renameErr = written ? errno : err;
        ::unlink(temp.c_str());
        throw osFailure(renameErr);
    }
}

void PortFile::remove() const { ::unlink(path().c_str()); }

std::optional<std::uint16_t> readTrustedPort(const std::string &directory) {
    struct stat dirStat {};
    if (::lstat(directory.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode) || dirStat.st_uid != 0 ||
        (dirStat.st_mode & 022) != 0)
        return std::nullopt;
    const std::string path = directory + "/port";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    char buffer[16] = {};
    // Checked on the open descriptor, so the file examined is the one read even if the name is
    // replaced meanwhile.
    const bool trusted = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & 022) == 0;
    const ssize_t n = trusted ? ::read(fd, buffer, sizeof buffer - 1) : -1;
    ::close(fd);
    if (n <= 0)
        return std::nullopt;
    std::string text(buffer, static_cast<std::size_t>(n));
    if (text.back() == '\n')
        text.pop_back();
    // "8080\n" arrives here as "8080". At most five digits cannot overflow strtoul; "70000" passes
    // here and is refused by the range check below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace orbelith::helper

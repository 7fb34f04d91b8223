/*
 * Works out which service this process is and which account a process or SID text stands for. The
 * running executable's path decides the service name: its stem is compared once, and the answer
 * holds for the life of the process. Accounts go the other way, from the effective uid in /proc to
 * SID text, which uidOfSid can turn back into a uid. A failed readlink, open or read is thrown as
 * HelperFailure, while text that does not fit gives false or an absent value.
 */
#include "helper/src/identity.h"

#include "helper/src/failure.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace orbelith::helper {

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool isPreServiceStem(const std::string &executablePath) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is taken as
    // the name.
    std::string name = executablePath.substr(executablePath.rfind('/') + 1);
    const auto dot = name.rfind('.');
    // Only the last extension goes, and a leading dot is not one: "a.b.exe" becomes "a.b",
    // ".helper" stays.
    if (dot != std::string::npos && dot != 0)
        name.resize(dot);
    // 24 is the length of kPreServiceName; a change of that name must change the number too.
    return name.size() == 24 && isValidUtf8(name) && equalsIgnoringAsciiCase(name, kPreServiceName);
}

bool isPreServiceName() {
    static std::once_flag once;
    static bool pre = false;
    // HelperFailure is caught inside the lambda because an exception leaving call_once would keep
    // the flag unset and reach the caller. An unreadable path therefore means the ordinary service
    // name for the whole process.
    std::call_once(once, [] {
        try {
            pre = isPreServiceStem(currentExecutablePath());
        } catch (const HelperFailure &) {
            pre = false;
        }
    });
    return pre;
}

std::string serviceName() { return isPreServiceName() ? kPreServiceName : kServiceName; }

std::string currentExecutablePath() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0)
        throw osFailure(errno);
    // readlink cuts a long target without an error, so a completely filled buffer may hold a
    // shortened path and is refused.
    if (static_cast<std::size_t>(n) >= buffer.size())
        throw osFailure(ENAMETOOLONG);
    buffer.resize(static_cast<std::size_t>(n));
    // Once the file was replaced in place (an upgrade renames a new one over
    // it), the kernel names the running image "<path> (deleted)"; the helper
    // is still installed at <path>. Only a file that really has the longer
    // name, the running image itself, keeps it.
    constexpr std::string_view deleted = " (deleted)";
    if (buffer.ends_with(deleted)) {
        struct stat running {};
        struct stat named {};
        const bool itself = ::stat(buffer.c_str(), &named) == 0 && ::stat("/proc/self/exe", &running) == 0 &&
                            named.st_dev == running.st_dev && named.st_ino == running.st_ino;
        if (!itself)
            buffer.resize(buffer.size() - deleted.size());
    }
    return buffer;
}

// Checks one group between hyphens per round: "S-1-5-18" passes with the groups 5 and 18. "S-1-"
// and "S-1-5-" fail on an empty group, and a 17th group fails the count.
bool isOwnerSid(std::string_view text) {
    if (text.size() < 4 || text.substr(0, 4) != "S-1-")
        return false;
    std::size_t pieces = 0;
    std::size_t start = 4;
    while (true) {
        const std::size_t end = text.find('-', start);
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (piece.empty() || ++pieces > 16)
            return false;
        for (char c : piece)
            if (c < '0' || c > '9')
                return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

std::string sidOfUid(uid_t uid) { return "S-1-22-1-" + std::to_string(uid); }

std::optional<uid_t> uidOfSid(std::string_view sid) {
    constexpr std::string_view prefix = "S-1-22-1-";
    // Ten digits are enough for any 32-bit uid and keep the sum below far from overflowing 64
    // bits.
    if (sid.size() <= prefix.size() || sid.size() > prefix.size() + 10 || sid.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : sid.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + std::uint64_t(c - '0');
    }
    // The uid with all bits set, 4294967295, is what system calls take as "no uid", so 4294967294
    // is the largest accepted.
    if (value >= std::uint64_t(static_cast<uid_t>(-1)))
        return std::nullopt;
    return static_cast<uid_t>(value);
}

std::string accountSidOfProcess(std::uint32_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw osFailure(errno);
    std::string text;
    char buffer[4096];
    while (text.size() < 64 * 1024) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // close may overwrite errno, so the read's error is saved first.
            const int err = errno;
            ::close(fd);
            throw osFailure(err);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // "Uid:\treal\teffective\tsaved\tfilesystem"
    const auto at = text.find("\nUid:");
    if (at == std::string::npos)
        throw osFailure(EIO);
    unsigned long real = 0, effective = 0;
    // The offset 5 skips "\nUid:", and %lu skips the tab. The second number is the effective uid.
    if (std::sscanf(text.c_str() + at + 5, "%lu %lu", &real, &effective) != 2)
        throw osFailure(EIO);
    return sidOfUid(static_cast<uid_t>(effective));
}

} // namespace orbelith::helper

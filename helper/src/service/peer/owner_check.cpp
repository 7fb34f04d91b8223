#include "helper/src/service/peer/owner_check.h"

#include "helper/src/identity.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace orbelith::helper {

namespace {

constexpr std::size_t kMaxTableBytes = 64u << 20;
constexpr int kAttempts = 5;

std::optional<std::string> readProcFile(const char *path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    while (text.size() < kMaxTableBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The kernel prints each 32-bit word of an address as it lies in memory,
// as a hexadecimal number.
bool parseAddress(const std::string &field, bool ipv6, std::uint32_t &v4, std::uint16_t &port) {
    const auto colon = field.find(':');
    const std::size_t hexLen = ipv6 ? 32 : 8;
    if (colon != hexLen)
        return false;
    std::uint32_t words[4] = {};
    for (std::size_t w = 0; w < hexLen / 8; ++w) {
        unsigned long value = 0;
        if (std::sscanf(field.substr(w * 8, 8).c_str(), "%8lx", &value) != 1)
            return false;
        words[w] = static_cast<std::uint32_t>(value);
    }
    unsigned long p = 0;
    if (std::sscanf(field.c_str() + colon + 1, "%4lx", &p) != 1)
        return false;
    port = static_cast<std::uint16_t>(p);
    if (!ipv6) {
        v4 = words[0];
        return true;
    }
    // Only IPv4-mapped addresses (::ffff:a.b.c.d) can name a peer of an
    // IPv4 listener.
    if (words[0] != 0 || words[1] != 0 || words[2] != htonl(0xFFFFu))
        return false;
    v4 = words[3];
    return true;
}

} // namespace

std::optional<uid_t> findSocketOwner(const std::string &table, bool ipv6, const TcpRowKey &key) {
    std::istringstream in(table);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        unsigned long uid = 0, timeout = 0, inode = 0;
        if (!(row >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
            continue;
        std::uint32_t localAddr = 0, remoteAddr = 0;
        std::uint16_t localPort = 0, remotePort = 0;
        if (!parseAddress(local, ipv6, localAddr, localPort) || !parseAddress(remote, ipv6, remoteAddr, remotePort))
            continue;
        if (localAddr == key.local.s_addr && localPort == key.localPort && remoteAddr == key.remote.s_addr &&
            remotePort == key.remotePort) {
            if (inode == 0)
                return std::nullopt; // no longer a live socket
            return static_cast<uid_t>(uid);
        }
    }
    return std::nullopt;
}

bool checkConnectionOwner(int fd, const std::string &ownerSid) {
    sockaddr_storage peer{}, local{};
    socklen_t peerLen = sizeof peer, localLen = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerLen) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localLen) != 0)
        return false;
    if (peer.ss_family != AF_INET || local.ss_family != AF_INET)
        return false;
    const auto &p = reinterpret_cast<const sockaddr_in &>(peer);
    const auto &l = reinterpret_cast<const sockaddr_in &>(local);
    const TcpRowKey key{p.sin_addr, ntohs(p.sin_port), l.sin_addr, ntohs(l.sin_port)};
    // The client's row may not be visible yet in the instant after the
    // handshake; a few reads settle it.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (const bool ipv6 : {false, true}) {
            const auto table = readProcFile(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
            if (!table)
                continue;
            if (const auto uid = findSocketOwner(*table, ipv6, key)) {
                const std::string sid = sidOfUid(*uid);
                return sid.size() == ownerSid.size() && equalsIgnoringAsciiCase(sid, ownerSid);
            }
        }
    }
    return false;
}

} // namespace orbelith::helper

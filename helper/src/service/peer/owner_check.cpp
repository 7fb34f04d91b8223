#include "helper/src/service/peer/owner_check.h"

#include "helper/src/identity.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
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

// Socket diagnostics: the one socket of exactly that address pair, looked
// up by the kernel (no table is read). `unavailable` when the kernel offers
// no such lookup.
struct DiagAnswer {
    enum Kind { found, notFound, unavailable } kind;
    uid_t uid = 0;
};

DiagAnswer askSocketDiag(const TcpRowKey &key) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return {DiagAnswer::unavailable};
    const timeval limit{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST; // one socket, not a dump
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    message.request.id.idiag_sport = htons(key.localPort);
    message.request.id.idiag_dport = htons(key.remotePort);
    message.request.id.idiag_src[0] = key.local.s_addr;
    message.request.id.idiag_dst[0] = key.remote.s_addr;
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    alignas(nlmsghdr) char buffer[8192];
    ssize_t n = -1;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof message)) {
        do {
            n = ::recv(fd, buffer, sizeof buffer, 0);
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    const auto *reply = reinterpret_cast<const nlmsghdr *>(buffer);
    if (n < 0 || !NLMSG_OK(reply, static_cast<std::size_t>(n)) || reply->nlmsg_seq != 1)
        return {DiagAnswer::unavailable};
    if (reply->nlmsg_type == NLMSG_ERROR) {
        if (reply->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
            return {DiagAnswer::unavailable};
        const int error = -static_cast<const nlmsgerr *>(NLMSG_DATA(reply))->error;
        return {error == ENOENT ? DiagAnswer::notFound : DiagAnswer::unavailable};
    }
    if (reply->nlmsg_type != SOCK_DIAG_BY_FAMILY || reply->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return {DiagAnswer::unavailable};
    const auto *socket = static_cast<const inet_diag_msg *>(NLMSG_DATA(reply));
    // A dual-stack client's socket is reported with IPv4-mapped addresses.
    const auto is = [family = socket->idiag_family](const std::uint32_t(&address)[4], in_addr v4) {
        if (family == AF_INET6)
            return address[0] == 0 && address[1] == 0 && address[2] == htonl(0xFFFFu) && address[3] == v4.s_addr;
        return family == AF_INET && address[0] == v4.s_addr;
    };
    // Exactly the pair asked for (a lookup may fall back to a listener),
    // a connection rather than a listener, and an open socket: one not yet
    // accepted, or no longer open, has no inode and names no account.
    const bool exact = socket->id.idiag_sport == htons(key.localPort) &&
                       socket->id.idiag_dport == htons(key.remotePort) && is(socket->id.idiag_src, key.local) &&
                       is(socket->id.idiag_dst, key.remote);
    if (!exact || socket->idiag_state == TCP_LISTEN || socket->idiag_inode == 0)
        return {DiagAnswer::notFound};
    return {DiagAnswer::found, static_cast<uid_t>(socket->idiag_uid)};
}

} // namespace

std::optional<uid_t> socketOwnerByDiag(const TcpRowKey &key) {
    const DiagAnswer answer = askSocketDiag(key);
    if (answer.kind == DiagAnswer::found)
        return answer.uid;
    return std::nullopt;
}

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
        // A row without a socket inode (a connection no longer open, or not
        // yet accepted, whose uid may read 0) names no account; the tuple's
        // live socket may follow it.
        if (localAddr == key.local.s_addr && localPort == key.localPort && remoteAddr == key.remote.s_addr &&
            remotePort == key.remotePort && inode != 0)
            return static_cast<uid_t>(uid);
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
    // The client's socket may not be visible yet in the instant after the
    // handshake; a few looks settle it. The kernel's lookup of the exact
    // pair costs the same however many sockets exist; the tables, read only
    // where it is missing, grow with every socket of every account.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const DiagAnswer answer = askSocketDiag(key);
        if (answer.kind == DiagAnswer::found) {
            const std::string sid = sidOfUid(answer.uid);
            return sid.size() == ownerSid.size() && equalsIgnoringAsciiCase(sid, ownerSid);
        }
        if (answer.kind == DiagAnswer::notFound)
            continue;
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

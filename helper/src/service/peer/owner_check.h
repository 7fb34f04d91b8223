#pragma once

// Any local process can reach a loopback port, so each accepted connection
// is served only when the client's socket belongs to the owner account.
// The client's side of the connection is found in the kernel's TCP tables
// (/proc/net/tcp, and /proc/net/tcp6 for a dual-stack client whose address
// is IPv4-mapped); its uid column names the account.
#include <cstdint>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/types.h>

namespace orbelith::helper {

// In the row sought, `local` is the client's end and `remote` the server's.
struct TcpRowKey {
    in_addr local;
    std::uint16_t localPort; // host order
    in_addr remote;
    std::uint16_t remotePort;
};

// The uid of the first row of a /proc/net/tcp text (`ipv6` false) or
// /proc/net/tcp6 text (`ipv6` true, IPv4-mapped addresses) that matches
// `key` and has a socket inode; nothing when no row does.
std::optional<uid_t> findSocketOwner(const std::string &table, bool ipv6, const TcpRowKey &key);

// Accept (true) or refuse the accepted connection `fd`; every failure on
// the way refuses.
bool checkConnectionOwner(int fd, const std::string &ownerSid);

} // namespace orbelith::helper

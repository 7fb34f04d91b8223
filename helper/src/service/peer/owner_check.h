#pragma once

// Any local process can reach a loopback port, so each accepted connection
// is served only when the client's socket belongs to the owner account.
// The client's side of the connection is asked of the kernel by its exact
// address pair (socket diagnostics over netlink), whose answer names the
// socket's uid. Where the kernel offers no such lookup, the TCP tables are
// read instead (/proc/net/tcp, and /proc/net/tcp6 for a dual-stack client
// whose address is IPv4-mapped), whose uid column names the account.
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

// The uid of the open, connected socket of exactly `key`, asked of the
// kernel's socket diagnostics; nothing when there is none (a listener, a
// socket not yet accepted or no longer open) or the lookup failed.
std::optional<uid_t> socketOwnerByDiag(const TcpRowKey &key);

// Accept (true) or refuse the accepted connection `fd`; every failure on
// the way refuses.
bool checkConnectionOwner(int fd, const std::string &ownerSid);

} // namespace orbelith::helper

// Finding the client's account in the kernel's TCP tables.
#include "helper/src/service/peer/owner_check.h"
#include "tests/helper/helper_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace orbelith::helper::test {
namespace {

// The kernel puts this heading before the rows, so the made-up tables start with it and the parser
// has to get past it.
const char *kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// Describes the connection from the client's end, because the row wanted is the client's own
// socket. Addresses are in network byte order, ports in host order.
TcpRowKey key(std::uint16_t clientPort, std::uint16_t serverPort) {
    TcpRowKey k{};
    k.local.s_addr = htonl(INADDR_LOOPBACK);
    k.localPort = clientPort;
    k.remote.s_addr = htonl(INADDR_LOOPBACK);
    k.remotePort = serverPort;
    return k;
}

TEST(OwnerCheck, FindsTheClientsRow) {
    // 127.0.0.1 prints as 0100007F on a little-endian machine; ports are hexadecimal.
    const std::string table =
        std::string(kHeader) +
        "   0: 0100007F:D431 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 100 1\n"
        "   1: 0100007F:D431 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        0 101 1\n"
        "   2: 0100007F:9C40 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 102 1\n"
        "   3: 0100007F:9C41 0100007F:D431 06 00000000:00000000 00:00000000 00000000  1000        0 0 1\n";
    // Rows 1 and 2 are the two ends of one connection. Only row 2 has the client's port as local;
    // taking row 1 would name uid 0, the server's account, instead of 1000.
    EXPECT_EQ(findSocketOwner(table, false, key(0x9C40, 0xD431)), 1000u);
    EXPECT_FALSE(findSocketOwner(table, false, key(0x9C42, 0xD431))); // no such row
    EXPECT_FALSE(findSocketOwner(table, false, key(0x9C41, 0xD431))); // no live socket
    // A closed connection's row (no inode, uid 0) ahead of the live one of the same pair.
    const std::string reused =
        std::string(kHeader) +
        "   0: 0100007F:9C43 0100007F:D431 06 00000000:00000000 00:00000000 00000000     0        0 0 1\n"
        "   1: 0100007F:9C43 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1000        0 103 1\n";
    // The search may not stop at the first row whose addresses match: it has to pass over the dead
    // one and go on to the live one.
    EXPECT_EQ(findSocketOwner(reused, false, key(0x9C43, 0xD431)), 1000u);
}

TEST(OwnerCheck, TheKernelNamesOnlyTheOpenSocketOfTheExactPair) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof server;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&server), sizeof server), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    // The bind left the port at 0, so the kernel chose one; this reads it back for the connect and
    // the keys.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&server), &length), 0);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Succeeds without an accept, because the kernel completes the handshake for the listener's
    // queue.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&server), sizeof server), 0);
    sockaddr_in own{};
    // getsockname overwrites the length it is given, so it is set again before the next call.
    length = sizeof own;
    ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr *>(&own), &length), 0);
    const std::uint16_t clientPort = ntohs(own.sin_port), serverPort = ntohs(server.sin_port);

    EXPECT_EQ(socketOwnerByDiag(key(clientPort, serverPort)), ::geteuid()) << "the client's own socket";
    // The server's end, not yet accepted, has no socket inode; the listener is no connection.
    EXPECT_EQ(socketOwnerByDiag(key(serverPort, clientPort)), std::nullopt);
    EXPECT_EQ(socketOwnerByDiag(key(serverPort, 0)), std::nullopt);
    // A port off by one must find nothing, which shows that the remote end is compared too. The
    // cast is there because the addition yields an int.
    EXPECT_EQ(socketOwnerByDiag(key(clientPort, static_cast<std::uint16_t>(serverPort + 1))), std::nullopt);
    ::close(client);
    ::close(listener);
}

TEST(OwnerCheck, ReadsIpv4MappedRowsOfTheIpv6Table) {
    const std::string table = std::string(kHeader) +
                              "   0: 0000000000000000FFFF00000100007F:9C40 0000000000000000FFFF00000100007F:D431 01 "
                              "00000000:00000000 00:00000000 00000000  1001        0 200 1\n"
                              "   1: 00000000000000000000000001000000:9C40 00000000000000000000000001000000:D431 01 "
                              "00000000:00000000 00:00000000 00000000  1002        0 201 1\n";
    EXPECT_EQ(findSocketOwner(table, true, key(0x9C40, 0xD431)), 1001u);
}

using DualStackTest = HelperServerTest;

TEST_F(DualStackTest, AnIpv4MappedClientOfTheOwnerIsServed) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    // A connection to a mapped address travels over IPv4 and reaches the IPv4 loopback, but the
    // client's socket is an IPv6 one. The owner lookup therefore has to cope with that family as
    // well.
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &addr.sin6_addr), 1);
    addr.sin6_port = htons(port);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    const std::string request = rawRequest("GET", "/logs");
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    char buffer[256] = {};
    // One read may return only part of the reply. That is enough here, since just the 12
    // characters of "HTTP/1.1 200" are compared.
    const ssize_t n = ::recv(fd, buffer, sizeof buffer - 1, 0);
    ::close(fd);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, 12), "HTTP/1.1 200");
}

TEST_F(DualStackTest, TheIpv6LoopbackReachesNothing) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 addr{};
    addr.sin6_family = AF_INET6;
    addr.sin6_addr = in6addr_loopback;
    addr.sin6_port = htons(port);
    // The connect itself must fail: nothing may listen on ::1 at the helper's port, although the
    // mapped address above is served.
    EXPECT_NE(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
}

} // namespace
} // namespace orbelith::helper::test

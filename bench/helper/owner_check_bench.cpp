// The cost of finding one connection's owner while many other loopback
// connections exist (each a row of the kernel's TCP tables, as another
// account can hold them): the kernel's lookup by the exact address pair,
// against reading and searching the whole IPv4 table, and the whole check
// of an accepted connection as the helper's accept thread makes it. The
// argument is the number of other connections (pairs of sockets) held.
#include "bench/bench_main.h"
#include "helper/src/identity.h"
#include "helper/src/service/peer/owner_check.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace orbelith::helper;

namespace {

// A connection to a listener of this process, accepted, beside `pairs`
// other connections on an address of their own.
class Connections {
public:
    explicit Connections(int pairs) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::max<rlim_t>(files.rlim_cur, rlim_t(2 * pairs + 64));
        files.rlim_max = std::max(files.rlim_max, files.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &files);
        sockaddr_in held = listenOn(htonl(0x7F010001)); // 127.1.0.1
        // Closed with a reset at the end: no waiting state is left behind.
        const linger reset{1, 0};
        for (int i = 0; i < pairs; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            if (::connect(client, reinterpret_cast<sockaddr *>(&held), sizeof held) != 0)
                break;
            fds_.push_back(client);
            fds_.push_back(::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        }
        sockaddr_in server = listenOn(htonl(INADDR_LOOPBACK));
        client_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(client_, reinterpret_cast<sockaddr *>(&server), sizeof server);
        accepted_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        sockaddr_in own{};
        socklen_t length = sizeof own;
        ::getsockname(client_, reinterpret_cast<sockaddr *>(&own), &length);
        key_ = TcpRowKey{own.sin_addr, ntohs(own.sin_port), server.sin_addr, ntohs(server.sin_port)};
    }

    ~Connections() {
        for (const int fd : fds_)
            ::close(fd);
        for (const int fd : {client_, accepted_})
            ::close(fd);
    }

    const TcpRowKey &key() const { return key_; }
    int accepted() const { return accepted_; }

private:
    sockaddr_in listenOn(in_addr_t address) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = address;
        socklen_t length = sizeof addr;
        ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(fd, 128);
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length);
        fds_.push_back(fd);
        listener_ = fd;
        return addr;
    }

    std::vector<int> fds_;
    int listener_ = -1;
    int client_ = -1;
    int accepted_ = -1;
    TcpRowKey key_{};
};

void BM_OwnerByExactPair(benchmark::State &state) {
    const Connections connections(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(socketOwnerByDiag(connections.key()));
}

void BM_OwnerByWholeTable(benchmark::State &state) {
    const Connections connections(int(state.range(0)));
    for (auto _ : state) {
        std::ifstream in("/proc/net/tcp", std::ios::binary);
        const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(findSocketOwner(table, false, connections.key()));
    }
}

void BM_CheckAcceptedConnection(benchmark::State &state) {
    const Connections connections(int(state.range(0)));
    const std::string owner = sidOfUid(::geteuid());
    for (auto _ : state)
        benchmark::DoNotOptimize(checkConnectionOwner(connections.accepted(), owner));
}

BENCHMARK(BM_OwnerByExactPair)->Arg(0)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OwnerByWholeTable)->Arg(0)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckAcceptedConnection)->Arg(0)->Arg(8000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return bench::runBenchmarks(argc, argv); }

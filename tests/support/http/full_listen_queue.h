#pragma once

// A loopback port whose listen queue is full: connecting to it hangs (the
// server's SYNs go unanswered) until the client's own time-out, as with an
// unreachable host.
#include <QtGlobal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace veltrin::test {

class FullListenQueue {
public:
    FullListenQueue() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(listener_, 0);
        socklen_t length = sizeof addr;
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            fillers_.push_back(fd);
        }
    }
    ~FullListenQueue() {
        for (int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    FullListenQueue(const FullListenQueue &) = delete;
    FullListenQueue &operator=(const FullListenQueue &) = delete;
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

} // namespace veltrin::test

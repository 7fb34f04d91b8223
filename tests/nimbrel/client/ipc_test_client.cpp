// A pipe client run as its own process by the IPC server tests.
//   ipc_test_client echo <pipe>   connects, sends "hello", then answers every
//                                 message with "echo:" + message; "quit" ends
//                                 it cleanly, "crash" leaves half a frame and
//                                 exits.
//   ipc_test_client hold <pipe>   as echo, but reads nothing until a line
//                                 arrives on standard input, so what the
//                                 server sends meanwhile fills the socket.
//   ipc_test_client probe <pipe>  connects and reports whether the server
//                                 closed the connection at once (exit 3).
#include "nimbrel/wire/ipc_frame.h"
#include "nimbrel/wire/socket_path.h"

#include <cstdio>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

bool writeAll(int fd, const std::vector<std::uint8_t> &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool sendMessage(int fd, const std::string &text) {
    return writeAll(fd, nimbrel::frame::encode(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s echo|hold|probe <pipe>\n", argv[0]);
        return 2;
    }
    std::string mode = argv[1];
    const int fd = nimbrel::connectToPipeOrReport(argv[2]);
    if (fd < 0)
        return 2;

    if (mode == "probe") {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) == 1) {
            char c;
            if (::recv(fd, &c, 1, 0) == 0) {
                std::puts("refused");
                std::fflush(stdout);
                return 3;
            }
        }
        std::puts("accepted");
        std::fflush(stdout);
        return 0;
    }

    if (!sendMessage(fd, "hello"))
        return 2;
    std::puts("ready");
    std::fflush(stdout);
    if (mode == "hold") {
        char line[16];
        if (!std::fgets(line, sizeof(line), stdin))
            return 2;
    }
    nimbrel::frame::Reassembler incoming;
    std::uint8_t buffer[4096];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return 1;
        incoming.feed(buffer, static_cast<std::size_t>(n));
        nimbrel::frame::Reassembler::Status status;
        while (auto message = incoming.next(status)) {
            std::string text(message->begin(), message->end());
            if (text == "quit") {
                ::close(fd);
                return 0;
            }
            if (text == "crash") {
                // Announce ten bytes, send two, and vanish.
                std::vector<std::uint8_t> partial;
                nimbrel::frame::appendHeader(partial, 10);
                partial.push_back('{');
                partial.push_back('"');
                writeAll(fd, partial);
                ::_exit(0);
            }
            if (!sendMessage(fd, "echo:" + text))
                return 1;
        }
    }
}

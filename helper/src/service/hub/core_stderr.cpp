#include "helper/src/service/hub/core_stderr.h"

#include "helper/src/failure.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace orbelith::helper {

namespace {

// Removes one "\n" and the "\r" before it; cuts an overlong line at a
// character boundary; drops a line that is not UTF-8.
void deliver(std::string &line, bool truncated, LogRing &ring) {
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    }
    if (truncated) {
        // Drop a sequence that the cut split in two.
        std::size_t keep = line.size();
        std::size_t back = 0;
        while (back < 4 && back < keep && (static_cast<unsigned char>(line[keep - 1 - back]) & 0xC0) == 0x80)
            ++back;
        if (back < keep && static_cast<unsigned char>(line[keep - 1 - back]) >= 0xC0)
            line.resize(keep - 1 - back);
    }
    if (isValidUtf8(line))
        ring.push(std::move(line));
    line.clear();
}

} // namespace

void pumpCoreStderr(int fd, LogRing &ring) {
    auto buffer = std::make_unique<char[]>(kStderrBufferBytes);
    std::string line;
    bool truncated = false;
    while (true) {
        const ssize_t n = ::read(fd, buffer.get(), kStderrBufferBytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // end of stream (every write end closed) or a read failure
        const char *data = buffer.get();
        std::size_t left = static_cast<std::size_t>(n);
        while (left > 0) {
            const void *nl = std::memchr(data, '\n', left);
            const std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char *>(nl) - data) + 1 : left;
            if (line.size() < kMaxLineBytes) {
                const std::size_t room = kMaxLineBytes - line.size();
                line.append(data, take < room ? take : room);
                if (take > room)
                    truncated = true;
            } else {
                truncated = true;
            }
            if (nl) {
                if (truncated && line.back() != '\n')
                    line += '\n';
                deliver(line, truncated, ring);
                truncated = false;
            }
            data += take;
            left -= take;
        }
    }
    if (!line.empty())
        deliver(line, truncated, ring);
    ::close(fd);
}

} // namespace orbelith::helper

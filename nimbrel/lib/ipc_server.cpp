#include "nimbrel/lib/ipc_server.h"

#include "nimbrel/wire/ipc_frame.h"
#include "nimbrel/wire/socket_path.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

namespace nimbrel {

namespace {

// Messages the client has not read yet; more than this and `send` refuses.
constexpr std::size_t kMaxOutbox = 128u * 1024u * 1024u;

std::string osError(const char *what) { return std::string(what) + ": " + std::strerror(errno); }

// Removes a socket left behind by a server that died; anything else at the
// path is left alone and makes bind fail.
void removeStaleSocket(const std::string &path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (!S_ISSOCK(st.st_mode))
        throw CallError("cannot bind " + path + ": a file that is not a socket exists there");
    ::unlink(path.c_str());
}

} // namespace

IpcServerObject *IpcServerObject::bind(const std::string &name) {
    std::string path;
    try {
        path = socketPathForPipeName(name);
    } catch (const SocketPathError &e) {
        throw CallError(e.what());
    }
    removeStaleSocket(path);

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw CallError(osError("cannot create socket"));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // The directory is private; the socket itself is owner-only as well.
    mode_t old = ::umask(0177);
    int rc = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    ::umask(old);
    // Releases what was set up so far (the socket file once bound) and
    // raises the error of the system call that failed.
    auto fail = [&](const std::string &what, bool bound) {
        std::string text = osError(what.c_str());
        ::close(fd);
        if (bound)
            ::unlink(path.c_str());
        throw CallError(text);
    };
    if (rc != 0)
        fail("cannot bind " + path, false);
    if (::listen(fd, 4) != 0)
        fail("cannot listen on " + path, true);
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        fail("cannot create event descriptor", true);
    auto *server = new IpcServerObject(path, fd, wake);
    server->thread_ = std::thread([server] { server->run(); });
    return server;
}

IpcServerObject::IpcServerObject(std::string path, int listenFd, int wakeFd)
    : path_(std::move(path)), listenFd_(listenFd), wakeFd_(wakeFd) {}

IpcServerObject::~IpcServerObject() {
    close();
    ::close(wakeFd_);
}

std::int32_t IpcServerObject::externalSize() const { return static_cast<std::int32_t>(sizeof(*this)); }

void IpcServerObject::wake() {
    std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof(one));
}

void IpcServerObject::attachEvents(std::int64_t port) {
    std::lock_guard lock(mutex_);
    if (eventPort_ != 0) {
        postToPort(port, wire::textReply(wire::Outcome::error, "this server's events already have a listener"));
        return;
    }
    eventPort_ = port;
    while (!undelivered_.empty()) {
        postToPort(eventPort_, undelivered_.front());
        undelivered_.pop_front();
    }
}

void IpcServerObject::deliver(wire::Bytes message, bool end) {
    // mutex_ held by the caller.
    if (streamEnded_)
        return;
    if (end)
        streamEnded_ = true;
    if (eventPort_ != 0)
        postToPort(eventPort_, message);
    else
        undelivered_.push_back(std::move(message));
}

void IpcServerObject::emitEvent(Kind kind, std::optional<std::uint32_t> pid, const std::uint8_t *data,
                                std::size_t length, std::optional<std::string> message) {
    wire::Writer w;
    w.u8(static_cast<std::uint8_t>(wire::Outcome::success));
    w.enumIndex(static_cast<int>(kind));
    w.presence(pid.has_value());
    if (pid)
        w.u32(*pid);
    w.bytes(data, length);
    w.presence(message.has_value());
    if (message)
        w.text(*message);
    deliver(w.take(), false);
}

void IpcServerObject::send(const std::uint8_t *data, std::size_t length) {
    if (length > frame::kMaxLength)
        throw CallError("message of " + std::to_string(length) + " bytes is larger than a frame may be");
    std::lock_guard lock(mutex_);
    if (closing_ || closed_)
        throw CallError("the IPC server is closed");
    if (clientFd_ < 0)
        throw CallError("no client is connected");
    if (outboxBytes_ + length > kMaxOutbox)
        throw CallError("the client is not reading; its send queue is full");
    std::size_t written = 0;
    if (outbox_.empty()) {
        // Nothing is queued: write from the caller's thread at once, sparing
        // the pipe thread a wake-up and a poll for each message. Safe because
        // every write to the client socket, here and in run(), happens with
        // mutex_ held, and this one only when the queue is empty, so no
        // earlier message is still partly unwritten: frames go out whole and
        // in the order send() was called. The socket does not block; what it
        // does not take now is queued for the pipe thread. A failed write
        // (the client went away) is left to the pipe thread too, so that it
        // retries, fails and reports the disconnect as it always has.
        std::uint8_t header[4];
        for (int i = 0; i < 4; ++i)
            header[i] = static_cast<std::uint8_t>(length >> (8 * i));
        iovec parts[2] = {{header, sizeof(header)}, {const_cast<std::uint8_t *>(data), length}};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = length > 0 ? 2 : 1;
        const ssize_t w = ::sendmsg(clientFd_, &message, MSG_NOSIGNAL);
        if (w > 0)
            written = static_cast<std::size_t>(w);
        if (written == length + 4)
            return;
    }
    outbox_.push_back(frame::encode(data, length));
    outboxBytes_ += length + 4;
    if (outbox_.size() == 1)
        outOffset_ = written;
    wake();
}

void IpcServerObject::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_)
            return;
        closing_ = true;
    }
    wake();
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    std::lock_guard lock(mutex_);
    if (clientFd_ >= 0) {
        ::close(clientFd_);
        clientFd_ = -1;
    }
    if (listenFd_ >= 0) {
        ::close(listenFd_);
        listenFd_ = -1;
        ::unlink(path_.c_str());
    }
    outbox_.clear();
    outboxBytes_ = 0;
    closed_ = true;
    deliver(wire::reply(wire::Outcome::endOfStream), true);
}

void IpcServerObject::failAndEnd(const std::string &text) {
    // mutex_ held by the caller. The server cannot serve any more: report
    // why and end the stream; close() still releases the socket.
    emitEvent(Kind::failed, std::nullopt, nullptr, 0, text);
    deliver(wire::reply(wire::Outcome::endOfStream), true);
    closing_ = true;
}

void IpcServerObject::acceptClient() {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
            return;
        std::string text = osError("accept failed");
        std::lock_guard lock(mutex_);
        failAndEnd(text);
        return;
    }
    std::lock_guard lock(mutex_);
    if (clientFd_ >= 0) {
        // Like a pipe with a single instance: a second client is turned away
        // while the first is connected.
        ::close(fd);
        return;
    }
    std::optional<std::uint32_t> pid;
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.pid > 0)
        pid = static_cast<std::uint32_t>(cred.pid);
    clientFd_ = fd;
    emitEvent(Kind::connected, pid, nullptr, 0, std::nullopt);
}

void IpcServerObject::dropClient(std::optional<std::string> reason) {
    // mutex_ held by the caller.
    if (clientFd_ < 0)
        return;
    ::close(clientFd_);
    clientFd_ = -1;
    outbox_.clear();
    outboxBytes_ = 0;
    outOffset_ = 0;
    incoming_ = frame::Reassembler();
    emitEvent(Kind::disconnected, std::nullopt, nullptr, 0, std::move(reason));
}

void IpcServerObject::readClient() {
    // mutex_ held by the caller.
    std::uint8_t buffer[65536];
    while (clientFd_ >= 0) {
        ssize_t r = ::recv(clientFd_, buffer, sizeof(buffer), 0);
        if (r > 0) {
            incoming_.feed(buffer, static_cast<std::size_t>(r));
            frame::Reassembler::Status status;
            while (auto message = incoming_.next(status))
                emitEvent(Kind::message, std::nullopt, message->data(), message->size(), std::nullopt);
            if (status == frame::Reassembler::Status::tooLarge) {
                dropClient(std::string("client sent a frame larger than the limit"));
                return;
            }
            // A stream socket fills a short read with all it has, so
            // reading again would only return EAGAIN: wait for more instead.
            if (static_cast<std::size_t>(r) < sizeof(buffer))
                return;
            continue;
        }
        if (r == 0) {
            if (incoming_.hasPartial())
                dropClient(std::string("connection closed in the middle of a message"));
            else
                dropClient(std::nullopt);
            return;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return;
        if (errno == EINTR)
            continue;
        dropClient(osError("read from client failed"));
        return;
    }
}

int IpcServerObject::readOnCaller() {
    std::lock_guard lock(mutex_);
    if (!callerReads_) {
        callerReads_ = true;
        // The pipe thread may be polling the client for reading: it goes
        // back to poll without it.
        wake();
    }
    return closing_ || closed_ ? -1 : clientFd_;
}

int IpcServerObject::pump() {
    std::lock_guard lock(mutex_);
    if (closing_ || closed_ || !callerReads_)
        return -1;
    const int before = clientFd_;
    readClient();
    if (clientFd_ != before)
        wake(); // the pipe thread may be polling the closed descriptor for room
    return clientFd_;
}

void IpcServerObject::run() {
    for (;;) {
        pollfd fds[3];
        int clientFd;
        bool wantWrite;
        bool wantRead;
        {
            std::lock_guard lock(mutex_);
            if (closing_)
                return;
            clientFd = clientFd_;
            wantWrite = !outbox_.empty();
            wantRead = !callerReads_;
        }
        // While the caller reads, the client is polled only for room to
        // write (its hang-up shows as readable on the caller's side).
        const bool pollClient = clientFd >= 0 && (wantRead || wantWrite);
        fds[0] = {wakeFd_, POLLIN, 0};
        fds[1] = {listenFd_, POLLIN, 0};
        fds[2] = {clientFd, static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0)), 0};
        int n = ::poll(fds, pollClient ? 3 : 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::string text = osError("poll failed");
            std::lock_guard lock(mutex_);
            failAndEnd(text);
            return;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto r = ::read(wakeFd_, &count, sizeof(count));
        }
        if (fds[1].revents & POLLIN)
            acceptClient();
        if (!pollClient)
            continue;
        std::lock_guard lock(mutex_);
        if (clientFd_ != clientFd)
            continue;
        // A hang-up while the caller reads shows here only as POLLHUP: the
        // write then fails and drops the client.
        if ((fds[2].revents & POLLOUT) || (callerReads_ && (fds[2].revents & (POLLHUP | POLLERR)))) {
            while (!outbox_.empty()) {
                const auto &front = outbox_.front();
                ssize_t w = ::send(clientFd_, front.data() + outOffset_, front.size() - outOffset_, MSG_NOSIGNAL);
                if (w < 0) {
                    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                        break;
                    dropClient(osError("write to client failed"));
                    break;
                }
                outOffset_ += static_cast<std::size_t>(w);
                if (outOffset_ == front.size()) {
                    outboxBytes_ -= front.size();
                    outbox_.pop_front();
                    outOffset_ = 0;
                }
            }
            if (clientFd_ < 0)
                continue;
        }
        // Whoever reads: the caller may have taken over since the poll began.
        if (!callerReads_ && (fds[2].revents & (POLLIN | POLLHUP | POLLERR)))
            readClient();
    }
}

} // namespace nimbrel

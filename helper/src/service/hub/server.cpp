/*
 * Serves the helper's HTTP protocol on a loopback TCP port, with one detached thread per
 * connection. runHelperServer binds, publishes the port, reports that it is running and then
 * accepts connections until the StopSignal is raised. serveConnection reads requests, passes them
 * to helperRoutes and writes the replies, each socket step under a time limit. The accept loop and
 * the threads meet in ServerShared, whose mutex guards the table of open connections and the
 * draining flag. On a stop the listener closes first, idle connections are shut down, busy ones
 * get a short time to finish, and then the port file is removed and the host's shutdown hook runs.
 */
#include "helper/src/service/hub/server.h"

#include "helper/src/failure.h"
#include "helper/src/service/hub/routes.h"
#include "helper/src/service/peer/owner_check.h"
#include "helper/src/service/platform/port_file.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace orbelith::helper {

namespace http = boost::beast::http;
using namespace std::chrono_literals;

// The signal is kept in two forms: a flag with a condition variable for waitFor, and a descriptor
// that poll can watch beside sockets.
StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() { ::close(fd_); }

void StopSignal::request() {
    {
        // The flag changes under the mutex so that waitFor cannot test it, miss the notification
        // and then sleep out its full limit.
        std::lock_guard lock(mutex_);
        requested_.store(true);
    }
    requestedChanged_.notify_all();
    // Makes the descriptor readable. The server loop polls it but does not read it, so a request
    // raised before the poll begins still wakes it.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

// True as soon as a stop is requested, at once if that has already happened; false when the limit
// passes first.
bool StopSignal::waitFor(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return requestedChanged_.wait_for(lock, limit, [this] { return requested_.load(); });
}

namespace {

// Sends one datagram to the socket systemd names in the environment. Without that variable the
// process was not started with notification and nothing is sent; other failures are thrown.
void notifySystemd(const std::string &message) {
    const char *socketPath = std::getenv("NOTIFY_SOCKET");
    if (!socketPath || !*socketPath)
        return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socketPath;
    // A path that fills sun_path completely is refused too. The address must be an absolute path
    // or start with '@', which marks an abstract socket.
    if (path.size() >= sizeof addr.sun_path || (path[0] != '/' && path[0] != '@'))
        throw osFailure(EINVAL);
    std::memcpy(addr.sun_path, path.data(), path.size());
    // An abstract name starts with a zero byte, written as '@' in the variable.
    if (path[0] == '@')
        addr.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw osFailure(errno);
    // The length covers exactly the path's bytes. In an abstract name every counted byte is part
    // of the name, so passing the whole structure would address a different socket.
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    const ssize_t sent =
        ::sendto(fd, message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&addr), len);
    // Saved before close, which may change errno.
    const int err = errno;
    ::close(fd);
    if (sent < 0)
        throw osFailure(err);
}

} // namespace

void SystemdNotifier::running() { notifySystemd("READY=1\nSTATUS=Serving on loopback"); }

void SystemdNotifier::stopPending() { notifySystemd("STOPPING=1"); }

namespace {

// Each connection has a thread of its own, so this also bounds the number of threads serving
// clients.
constexpr std::size_t kMaxOpenConnections = 256;
constexpr std::uint32_t kHeaderLimit = 16 * 1024;

// One refusal line per process run.
std::atomic<bool> refusalLogged{false};

// Held through shared_ptr by the server and by each connection thread. The mutex guards
// connections and draining; host, serviceName and exchangeTimeout are set before the first thread
// starts and are then only read, so they need no lock.
struct ServerShared {
    std::shared_ptr<CoreHost> host;
    std::string serviceName;
    std::chrono::milliseconds exchangeTimeout{};
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, bool> connections; // descriptor -> busy with an exchange
    // Set once when the accept loop has ended. From then on setBusy tells each thread to end its
    // connection after the current reply.
    bool draining = false;
    // Written when a connection ends, so that an accept loop that stopped
    // accepting at the limit of open connections wakes up. Connection
    // threads may outlive the server (past the drain limit), so it closes
    // with the last of them.
    int slotFreed = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    ServerShared() = default;
    ServerShared(const ServerShared &) = delete;
    ServerShared &operator=(const ServerShared &) = delete;
    ~ServerShared() {
        if (slotFreed >= 0)
            ::close(slotFreed);
    }
};

// Marks the connection busy (true) or idle; false when draining has begun
// and the connection should end.
bool setBusy(ServerShared &shared, int fd, bool busy) {
    std::lock_guard lock(shared.mutex);
    shared.connections[fd] = busy;
    return !shared.draining;
}

// Written straight to the descriptor, since there is no parsed request to build a response from.
// sizeof counts the closing zero, hence the minus one, and MSG_NOSIGNAL keeps a vanished client
// from raising SIGPIPE.
void sendBadRequest(int fd) {
    static const char reply[] = "HTTP/1.1 400 Bad Request\r\ncontent-length: 0\r\nconnection: close\r\n\r\n";
    [[maybe_unused]] ssize_t n = ::send(fd, reply, sizeof reply - 1, MSG_NOSIGNAL);
}

template <class Body> void copyHeaders(http::response<Body> &response, const HttpReply &reply) {
    // insert adds a field even when the name is already there, so repeated headers in a reply are
    // all sent.
    for (const auto &[name, value] : reply.headers)
        response.insert(name, value);
}

using Socket = boost::asio::ip::tcp::socket;

// Runs one asynchronous operation on the connection's own context for at
// most `limit`; past it the operation is cancelled (operation_aborted). The
// socket stays open: it is closed under the server's lock only.
template <class Start>
boost::system::error_code runBounded(boost::asio::io_context &io, Socket &socket, std::chrono::milliseconds limit,
                                     Start start) {
    // A placeholder that stands until the operation's handler stores the real outcome.
    boost::system::error_code result = boost::asio::error::would_block;
    boost::asio::steady_timer timer(io, limit);
    timer.async_wait([&socket](const boost::system::error_code &ec) {
        boost::system::error_code ignored;
        // Without an error the timer really expired. With one it was cancelled because the
        // operation had finished, and the socket must be left alone.
        if (!ec)
            socket.cancel(ignored);
    });
    start([&](const boost::system::error_code &ec, std::size_t) {
        result = ec;
        timer.cancel();
    });
    // The previous run left the context stopped, and without restart the next run would return at
    // once. run comes back only when both handlers have finished, so their references to these
    // locals stay valid.
    io.restart();
    io.run();
    return result;
}

// The body of a connection thread, which owns fd from here on. It handles requests one after
// another until an error, a reply that closes, or draining ends the loop, then removes the
// connection from the table.
void serveConnection(const std::shared_ptr<ServerShared> &shared, int fd) {
    boost::asio::io_context io;
    Socket socket(io);
    boost::system::error_code ec;
    socket.assign(boost::asio::ip::tcp::v4(), fd, ec);
    const auto limit = shared->exchangeTimeout;
    // Lives outside the loop because a read may take in bytes of the next request, which the next
    // round must find here. The parser, in contrast, serves a single message and is made anew each
    // time.
    boost::beast::flat_buffer buffer;
    while (!ec) {
        http::request_parser<http::string_body> parser;
        parser.header_limit(kHeaderLimit);
        // The routes check the declared length before any of the body is
        // read. (Boost 1.74 mishandles an unset limit, hence the maximum.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        ec = runBounded(io, socket, limit, [&](auto done) { http::async_read_header(socket, buffer, parser, done); });
        if (ec) {
            // A 400 goes out only when part of a request arrived and could not be parsed. A client
            // that closed, reset the connection or ran into the time limit gets no answer.
            if (ec != http::error::end_of_stream && ec != boost::asio::error::eof &&
                ec != boost::asio::error::connection_reset && ec != boost::asio::error::operation_aborted &&
                buffer.size() > 0)
                sendBadRequest(fd);
            break;
        }
        // A request that arrived as draining began is still served.
        setBusy(*shared, fd, true);
        const auto &head = parser.get();
        RequestView view;
        view.method = std::string(head.method_string());
        view.target = std::string(head.target());
        for (const auto &field : head) {
            std::string name(field.name_string());
            // helperRoutes looks headers up by their lower-case names.
            for (char &c : name)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            view.headers.emplace_back(std::move(name), std::string(field.value()));
        }
        view.chunked = parser.chunked();
        // Passed on as a function so that the routes decide whether the body is read at all. It
        // goes on with the same parser and buffer as the header and has its own full time limit.
        const BodyReader readBody = [&]() -> BodyRead {
            const auto readError =
                runBounded(io, socket, limit, [&](auto done) { http::async_read(socket, buffer, parser, done); });
            // operation_aborted is the mark left by runBounded's timer, which the routes answer
            // with 408; other errors are plain read failures.
            if (readError)
                return BodyRead{std::nullopt, readError == boost::asio::error::operation_aborted};
            return BodyRead{parser.get().body()};
        };
        const HttpReply reply = helperRoutes(view, readBody, *shared->host, shared->serviceName);

        // A parser that is not done means body bytes are still to come, and on a kept connection
        // they would be taken for the next request. A POST with a body to an unknown path, for
        // example, gets its 404 and is then closed.
        bool close = !head.keep_alive() || !parser.is_done() || reply.header("connection") != nullptr;
        const unsigned version = head.version();
        // A reply to HEAD must carry no body, but content-length still names the size the body
        // would have had.
        if (head.method() == http::verb::head) {
            http::response<http::empty_body> response{static_cast<http::status>(reply.status), version};
            copyHeaders(response, reply);
            response.content_length(reply.body.size());
            ec = runBounded(io, socket, limit, [&](auto done) { http::async_write(socket, response, done); });
        } else {
            http::response<http::string_body> response{static_cast<http::status>(reply.status), version};
            copyHeaders(response, reply);
            response.body() = reply.body;
            response.prepare_payload();
            ec = runBounded(io, socket, limit, [&](auto done) { http::async_write(socket, response, done); });
        }
        // Returning to idle and learning of the drain happen under one lock. Either the drain sees
        // this connection as idle and shuts it down, or this call sees draining and ends the loop.
        if (!setBusy(*shared, fd, false))
            close = true;
        if (close)
            break;
    }
    socket.shutdown(Socket::shutdown_both, ec);
    {
        std::lock_guard lock(shared->mutex);
        shared->connections.erase(fd);
        // Closed under the lock, so that the drain never shuts down a
        // descriptor number that was already reused.
        socket.close(ec);
        // Adds to the eventfd's counter. Several connections ending close together may be seen as
        // one wake-up, which is enough because the loop counts the table afresh.
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(shared->slotFreed, &one, sizeof one);
    }
    shared->changed.notify_all();
}

// Runs a function when the scope is left, by return or by exception, unless release was called.
// Several guards in one scope run in reverse order of their creation.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> f) : f_(std::move(f)) {}
    ~ScopeExit() {
        if (f_)
            f_();
    }
    void release() { f_ = nullptr; }

private:
    std::function<void()> f_;
};

} // namespace

// Blocks until a stop has been requested and the drain is over. Failures during the setup are
// thrown; once the loop runs, failed waits, accepts and thread starts are survived.
void runHelperServer(const ServerOptions &options, const std::shared_ptr<CoreHost> &host, const StopSignal &stop,
                     StatusReporter &status) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0)
        throw HelperFailure("bind helper server: " + osErrorText(errno), errno);
    ScopeExit closeListener([listener] { ::close(listener); });
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below so that it can
    // be published.
    addr.sin_port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listener, 128) != 0)
        throw HelperFailure("bind helper server: " + osErrorText(errno), errno);
    socklen_t len = sizeof addr;
    if (::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
        throw HelperFailure("read helper server port: " + osErrorText(errno), errno);
    const std::uint16_t port = ntohs(addr.sin_port);

    PortFile portFile(options.runtimeDirectory);
    try {
        portFile.publish(port);
    } catch (const HelperFailure &failure) {
        throw HelperFailure(std::string("publish helper server port: ") + failure.what(), failure.osError());
    }
    // The port file exists only while the server serves or drains.
    ScopeExit removePortFile([&portFile] { portFile.remove(); });
    try {
        // Reported only after the listener is open and the port file written, so whoever waits for
        // readiness can connect at once.
        status.running();
    } catch (const HelperFailure &failure) {
        throw failure.context("report helper service running");
    }

    auto shared = std::make_shared<ServerShared>();
    shared->host = host;
    shared->serviceName = options.serviceName;
    shared->exchangeTimeout = options.exchangeTimeout;
    if (shared->slotFreed < 0)
        throw HelperFailure("bind helper server: " + osErrorText(errno), errno);

    bool pollFailing = false;
    while (!stop.requested()) {
        // Taken before the poll and used again after it. Only this loop adds connections, so the
        // count cannot have grown in between.
        bool full;
        {
            std::lock_guard lock(shared->mutex);
            full = shared->connections.size() >= kMaxOpenConnections;
        }
        // At the limit the listener is left out (poll ignores a negative
        // descriptor) until a connection ends; a stop wakes the loop in
        // either case.
        pollfd fds[3] = {{stop.fd(), POLLIN, 0}, {shared->slotFreed, POLLIN, 0}, {full ? -1 : listener, POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            // Retrying at once would spin for as long as the cause lasts.
            if (!pollFailing)
                host->ring().push("Helper could not wait for connections: " + osErrorText(errno));
            pollFailing = true;
            stop.waitFor(1000ms);
            continue;
        }
        pollFailing = false;
        if (stop.requested())
            break;
        if (fds[1].revents & POLLIN) {
            // One read sets the counter back to zero however many connections ended; left unread,
            // it would make every later poll return at once.
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t n = ::read(shared->slotFreed, &count, sizeof count);
        }
        if (full || !(fds[2].revents & POLLIN))
            continue;
        // The listener is non-blocking, so a client that left between poll and accept gives EAGAIN
        // and does not hang the loop.
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED)
                continue;
            // Other errors, such as running out of descriptors, can leave the waiting connection
            // in place. poll would then report it again immediately, so the loop pauses.
            host->ring().push("Helper could not accept a connection: " + osErrorText(errno));
            stop.waitFor(1000ms); // a stop during the pause is acted on at once
            continue;
        }
        if (!checkConnectionOwner(fd, options.ownerSid)) {
            // exchange returns the old value, so only the first refusal writes a line and repeated
            // attempts cannot fill the log ring.
            if (!refusalLogged.exchange(true))
                host->ring().push("Helper refused a connection from an account other than its owner");
            ::close(fd);
            continue;
        }
        {
            std::lock_guard lock(shared->mutex);
            // Entered before the thread starts, so the connection counts towards the limit and the
            // drain at once, and the thread's own erase cannot come before this entry.
            shared->connections[fd] = false;
        }
        try {
            std::thread([shared, fd] { serveConnection(shared, fd); }).detach();
        } catch (const std::system_error &) {
            // No thread exists to clean up when its start fails, so the entry and the descriptor
            // are given up here.
            std::lock_guard lock(shared->mutex);
            shared->connections.erase(fd);
            ::close(fd);
        }
    }

    try {
        status.stopPending();
    } catch (const HelperFailure &) {
        // draining goes on
    }
    // The guard is released first; otherwise it would close the same number again on return, when
    // another socket may already have it.
    closeListener.release();
    ::close(listener); // new connections are now refused by the system
    {
        std::unique_lock lock(shared->mutex);
        shared->draining = true;
        // Idle threads sit in a header read, which shutdown ends. The descriptor is not closed
        // here, because its thread still uses it and closes it itself.
        for (const auto &[fd, busy] : shared->connections)
            if (!busy)
                ::shutdown(fd, SHUT_RDWR);
        // The wait releases the lock, which the threads need to remove their entries. A thread
        // still at work after three seconds keeps running, and its shared_ptr keeps ServerShared
        // and the host alive.
        if (!shared->changed.wait_for(lock, 3s, [&] { return shared->connections.empty(); }))
            host->ring().push("Helper stopped waiting for unfinished requests");
    }
    // Up to this point the guard also covered an exception during the drain; releasing it avoids a
    // second removal on return.
    removePortFile.release();
    portFile.remove();
    host->shutdownHook();
}

} // namespace orbelith::helper

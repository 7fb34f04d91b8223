#pragma once

// The core's pipe: a Unix stream socket in a private runtime directory that
// serves one client at a time. Every message is one length-prefixed frame;
// each event (connected with the peer's pid, message, disconnected, failed)
// goes to the server's event port, or waits in order until one is attached.
#include "nimbrel/lib/runtime.h"
#include "nimbrel/wire/ipc_frame.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace nimbrel {

class IpcServerObject : public RefCounted {
public:
    // Creates the socket and starts serving; raises CallError with the reason.
    static IpcServerObject *bind(const std::string &name);
    ~IpcServerObject() override;

    std::int32_t externalSize() const override;

    // Attaches the event port: buffered events are delivered first. A second
    // port gets an error and is otherwise ignored.
    void attachEvents(std::int64_t port);
    // Takes one message for the connected client; raises CallError when
    // there is no client or the server is closed.
    void send(const std::uint8_t *data, std::size_t length);
    // Stops serving, removes the socket and ends the event stream. Idempotent.
    void close();

    // From now on the client socket is read by whoever calls pump() (the
    // application's event loop, woken by the socket itself), not by the
    // pipe thread: an answer then reaches the caller's thread straight from
    // the kernel instead of through a second thread. Gives the connected
    // client's descriptor to watch for reading, or -1.
    int readOnCaller();
    // Reads what the client has sent and raises its events, as the pipe
    // thread would. Gives the descriptor to go on watching: -1 once the
    // client is gone (its descriptor is closed by then) or none is
    // connected.
    int pump();

    const std::string &path() const { return path_; }

private:
    enum class Kind { connected = 0, message = 1, disconnected = 2, failed = 3 };

    IpcServerObject(std::string path, int listenFd, int wakeFd);

    void run();
    void acceptClient();
    // Reads what is available and raises its events (mutex_ held).
    void readClient();
    void failAndEnd(const std::string &text);
    void dropClient(std::optional<std::string> reason);
    void emitEvent(Kind kind, std::optional<std::uint32_t> pid, const std::uint8_t *data, std::size_t length,
                   std::optional<std::string> message);
    void deliver(wire::Bytes message, bool end);
    void wake();

    const std::string path_;
    int listenFd_;
    int wakeFd_;
    std::thread thread_;

    std::mutex mutex_; // guards everything below
    int clientFd_ = -1;
    std::deque<wire::Bytes> outbox_;
    std::size_t outboxBytes_ = 0;
    std::size_t outOffset_ = 0;
    frame::Reassembler incoming_;
    bool callerReads_ = false;
    std::deque<wire::Bytes> undelivered_;
    std::int64_t eventPort_ = 0;
    bool streamEnded_ = false;
    bool closing_ = false;
    bool closed_ = false;
};

} // namespace nimbrel

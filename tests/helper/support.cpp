/*
 * Gives the helper tests their tools: temporary files, a small blocking HTTP client, a service
 * manager kept in files and a request made from another account. The client builds requests as
 * plain text, so tests can send wrong ones, and keeps bytes that arrive beyond one reply in a
 * buffer for the next read on that connection. The service manager stores one JSON record per
 * service and notes its calls in a journal. Its pending stops and deletions move on only when it
 * is called again, so tests of waiting code do not depend on time.
 */
#include "tests/helper/support.h"

#include "helper/src/service/platform/sha256.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbelith::helper::test {

using nlohmann::json;

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array, and
    // the path is copied only afterwards.
    char pattern[] = "/tmp/helper-test-XXXXXX";
    if (!::mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form is used because a destructor must not throw; a failed removal is
    // ignored.
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string &path, const std::string &bytes, unsigned mode) {
    {
        // The inner block closes the stream, and so flushes it, before the mode is set. A mode
        // without write permission therefore does not get in the way of the writing.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    ::chmod(path.c_str(), mode);
}

std::string readFile(const std::string &path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void copyFile(const std::string &from, const std::string &to, unsigned mode) { writeFile(to, readFile(from), mode); }

std::string binPath(const std::string &name) {
    // The link leads to the running test program, so the name is looked up in that program's
    // folder whatever the working directory is.
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

std::string sha256OfPath(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string digest = sha256OfFile(fd);
    ::close(fd);
    return digest;
}

std::optional<std::string> HttpResponse::header(const std::string &name) const {
    // The comparison is exact and read() stores names in lower case, so callers must ask in lower
    // case. Of repeated headers the first one counts.
    for (const auto &[key, value] : headers)
        if (key == name)
            return value;
    return std::nullopt;
}

HttpConnection::HttpConnection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    timeval timeout{10, 0};
    // A connect also gives up after the send time limit (a server whose
    // queue of connections stays full never completes it).
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        // The value -1 marks the object as not connected and keeps the destructor from closing the
        // descriptor a second time.
        fd_ = -1;
        return;
    }
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

HttpConnection::~HttpConnection() {
    if (fd_ >= 0)
        ::close(fd_);
}

void HttpConnection::send(const std::string &raw) {
    // Without the flag, sending to a server that has already closed would raise SIGPIPE and end
    // the test program. The result is dropped because the following read shows whether a reply
    // came.
    [[maybe_unused]] ssize_t n = ::send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL);
}

std::optional<HttpResponse> HttpConnection::read(bool noBody) {
    // Adds whatever has arrived to pending_. It returns false on a close, an error or the 10
    // second receive timeout, and read() then returns no reply.
    auto fill = [this]() {
        char buffer[8192];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
        return true;
    };
    while (pending_.find("\r\n\r\n") == std::string::npos)
        if (!fill())
            return std::nullopt;
    const auto headEnd = pending_.find("\r\n\r\n");
    const std::string head = pending_.substr(0, headEnd);
    // The 4 covers the blank line's two line ends. What remains is the body and perhaps the start
    // of the next reply.
    pending_.erase(0, headEnd + 4);
    HttpResponse response;
    std::size_t pos = head.find("\r\n");
    // The status follows "HTTP/1.1 ", which is 9 characters long, so in "HTTP/1.1 200 OK" the
    // three digits start at index 9.
    response.status = std::stoi(head.substr(9, 3));
    std::size_t length = 0;
    // pos stands on the line end before the next header. With "HTTP/1.1 200 OK" it is 15, so the
    // first header starts at 17. The last header has no line end after it, so next becomes npos
    // and ends the loop.
    while (pos != std::string::npos) {
        const std::size_t next = head.find("\r\n", pos + 2);
        const std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
        pos = next;
        const auto colon = line.find(':');
        std::string name = line.substr(0, colon);
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ')
            value.erase(0, 1);
        // With noBody, or when the reply has no Content-Length, length stays 0 and the body is
        // empty.
        if (name == "content-length" && !noBody)
            length = std::stoul(value);
        response.headers.emplace_back(name, value);
    }
    while (pending_.size() < length)
        if (!fill())
            return std::nullopt;
    response.body = pending_.substr(0, length);
    pending_.erase(0, length);
    pollfd p{fd_, POLLIN, 0};
    // Only a reply that announces the close is waited on.
    if (pending_.empty() && response.header("connection") && ::poll(&p, 1, 2000) == 1) {
        // A byte is only peeked at, so if the server did send more it is still there for the next
        // read. A result of 0 means the server closed its side.
        char byte;
        response.closedAfter = ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
    }
    return response;
}

// Earlier replies must have been read to their end, since bytes still waiting in the socket would
// count as a reply.
bool HttpConnection::closedWithoutReply() {
    char buffer[64];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    return n <= 0;
}

std::string rawRequest(const std::string &method, const std::string &target,
                       const std::vector<std::pair<std::string, std::string>> &headers,
                       const std::optional<std::string> &body) {
    std::string raw = method + " " + target + " HTTP/1.1\r\n";
    bool hostGiven = false;
    for (const auto &[name, value] : headers) {
        if (name == "Host")
            hostGiven = true;
        if (name == "Host" && value == "<none>")
            continue;
        raw += name + ": " + value + "\r\n";
    }
    if (!hostGiven)
        raw += "Host: 127.0.0.1\r\n";
    bool lengthGiven = false;
    for (const auto &[name, value] : headers)
        if (name == "Content-Length" || name == "Transfer-Encoding")
            lengthGiven = true;
    // A length or transfer encoding given by the caller wins, even if it does not fit the body.
    // The tests of body limits rely on this.
    if (body && !lengthGiven)
        raw += "Content-Length: " + std::to_string(body->size()) + "\r\n";
    raw += "\r\n";
    if (body)
        raw += *body;
    return raw;
}

std::optional<HttpResponse> httpExchange(std::uint16_t port, const std::string &raw) {
    HttpConnection connection(port);
    if (!connection.connected())
        return std::nullopt;
    connection.send(raw);
    return connection.read();
}

// The directory-backed service manager.

void DirectoryServiceManager::connect(bool create) {
    // The entry is made before the refusal, so the journal also shows calls that failed. The
    // methods below do the same.
    journal_.push_back(create ? "connect create" : "connect");
    if (denyConnect)
        throw ServiceError{EACCES, {}};
}

void DirectoryServiceManager::open(const std::string &name) {
    journal_.push_back("open");
    // The marker file counts how many more opens see the service as still being deleted. With 2 in
    // it, two opens throw and leave 1 and then 0; the third removes the marker and goes on to look
    // for the record.
    const std::string deleting = directory_ + "/" + name + ".deleting";
    if (::access(deleting.c_str(), F_OK) == 0) {
        int left = std::stoi(readFile(deleting));
        if (left > 0) {
            writeFile(deleting, std::to_string(left - 1));
            throw ServiceError{kErrorServiceMarkedForDelete, {}};
        }
        ::unlink(deleting.c_str());
    }
    if (!exists(name))
        throw ServiceError{kErrorServiceDoesNotExist, {}};
}

ServiceState DirectoryServiceManager::query(const std::string &name) {
    journal_.push_back("query");
    if (!exists(name))
        throw ServiceError{kErrorServiceDoesNotExist, {}};
    json record = json::parse(readFile(path(name)));
    // A stop in progress finishes after the polls the record allows.
    if (record.value("state", 1) == 3 && !record.value("stuck", false)) {
        // Each query uses up one poll. With stopPendingPolls at 2, two queries still return 3 and
        // the third returns 1; without the field the first query already returns 1. A record
        // marked stuck stays at 3 for good.
        int polls = record.value("stopPendingPolls", 0);
        if (polls <= 0)
            record["state"] = 1;
        else
            record["stopPendingPolls"] = polls - 1;
        writeFile(path(name), record.dump());
    }
    return static_cast<ServiceState>(record.value("state", 1));
}

int DirectoryServiceManager::stop(const std::string &name) {
    journal_.push_back("stop");
    json record = json::parse(readFile(path(name)));
    if (record.value("state", 1) == 1)
        throw ServiceError{kErrorServiceNotActive, {}};
    // Stopping only marks the record as pending. It is query() that later brings it to 1, so a
    // caller has to poll to see the end.
    record["state"] = 3;
    writeFile(path(name), record.dump());
    return 3;
}

void DirectoryServiceManager::remove(const std::string &name) {
    journal_.push_back("delete");
    if (!exists(name))
        throw ServiceError{kErrorServiceDoesNotExist, {}};
    ::unlink(path(name).c_str());
    // The record is gone at once, but the marker makes open() report a deletion in progress for
    // that many calls.
    if (deletionPolls > 0)
        writeFile(directory_ + "/" + name + ".deleting", std::to_string(deletionPolls));
}

void DirectoryServiceManager::create(const ServiceDefinition &definition) {
    journal_.push_back("create");
    if (exists(definition.name))
        throw ServiceError{kErrorServiceExists, {}};
    json record = {{"displayName", definition.displayName}, {"command", definition.command}, {"state", 1}};
    writeFile(path(definition.name), record.dump());
}

void DirectoryServiceManager::configureRecovery(const std::string &name, const RecoveryActions &actions) {
    journal_.push_back("configure recovery");
    json record = json::parse(readFile(path(name)));
    // The record is read, extended and written back whole, so the state and command already in it
    // are kept.
    record["recovery"] = {{"resetPeriodSeconds", actions.resetPeriodSeconds},
                          {"restartDelaysMs", actions.restartDelaysMs}};
    writeFile(path(name), record.dump());
}

void DirectoryServiceManager::start(const std::string &name) {
    journal_.push_back("start");
    json record = json::parse(readFile(path(name)));
    if (record.value("state", 1) == 4)
        throw ServiceError{kErrorServiceAlreadyRunning, {}};
    // Any value other than "runs" and "stops" leaves the state at 2. Nothing here moves it on from
    // there, so to a caller the service keeps starting without end.
    record["state"] = startBehaviour == "runs" ? 4 : startBehaviour == "stops" ? 1 : 2;
    writeFile(path(name), record.dump());
}

void DirectoryServiceManager::seed(const std::string &name, const std::string &jsonRecord) {
    // The text is stored as given and no journal entry is made, so setting up a case does not show
    // among the recorded calls.
    writeFile(path(name), jsonRecord);
}

std::string DirectoryServiceManager::record(const std::string &name) const { return readFile(path(name)); }

bool DirectoryServiceManager::exists(const std::string &name) const { return ::access(path(name).c_str(), F_OK) == 0; }

// Returns 0 when the connection ended without a reply and 5 when reply bytes came. 3 means the
// account could not be changed, 4 that connecting failed, and -1 that the child was ended by a
// signal. The account change is permanent for a process, hence the child.
int requestAsNobody(std::uint16_t port) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        // Only system calls between fork and exit.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            ::_exit(4);
        // The array's size includes the closing NUL, which is not part of the request, so one is
        // taken off when sending.
        static const char request[] = "GET /logs HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        [[maybe_unused]] ssize_t sent = ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        char buffer[64];
        ::_exit(::recv(fd, buffer, sizeof buffer, 0) <= 0 ? 0 : 5);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace orbelith::helper::test

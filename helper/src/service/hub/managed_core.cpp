/*
 * Runs at most one core process, held in slot_ with its session id, and answers ping, start and
 * stop for it. A start ends the previous core, checks the core file, spawns from the same
 * descriptor and fills the slot. A detached thread then drains the core's standard error and, once
 * that ends, watches briefly for an exit. slotMutex_ covers each use of the slot, including the
 * bounded wait of a stop, so starts, stops, the watch and shutdown take turns. Only
 * discardManagedCore reaps the core, which keeps the pid in slot_ from being reused.
 */
#include "helper/src/service/hub/managed_core.h"

#include "helper/src/identity.h"
#include "helper/src/service/hub/core_stderr.h"
#include "helper/src/service/platform/placement.h"
#include "helper/src/service/platform/sha256.h"
#include "helper/src/service/platform/spawn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace orbelith::helper {

namespace {

using namespace std::chrono_literals;
// Bounds both the wait after a kill and the watch after standard error ends. A stop holds
// slotMutex_ for that long, so a larger value also delays other starts and stops.
constexpr auto kExitWait = 1500ms;
constexpr auto kPollInterval = 20ms;

// An empty tail counts as hexadecimal, so callers check the length as well.
bool isLowerHex(const std::string &text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

struct Exited {
    siginfo_t info;
};
struct NotExited {};
using ExitPoll = std::variant<Exited, NotExited, HelperFailure>;

// Looks at the process without reaping it, so that its id (and group id)
// cannot be reused until the group has been ended.
ExitPoll pollExit(pid_t pid) {
    // With WNOHANG, waitid also returns 0 when the child is still running; si_pid then stays 0,
    // which tells the two cases apart.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return osFailure(errno);
    if (info.si_pid == 0)
        return NotExited{};
    return Exited{info};
}

// Polls at least once, then every 20 ms until the deadline. NotExited as the result means the time
// ran out; a poll failure is returned at once.
ExitPoll waitForExit(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    while (true) {
        ExitPoll poll = pollExit(pid);
        if (!std::holds_alternative<NotExited>(poll) || std::chrono::steady_clock::now() >= deadline)
            return poll;
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string exitStatusText(const siginfo_t &info) {
    // si_status holds the exit code here but the signal number otherwise: a killed core gives
    // "signal: 9 (SIGKILL)". A number without a known abbreviation is printed alone.
    if (info.si_code == CLD_EXITED)
        return "exit code: " + std::to_string(info.si_status);
    const char *abbrev = ::sigabbrev_np(info.si_status);
    return "signal: " + std::to_string(info.si_status) + (abbrev ? std::string(" (SIG") + abbrev + ")" : "");
}

// Owns the descriptor and closes it on each way out of the scope. Copying is disabled because a
// second close could hit a descriptor that has since been given the same number.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

bool isCoreSessionId(const std::string &text) { return text.size() == 32 && isLowerHex(text, 0); }

bool isCoreAddress(const std::string &text) {
    const std::size_t prefix = std::strlen(kCorePipePrefix);
    return text.size() == prefix + 32 && text.compare(0, prefix, kCorePipePrefix) == 0 && isLowerHex(text, prefix);
}

bool isOwnerCoreSocketPath(const std::string &path, uid_t owner) {
    const std::size_t slash = path.rfind('/');
    // A slash at 0 would make the root the socket's directory. 108 is the size of sun_path on
    // Linux, so 107 characters and the closing NUL still fit.
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash == 0 || path.size() >= 108)
        return false;
    const std::string leaf = path.substr(slash + 1);
    const std::string leafPrefix = "VeltrinCore_";
    if (leaf.size() != leafPrefix.size() + 32 || leaf.compare(0, leafPrefix.size(), leafPrefix) != 0 ||
        !isLowerHex(leaf, leafPrefix.size()))
        return false;
    const std::string directory = path.substr(0, slash);
    // Dot segments are refused as text because they would change what lstat looks at: for
    // "/run/x/." it would follow a link at x instead of reporting the link.
    if (directory.find("//") != std::string::npos || directory.find("/./") != std::string::npos ||
        directory.find("/../") != std::string::npos || directory.ends_with("/.") || directory.ends_with("/.."))
        return false;
    struct stat st {};
    // lstat describes a link itself, so a linked directory fails S_ISDIR. The mask 077 admits mode
    // 0700 and refuses 0750.
    return ::lstat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner && (st.st_mode & 077) == 0;
}

// The constructor is private, which rules out make_shared. Shared ownership is required, since
// startCoreTask calls shared_from_this.
std::shared_ptr<CoreHost> CoreHost::create(CoreHostConfig config) {
    return std::shared_ptr<CoreHost>(new CoreHost(std::move(config)));
}

std::string CoreHost::helperExecutable() const {
    return config_.helperExecutable.empty() ? currentExecutablePath() : config_.helperExecutable;
}

std::string CoreHost::coreExecutablePath() const {
    const std::string helper = helperExecutable();
    const auto slash = helper.rfind('/');
    if (slash == std::string::npos)
        throw HelperFailure("helper executable has no parent directory");
    // The core is the helper's sibling: "/opt/a/helper" gives "/opt/a/VeltrinCore".
    return helper.substr(0, slash + 1) + kCoreExecutableName;
}

std::optional<pid_t> CoreHost::managedPid() {
    std::lock_guard lock(slotMutex_);
    if (!slot_)
        return std::nullopt;
    return slot_->pid;
}

// Compares the caller's digest with the configured one and then only tests that the core file
// opens; the file itself is hashed in startCoreTask.
HttpReply CoreHost::verifyCoreForPing(const std::string &coreSha256) {
    if (coreSha256 != config_.expectedCoreSha256) {
        ring_.push("Helper ping rejected a Core SHA256 mismatch");
        HttpReply reply = errorReply(409, "coreSha256Mismatch", "Core SHA256 mismatch");
        // errorReply does not set the protocol header, unlike pingTextReply, so it is added here
        // to have it on each ping answer.
        reply.headers.emplace_back(kProtocolHeader, kProtocolVersion);
        return reply;
    }
    try {
        const std::string core = coreExecutablePath();
        const int fd = ::open(core.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            throw osFailure(errno);
        ::close(fd);
        return pingTextReply(200, lossyUtf8(helperExecutable()));
    } catch (const HelperFailure &failure) {
        ring_.push(std::string("Helper ping failed: ") + failure.what());
        return pingTextReply(409, failure.what());
    }
}

HttpReply CoreHost::startCoreTask(const std::string &address, const std::string &sessionId) {
    if (!isCoreAddress(address) && !(config_.ownerUid && isOwnerCoreSocketPath(address, *config_.ownerUid)))
        return errorReply(400, "invalidRequest", "invalid Core address");
    if (!isCoreSessionId(sessionId))
        return errorReply(400, "invalidRequest", "invalid Core session ID");

    std::lock_guard lock(slotMutex_);
    // Read under the lock so that it pairs with shutdownHook: a start either sees the flag or has
    // filled the slot before the hook gets the lock and stops that core.
    if (stopping_.load())
        return errorReply(503, "helperStopping", "the Helper is shutting down");
    // A running core is replaced even when the session id is the same. If it cannot be stopped,
    // the slot stays filled and no second core is started.
    if (auto failure = stopManagedCore()) {
        ring_.push(std::string("Helper could not release the managed Core: ") + failure->what());
        return errorReply(500, "coreStopFailed", failure->what());
    }

    std::string corePath;
    std::string coreDirectory;
    int fd = -1;
    try {
        corePath = coreExecutablePath();
        coreDirectory = corePath.substr(0, corePath.rfind('/'));
        if (coreDirectory.empty())
            coreDirectory = "/";
        // Not through a link: its target may lie anywhere, and the checks
        // below look at the folders of the path.
        fd = ::open(corePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            throw osFailure(errno);
    } catch (const HelperFailure &failure) {
        return errorReply(409, "coreVerificationFailed", failure.what());
    }
    // Takes over the descriptor before the checks, so each return or throw from here on closes it.
    FileHandle core(fd);
    try {
        // Hashing and starting through one descriptor does not stop writes
        // into the same file in between: only root may be able to write it
        // (and the helper, which could be replaced as well).
        if (const auto offender = untrustedPlacement(core.get(), corePath))
            throw HelperFailure(untrustedPlacementMessage(*offender));
        requireTrustedPlacement(helperExecutable());
        if (sha256OfFile(core.get()) != config_.expectedCoreSha256)
            throw HelperFailure("Core executable SHA256 mismatch");
    } catch (const HelperFailure &failure) {
        return errorReply(409, "coreVerificationFailed", chainText(failure));
    }

    // The file was hashed through this descriptor, and the core is started
    // from it: replacing the file on disk cannot slip another program in.
    const auto spawned = spawnConfinedCore(SpawnRequest{core.get(), corePath, address, coreDirectory});
    if (const auto *failure = std::get_if<SpawnFailure>(&spawned)) {
        const std::string text = osErrorText(failure->osError);
        if (failure->confinement) {
            ring_.push("Helper could not confine the Core: " + text);
            return errorReply(500, "internalError", "Core confinement failed: " + text);
        }
        ring_.push(text);
        return errorReply(500, "processLaunchFailed", text, failure->osError);
    }
    const SpawnResult child = std::get<SpawnResult>(spawned);
    try {
        // The thread is detached, so it holds a shared pointer to keep the host and its ring
        // alive. It may reach exitWatch before slot_ is filled below, but waits there for
        // slotMutex_, which this call still holds.
        std::thread([host = shared_from_this(), fd = child.stderrRead, sessionId] {
            pumpCoreStderr(fd, host->ring_);
            host->exitWatch(sessionId);
        }).detach();
    } catch (...) {
        ::close(child.stderrRead);
        // No thread took over the child, so the slot is filled just to let discardManagedCore kill
        // and reap it before the exception goes on.
        slot_ = ManagedCore{child.pid, sessionId};
        discardManagedCore();
        throw;
    }
    slot_ = ManagedCore{child.pid, sessionId};
    Json body = Json::object();
    body["sessionId"] = sessionId;
    body["pid"] = static_cast<std::uint32_t>(child.pid);
    return jsonReply(200, body);
}

HttpReply CoreHost::stopCoreTask(const std::string &sessionId) {
    if (!isCoreSessionId(sessionId))
        return errorReply(400, "invalidRequest", "invalid Core session ID");
    std::lock_guard lock(slotMutex_);
    Json body = Json::object();
    body["sessionId"] = sessionId;
    // Having nothing to stop is answered with 200, so repeating a successful stop is no error. A
    // different session id gets 409 and leaves the running core alone.
    if (!slot_) {
        body["stopped"] = false;
        body["reason"] = "notRunning";
        return jsonReply(200, body);
    }
    if (slot_->sessionId != sessionId) {
        body["stopped"] = false;
        body["reason"] = "sessionMismatch";
        return jsonReply(409, body);
    }
    if (auto failure = stopManagedCore()) {
        ring_.push(std::string("Helper could not stop the managed Core: ") + failure->what());
        return errorReply(500, "coreStopFailed", failure->what());
    }
    body["stopped"] = true;
    return jsonReply(200, body);
}

void CoreHost::shutdownHook() {
    // Set before waiting for the lock, so that a start queued ahead of this call already sees it
    // and gives up.
    stopping_.exchange(true);
    std::lock_guard lock(slotMutex_);
    if (auto failure = stopManagedCore())
        ring_.push(std::string("Helper could not stop the managed Core on shutdown: ") + failure->what());
}

// Kills the group, or the core alone if the group cannot be signalled, then waits up to kExitWait.
// On a poll failure or timeout the slot stays filled, so a later stop can try again.
std::optional<HelperFailure> CoreHost::stopManagedCore() {
    if (!slot_)
        return std::nullopt;
    // The whole group: processes the core started go with it.
    if (::kill(-slot_->pid, SIGKILL) != 0)
        ::kill(slot_->pid, SIGKILL);
    ExitPoll poll = waitForExit(slot_->pid);
    if (auto *failure = std::get_if<HelperFailure>(&poll))
        return *failure;
    if (std::holds_alternative<NotExited>(poll))
        return HelperFailure("Core did not exit after termination");
    // The exit has been seen by now, so the waitpid in there returns without a long wait under the
    // lock.
    discardManagedCore();
    return std::nullopt;
}

void CoreHost::discardManagedCore() {
    if (!slot_)
        return;
    // The pid is copied because resetting the slot destroys it.
    const pid_t pid = slot_->pid;
    slot_.reset();
    // The core is not reaped yet, so its group id still names its group.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    forgetCorePid(pid);
}

// Called once the core's standard error has ended, which usually means it is exiting. The lock is
// released between polls so that a start or stop can come in.
void CoreHost::exitWatch(const std::string &sessionId) {
    const auto deadline = std::chrono::steady_clock::now() + kExitWait;
    while (true) {
        {
            std::lock_guard lock(slotMutex_);
            // An empty slot or another session means a stop or start has already dealt with this
            // core; going on would touch its successor.
            if (!slot_ || slot_->sessionId != sessionId)
                return;
            ExitPoll poll = pollExit(slot_->pid);
            if (std::holds_alternative<HelperFailure>(poll))
                return;
            if (const auto *exited = std::get_if<Exited>(&poll)) {
                ring_.push("Core exited on its own: " + exitStatusText(exited->info));
                discardManagedCore();
                return;
            }
        }
        // A core that closed its standard error but keeps running stays in the slot, for a later
        // start, stop or shutdown to end.
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(kPollInterval);
    }
}

} // namespace orbelith::helper

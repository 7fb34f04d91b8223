#pragma once

// The blocking work behind ping, start and stop: the one managed-core slot,
// the verification of the core file against the digest built into the
// helper, the confined launch, the bounded stop and the shutdown hook.
#include "helper/src/failure.h"
#include "helper/src/service/hub/log_ring.h"
#include "helper/src/service/hub/reply.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>

namespace orbelith::helper {

inline constexpr const char *kCoreExecutableName = "VeltrinCore";
inline constexpr const char *kCorePipePrefix = "\\\\.\\pipe\\VeltrinCore_";

struct CoreHostConfig {
    // The helper executable whose directory holds the core and whose path
    // the ping answers; empty: the running executable (read at each use).
    std::string helperExecutable;
    // 64 lowercase hexadecimal digits: the one core build accepted.
    std::string expectedCoreSha256;
    // The owner's uid: a core address may then also be the absolute path of
    // a pipe socket in a private directory of the owner.
    std::optional<uid_t> ownerUid;
};

bool isCoreSessionId(const std::string &text);
bool isCoreAddress(const std::string &text);
// An absolute socket path "<dir>/VeltrinCore_<32 lowercase hex>" whose
// directory is a real directory (no link) of `owner` that nobody else may
// enter. The application sends such a path so that the core, running as
// root with the helper's environment, finds the owner's pipe.
bool isOwnerCoreSocketPath(const std::string &path, uid_t owner);
// The environment variable that tells the core whose directory its pipe
// socket lies in.
inline constexpr const char *kPipeOwnerEnv = "ORBELITH_PIPE_OWNER_UID";

class CoreHost : public std::enable_shared_from_this<CoreHost> {
public:
    static std::shared_ptr<CoreHost> create(CoreHostConfig config);

    HttpReply verifyCoreForPing(const std::string &coreSha256);
    HttpReply startCoreTask(const std::string &address, const std::string &sessionId);
    HttpReply stopCoreTask(const std::string &sessionId);
    // Sets the stopping flag (later starts answer 503) and stops the core.
    void shutdownHook();

    LogRing &ring() { return ring_; }
    // The managed core's process id, if any (for tests and diagnostics).
    std::optional<pid_t> managedPid();

private:
    explicit CoreHost(CoreHostConfig config) : config_(std::move(config)) {}

    struct ManagedCore {
        pid_t pid;
        std::string sessionId;
    };

    std::string helperExecutable() const;
    std::string coreExecutablePath() const;
    // Slot lock held. Empty on success (the slot is then empty).
    std::optional<HelperFailure> stopManagedCore();
    // Slot lock held: ends the core's process group and reaps the core.
    void discardManagedCore();
    void exitWatch(const std::string &sessionId);

    CoreHostConfig config_;
    LogRing ring_;
    std::mutex slotMutex_;
    std::optional<ManagedCore> slot_;
    std::atomic<bool> stopping_{false};
};

} // namespace orbelith::helper

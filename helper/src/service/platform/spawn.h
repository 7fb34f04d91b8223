#pragma once

// Starting the core confined: launched from the already opened, verified
// file (fexecve), in a process group of its own, with PR_SET_PDEATHSIG so
// that it dies with the helper. The death signal follows the *thread* that
// forked, so every core is forked by one spawner thread that lives as long
// as the process.
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

namespace orbelith::helper {

struct SpawnRequest {
    int executableFd = -1; // the opened, verified core file
    std::string program;   // argv[0]: the core path
    std::string argument;  // the one argument
    std::string workingDirectory;
};

struct SpawnResult {
    pid_t pid = -1;
    int stderrRead = -1; // read end of the core's standard error pipe
};

// Why a spawn failed: the launch itself (`confinement` false) or setting up
// the confinement before the launch (`confinement` true).
struct SpawnFailure {
    int osError = 0;
    bool confinement = false;
};

// Forks and starts the core on the spawner thread. Returns the result, or
// the failure; a child that failed has been reaped.
std::variant<SpawnResult, SpawnFailure> spawnConfinedCore(const SpawnRequest &request);

// Cores are reaped by their owners, never by the orphan reaper. The lock is
// held across a fork and across the reaper's peek-and-reap.
std::mutex &corePidsMutex();
void forgetCorePid(pid_t pid);
bool isCorePid(pid_t pid); // corePidsMutex held by the caller

// Reaps exited children that are not cores (descendants of a core that the
// helper, as child subreaper, adopted).
void reapOrphans();

} // namespace orbelith::helper

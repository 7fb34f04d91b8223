/*
 * Starts core processes and reaps stray children. A request is queued to one permanent thread,
 * which forks; the child confines itself and executes the core, and a close-on-exec status pipe
 * tells the parent whether that worked. The set of core pids, guarded by corePidsMutex(),
 * separates cores, which their owner waits for, from adopted orphans, which reapOrphans collects.
 */
#include "helper/src/service/platform/spawn.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <future>
#include <set>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace orbelith::helper {

namespace {

std::set<pid_t> &corePids() {
    static std::set<pid_t> pids;
    return pids;
}

// One thread for the life of the process runs every fork.
class SpawnerThread {
public:
    // The parent-death signal armed in the child fires when the forking thread ends, even if the
    // process lives on, so forks must come from a thread that never exits.
    static SpawnerThread &instance() {
        static SpawnerThread *spawner = new SpawnerThread; // never destroyed: cores outlive statics
        return *spawner;
    }

    // Blocks until the job has run and passes on its result or exception. The queue only refers to
    // the task on this stack, so the wait is essential. A call from the spawner thread itself
    // would wait for ever.
    template <class F> auto run(F f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto future = task.get_future();
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back([&task] { task(); });
        }
        cv_.notify_one();
        return future.get();
    }

private:
    SpawnerThread() {
        std::thread([this] {
            while (true) {
                std::function<void()> job;
                {
                    std::unique_lock lock(mutex_);
                    cv_.wait(lock, [this] { return !queue_.empty(); });
                    job = std::move(queue_.front());
                    queue_.pop_front();
                }
                job();
            }
        }).detach();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};

struct ChildReport {
    int stage; // 1: confinement, 2: launch
    int error;
};

[[noreturn]] void childFail(int statusFd, int stage) {
    const ChildReport report{stage, errno};
    [[maybe_unused]] ssize_t w = ::write(statusFd, &report, sizeof report);
    ::_exit(127);
}

std::variant<SpawnResult, SpawnFailure> spawnOnThisThread(const SpawnRequest &request) {
    int errPipe[2];
    int statusPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0)
        return SpawnFailure{errno, false};
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        const int err = errno;
        ::close(errPipe[0]);
        ::close(errPipe[1]);
        return SpawnFailure{err, false};
    }
    // Copied before the fork: argv needs writable strings, and the child may not allocate.
    std::string program = request.program;
    std::string argument = request.argument;
    char *argv[] = {program.data(), argument.data(), nullptr};
    const pid_t parent = ::getpid();

    pid_t pid;
    {
        // Held across fork and insert, so reapOrphans cannot meet a child that died at once before
        // its pid is registered.
        std::lock_guard lock(corePidsMutex());
        pid = ::fork();
        if (pid == 0) {
            // Child: only async-signal-safe calls from here on.
            sigset_t none;
            // Blocked and ignored signals survive exec, so the core would otherwise inherit the
            // helper's settings.
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction dfl {};
            dfl.sa_handler = SIG_DFL;
            ::sigaction(SIGPIPE, &dfl, nullptr);
            if (::setpgid(0, 0) != 0)
                childFail(statusPipe[1], 1);
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
                childFail(statusPipe[1], 1);
            if (::getppid() != parent) { // the helper died before the death signal was armed
                errno = ESRCH;
                childFail(statusPipe[1], 1);
            }
            if (::chdir(request.workingDirectory.c_str()) != 0)
                childFail(statusPipe[1], 2);
            if (::dup2(errPipe[1], STDERR_FILENO) < 0)
                childFail(statusPipe[1], 2);
            // Nothing else of the helper (sockets, files) reaches the core.
            ::syscall(SYS_close_range, 3U, ~0U, 4U /* CLOSE_RANGE_CLOEXEC */);
            ::fexecve(request.executableFd, argv, environ);
            childFail(statusPipe[1], 2);
        }
        if (pid > 0)
            corePids().insert(pid);
    }
    // Saved before the closes can change errno. The parent's write ends must be closed, or the
    // status read below would never see end of file.
    const int forkError = errno;
    ::close(errPipe[1]);
    ::close(statusPipe[1]);
    if (pid < 0) {
        ::close(errPipe[0]);
        ::close(statusPipe[0]);
        return SpawnFailure{forkError, false};
    }
    ::setpgid(pid, pid); // also from this side, so the group exists whoever runs first

    ChildReport report{};
    ssize_t n;
    do {
        n = ::read(statusPipe[0], &report, sizeof report);
    } while (n < 0 && errno == EINTR);
    ::close(statusPipe[0]);
    // A successful exec closes the child's write end unused, so the read gives 0 bytes; a full
    // report means a failed step.
    if (n == sizeof report) {
        // The child failed before or at the launch and has exited.
        ::close(errPipe[0]);
        ::waitpid(pid, nullptr, 0);
        // Forgotten only after waitpid; in the other order reapOrphans could take the exit status
        // first.
        forgetCorePid(pid);
        return SpawnFailure{report.error, report.stage == 1};
    }
    return SpawnResult{pid, errPipe[0]};
}

} // namespace

std::mutex &corePidsMutex() {
    static std::mutex mutex;
    return mutex;
}

void forgetCorePid(pid_t pid) {
    std::lock_guard lock(corePidsMutex());
    corePids().erase(pid);
}

// Takes no lock: the caller must already hold corePidsMutex(), as reapOrphans does.
bool isCorePid(pid_t pid) { return corePids().count(pid) != 0; }

std::variant<SpawnResult, SpawnFailure> spawnConfinedCore(const SpawnRequest &request) {
    return SpawnerThread::instance().run([&request] { return spawnOnThisThread(request); });
}

void reapOrphans() {
    std::lock_guard lock(corePidsMutex());
    while (true) {
        siginfo_t info{};
        // WNOWAIT only peeks, leaving the zombie in place until the set shows whose it is.
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return;
        if (isCorePid(info.si_pid))
            return; // its owner reaps it
        ::waitpid(info.si_pid, nullptr, WNOHANG);
    }
}

} // namespace orbelith::helper

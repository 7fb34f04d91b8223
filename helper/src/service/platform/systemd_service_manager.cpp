/*
 * Installs, controls and removes a service under systemd by writing its unit file and a recovery
 * drop-in into one directory and leaving the rest to systemctl. Each systemctl call goes through
 * one private helper, which puts the program path in front and hands the list to the injected
 * runner; a non-zero exit becomes a ServiceError unless the caller tolerates it. Writing or
 * deleting the files is followed by a daemon-reload, because systemd works from the definitions it
 * has already loaded. The manager caches no service state and asks again on every query.
 */
#include "helper/src/service/platform/systemd_service_manager.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace orbelith::helper {

namespace {

constexpr std::size_t kMaxCommandOutput = 64 * 1024;

// Readers see either the old file or the complete new one: the text goes to a temporary file
// beside the target, and rename, atomic within one filesystem, puts it in place. An existing
// target is replaced.
void writeFileAtomically(const std::string &path, const std::string &text) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        throw ServiceError{errno, {}};
    // mkostemp creates the file with mode 0600, hence the fchmod. A short write counts as failure,
    // and fsync comes before the rename so that the final name does not point at unwritten data.
    const bool ok = ::fchmod(fd, 0644) == 0 &&
                    ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    // The close and unlink below may overwrite errno, so the cause is saved first.
    int err = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        if (ok)
            err = errno;
        ::unlink(temp.c_str());
        throw ServiceError{err, {}};
    }
}

} // namespace

CommandResult ProcessCommandRunner::run(const std::vector<std::string> &argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw ServiceError{errno, {}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv.at(0).c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawn returns the error number instead of setting errno.
    if (rc != 0) {
        ::close(out[0]);
        throw ServiceError{rc, {}};
    }
    CommandResult result;
    char buffer[4096];
    // End of file arrives once no process holds the write end, which is why the parent closed its
    // own copy above.
    while (true) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Output past the bound is read and dropped: leaving the loop early would close the pipe
        // and could kill a child still writing with SIGPIPE. The size is tested before appending,
        // so the result may exceed the bound by less than one buffer.
        if (result.output.size() < kMaxCommandOutput)
            result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is mapped as shells do: SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// The first pass decides whether the argument may stand bare, the second writes it. 50% becomes
// 50%% without quotes, while a b$ becomes "a b$$" with them. An empty argument is quoted, or it
// would vanish from the command line.
std::string systemdQuote(const std::string &argument) {
    bool plain = !argument.empty();
    for (unsigned char c : argument) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                          c == '_' || c == '.' || c == ',' || c == ':' || c == '@' || c == '+' || c == '=' ||
                          c == '-' || c == '%' || c == '$' || c >= 0x80;
        if (!safe)
            plain = false;
    }
    std::string out;
    if (!plain)
        out += '"';
    for (unsigned char c : argument) {
        if (c == '%')
            out += "%%";
        else if (c == '$')
            out += "$$";
        else if (!plain && (c == '"' || c == '\\'))
            out += std::string("\\") + static_cast<char>(c);
        else if (c < 0x20 || c == 0x7F) {
            // A raw newline would end the ExecStart line; 0x0A has the halves 0 and 10 and is
            // written as \x0a.
            static const char hex[] = "0123456789abcdef";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += static_cast<char>(c);
    }
    if (!plain)
        out += '"';
    return out;
}

std::string systemdUnitText(const ServiceDefinition &definition) {
    std::string exec;
    for (const auto &arg : definition.command) {
        if (!exec.empty())
            exec += ' ';
        exec += systemdQuote(arg);
    }
    return "[Unit]\n"
           "Description=" +
           definition.displayName +
           "\n"
           "After=network.target\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "ExecStart=" +
           exec +
           "\n"
           "KillMode=mixed\n"
           "TimeoutStopSec=10\n"
           // /run/<name> holds the port file. systemd removes it whenever the
           // service ends, also when the helper was killed and could not:
           // a port file left behind would name a port anyone may take.
           "RuntimeDirectory=" +
           definition.name +
           "\n"
           "RuntimeDirectoryMode=0755\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

// Only the first delay sets RestartSec; the number of entries sets the start limit. Delays of 1000
// and 5000 give RestartSec=1000ms and StartLimitBurst=3, an empty list gives Restart=no.
std::string systemdRecoveryText(const RecoveryActions &actions) {
    const unsigned delayMs = actions.restartDelaysMs.empty() ? 0 : actions.restartDelaysMs.front();
    // The first start counts toward the limit as well.
    return "[Unit]\n"
           "StartLimitIntervalSec=" +
           std::to_string(actions.resetPeriodSeconds) +
           "\n"
           "StartLimitBurst=" +
           std::to_string(actions.restartDelaysMs.size() + 1) +
           "\n"
           "\n"
           "[Service]\n"
           "Restart=" +
           std::string(actions.restartDelaysMs.empty() ? "no" : "on-failure") +
           "\n"
           "RestartSec=" +
           std::to_string(delayMs) + "ms\n";
}

SystemdServiceManager::SystemdServiceManager(CommandRunner &runner, std::string unitDirectory)
    : runner_(runner), unitDirectory_(std::move(unitDirectory)) {}

std::string SystemdServiceManager::unitPath(const std::string &name) const {
    return unitDirectory_ + "/" + name + ".service";
}

std::string SystemdServiceManager::dropInDirectory(const std::string &name) const {
    return unitDirectory_ + "/" + name + ".service.d";
}

CommandResult SystemdServiceManager::systemctl(std::vector<std::string> arguments, bool mustSucceed) {
    arguments.insert(arguments.begin(), kSystemctl);
    CommandResult result = runner_.run(arguments);
    if (mustSucceed && result.exitCode != 0)
        throw ServiceError{EIO, "systemctl " + arguments.at(1) + " exited with status " +
                                    std::to_string(result.exitCode) + " (os error " + std::to_string(EIO) + ")"};
    return result;
}

void SystemdServiceManager::connect(bool) {
    // Only root may change the system's units.
    if (::geteuid() != 0)
        throw ServiceError{EACCES, {}};
}

void SystemdServiceManager::open(const std::string &name) {
    struct stat st {};
    if (::stat(unitPath(name).c_str(), &st) != 0)
        throw ServiceError{errno == ENOENT ? kErrorServiceDoesNotExist : errno, {}};
}

ServiceState SystemdServiceManager::query(const std::string &name) {
    // systemctl show reports an unknown unit as inactive, so a missing service has to be caught
    // here before it passes for Stopped.
    open(name);
    std::string state = systemctl({"show", "--property=ActiveState", "--value", name + ".service"}).output;
    while (!state.empty() && (state.back() == '\n' || state.back() == ' '))
        state.pop_back();
    if (state == "active" || state == "reloading")
        return ServiceState::Running;
    if (state == "activating")
        return ServiceState::StartPending;
    if (state == "deactivating")
        return ServiceState::StopPending;
    return ServiceState::Stopped; // inactive, failed
}

int SystemdServiceManager::stop(const std::string &name) {
    if (query(name) == ServiceState::Stopped)
        throw ServiceError{kErrorServiceNotActive, {}};
    systemctl({"stop", "--no-block", name + ".service"});
    // With --no-block the stop is merely queued, so the state returned may still be running or
    // stopping.
    return static_cast<int>(query(name));
}

void SystemdServiceManager::remove(const std::string &name) {
    open(name);
    systemctl({"disable", name + ".service"}, false);
    const std::string dropIn = dropInDirectory(name);
    ::unlink((dropIn + "/recovery.conf").c_str());
    ::rmdir(dropIn.c_str());
    if (::unlink(unitPath(name).c_str()) != 0)
        throw ServiceError{errno == ENOENT ? kErrorServiceDoesNotExist : errno, {}};
    systemctl({"daemon-reload"});
    // There may be no remembered failure to clear, so the exit status is ignored.
    systemctl({"reset-failed", name + ".service"}, false);
}

void SystemdServiceManager::create(const ServiceDefinition &definition) {
    struct stat st {};
    if (::stat(unitPath(definition.name).c_str(), &st) == 0)
        throw ServiceError{kErrorServiceExists, {}};
    writeFileAtomically(unitPath(definition.name), systemdUnitText(definition));
    systemctl({"daemon-reload"});
    // Enabling links the unit into its target for the next boot but does not start it.
    systemctl({"enable", definition.name + ".service"});
}

void SystemdServiceManager::configureRecovery(const std::string &name, const RecoveryActions &actions) {
    const std::string dir = dropInDirectory(name);
    // An existing directory is fine: configuring again replaces recovery.conf.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw ServiceError{errno, {}};
    writeFileAtomically(dir + "/recovery.conf", systemdRecoveryText(actions));
    systemctl({"daemon-reload"});
}

void SystemdServiceManager::start(const std::string &name) {
    open(name);
    // Returns once the job is queued; success here does not mean that the service is up.
    systemctl({"start", "--no-block", name + ".service"});
}

} // namespace orbelith::helper

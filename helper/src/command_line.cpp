/*
 * Turns the helper's argument list into one of three commands and carries it out, reaching the
 * service manager, the clock and the placement checks through the InstallEnvironment it is given.
 * The arguments are parsed before anything is touched. Installing and uninstalling both connect
 * the manager and then share removeHelperService, so an install first clears a service of the same
 * name. Manager errors that are not tolerated become a HelperFailure with a line naming the step,
 * and runHelperCommandLine prints that chain and gives 1.
 */
#include "helper/src/command_line.h"

#include "helper/src/identity.h"
#include "helper/src/service/hub/managed_core.h"

#include <chrono>

namespace orbelith::helper {

namespace {

using namespace std::chrono_literals;
// Each wait takes its own start time, so stopping, deletion and startup can each use the full 10
// seconds; an install that replaces a running service may take about 30.
constexpr auto kServiceWait = 10s;
constexpr auto kServicePoll = 100ms;

HelperFailure serviceFailure(const ServiceError &error) { return apiFailure(error.code, error.text); }

} // namespace

// One leading "+" is skipped, so "+42" gives 42, while "" and "+" fail because no digit is left.
// `pid` is written only on success.
bool parseProcessId(const std::string &text, std::uint32_t &pid) {
    std::size_t i = (!text.empty() && text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checking after every digit keeps the 64-bit value from wrapping however long the text
        // is: 4294967296 still passes as 429496729, then goes one past the limit with its last
        // digit and is refused.
        if (value > 0xFFFFFFFFull)
            return false;
    }
    if (value == 0)
        return false;
    pid = static_cast<std::uint32_t>(value);
    return true;
}

HelperCommand parseHelperArguments(const std::vector<std::string> &args) {
    if (args.empty())
        throw HelperFailure("the helper service was registered without an owner; reinstall it");
    if (args.size() == 2 && args[0] == "--owner-sid") {
        if (!isValidUtf8(args[1]) || !isOwnerSid(args[1]))
            throw HelperFailure("--owner-sid is not a SID");
        return ServiceModeCommand{args[1]};
    }
    if (args.size() == 1 && args[0] == "uninstall")
        return UninstallCommand{};
    if (args.size() == 3 && args[0] == "install" && args[1] == "--owner-pid") {
        std::uint32_t pid = 0;
        if (!isValidUtf8(args[2]) || !parseProcessId(args[2], pid))
            throw HelperFailure("--owner-pid is not a process ID");
        return InstallCommand{pid};
    }
    // Reached only when the exact install form above did not match, so a missing, extra or
    // misspelt option gets this usage text instead of "unknown helper command".
    if (args[0] == "install")
        throw HelperFailure("install takes exactly --owner-pid <pid>");
    throw HelperFailure("unknown helper command: " + lossyUtf8(args[0]));
}

// Backslashes are counted and held back until the next character shows whether a quote follows,
// since only there do they need doubling. In `a\"b` the one held backslash becomes three before
// the quote; those inside `C:\My Dir` are written as they stand.
std::string windowsQuotedArgument(const std::string &argument) {
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Without the doubling, the last backslash of `C:\My Dir\` would escape the closing quote, and
    // the argument would run on into the next one.
    out.append(backslashes * 2, '\\'); // before the closing quote
    out += '"';
    return out;
}

std::string windowsServiceBinaryPath(const std::string &executable, const std::string &ownerSid) {
    return windowsQuotedArgument(executable) + " " + windowsQuotedArgument("--owner-sid") + " " +
           windowsQuotedArgument(ownerSid);
}

// Opening the name is the probe: success and "marked for delete" both mean the service still
// exists, and only "does not exist" ends the wait well. The time is checked after the probe, so at
// least one probe is made.
void waitForServiceDeletion(InstallEnvironment &env) {
    const auto started = env.clock.now();
    while (true) {
        try {
            env.manager.open(env.serviceName); // it still exists
        } catch (const ServiceError &error) {
            if (error.code == kErrorServiceDoesNotExist)
                return;
            if (error.code != kErrorServiceMarkedForDelete)
                throw serviceFailure(error).context("check helper service deletion");
        }
        if (env.clock.now() - started >= kServiceWait)
            throw HelperFailure("timed out waiting for helper service deletion");
        env.clock.sleep(kServicePoll);
    }
}

void removeHelperService(InstallEnvironment &env) {
    ServiceManager &manager = env.manager;
    const std::string &name = env.serviceName;
    bool markedForDeletion = false;
    try {
        manager.open(name);
    } catch (const ServiceError &error) {
        if (error.code == kErrorServiceDoesNotExist)
            return;
        if (error.code != kErrorServiceMarkedForDelete)
            throw serviceFailure(error).context("open existing helper service");
        // Deletion has already been requested, so nothing is left to stop or remove, only to wait
        // for.
        markedForDeletion = true;
    }
    if (!markedForDeletion) {
        const auto started = env.clock.now();
        while (true) {
            ServiceState state;
            try {
                state = manager.query(name);
            } catch (const ServiceError &error) {
                throw serviceFailure(error).context("query helper service before stopping");
            }
            if (state == ServiceState::Stopped)
                break;
            // Stop is not sent again while one is pending. In other states it is sent on each
            // round, because a service that cannot accept controls yet has its refusal ignored
            // below and must be asked again.
            if (state != ServiceState::StopPending) {
                bool notActive = false;
                try {
                    const int reported = manager.stop(name);
                    // This throws a HelperFailure, which the ServiceError handler below does not
                    // catch, so it leaves the function with the context given here.
                    if (reported < 1 || reported > 7)
                        throw HelperFailure("the service reported an unknown state " + std::to_string(reported))
                            .context("stop helper service");
                } catch (const ServiceError &error) {
                    if (error.code == kErrorServiceNotActive)
                        notActive = true;
                    else if (error.code != kErrorServiceCannotAcceptCtrl)
                        throw serviceFailure(error).context("stop helper service");
                }
                // The service stopped between the query and the stop request, which is the state
                // wanted here.
                if (notActive)
                    break;
            }
            if (env.clock.now() - started >= kServiceWait)
                throw HelperFailure(std::string("timed out waiting for helper service to stop from ") +
                                    serviceStateName(state));
            env.clock.sleep(kServicePoll);
        }
        try {
            manager.remove(name);
        } catch (const ServiceError &error) {
            // Either the service is already gone or its deletion is under way; the wait below
            // settles both.
            if (error.code != kErrorServiceDoesNotExist && error.code != kErrorServiceMarkedForDelete)
                throw serviceFailure(error).context("delete helper service");
        }
    }
    waitForServiceDeletion(env);
}

// The order matters: the owner's account and both placement checks come before the manager is
// used, so a refusal there leaves an existing service as it was. The old service must be gone
// before the new one is created under the same name, and success is reported only once the manager
// says Running.
void installHelper(std::uint32_t ownerPid, InstallEnvironment &env) {
    std::string ownerSid;
    try {
        ownerSid = env.accountSidOfProcess(ownerPid);
    } catch (const HelperFailure &failure) {
        throw failure.context("read the account of process " + std::to_string(ownerPid));
    }
    // Refused before anything changes: a helper or core that the owner can
    // write would let the owner run code as root.
    std::string executable;
    try {
        executable = env.executablePath();
    } catch (const HelperFailure &failure) {
        throw failure.context("resolve helper executable path");
    }
    env.checkPlacement(executable);
    // The core is expected beside the helper: the path is kept up to its last slash, so
    // `/opt/x/helper` gives `/opt/x/` plus the core's name. Without a slash, npos + 1 wraps to 0
    // and the bare name is checked.
    env.checkPlacement(executable.substr(0, executable.rfind('/') + 1) + kCoreExecutableName);
    try {
        env.manager.connect(true);
    } catch (const ServiceError &error) {
        throw serviceFailure(error).context("open Windows service manager");
    }
    removeHelperService(env);
    ServiceManager &manager = env.manager;
    const std::string &name = env.serviceName;
    auto step = [](const char *context, auto &&call) {
        try {
            call();
        } catch (const ServiceError &error) {
            throw serviceFailure(error).context(context);
        }
    };
    step("create helper service", [&] {
        manager.create(ServiceDefinition{name, name, {executable, "--owner-sid", ownerSid}});
    });
    step("configure helper service recovery", [&] {
        manager.configureRecovery(name, RecoveryActions{86400, {5000, 5000, 5000}});
    });
    step("start helper service", [&] {
        try {
            manager.start(name);
        } catch (const ServiceError &error) {
            // A service that is already running counts as started. The bare throw hands other
            // errors to the handler in `step`, which adds the context line.
            if (error.code != kErrorServiceAlreadyRunning)
                throw;
        }
    });
    const auto started = env.clock.now();
    while (true) {
        ServiceState state = ServiceState::Stopped;
        step("query helper service after starting", [&] { state = manager.query(name); });
        if (state == ServiceState::Running)
            return;
        // Stopped after a start request is taken as a failed start and ends the wait at once,
        // rather than using up the time limit.
        if (state == ServiceState::Stopped)
            throw HelperFailure("helper service stopped during startup");
        if (env.clock.now() - started >= kServiceWait)
            throw HelperFailure(std::string("timed out waiting for helper service to run from ") +
                                serviceStateName(state));
        env.clock.sleep(kServicePoll);
    }
}

// Finding no service counts as success, so the command can be repeated.
void uninstallHelper(InstallEnvironment &env) {
    try {
        env.manager.connect(false);
    } catch (const ServiceError &error) {
        throw serviceFailure(error).context("open Windows service manager");
    }
    removeHelperService(env);
}

// Only HelperFailure becomes exit code 1 here; other exceptions go on to the caller. The service
// mode's own exit code is passed back unchanged.
int runHelperCommandLine(const std::vector<std::string> &args, InstallEnvironment &env, std::ostream &err,
                         const std::function<int(const std::string &)> &serviceMode) {
    try {
        const HelperCommand command = parseHelperArguments(args);
        if (const auto *service = std::get_if<ServiceModeCommand>(&command))
            return serviceMode(service->ownerSid);
        if (const auto *install = std::get_if<InstallCommand>(&command))
            installHelper(install->ownerPid, env);
        else
            uninstallHelper(env);
        return 0;
    } catch (const HelperFailure &failure) {
        err << formatFailure(failure);
        err.flush();
        return 1;
    }
}

} // namespace orbelith::helper

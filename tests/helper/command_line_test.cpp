// The command line: its grammar and messages, the failure print-out, the
// installation and removal sequences (against the directory-backed service
// manager) and what the systemd backend writes and runs.
#include "helper/src/command_line.h"
#include "helper/src/identity.h"
#include "helper/src/service/platform/placement.h"
#include "helper/src/service/platform/systemd_service_manager.h"
#include "tests/helper/support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orbelith::helper::test {
namespace {

using nlohmann::json;

// Turns the outcome of parsing into text that can be compared: the message of the HelperFailure,
// or "(accepted)" when nothing was thrown. An argument list that is wrongly let through then shows
// up as a plain mismatch. An exception of another type is not caught here and fails the test.
std::string parseFailure(const std::vector<std::string> &args) {
    try {
        parseHelperArguments(args);
    } catch (const HelperFailure &failure) {
        return failure.what();
    }
    return "(accepted)";
}

TEST(HelperArguments, RefusedCommandsNameTheirRule) {
    const std::string noOwner = "the helper service was registered without an owner; reinstall it";
    const std::string notPid = "--owner-pid is not a process ID";
    const std::string installShape = "install takes exactly --owner-pid <pid>";
    const std::string notSid = "--owner-sid is not a SID";
    // The number of arguments is judged before their value: "install 42" gets the shape message,
    // while an empty string after --owner-pid counts as present and gets the process ID message.
    // 4294967296 is 2^32, one more than 32 bits can hold. The byte 0xFF is not valid UTF-8, so the
    // message carries U+FFFD (EF BF BD) in its place. The long SID has 17 numbers after "S-1-",
    // one more than AcceptedCommands shows to be allowed.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, noOwner},
        {{"install", "--owner-pid", "0"}, notPid},
        {{"install", "--owner-pid", "-5"}, notPid},
        {{"install", "--owner-pid", "4294967296"}, notPid},
        {{"install", "--owner-pid", "abc"}, notPid},
        {{"install", "--owner-pid", "+"}, notPid},
        {{"install", "--owner-pid", ""}, notPid},
        {{"install"}, installShape},
        {{"install", "--owner-pid"}, installShape},
        {{"install", "42"}, installShape},
        {{"install", "--owner-pid", "42", "more"}, installShape},
        {{"INSTALL", "--owner-pid", "42"}, "unknown helper command: INSTALL"},
        {{"uninstall", "now"}, "unknown helper command: uninstall"},
        {{"--owner-sid"}, "unknown helper command: --owner-sid"},
        {{"--owner-sid", "S-1-5", "x"}, "unknown helper command: --owner-sid"},
        {{"bad\xff"}, "unknown helper command: bad\xEF\xBF\xBD"},
        {{"--owner-sid", "S-1-"}, notSid},
        {{"--owner-sid", "s-1-5-18"}, notSid},
        {{"--owner-sid", "S-1-5--18"}, notSid},
        {{"--owner-sid", "S-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16-17"}, notSid},
        {{"--owner-sid", "S-1-5-x"}, notSid},
    };
    for (const auto &[args, message] : cases) {
        std::string shown;
        // Brackets keep empty arguments and argument borders visible in a failure: install,
        // --owner-pid and an empty string print as [install][--owner-pid][].
        for (const auto &a : args)
            shown += "[" + a + "]";
        EXPECT_EQ(parseFailure(args), message) << shown;
    }
}

TEST(HelperArguments, AcceptedCommands) {
    // A leading plus is accepted when digits follow it; the plus alone is among the refused cases
    // above.
    const auto install = parseHelperArguments({"install", "--owner-pid", "+42"});
    // This has to be an ASSERT, because std::get on the wrong alternative in the next line would
    // throw instead of reporting a clear failure.
    ASSERT_TRUE(std::holds_alternative<InstallCommand>(install));
    EXPECT_EQ(std::get<InstallCommand>(install).ownerPid, 42u);
    // 4294967295 is 2^32 - 1, the largest value an unsigned 32-bit owner ID can take.
    EXPECT_EQ(std::get<InstallCommand>(parseHelperArguments({"install", "--owner-pid", "4294967295"})).ownerPid,
              4294967295u);
    EXPECT_TRUE(std::holds_alternative<UninstallCommand>(parseHelperArguments({"uninstall"})));
    // Sixteen numbers follow "S-1-", the longest form accepted; the refused cases hold the same
    // text with one number more.
    const std::string sid16 = "S-1-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16";
    EXPECT_EQ(std::get<ServiceModeCommand>(parseHelperArguments({"--owner-sid", sid16})).ownerSid, sid16);
    EXPECT_TRUE(std::holds_alternative<ServiceModeCommand>(parseHelperArguments({"--owner-sid", "S-1-22-1-0"})));
}

TEST(HelperFailureText, PrintsTheChain) {
    EXPECT_EQ(formatFailure(HelperFailure("alone")), "Error: alone\n");
    // context() puts its text in front of the chain, so the last context added becomes the
    // headline. A single cause is indented by four spaces and gets no number.
    EXPECT_EQ(formatFailure(HelperFailure("inner").context("outer")), "Error: outer\n\nCaused by:\n    inner\n");
    // apiFailure already brings two links, its own headline and the system's text. With the
    // context on top there are two causes, and from two on they are numbered from 0.
    EXPECT_EQ(formatFailure(apiFailure(5, "Access is denied. (os error 5)").context("open Windows service manager")),
              "Error: open Windows service manager\n\nCaused by:\n"
              "    0: IO error in winapi call\n"
              "    1: Access is denied. (os error 5)\n");
    // Further lines of a cause line up with its first one: four spaces when it has no number, and
    // seven in the next case, which is the width of "    1: ".
    EXPECT_EQ(formatFailure(HelperFailure("two\nlines").context("outer")),
              "Error: outer\n\nCaused by:\n    two\n    lines\n");
    EXPECT_EQ(formatFailure(HelperFailure({"a", "b", "c\nd"}, std::nullopt)),
              "Error: a\n\nCaused by:\n    0: b\n    1: c\n       d\n");
    EXPECT_EQ(osErrorText(2), "No such file or directory (os error 2)");
}

TEST(HelperIdentity, PreFlagAndSids) {
    // The folder plays no part, upper and lower case count as equal, and one extension is dropped.
    // Of "OrbelithPreHelperService.extra.exe" the stem "OrbelithPreHelperService.extra" is left,
    // which does not match.
    EXPECT_TRUE(isPreServiceStem("/opt/x/orbelithprehelperservice.exe"));
    EXPECT_TRUE(isPreServiceStem("/opt/x/OrbelithPreHelperService"));
    EXPECT_FALSE(isPreServiceStem("/opt/x/OrbelithPreHelperService.extra.exe"));
    EXPECT_FALSE(isPreServiceStem("/opt/x/OrbelithHelperService"));
    EXPECT_EQ(serviceName(), "OrbelithHelperService"); // the test executable's own name
    // The test's own process is sure to exist, and geteuid gives the expected account without
    // going through the lookup under test.
    EXPECT_EQ(accountSidOfProcess(static_cast<std::uint32_t>(::getpid())), sidOfUid(::geteuid()));
    try {
        // Linux hands out process IDs far below this value, so the lookup cannot hit a real
        // process by chance. FAIL does not throw, so the catch below cannot swallow it.
        accountSidOfProcess(4294967295u);
        FAIL() << "a process that does not exist has no account";
    } catch (const HelperFailure &failure) {
        EXPECT_EQ(std::string(failure.what()), "No such file or directory (os error 2)");
    }
}

// Installation and removal against the directory-backed manager.
class InstallTest : public ::testing::Test {
protected:
    // Must stay declared before the manager, whose initializer calls dir.path(): members are built
    // in the order of their declaration and destroyed in reverse.
    TempDir dir;
    DirectoryServiceManager manager{dir.path()};
    ManualClock clock;
    // Set as soon as the account lookup runs, even if it then throws. The Uninstall test uses it
    // to prove that removal asks for no owner.
    bool accountAsked = false;
    // The lambdas capture the fixture and use placementChecked and refusedPlacement, which are
    // declared further down. They must therefore not be called before the whole fixture is built.
    InstallEnvironment env{manager,
                           clock,
                           [this](std::uint32_t pid) {
                               accountAsked = true;
                               // This ID plays the part of an owner process that has already
                               // ended; error 2 is what the real lookup reports for a missing
                               // process.
                               if (pid == 999999)
                                   throw osFailure(2);
                               return std::string("S-1-22-1-1000");
                           },
                           [] { return std::string("/opt/orbelith/OrbelithHelperService"); },
                           "OrbelithHelperService",
                           [this](const std::string &path) {
                               // Recorded before the refusal is decided, so a refused path is in
                               // the list too.
                               placementChecked.push_back(path);
                               if (path == refusedPlacement)
                                   throw HelperFailure(untrustedPlacementMessage(path));
                           }};
    std::vector<std::string> placementChecked;
    // Path the placement check turns down. Left empty it matches none of the paths checked, so
    // every placement is accepted.
    std::string refusedPlacement;

    // Runs one whole command line against the fixture and returns what it wrote to the error
    // stream; the exit code is checked here. It has to be EXPECT, since the ASSERT macros do not
    // compile in a function that returns a value.
    std::string run(const std::vector<std::string> &args, int expectedCode) {
        std::ostringstream err;
        const int code = runHelperCommandLine(args, env, err, [](const std::string &) { return 0; });
        EXPECT_EQ(code, expectedCode);
        return err.str();
    }
    // Joins the manager's entries with commas, so one string comparison checks both which steps
    // ran and their order. No steps at all give an empty string.
    std::string journal() const {
        std::string out;
        for (const auto &entry : manager.journal())
            out += (out.empty() ? "" : ",") + entry;
        return out;
    }
};

TEST_F(InstallTest, FreshInstallCreatesConfiguresAndStarts) {
    EXPECT_EQ(run({"install", "--owner-pid", "42"}, 0), "");
    // The first open looks for an earlier service and finds none, so nothing is stopped or
    // deleted. Recovery is configured before the start, so that it already applies if the first
    // start goes wrong, and the query confirms that the service runs.
    EXPECT_EQ(journal(), "connect create,open,create,configure recovery,start,query");
    const json record = json::parse(manager.record("OrbelithHelperService"));
    // The command is kept as separate arguments; the SID is the one the fixture's account lookup
    // returned for process 42.
    EXPECT_EQ(record["command"], json({"/opt/orbelith/OrbelithHelperService", "--owner-sid", "S-1-22-1-1000"}));
    EXPECT_EQ(record["displayName"], "OrbelithHelperService");
    // The delays are in milliseconds and the period in seconds: three restarts after 5 seconds
    // each, counted anew after 86400 seconds, which is one day.
    EXPECT_EQ(record["recovery"].dump(), R"({"resetPeriodSeconds":86400,"restartDelaysMs":[5000,5000,5000]})");
    EXPECT_EQ(record["state"], 4);
}

TEST_F(InstallTest, InstallReplacesARunningService) {
    // The old service runs (state 4) and reports that it is still stopping for two polls after the
    // stop request.
    manager.seed("OrbelithHelperService", R"({"state":4,"stopPendingPolls":2,"command":["old"]})");
    manager.deletionPolls = 3;
    EXPECT_EQ(run({"install", "--owner-pid", "42"}, 0), "");
    // The first query sees the service running. After the stop, two queries find it pending and
    // the third finds it stopped. After the delete, three opens still find it, as deletionPolls
    // says, and the fourth finds it gone. Creating it earlier would collide with the name still
    // being removed.
    EXPECT_EQ(journal(), "connect create,open,query,stop,query,query,query,delete,open,open,open,open,"
                         "create,configure recovery,start,query");
    // Index 2 is the SID, after the program and --owner-sid; the seeded command had a single
    // element, so this shows the record is new.
    EXPECT_EQ(json::parse(manager.record("OrbelithHelperService"))["command"][2], "S-1-22-1-1000");
}

TEST_F(InstallTest, AnOldServiceThatNeverStopsIsKept) {
    // State 3 is StopPending, the state named in the message below, and the stuck flag keeps the
    // service there until the wait gives up.
    manager.seed("OrbelithHelperService", R"({"state":3,"stuck":true})");
    EXPECT_EQ(run({"install", "--owner-pid", "42"}, 1),
              "Error: timed out waiting for helper service to stop from StopPending\n");
    EXPECT_TRUE(manager.exists("OrbelithHelperService"));
    EXPECT_EQ(json::parse(manager.record("OrbelithHelperService"))["state"], 3);
}

TEST_F(InstallTest, StartFailuresAreNamed) {
    manager.startBehaviour = "stops";
    EXPECT_EQ(run({"install", "--owner-pid", "42"}, 1), "Error: helper service stopped during startup\n");
    // The service stays registered as it stood.
    EXPECT_TRUE(manager.exists("OrbelithHelperService"));

    // The service from the first attempt is still registered, so this second install also goes
    // through the replacement of an old one.
    manager.startBehaviour = "pending";
    EXPECT_EQ(run({"install", "--owner-pid", "42"}, 1),
              "Error: timed out waiting for helper service to run from StartPending\n");
}

TEST_F(InstallTest, AnEndedOwnerProcessFailsBeforeTheServiceManager) {
    manager.seed("OrbelithHelperService", R"({"state":4})");
    EXPECT_EQ(run({"install", "--owner-pid", "999999"}, 1),
              "Error: read the account of process 999999\n\nCaused by:\n    No such file or directory (os error 2)\n");
    // An empty journal means that not even a connection was opened, so a failed lookup cannot cost
    // the user the service that already runs.
    EXPECT_EQ(journal(), "");
    EXPECT_EQ(json::parse(manager.record("OrbelithHelperService"))["state"], 4);
}

TEST_F(InstallTest, AHelperOrCoreOthersCanChangeIsNeverRegistered) {
    manager.seed("OrbelithHelperService", R"({"state":4})");
    // Both the helper and the core next to it are checked, and one refusal is enough to stop the
    // installation.
    for (const std::string refused : {"/opt/orbelith/OrbelithHelperService", "/opt/orbelith/VeltrinCore"}) {
        refusedPlacement = refused;
        EXPECT_EQ(run({"install", "--owner-pid", "42"}, 1), "Error: " + untrustedPlacementMessage(refused) + "\n");
    }
    EXPECT_EQ(journal(), ""); // the old service is left alone
    refusedPlacement.clear();
    // The refused runs above have filled the list too; without this the comparison below would see
    // their paths as well.
    placementChecked.clear();
    EXPECT_EQ(run({"install", "--owner-pid", "42"}, 0), "");
    EXPECT_EQ(placementChecked,
              (std::vector<std::string>{"/opt/orbelith/OrbelithHelperService", "/opt/orbelith/VeltrinCore"}));
}

TEST_F(InstallTest, RefusedServiceManager) {
    manager.denyConnect = true;
    // The refused connection carries the same two links as any API failure, here with error 13,
    // under the context added by the opening step.
    EXPECT_EQ(run({"uninstall"}, 1), "Error: open Windows service manager\n\nCaused by:\n"
                                     "    0: IO error in winapi call\n"
                                     "    1: Permission denied (os error 13)\n");
}

TEST_F(InstallTest, Uninstall) {
    EXPECT_EQ(run({"uninstall"}, 0), "");
    // Removing a service that is not there counts as success: the open finds nothing and the
    // sequence ends. The connection is also asked for without the create right that an install
    // requests.
    EXPECT_EQ(journal(), "connect,open");
    manager.seed("OrbelithHelperService", R"({"state":4})");
    EXPECT_EQ(run({"uninstall"}, 0), "");
    EXPECT_FALSE(manager.exists("OrbelithHelperService"));
    EXPECT_FALSE(accountAsked);
}

TEST_F(InstallTest, DeletionThatNeverEndsTimesOut) {
    manager.seed("OrbelithHelperService", R"({"state":1})");
    // Far more polls than the wait allows, so the time limit ends it and not the service's
    // disappearance. The service is seeded as stopped, which keeps the stop wait out of the
    // picture.
    manager.deletionPolls = 1000;
    EXPECT_EQ(run({"uninstall"}, 1), "Error: timed out waiting for helper service deletion\n");
}

// The systemd backend: the unit it writes and the commands it runs.
class RecordingRunner : public CommandRunner {
public:
    // Each argument list in the order it was run; nothing is executed, so the test needs neither
    // systemd nor root.
    std::vector<std::vector<std::string>> commands;
    std::string activeState = "active";
    CommandResult run(const std::vector<std::string> &argv) override {
        commands.push_back(argv);
        // Only "show" needs an answer: the state with a line end, as systemctl prints it. Any
        // other command succeeds with no output.
        if (argv.size() > 1 && argv[1] == "show")
            return {0, activeState + "\n"};
        return {0, {}};
    }
};

TEST(SystemdServiceManager, InstallWritesTheUnitAndRunsArgumentLists) {
    TempDir dir;
    RecordingRunner runner;
    SystemdServiceManager manager(runner, dir.path());
    ManualClock clock;
    // The program path contains a space on purpose, so that the unit has to quote it in ExecStart.
    InstallEnvironment env{manager,
                           clock,
                           [](std::uint32_t) { return std::string("S-1-22-1-1000"); },
                           [] { return std::string("/opt/Orbelith App/OrbelithHelperService"); },
                           "OrbelithHelperService",
                           [](const std::string &) {}};
    installHelper(42, env);
    // The file is compared as a whole, so any changed directive fails here. With Type=notify
    // systemd counts the service as started once it reports ready itself. KillMode=mixed sends the
    // first stop signal to the main process alone and kills whatever is left after the 10 seconds.
    EXPECT_EQ(readFile(dir.path() + "/OrbelithHelperService.service"),
              "[Unit]\n"
              "Description=OrbelithHelperService\n"
              "After=network.target\n"
              "\n"
              "[Service]\n"
              "Type=notify\n"
              "ExecStart=\"/opt/Orbelith App/OrbelithHelperService\" --owner-sid S-1-22-1-1000\n"
              "KillMode=mixed\n"
              "TimeoutStopSec=10\n"
              "RuntimeDirectory=OrbelithHelperService\n"
              "RuntimeDirectoryMode=0755\n"
              "\n"
              "[Install]\n"
              "WantedBy=multi-user.target\n");
    // The same recovery policy in systemd's terms: a burst of 4 is the first start plus three
    // restarts within 86400 seconds, each after 5000 ms. It sits in a drop-in file, apart from the
    // unit itself.
    EXPECT_EQ(readFile(dir.path() + "/OrbelithHelperService.service.d/recovery.conf"),
              "[Unit]\nStartLimitIntervalSec=86400\nStartLimitBurst=4\n\n[Service]\nRestart=on-failure\n"
              "RestartSec=5000ms\n");
    const std::string ctl = kSystemctl;
    // There are two reloads because the unit and the recovery drop-in are written in separate
    // steps, and systemd must read each before it is used. The start does not block, so the state
    // is asked for afterwards.
    const std::vector<std::vector<std::string>> expected = {
        {ctl, "daemon-reload"},
        {ctl, "enable", "OrbelithHelperService.service"},
        {ctl, "daemon-reload"},
        {ctl, "start", "--no-block", "OrbelithHelperService.service"},
        {ctl, "show", "--property=ActiveState", "--value", "OrbelithHelperService.service"},
    };
    EXPECT_EQ(runner.commands, expected);

    runner.commands.clear();
    // An inactive service needs no stop command, so the removal goes from the first query straight
    // to disable.
    runner.activeState = "inactive";
    uninstallHelper(env);
    const std::vector<std::vector<std::string>> removal = {
        {ctl, "show", "--property=ActiveState", "--value", "OrbelithHelperService.service"},
        {ctl, "disable", "OrbelithHelperService.service"},
        {ctl, "daemon-reload"},
        {ctl, "reset-failed", "OrbelithHelperService.service"},
    };
    EXPECT_EQ(runner.commands, removal);
    EXPECT_EQ(::access((dir.path() + "/OrbelithHelperService.service").c_str(), F_OK), -1);
    // The drop-in folder must go as well, or its settings would apply to a later unit of the same
    // name.
    EXPECT_EQ(::access((dir.path() + "/OrbelithHelperService.service.d").c_str(), F_OK), -1);
}

TEST(SystemdServiceManager, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(systemdQuote("/usr/lib/orbelith/OrbelithHelperService"), "/usr/lib/orbelith/OrbelithHelperService");
    EXPECT_EQ(systemdQuote("/opt/my app/x"), "\"/opt/my app/x\"");
    // An empty argument has to be written as a pair of quotes, otherwise it would vanish from the
    // command line.
    EXPECT_EQ(systemdQuote(""), "\"\"");
    EXPECT_EQ(systemdQuote("/a\"b\\c"), "\"/a\\\"b\\\\c\"");
    // In ExecStart, % begins a specifier and $ a variable, so both are doubled to stand for
    // themselves. This alone does not call for quotes.
    EXPECT_EQ(systemdQuote("/100%/$HOME"), "/100%%/$$HOME");
    // A raw line break would end the directive, so it is written as the escape \x0a inside quotes.
    EXPECT_EQ(systemdQuote("/a\nb"), "\"/a\\x0ab\"");
}

TEST(WindowsBinaryPath, QuotesByTheWindowsRules) {
    EXPECT_EQ(windowsServiceBinaryPath("C:\\Apps\\OrbelithHelperService.exe", "S-1-5-21-1"),
              "C:\\Apps\\OrbelithHelperService.exe --owner-sid S-1-5-21-1");
    // Without the quotes Windows would split the path at the space and could take C:\Program for
    // the executable.
    EXPECT_EQ(windowsServiceBinaryPath("C:\\Program Files\\Orbelith\\OrbelithHelperService.exe", "S-1-5-21-1"),
              "\"C:\\Program Files\\Orbelith\\OrbelithHelperService.exe\" --owner-sid S-1-5-21-1");
    EXPECT_EQ(windowsQuotedArgument(""), "\"\"");
    EXPECT_EQ(windowsQuotedArgument("a\"b"), "\"a\\\"b\"");
    // Backslashes in front of a quote are doubled and the quote gets one of its own: the single
    // backslash here becomes three in the result.
    EXPECT_EQ(windowsQuotedArgument("a\\\"b"), "\"a\\\\\\\"b\"");
    // The trailing backslash is doubled, because a single one would escape the closing quote and
    // let the argument run on.
    EXPECT_EQ(windowsQuotedArgument("C:\\my dir\\"), "\"C:\\my dir\\\\\"");
    // Backslashes that precede no quote are ordinary characters, so the text stays as it is.
    EXPECT_EQ(windowsQuotedArgument("C:\\a\\b"), "C:\\a\\b");
}

// The built program prints the failure and exits with 1.
std::pair<int, std::string> runHelperProgram(const std::vector<std::string> &args,
                                             const std::string &program = binPath("OrbelithHelperService")) {
    // The pipe carries the child's error stream alone; its standard output goes wherever the
    // test's own output goes.
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        // execv wants writable char pointers, so the arguments are copied. The pointers in argv
        // point into these strings, which must stay unchanged until the program is replaced.
        std::vector<std::string> copies = args;
        for (auto &a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[1024];
    ssize_t n;
    // Reads until the end of the stream, which comes once every write end is closed; that is why
    // the parent closes its own copy first. Reading before waitpid also keeps a child with much
    // output from blocking on a full pipe.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, so a crash cannot pass for an exit code. 127 means that
    // the program could not be started.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(HelperProgram, PrintsFailuresAndExitsWithOne) {
    EXPECT_EQ(
        runHelperProgram({}),
        std::make_pair(1, std::string("Error: the helper service was registered without an owner; reinstall it\n")));
    EXPECT_EQ(runHelperProgram({"INSTALL", "--owner-pid", "1"}),
              std::make_pair(1, std::string("Error: unknown helper command: INSTALL\n")));
    // The owner process is looked up before the service manager is touched.
    EXPECT_EQ(runHelperProgram({"install", "--owner-pid", "4294967295"}),
              std::make_pair(1, std::string("Error: read the account of process 4294967295\n\nCaused by:\n"
                                            "    No such file or directory (os error 2)\n")));
}

TEST(HelperProgram, RefusesToInstallFromAFolderAnotherAccountCanChange) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand a folder to another account (nobody)";
    TempDir dir;
    const std::string app = dir.path() + "/app";
    ASSERT_EQ(::mkdir(app.c_str(), 0755), 0);
    // Both programs are put in place, so the refusal cannot come from a missing core.
    copyFile(binPath("OrbelithHelperService"), app + "/OrbelithHelperService");
    copyFile(binPath("VeltrinCore"), app + "/VeltrinCore");
    ASSERT_EQ(::chown(app.c_str(), 65534, 65534), 0); // the owner's own folder, as a portable archive leaves it
    // The owner is the test process itself, which is alive, so the account lookup cannot be what
    // fails. The message names the folder, not the program inside it.
    EXPECT_EQ(runHelperProgram({"install", "--owner-pid", std::to_string(::getpid())}, app + "/OrbelithHelperService"),
              std::make_pair(1, "Error: " + untrustedPlacementMessage(app) + "\n"));
}

// Which files and folders may hold what runs as root.
TEST(HelperPlacement, OnlyRootMayChangeTheFileOrAnyFolderAboveIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another account (nobody)";
    TempDir dir;
    const std::string folder = dir.path() + "/app";
    const std::string file = folder + "/VeltrinCore";
    struct Case {
        const char *name;
        // Run on a freshly built tree, so a case states only what differs from root's 0755 file in
        // root's 0755 folder.
        std::function<void()> arrange;
        std::string offender; // empty: accepted
    };
    // The offender is the exact path that must be reported, file or folder. In 0757 others have
    // the write bit, in 0775 the group has it; either is enough for a refusal.
    const std::vector<Case> cases = {
        {"root's file in root's folders", [] {}, ""},
        {"file of another account", [&] { ASSERT_EQ(::chown(file.c_str(), 65534, 0), 0); }, file},
        {"file others may write", [&] { ::chmod(file.c_str(), 0757); }, file},
        {"file the group may write", [&] { ::chmod(file.c_str(), 0775); }, file},
        {"folder of another account", [&] { ASSERT_EQ(::chown(folder.c_str(), 65534, 0), 0); }, folder},
        {"folder the group may write", [&] { ::chmod(folder.c_str(), 0775); }, folder},
        {"folder anyone may write, even with the sticky bit, one level down",
         [&] {
             ::chmod(dir.path().c_str(), 01777);
             // The sticky bit does not bind the owner of the folder, who can still rename or
             // replace what is in it. So a foreign owner counts even where the same mode under
             // root is accepted.
             ASSERT_EQ(::chown(dir.path().c_str(), 65534, 0), 0);
         },
         dir.path()},
        {"root's sticky folder (as /tmp)", [&] { ::chmod(dir.path().c_str(), 01777); }, ""},
        // Anyone could plant a link of the file's name in it before it is opened.
        {"root's sticky folder as the file's own folder", [&] { ::chmod(folder.c_str(), 01777); }, folder},
    };
    for (const auto &c : cases) {
        ::chown(dir.path().c_str(), 0, 0);
        ::chmod(dir.path().c_str(), 0700);
        // Together with the reset of the outer directory, this removes owners and modes left by
        // the previous case, so the cases do not depend on their order.
        std::filesystem::remove_all(folder);
        ::mkdir(folder.c_str(), 0755);
        copyFile(binPath(HELPER_TEST_CORE), file, 0755);
        c.arrange();
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The check takes the open descriptor as well as the path. No offender is turned into an
        // empty string, which is how the table marks an accepted case.
        EXPECT_EQ(untrustedPlacement(fd, file).value_or(""), c.offender) << c.name;
        ::close(fd);
    }
    // A link in the path is no folder: what it points to could change.
    const std::string link = dir.path() + "/link";
    ASSERT_EQ(::symlink(folder.c_str(), link.c_str()), 0);
    // Opening follows the link, so the descriptor refers to the real file; the link shows only in
    // the path that is passed along.
    const int fd = ::open((link + "/VeltrinCore").c_str(), O_RDONLY | O_CLOEXEC);
    // The result must be the link itself, not the folder behind it, which still has the open mode
    // from the last case.
    EXPECT_EQ(untrustedPlacement(fd, link + "/VeltrinCore").value_or(""), link);
    ::close(fd);
}

} // namespace
} // namespace orbelith::helper::test

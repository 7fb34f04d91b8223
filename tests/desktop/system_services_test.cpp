/*
 * Drives the installation of the privileged helper with scripted readiness answers and a fake
 * elevation command. The helper is asked once before anything is installed: ready ends the matter,
 * a broken core is reported, and not ready leads to the installer. After an accepted installation
 * it is asked again, with the time left, until it is ready or the limit has passed. The later
 * tests take the same path through System, down to the argument list the elevation command
 * receives.
 */
#include "tests/desktop/fake_tools.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include "veltrin/common/app_path.h"
#include "veltrin/desktop/system_services.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/locale_names.h"
#include "veltrin/l10n/localization_delegates.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace veltrin::test {
namespace {

using std::chrono::milliseconds;

// A helper client stand-in that answers from a script of readiness
// answers (the last one repeats) and records each ask.
struct ScriptedReadiness {
    // Needs at least one entry, since the probe takes the first without checking.
    QList<HelperReadiness> answers;
    QList<std::optional<milliseconds>> limits;
    QList<bool> logged;

    // The returned function points back at this object and records into it, so the object has to
    // outlive each use of the probe.
    HelperReadinessProbe probe() {
        return [this](std::optional<milliseconds> limit, bool logFailures) -> QCoro::Task<HelperReadiness> {
            limits.append(limit);
            logged.append(logFailures);
            // Answers are used up until one is left, so {notReady} means never ready.
            const HelperReadiness answer = answers.size() > 1 ? answers.takeFirst() : answers.first();
            co_return answer;
        };
    }
};

// A limit of 600 ms and a pause of 100 ms keep the waiting tests short; the bound on the number of
// asks below is worked out from these two.
const HelperWaitTiming kFast{milliseconds(600), milliseconds(100)};

TEST(HelperInstallation, ArgumentsForAProcess) {
    EXPECT_EQ(helperInstallArguments(4242), (QStringList{"install", "--owner-pid", "4242"}));
}

TEST(HelperInstallation, ReadyHelperNeedsNoInstallation) {
    ScriptedReadiness readiness{{HelperReadiness::ready}};
    int installs = 0;
    const AuthorizeCode code = await(registerHelperService(
        [&]() -> QCoro::Task<bool> {
            ++installs;
            co_return true;
        },
        readiness.probe(), nullptr, kFast));
    // The code none, not success, tells the caller that nothing had to be done.
    EXPECT_EQ(code, AuthorizeCode::none);
    EXPECT_EQ(installs, 0);
    // The first ask carries no limit of its own, which sets it apart from the waiting asks.
    EXPECT_EQ(readiness.limits, QList<std::optional<milliseconds>>{std::nullopt});
}

TEST(HelperInstallation, InstalledAndReadyAfterAFewAsks) {
    // The first answer goes to the ask before the installation, the other three to the waiting
    // asks.
    ScriptedReadiness readiness{
        {HelperReadiness::notReady, HelperReadiness::notReady, HelperReadiness::notReady, HelperReadiness::ready}};
    const AuthorizeCode code =
        await(registerHelperService([]() -> QCoro::Task<bool> { co_return true; }, readiness.probe(), nullptr, kFast));
    EXPECT_EQ(code, AuthorizeCode::success);
    ASSERT_EQ(readiness.limits.size(), 4);
    // The waiting asks carry the time left and log nothing.
    for (int i = 1; i < 4; ++i) {
        ASSERT_TRUE(readiness.limits[i].has_value());
        EXPECT_LE(*readiness.limits[i], kFast.limit);
        EXPECT_FALSE(readiness.logged[i]);
    }
    // Two pauses lie between these asks, so about 600 ms left shrinks to about 400.
    EXPECT_LT(*readiness.limits[3], *readiness.limits[1]);
}

TEST(HelperInstallation, NeverReadyEndsInAnErrorAfterTheLimit) {
    ScriptedReadiness readiness{{HelperReadiness::notReady}};
    QElapsedTimer timer;
    timer.start();
    const AuthorizeCode code =
        await(registerHelperService([]() -> QCoro::Task<bool> { co_return true; }, readiness.probe(), nullptr, kFast));
    EXPECT_EQ(code, AuthorizeCode::error);
    // The 50 ms allow for timers that fire slightly early.
    EXPECT_GE(timer.elapsed(), kFast.limit.count() - 50);
    // One ask before the installation, then at most one per pause (six
    // whole pauses and the first ask), plus one: the last pause is cut to
    // the time left, and a timer may end it a little before the limit.
    EXPECT_LE(readiness.limits.size(), 1 + 7 + 1);
}

TEST(HelperInstallation, RefusedElevationAndBrokenCoreAreErrors) {
    // The expected message below comes from the current localisation, so one has to be loaded
    // first.
    l10n::loadInterfaceLocale(std::nullopt, {l10n::AppLocale("en")});
    ScriptedReadiness notReady{{HelperReadiness::notReady}};
    EXPECT_EQ(
        await(registerHelperService([]() -> QCoro::Task<bool> { co_return false; }, notReady.probe(), nullptr, kFast)),
        AuthorizeCode::error);
    // A refused installation ends at once: no waiting ask follows the first.
    EXPECT_EQ(notReady.limits.size(), 1);

    for (HelperReadiness broken : {HelperReadiness::manifestMissing, HelperReadiness::coreMismatch}) {
        ScriptedReadiness readiness{{broken}};
        QStringList shown;
        int installs = 0;
        const AuthorizeCode code = await(registerHelperService(
            [&]() -> QCoro::Task<bool> {
                ++installs;
                co_return true;
            },
            readiness.probe(), [&](const QString &text) { shown.append(text); }, kFast));
        EXPECT_EQ(code, AuthorizeCode::error);
        // Installing would not mend a missing manifest or a core that does not match, so the user
        // is told and no prompt appears.
        EXPECT_EQ(installs, 0);
        EXPECT_EQ(shown, QStringList{currentAppLocalizations().helperCorruptTip()});
    }
}

class ElevationTest : public TempHomeTest {
protected:
    void TearDown() override {
        // The override holds for the whole process and would reach later tests.
        setElevationCommandForTesting({});
        TempHomeTest::TearDown();
    }
};

TEST_F(ElevationTest, RunsTheHelperInstallerThroughTheElevationCommandAsAnArgumentList) {
    FakeTools tools(root() + "/tools");
    tools.add("fake-pkexec");
    setElevationCommandForTesting("fake-pkexec");
    // Not ready before the installation, ready at the first ask after it.
    ScriptedReadiness readiness{{HelperReadiness::notReady, HelperReadiness::ready}};
    System system;
    system.setHelperReadinessProbe(readiness.probe());
    EXPECT_EQ(await(system.authorizeCore()), AuthorizeCode::success);
    // The owner is the calling process, so the installer gets this test's own process id.
    EXPECT_EQ(tools.calls(), QStringList{"fake-pkexec [" + appPath().helperPath() + "] [install] [--owner-pid] [" +
                                         QString::number(QCoreApplication::applicationPid()) + "]"});

    // A dismissed prompt (pkexec's 126) is a failed launch.
    tools.add("fake-pkexec", 126);
    EXPECT_FALSE(await(runElevated("/bin/true", {"a b", "$(x)"})));
    // The space and the "$(x)" arrive unchanged as single arguments, which shows that no shell
    // sits in between.
    EXPECT_EQ(tools.calls().last(), "fake-pkexec [/bin/true] [a b] [$(x)]");
    setElevationCommandForTesting("no-such-elevation-command");
    // A command that cannot be started gives false as well, the same as a refusal.
    EXPECT_FALSE(await(runElevated("/bin/true", {})));
}

TEST(SystemPlatform, WithoutAHelperClientAuthorisationIsAnError) {
    System system;
    // No readiness probe has been set on this object.
    EXPECT_EQ(await(system.authorizeCore()), AuthorizeCode::error);
    EXPECT_GE(await(system.init()), 0);
}

} // namespace
} // namespace veltrin::test

// Applying the active profile: when config.yaml is written, the digest skip,
// the selections that reach the core, the core's error text, a failed build,
// the debounce and the fallback from a stored id that names no profile.
#include "actions_fixture.h"
#include "veltrin/actions/store_action.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/runtime_cells.h"

#include <sys/stat.h>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

mode_t permissionsOf(const QString &path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 0777;
}

} // namespace

TEST_F(ActionsTest, ConfigFileOnlyWithoutABaseAndUnchangedDigestsSkipTheCore) {
    startCore();
    const QString configFile = appPath().configFilePath();

    // No profile: the empty configuration is written (owner-only) and
    // applied once; the next unforced run finds the same (empty) digest.
    EXPECT_TRUE(await(setup()->applyProfile()));
    EXPECT_TRUE(QFileInfo::exists(configFile));
    EXPECT_EQ(permissionsOf(configFile), mode_t(0600));
    EXPECT_EQ(globalState().appliedMd5, QString());
    EXPECT_TRUE(await(setup()->applyProfile()));
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
    EXPECT_TRUE(await(setup()->applyProfile({.force = true})));
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 2);

    // A file profile in standard mode: the core's prepared base with an
    // overlay; config.yaml is left alone; the stored selections travel with
    // the configuration.
    OrderedMap<QString> selected;
    selected.set(QStringLiteral("Proxy"), QStringLiteral("DIRECT-B"));
    putProfiles({fileProfile(1, selected)}, {1});
    setCurrent(1);
    QFile::remove(configFile);
    EXPECT_TRUE(await(setup()->applyProfile()));
    EXPECT_FALSE(QFileInfo::exists(configFile));
    const QList<Json> sent = calls(QStringLiteral("setupConfig"));
    ASSERT_EQ(sent.size(), 3);
    const Json &params = sent.last()["arguments"];
    EXPECT_EQ(params["base"]["path"], appPath().getProfilePath(1).toStdString());
    EXPECT_FALSE(params["base"]["overlay"].get<std::string>().empty());
    EXPECT_EQ(params["selected-map"]["Proxy"], "DIRECT-B");
    ASSERT_TRUE(globalState().appliedMd5);
    EXPECT_EQ(globalState().appliedMd5->size(), 32);
    // The base's counts (2 groups, 2 proxies, 1 rule) plus the overlay's.
    ASSERT_TRUE(globalState().appliedCounts);
    EXPECT_GE(globalState().appliedCounts->groups, 2);
    EXPECT_GE(globalState().appliedCounts->rules, 1);
    EXPECT_TRUE(await(setup()->inputsApplied()));

    // Unchanged: skipped, and the preload still runs.
    bool preloaded = false;
    auto preload = [&preloaded]() -> QCoro::Task<void> {
        preloaded = true;
        co_return;
    };
    EXPECT_TRUE(await(setup()->applyProfile({.preloadInvoke = preload})));
    EXPECT_TRUE(preloaded);
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 3);
    // The groups were refreshed from the core after the apply.
    EXPECT_FALSE(container->read(groupsProvider).isEmpty());
}

TEST_F(ActionsTest, SelectionChangedDuringAnApplyIsSentAgainAfterIt) {
    startCore(R"({"methods": {"setupConfig": {"delayMs": 400}}})");
    OrderedMap<QString> selected;
    selected.set(QStringLiteral("Proxy"), QStringLiteral("DIRECT-A"));
    putProfiles({fileProfile(1, selected)}, {1});
    setCurrent(1);

    auto applying = setup()->applyProfile();
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("setupConfig")).size() == 1; }));
    selected.set(QStringLiteral("Proxy"), QStringLiteral("DIRECT-B"));
    container->controller(profilesProvider)->put(fileProfile(1, selected));
    EXPECT_TRUE(await(std::move(applying)));

    const QList<Json> changes = calls(QStringLiteral("changeProxy"));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0]["arguments"]["group-name"], "Proxy");
    EXPECT_EQ(changes[0]["arguments"]["proxy-name"], "DIRECT-B");
    // Inputs are compared without selections.
    EXPECT_TRUE(await(setup()->inputsApplied()));
}

// The stand-in reads the profile as the core does and refuses what it
// cannot run; the groups stay those of what it ran before.
TEST_F(ActionsTest, AProfileTheCoreCannotRunIsRefusedWithTheCoresReason) {
    startCore();
    putProfiles({fileProfile(1)}, {1});
    QFile file(appPath().getProfilePath(1));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("proxy-groups:\n  - {name: Spin, type: round-robin, proxies: [DIRECT]}\n");
    file.close();
    setCurrent(1);
    EXPECT_FALSE(await(setup()->applyProfile()));
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("proxy group Spin: unsupported group type round-robin")))
        << noticeTexts().join(u'\n').toStdString();
    EXPECT_FALSE(globalState().appliedMd5);
}

TEST_F(ActionsTest, CoreErrorTextIsShownAsIsAndTheNextRunIsNotSkipped) {
    const QString error = QStringLiteral("yaml: line 3: mapping values are not allowed here");
    startCore(R"({"methods": {"setupConfig": {"result": "yaml: line 3: mapping values are not allowed here"}}})");
    putProfiles({fileProfile(1)}, {1});
    setCurrent(1);

    EXPECT_FALSE(await(setup()->applyProfile()));
    EXPECT_TRUE(noticeTexts().contains(error));
    EXPECT_FALSE(globalState().appliedMd5);
    EXPECT_EQ(globalState().appliedCounts, ConfigCounts{});
    EXPECT_FALSE(await(setup()->inputsApplied()));
    EXPECT_FALSE(await(setup()->applyProfile()));
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 2);
}

// The core goes away while it applies: the user reads the failure's
// message, not its class, code and details (those stay in the log).
TEST_F(ActionsTest, ACoreThatDisconnectsMidCallIsShownByItsMessage) {
    startCore(R"({"methods": {"setupConfig": {"action": "disconnect"}}})");
    putProfiles({fileProfile(1)}, {1});
    setCurrent(1);

    EXPECT_FALSE(await(setup()->applyProfile()));
    EXPECT_TRUE(noticeTexts().contains(QStringLiteral("Core transport disconnected")))
        << noticeTexts().join(u'\n').toStdString();
    for (const QString &notice : noticeTexts())
        EXPECT_FALSE(notice.contains(QStringLiteral("Exception")) || notice.contains(QStringLiteral("transport_")))
            << notice.toStdString();
    EXPECT_TRUE(logs->contains(QStringLiteral("CoreMethodException(transport_disconnected")));
}

TEST_F(ActionsTest, FailedBuildAppliesTheEmptyConfigurationAndFails) {
    startCore();
    // A file profile without its file: the core cannot prepare a base.
    QFile::remove(appPath().getProfilePath(7));
    putProfiles({fileProfile(7)});
    setCurrent(7);

    EXPECT_FALSE(await(setup()->applyProfile()));
    EXPECT_EQ(logs->matching(QStringLiteral("build profile ===> ")).size(), 1);
    EXPECT_EQ(readFile(appPath().configFilePath()), QByteArray());
    ASSERT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
    EXPECT_FALSE(calls(QStringLiteral("setupConfig"))[0]["arguments"].contains("base"));
    // Applied, though failed: the empty digest.
    EXPECT_EQ(globalState().appliedMd5, QString());
}

TEST_F(ActionsTest, DebouncedRequestsMergeIntoOneForcedSilentRun) {
    startCore();
    setup()->setApplyQuietBoundsForTesting(50ms, 100ms);
    EXPECT_TRUE(await(setup()->applyProfile()));
    ASSERT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
    EXPECT_EQ(setup()->applyQuietPeriod(), 50ms);

    // The digest is unchanged: only the forced first request makes the
    // merged run reach the core.
    setup()->applyProfileDebounce(true);
    setup()->applyProfileDebounce(false);
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("setupConfig")).size() == 2; }));
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 2);
    setup()->applyProfileDebounce(false);
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 2);
}

// The debouncer is process-wide: work still pending when the container (and
// its actions) ends must fire into nothing, not into a freed action.
TEST_F(ActionsTest, DebouncedWorkPendingWhenTheContainerEndsDoesNothing) {
    startCore();
    setup()->setApplyQuietBoundsForTesting(20ms, 40ms);
    setup()->applyProfileDebounce(true);
    setup()->updateConfigDebounce();
    container->controller(storeActionProvider)->savePreferencesDebounce();
    container.reset();
    // Past the longest quiet period (the hot settings' 600 ms).
    spinUntil([] { return false; }, 800ms);
    EXPECT_TRUE(calls(QStringLiteral("setupConfig")).isEmpty());
    EXPECT_TRUE(calls(QStringLiteral("updateConfig")).isEmpty());
}

TEST_F(ActionsTest, StoredIdOfADeletedProfileFallsBackToTheFirstProfile) {
    startCore();
    putProfiles({fileProfile(1), fileProfile(2)}, {1, 2});
    setCurrent(99);

    EXPECT_TRUE(await(setup()->applyProfile()));
    EXPECT_EQ(container->read(currentProfileIdProvider), 1);
    EXPECT_TRUE(logs->contains(QStringLiteral("profile 99 is missing, falling back to 1"), LogLevel::warning));
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).last()["arguments"]["base"]["path"],
              appPath().getProfilePath(1).toStdString());
}

TEST_F(ActionsTest, RuleRefreshFollowsOnlyACompletedApplyOfTheMarkedProfile) {
    startCore();
    putProfiles({fileProfile(1), fileProfile(2)}, {1, 2});
    setup()->setApplyQuietBoundsForTesting(20ms, 50ms);
    struct Case {
        qint64 runsWith;
        int refreshes;
    };
    for (const Case &c : QList<Case>{{1, 1}, {2, 0}}) {
        SCOPED_TRACE(c.runsWith);
        setCurrent(1);
        logs->clear();
        // The refresh updates the stand-in's one stale HTTP rule provider.
        const qsizetype before = calls(QStringLiteral("updateExternalProvider")).size();
        auto refreshes = [&] { return calls(QStringLiteral("updateExternalProvider")).size() - before; };
        setup()->applyProfileRefreshingRules();
        setCurrent(c.runsWith);
        ASSERT_TRUE(spinUntil([&] { return !logs->matching(QStringLiteral("setup ===> ")).isEmpty(); }));
        // Queued behind the marked run: when it returns, that run has ended.
        EXPECT_TRUE(await(setup()->applyProfile()));
        // The refresh runs on its own after the run.
        spinUntil([&] { return refreshes() > c.refreshes; }, 300ms);
        EXPECT_EQ(refreshes(), c.refreshes);
    }
}

TEST_F(ActionsTest, FullSetupBeforeStartUpWaitsForInit) {
    startCore();
    EXPECT_EQ(setup()->applyQuietPeriod(), SetupAction::kMinApplyQuiet);
    container->controller(logsProvider)->add(Log::app(QStringLiteral("before the full setup")));
    EXPECT_TRUE(await(setup()->fullSetup()));
    EXPECT_TRUE(calls(QStringLiteral("setupConfig")).isEmpty());

    container->controller(initProvider)->setValue(true);
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("setupConfig")).size() == 1; }));
    spinUntil([] { return false; }, 200ms);
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), 1);
    // The buffers were replaced by empty ones.
    EXPECT_EQ(container->read(logsProvider).size(), 0);
}

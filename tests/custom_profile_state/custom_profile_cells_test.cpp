#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/qt_print.h"
#include "tests/support/stand_in.h"
#include "tests/support/stand_in_calls.h"
#include "tests/support/state/empty_store.h"
#include "tests/support/state/heard.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_rpc_client.h"
#include "veltrin/core/core_transport.h"
#include "veltrin/core/rpc_core_handler.h"
#include "veltrin/database/database.h"
#include "veltrin/database/schema.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/custom_profile_cells.h"
#include "veltrin/state/custom_profile_issues.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::await;
using veltrin::test::drainEvents;
using veltrin::test::spinUntil;

namespace {

using veltrin::test::Heard;

ProxyGroup group(qint64 id, const QString &name, const QStringList &members) {
    return ProxyGroup({.id = id, .name = name, .type = GroupType::Selector, .proxies = members});
}

CustomProxy proxy(qint64 id, const QString &name, const char *type = "ss") {
    Json definition = {{"name", name.toStdString()}, {"server", "s.example"}, {"port", 443}};
    if (*type)
        definition["type"] = type;
    return CustomProxy::fromDefinition(definition, id);
}

// The URL is built from the id, so profiles with different ids never share one.
Profile profile(qint64 id, ProfileType type, const QString &label) {
    return Profile({.id = id,
                    .type = type,
                    .label = label,
                    .url = QStringLiteral("https://sub.example.com/p%1").arg(id),
                    .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration});
}

// The process's one store lives in a temporary home made once for the run;
// each test starts from empty tables and a fresh container.
class CustomProfileStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GoogleTest runs this once for each suite on the fixture, VerdictsTest included. The
        // static directory is made on the first run only, so both suites use the same home.
        static QTemporaryDir home;
        installAppPathBelowForTesting(home.path());
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    }
    void SetUp() override {
        veltrin::test::emptyStore();
        makeContainer({});
    }
    // Writes finish and their events are delivered while the container still exists. The second
    // drain handles what its destruction left in the queue.
    void TearDown() override {
        await(drainDatabaseWrites());
        drainEvents();
        settings = {};
        container.reset();
        drainEvents();
    }

    // Can be called again after SetUp() when a test needs overrides, since these are given at
    // construction. The old container is dropped with all its cell state, so anything read or
    // subscribed before must be set up anew.
    void makeContainer(std::vector<CellOverride> overrides) {
        settings = {};
        container.reset();
        container = std::make_unique<StateContainer>(std::move(overrides));
        // The callback is empty because only the listening matters: it keeps the configuration
        // cell in use as long as the container lives.
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
    }

    // Keeps a list cell alive and waits for its first list.
    template <typename Handle> CellSubscription loaded(const Handle &handle) {
        // The caller has to store the returned subscription, as the cell is held only while it
        // exists.
        CellSubscription subscription = container->listen(handle, [](const auto &, const auto &) {});
        // EXPECT is used because ASSERT cannot return from a function that has a result. A timeout
        // is reported and the subscription is still handed back.
        EXPECT_TRUE(spinUntil([&] { return container->read(handle).hasValue(); }));
        return subscription;
    }

    // The store and the lists of one custom profile (id 1) beside a
    // subscription profile labelled "Sub".
    void storeProfile(const QList<ProxyGroup> &groups, const QList<CustomProxy> &proxies,
                      const QList<std::pair<qint64, QString>> &links) {
        auto profiles = container->controller(profilesProvider);
        profiles->put(profile(1, ProfileType::custom, QStringLiteral("Mine")));
        profiles->put(profile(2, ProfileType::url, QStringLiteral("Sub")));
        // These four lists have their first value before the puts below, so each put changes a
        // list that is already loaded.
        lists.push_back(loaded(clashProvidersProvider));
        lists.push_back(loaded(proxyGroupsProvider(1)));
        lists.push_back(loaded(customProxiesProvider));
        lists.push_back(loaded(proxyDialersProvider(1)));
        container->controller(clashProvidersProvider)->put(ClashProvider::create(QStringLiteral("cn")));
        for (const ProxyGroup &g : groups)
            container->controller(proxyGroupsProvider(1))->put(g);
        container->controller(customProxiesProvider)->putAll(proxies);
        // Links are keyed by proxy id, not by name, because two proxies may share a name. They are
        // set in the order given, which decides whose link comes later.
        for (const auto &[id, target] : links)
            container->controller(proxyDialersProvider(1))->set(id, target);
        settle();
    }

    // Covers the database and the event queue only. A verdict from the core process can arrive
    // afterwards, so tests that need one also spin.
    void settle() {
        await(drainDatabaseWrites());
        drainEvents();
    }

    std::unique_ptr<StateContainer> container;
    CellSubscription settings;
    // Subscriptions stored here keep their list cells loaded for the rest of the test body.
    std::vector<CellSubscription> lists;
};

// Where the data cell's input comes from in the validity tests.
const auto testDataProvider = stateCell<std::optional<CustomProfileData>>("testCustomProfileData", std::nullopt);

} // namespace

TEST_F(CustomProfileStateTest, DataGathersTheProfilesNamesOnceEverythingLoaded) {
    // HK exists twice, as ids 5 and 7, each with its own link. JP exists but is in no group, and H
    // has the group G as its member.
    storeProfile({group(11, "G", {"HK", "DIRECT"}), group(12, "H", {"G"})},
                 {proxy(5, "HK"), proxy(6, "JP"), proxy(7, "HK")}, {{5, "DIRECT"}, {7, "H"}, {6, "G"}});
    Heard<std::optional<CustomProfileData>> heard(*container, customProfileDataProvider(1));
    // The cell reads as empty until every list it draws on has loaded.
    ASSERT_TRUE(spinUntil([&] { return container->read(customProfileDataProvider(1)).has_value(); }));
    const CustomProfileData data = *container->read(customProfileDataProvider(1));
    EXPECT_EQ(data.proxyGroups().size(), 2);
    // Only the subscription profile counts as a proxy provider. The custom profile "Mine" is left
    // out.
    EXPECT_EQ(data.proxyProviders().values(), QStringList{"Sub"});
    EXPECT_EQ(data.ruleProviders().values(), QStringList{"cn"});
    // The built-in targets come first, then the groups in list order. Proxy names are not among
    // them.
    EXPECT_EQ(data.ruleTargets().values(),
              (QStringList{"DIRECT", "REJECT", "REJECT-DROP", "PASS", "PASS-RULE", "COMPATIBLE", "G", "H"}));
    // Two proxies named HK give one entry, at the place of the first.
    EXPECT_EQ(data.proxies().values(), (QStringList{"HK", "JP"}));
    // The later HK's link replaces the earlier one's in its place.
    EXPECT_EQ(data.dialers(), (OrderedMap<QString>{{"HK", "H"}, {"JP", "G"}}));

    // Each validity cell belongs to a family keyed by profile id and name. A missing name is a key
    // of its own, not the same as an empty string.
    const auto valid = [&](const auto &family, const std::optional<QString> &name) {
        return container->read(family(ProfileNameKey{1, name}));
    };
    struct Case {
        std::optional<QString> name;
        bool target, proxyProvider, ruleProvider;
    };
    // HK passes as a target because group G lists it, while JP, though a known proxy, is in no
    // group. "G,H" is taken as one name, not split into two valid ones.
    const QList<Case> cases = {
        {"GLOBAL", true, false, false},      {"G", true, false, false},     {"HK", true, false, false},
        {"JP", false, false, false},         {"G,H", false, false, false},  {"Nowhere", false, false, false},
        {"Sub", false, true, false},         {"Mine", false, false, false}, {"cn", false, false, true},
        {std::nullopt, false, false, false},
    };
    for (const Case &c : cases) {
        // The "(none)" text only labels a failure; the cells still receive the empty optional.
        const std::string name = c.name.value_or("(none)").toStdString();
        EXPECT_EQ(valid(customProfileTargetIsValidProvider, c.name), c.target) << name;
        EXPECT_EQ(valid(customProfileProxyProviderIsValidProvider, c.name), c.proxyProvider) << name;
        EXPECT_EQ(valid(customProfileRuleProviderIsValidProvider, c.name), c.ruleProvider) << name;
    }

    // An equal list written again changes nothing; a new group does.
    const int before = heard.count;
    // This goes through the store like a real edit, yet the resulting data compares equal, so
    // listeners of the data cell are not told.
    container->controller(proxyGroupsProvider(1))->put(data.proxyGroups()[0]);
    settle();
    EXPECT_EQ(heard.count, before);
    container->controller(proxyGroupsProvider(1))->put(group(13, "JPs", {"JP"}));
    settle();
    // The new group lists JP, which turns JP from an invalid target into a valid one.
    EXPECT_TRUE(spinUntil([&] { return container->read(customProfileTargetIsValidProvider({1, "JP"})); }));
    // Exactly one more notice: the write of one group must not reach listeners in several steps.
    EXPECT_EQ(heard.count, before + 1);
}

// The validity cells from their input: true while it is absent, then each
// tells its watchers only when its own answer changes.
TEST_F(CustomProfileStateTest, ValidityAnswersChangeOnlyWhenTheirNameDoes) {
    // The data cell now just passes on testDataProvider, so the validity cells are driven by the
    // test and not by the stored lists.
    makeContainer({customProfileDataProvider(1).overrideWith([](CellRef ref) { return ref.watch(testDataProvider); })});
    // Both proxies are present in every value built here. When JP is invalid, the cause is
    // therefore that no group lists it, not that the proxy is missing.
    const auto dataOf = [](const QList<ProxyGroup> &groups, const QStringList &ruleProviders = {}) {
        return CustomProfileData({.proxyGroups = groups,
                                  .ruleProviders = OrderedSet<QString>(ruleProviders),
                                  .ruleTargets = CustomProfileData::ruleTargetsOf(groups),
                                  .proxies = OrderedSet<QString>{"HK", "JP"}});
    };
    // The watchers start while the data is absent, so each begins from the answer true and counts
    // only departures from there.
    Heard<bool> jp(*container, customProfileTargetIsValidProvider({1, "JP"}));
    Heard<bool> g(*container, customProfileTargetIsValidProvider({1, "G"}));
    Heard<bool> none(*container, customProfileTargetIsValidProvider({1, std::nullopt}));
    Heard<bool> cn(*container, customProfileRuleProviderIsValidProvider({1, "cn"}));
    struct Step {
        const char *what;
        std::optional<CustomProfileData> data;
        bool jp, g, none, cn;
    };
    // After loading, each row changes one thing against the row before. Adding "cn", for example,
    // may move only the cn answer, so the other three watchers must stay silent. Renaming G to F
    // leaves JP valid, because F still lists it.
    const QList<Step> steps = {
        {"not loaded", std::nullopt, true, true, true, true},
        {"loaded", dataOf({group(1, "G", {"HK"})}), false, true, false, false},
        {"JP listed", dataOf({group(1, "G", {"HK", "JP"})}), true, true, false, false},
        {"a rule provider", dataOf({group(1, "G", {"HK", "JP"})}, {"cn"}), true, true, false, true},
        {"G renamed", dataOf({group(1, "F", {"HK", "JP"})}, {"cn"}), true, false, false, true},
    };
    for (const Step &s : steps) {
        // The first row sets the value the cell already has, so no watcher may count it.
        container->controller(testDataProvider)->setValue(s.data);
        drainEvents();
        EXPECT_EQ(container->read(customProfileTargetIsValidProvider({1, "JP"})), s.jp) << s.what;
        EXPECT_EQ(container->read(customProfileTargetIsValidProvider({1, "G"})), s.g) << s.what;
        EXPECT_EQ(container->read(customProfileTargetIsValidProvider({1, std::nullopt})), s.none) << s.what;
        EXPECT_EQ(container->read(customProfileRuleProviderIsValidProvider({1, "cn"})), s.cn) << s.what;
    }
    EXPECT_EQ(jp.count, 2);   // false, then true
    EXPECT_EQ(g.count, 1);    // false after the rename
    EXPECT_EQ(none.count, 1); // false once loaded
    EXPECT_EQ(cn.count, 2);   // false, then true
}

// ------------------------------------------------------- core verdicts

namespace {

// A stand-in core on a pipe of its own, reached through the real client,
// handler and facade; every call it receives goes to a log.
class VerdictsTest : public CustomProfileStateTest {
protected:
    // The base SetUp() runs first because it empties the store. The container it makes is replaced
    // at the end by one that knows the core.
    void SetUp() override {
        CustomProfileStateTest::SetUp();
        // The library is initialised once per process, so a later test finds it ready and skips
        // this.
        if (!isNimbrelLibInitialized())
            await(NimbrelLib::instance().init());
        callLog_ = dir_.path() + QStringLiteral("/calls.jsonl");
        // Has to be set before startCore() launches the process, which can then take it from its
        // environment.
        qputenv("VELTRIN_STAND_IN_CALL_LOG", callLog_.toUtf8());
        // Each layer is handed the one before it, from the binding up to the controller, so they
        // are built in this order and taken down from the other end. The binding is opened before
        // any core runs, since the core is the side that connects.
        binding_ = std::make_unique<DesktopCoreTransportBinding>(IpcCoreTransport::create(pipe_));
        await(binding_->open());
        client_ = std::make_unique<CoreRpcClient>(*binding_);
        handler_ = std::make_unique<RpcCoreHandler>(*client_);
        controller_ = std::make_unique<CoreController>(*handler_);
        // The container gets a bare pointer and controller_ stays the owner, so the controller
        // must outlive the container.
        makeContainer({coreHandlerProvider.overrideWithValue(controller_.get())});
    }
    void TearDown() override {
        // Destroys the container first, while the controller its cells point to is still alive.
        CustomProfileStateTest::TearDown();
        controller_.reset();
        handler_.reset();
        // The client closes while its binding still exists. The binding itself closes only after
        // the core process has been stopped.
        await(client_->close());
        client_.reset();
        core_.kill();
        core_.waitForFinished(3000);
        await(binding_->close());
        binding_.reset();
        drainEvents();
        // Keeps later tests in this process from logging to a directory that is about to be
        // removed.
        qunsetenv("VELTRIN_STAND_IN_CALL_LOG");
    }

    void startCore(const QByteArray &scenario) {
        QFile file(dir_.path() + QStringLiteral("/scenario.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        file.close();
        veltrin::test::startStandInCore(core_, pipe_, file.fileName());
        ASSERT_TRUE(core_.waitForStarted(5000));
        // Without this wait a test could call the core before it has connected.
        await(binding_->waitUntilConnected(std::chrono::seconds(10)));
    }

    // The definitions of each validateProxies call, by name.
    QList<QStringList> validations() const {
        // One inner list per call, in the order logged. Only names are kept, so two forms of the
        // same proxy look alike here. A definition without a name shows as an empty string.
        QList<QStringList> out;
        for (const Json &call : veltrin::test::standInCalls(callLog_, QStringLiteral("validateProxies"))) {
            QStringList names;
            for (const Json &definition : call["arguments"])
                names.append(QString::fromStdString(definition.value("name", std::string())));
            out.append(names);
        }
        return out;
    }

    // Reads as an empty map while there is no value yet, so an empty result alone does not show
    // that the core accepted everything. Pair it with settled() or with the call log.
    ProxyCoreErrors errorsNow() {
        return container->read(customProxyCoreErrorsProvider).valueOrNull().value_or(ProxyCoreErrors());
    }

    // A failed check counts as settled too. The result is false when the wait runs out.
    bool settled() {
        return spinUntil([&] {
            const auto state = container->read(customProxyCoreErrorsProvider);
            return !state.isLoading() && (state.hasValue() || state.hasError());
        });
    }

    QTemporaryDir dir_;
    QString callLog_;
    // GoogleTest makes a new fixture object for each test, so every test gets its own pipe name
    // and cannot meet another test's core.
    QString pipe_ = veltrin::test::freshPipeName();
    QProcess core_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    std::unique_ptr<CoreRpcClient> client_;
    std::unique_ptr<RpcCoreHandler> handler_;
    std::unique_ptr<CoreController> controller_;
};

} // namespace

TEST_F(VerdictsTest, EachDefinitionIsJudgedOnce) {
    startCore("{}");
    lists.push_back(loaded(customProxiesProvider));
    // Its count is not read here; it is there so that the verdict cell has a listener and follows
    // the list.
    Heard<AsyncValue<ProxyCoreErrors>> heard(*container, customProxyCoreErrorsProvider);
    ASSERT_TRUE(settled());
    EXPECT_EQ(errorsNow(), ProxyCoreErrors());
    EXPECT_TRUE(validations().isEmpty()); // no proxies: no call

    // B and C carry the same (rejected) definition.
    container->controller(customProxiesProvider)->putAll({proxy(1, "A"), proxy(2, "B", ""), proxy(3, "B", "")});
    settle();
    // Errors are keyed by proxy id and accepted proxies have no entry, so A is absent and the size
    // is 2.
    ASSERT_TRUE(spinUntil([&] { return errorsNow().size() == 2; }));
    EXPECT_EQ(errorsNow().value(2), errorsNow().value(3));
    EXPECT_TRUE(errorsNow().value(2).contains("name and type are required")) << errorsNow().value(2).toStdString();
    // All three were unknown when the call went out, and equal definitions inside one call are not
    // merged, hence B twice.
    EXPECT_EQ(validations(), (QList<QStringList>{{"A", "B", "B"}}));

    // A new proxy: only its definition is sent. An edit and its undoing:
    // the earlier form is known.
    container->controller(customProxiesProvider)->put(proxy(4, "D"));
    settle();
    ASSERT_TRUE(spinUntil([&] { return validations().size() == 2; }));
    // Its verdicts are kept before the next edit asks again (under load
    // the next edit could come while they were still on their way).
    ASSERT_TRUE(settled());
    // Same id and name but another type, so this is a new definition and must be sent.
    container->controller(customProxiesProvider)->put(proxy(1, "A", "vmess"));
    settle();
    ASSERT_TRUE(spinUntil([&] { return validations().size() == 3; }));
    ASSERT_TRUE(settled());
    container->controller(customProxiesProvider)->put(proxy(1, "A"));
    settle();
    ASSERT_TRUE(settled());
    // The third entry is the vmess form of A. Going back to the first form adds no fourth call,
    // which shows that verdicts are remembered by definition and not just by the latest state of
    // an id.
    EXPECT_EQ(validations(), (QList<QStringList>{{"A", "B", "B"}, {"D"}, {"A"}}));

    // The list's issues carry the verdicts after the name issues.
    ASSERT_TRUE(spinUntil([&] { return container->read(customProxyListIssuesProvider).size() == 2; }));
    const QList<CustomIssue> b = container->read(customProxyListIssuesProvider).value(2);
    // Only ids 2 and 3 have issues, and each has two: the shared name and the core's rejection.
    ASSERT_EQ(b.size(), 2);
    EXPECT_EQ(b[0], CustomIssue(DuplicateNameIssue{"B"}));
    EXPECT_TRUE(b[1].is<CoreRejectedIssue>());
}

TEST_F(VerdictsTest, AFailedCheckIsNotRetriedUntilTheProxiesChange) {
    // "once" limits the error to the first validateProxies call; the next one is judged normally.
    startCore(R"({"methods": {"validateProxies": {"action": "error", "once": true, "message": "busy"}}})");
    lists.push_back(loaded(customProxiesProvider));
    // The proxy has no type, so a check that succeeds would reject it. That makes a lost verdict
    // visible later.
    container->controller(customProxiesProvider)->putAll({proxy(1, "A", "")});
    settle();
    Heard<AsyncValue<ProxyCoreErrors>> heard(*container, customProxyCoreErrorsProvider);
    ASSERT_TRUE(spinUntil([&] { return container->read(customProxyCoreErrorsProvider).hasError(); }));
    drainEvents();
    // Events were drained just before, so a retry triggered by the error itself would have had its
    // chance to show up in the log.
    EXPECT_EQ(validations().size(), 1);
    // Nothing from the failed call was kept: the rejection is unknown yet.
    EXPECT_EQ(container->read(customProxyListIssuesProvider), IssuesById());

    container->controller(customProxiesProvider)->put(proxy(2, "B"));
    settle();
    // The one error is A's, as B has a type and is accepted.
    ASSERT_TRUE(spinUntil([&] { return errorsNow().size() == 1; }));
    // A is sent again together with B, because the failed call left no verdict for it.
    EXPECT_EQ(validations(), (QList<QStringList>{{"A"}, {"A", "B"}}));
}

TEST_F(VerdictsTest, IssuesFollowTheProfilesLists) {
    startCore("{}");
    // Sets up two faults at once: group G lists US, which does not exist, and HK dials through G
    // while being a member of G, which makes a loop. The proxy named REJECT matters only for the
    // proxy list at the end.
    storeProfile({group(11, "G", {"HK", "US"})}, {proxy(5, "HK"), proxy(6, "REJECT")}, {{5, "G"}});
    Heard<CustomProfileIssues> issues(*container, customProfileIssuesProvider(1));
    lists.push_back(loaded(customGroupNamesProvider));
    lists.push_back(loaded(profileRulesProvider(1)));
    container->controller(profileRulesProvider(1))
        ->put(Rule({.id = 21, .ruleAction = RuleAction::DOMAIN, .content = "a.com", .ruleTarget = "US"}));
    settle();
    // The rule is the last input written, so waiting for its issue means the earlier lists have
    // been taken in as well.
    ASSERT_TRUE(spinUntil([&] { return container->read(customProfileIssuesProvider(1)).rules().size() == 1; }));
    const CustomProfileIssues found = container->read(customProfileIssuesProvider(1));
    // Issues are keyed by the id of the row they belong to. The loop is reported twice, at group
    // 11 and below at the link of proxy 5, so either row can show it.
    EXPECT_EQ(found.proxyGroups(), (IssuesById{{11, {MissingProxiesIssue{{"US"}}, DialerLoopIssue{"HK", "G"}}}}));
    EXPECT_EQ(found.rules(), (IssuesById{{21, {MissingTargetIssue{"US"}}}}));
    EXPECT_EQ(found.dialers(), (IssuesById{{5, {DialerLoopIssue{"HK", "G"}}}}));

    // Mended: the member exists, the link goes out, the rule points at G.
    container->controller(customProxiesProvider)->put(proxy(7, "US"));
    // With HK dialling DIRECT, the path no longer comes back to G and both loop issues go.
    container->controller(proxyDialersProvider(1))->set(5, QString("DIRECT"));
    container->controller(profileRulesProvider(1))
        ->put(Rule({.id = 21, .ruleAction = RuleAction::DOMAIN, .content = "a.com", .ruleTarget = "G"}));
    settle();
    // Comparing with a default value demands that groups, rules and dialers are all free of
    // issues. The reserved name of proxy 6 does not count here, being an issue of the proxy list.
    EXPECT_TRUE(spinUntil([&] { return container->read(customProfileIssuesProvider(1)) == CustomProfileIssues(); }));

    // The proxy list: a reserved name, and a name another profile's group
    // bears.
    container->controller(profilesProvider)->put(profile(3, ProfileType::custom, QStringLiteral("Other")));
    lists.push_back(loaded(proxyGroupsProvider(3)));
    // The clash crosses profiles: proxy 7 is named US, and so is a group of profile 3, although
    // profile 1 has no such group.
    container->controller(proxyGroupsProvider(3))->put(group(31, "US", {"DIRECT"}));
    settle();
    // The core accepts every definition here: only the name issues.
    const auto listIssues = [&] { return container->read(customProxyListIssuesProvider); };
    // On a timeout the issues found so far are printed, which shows which of the two is missing.
    EXPECT_TRUE(spinUntil([&] { return listIssues().size() == 2; })) << listIssues().toString().toStdString();
    EXPECT_EQ(listIssues(), (IssuesById{{6, {ReservedNameIssue{"REJECT"}}}, {7, {DuplicateNameIssue{"US"}}}}));
}

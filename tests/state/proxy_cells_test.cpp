/*
 * Drives the cells derived from proxy groups, profile, delays and settings, and checks both their
 * values and how often listeners hear of a change. A test writes source cells through the
 * fixture's helpers, lets the event loop settle, then reads the derived cells and compares the
 * count of a Heard listener. The tests are mostly tables whose steps build on one another within
 * one container. Their counts are running totals, so adding, removing or moving a step shifts the
 * numbers in the rows after it.
 */
#include "tests/support/async.h"
#include "tests/support/state/heard.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"
#include "veltrin/state/tray_cells.h"
#include "veltrin/workers/proxy_groups.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::drainEvents;
using veltrin::test::spinUntil;

// A named namespace: the unity build joins this file with others that have
// helpers of the same names.
namespace proxy_cells_test {

using veltrin::test::Heard;

// Stands in for the profile list: the current profile is whatever the test
// puts here.
const auto testProfileProvider = stateCell<std::optional<Profile>>(QStringLiteral("testProfile"), std::nullopt);

Proxy member(const QString &name, const QString &type = QStringLiteral("Shadowsocks"),
             std::optional<QString> serverDescription = std::nullopt) {
    return Proxy({.name = name, .type = type, .serverDescription = serverDescription});
}

QList<Proxy> members(const QStringList &names) {
    QList<Proxy> out;
    for (const QString &name : names)
        out.append(member(name));
    return out;
}

// The hidden flag defaults to an explicit false because null means something else: in rule mode a
// group with a null flag is left out just like a hidden one, as NoFlag shows in
// GroupsOfTheCurrentModeCarryNoPicks.
Group group(const QString &name, GroupType type, QList<Proxy> all, std::optional<QString> now = std::nullopt,
            std::optional<QString> testUrl = std::nullopt, std::optional<bool> hidden = false) {
    return Group({.type = type, .all = all, .now = now, .hidden = hidden, .testUrl = testUrl, .name = name});
}

// Id, label and URL are fixed, so two profiles from here differ only in the arguments. A step that
// swaps one for the other therefore wakes just the cells that depend on those arguments.
Profile profileWith(OrderedMap<QString> selected, OrderedSet<QString> unfolded = {},
                    std::optional<QString> currentGroup = std::nullopt, OrderedMap<QString> headers = {}) {
    return Profile({.id = 1,
                    .type = ProfileType::url,
                    .label = QStringLiteral("P"),
                    .currentGroupName = currentGroup,
                    .url = QStringLiteral("https://sub.example.com/p"),
                    .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration,
                    .selectedMap = selected,
                    .unfoldSet = unfolded,
                    .providerHeaders = headers});
}

QStringList namesOf(const QList<Group> &groups) {
    QStringList out;
    for (const Group &g : groups)
        out.append(g.name());
    return out;
}

// A group that is not in the list gives an empty result, the same as a group without members.
// Tables use this for groups that a search has removed.
QStringList memberNamesOf(const QList<Group> &groups, const QString &name) {
    QStringList out;
    if (const std::optional<Group> g = getGroup(groups, name))
        for (const Proxy &p : g->all())
            out.append(p.name());
    return out;
}

// Gives each test its own container in which the current profile follows testProfileProvider, plus
// short setters for the source cells. The setters only write; checking a listener's count needs
// settle first.
class ProxyCellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        container = std::make_unique<StateContainer>(std::vector<CellOverride>{
            currentProfileProvider.overrideWith([](CellRef ref) { return ref.watch(testProfileProvider); })});
        // As the application-state manager does: keeps the settings cells.
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
        // Holds the test profile for the whole test, so that a value set in one step does not
        // depend on some derived cell watching it until the next.
        profileKeeper = container->listen(testProfileProvider, [](const auto &, const auto &) {});
    }
    // The subscriptions are let go while their container still exists. The events are drained
    // last, so that work queued during the teardown does not run inside the next test.
    void TearDown() override {
        settings = {};
        profileKeeper = {};
        container.reset();
        drainEvents();
    }

    void setProfile(std::optional<Profile> p) { container->controller(testProfileProvider)->setValue(std::move(p)); }
    // The qualifier matters in the unity build: notifier_value_test.cpp has a groupsProvider of
    // its own in an unnamed namespace, and the plain name would be ambiguous once both are in one
    // translation unit.
    void setGroups(QList<Group> groups) { container->controller(veltrin::groupsProvider)->setValue(std::move(groups)); }
    // Stores results for one test URL and leaves earlier results of other proxies and URLs in
    // place. FailedProxiesHideOnlyAfterTheirBatchAndNeverTheCurrentOne relies on this when it
    // sends a new result for Good alone and expects Bad to stay hidden.
    void setDelays(const QString &url, const QList<std::pair<QString, qint64>> &delays) {
        QList<Delay> list;
        for (const auto &[name, value] : delays)
            list.append(Delay({.name = name, .url = url, .value = value}));
        container->controller(delayDataSourceProvider)->setDelays(list);
    }
    // The three helpers hand the current record to the change and store what it returns. Changes
    // are written with copyWith, so fields set by earlier steps survive.
    template <typename F> void patch(F change) { container->controller(patchClashConfigProvider)->update(change); }
    template <typename F> void style(F change) { container->controller(proxiesStyleSettingProvider)->update(change); }
    template <typename F> void app(F change) { container->controller(appSettingProvider)->update(change); }
    void setMode(Mode mode) {
        patch([mode](const PatchClashConfig &p) { return p.copyWith({.mode = mode}); });
    }
    void setHiding(bool on) {
        style([on](const ProxiesStyleProps &s) { return s.copyWith({.hideTimeoutProxies = on}); });
    }
    // Runs between a write and the check of a count, so that notifications still queued for
    // derived cells are delivered first. Several writes before one settle can reach a listener as
    // a single change.
    void settle() { drainEvents(); }

    // Declared before the subscriptions, so it is destroyed after them should TearDown not have
    // released them.
    std::unique_ptr<StateContainer> container;
    CellSubscription settings;
    CellSubscription profileKeeper;
};

TEST_F(ProxyCellsTest, StoredSelectionsAndTheMemberEachGroupCountsAsSelected) {
    const QString pick = QStringLiteral("Pick");
    const QString autoGroup = QStringLiteral("Auto");
    Heard<OrderedMap<QString>> selected(*container, selectedMapProvider);
    Heard<std::optional<QString>> stored(*container, proxyNameProvider(pick));
    Heard<std::optional<QString>> pickShown(*container, selectedProxyNameProvider(pick));
    Heard<std::optional<QString>> autoShown(*container, selectedProxyNameProvider(autoGroup));
    // The core's pick for Pick stays at B in both versions, so a shown A can only come from the
    // profile, and a shown B means the fallback to the core was taken.
    const auto groupsWithAutoNow = [&](const QString &now) {
        return QList<Group>{group(pick, GroupType::Selector, members({"A", "B"}), QStringLiteral("B")),
                            group(autoGroup, GroupType::URLTest, members({"A", "B"}), now)};
    };
    const auto selections = [](const QString &p, const QString &a) {
        return OrderedMap<QString>{{QStringLiteral("Pick"), p}, {QStringLiteral("Auto"), a}};
    };

    // The three names are the expected reads after the step, and the four counts are totals since
    // the listeners were attached, in the order selected map, stored name, shown name of Pick,
    // shown name of Auto.
    struct Step {
        const char *what;
        std::function<void()> change;
        std::optional<QString> stored, pickShown, autoShown;
        int selectedCount, storedCount, pickCount, autoCount;
    };
    // Stored and shown names move separately. The shown name of Pick runs null, B, A, A, B, B, B,
    // which is three changes. Its stored name runs null, null, A, A, Z, Z, null, also three, but
    // at other steps: losing the profile clears the stored name while the core's B stays on show.
    // For Auto, going from null to an empty name already counts as a change.
    const QList<Step> steps = {
        {"no profile, no groups", [] {}, std::nullopt, std::nullopt, std::nullopt, 0, 0, 0, 0},
        {"groups arrive", [&] { setGroups(groupsWithAutoNow(QString())); }, std::nullopt, "B", "", 0, 0, 1, 1},
        // A URL-test group without `now` shows its pin.
        {"profile with picks", [&] { setProfile(profileWith(selections("A", "B"))); }, "A", "A", "B", 1, 1, 2, 2},
        // With `now`, a URL-test group shows it even when another is pinned.
        {"auto group reports now", [&] { setGroups(groupsWithAutoNow("A")); }, "A", "A", "A", 1, 1, 2, 3},
        // A stored pick that is no member: the core's `now`.
        {"pick of a non-member", [&] { setProfile(profileWith(selections("Z", "B"))); }, "Z", "B", "A", 2, 2, 3, 3},
        {"unrelated profile change",
         [&] { setProfile(profileWith(selections("Z", "B")).copyWith({.label = QStringLiteral("Q")})); }, "Z", "B", "A",
         2, 2, 3, 3},
        {"profile gone", [&] { setProfile(std::nullopt); }, std::nullopt, "B", "A", 3, 3, 3, 3},
    };
    for (const Step &s : steps) {
        s.change();
        settle();
        EXPECT_EQ(container->read(proxyNameProvider(pick)), s.stored) << s.what;
        EXPECT_EQ(container->read(selectedProxyNameProvider(pick)), s.pickShown) << s.what;
        EXPECT_EQ(container->read(selectedProxyNameProvider(autoGroup)), s.autoShown) << s.what;
        EXPECT_EQ(selected.count, s.selectedCount) << s.what;
        EXPECT_EQ(stored.count, s.storedCount) << s.what;
        EXPECT_EQ(pickShown.count, s.pickCount) << s.what;
        EXPECT_EQ(autoShown.count, s.autoCount) << s.what;
    }
    // Without a profile the map is empty rather than missing, so readers need no separate case for
    // it.
    EXPECT_TRUE(container->read(selectedMapProvider).isEmpty());
}

TEST_F(ProxyCellsTest, NestedPicksDecideWhichDelayAndPhaseAreShown) {
    const QString inner = QStringLiteral("http://inner/");
    const QString fallback = QStringLiteral("http://default/");
    // The padding checks that the setting is trimmed before it serves as a key: the delays below
    // are stored under the bare URL and would not be found otherwise.
    app([&](const AppSettingProps &a) { return a.copyWith({.testUrl = " " + fallback + " "}); });
    // Outer leads through Inner to X, and Inner brings its own test URL. Tagged leads through
    // Plain to X, and Plain brings none. Empty has no pick to follow, and LoopA and LoopB point at
    // each other.
    setGroups({
        group("Outer", GroupType::Selector, {member("Inner", "Selector"), member("Y")}, QStringLiteral("Inner")),
        group("Inner", GroupType::Selector, members({"X", "Y"}), QStringLiteral("X"), inner),
        // The inner group has no test URL: the outer one's is not used.
        group("Tagged", GroupType::Selector, {member("Plain", "Selector")}, QStringLiteral("Plain"),
              QStringLiteral("http://tagged/")),
        group("Plain", GroupType::Selector, members({"X"}), QStringLiteral("X")),
        group("Empty", GroupType::Selector, members({"X"}), QString()),
        group("LoopA", GroupType::Selector, {member("LoopB", "Selector")}, QStringLiteral("LoopB")),
        group("LoopB", GroupType::Selector, {member("LoopA", "Selector")}, QStringLiteral("LoopA")),
    });
    // X gets a different delay under each URL, 120, 300, 50 and 7, so a wrong choice of URL shows
    // up as a wrong number.
    setDelays(inner, {{"X", 120}});
    setDelays(fallback, {{"X", 300}, {"Y", 80}});
    setDelays(QStringLiteral("http://given/"), {{"X", 50}});
    setDelays(QStringLiteral("http://tagged/"), {{"X", 7}});

    struct Resolve {
        QString name;
        SelectedProxyState state;
    };
    // The URL in the result belongs to the last group on the path, so Tagged ends with none
    // although it has one itself. A group without a pick resolves to its own name and still counts
    // as a group.
    const QList<Resolve> resolves = {
        {"Outer", SelectedProxyState({.proxyName = "X", .group = true, .testUrl = inner})},
        {"Tagged", SelectedProxyState({.proxyName = "X", .group = true})},
        {"Empty", SelectedProxyState({.proxyName = "Empty", .group = true})},
        // A loop stops where it would enter a group a second time.
        {"LoopA", SelectedProxyState({.proxyName = "LoopA", .group = true})},
        {"", SelectedProxyState({.proxyName = ""})},
    };
    for (const Resolve &r : resolves)
        EXPECT_EQ(container->read(realSelectedProxyStateProvider(r.name)), r.state) << r.name.toStdString();

    struct DelayCase {
        QString name;
        std::optional<QString> testUrl;
        std::optional<qint64> delay;
    };
    // The URL found on the path comes first, then the one given by the caller, then the setting.
    // Outer stays at 120 under a given URL because Inner has its own. Tagged gives 300 from the
    // setting, not 7, and 50 once a URL is given, which is trimmed too. Empty resolves to its own
    // name, which has no delay, and Nowhere is unknown, so both read null.
    const QList<DelayCase> delays = {
        {"Outer", std::nullopt, 120},
        {"Outer", QStringLiteral("http://given/"), 120},
        {"Tagged", std::nullopt, 300},
        {"Tagged", QStringLiteral(" http://given/ "), 50},
        {"X", std::nullopt, 300},
        {"Empty", std::nullopt, std::nullopt},
        {"Nowhere", std::nullopt, std::nullopt},
    };
    for (const DelayCase &d : delays)
        EXPECT_EQ(container->read(delayProvider(ProxyDelayArg({.proxyName = d.name, .testUrl = d.testUrl}))), d.delay)
            << d.name.toStdString() << " " << d.testUrl.value_or("-").toStdString();

    // Only the entry in effect wakes the delay; a new pick moves it.
    const ProxyDelayArg outer({.proxyName = QStringLiteral("Outer")});
    Heard<std::optional<qint64>> heard(*container, delayProvider(outer));
    // Attached while Outer still resolves to X. Neither X nor Y has a pending test when the pick
    // moves, so the phase stays null across the move and the count is still 0 when the phase steps
    // begin.
    Heard<std::optional<DelayTestPhase>> phase(*container, delayTestPhaseProvider(outer));
    // Outer resolves to X under Inner's URL, so a new result for X under the default URL is not
    // its concern.
    setDelays(fallback, {{"X", 301}});
    settle();
    EXPECT_EQ(heard.count, 0);
    setDelays(inner, {{"X", 130}});
    settle();
    EXPECT_EQ(container->read(delayProvider(outer)), 130);
    // Y is a plain proxy and Outer has no test URL, so the lookup moves to Y under the default
    // URL, which is 80. With the earlier step from 120 to 130 that makes two changes.
    setProfile(profileWith({{QStringLiteral("Outer"), QStringLiteral("Y")}}));
    settle();
    EXPECT_EQ(container->read(delayProvider(outer)), 80);
    EXPECT_EQ(heard.count, 2);

    // Phases of the proxy in effect (Y under the default URL now).
    auto pending = container->controller(pendingDelayTestsProvider);
    // A pending test is identified by URL and proxy name together, so the key has to use the
    // trimmed default URL, the one Outer's lookup now ends at.
    const QString key = delayTestKey(fallback, QStringLiteral("Y"));
    struct PhaseStep {
        PendingDelayTests::Changes changes;
        std::optional<DelayTestPhase> phase;
        int count;
    };
    // The first row queues X under Inner's URL, which Outer has moved away from, so nothing is
    // heard. The other rows take Y's key through its life: acquired reads as queued, started as
    // running, and finished removes the phase again.
    const QList<PhaseStep> phases = {
        {{.acquired = {delayTestKey(inner, "X")}}, std::nullopt, 0},
        {{.acquired = {key}}, DelayTestPhase::queued, 1},
        {{.started = {key}}, DelayTestPhase::running, 2},
        {{.finished = {key}}, std::nullopt, 3},
    };
    for (const PhaseStep &p : phases) {
        pending->apply(p.changes);
        settle();
        EXPECT_EQ(container->read(delayTestPhaseProvider(outer)), p.phase);
        EXPECT_EQ(phase.count, p.count);
    }
}

TEST_F(ProxyCellsTest, DefaultTestUrlFallsBackToTheSettings) {
    struct Case {
        QString setting;
        std::optional<QString> given;
        QString expected;
    };
    // Both sources are trimmed before they are judged, and a blank given URL counts as none. In
    // the second row three spaces become empty, so the padded setting is used and comes out
    // trimmed. When both are blank the result is an empty string, not null.
    const QList<Case> cases = {
        {"http://s/", QStringLiteral(" http://g/ "), "http://g/"},
        {" http://s/ ", QStringLiteral("   "), "http://s/"},
        {"http://s/", std::nullopt, "http://s/"},
        {"  ", QStringLiteral(" "), ""},
        {"", std::nullopt, ""},
    };
    for (const Case &c : cases) {
        app([&](const AppSettingProps &a) { return a.copyWith({.testUrl = c.setting}); });
        settle();
        EXPECT_EQ(container->read(realTestUrlProvider(c.given)), c.expected) << c.setting.toStdString();
    }
}

TEST_F(ProxyCellsTest, DelaySnapshotMovesWithTheSortCounterAndEmptiesAtOnce) {
    Heard<DelayMap> heard(*container, delaysAtLastTestBatchProvider);
    // Reads one entry of the snapshot under the test URL u. A missing URL, a missing proxy and a
    // stored null all come back as nullopt, so the steps cannot tell them apart.
    const auto snapshotOf = [&](const QString &name) -> std::optional<qint64> {
        // The map is kept in a local because the find calls return pointers into it. The value is
        // copied out before the map goes away.
        const DelayMap map = container->read(delaysAtLastTestBatchProvider);
        const auto *delays = map.find(QStringLiteral("u"));
        const std::optional<qint64> *delay = delays ? delays->find(name) : nullptr;
        return delay ? *delay : std::nullopt;
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        std::optional<qint64> a, b;
        int count;
    };
    // Raising the sort counter is what marks the end of a batch and takes a new snapshot; results
    // alone leave the old one in place. The full setup is the exception: it empties the snapshot
    // without a counter step, for a third change. Raising the counter after that takes an equally
    // empty snapshot, so the count stays at 3.
    const QList<Step> steps = {
        {"a result of a running batch",
         [&] {
             setDelays("u", {{"a", 10}});
         },
         std::nullopt, std::nullopt, 0},
        {"the batch ends", [&] { container->controller(sortNumProvider)->add(); }, 10, std::nullopt, 1},
        {"next batch runs",
         [&] {
             // The live delays now hold a failure and a new proxy, yet the snapshot still reads 10
             // and nothing. Both arrive together when the counter rises, as one change.
             setDelays("u", {{"a", -1}, {"b", 20}});
         },
         10, std::nullopt, 1},
        {"and ends", [&] { container->controller(sortNumProvider)->add(); }, -1, 20, 2},
        {"a full setup clears the delays", [&] { resetRuntimeForFullSetup(*container); }, std::nullopt, std::nullopt,
         3},
        {"a batch with nothing new", [&] { container->controller(sortNumProvider)->add(); }, std::nullopt, std::nullopt,
         3},
    };
    for (const Step &s : steps) {
        s.change();
        settle();
        EXPECT_EQ(snapshotOf("a"), s.a) << s.what;
        EXPECT_EQ(snapshotOf("b"), s.b) << s.what;
        EXPECT_EQ(heard.count, s.count) << s.what;
    }
}

TEST_F(ProxyCellsTest, GroupFlagsWalkNestedGroupsOnceAndAtMostFiveLevels) {
    // A ring G0 -> G1 -> ... -> G6 -> G0, each with its own flag; G1 repeats
    // G0's flag and names a member that is no group.
    QList<Group> ring;
    for (int i = 0; i < 7; ++i) {
        QStringList flags{QStringLiteral("F%1").arg(i)};
        // The modulo closes the ring, so G6 names G0. Without a bound or a memory of visited
        // groups the walk would not end.
        QStringList nested{QStringLiteral("G%1").arg((i + 1) % 7)};
        if (i == 1) {
            // Both extras go in front, so they are met before F1 and G2. Starting at G0, the
            // repeated F0 must not appear twice, and the unknown name must be skipped without
            // ending the walk or using up a level.
            flags.prepend(QStringLiteral("F0"));
            nested.prepend(QStringLiteral("NoGroup"));
        }
        ring.append(group(QStringLiteral("G%1").arg(i), GroupType::Selector, {})
                        .copyWith({.memberFlags = flags, .memberGroups = nested}));
    }
    setGroups(ring);
    struct Case {
        QString name;
        QStringList flags;
    };
    // Flags come in the order of the walk, and the starting group is the first of the five levels.
    // From G5 the path is G5, G6, G0, G1, G2. G1 offers F0 again, but G0 has already given it, so
    // the result is F5, F6, F0, F1, F2. An unknown group gives an empty list.
    const QList<Case> cases = {
        {"G0", {"F0", "F1", "F2", "F3", "F4"}},
        {"G5", {"F5", "F6", "F0", "F1", "F2"}},
        {"G6", {"F6", "F0", "F1", "F2", "F3"}},
        {"Missing", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(container->read(groupFlagsProvider(c.name)), c.flags) << c.name.toStdString();

    // Only a change of the flags themselves is heard.
    Heard<QStringList> heard(*container, groupFlagsProvider("G0"));
    // The group list does change here, but Extra is not on the path from G0, so the flags come out
    // equal.
    setGroups(ring + QList<Group>{group("Extra", GroupType::Selector, {})});
    settle();
    EXPECT_EQ(heard.count, 0);
    // G4 is the fifth and last level reached from G0, so its new flag replaces F4 at the end of
    // the list. A change further along, in G5, would be out of reach.
    ring[4] = ring[4].copyWith({.memberFlags = {"F9"}});
    setGroups(ring);
    settle();
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(container->read(groupFlagsProvider("G0")), (QStringList{"F0", "F1", "F2", "F3", "F9"}));
}

TEST_F(ProxyCellsTest, GroupsOfTheCurrentModeCarryNoPicks) {
    // Puts the same pick into the groups and into the members of Pick, so that the checks below
    // can show it is removed in both places.
    const auto groupsWithNow = [](const QString &now) {
        return QList<Group>{
            group("Pick", GroupType::Selector,
                  {member("A").copyWith({.now = now}), member("Sub", "Selector").copyWith({.now = now})}, now),
            group("Secret", GroupType::Selector, members({"A"}), now, std::nullopt, true),
            group("NoFlag", GroupType::Selector, members({"A"}), now, std::nullopt, std::nullopt),
            group("GLOBAL", GroupType::Selector, members({"Pick", "A"}), now),
        };
    };
    setGroups(groupsWithNow("A"));
    Heard<GroupsState> heard(*container, currentGroupsStateProvider);
    // Rule mode lists the groups whose hidden flag is an explicit false, and the override takes
    // GLOBAL out of them. Global mode with the override leaves GLOBAL alone, and without it lists
    // all four, hidden ones included. Direct mode has no groups, whatever the override says.
    struct Row {
        Mode mode;
        bool globalOverride;
        QStringList names;
        int count;
    };
    // Starts in rule mode without the override: Pick, GLOBAL.
    const QList<Row> rows = {
        {Mode::rule, false, {"Pick", "GLOBAL"}, 0},
        {Mode::rule, true, {"Pick"}, 1},
        {Mode::global, true, {"GLOBAL"}, 2},
        {Mode::global, false, {"Pick", "Secret", "NoFlag", "GLOBAL"}, 3},
        {Mode::direct, false, {}, 4},
        {Mode::direct, true, {}, 4},
        {Mode::rule, false, {"Pick", "GLOBAL"}, 5},
    };
    for (const Row &r : rows) {
        // Mode and override are both written before the settle. Going from direct with the
        // override to rule without it therefore counts once, although the state between the two
        // writes would have had a list of its own.
        setMode(r.mode);
        container->controller(globalOverrideProvider)->setValue(r.globalOverride);
        settle();
        const QList<Group> groups = container->read(currentGroupsStateProvider).value();
        EXPECT_EQ(namesOf(groups), r.names) << enumName(r.mode).toStdString() << r.globalOverride;
        EXPECT_EQ(heard.count, r.count) << enumName(r.mode).toStdString() << r.globalOverride;
        // The views built on this list, visible groups and search results, have to be empty as
        // well, even for a search text that could match.
        if (r.mode == Mode::direct) {
            EXPECT_TRUE(container->read(visibleGroupsStateProvider).value().isEmpty());
            EXPECT_TRUE(container->read(filterGroupsStateProvider("a")).value().isEmpty());
        }
    }
    for (const Group &g : container->read(currentGroupsStateProvider).value()) {
        // The group's pick has to be present but empty, since nullopt would not equal a QString.
        // For members, either null or empty is accepted.
        EXPECT_EQ(g.now(), QString());
        for (const Proxy &p : g.all())
            EXPECT_TRUE(!p.now() || p.now()->isEmpty());
    }
    // A pick alone changes none of the views.
    setGroups(groupsWithNow("Sub"));
    settle();
    EXPECT_EQ(heard.count, 5);
    // The pick is removed only from the views. The name shown as selected is still found, and
    // follows the core's new choice.
    EXPECT_EQ(container->read(selectedProxyNameProvider("Pick")), "Sub");
}

TEST_F(ProxyCellsTest, FailedProxiesHideOnlyAfterTheirBatchAndNeverTheCurrentOne) {
    const QString url = QStringLiteral("http://d/");
    app([&](const AppSettingProps &a) { return a.copyWith({.testUrl = url}); });
    // Main holds one member for each reason to stay or go: the current one, a good one, a failed
    // one, one without a result, one of type Reject, and a nested group.
    setGroups({
        group("Main", GroupType::Selector,
              {member("Cur"), member("Good"), member("Bad"), member("Untested"), member("Block", "Reject"),
               member("Sub", "Selector")},
              QStringLiteral("Cur")),
        group("Sub", GroupType::Selector, members({"Bad2"}), QStringLiteral("Bad2")),
        group("AllBad", GroupType::Selector, members({"Bad", "Bad2"}), QString()),
    });
    // Both 0 and a negative delay count as failed. Of the failed ones in Main only Bad will hide:
    // Cur is the current pick, Block is of type Reject, and Sub stays as a group although its own
    // pick Bad2 failed.
    setDelays(url, {{"Cur", -1}, {"Good", 100}, {"Bad", 0}, {"Bad2", -1}, {"Block", -1}});
    // Hiding looks at the snapshot of the last finished batch, so the results above take part only
    // after this counter step.
    container->controller(sortNumProvider)->add();
    Heard<GroupsState> heard(*container, visibleGroupsStateProvider);
    const QStringList all{"Cur", "Good", "Bad", "Untested", "Block", "Sub"};

    struct Step {
        const char *what;
        std::function<void()> change;
        QStringList main;
        int count;
    };
    // Good fails during a batch and leaves the list only when that batch ends. Once the snapshot
    // is empty nothing counts as failed and the full list returns. Switching hiding off after that
    // gives the same list, so the count stays at 4.
    const QList<Step> steps = {
        {"hiding off", [] {}, all, 0},
        {"hiding on", [&] { setHiding(true); }, {"Cur", "Good", "Untested", "Block", "Sub"}, 1},
        {"a failure while the batch runs",
         [&] {
             setDelays(url, {{"Good", -1}});
         },
         {"Cur", "Good", "Untested", "Block", "Sub"},
         1},
        {"the batch ends",
         [&] { container->controller(sortNumProvider)->add(); },
         {"Cur", "Untested", "Block", "Sub"},
         2},
        {"the user picks Good",
         [&] {
             // The pick stored in the profile outranks the core's Cur. Good comes back although it
             // failed, and Cur, no longer current, is hidden for its own failure.
             setProfile(profileWith({{QStringLiteral("Main"), QStringLiteral("Good")}}));
         },
         {"Good", "Untested", "Block", "Sub"},
         3},
        {"delays cleared", [&] { resetRuntimeForFullSetup(*container); }, all, 4},
        {"hiding off again", [&] { setHiding(false); }, all, 4},
    };
    for (const Step &s : steps) {
        s.change();
        settle();
        const QList<Group> groups = container->read(visibleGroupsStateProvider).value();
        EXPECT_EQ(memberNamesOf(groups, "Main"), s.main) << s.what;
        // Every member of AllBad failed: all stay.
        EXPECT_EQ(memberNamesOf(groups, "AllBad"), (QStringList{"Bad", "Bad2"})) << s.what;
        EXPECT_EQ(heard.count, s.count) << s.what;
    }
}

TEST_F(ProxyCellsTest, SearchKeepsMatchingMembersThenHides) {
    const QString url = QStringLiteral("http://d/");
    app([&](const AppSettingProps &a) { return a.copyWith({.testUrl = url}); });
    // The three members differ in where a text can match: HK-a by name, US-b by its server
    // description as well as its name, and both by their type. JP-c matches none of the search
    // texts used here.
    setGroups({
        group("Pick", GroupType::Selector,
              {member("HK-a", "Vmess"), member("US-b", "Trojan", QStringLiteral("HK relay")), member("JP-c")},
              QStringLiteral("HK-a")),
        group("Other", GroupType::Selector, members({"JP-c"}), QStringLiteral("JP-c")),
    });
    struct Case {
        QString text;
        bool hiding;
        QStringList groups;
        QStringList pickMembers;
    };
    // The text is trimmed, split into words and compared without regard to case, and a member must
    // match all the words. For hk vmess, HK-a has the first in its name and the second in its
    // type, while US-b has only the first. A group without a match disappears, which is why Other
    // is missing from the search rows.
    const QList<Case> cases = {
        {"   ", false, {"Pick", "Other"}, {"HK-a", "US-b", "JP-c"}},
        {"hk", false, {"Pick"}, {"HK-a", "US-b"}},
        {"TROJAN", false, {"Pick"}, {"US-b"}},
        {"hk vmess", false, {"Pick"}, {"HK-a"}},
        {"zz", false, {}, {}},
        {"hk", true, {"Pick"}, {"HK-a"}},
        {"  ", true, {"Pick", "Other"}, {"HK-a", "JP-c"}},
    };
    // US-b has failed from the start, so the rows without hiding prove that the setting decides.
    // With hiding on, hk drops from two members to HK-a alone.
    setDelays(url, {{"US-b", -1}});
    container->controller(sortNumProvider)->add();
    for (const Case &c : cases) {
        setHiding(c.hiding);
        settle();
        const QList<Group> groups = container->read(filterGroupsStateProvider(c.text)).value();
        EXPECT_EQ(namesOf(groups), c.groups) << c.text.toStdString() << c.hiding;
        EXPECT_EQ(memberNamesOf(groups, "Pick"), c.pickMembers) << c.text.toStdString() << c.hiding;
        // A blank text is not a search: the result equals the visible groups as a whole, not just
        // in the names compared above.
        if (c.text.trimmed().isEmpty())
            EXPECT_EQ(container->read(filterGroupsStateProvider(c.text)), container->read(visibleGroupsStateProvider));
    }
}

TEST_F(ProxyCellsTest, ListAndTabStatesFollowSearchProfileAndStyle) {
    setGroups({group("Pick", GroupType::Selector, members({"HK-a", "US-b"}), QStringLiteral("HK-a")),
               group("Other", GroupType::Selector, members({"JP-c"}), QStringLiteral("JP-c"))});
    Heard<ProxiesTabControllerState> tabs(*container, proxiesTabControllerStateProvider);
    Heard<bool> testing(*container, currentGroupDelayTestingProvider);
    auto query = container->controller(queryProvider(QueryTag::proxies));
    const OrderedSet<QString> unfolded{QStringLiteral("Pick")};

    // The profile brings the unfolded groups and the current tab. It is written together with the
    // card type before one settle, so the tab bar hears a single change.
    setProfile(profileWith({}, unfolded, QStringLiteral("Other")));
    style([](const ProxiesStyleProps &s) { return s.copyWith({.cardType = ProxyCardType::compact}); });
    settle();
    ProxiesListState list = container->read(proxiesListStateProvider);
    EXPECT_EQ(namesOf(list.groups()), (QStringList{"Pick", "Other"}));
    EXPECT_EQ(list.currentUnfoldSet(), unfolded);
    EXPECT_EQ(list.proxyCardType(), ProxyCardType::compact);
    EXPECT_EQ(container->read(proxiesTabStateProvider).currentGroupName(), "Other");
    EXPECT_EQ(container->read(proxiesTabControllerStateProvider),
              ProxiesTabControllerState({.groupNames = {"Pick", "Other"}, .currentGroupName = "Other"}));
    EXPECT_EQ(tabs.count, 1);

    query->setValue(QStringLiteral("hk"));
    settle();
    // The state is a value taken at the time of the read, so it has to be read again to see the
    // search.
    list = container->read(proxiesListStateProvider);
    // Only Pick has a member that matches hk, so Other leaves the list and the tab bar alike. That
    // is the second change the tab bar hears.
    EXPECT_EQ(namesOf(list.groups()), QStringList{"Pick"});
    EXPECT_EQ(container->read(proxiesTabControllerStateProvider).groupNames(), QStringList{"Pick"});
    // The card type is no part of the tab bar's state.
    style([](const ProxiesStyleProps &s) { return s.copyWith({.cardType = ProxyCardType::oneline}); });
    settle();
    EXPECT_EQ(tabs.count, 2);
    EXPECT_EQ(container->read(proxiesTabStateProvider).proxyCardType(), ProxyCardType::oneline);

    // The current tab's group under test.
    auto groupsUnderTest = container->controller(delayTestingGroupsProvider);
    // The current tab is Other at first, so a test of Pick does not count. When the tab moves to
    // Pick, the answer stays true because Pick is still under test. The flag runs false, true,
    // true, false, false, which is two changes. The last row checks that having no current group
    // reads as false.
    const QList<std::pair<std::function<void()>, bool>> steps = {
        {[&] { groupsUnderTest->start("Pick"); }, false},
        {[&] { groupsUnderTest->start("Other"); }, true},
        {[&] { setProfile(profileWith({}, unfolded, QStringLiteral("Pick"))); }, true},
        {[&] { groupsUnderTest->stop("Pick"); }, false},
        {[&] { setProfile(std::nullopt); }, false},
    };
    for (const auto &[change, expected] : steps) {
        change();
        settle();
        EXPECT_EQ(container->read(currentGroupDelayTestingProvider), expected);
    }
    EXPECT_EQ(testing.count, 2);
    // With the profile gone, the unfolded set is empty instead of keeping the last profile's
    // groups.
    EXPECT_TRUE(container->read(unfoldSetProvider).isEmpty());
}

TEST_F(ProxyCellsTest, RefreshTriggerAndProviderSwitches) {
    Heard<NeedUpdateGroups> refresh(*container, needUpdateGroupsProvider);
    struct Step {
        const char *what;
        std::function<void()> change;
        NeedUpdateGroups value;
        int count;
    };
    // The trigger only knows whether the page is the proxies page, so going from logs to dns is no
    // change. A finished batch and a new sort type each count. Hiding belongs to the same style
    // record as the sort type but is not part of the trigger. Rows that leave out isProxies or
    // sortNum expect the defaults of the record.
    const QList<Step> steps = {
        {"proxies page opens", [&] { container->controller(currentPageLabelProvider)->setValue(PageLabel::proxies); },
         NeedUpdateGroups({.isProxies = true, .sortType = ProxiesSortType::none}), 1},
        {"another page", [&] { container->controller(currentPageLabelProvider)->setValue(PageLabel::logs); },
         NeedUpdateGroups({.isProxies = false, .sortType = ProxiesSortType::none}), 2},
        {"still not the proxies page",
         [&] { container->controller(currentPageLabelProvider)->setValue(PageLabel::dns); },
         NeedUpdateGroups({.isProxies = false, .sortType = ProxiesSortType::none}), 2},
        {"a batch ends", [&] { container->controller(sortNumProvider)->add(); },
         NeedUpdateGroups({.sortNum = 1, .sortType = ProxiesSortType::none}), 3},
        {"sort by delay",
         [&] { style([](const ProxiesStyleProps &s) { return s.copyWith({.sortType = ProxiesSortType::delay}); }); },
         NeedUpdateGroups({.sortNum = 1, .sortType = ProxiesSortType::delay}), 4},
        {"another style field", [&] { setHiding(true); },
         NeedUpdateGroups({.sortNum = 1, .sortType = ProxiesSortType::delay}), 4},
    };
    for (const Step &s : steps) {
        s.change();
        settle();
        EXPECT_EQ(container->read(needUpdateGroupsProvider), s.value) << s.what;
        EXPECT_EQ(refresh.count, s.count) << s.what;
    }

    OrderedMap<QString> headers;
    // The switches are one comma-separated header value, and the spaces after the commas must not
    // become part of the names.
    headers.set(QStringLiteral("orbelith-special"), QStringLiteral("onegroup, providermode, noglobal"));
    struct Switches {
        bool profile;
        Mode mode;
        bool oneGroup, providerMode, globalAllowed;
    };
    // The same header gives different answers by mode: onegroup has no effect in global mode,
    // while providermode and noglobal hold in all three. Without a profile no switch is on, and
    // global mode is allowed.
    const QList<Switches> switches = {
        {false, Mode::rule, false, false, true},
        {true, Mode::rule, true, true, false},
        {true, Mode::global, false, true, false},
        {true, Mode::direct, true, true, false},
    };
    for (const Switches &s : switches) {
        setProfile(s.profile ? std::optional<Profile>(profileWith({}, {}, std::nullopt, headers)) : std::nullopt);
        setMode(s.mode);
        settle();
        EXPECT_EQ(container->read(oneGroupProvider), s.oneGroup);
        EXPECT_EQ(container->read(providerModeProvider), s.providerMode);
        EXPECT_EQ(container->read(globalModeAllowedProvider), s.globalAllowed);
    }
}

TEST_F(ProxyCellsTest, SystemProxyStateFollowsRunningSuspendAndProvider) {
    // The network is excluded up front but not yet joined, so it has no effect until the step that
    // sets the current SSID.
    container->controller(excludeSSIDsProvider)->setValue({QStringLiteral("Office")});
    container->controller(networkSettingProvider)->update([](const NetworkProps &n) {
        return n.copyWith({.systemProxy = true, .bypassDomain = {"a.example"}});
    });
    patch([](const PatchClashConfig &p) { return p.copyWith({.mixedPort = 7777}); });
    Heard<ProxyState> heard(*container, proxyStateProvider);
    OrderedMap<QString> onlyTun;
    onlyTun.set(QStringLiteral("orbelith-special"), QStringLiteral("onlytun"));
    struct Step {
        const char *what;
        std::function<void()> change;
        bool isStart, systemProxy;
        int count;
    };
    // The state counts as started with a run time set, a core that is up, and a network that is
    // not excluded. Only the presence of the run time matters, so 5 turning into 6 is not heard,
    // and a connected core that goes back to connecting does not stop it. The systemProxy field is
    // separate: it follows the setting even while stopped, and only the provider's onlytun turns
    // it off.
    const QList<Step> steps = {
        {"stopped", [] {}, false, true, 0},
        {"running but the core is down", [&] { container->controller(runTimeProvider)->setValue(5); }, false, true, 0},
        {"core connected", [&] { container->controller(coreStatusProvider)->setValue(CoreStatus::connected); }, true,
         true, 1},
        {"run time ticks", [&] { container->controller(runTimeProvider)->setValue(6); }, true, true, 1},
        {"on an excluded network",
         [&] { container->controller(currentSSIDProvider)->setValue(QStringLiteral("Office")); }, false, true, 2},
        {"elsewhere", [&] { container->controller(currentSSIDProvider)->setValue(QStringLiteral("Home")); }, true, true,
         3},
        {"provider allows only TUN", [&] { setProfile(profileWith({}, {}, std::nullopt, onlyTun)); }, true, false, 4},
        {"connecting", [&] { container->controller(coreStatusProvider)->setValue(CoreStatus::connecting); }, true,
         false, 4},
        {"stopped again", [&] { container->controller(runTimeProvider)->setValue(std::nullopt); }, false, false, 5},
    };
    for (const Step &s : steps) {
        s.change();
        settle();
        // The whole record is compared, so each step also checks that bypass list and port pass
        // through unchanged whether or not the proxy is started.
        EXPECT_EQ(
            container->read(proxyStateProvider),
            ProxyState({.isStart = s.isStart, .systemProxy = s.systemProxy, .bassDomain = {"a.example"}, .port = 7777}))
            << s.what;
        EXPECT_EQ(heard.count, s.count) << s.what;
    }
}

TEST_F(ProxyCellsTest, TrayStateGathersItsInputsAndIgnoresPicksOfTheCore) {
    const auto groupsWithNow = [](const QString &now) {
        return QList<Group>{group("Pick", GroupType::Selector, members({"A", "B"}), now)};
    };
    setGroups(groupsWithNow("A"));
    // The excluded network is current from the start, so the first run time makes isStart and
    // suspended true in the same step.
    container->controller(excludeSSIDsProvider)->setValue({QStringLiteral("Office")});
    container->controller(currentSSIDProvider)->setValue(QStringLiteral("Office"));
    Heard<TrayState> heard(*container, trayStateProvider);
    settle();
    TrayState tray = container->read(trayStateProvider);
    EXPECT_FALSE(tray.isStart());
    // On an excluded network, but not running: not suspended.
    EXPECT_FALSE(tray.suspended());
    EXPECT_EQ(namesOf(tray.groups()), QStringList{"Pick"});
    // The tray's groups come without the core's pick, which is why a new choice by the core leaves
    // the tray state equal in the first step.
    EXPECT_EQ(tray.groups().first().now(), QString());
    EXPECT_TRUE(tray.globalModeAllowed());
    EXPECT_FALSE(tray.onlyTun());

    // Of these three hot keys only the first is usable. The second has no key, and the third has
    // Caps Lock as its sole modifier, which does not count as one.
    const HotKeyAction shown({.action = HotAction::mode, .key = 77, .modifiers = {KeyboardModifier::shift}});
    const HotKeyAction noKey({.action = HotAction::tun, .modifiers = {KeyboardModifier::control}});
    const HotKeyAction capsOnly({.action = HotAction::view, .key = 86, .modifiers = {KeyboardModifier::capsLock}});
    OrderedMap<QString> headers;
    headers.set(QStringLiteral("orbelith-special"), QStringLiteral("onlytun, noglobal"));
    struct Step {
        const char *what;
        std::function<void()> change;
        int count;
    };
    // Each row that changes the tray adds exactly one, however many of its fields move. The third
    // row sets two fields and the fifth writes three source cells, yet each is heard once because
    // the cells settle together.
    const QList<Step> steps = {
        {"the core picks another member", [&] { setGroups(groupsWithNow("B")); }, 0},
        {"an unrelated setting",
         [&] { app([](const AppSettingProps &a) { return a.copyWith({.testUrl = "http://x/"}); }); }, 0},
        {"running on the excluded network", [&] { container->controller(runTimeProvider)->setValue(1); }, 1},
        {"the run time ticks", [&] { container->controller(runTimeProvider)->setValue(2); }, 1},
        {"patch and app settings",
         [&] {
             patch([](const PatchClashConfig &p) {
                 // The nested copyWith starts from the current TUN settings, so only its enable
                 // flag is replaced.
                 return p.copyWith(
                     {.mixedPort = 7899, .mode = Mode::global, .tun = p.tun().copyWith({.enable = true})});
             });
             app([](const AppSettingProps &a) {
                 return a.copyWith({.autoLaunch = true, .menuBarMode = true, .showTrayTitle = false});
             });
             container->controller(networkSettingProvider)->update([](const NetworkProps &n) {
                 return n.copyWith({.systemProxy = true});
             });
         },
         2},
        {"hot keys",
         [&] {
             container->controller(hotKeyActionsProvider)->setValue({shown, noKey, capsOnly});
         },
         3},
        {"a profile with picks and provider switches",
         [&] {
             // The pick B stored in the profile does reach the tray, through the selected map,
             // unlike the pick reported by the core. The switches from the header arrive with it
             // in one change.
             setProfile(profileWith({{QStringLiteral("Pick"), QStringLiteral("B")}}, {}, std::nullopt, headers));
         },
         4},
    };
    for (const Step &s : steps) {
        s.change();
        settle();
        EXPECT_EQ(heard.count, s.count) << s.what;
    }
    tray = container->read(trayStateProvider);
    // The tray reads as started from the run time alone. The core status was not touched here and
    // the network is excluded, either of which would make isStart false in the system proxy state.
    // Suspension is reported in its own field instead.
    EXPECT_TRUE(tray.isStart());
    EXPECT_TRUE(tray.suspended());
    EXPECT_EQ(tray.mode(), Mode::global);
    EXPECT_EQ(tray.port(), 7899);
    EXPECT_TRUE(tray.tunEnable());
    EXPECT_TRUE(tray.autoLaunch());
    EXPECT_TRUE(tray.menuBarMode());
    EXPECT_FALSE(tray.showTrayTitle());
    EXPECT_TRUE(tray.systemProxy());
    // Only the action with a usable key and modifier is left of the three that were set.
    EXPECT_EQ(tray.hotKeys().size(), 1);
    EXPECT_TRUE(tray.hotKeys().contains(HotAction::mode));
    EXPECT_EQ(tray.selectedMap().value(QStringLiteral("Pick")), "B");
    EXPECT_FALSE(tray.globalModeAllowed());
    EXPECT_TRUE(tray.onlyTun());
}

TEST_F(ProxyCellsTest, OffersRecomputeOneSecondAfterTheNextChangeOfAReplacedProfile) {
    constexpr qint64 kDay = 86400000;
    OrderedMap<QString> headers;
    headers.set(QStringLiteral("orbelith-buyplan"), QStringLiteral("https://shop.example.com/plan,2"));
    const auto expiringIn = [&](qint64 ms) {
        const qint64 expireMs = DateTime::now().millisecondsSinceEpoch() + ms;
        // The expiry is stored in whole seconds and rounded up, so that it never falls before the
        // time asked for: 1500 ms becomes (1500 + 999) / 1000 = 2 seconds. The profile thus lasts
        // up to 999 ms longer than requested.
        return profileWith({}, {}, std::nullopt, headers)
            .copyWith({.subscriptionInfo = SubscriptionInfo({.expire = (expireMs + 999) / 1000})});
    };
    Heard<QList<ProfileOffer>> heard(*container, profileOffersProvider);
    // The plan offer shows with two days left: the first profile gets there
    // in a day, the one replacing it within about a second.
    setProfile(expiringIn(4 * kDay));
    settle();
    EXPECT_TRUE(container->read(profileOffersProvider).isEmpty());
    // Days left are whole days. Just above three days still counts as three, and once less than
    // three remain it is two, the limit given in the header. The extra 200 ms, plus the rounding,
    // puts that moment 200 to 1199 ms ahead, which leaves time to see the list still empty.
    const std::optional<Profile> soon = expiringIn(3 * kDay + 200);
    // The wait set up for the first profile would end a day from now. The cell has to replace it
    // when the profile changes, or the spin below runs into its limit.
    setProfile(soon);
    settle();
    // Taken before the wait, because afterwards the next change would be a different one. The
    // dereference needs a change still to come, which the margin above provides.
    const qint64 change = nextOfferChange(soon, DateTime::now())->millisecondsSinceEpoch();
    EXPECT_TRUE(container->read(profileOffersProvider).isEmpty());
    // The change is at most about 1.2 s away and the timer adds a second, so five seconds leave
    // ample room.
    ASSERT_TRUE(spinUntil([&] { return heard.count > 0; }, std::chrono::seconds(5)));
    // Not before the change itself (the timer waits a second past it).
    EXPECT_GE(DateTime::now().millisecondsSinceEpoch(), change + 900);
    // The offer carries only the address; the number of days after the comma is split off.
    EXPECT_EQ(
        container->read(profileOffersProvider),
        QList<ProfileOffer>{ProfileOffer({.kind = ProfileOfferKind::buyPlan, .url = "https://shop.example.com/plan"})});
    // Swapping the profiles left the list empty both times and was not heard, so the one call is
    // the offer appearing.
    EXPECT_EQ(heard.count, 1);
}

} // namespace proxy_cells_test

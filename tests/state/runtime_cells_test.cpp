/*
 * Drives the runtime and interface state cells through a StateContainer and checks two things
 * after a change: the value a cell holds and how many times its listeners were told. The usual
 * path is to fetch a controller from the container, attach a Heard listener, call the controller,
 * then compare the value and heard.count. Heard counts only what happens after it is attached, so
 * where it stands among the setup steps decides the expected numbers. Tests build their own
 * containers and share no cell state, but fileLogger() and the save hook of Logs are reached
 * without a container and outlive it.
 */
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/state/heard.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/logger.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/runtime_cells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::await;
using veltrin::test::TempHomeTest;

namespace {

using veltrin::test::Heard;

Log line(int n) { return Log{LogLevel::info, QStringLiteral("line %1").arg(n), QStringLiteral("17-12-2026 20:00:00")}; }

// Entries differ only in id, and no download or upload is set, so both totals start at 0. The
// merge test relies on that for the entries it expects to stay untouched.
TrackerInfo request(const QString &id) {
    return TrackerInfo({.id = id,
                        .start = DateTime::parse(QStringLiteral("2024-01-01T00:00:00Z")),
                        .metadata = Metadata({.network = "tcp", .host = "a.com"}),
                        .chains = {"DIRECT"},
                        .rule = "Match",
                        .rulePayload = ""});
}

// The text is filled by two chained arg() calls and then parsed, so name must be plain: a quote
// would break the JSON, and a "%2" inside it would be replaced by count in the second call.
ExternalProvider provider(const QString &name, qint64 count) {
    return ExternalProvider::fromJson(veltrin::test::parse(
        QStringLiteral(
            R"({"name":"%1","type":"Proxy","count":%2,"vehicle-type":"HTTP","update-at":"2024-01-01T00:00:00Z"})")
            .arg(name)
            .arg(count)
            .toUtf8()));
}

class RuntimeCellsTest : public TempHomeTest {};

TEST_F(RuntimeCellsTest, LogBufferKeepsItsCapacityAndTellsEveryAddition) {
    StateContainer container;
    Heard<FixedList<Log>> heard(container, logsProvider);
    auto logs = container.controller(logsProvider);
    const FixedList<Log> first = logs->value();
    for (int i = 1; i <= kLogsCapacity + 1; ++i)
        logs->add(line(i));
    const FixedList<Log> now = logs->value();
    EXPECT_EQ(now.size(), kLogsCapacity);
    EXPECT_EQ(now[0].payload, QStringLiteral("line 2"));
    EXPECT_EQ(now[kLogsCapacity - 1].payload, QStringLiteral("line 5001"));
    // The addition that evicts an entry notifies like the others, although the size no longer
    // changes; a listener that compared sizes alone would miss it.
    EXPECT_EQ(heard.count, kLogsCapacity + 1);
    // Shared storage: the first handle sees the same entries, yet differs.
    EXPECT_EQ(first.size(), kLogsCapacity);
    // Equality can't rest on the entries, which both handles share. The handles must still compare
    // unequal, since a cell that compares old and new values would otherwise see no change after
    // an addition.
    EXPECT_FALSE(first == now);
}

// The shared pointers outlive the container declared in the inner block, so these controllers are
// called with their container already gone. Each call must return without throwing, and the log
// line must still reach the file logger.
TEST_F(RuntimeCellsTest, AdditionsAfterTeardownChangeNothingButTheLogFileGetsTheLine) {
    fileLogger().enable();
    std::shared_ptr<Logs> logs;
    std::shared_ptr<Requests> requests;
    std::shared_ptr<Traffics> traffics;
    {
        StateContainer container;
        logs = container.controller(logsProvider);
        requests = container.controller(requestsProvider);
        traffics = container.controller(trafficsProvider);
    }
    EXPECT_NO_THROW(logs->add(line(7)));
    EXPECT_NO_THROW(requests->addRequest(request("a")));
    EXPECT_NO_THROW(requests->updateTraffic({{"a", {1, 2}}}));
    EXPECT_NO_THROW(traffics->add(Traffic()));
    EXPECT_NO_THROW(traffics->clear());
    // Disposal comes before the read, so the check looks at what the logger has left on disk once
    // it is done.
    fileLogger().dispose();
    const QDir dir(fileLogger().directoryPath());
    const QString text = QString::fromUtf8(readFile(dir.filePath(dir.entryList(QDir::Files).value(0))));
    EXPECT_TRUE(text.contains(QStringLiteral("line 7"))) << text.toStdString();
}

// Each case adds the ids a, b, a in that order, so index 2 is the newest "a". An update of {10, 5}
// for "a" must land there and leave index 0 at {0, 0}.
TEST_F(RuntimeCellsTest, RequestTotalsMergeIntoTheNewestEntryOfEachId) {
    struct Case {
        const char *name;
        QHash<QString, std::pair<qint64, qint64>> updates;
        // One updateTraffic call notifies at most once, even when it changes two entries, and
        // stays silent when none of its ids is known.
        int notifications;
        QList<std::pair<qint64, qint64>> expected; // (download, upload) of a, b, a
    };
    const QList<Case> cases = {
        {"some ids known", {{"a", {10, 5}}, {"zzz", {1, 1}}}, 1, {{0, 0}, {0, 0}, {10, 5}}},
        {"no id known", {{"zzz", {1, 1}}}, 0, {{0, 0}, {0, 0}, {0, 0}}},
        {"both ids", {{"a", {3, 4}}, {"b", {7, 8}}}, 1, {{0, 0}, {7, 8}, {3, 4}}},
    };
    for (const Case &c : cases) {
        StateContainer container;
        auto requests = container.controller(requestsProvider);
        for (const char *id : {"a", "b", "a"})
            requests->addRequest(request(QString::fromLatin1(id)));
        // Attached after the three additions, so the count covers updateTraffic alone.
        Heard<FixedList<TrackerInfo>> heard(container, requestsProvider);
        requests->updateTraffic(c.updates);
        EXPECT_EQ(heard.count, c.notifications) << c.name;
        for (qsizetype i = 0; i < 3; ++i) {
            EXPECT_EQ(requests->value()[i].download(), c.expected[i].first) << c.name << " entry " << i;
            EXPECT_EQ(requests->value()[i].upload(), c.expected[i].second) << c.name << " entry " << i;
        }
    }
}

TEST_F(RuntimeCellsTest, TrafficsClearStartsFreshStorage) {
    StateContainer container;
    auto traffics = container.controller(trafficsProvider);
    traffics->add(Traffic());
    // This handle is taken before clear() and must still hold its one entry afterwards. That shows
    // clear() gives the cell new storage of the same capacity; emptying the shared storage would
    // also empty handles held elsewhere.
    const FixedList<Traffic> before = traffics->value();
    traffics->clear();
    EXPECT_TRUE(traffics->value().isEmpty());
    EXPECT_EQ(traffics->value().maxLength(), kTrafficsCapacity);
    EXPECT_EQ(before.size(), 1);
}

// The steps run against one container and build on each other, so their order matters and
// notificationsAfter is a running total, not a count per step.
TEST_F(RuntimeCellsTest, DelaysStoreOnlyChanges) {
    const QString url = QStringLiteral("http://t");
    auto d = [&](const char *name, std::optional<qint64> value) {
        return Delay({.name = QString::fromLatin1(name), .url = url, .value = value});
    };
    struct Step {
        const char *name;
        QList<Delay> delays;
        int notificationsAfter;
        // The outer optional says whether an entry exists, the inner one whether that entry has a
        // number. The last step therefore passes an empty std::optional<qint64>, meaning an entry
        // without a number; std::nullopt would mean no entry at all.
        std::optional<std::optional<qint64>> a; // absent: no entry for "a"
    };
    const QList<Step> steps = {
        {"first delay", {d("a", 120)}, 1, std::optional<qint64>(120)},
        {"same delay", {d("a", 120)}, 1, std::optional<qint64>(120)},
        {"nothing for a proxy without entry", {d("b", std::nullopt)}, 1, std::optional<qint64>(120)},
        {"nothing replaces a number", {d("a", std::nullopt)}, 2, std::optional<qint64>()},
    };
    StateContainer container;
    auto delays = container.controller(delayDataSourceProvider);
    Heard<DelayMap> heard(container, delayDataSourceProvider);
    for (const Step &s : steps) {
        delays->setDelays(s.delays);
        EXPECT_EQ(heard.count, s.notificationsAfter) << s.name;
        const auto *inner = delays->value().find(url);
        ASSERT_NE(inner, nullptr) << s.name;
        const auto *a = inner->find(QStringLiteral("a"));
        ASSERT_EQ(a != nullptr, s.a.has_value()) << s.name;
        EXPECT_EQ(*a, *s.a) << s.name;
        // An empty delay for a proxy that has no entry must not create one, while the same empty
        // delay for "a" does replace its 120.
        EXPECT_EQ(inner->find(QStringLiteral("b")), nullptr) << s.name;
    }
    // A value set from outside keeps its entries and gains the new ones.
    DelayMap outside;
    outside.set(QStringLiteral("http://o"), OrderedMap<std::optional<qint64>>{{QStringLiteral("x"), 5}});
    delays->setValue(outside);
    delays->setDelays({d("c", 9)});
    EXPECT_EQ(delays->value().value(QStringLiteral("http://o")).value(QStringLiteral("x")), 5);
    // The map set from outside has no entry for this url, so setDelays has to create the inner map
    // before it can store "c".
    EXPECT_EQ(delays->value().value(url).value(QStringLiteral("c")), 9);
}

// Acquires are counted per key: two acquires and one release leave one, so the key stays queued.
// Starting moves it to running, and finishing the last one removes it. Listeners hear only phase
// changes, so the second acquire and the release are silent.
TEST_F(RuntimeCellsTest, PendingDelayTestPhasesFollowTheCounts) {
    using C = PendingDelayTests::Changes;
    // The key has a NUL character between its two parts. QString stores its length, so the NUL
    // doesn't end the string, and the concatenation keeps "p".
    const QString k = QStringLiteral("u") + QChar(0) + QStringLiteral("p");
    struct Step {
        const char *name;
        C changes;
        std::optional<DelayTestPhase> phase;
        int notificationsAfter;
    };
    const QList<Step> steps = {
        {"start without acquire", C{.started = {k}}, std::nullopt, 0},
        {"acquire", C{.acquired = {k}}, DelayTestPhase::queued, 1},
        {"acquire again", C{.acquired = {k}}, DelayTestPhase::queued, 1},
        {"release once of two", C{.released = {k}}, DelayTestPhase::queued, 1},
        {"start", C{.started = {k}}, DelayTestPhase::running, 2},
        {"finish", C{.finished = {k}}, std::nullopt, 3},
        {"finish again", C{.finished = {k}}, std::nullopt, 3},
    };
    StateContainer container;
    auto pending = container.controller(pendingDelayTestsProvider);
    Heard<QHash<QString, DelayTestPhase>> heard(container, pendingDelayTestsProvider);
    for (const Step &s : steps) {
        pending->apply(s.changes);
        const auto found = pending->value().constFind(k);
        // A key missing from the hash is turned into std::nullopt, so one comparison covers both
        // absence and a wrong phase.
        EXPECT_EQ(found == pending->value().cend() ? std::nullopt : std::optional(*found), s.phase) << s.name;
        EXPECT_EQ(heard.count, s.notificationsAfter) << s.name;
    }
    pending->clear(); // nothing acquired: silent
    EXPECT_EQ(heard.count, 3);
    pending->apply(C{.acquired = {k}});
    pending->clear();
    EXPECT_TRUE(pending->value().isEmpty());
    // Three from the steps, one for the new acquire and one for the clear that removes it.
    EXPECT_EQ(heard.count, 5);
}

TEST_F(RuntimeCellsTest, GroupsUnderTestSortCounterAndProviders) {
    StateContainer container;
    auto groups = container.controller(delayTestingGroupsProvider);
    Heard<QSet<QString>> heardGroups(container, delayTestingGroupsProvider);
    EXPECT_TRUE(groups->start(QStringLiteral("G")));
    EXPECT_FALSE(groups->start(QStringLiteral("G")));
    EXPECT_EQ(groups->value().size(), 1);
    groups->stop(QStringLiteral("other"));
    groups->stop(QStringLiteral("G"));
    // Only the first start and the matching stop count; the repeated start and the stop of an
    // unknown group change nothing.
    EXPECT_EQ(heardGroups.count, 2);

    auto sort = container.controller(sortNumProvider);
    // add() returns the value from before the increment: 0 is returned while the cell already
    // holds 1.
    EXPECT_EQ(sort->add(), 0);
    EXPECT_EQ(sort->value(), 1);

    auto providers = container.controller(providersProvider);
    providers->setValue({provider("a", 1), provider("b", 2)});
    Heard<QList<ExternalProvider>> heardProviders(container, providersProvider);
    // setProvider replaces an entry with the same name and never appends, so an unknown name is
    // dropped without a notification, as is std::nullopt.
    providers->setProvider(provider("zzz", 3));
    providers->setProvider(std::nullopt);
    EXPECT_EQ(heardProviders.count, 0);
    providers->setProvider(provider("b", 9));
    EXPECT_EQ(heardProviders.count, 1);
    EXPECT_EQ(providers->value().at(1).count(), 9);

    // The fetched list replaces the old one as a whole, so an empty result empties the cell.
    await(providers->syncProviders([]() -> QCoro::Task<QList<ExternalProvider>> { co_return {}; }));
    EXPECT_TRUE(providers->value().isEmpty());
    providers->setValue({provider("a", 1)});
    EXPECT_ANY_THROW(await(providers->syncProviders([]() -> QCoro::Task<QList<ExternalProvider>> {
        throw std::runtime_error("core down");
        // Not reached, but its presence makes the lambda a coroutine, so the exception travels in
        // the task and surfaces when it is awaited. The list from before the failed fetch must
        // remain.
        co_return {};
    })));
    EXPECT_EQ(providers->value().size(), 1);
}

TEST_F(RuntimeCellsTest, UpdatingKeysCountTokensAndDropCoreScopedKeysOnDisconnect) {
    StateContainer container;
    auto keys = container.controller(updatingKeysProvider);
    auto status = container.controller(coreStatusProvider);
    // Start from connected, so that the later switch to connecting is a departure from it.
    status->setValue(CoreStatus::connected);
    const auto updating = [&](const char *k) { return container.read(isUpdatingProvider(QString::fromLatin1(k))); };
    Heard<QSet<QString>> heard(container, updatingKeysProvider);
    Heard<bool> heardP(container, isUpdatingProvider(QStringLiteral("p")));

    const qint64 t1 = keys->start(QStringLiteral("p"));
    const qint64 t2 = keys->start(QStringLiteral("p"));
    // Each start hands out its own token, yet the set of keys is the same after the second one, so
    // listeners hear only the first.
    EXPECT_EQ(t2, t1 + 1);
    EXPECT_EQ(heard.count, 1);
    keys->stop(QStringLiteral("p"), 999);   // a token the key does not hold
    keys->stop(QStringLiteral("nope"), t1); // a key that is not running
    // Stopping t1 leaves t2 outstanding, so "p" still counts as updating; the key goes only with
    // its last token.
    keys->stop(QStringLiteral("p"), t1);
    EXPECT_TRUE(updating("p"));
    keys->stop(QStringLiteral("p"), t2);
    EXPECT_FALSE(updating("p"));
    EXPECT_EQ(heard.count, 2);
    // The predicate is never true, so this waits out the full 20 ms and gives the derived cell
    // time to notify. heardP then expects two changes: to true and back to false.
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(heardP.count, 2);

    keys->start(QStringLiteral("provider_x"), UpdatingScope::core);
    keys->start(QStringLiteral("profile_1"));
    EXPECT_EQ(keys->scopeOf(QStringLiteral("provider_x")), UpdatingScope::core);
    EXPECT_EQ(keys->scopeOf(QStringLiteral("gone")), std::nullopt);
    keys->stopKeys({QStringLiteral("not running")});
    EXPECT_EQ(heard.count, 4);
    // Leaving connected is enough to drop core-scoped keys, even for connecting. "profile_1",
    // started without a scope, stays, and the removal is a single notification.
    status->setValue(CoreStatus::connecting);
    EXPECT_EQ(keys->value(), QSet<QString>{QStringLiteral("profile_1")});
    EXPECT_EQ(heard.count, 5);
}

TEST_F(RuntimeCellsTest, SeedsGiveTwentyInitialValuesAndConnectingStatus) {
    const std::vector<CellOverride> seeds = buildAppStateOverrides(AppState::initial(Brightness::light, 6));
    // The number is fixed here, so adding or removing an override in buildAppStateOverrides means
    // changing it too.
    EXPECT_EQ(seeds.size(), 20u);
    StateContainer container(seeds);
    EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connecting);
    EXPECT_EQ(container.read(systemBrightnessProvider), Brightness::light);
    EXPECT_EQ(container.read(versionProvider), 6);
    EXPECT_EQ(container.read(logsProvider).maxLength(), kLogsCapacity);
    EXPECT_EQ(container.read(dnsQueriesProvider).maxLength(), kDnsQueriesCapacity);
    // The seeded buffer keeps its own operations.
    container.controller(logsProvider)->add(line(1));
    EXPECT_EQ(container.read(logsProvider).size(), 1);

    // Set to a nonzero value first, so that the 0 after the reset proves the reset touched it.
    container.controller(requestCountProvider)->setValue(4);
    resetRuntimeForFullSetup(container);
    EXPECT_TRUE(container.read(logsProvider).isEmpty());
    EXPECT_EQ(container.read(requestCountProvider), 0);
}

TEST_F(RuntimeCellsTest, ExportWritesAPrivateFileAndReportsTheChoice) {
    StateContainer container;
    auto logs = container.controller(logsProvider);
    logs->add(line(1));
    logs->add(line(2));
    QString offered;
    QFileDevice::Permissions permissions;
    QByteArray content;
    std::optional<QString> answer = QStringLiteral("/chosen.log");
    // The hook receives a file that is already written. It records permissions and content at once
    // because it removes the file before returning, and it reads answer by reference, so the test
    // can change the outcome without installing it again.
    Logs::setSaveFile([&](QString fileName, QString path) -> QCoro::Task<std::optional<QString>> {
        offered = fileName;
        permissions = QFile::permissions(path);
        content = readFile(path);
        QFile::remove(path);
        co_return answer;
    });
    EXPECT_TRUE(await(logs->exportLogs()));
    EXPECT_TRUE(offered.startsWith(QStringLiteral("Orbelith_")) && offered.endsWith(QStringLiteral(".log")));
    // Masks out the owner bits: whatever the owner may do, group and others must have neither read
    // nor write access.
    EXPECT_EQ(permissions &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(content.contains("line 1") && content.contains("line 2")) << content.toStdString();
    // An empty answer stands for no chosen path, and exportLogs must report it as false.
    answer.reset();
    EXPECT_FALSE(await(logs->exportLogs()));
    // The hook is static and refers to locals of this test, so it has to be removed before they go
    // out of scope.
    Logs::setSaveFile({});
}

TEST_F(RuntimeCellsTest, InterfaceCellsFollowTheirInputs) {
    StateContainer container;
    struct Width {
        double width;
        ViewMode mode;
    };
    // The widths sit on both sides of each limit. 600 is still mobile and 600.5 already laptop;
    // 840 is still laptop and 841 desktop, so both upper bounds are inclusive.
    for (const Width &w : {Width{0, ViewMode::mobile}, Width{600, ViewMode::mobile}, Width{600.5, ViewMode::laptop},
                           Width{840, ViewMode::laptop}, Width{841, ViewMode::desktop}}) {
        container.controller(viewSizeProvider)->setValue(ViewSize({.width = w.width, .height = 400}));
        EXPECT_EQ(container.read(viewModeProvider), w.mode) << w.width;
        EXPECT_EQ(container.read(isMobileViewProvider), w.mode == ViewMode::mobile) << w.width;
    }
    EXPECT_FALSE(container.read(safeModeProvider));

    Heard<PageLabel> heardPage(container, currentPageLabelProvider);
    container.controller(currentPageLabelProvider)->toProfiles();
    container.controller(currentPageLabelProvider)->toProfiles();
    // The second toProfiles() sets the page that is already current, so it is not announced.
    EXPECT_EQ(heardPage.count, 1);

    {
        // The listener keeps the query cell in use for the length of this block, so the text set
        // below can be read back.
        Heard<QString> screen(container, queryProvider(QueryTag::proxies));
        container.controller(queryProvider(QueryTag::proxies))->setValue(QStringLiteral("hk"));
        EXPECT_EQ(container.read(queryProvider(QueryTag::proxies)), QStringLiteral("hk"));
    }
    // With the listener gone, the cell gets 20 ms to be let go. The next read then starts again
    // from an empty query instead of "hk".
    test::spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(container.read(queryProvider(QueryTag::proxies)), QString());
}

} // namespace

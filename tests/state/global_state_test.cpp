/*
 * Exercises the wrappers that run a task for the app and turn its failure into a log line and a
 * message to the user. A failure thrown in a task passes through failureMessage-style texts to a
 * recording presenter as a notice, an alert or a list, and as a warning to the log sink the
 * fixture attaches. The global state and the dialogs are shared by the whole process, so the
 * fixture resets them around each test. Tasks are coroutines, and await() drives them to their
 * end. The last tests cover the user agent, the starting values and the delivery of log records
 * from other threads.
 */
#include "tests/state/state_test_support.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/cells/state_error.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_lifecycle.h"
#include "veltrin/core/core_method.h"
#include "veltrin/helper_client/helper_client.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/state/global_state.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

using namespace veltrin;
using veltrin::test::await;
using veltrin::test::spinUntil;

namespace {

// The timer lives in the coroutine's frame and so survives the suspension. It is started before
// the await because QCoro does not wait on a timer that is not active.
QCoro::Task<void> sleepFor(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

class GlobalStateTest : public veltrin::test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        veltrin::test::loadEnglish();
        // Must come before attach(), which keeps the first sink it is given. A sink left from an
        // earlier test would go on writing to the logs of a fixture that no longer exists.
        globalState().resetForTesting();
        globalState().setContainer(&container);
        dialogs().setPresenter(presenter);
        // Log records come here once attached.
        globalState().attach([this](const Log &record) { logs.push_back(record); });
    }
    void TearDown() override {
        // The global state and the dialogs are detached first, while the container, the presenter
        // and the log list are still alive. The microtasks are then drained before the home is
        // removed, so that nothing left over runs without it.
        globalState().resetForTesting();
        dialogs().setPresenter(nullptr);
        drainMicrotasks();
        TempHomeTest::TearDown();
    }
    // Failures are logged as warnings. Filtering by level keeps other records out of the counts
    // the tests make.
    QStringList warnings() const {
        QStringList lines;
        for (const Log &record : logs) {
            if (record.logLevel == LogLevel::warning)
                lines.append(record.payload);
        }
        return lines;
    }
    bool flagUp(LoadingTag tag) { return container.read(loadingProvider(tag)); }

    StateContainer container;
    // Shared with the dialogs, so the test can look at what was recorded while they hold the same
    // object.
    std::shared_ptr<veltrin::test::RecordingPresenter> presenter =
        std::make_shared<veltrin::test::RecordingPresenter>();
    std::vector<Log> logs;
};

TEST_F(GlobalStateTest, SafeRunGivesTheResultAndRunsEachHookOnce) {
    int starts = 0;
    int ends = 0;
    // A task with a value gives an optional, so that a failure can be told from any result. A task
    // without one gives a bool, as the second run shows.
    auto result = await(globalState().safeRun([]() -> QCoro::Task<int> { co_return 7; },
                                              {.onStart = [&] { ++starts; }, .onEnd = [&] { ++ends; }}));
    EXPECT_EQ(result, std::optional<int>(7));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(presenter->notices.empty());
    EXPECT_TRUE(warnings().isEmpty());

    const bool done = await(globalState().safeRun([]() -> QCoro::Task<void> { co_return; }));
    EXPECT_TRUE(done);
}

TEST_F(GlobalStateTest, SafeRunFailureIsLoggedAndNotifiedNotThrown) {
    auto result = await(globalState().safeRun([]() -> QCoro::Task<int> {
        // The co_return below is never reached but makes the lambda a coroutine. Without it the
        // exception would leave the plain call itself, before there was a task to await.
        throw std::runtime_error("disk full");
        co_return 0;
    }));
    EXPECT_EQ(result, std::nullopt);
    ASSERT_EQ(presenter->notices.size(), 1u);
    EXPECT_EQ(presenter->notices[0].text, QStringLiteral("disk full"));
    EXPECT_EQ(presenter->notices[0].level, MessageLevel::error);
    EXPECT_TRUE(presenter->alerts.empty());
    // Without a title the line is just the prefix and the message. With one, as below, the title
    // and an arrow stand between them.
    EXPECT_EQ(warnings(), QStringList{"[APP] disk full"});

    // With a title the log line names it; a MessageException shows its text.
    int ends = 0;
    const bool done = await(globalState().safeRun(
        []() -> QCoro::Task<void> {
            // The notice shows only this text. The title "Update profile" goes to the log line and
            // not to the user.
            throw MessageException(QStringLiteral("Profile is busy"));
            co_return;
        },
        {.title = QStringLiteral("Update profile"), .onEnd = [&] { ++ends; }}));
    EXPECT_FALSE(done);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(presenter->notices.back().text, QStringLiteral("Profile is busy"));
    EXPECT_EQ(warnings().last(), QStringLiteral("[APP] Update profile ===> Profile is busy"));
}

// What the user reads for failures whose text form is for the log: the
// localised rules first, else the failure's own message; never a class
// name or a code.
TEST_F(GlobalStateTest, FailureMessagesCarryNoClassNameOrCode) {
    // Has a code and a headline; the headline is what gets shown.
    DesktopCoreFailure crashed;
    crashed.code = QStringLiteral("unexpected_disconnect");
    crashed.crashHeadline = QStringLiteral("panic: runtime error: index out of range");
    DesktopCoreFailure launch;
    launch.code = QStringLiteral("start_failed");
    // The failure itself has no text to show, only a code, so the message has to come from the
    // exception it wraps.
    launch.cause = std::make_exception_ptr(
        HelperException(QStringLiteral("transportError"), QStringLiteral("The helper did not answer")));
    // With neither headline nor cause nothing readable is left, and the user sees "Unknown"
    // instead of the code.
    DesktopCoreFailure bare;
    bare.code = QStringLiteral("lifecycle_closed");
    // Some codes have a text of their own: "rule_set_mixed" replaces the bare "mixed", whereas
    // "transport_disconnected" keeps its message. For "request_bad_response" the status has to be
    // read from the message, so "410 Gone" gives the text with HTTP 410.
    const struct {
        std::exception_ptr failure;
        QString shown;
    } cases[] = {
        {std::make_exception_ptr(CoreMethodException(QStringLiteral("transport_disconnected"),
                                                     QStringLiteral("Core transport disconnected"))),
         QStringLiteral("Core transport disconnected")},
        {std::make_exception_ptr(CoreMethodException(QStringLiteral("rule_set_mixed"), QStringLiteral("mixed"))),
         QStringLiteral("The rule set mixes domains and IP ranges, so its type cannot be told")},
        {std::make_exception_ptr(
             CoreMethodException(QStringLiteral("request_bad_response"), QStringLiteral("410 Gone"))),
         QStringLiteral("Nothing was found at this address (HTTP 410). Check that the URL is correct")},
        {std::make_exception_ptr(AgeSecretKeyRequiredException()),
         QStringLiteral("This profile is encrypted with age and needs an age secret key to decrypt")},
        {std::make_exception_ptr(http::HttpClientException(http::HttpClientException::Kind::badResponse,
                                                           QStringLiteral("Refused status 404"), nullptr,
                                                           http::HttpResponseHead{.status = 404})),
         QStringLiteral("Nothing was found at this address (HTTP 404). Check that the URL is correct")},
        {std::make_exception_ptr(crashed), QStringLiteral("panic: runtime error: index out of range")},
        {std::make_exception_ptr(launch), QStringLiteral("The helper did not answer")},
        {std::make_exception_ptr(bare), QStringLiteral("Unknown")},
    };
    // The compact form is added to the output because several cases expect similar texts and it
    // tells which one failed.
    for (const auto &c : cases)
        EXPECT_EQ(GlobalState::failureMessage(c.failure), c.shown) << compactError(c.failure).toStdString();
}

TEST_F(GlobalStateTest, FailingHooksAreReportedAndOnEndRunsOnce) {
    bool ran = false;
    int ends = 0;
    // A throw from onStart counts as a failure of the whole run: the task is not started, the
    // result is empty and the error is notified. onEnd still runs, so clean-up placed there can
    // rely on it.
    auto afterStart = await(globalState().safeRun(
        [&]() -> QCoro::Task<int> {
            ran = true;
            co_return 1;
        },
        {.onStart = [] { throw std::runtime_error("no start"); }, .onEnd = [&] { ++ends; }}));
    EXPECT_EQ(afterStart, std::nullopt);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(presenter->notices.back().text, QStringLiteral("no start"));

    ends = 0;
    // The task itself succeeds with 2, but the throw from onEnd turns the run into a failure and
    // the value is lost. The counter goes up before the throw, so it would show a second call made
    // while handling the error.
    auto afterEnd = await(globalState().safeRun([]() -> QCoro::Task<int> { co_return 2; }, {.onEnd = [&] {
                                                    ++ends;
                                                    throw std::runtime_error("no end");
                                                }}));
    EXPECT_EQ(afterEnd, std::nullopt);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(presenter->notices.back().text, QStringLiteral("no end"));
}

// When the failure cannot even be reported, onEnd still runs and the
// reporting failure reaches the caller.
TEST_F(GlobalStateTest, ReportingFailurePropagatesAfterOnEnd) {
    l10n::testing::resetLocalizations(); // no texts: reporting fails
    int ends = 0;
    // The exception type tells the two failures apart: the task throws a runtime_error, so a
    // logic_error can only come from the reporting. The next test's SetUp loads the texts again.
    EXPECT_THROW(await(globalState().safeRun(
                     []() -> QCoro::Task<int> {
                         throw std::runtime_error("boom");
                         co_return 0;
                     },
                     {.onEnd = [&] { ++ends; }})),
                 std::logic_error);
    EXPECT_EQ(ends, 1);
}

TEST_F(GlobalStateTest, LoadingRunOpensAnAlertAndAlwaysLowersTheFlag) {
    bool upWhileRunning = false;
    // The flag is read from inside the task, since it has to be up before the task's first step.
    auto result = await(globalState().loadingRun(
        [&]() -> QCoro::Task<int> {
            upWhileRunning = flagUp(LoadingTag::profiles);
            throw std::runtime_error("bad profile");
            co_return 0;
        },
        LoadingTag::profiles));
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(upWhileRunning);
    ASSERT_EQ(presenter->alerts.size(), 1u);
    EXPECT_EQ(presenter->alerts[0].body, QStringLiteral("bad profile"));
    // No title was given, so the alert falls back to the general "Tip".
    EXPECT_EQ(presenter->alerts[0].title, std::optional<QString>(QStringLiteral("Tip")));
    EXPECT_TRUE(presenter->notices.empty());
    // Lowered once its minimum visible time is over.
    EXPECT_TRUE(spinUntil([&] { return !flagUp(LoadingTag::profiles); }));

    // A title titles the alert; silence asks for a notification instead.
    await(globalState().loadingRun(
        []() -> QCoro::Task<void> {
            throw std::runtime_error("x");
            co_return;
        },
        LoadingTag::scripts, {.title = QStringLiteral("Scripts")}));
    EXPECT_EQ(presenter->alerts.back().title, std::optional<QString>(QStringLiteral("Scripts")));
    await(globalState().loadingRun(
        []() -> QCoro::Task<void> {
            throw std::runtime_error("y");
            co_return;
        },
        LoadingTag::scripts, {.silence = true}));
    // The two alerts are those of "bad profile" and "Scripts". The silent run adds none and leaves
    // its message in the notices.
    EXPECT_EQ(presenter->alerts.size(), 2u);
    EXPECT_EQ(presenter->notices.back().text, QStringLiteral("y"));
}

TEST_F(GlobalStateTest, LoadingRunWithoutTagTouchesNoFlag) {
    auto result = await(globalState().loadingRun([]() -> QCoro::Task<int> { co_return 3; }));
    EXPECT_EQ(result, std::optional<int>(3));
    // Asks whether the cells exist instead of reading them through flagUp(), because a read could
    // itself create the cell.
    for (LoadingTag tag : {LoadingTag::profiles, LoadingTag::scripts, LoadingTag::ruleProviders, LoadingTag::iconSets,
                           LoadingTag::backup_restore, LoadingTag::proxies, LoadingTag::checkUpdate})
        EXPECT_FALSE(container.exists(loadingProvider(tag)));
}

TEST_F(GlobalStateTest, BatchRunTriesEveryItemFourAtATimeAndReportsFailuresInOrder) {
    std::vector<int> started;
    int running = 0;
    int mostAtOnce = 0;
    bool flagSeen = false;
    // The counters need no lock, as the items take turns on one event loop. Capturing by reference
    // works because batchRun is awaited before these locals go.
    auto task = [&](int item) -> QCoro::Task<void> {
        started.push_back(item);
        // Counts the item itself before comparing. The matching decrement comes before the throw,
        // so a failing item gives back its place in the count too.
        mostAtOnce = std::max(mostAtOnce, ++running);
        flagSeen = flagSeen || flagUp(LoadingTag::proxies);
        // Later items finish first, so completion order differs from item order.
        auto pendingSleepFor = sleepFor(10 * (7 - item));
        // Items 1 to 6 sleep for 60, 50, 40, 30, 20 and 10 ms. The first four start together and
        // item 4 ends first, at about 30 ms, which lets item 5 in. Item 5 then ends at about 50
        // ms, close to item 2.
        co_await pendingSleepFor;
        --running;
        if (item == 2 || item == 5)
            throw std::runtime_error("item " + std::to_string(item) + " failed");
    };
    auto labelOf = [](int item) { return QStringLiteral("Node %1").arg(item); };
    await(globalState().batchRun(QList<int>{1, 2, 3, 4, 5, 6}, task, labelOf, LoadingTag::proxies));

    EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mostAtOnce, 4);
    EXPECT_TRUE(flagSeen);
    // The log lines are written as items fail, and items 2 and 5 fail at nearly the same time.
    // Their order is therefore left open here, while the list shown to the user must follow item
    // order.
    const QStringList lines = warnings();
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("[APP] Node 2 ===> item 2 failed")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[APP] Node 5 ===> item 5 failed")));

    ASSERT_EQ(presenter->notices.size(), 1u);
    const auto &notice = presenter->notices[0];
    EXPECT_EQ(notice.text, QStringLiteral("2 items failed"));
    EXPECT_EQ(notice.level, MessageLevel::error);
    // Asserted because the action is dereferenced next.
    ASSERT_TRUE(notice.action.has_value());
    EXPECT_EQ(notice.action->text, QStringLiteral("View"));
    // The list is opened only by pressing the action. Until then the user sees just the count.
    notice.action->onPressed();
    ASSERT_EQ(presenter->lists.size(), 1u);
    EXPECT_EQ(presenter->lists[0], (QList<FailedItem>{{"Node 2", "item 2 failed"}, {"Node 5", "item 5 failed"}}));
    EXPECT_TRUE(presenter->alerts.empty());
}

TEST_F(GlobalStateTest, BatchRunReportsOneFailureByNameAndNoneNotAtAll) {
    auto labelOf = [](const QString &item) { return item; };
    int calls = 0;
    // An empty batch calls no task and shows no notice.
    await(globalState().batchRun(
        QList<QString>{},
        [&](QString) -> QCoro::Task<void> {
            ++calls;
            co_return;
        },
        labelOf));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(presenter->notices.empty());

    // The item is taken by value, so the coroutine's frame holds its own copy. One failure out of
    // two is told in full as label and message, and it needs no action to open a list.
    await(globalState().batchRun(
        QList<QString>{"geoip", "geosite"},
        [](QString item) -> QCoro::Task<void> {
            if (item == QStringLiteral("geosite"))
                throw MessageException(QStringLiteral("download failed"));
            co_return;
        },
        labelOf));
    ASSERT_EQ(presenter->notices.size(), 1u);
    EXPECT_EQ(presenter->notices[0].text, QStringLiteral("geosite: download failed"));
    EXPECT_FALSE(presenter->notices[0].action.has_value());
}

TEST_F(GlobalStateTest, UserAgentNamesTheCoreVersionOrItsDefault) {
    // SetUp does not set the package information, so this is the state before start-up.
    EXPECT_THROW(globalState().ua(), StateError); // before start-up
    globalState().setPackageInfo(PackageInfo{QStringLiteral("Orbelith"), QStringLiteral("1.4.2")});
    EXPECT_EQ(globalState().ua(), QStringLiteral("Orbelith/v1.4.2 core/v1.19.35 Platform/linux"));
    // An empty core version stood for the default above; a set one replaces it, with its leading
    // "v" kept as it is. Passing an empty version to uaWith() instead leaves the core part out
    // altogether.
    globalState().coreVersion = QStringLiteral("v1.19.40");
    EXPECT_EQ(globalState().ua(), QStringLiteral("Orbelith/v1.4.2 core/v1.19.40 Platform/linux"));
    EXPECT_EQ(globalState().packageInfo().uaWith(QString()), QStringLiteral("Orbelith/v1.4.2 Platform/linux"));
    EXPECT_EQ(PackageInfo::current().appName, QStringLiteral("Orbelith"));
    // Checked only for not being empty, so that a new version of the app does not break the test.
    EXPECT_FALSE(PackageInfo::current().displayVersion().isEmpty());
}

TEST_F(GlobalStateTest, FieldsStartAsAtFirstAccess) {
    // SetUp has already set a container and a sink, so a second reset is needed to see the
    // starting values.
    globalState().resetForTesting();
    GlobalState &state = globalState();
    EXPECT_TRUE(state.preStart);
    EXPECT_FALSE(state.attached());
    EXPECT_EQ(state.appliedMd5, std::nullopt);
    EXPECT_EQ(state.appliedCounts, std::nullopt);
    EXPECT_TRUE(state.coreVersion.isEmpty());
    EXPECT_FALSE(state.hasContainer());
    // Reading an unset container or package information throws, so callers that may run early have
    // to ask hasContainer() first.
    EXPECT_THROW(state.container(), StateError);
    EXPECT_THROW(state.packageInfo(), StateError);
}

// Before attaching, records go to the log file; afterwards to the sink, on
// the event loop even when a worker logs.
TEST_F(GlobalStateTest, AttachHandsLogRecordsToTheSinkOnTheEventLoop) {
    // Removes the fixture's sink, so that "before" is logged with none attached. It must not turn
    // up later: exactly two records are expected below.
    globalState().resetForTesting();
    commonPrint().log(QStringLiteral("before"));
    std::vector<std::pair<QString, QThread *>> received;
    globalState().attach([&](const Log &record) { received.push_back({record.payload, QThread::currentThread()}); });
    // The second attach is ignored. Had it replaced the first, the next record would reach this
    // sink and fail the test.
    globalState().attach([](const Log &) { FAIL() << "attached twice"; });
    EXPECT_TRUE(globalState().attached());

    commonPrint().log(QStringLiteral("on the loop"));
    QThread *worker = QThread::create([] { commonPrint().log(QStringLiteral("from a worker")); });
    // wait() blocks this thread, so the record cannot be delivered here before the worker ends.
    // Logging must therefore hand the record over without waiting for the sink, or the two threads
    // would block each other. The worker has to be finished before it is deleted.
    worker->start();
    worker->wait();
    delete worker;
    // Runs the event loop until the worker's record has come through. The list needs no lock
    // because the sink is called on this thread alone, which the last check confirms for the
    // worker's record.
    ASSERT_TRUE(spinUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[0].first, QStringLiteral("[APP] on the loop"));
    EXPECT_EQ(received[1].first, QStringLiteral("[APP] from a worker"));
    EXPECT_EQ(received[1].second, QThread::currentThread());
}

} // namespace

// The proxies action's delay tests (one shared pool, batched writes of
// results and marks, cancellation) and the rule-provider refresh.

#include "veltrin/actions/proxies_action.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_method.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/selection_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/workers/proxy_groups.h"

#include <QElapsedTimer>
#include <vector>

namespace veltrin {

namespace {

// Rule providers fetched over HTTP are refreshed once this old.
constexpr qint64 kRuleProviderMaxAgeMicros = 300LL * 1000 * 1000;

// Any exception that is not a CoreMethodException, or one with another code, yields false, so a
// single proxy that fails its test does not stop the rest of the batch.
bool cancelsBatch(const std::exception &error) {
    const auto *failure = dynamic_cast<const CoreMethodException *>(&error);
    return failure && (failure->code() == QLatin1String(core_error::transportDisconnected) ||
                       failure->code() == QLatin1String(core_error::transportError));
}

} // namespace

// Flattens the pairs into the distinct tests to run. The key joins the URL and the proxy in
// effect, so two groups that resolve to the same proxy under one URL give one target, while the
// same proxy under two URLs gives two. The order of first appearance is kept, and that decides
// which targets count as started at once.
QList<ProxiesAction::DelayTestTarget> ProxiesAction::resolveDelayTestTargets(const QList<DelayTestPair> &pairs) const {
    StateContainer &cells = container();
    QList<DelayTestTarget> targets;
    QSet<QString> seen;
    for (const auto &[proxies, testUrl] : pairs) {
        const QString defaultUrl = cells.read(realTestUrlProvider(testUrl));
        for (const Proxy &proxy : proxies) {
            // A group is measured as the proxy in effect behind it.
            const SelectedProxyState state = cells.read(realSelectedProxyStateProvider(proxy.name()));
            // With no proxy in effect there is nothing to measure, so a non-empty input can still
            // resolve to an empty list.
            if (state.proxyName().isEmpty())
                continue;
            // A URL found for the proxy itself wins over the pair's default; one made of blanks
            // counts as absent.
            const QString own = state.testUrl().value_or(QString()).trimmed();
            const QString url = own.isEmpty() ? defaultUrl : own;
            const QString key = delayTestKey(url, state.proxyName());
            if (seen.contains(key))
                continue;
            seen.insert(key);
            targets.append({.name = state.proxyName(), .testUrl = url, .key = key});
        }
    }
    return targets;
}

// Runs one batch from resolving to the last mark. The job is shared by its tests and, through
// delayTestJobs_, with cancelDelayTests, which is how a single flag stops them all.
QCoro::Task<void> ProxiesAction::runDelayTests(QList<DelayTestPair> pairs) {
    StateContainer &cells = container();
    const QList<DelayTestTarget> targets = resolveDelayTestTargets(pairs);
    if (targets.isEmpty())
        co_return;
    auto job = std::make_shared<DelayTestJob>();
    // Read once, so a setting changed during the batch does not give its tests different timeouts.
    job->timeout = std::chrono::milliseconds(cells.read(appSettingProvider).delayTestTimeout());
    QStringList keys;
    QStringList startedNow;
    // Taken before anything is submitted, to mark as running the targets that should get a slot
    // immediately. With 40 targets and 32 idle slots, the first 32 go out as started together with
    // all 40 as acquired; the other 8 report their start from runDelayTest.
    const int idle = delayTestPool_.idleSlots();
    for (const DelayTestTarget &target : targets) {
        keys.append(target.key);
        job->acquired.insert(target.key);
        if (startedNow.size() < idle) {
            startedNow.append(target.key);
            job->started.insert(target.key);
        }
    }
    // Registered before the first test is launched, so that a cancellation from here on reaches
    // this batch.
    delayTestJobs_.append(job);
    cells.controller(pendingDelayTestsProvider)->apply({.acquired = keys, .started = startedNow});

    std::vector<QCoro::Task<void>> running;
    running.reserve(targets.size());
    // The lambda may go away before the test ends: runDelayTest takes the job and the target by
    // value, so its own frame keeps them.
    for (const DelayTestTarget &target : targets)
        running.push_back(delayTestPool_.run([this, job, target] { return runDelayTest(job, target); }));
    // Every task is awaited even after one has thrown, and the first exception is kept. Leaving
    // the loop early would skip the cleanup below and leave marks behind.
    std::exception_ptr failure;
    for (auto &each : running) {
        try {
            co_await each;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }

    // The flush comes before the final release, so results and marks still waiting for the timer
    // are written first.
    delayTestJobs_.removeOne(job);
    flushDelayResults();
    QStringList finished;
    // A test that returns early because the batch was cancelled leaves its key in acquired. Such
    // keys are given back here: as finished if they were marked started at submission, as released
    // if they were still queued. After cancelDelayTests the set is empty and nothing is applied,
    // since the marks are already gone.
    QStringList released;
    for (const QString &key : std::as_const(job->acquired))
        (job->started.contains(key) ? finished : released).append(key);
    job->acquired.clear();
    if (!finished.isEmpty() || !released.isEmpty())
        cells.controller(pendingDelayTestsProvider)->apply({.finished = finished, .released = released});
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ProxiesAction::runDelayTest(std::shared_ptr<DelayTestJob> job, DelayTestTarget target) {
    // Tests still queued when the batch is cancelled end here without calling the core, so the
    // pool is soon free for other batches.
    if (job->cancelled)
        co_return;
    // Keys marked started at submission are skipped, as their mark has already been written.
    if (!job->started.contains(target.key)) {
        startedDelayKeys_.append(target.key);
        scheduleDelayFlush();
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        auto measuring = coreFacade().getDelay(target.testUrl, target.name, job->timeout);
        const std::optional<Delay> delay = co_await measuring;
        // A result that arrives after cancellation is dropped; queueing it would bring back data
        // that cancelDelayTests has just cleared.
        if (delay && !job->cancelled)
            setDelay(*delay);
        // A core silent this long would hold the pool for the whole batch.
        if (!delay && stopwatch.nsecsElapsed() / 1000 >= timings_.delaySilence.count())
            job->cancelled = true;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("Delay test failed for ") + target.name + QStringLiteral(": ") +
                              compactError(error),
                          coreFailureLogLevel(error));
        // The exception ends here either way: an ordinary failure affects this proxy alone, a
        // transport failure also sets the flag that the waiting tests check.
        if (cancelsBatch(error))
            job->cancelled = true;
    }
    // The removal fails once cancelDelayTests has emptied the set. Without that check, a late test
    // could report a key as finished although a newer batch has acquired it since.
    if (job->acquired.remove(target.key)) {
        finishedDelayKeys_.append(target.key);
        scheduleDelayFlush();
    }
}

void ProxiesAction::setDelay(const Delay &delay) {
    pendingDelayResults_.append(delay);
    scheduleDelayFlush();
}

// A running timer is left alone rather than restarted. Results arriving every 100 ms would
// otherwise keep pushing the flush back; this way it comes 300 ms after the first one with the
// default timing.
void ProxiesAction::scheduleDelayFlush() {
    if (!delayFlushTimer_) {
        delayFlushTimer_ = new QTimer(this);
        delayFlushTimer_->setSingleShot(true);
        connect(delayFlushTimer_, &QTimer::timeout, this, [this] { flushDelayResults(); });
    }
    if (!delayFlushTimer_->isActive())
        delayFlushTimer_->start(timings_.delayFlush);
}

// Runs from the timer and directly at the end of a batch; in the second case the stop avoids a
// further, needless timeout.
void ProxiesAction::flushDelayResults() {
    if (delayFlushTimer_)
        delayFlushTimer_->stop();
    StateContainer &cells = container();
    // The queue is emptied before the cell is written, so entries added during the write wait for
    // the next flush. Results go before marks, so a test is not shown as finished while its delay
    // is still missing.
    if (!pendingDelayResults_.isEmpty()) {
        const QList<Delay> results = std::exchange(pendingDelayResults_, {});
        cells.controller(delayDataSourceProvider)->setDelays(results);
    }
    // A short test can have its key in both lists of the same write.
    if (!startedDelayKeys_.isEmpty() || !finishedDelayKeys_.isEmpty()) {
        const QStringList started = std::exchange(startedDelayKeys_, {});
        const QStringList finished = std::exchange(finishedDelayKeys_, {});
        cells.controller(pendingDelayTestsProvider)->apply({.started = started, .finished = finished});
    }
}

// Tests already waiting on the core are not interrupted: they keep their pool slots until the call
// returns, then see the flag and drop their result. The jobs stay in the list until their own
// runDelayTests removes them.
void ProxiesAction::cancelDelayTests() {
    for (const std::shared_ptr<DelayTestJob> &job : std::as_const(delayTestJobs_)) {
        job->cancelled = true;
        job->acquired.clear();
    }
    if (delayFlushTimer_)
        delayFlushTimer_->stop();
    pendingDelayResults_.clear();
    startedDelayKeys_.clear();
    finishedDelayKeys_.clear();
    container().controller(pendingDelayTestsProvider)->clear();
}

// Unlike delayTest, this leaves the sort counter alone.
QCoro::Task<void> ProxiesAction::proxyDelayTest(Proxy proxy, std::optional<QString> testUrl) {
    QList<DelayTestPair> pairs{{QList<Proxy>{proxy}, testUrl}};
    auto running = runDelayTests(std::move(pairs));
    co_await running;
}

QCoro::Task<void> ProxiesAction::delayTest(QList<Proxy> proxies, std::optional<QString> testUrl) {
    QList<DelayTestPair> pairs{{proxies, testUrl}};
    auto running = runDelayTests(std::move(pairs));
    co_await running;
    // Skipped when the batch throws, as the exception leaves at the await above.
    container().controller(sortNumProvider)->add();
}

// All groups go into one batch, so a proxy shared by several groups under the same URL is tested
// once.
QCoro::Task<void> ProxiesAction::delayTestGroups(QList<Group> groups) {
    QList<DelayTestPair> pairs;
    for (const Group &group : groups)
        pairs.append({group.all(), group.testUrl()});
    auto running = runDelayTests(std::move(pairs));
    co_await running;
    container().controller(sortNumProvider)->add();
}

QCoro::Task<void> ProxiesAction::delayTestPageGroup(QString groupName) {
    StateContainer &cells = container();
    const QList<Group> groups = cells.read(groupsProvider);
    const auto found =
        std::find_if(groups.cbegin(), groups.cend(), [&](const Group &group) { return group.name() == groupName; });
    if (found == groups.cend())
        co_return;
    const Group group = *found;
    if (!cells.controller(delayTestingGroupsProvider)->start(groupName))
        co_return;
    const SearchQuery query(cells.read(queryProvider(QueryTag::proxies)));
    // If the search matches no member, the batch ends at once, but the sort counter still moves
    // and the group's mark is still removed.
    QList<Proxy> members;
    for (const Proxy &proxy : group.all()) {
        SearchQuery::Fields fields;
        for (const QString &field : proxy.searchFields())
            fields.append(field);
        if (query.matches(fields))
            members.append(proxy);
    }
    // The exception is held back until the mark is removed; otherwise the group would stay marked
    // and later calls for it would return without testing.
    std::exception_ptr failure;
    try {
        auto testing = delayTest(members, group.testUrl());
        co_await testing;
    } catch (...) {
        failure = std::current_exception();
    }
    container().controller(delayTestingGroupsProvider)->stop(groupName);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ProxiesAction::delayTestAllGroups() {
    StateContainer &cells = container();
    // Holds just the groups this call has marked itself, so the loop at the end does not remove
    // the mark of a test started elsewhere.
    QList<Group> taken;
    for (const Group &group : cells.read(visibleGroupsStateProvider).value()) {
        if (cells.controller(delayTestingGroupsProvider)->start(group.name()))
            taken.append(group);
    }
    if (taken.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        auto testing = delayTestGroups(taken);
        co_await testing;
    } catch (...) {
        failure = std::current_exception();
    }
    for (const Group &group : std::as_const(taken))
        container().controller(delayTestingGroupsProvider)->stop(group.name());
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ProxiesAction::refreshRuleProviders() {
    QList<ExternalProvider> providers;
    try {
        auto fetching = coreFacade().getExternalProviders();
        providers = co_await fetching;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("rule providers refresh failed: ") + compactError(error),
                          coreFailureLogLevel(error));
        co_return;
    }
    const qint64 now = DateTime::now().microsecondsSinceEpoch();
    // The due refreshes are all created before the first is awaited, so they do not wait for one
    // another.
    std::vector<QCoro::Task<void>> running;
    for (const ExternalProvider &provider : std::as_const(providers)) {
        if (provider.type() == QLatin1String("Rule") && provider.vehicleType() == QLatin1String("HTTP") &&
            now - provider.updateAt().microsecondsSinceEpoch() >= kRuleProviderMaxAgeMicros)
            running.push_back(refreshRuleProvider(provider));
    }
    for (auto &each : running)
        co_await each;
}

// A failure can come back as an error text or as an exception. Both are logged here, so one
// provider's failure does not keep the caller from awaiting the others.
QCoro::Task<void> ProxiesAction::refreshRuleProvider(ExternalProvider provider) {
    try {
        auto updating = updateProvider(provider);
        const QString error = co_await updating;
        if (!error.isEmpty())
            commonPrint().log(QStringLiteral("rule provider ") + provider.name() + QStringLiteral(": ") + error,
                              LogLevel::warning);
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("rule provider ") + provider.name() + QStringLiteral(": ") +
                              compactError(error),
                          coreFailureLogLevel(error));
    }
}

} // namespace veltrin

#pragma once

// The one process-wide object: what code without access to the state
// container needs (start-up, the logger, the HTTP layer, dialogs), the facts
// that belong to the whole run, the three ways of running a user-visible
// operation so that its failure is logged and shown instead of lost
// (safeRun, loadingRun, batchRun), and the user agent.
//
// Event-loop only: the fields are plain, without locking or notification.

#include "veltrin/cells/cells.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/task_pool.h"
#include "veltrin/enum/enums.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/loading_cells.h"
#include "veltrin/workers/config_counts.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>
#include <vector>

namespace veltrin {

// The text and list-row measures of the views (set by the theme manager).
class Measure;

// The core version the user agent names until the core reported its own.
inline constexpr QLatin1String kDefaultCoreVersion{"v1.19.35"};

// The installed application as the platform describes it.
struct PackageInfo {
    QString appName;
    QString version;

    // This build: "Orbelith" and the build's version.
    static PackageInfo current();
    // The version shown to the user and sent in the user agent.
    QString displayVersion() const { return version; }
    // "Orbelith/v<display version>", "core/<coreVersion>" (left out when
    // empty) and "Platform/linux", joined by single spaces.
    QString uaWith(const QString &coreVersion) const;

    bool operator==(const PackageInfo &) const = default;
};

struct SafeRunOptions {
    // true: a failure shows an error notification; false: an alert.
    bool silence = true;
    // Leads the log line and titles the alert ("Tip" without one).
    std::optional<QString> title;
    std::function<void()> onStart;
    std::function<void()> onEnd;
};

struct LoadingRunOptions {
    // Unlike safeRun, a failure opens an alert unless asked otherwise.
    bool silence = false;
    std::optional<QString> title;
};

// What a run yields: the task's value, or nothing when it failed; for a
// task without a value, whether it succeeded.
template <typename T> using RunResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

template <typename F> using RunValue = typename detail::TaskResult<std::invoke_result_t<F &>>::type;

class GlobalState {
public:
    static constexpr int kBatchConcurrency = 4;

    // Set once by start-up before the container is built; reading it
    // earlier throws StateError.
    const PackageInfo &packageInfo() const;
    void setPackageInfo(PackageInfo info);

    // Replaced by the theme manager on every build.
    std::shared_ptr<const Measure> measure;

    // The one container; reading it before start-up set it throws
    // StateError.
    StateContainer &container() const;
    bool hasContainer() const { return container_ != nullptr; }
    void setContainer(StateContainer *container);

    // While true the setup action's start-up status check still has work.
    bool preStart = true;
    // Digest and counts of the configuration the core last accepted.
    std::optional<QString> appliedMd5;
    std::optional<ConfigCounts> appliedCounts;
    // The core's own version answer; empty until it gave one.
    QString coreVersion;

    // Whether the first-frame start-up work has run.
    bool attached() const { return attached_; }
    // Marks the start-up attached (once; later calls change nothing) and
    // hands every later log record to `logSink` (the in-memory log list,
    // which writes the file itself). Records logged on other threads reach
    // the sink on the event loop, in order.
    void attach(CommonPrint::Sink logSink);

    // The user agent of the application's own requests and of the
    // generated configuration; always three parts.
    QString ua() const;

    // Runs `task` (a callable giving a QCoro::Task). A failure, also one of
    // onStart, is logged at warning ("<title> ===> <error>" or the error
    // alone), shown in the user's language (a notification, or an alert
    // when silence is false; never awaited) and gives nothing. onEnd runs
    // exactly once, after the task settled. When logging or showing the
    // failure fails itself, onEnd still runs and that failure reaches the
    // caller.
    template <typename F> QCoro::Task<RunResult<RunValue<F>>> safeRun(F task, SafeRunOptions options = {});

    // safeRun with the loading flag of `tag` raised while the task runs
    // (no flag without a tag).
    template <typename F>
    QCoro::Task<RunResult<RunValue<F>>> loadingRun(F task, std::optional<LoadingTag> tag = std::nullopt,
                                                   LoadingRunOptions options = {});

    // Runs `task(item)` for every item, at most four at once, started in
    // list order, under loadingRun with `tag`. A failing item stops no
    // other: it is logged as "<labelOf(item)> ===> <error>" and, once all
    // have ended, the failures are reported together in item order.
    template <typename Item, typename F, typename L>
    QCoro::Task<void> batchRun(QList<Item> items, F task, L labelOf, std::optional<LoadingTag> tag = std::nullopt);

    // Logs and shows a failure as safeRun does; throws when that fails.
    void reportFailure(std::exception_ptr failure, const std::optional<QString> &title, bool silence);
    // The log line of a failure: "<title> ===> <compact error>", or the
    // compact error alone.
    static QString failureLogText(std::exception_ptr failure, const std::optional<QString> &title);
    // The failure's user-facing message in the current language, by the
    // localised rules of the HTTP layer and the core (installed before the
    // first message). Every failure shown to the user takes this text; its
    // class name and codes stay in the log.
    static QString failureMessage(std::exception_ptr failure);

    // Tests: back to the state at first access (and the log sink removed).
    void resetForTesting();

private:
    template <typename Item, typename F, typename L>
    static QCoro::Task<void> runBatchItem(F task, L labelOf, Item item, qsizetype index,
                                          std::shared_ptr<std::vector<std::optional<FailedItem>>> failures);
    static void logBatchFailure(const QString &label, std::exception_ptr failure, std::optional<FailedItem> &slot);

    std::optional<PackageInfo> packageInfo_;
    StateContainer *container_ = nullptr;
    bool attached_ = false;
};

// The one instance, created on first access.
GlobalState &globalState();

// ---- templates ------------------------------------------------------------------

template <typename F> QCoro::Task<RunResult<RunValue<F>>> GlobalState::safeRun(F task, SafeRunOptions options) {
    using T = RunValue<F>;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> result{};
    std::exception_ptr failure;
    try {
        if (options.onStart)
            options.onStart();
        auto running = task();
        if constexpr (std::is_void_v<T>) {
            co_await running;
            result = true;
        } else {
            result.emplace(co_await running);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (options.onEnd) {
            try {
                options.onEnd();
            } catch (...) {
                // Reported like a failure of the task; onEnd is not run twice.
                reportFailure(std::current_exception(), options.title, options.silence);
                co_return RunResult<T>{};
            }
        }
        co_return result;
    }
    try {
        reportFailure(failure, options.title, options.silence);
    } catch (...) {
        if (options.onEnd)
            options.onEnd();
        throw;
    }
    if (options.onEnd)
        options.onEnd();
    co_return RunResult<T>{};
}

template <typename F>
QCoro::Task<RunResult<RunValue<F>>> GlobalState::loadingRun(F task, std::optional<LoadingTag> tag,
                                                            LoadingRunOptions options) {
    SafeRunOptions run{.silence = options.silence, .title = options.title};
    if (tag) {
        const LoadingTag which = *tag;
        run.onStart = [this, which] { container().controller(loadingProvider(which))->start(); };
        run.onEnd = [this, which] { container().controller(loadingProvider(which))->stop(); };
    }
    auto running = safeRun(std::move(task), std::move(run));
    co_return co_await running;
}

template <typename Item, typename F, typename L>
QCoro::Task<void> GlobalState::runBatchItem(F task, L labelOf, Item item, qsizetype index,
                                            std::shared_ptr<std::vector<std::optional<FailedItem>>> failures) {
    std::exception_ptr failure;
    try {
        auto running = task(item);
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logBatchFailure(labelOf(item), failure, (*failures)[size_t(index)]);
}

template <typename Item, typename F, typename L>
QCoro::Task<void> GlobalState::batchRun(QList<Item> items, F task, L labelOf, std::optional<LoadingTag> tag) {
    auto pool = std::make_shared<TaskPool>(kBatchConcurrency);
    auto failures = std::make_shared<std::vector<std::optional<FailedItem>>>(size_t(items.size()));
    auto runAll = [items, task, labelOf, pool, failures]() -> QCoro::Task<void> {
        std::vector<QCoro::Task<void>> running;
        running.reserve(size_t(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i) {
            auto start = [task, labelOf, item = items[i], i, failures] {
                return runBatchItem<Item, F, L>(task, labelOf, item, i, failures);
            };
            running.push_back(pool->run(std::move(start)));
        }
        for (auto &each : running)
            co_await each;
    };
    auto whole = loadingRun(std::move(runAll), tag);
    co_await whole;
    QList<FailedItem> failed;
    for (const auto &slot : *failures) {
        if (slot)
            failed.append(*slot);
    }
    dialogs().showFailures(failed);
}

} // namespace veltrin

/*
 * Runs each queued script in its own QJSEngine on one worker thread, while a watchdog thread
 * interrupts it at a deadline. The two threads meet in Watch: run() publishes the engine and
 * deadline under its mutex, and withdraws the engine before destroying it. The configuration as
 * JSON, or an error text, then goes to the done callback on the worker thread. shutdownScripts()
 * is final, as neither thread starts again after it.
 */
#include "nimbrel/lib/script_engine.h"

#include "nimbrel/lib/runtime.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace nimbrel {

namespace {

constexpr const char *kNotAnObject = "script did not return a configuration object";

std::atomic<long long> timeLimitMs{20000};

// The engine of the running evaluation, so the watchdog can interrupt it.
struct Watch {
    std::mutex mutex;
    std::condition_variable changed;
    QJSEngine *engine = nullptr;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
    bool stopping = false;
    // Counts evaluations: the watchdog waits for the next one after an
    // interrupt, as a brief "no engine" between two runs may pass unseen.
    std::uint64_t run = 0;
    std::thread thread;
};

// Never destroyed, so the watchdog cannot outlive the mutex it waits on during static destruction
// at exit.
Watch &watch() {
    static Watch *w = new Watch;
    return *w;
}

Worker &scriptWorker() {
    static Worker *w = new Worker;
    return *w;
}

void ensureWatchdog() {
    Watch &w = watch();
    std::lock_guard lock(w.mutex);
    if (w.thread.joinable() || w.stopping)
        return;
    w.thread = std::thread([&w] {
        std::unique_lock lock(w.mutex);
        while (!w.stopping) {
            if (!w.engine) {
                // The loop tests the state again after each wake, so a spurious one does no harm.
                w.changed.wait(lock);
                continue;
            }
            if (std::chrono::steady_clock::now() >= w.deadline) {
                w.timedOut = true;
                // The held mutex keeps the engine alive here, because run() must take it to
                // withdraw the pointer first.
                w.engine->setInterrupted(true);
                const std::uint64_t interrupted = w.run;
                w.changed.wait(lock, [&w, interrupted] { return w.stopping || w.run != interrupted; });
                continue;
            }
            // A new run or a shutdown wakes this early, and the loop then reads the current engine
            // and deadline.
            w.changed.wait_until(lock, w.deadline);
        }
    });
}

// Gives 20000 ms as "20 seconds" and 1500 ms as "1500 ms".
std::string limitText() {
    long long ms = timeLimitMs.load();
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms";
}

std::string errorText(const QJSValue &error) {
    QString text = error.toString();
    int line = error.property(QStringLiteral("lineNumber")).toInt();
    // The script runs inside a wrapper one line below its own first line.
    if (line > 1)
        text += QStringLiteral(" (line %1)").arg(line - 1);
    return text.toStdString();
}

ScriptResult run(const std::string &script, const std::string &config) {
    // The engine refuses to exist without the host's application object.
    if (!QCoreApplication::instance())
        return {false, "script evaluation needs a running application"};
    QJSEngine engine;
    Watch &w = watch();
    {
        std::lock_guard lock(w.mutex);
        w.engine = &engine;
        ++w.run;
        w.timedOut = false;
        // Time spent waiting in the queue does not count, and a limit changed during a run applies
        // from the next one.
        w.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeLimitMs.load());
        w.changed.notify_all();
    }
    // Declared after the engine and so destroyed before it, on each return and on an exception.
    // Moving it above the engine would let the watchdog interrupt a destroyed one.
    struct Disarm {
        Watch &w;
        ~Disarm() {
            std::lock_guard lock(w.mutex);
            w.engine = nullptr;
            w.changed.notify_all();
        }
    } disarm{w};

    auto timedOut = [&w] {
        std::lock_guard lock(w.mutex);
        return w.timedOut;
    };
    // An interrupted script also ends in an error value, so the timeout is tested first and
    // reported instead of the engine's own text.
    auto failure = [&](const QJSValue &error) -> ScriptResult {
        if (timedOut())
            return {false, "script did not finish within " + limitText() + " and was stopped"};
        return {false, errorText(error)};
    };

    // `const main = ...` at the top of a script is not a property of the
    // global object, so the script runs inside a function that hands `main`
    // back.
    QString wrapped = QStringLiteral("(function () {\n") + QString::fromStdString(script) +
                      QStringLiteral("\n;return typeof main === 'function' ? main : undefined;\n})()");
    // In the wrapper, the line break before the return ends a trailing // comment of the script,
    // which would otherwise swallow it. typeof gives 'undefined' instead of throwing when main was
    // not declared.
    QJSValue main = engine.evaluate(wrapped, QStringLiteral("script"));
    if (main.isError())
        return failure(main);
    if (!main.isCallable())
        return {false, "script does not define a main function"};

    QJSValue json = engine.globalObject().property(QStringLiteral("JSON"));
    QJSValue parsed = json.property(QStringLiteral("parse")).call({QJSValue(QString::fromStdString(config))});
    if (parsed.isError())
        return {false, "configuration is not valid JSON: " + parsed.toString().toStdString()};

    QJSValue result = main.call({parsed});
    // A call that gives a value but was past the deadline still counts as timed out.
    if (result.isError() || timedOut())
        return failure(result);
    if (!result.isObject() || result.isArray() || result.isCallable() || result.isDate() || result.isRegExp() ||
        result.isNull())
        return {false, kNotAnObject};

    // stringify can run the script's own toJSON and getters, so it must stay under the watchdog,
    // and its errors go through failure().
    QJSValue encoded = json.property(QStringLiteral("stringify")).call({result});
    if (encoded.isError())
        return failure(encoded);
    if (!encoded.isString())
        return {false, kNotAnObject};
    return {true, encoded.toString().toStdString()};
}

} // namespace

void evaluateScriptAsync(std::string script, std::string config, ScriptDone done) {
    ensureWatchdog();
    scriptWorker().submit([script = std::move(script), config = std::move(config), done = std::move(done)] {
        ScriptResult result;
        // A std::exception becomes a failed result, so done still gets an answer and the worker
        // thread lives on.
        try {
            result = run(script, config);
        } catch (const std::exception &e) {
            result = {false, std::string("script evaluation failed: ") + e.what()};
        }
        done(std::move(result));
    });
}

void setScriptTimeLimit(std::chrono::milliseconds limit) { timeLimitMs = limit.count(); }

std::chrono::milliseconds scriptTimeLimit() { return std::chrono::milliseconds(timeLimitMs.load()); }

void shutdownScripts() {
    Watch &w = watch();
    {
        std::lock_guard lock(w.mutex);
        w.stopping = true;
        if (w.engine)
            w.engine->setInterrupted(true);
        w.changed.notify_all();
    }
    // The interrupt comes before this because stop() waits for the running job. Evaluations still
    // queued are dropped without a call to done.
    scriptWorker().stop();
    if (w.thread.joinable())
        w.thread.join();
}

} // namespace nimbrel

/*
 * Runs a script over a configuration: the JSON is encoded to text, handed with the script to the
 * installed evaluator, and the answer is decoded and must be an object. The evaluator is one
 * function object shared by the whole process. Exceptions of the evaluator are turned into
 * MessageException, while those of encoding and decoding pass through as they are.
 */
#include "veltrin/files/script_evaluation.h"

#include "nimbrel/bridge/nimbrel_errors.h"
#include "nimbrel/bridge/nimbrel_lib.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/workers/worker_tasks.h"

namespace veltrin {

namespace {

ScriptEvaluator &installedEvaluator() {
    static ScriptEvaluator evaluator = [](QString script, QString config) -> QCoro::Task<QString> {
        QCoro::Task<QString> task = evaluateScript(script, config);
        QString result = co_await task;
        co_return result;
    };
    return evaluator;
}

QString engineErrorText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const NimbrelException &e) {
        return e.message();
    } catch (const MessageException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<Json> evaluateConfig(QString script, Json config) {
    QCoro::Task<std::string> encoding = encodeJSONTask(config);
    const std::string text = co_await encoding;
    QString answer;
    std::exception_ptr failure;
    try {
        // A copy is held while it runs, so installing another evaluator during the await does not
        // destroy the one in use.
        const ScriptEvaluator evaluator = scriptEvaluator();
        QCoro::Task<QString> evaluating = evaluator(script, QString::fromStdString(text));
        answer = co_await evaluating;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw MessageException(engineErrorText(failure));
    QCoro::Task<Json> decoding = decodeJSONTask(answer.toStdString());
    Json result = co_await decoding;
    if (!result.is_object())
        throw MessageException(QStringLiteral("script did not return a configuration object"));
    co_return result;
}

} // namespace

const ScriptEvaluator &scriptEvaluator() { return installedEvaluator(); }

void setScriptEvaluator(ScriptEvaluator evaluator) { installedEvaluator() = std::move(evaluator); }

// Not a coroutine itself: the default is put into the caller's map during the call, and
// evaluateConfig() takes both arguments by value, so the returned task does not need the caller's
// references to stay alive.
QCoro::Task<Json> handleEvaluate(const QString &script, Json &config) {
    const auto providers = config.find("proxy-providers");
    if (providers == config.end() || providers->is_null())
        config["proxy-providers"] = Json::object();
    return evaluateConfig(script, config);
}

} // namespace veltrin

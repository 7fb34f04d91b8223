// Script evaluation through the real native library: the providers key,
// results that are not configurations, the engine's errors, its sandbox and
// its time limit.
#include "tests/support/async.h"
#include "tests/support/nimbrel/script_engine_test.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/files/script_evaluation.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The base fixture provides the engine. The tests call handleEvaluate() directly when they need
// the result, and failureOf() when they need the message.
class ScriptEvaluationTest : public ScriptEngineTest {
protected:
    // The configuration is taken by value because handleEvaluate() may change the object it is
    // given. Only MessageException becomes text; other exceptions pass through to the test.
    static QString failureOf(const QString &script, Json config = Json::object()) {
        try {
            await(handleEvaluate(script, config));
        } catch (const MessageException &e) {
            return e.message();
        }
        return QStringLiteral("<succeeded>");
    }
};

TEST_F(ScriptEvaluationTest, ProvidersKeyIsAddedOnlyWhenMissing) {
    const QString echo = QStringLiteral("const main = (config) => config;");
    // Not const on purpose: the missing key is added to the caller's object too, as the check
    // after the result shows.
    Json config = {{"mode", "rule"}};
    const Json result = await(handleEvaluate(echo, config));
    EXPECT_EQ(result, Json({{"mode", "rule"}, {"proxy-providers", Json::object()}}));
    EXPECT_EQ(config["proxy-providers"], Json::object());

    // A null value counts as missing and is replaced by an empty object.
    Json nulled = {{"proxy-providers", nullptr}};
    EXPECT_EQ(await(handleEvaluate(echo, nulled))["proxy-providers"], Json::object());

    Json given = {{"proxy-providers", {{"p", {{"type", "http"}}}}}};
    // The copy is taken before the call, so a change made to the argument itself cannot hide in
    // the comparison.
    const Json unchanged = given;
    EXPECT_EQ(await(handleEvaluate(echo, given)), unchanged);

    const Json rewritten = await(handleEvaluate(
        QStringLiteral("const main = (c) => { c.mode = 'global'; c.proxies = [{name: 'ü'}]; return c; };"), config));
    EXPECT_EQ(rewritten["mode"], "global");
    EXPECT_EQ(rewritten["proxies"][0]["name"], "ü");
}

TEST_F(ScriptEvaluationTest, FailuresCarryTheEnginesText) {
    EXPECT_EQ(failureOf(QStringLiteral("const main = (c) => [1, 2];")), "script did not return a configuration object");
    EXPECT_EQ(failureOf(QStringLiteral("const main = (c) => { throw new Error('nope'); }")), "Error: nope (line 1)");
    // Only the start is compared, since the rest of a syntax error is the engine's own wording.
    EXPECT_TRUE(failureOf(QStringLiteral("const main = (c => {")).startsWith(QStringLiteral("SyntaxError")));

    // The evaluator's answer is checked here as well, whatever engine is installed.
    const ScriptEvaluator native = scriptEvaluator();
    setScriptEvaluator([](QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral("[1]"); });
    EXPECT_EQ(failureOf(QStringLiteral("x")), "script did not return a configuration object");
    // Text that is not JSON surfaces as a parse error and not as a MessageException, so
    // failureOf() would not catch it.
    setScriptEvaluator([](QString, QString) -> QCoro::Task<QString> { co_return QStringLiteral("{oops"); });
    Json config = Json::object();
    EXPECT_THROW(await(handleEvaluate(QStringLiteral("x"), config)), Json::parse_error);
    setScriptEvaluator(native);
}

TEST_F(ScriptEvaluationTest, ScriptsSeeNoFilesNetworkOrProcesses) {
    Json config = Json::object();
    // typeof on an undeclared name gives "undefined" and does not throw, so one script can probe
    // all the names.
    const Json seen = await(handleEvaluate(
        QStringLiteral("const main = (c) => ({ xhr: typeof XMLHttpRequest, req: typeof require, qt: typeof Qt,"
                       " proc: typeof process, imp: typeof importScripts, fetch: typeof fetch });"),
        config));
    for (const auto &[name, type] : seen.items())
        EXPECT_EQ(type, "undefined") << name;
}

TEST_F(ScriptEvaluationTest, EndlessScriptsAreStopped) {
    setTimeLimit(200);
    const QString failure = failureOf(QStringLiteral("const main = (c) => { while (true) {} };"));
    // Raised again before the checks, so a failing check does not leave the short limit behind.
    setTimeLimit(20000);
    EXPECT_NE(failure, "<succeeded>");
    EXPECT_FALSE(failure.isEmpty());
}

} // namespace

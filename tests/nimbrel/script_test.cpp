// Script evaluation through the library.
#include "nimbrel_fixture.h"

#include <nlohmann/json.hpp>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The tests run scripts through the library and look at two outcomes: the JSON text a successful
// run gives back, and the message of the error a failed run raises.
class ScriptTest : public ScriptEngineTest {
protected:
    // Turns a failure into a string the tests can compare. A run that succeeds gives
    // "<succeeded>", which matches no expected message, so an unexpected success fails the test.
    // Only NimbrelCallError is caught; another exception type reaches GoogleTest.
    static QString failureOf(const QString &script, const QString &config = QStringLiteral("{}")) {
        try {
            await(evaluateScript(script, config));
        } catch (const NimbrelCallError &e) {
            return e.message();
        }
        return QStringLiteral("<succeeded>");
    }
};

} // namespace

TEST_F(ScriptTest, DefaultScriptShapeReturnsTheConfiguration) {
    const QString config = QStringLiteral(R"({"mode":"rule","proxy-providers":{},"proxies":[{"name":"a"}]})");
    // Both sides are parsed before comparing, so whitespace and key order in the returned text do
    // not matter.
    EXPECT_EQ(nlohmann::json::parse(
                  await(evaluateScript(QStringLiteral("const main = (config) => {\n  return config;\n}"), config))
                      .toStdString()),
              nlohmann::json::parse(config.toStdString()));

    QString changed = await(evaluateScript(QStringLiteral("const main = (config) => {\n"
                                                          "  config.mode = 'global';\n"
                                                          "  config.proxies.push({ name: 'ü' });\n"
                                                          "  return config;\n}"),
                                           config));
    auto json = nlohmann::json::parse(changed.toStdString());
    EXPECT_EQ(json["mode"], "global");
    // The non-ASCII name was pushed by the script itself, so this also covers the way from the
    // script's string to UTF-8 text.
    EXPECT_EQ(json["proxies"][1]["name"], "ü");
    // Function declarations work as well.
    EXPECT_EQ(await(evaluateScript(QStringLiteral("function main(c) { return { n: c.n + 1 }; }"),
                                   QStringLiteral("{\"n\":1}"))),
              QStringLiteral("{\"n\":2}"));
}

TEST_F(ScriptTest, ResultThatIsNotAnObjectIsRefused) {
    for (const char *body :
         {"return [1, 2];", "return 42;", "return null;", "return 'x';", "return undefined;", "return () => 1;"}) {
        // The body replaces %1, giving for example "const main = (config) => { return 42; }". Each
        // of these scripts runs without an error of its own, so only the check on the result can
        // refuse it.
        EXPECT_EQ(failureOf(QStringLiteral("const main = (config) => { %1 }").arg(body)),
                  "script did not return a configuration object")
            << body;
    }
}

TEST_F(ScriptTest, FailuresCarryTheScriptsError) {
    EXPECT_EQ(failureOf(QStringLiteral("const main = (config) => {\n  return config.a.b;\n}")),
              "TypeError: Cannot read property 'b' of undefined (line 2)");
    EXPECT_EQ(failureOf(QStringLiteral("const main = (config) => { throw new Error('nope'); }")),
              "Error: nope (line 1)");
    EXPECT_EQ(failureOf(QStringLiteral("const x = 1;")), "script does not define a main function");
    // Only the start is compared, because the rest of the text is the parser's own wording.
    EXPECT_TRUE(failureOf(QStringLiteral("const main = (config => {")).startsWith("SyntaxError"));
    EXPECT_TRUE(failureOf(QStringLiteral("const main = (c) => c;"), QStringLiteral("{not json"))
                    .startsWith("configuration is not valid JSON"));
}

TEST_F(ScriptTest, NoFileNetworkOrProcessAccess) {
    for (const char *probe :
         {"require('fs')", "XMLHttpRequest", "Qt", "console", "process", "fetch", "import('/etc/passwd')"}) {
        // The probe sits inside main and is evaluated when main is called. If the name existed,
        // main would return c and the text would be "<succeeded>", which fails the check below.
        QString text = failureOf(QStringLiteral("const main = (c) => { %1; return c; }").arg(probe));
        EXPECT_TRUE(text.startsWith("ReferenceError") || text.startsWith("SyntaxError"))
            << probe << ": " << text.toStdString();
    }
}

TEST_F(ScriptTest, EndlessScriptIsInterruptedAndTheNextOneRuns) {
    setTimeLimit(300);
    EXPECT_EQ(failureOf(QStringLiteral("const main = (c) => { while (true) {} }")),
              "script did not finish within 300 ms and was stopped");
    // Here the loop is at the top level, before main is defined, so the limit has to cover loading
    // the script as well as calling main.
    EXPECT_EQ(failureOf(QStringLiteral("for (;;) {}\nconst main = (c) => c;")),
              "script did not finish within 300 ms and was stopped");
    // With a long limit the last run depends on whether evaluation works again after two
    // interrupted scripts, not on the speed of the machine.
    setTimeLimit(20000);
    EXPECT_EQ(await(evaluateScript(QStringLiteral("const main = (c) => c;"), QStringLiteral("{\"a\":1}"))),
              QStringLiteral("{\"a\":1}"));
}

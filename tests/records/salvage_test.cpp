/*
 * Tests decoding that survives damaged input: when the whole JSON is refused, decodeSalvaging
 * calls the given decoder again on reduced candidates, drops the values that cannot be kept,
 * returns the decoded rest and logs one warning with the dropped paths. The tests pass in a
 * decoder, often Settings::fromJson, then compare the result and the captured warnings. Two of
 * them count how many items the decoder is shown, which keeps the cost of probing in bounds.
 * Captured warnings add up within a test until clearLogs is called.
 */
#include "tests/records/test_records.h"
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/records/salvage.h"

#include <gtest/gtest.h>

#include <thread>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class SalvageTest : public LogCaptureTest {
protected:
    // Static, so the thread in the last test can call it without the fixture object. "config" is
    // the name that appears in the log line.
    static Settings decode(const char *text) {
        return decodeSalvaging(QStringLiteral("config"), veltrin::test::parse(text),
                               [](const Json &j) { return Settings::fromJson(j); });
    }
};

TEST_F(SalvageTest, SoundRecordIsReturnedSilently) {
    const Settings s = decode(R"({"names": ["a"], "mode": "global"})");
    EXPECT_EQ(s, Settings({.names = {"a"}, .mode = Mode::global}));
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(SalvageTest, DropsOnlyDamagedValuesByPath) {
    struct Case {
        const char *name;
        const char *json;
        Settings expected;
        const char *line;
    };
    // r2 is missing because the third item has a number as payload. payload is required, so
    // cutting that value alone would leave an item that still fails, and the whole item goes.
    const QList<Rule> fourRules{Rule({.payload = "r0"}), Rule({.payload = "r1"}), Rule({.payload = "r3"}),
                                Rule({.payload = "r4"})};
    // A line gives the dropped paths in the order of the input, then the error that the untouched
    // input raised first. In the nested-list row the paths start with grid[1][1], but the error is
    // about names[1], because Settings reads names before grid. A list or object with nothing left
    // is named by its own path instead of its members.
    const Case cases[] = {
        {"one key of the wrong type takes its default", R"({"names": 5, "mode": "global"})",
         Settings({.mode = Mode::global}),
         "[APP] Discarded damaged config values names: names: expected a list, found a number"},
        {"a damaged list item goes, the others keep their order",
         R"({"rules": [{"payload": "r0"}, {"payload": "r1"}, {"payload": 2}, {"payload": "r3"}, {"payload": "r4"}]})",
         Settings({.rules = fourRules}),
         "[APP] Discarded damaged config values rules[2]: rules[2].payload: expected a text, found a number"},
        {"a list whose items are all damaged goes by its own path",
         R"({"rules": [{"target": "DIRECT"}, {"payload": 1}], "mode": "direct"})", Settings({.mode = Mode::direct}),
         "[APP] Discarded damaged config values rules: rules[0]: a value must be provided for payload"},
        {"a value two levels deep goes with its full path, its parents stay",
         R"({"inner": {"a": 4, "deep": {"x": "kept", "y": "bad"}}})",
         Settings({.inner = Inner({.a = 4, .deep = Deep({.x = "kept"})})}),
         "[APP] Discarded damaged config values inner.deep.y: inner.deep.y: expected a number, found a text"},
        {"an emptied parent goes by its own path", R"({"inner": {"a": 4, "deep": {"y": "bad"}}})",
         Settings({.inner = Inner({.a = 4})}),
         "[APP] Discarded damaged config values inner.deep: inner.deep.y: expected a number, found a text"},
        {"lists inside lists", R"({"grid": [[1, 2], [3, "x", 5]], "names": ["a", 1, "b"]})",
         Settings({.names = {"a", "b"}, .grid = {{1, 2}, {3, 5}}}),
         "[APP] Discarded damaged config values grid[1][1], names[1]: names[1]: expected a text, found a number"},
        {"several damaged values, one line", R"({"names": [1], "mode": "fast", "inner": {"a": true}})", Settings(),
         "[APP] Discarded damaged config values names, mode, inner: names[0]: expected a text, found a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.json), c.expected);
        EXPECT_EQ(warnings().join(u'\n').toStdString(), c.line);
        // Without this the next row would be compared with the lines of both rows joined.
        clearLogs();
    }
}

TEST_F(SalvageTest, ADamagedLongListCostsLinearWork) {
    Json names = Json::array();
    for (int i = 0; i < 1000; ++i)
        names.push_back("wifi");
    names.push_back(1);
    // Items the decoder is shown, over all probes.
    qint64 itemsRead = 0;
    // One full decode shows 1,001 items, so the limit below leaves room for nine such reads. The
    // empty default covers a candidate without names.
    const Settings s = decodeSalvaging(QStringLiteral("config"), Json{{"names", names}}, [&itemsRead](const Json &j) {
        itemsRead += qint64(j.value("names", Json::array()).size());
        return Settings::fromJson(j);
    });
    EXPECT_EQ(s.names().size(), 1000);
    EXPECT_EQ(warnings().join(u'\n').toStdString(),
              "[APP] Discarded damaged config values names[1000]: names[1000]: expected a text, found a number");
    // Growing the list item by item would read about 500,000 items.
    EXPECT_LT(itemsRead, 10000);
}

TEST_F(SalvageTest, ItemsThatDependOnEachOtherAreKeptInOrderWhileTheWholeIsAccepted) {
    // Each item alone is fine, together they may pass a bound: the items
    // are then taken in order as long as the list is accepted.
    const auto boundedSum = [](const Json &j) {
        int sum = 0;
        for (const Json &v : j.value("items", Json::array())) {
            if (!v.is_number_integer())
                throw std::runtime_error("expected a number");
            sum += v.get<int>();
        }
        if (sum > 10)
            throw std::runtime_error("too much");
        return j;
    };
    // 5 and 5 reach 10 and are kept. "x" is no number, and with 10 already taken both the next 5
    // (15) and the 1 (11) pass the bound, so items 2 to 4 are dropped though two of them are sound
    // alone.
    const Json kept =
        decodeSalvaging(QStringLiteral("config"), veltrin::test::parse(R"({"items": [5, 5, "x", 5, 1]})"), boundedSum);
    EXPECT_EQ(kept, veltrin::test::parse(R"({"items": [5, 5]})"));
    EXPECT_EQ(warnings().join(u'\n').toStdString(),
              "[APP] Discarded damaged config values items[2], items[3], items[4]: expected a number");
}

TEST_F(SalvageTest, DamagedItemsBesideALongSoundListCostLinearWork) {
    // The long sound list comes first, so it is part of the candidate while
    // the damaged items after it are probed.
    Json names = Json::array();
    for (int i = 0; i < 1000; ++i)
        names.push_back("wifi");
    // payload is sound and target is not, so only the target is cut from each rule, and the rule
    // stays with its default target.
    Json rules = Json::array();
    for (int i = 0; i < 100; ++i)
        rules.push_back({{"payload", "r" + std::to_string(i)}, {"target", 5}});
    qint64 namesRead = 0;
    const Settings s = decodeSalvaging(QStringLiteral("config"), Json{{"names", names}, {"rules", rules}},
                                       [&namesRead](const Json &j) {
                                           namesRead += qint64(j.value("names", Json::array()).size());
                                           return Settings::fromJson(j);
                                       });
    EXPECT_EQ(s.names().size(), 1000);
    ASSERT_EQ(s.rules().size(), 100);
    EXPECT_EQ(s.rules().back(), Rule({.payload = "r99"}));
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings()[0].startsWith("[APP] Discarded damaged config values rules[0].target, rules[1].target, "));
    EXPECT_TRUE(warnings()[0].endsWith(", rules[99].target: `5` is not one of the supported values: DIRECT, REJECT, "
                                       "REJECT_DROP, PASS, PASS_RULE, COMPATIBLE"));
    // Probing each damaged item beside the whole list would read about
    // 400,000 names.
    EXPECT_LT(namesRead, 10000);
}

TEST_F(SalvageTest, EntriesThatDependOnEachOtherAreTakenInOrderWhileTheWholeIsAccepted) {
    // Each entry alone is fine, but "a" and "b" exclude each other: the
    // entries are then taken in order as long as the object is accepted.
    const auto exclusive = [](const Json &j) {
        if (j.contains("a") && j.contains("b"))
            throw std::runtime_error("a and b exclude each other");
        for (const auto &entry : j.items())
            if (!entry.value().is_number_integer())
                throw std::runtime_error("expected a number");
        return j;
    };
    // a is taken first, b then clashes with it, c is not a number, and d is accepted beside a.
    // With b before a in the input, b would be the one kept.
    const Json kept = decodeSalvaging(QStringLiteral("config"),
                                      veltrin::test::parse(R"({"a": 1, "b": 2, "c": "x", "d": 4})"), exclusive);
    EXPECT_EQ(kept, veltrin::test::parse(R"({"a": 1, "d": 4})"));
    EXPECT_EQ(warnings().join(u'\n').toStdString(),
              "[APP] Discarded damaged config values b, c: a and b exclude each other");
}

TEST_F(SalvageTest, EveryKeyDamagedDecodesEmptyOrFails) {
    // Settings requires no key, so the empty object that is left still decodes.
    EXPECT_EQ(decode(R"({"names": 1, "mode": 2, "rules": 3})"), Settings());
    // A record that requires a field refuses the empty remainder: the error
    // of that last decode reaches the caller.
    EXPECT_THROW(decodeSalvaging(QStringLiteral("rule"), veltrin::test::parse(R"({"payload": 1, "target": "DIRECT"})"),
                                 [](const Json &j) { return Rule::fromJson(j); }),
                 JsonReadError);
    // The call that ends in an exception logs its discarded values too, so the two calls give one
    // line each.
    EXPECT_EQ(warnings().size(), 2);
}

struct Outer {
    Inner inner;
    Settings rest;
};

// A reader that salvages its inner record on its own, as the settings
// reader does for its sections.
Outer readOuter(const Json &j) {
    Inner inner = decodeSalvaging(QStringLiteral("inner"), j.value("inner", Json::object()),
                                  [](const Json &x) { return Inner::fromJson(x); });
    Json rest = j;
    // Settings has an inner field of its own, so leaving the key in would let the same damage fail
    // this read and be reported again under config.
    rest.erase("inner");
    return {inner, Settings::fromJson(rest)};
}

TEST_F(SalvageTest, NestedSalvageLogsOnce) {
    const Outer a = decodeSalvaging(QStringLiteral("config"),
                                    veltrin::test::parse(R"({"inner": {"a": "bad"}, "mode": "global"})"), readOuter);
    EXPECT_EQ(a.rest.mode(), Mode::global);
    EXPECT_EQ(warnings().join(u'\n').toStdString(),
              "[APP] Discarded damaged inner values a: a: expected a number, found a text");

    // GoogleTest calls TearDown again after the test, so it has to bear running twice.
    TearDown();
    clearLogs();
    // mode is damaged as well, so readOuter runs again for the outer probes and repairs inner each
    // time; the probes must stay silent or the inner line would be repeated.
    const Outer b = decodeSalvaging(QStringLiteral("config"),
                                    veltrin::test::parse(R"({"inner": {"a": "bad"}, "mode": "fast"})"), readOuter);
    EXPECT_EQ(b.rest.mode(), Mode::rule);
    EXPECT_EQ(warnings().join(u'\n').toStdString(),
              "[APP] Discarded damaged inner values a: a: expected a number, found a text\n"
              "[APP] Discarded damaged config values mode: `fast` is not one of the supported values: rule, global, "
              "direct");
}

TEST_F(SalvageTest, RestoreDefault) {
    const auto good = decodeOrRestoreDefault(
        QStringLiteral("string list"),
        [] { return Settings::fromJson(veltrin::test::parse(R"({"names": ["z"]})")).names(); },
        [] { return QStringList{"default"}; });
    EXPECT_EQ(good, QStringList{"z"});
    EXPECT_TRUE(warnings().isEmpty());

    // Nothing is salvaged piece by piece here: one error discards the value as a whole, and the
    // second function supplies the replacement.
    const auto bad = decodeOrRestoreDefault(
        QStringLiteral("string list"),
        [] { return Settings::fromJson(veltrin::test::parse(R"({"names": "z"})")).names(); },
        [] { return QStringList{"default"}; });
    EXPECT_EQ(bad, QStringList{"default"});
    EXPECT_EQ(warnings().join(u'\n').toStdString(),
              "[APP] Discarded damaged string list and restored defaults: names: expected a list, found a text");
}

TEST_F(SalvageTest, ProbingOnOneThreadDoesNotSilenceAnother) {
    std::thread other;
    {
        salvage::ProbeScope probing;
        other = std::thread([] { decode(R"({"names": 5})"); });
        // Joined while probing is still alive, so the other decode runs wholly inside the scope.
        // If the silencing were shared between threads, its warning would be lost.
        other.join();
    }
    EXPECT_EQ(warnings().size(), 1);
}

} // namespace

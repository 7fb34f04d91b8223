#include "tests/support/generated_profile.h"
#include "tests/support/json_text.h"
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using veltrin::Json;
using veltrin::loadPlainYaml;
using veltrin::plainYaml;
using veltrin::YamlException;

namespace {

using veltrin::test::parse;

const std::string kLimitError = "The YAML expands past what can be read";

std::string limitErrorOf(const std::string &text) {
    try {
        loadPlainYaml(text);
    } catch (const YamlException &e) {
        return e.what();
    }
    return "no error";
}

TEST(PlainYamlLoader, EmptyTextsAndScalarDocuments) {
    EXPECT_TRUE(loadPlainYaml("").is_null());
    EXPECT_TRUE(loadPlainYaml(std::string_view()).is_null());
    EXPECT_TRUE(loadPlainYaml("# only a comment\n\n# another\n").is_null());
    EXPECT_TRUE(loadPlainYaml("---\n").is_null());
    const Json answer = loadPlainYaml("42");
    EXPECT_TRUE(answer.is_number_integer());
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(loadPlainYaml("\"text\"\n"), "text");
}

TEST(PlainYamlLoader, PlainScalarsAreTypedQuotedOnesAreText) {
    struct Case {
        const char *yaml;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"~", nullptr},
        {"null", nullptr},
        {"Null", nullptr},
        {"NULL", nullptr},
        {"", nullptr},
        {"true", true},
        {"True", true},
        {"FALSE", false},
        {"yes", "yes"},
        {"off", "off"},
        {"nul", "nul"},
        {"0", 0},
        {"-12", -12},
        {"+12", 12},
        {"0x1F", 31},
        {"0o17", 15},
        {"1_000", "1_000"},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"99999999999999999999", 1e20},
        {"1.5", 1.5},
        {".5", 0.5},
        {"-1.", -1.0},
        {"1e3", 1000.0},
        {"1E+21", 1e21},
        {"1.5e-7", 1.5e-7},
        {"1e999", std::numeric_limits<double>::infinity()},
        {"-0.0", -0.0},
        {".inf", std::numeric_limits<double>::infinity()},
        {"-.Inf", -std::numeric_limits<double>::infinity()},
        {"1.2.3", "1.2.3"},
        {"8.8.8.8", "8.8.8.8"},
        {"0x", "0x"},
        {"-x", "-x"},
        {"+.5e1", 5.0},
        {"'1'", "1"},
        {"\"true\"", "true"},
        {"!!str 12", "12"},
        {"! 12", "12"},
        {"!!int \"12\"", 12},
        {"|\n  1\n", "1\n"},
    };
    for (const Case &c : cases) {
        const Json got = loadPlainYaml(std::string("v: ") + c.yaml)["v"];
        EXPECT_EQ(got, c.expected) << c.yaml;
        EXPECT_EQ(got.type(), c.expected.type()) << c.yaml;
    }
    const Json nan = loadPlainYaml("[.nan, .NaN, .NAN]");
    for (const Json &v : nan)
        EXPECT_TRUE(v.is_number_float() && std::isnan(v.get<double>()));
    EXPECT_TRUE(std::signbit(loadPlainYaml("-0.0").get<double>()));
}

TEST(PlainYamlLoader, KeysTakeTheirTextForm) {
    // A scalar key is its source text, as the core reads it into a map with
    // text keys; only a collection key takes its compact JSON text.
    EXPECT_EQ(loadPlainYaml("1: a\ntrue: b\n~: c\n1.5: d\n0x10: e\n[1, 2]: f\n{a: 1}: g\n"),
              parse(R"({"1": "a", "true": "b", "~": "c", "1.5": "d", "0x10": "e", "[1,2]": "f", "{\"a\":1}": "g"})"));
}

TEST(PlainYamlLoader, ScalarKeysAreNeverRenamedNorCollapsed) {
    EXPECT_EQ(loadPlainYaml("0x10: a\n012: b\n1.50: c\n1e3: d\n~: e\nFalse: f\nnull: g\n.inf: h\n"),
              parse(R"({"0x10": "a", "012": "b", "1.50": "c", "1e3": "d", "~": "e", "False": "f", "null": "g",
                        ".inf": "h"})"));
    // Distinct source keys stay distinct entries: no value is lost.
    EXPECT_EQ(loadPlainYaml("1.0: a\n1.00: b\n0x10: c\n16: d\ntrue: e\nTrue: f\n"),
              parse(R"({"1.0": "a", "1.00": "b", "0x10": "c", "16": "d", "true": "e", "True": "f"})"));
    // An alias key is the anchored scalar's source text.
    EXPECT_EQ(loadPlainYaml("a: &k 0x10\nm: {*k : v}\n"), parse(R"({"a": 16, "m": {"0x10": "v"}})"));
    // A key given an explicit type tag takes that type's standard text.
    EXPECT_EQ(loadPlainYaml("!!int 0x10: a\n!!bool True: b\n!!str 0x11: c\n"),
              parse(R"({"16": "a", "true": "b", "0x11": "c"})"));
}

TEST(PlainYamlLoader, FloatTagsGiveReals) {
    for (const char *text : {"v: !!float 1", "v: !!float \"1\"", "v: !!float '1'", "v: !!float 1.0"}) {
        const Json v = loadPlainYaml(text)["v"];
        EXPECT_TRUE(v.is_number_float()) << text;
        EXPECT_EQ(v, 1.0) << text;
    }
    EXPECT_EQ(loadPlainYaml("v: !!float -3")["v"].get<double>(), -3.0);
}

TEST(PlainYamlLoader, OnlyAPlainOrMergeTaggedKeyMerges) {
    const std::string base = "b: &m {x: 1}\n";
    // Quoted or tagged as text: an ordinary key that keeps its value.
    EXPECT_EQ(loadPlainYaml(base + "c: {\"<<\": *m, own: 1}\n")["c"], parse(R"({"<<": {"x": 1}, "own": 1})"));
    EXPECT_EQ(loadPlainYaml(base + "c: {'<<': *m, own: 1}\n")["c"], parse(R"({"<<": {"x": 1}, "own": 1})"));
    EXPECT_EQ(loadPlainYaml(base + "c: {!!str <<: *m, own: 1}\n")["c"], parse(R"({"<<": {"x": 1}, "own": 1})"));
    // Plain, or tagged as a merge: merges.
    EXPECT_EQ(loadPlainYaml(base + "c: {<<: *m, own: 1}\n")["c"], parse(R"({"own": 1, "x": 1})"));
    EXPECT_EQ(loadPlainYaml(base + "c: {!!merge <<: *m, own: 1}\n")["c"], parse(R"({"own": 1, "x": 1})"));
}

TEST(PlainYamlLoader, RepeatedKeysKeepTheFirstPositionAndTheLastValue) {
    EXPECT_EQ(loadPlainYaml("a: 1\nb: 2\na: 3\n"), parse(R"({"a": 3, "b": 2})"));
    // The same with enough keys that duplicates are found through the index.
    std::string text;
    Json expected = Json::object();
    for (int i = 0; i < 40; ++i) {
        text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
        expected["k" + std::to_string(i)] = i;
    }
    text += "k3: x\nk30: y\n";
    expected["k3"] = "x";
    expected["k30"] = "y";
    EXPECT_EQ(loadPlainYaml(text), expected);
}

TEST(PlainYamlLoader, AliasesStandForTheAnchoredNode) {
    EXPECT_EQ(loadPlainYaml("a: &x [1, {b: 2}]\nc: *x\nd: &s text\ne: *s\n"),
              parse(R"({"a": [1, {"b": 2}], "c": [1, {"b": 2}], "d": "text", "e": "text"})"));
}

TEST(PlainYamlLoader, MergeKeysResolved) {
    // Explicit keys win and come first; merged keys follow in the source's order.
    EXPECT_EQ(loadPlainYaml("base: &b {a: 1, b: 2}\nm:\n  <<: *b\n  b: 3\n")["m"], parse(R"({"b": 3, "a": 1})"));
    // An earlier source wins over a later one.
    EXPECT_EQ(loadPlainYaml("x: &x {a: 1}\ny: &y {a: 2, c: 3}\nm: {<<: [*x, *y]}\n")["m"],
              parse(R"({"a": 1, "c": 3})"));
    // Inline sources, and sources that merge in turn; nested maps resolve too.
    EXPECT_EQ(loadPlainYaml("m:\n  n:\n    <<: {a: 1, <<: {b: 2, a: 9}}\n    c: 3\n")["m"],
              parse(R"({"n": {"c": 3, "a": 1, "b": 2}})"));
    // A list of maps, inline or behind an alias; "<<" never stays as a key.
    EXPECT_EQ(loadPlainYaml("c: {<<: &l [{z: 1}], k: v}\nd: {<<: *l}\n"),
              parse(R"({"c": {"k": "v", "z": 1}, "d": {"z": 1}})"));
}

TEST(PlainYamlLoader, MergeOfAnythingButMapsIsRefusedWhereItStands) {
    const std::string map = "A merge (\"<<\") takes a map or a list of maps, found ";
    const std::string list = "A merge (\"<<\") list holds only maps, found ";
    struct Case {
        const char *yaml;
        std::string message;
        int line;
        int column;
    };
    const Case cases[] = {
        {"a: {<<: 1, k: v}\n", map + "a number", 1, 9},
        {"a: {<<: null}\n", map + "null", 1, 9},
        {"k: v\nb: {<<: [1, two], k: v}\n", list + "a number", 2, 10},
        {"m:\n  <<: [{a: 1}, [2]]\n", list + "a list", 2, 16},
        {"s: &s text\nm: {<<: *s}\n", map + "a text", 2, 9},
        {"l: &l [{a: 1}, 2]\nm: {<<: *l}\n", list + "a number", 2, 9},
        {"l: &l [{a: 1}, 2]\nm: {<<: [*l]}\n", list + "a list", 2, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yaml);
        try {
            loadPlainYaml(c.yaml);
            ADD_FAILURE() << "no error";
        } catch (const YamlException &e) {
            EXPECT_EQ(e.what(),
                      c.message + " at line " + std::to_string(c.line) + ", column " + std::to_string(c.column));
            EXPECT_EQ(e.line(), c.line);
            EXPECT_EQ(e.column(), c.column);
        }
        // Unresolved, "<<" is an ordinary key and nothing is refused.
        EXPECT_NO_THROW(plainYaml(c.yaml));
    }
}

TEST(PlainYamlLoader, MergeKeysLeftAloneUnlessAsked) {
    const std::string text = "base: &b {a: 1}\nm:\n  <<: *b\n  c: 2\n";
    EXPECT_EQ(plainYaml(text)["m"], parse(R"({"<<": {"a": 1}, "c": 2})"));
    EXPECT_EQ(plainYaml(text, true)["m"], parse(R"({"c": 2, "a": 1})"));
}

TEST(PlainYamlLoader, DepthLimit) {
    const auto nested = [](int lists, const std::string &inner) {
        return std::string(size_t(lists), '[') + inner + std::string(size_t(lists), ']');
    };
    // The root is depth 0: 513 lists put the innermost at depth 512.
    EXPECT_NO_THROW(loadPlainYaml(nested(513, "")));
    EXPECT_NO_THROW(loadPlainYaml(nested(512, "1")));
    EXPECT_EQ(limitErrorOf(nested(514, "")), kLimitError);
    EXPECT_EQ(limitErrorOf(nested(513, "1")), kLimitError);
    EXPECT_EQ(limitErrorOf(nested(512, "{a: 1}")), kLimitError);
    // Far deeper input fails the same way, without exhausting the stack.
    EXPECT_EQ(limitErrorOf(nested(200000, "")), kLimitError);
    // Depth counts where an alias lands, not where its anchor stood.
    const std::string anchor = "a: &x " + nested(10, "") + "\nb: ";
    EXPECT_NO_THROW(loadPlainYaml(anchor + nested(502, "*x")));
    EXPECT_EQ(limitErrorOf(anchor + nested(503, "*x")), kLimitError);
}

TEST(PlainYamlLoader, CollectionKeysNestWithoutGrowing) {
    // A key inside a collection key stands in the outer key's text as it
    // was made: nesting adds its brackets, never another round of escapes.
    EXPECT_EQ(loadPlainYaml("{{{a: 1}: [x, 2]}: 3}"), parse(R"({"{{\"a\":1}:[\"x\",2]}": 3})"));
    const auto keyOf = [](const Json &map) { return map.items().begin().key(); };
    std::string expected = R"({"k":null})";
    for (int i = 2; i < 120; ++i)
        expected = "{" + expected + ":null}";
    const auto flow = [](int levels) {
        return std::string(size_t(levels), '{') + "k" + std::string(size_t(levels), '}');
    };
    EXPECT_EQ(keyOf(loadPlainYaml(flow(120))), expected);
    std::string block;
    for (int i = 0; i < 120; ++i)
        block += std::string(size_t(i) * 2, ' ') + "?\n";
    EXPECT_EQ(keyOf(loadPlainYaml(block + std::string(240, ' ') + "k\n")), expected);
    // Keys nest as deep as values do.
    EXPECT_EQ(limitErrorOf(flow(600)), kLimitError);
    // Through aliases each anchor's key text is made once, and what the
    // aliases copy is counted: a chain of keys made of keys stays bounded.
    std::string chain = "a0: &a0 {k}\n";
    for (int i = 1; i < 60; ++i)
        chain += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " {*a" + std::to_string(i - 1) + " : 1}\n";
    EXPECT_EQ(limitErrorOf(chain), kLimitError);
}

TEST(PlainYamlLoader, NodeLimit) {
    // The root list and its items: exactly 2,000,000 nodes still load.
    std::string items;
    items.reserve(4'000'010);
    for (int i = 0; i < 1'999'999; ++i)
        items += "0,";
    EXPECT_EQ(loadPlainYaml("[" + items + "]").size(), 1'999'999u);
    EXPECT_EQ(limitErrorOf("[" + items + "0]"), kLimitError);
    // A small text whose aliases expand past the limit.
    const std::string bomb = "a: &a [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]\n"
                             "b: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
                             "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\n"
                             "d: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
                             "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\n"
                             "f: &f [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n"
                             "g: [*f, *f]\n";
    EXPECT_LT(bomb.size(), 500u);
    EXPECT_EQ(limitErrorOf(bomb), kLimitError);
    // Merge sources count as well.
    EXPECT_EQ(limitErrorOf(bomb.substr(0, bomb.rfind("g:")) + "g: {<<: [*f, *f]}\n"), kLimitError);
}

TEST(PlainYamlLoader, CopiesForAnchorsAndAliasesAreBounded) {
    // Few nodes, but every alias copies a 1 MB text.
    const std::string big = "\"" + std::string(1 << 20, 'x') + "\"";
    std::string text = "a: &a " + big + "\nb: [";
    for (int i = 0; i < 200; ++i)
        text += "*a, ";
    text += "]\n";
    EXPECT_EQ(limitErrorOf(text), kLimitError);
    // No alias at all, but nested anchors each keep a copy of what they hold.
    std::string nested;
    for (int i = 0; i < 300; ++i)
        nested += "&a" + std::to_string(i) + " [";
    EXPECT_EQ(limitErrorOf(nested + big + std::string(300, ']')), kLimitError);
    std::string items;
    for (int i = 0; i < 20000; ++i)
        items += "0,";
    EXPECT_EQ(limitErrorOf(nested + "[" + items + "]" + std::string(300, ']')), kLimitError);
    // Ordinary anchors stay well inside the bounds.
    EXPECT_EQ(loadPlainYaml("a: &a " + big + "\nb: [*a, *a]\n")["b"].size(), 2u);
}

TEST(PlainYamlLoader, ReaderErrorsCarryThePosition) {
    struct Case {
        const char *yaml;
        int line;
    };
    const std::vector<Case> cases = {
        {"a: 1\nb: [1, 2\n", 3},  // unclosed flow list
        {"a: 1\n  b: 2\n", 2},    // bad indentation
        {"a: 1\n---\nb: 2\n", 2}, // a second document
        {"a: *nowhere\n", 1},     // an alias without an anchor
        {"a: &x [1, *x]\n", 1},   // an alias inside its own anchor
        {"a: \"\\q\"\n", 1},      // unknown escape
    };
    for (const Case &c : cases) {
        try {
            loadPlainYaml(c.yaml);
            ADD_FAILURE() << "no error for " << c.yaml;
        } catch (const YamlException &e) {
            EXPECT_EQ(e.line(), c.line) << c.yaml << ": " << e.what();
            EXPECT_GT(e.column(), 0) << c.yaml;
            EXPECT_NE(std::string(e.what()).find("line " + std::to_string(c.line)), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(loadPlainYaml("a: \xFF\n"), YamlException); // not UTF-8
}

TEST(PlainYamlLoader, LargeConfigurationRoundTrips) {
    // About 10 MB of YAML: loads and writes back to the same text.
    const Json config = veltrin::test::generatedProfile(25000, 600, 120000);
    const std::string text = veltrin::writeYaml(config);
    EXPECT_GT(text.size(), 9'500'000u);
    const Json loaded = loadPlainYaml(text);
    EXPECT_EQ(loaded, config);
    EXPECT_EQ(veltrin::writeYaml(loaded), text);
}

} // namespace

/*
 * Pins the writer's output byte for byte, where a round trip alone would accept other spellings of
 * the same value. A table of values and their exact texts covers layout, literal blocks, escapes
 * and numbers; further tests cover when a key is quoted or put in the explicit form, and load the
 * text back to show that the key survives. The rest compares writeYamlEntries and the process-wide
 * encoder with writeYaml and tries the edges: output handed out in pieces, extreme depth and
 * binary values.
 */
#include "tests/support/json_text.h"
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using veltrin::Json;
using veltrin::writeYaml;
using veltrin::writeYamlEntries;

namespace {

using veltrin::test::parse;

// The name appears when a case fails; yaml is the complete output, with its final line feed.
struct Golden {
    const char *name;
    Json value;
    std::string yaml;
};

constexpr double kInf = std::numeric_limits<double>::infinity();

// Some rows come in pairs that mark a boundary. "a\nb" becomes a literal block with |- and
// "a\nb\n" one with |, but a second final line feed means quotes. 1e20 is written out in digits
// and 1e21 with an exponent; 1e-6 and 1e-7 divide the same way. The key "... a" is quoted at the
// start of a line and plain once indented, while "..." alone stays plain because the colon follows
// directly.
std::vector<Golden> goldenCases() {
    return {
        // Empty collections and null, at the top and as values.
        {"empty map", Json::object(), "{}\n"},
        {"empty list", Json::array(), "[]\n"},
        {"null", nullptr, "null\n"},
        {"empty values", parse(R"({"e": [], "m": {}, "n": null})"), "e: []\nm: {}\n\"n\": null\n"},
        {"empty in list", parse(R"([[], {}])"), "- []\n- {}\n"},
        // Nesting.
        {"map in map", parse(R"({"a": {"b": 1}})"), "a:\n  b: 1\n"},
        // "y" and "n" are YAML 1.1 booleans, so as keys they are quoted.
        {"maps in list under key", parse(R"({"list": [{"x": 1, "y": 2}]})"), "list:\n  - x: 1\n    \"y\": 2\n"},
        {"list in list", parse(R"([[1, 2], 3])"), "- - 1\n  - 2\n- 3\n"},
        {"list in map in list", parse(R"([{"a": [1, {"b": [[true]]}], "c": false}])"),
         "- a:\n    - 1\n    - b:\n        - - true\n  c: false\n"},
        // "... " at the start of a line would end the document.
        {"document end key", parse(R"({"... a": 1, "m": {"... a": 2}, "...": 3})"),
         "\"... a\": 1\nm:\n  ... a: 2\n...: 3\n"},
        {"key order kept", parse(R"({"z": 1, "a": 2, "m": 3})"), "z: 1\na: 2\nm: 3\n"},
        // Text never turns into another type.
        {"texts that look typed", parse(R"(["true", "1", "", "null", "~"])"),
         "- \"true\"\n- \"1\"\n- \"\"\n- \"null\"\n- \"~\"\n"},
        {"top-level text", Json("plain text"), "\"plain text\"\n"},
        // Literal blocks.
        {"top-level literal", Json("a\nb"), "|-\n  a\n  b\n"},
        {"literal with final line feed", Json("a\nb\n"), "|\n  a\n  b\n"},
        {"literal under key", parse(R"({"k": {"script": "l1\n\nl3\n  indented"}})"),
         "k:\n  script: |-\n    l1\n\n    l3\n      indented\n"},
        {"literal in list", parse(R"(["a\nb", {"k": "c\nd"}])"), "- |-\n  a\n  b\n- k: |-\n    c\n    d\n"},
        {"literal keeps tabs", Json("a\tb\n\tc"), "|-\n  a\tb\n  \tc\n"},
        {"carriage return is quoted", Json("a\r\nb"), "\"a\\r\\nb\"\n"},
        {"leading space is quoted", Json(" a\nb"), "\" a\\nb\"\n"},
        {"leading tab is quoted", Json("\ta\nb"), "\"\\ta\\nb\"\n"},
        {"two final line feeds are quoted", Json("a\nb\n\n"), "\"a\\nb\\n\\n\"\n"},
        {"leading line feed is quoted", Json("\na"), "\"\\na\"\n"},
        {"escape-needing text is quoted", Json("a\nb\xC2\x85"), "\"a\\nb\\N\"\n"},
        // Every escape.
        {"backslash forms", Json(std::string(R"(q"b\)") + "\tn\nx\r"), std::string(R"("q\"b\\\tn\nx\r")") + "\n"},
        {"named escapes", Json(std::string("\0\a\b\v\f\r\x1B", 7)), "\"\\0\\a\\b\\v\\f\\r\\e\"\n"},
        {"unicode named escapes", Json("\xC2\x85\xE2\x80\xA8\xE2\x80\xA9"), "\"\\N\\L\\P\"\n"},
        {"hex escapes", Json("\x01\x1F\x7F\xC2\x80\xC2\x9F"), "\"\\x01\\x1f\\x7f\\x80\\x9f\"\n"},
        {"unicode escapes", Json("\xEF\xBB\xBF\xEF\xBF\xBE\xEF\xBF\xBF"), "\"\\ufeff\\ufffe\\uffff\"\n"},
        {"printable unicode copied", Json("\xC2\xA0\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"),
         "\"\xC2\xA0\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\"\n"},
        {"lone surrogate replaced", Json("a\xED\xA0\x80z\xED\xBF\xBF"), "\"a\xEF\xBF\xBDz\xEF\xBF\xBD\"\n"},
        {"malformed UTF-8 replaced", Json("a\xFF\xC3"), "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"\n"},
        // Numbers and other plain scalars.
        {"booleans", parse("[true, false]"), "- true\n- false\n"},
        {"integers",
         Json::array({0, -42, std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
                      std::numeric_limits<std::uint64_t>::max()}),
         "- 0\n- -42\n- 9223372036854775807\n- -9223372036854775808\n- 18446744073709551615\n"},
        {"positional reals", Json::array({1.0, 0.1, -123.456, 1e20, 1e-6, 1.2345678901234567e19, 100.5}),
         "- 1.0\n- 0.1\n- -123.456\n- 100000000000000000000.0\n- 0.000001\n- 12345678901234567000.0\n- 100.5\n"},
        {"exponential reals", Json::array({1e21, 1.5e-7, 1e-7, 1.7976931348623157e308, 5e-324, -2.5e100}),
         "- 1e+21\n- 1.5e-7\n- 1e-7\n- 1.7976931348623157e+308\n- 5e-324\n- -2.5e+100\n"},
        {"special reals", Json::array({std::nan(""), kInf, -kInf, -0.0, 0.0}),
         "- .nan\n- .inf\n- -.inf\n- -0.0\n- 0.0\n"},
    };
}

TEST(YamlWriter, GoldenOutputs) {
    for (const Golden &c : goldenCases())
        EXPECT_EQ(writeYaml(c.value), c.yaml) << c.name;
}

TEST(YamlWriter, KeysArePlainUnlessTheyCouldReadBackAsSomethingElse) {
    // Written plain, many of these would be read as another type (yes, -1), be cut short (a #b),
    // lose white space or start some other YAML construct. The ideographic space case is split
    // into two literals because a hex escape takes every hex digit after it, so \x80a would be one
    // escape.
    const std::vector<std::string> quoted = {
        "yes",
        "No",
        "~",
        "=",
        "null",
        "TRUE",
        "off",
        "8.8.8.8",
        "-1",
        "+1",
        ".5",
        "1a",
        ".inf",
        "-.Inf",
        ".NaN",
        "a: b",
        "a #b",
        "a:",
        "#a",
        " a",
        "a ",
        "\ta",
        "a\tb",
        "a\nb",
        "",
        "-a",
        "?a",
        ":a",
        ",a",
        "[a",
        "]a",
        "{a",
        "}a",
        "&a",
        "*a",
        "!a",
        "|a",
        ">a",
        "'a",
        "\"a",
        "%a",
        "@a",
        "`a",
        "a\xC2\xA0",   // ends with no-break space
        "a\xC2\xA0#b", // no-break space before #
        "\xE3\x80\x80"
        "a",         // begins with ideographic space
        "a\xC2\x85", // needs an escape
        "a\rb",
        "<<", // plain, every merge-aware reader would merge it
    };
    // Near misses of the list above: a:b has no space after the colon, a#b none before the #, Yes!
    // and true1 are not the whole word, and .Nan is not a spelling YAML knows. A no-break space
    // inside a key stays plain; at its end, or before #, it means quotes.
    const std::vector<std::string> plain = {
        "a b",
        "a:b",
        "a#b",
        "<<<",
        "rule-set:x",
        "mixed-port",
        "nan",
        "+.nan",
        ".Nan",
        "Yes!",
        "true1",
        "a'",
        "a\"b",
        "a]",
        "a,b",
        "...",
        "_",
        "\xF0\x9F\x98\x80 emoji",
        "a\xC2\xA0"
        "b",
    };
    for (const std::string &key : quoted) {
        Json map = Json::object();
        map[key] = 1;
        const std::string out = writeYaml(map);
        EXPECT_EQ(out.front(), '"') << out;
        EXPECT_EQ(veltrin::loadPlainYaml(out), map) << out;
    }
    for (const std::string &key : plain) {
        Json map = Json::object();
        map[key] = 1;
        EXPECT_EQ(writeYaml(map), key + ": 1\n");
    }
    EXPECT_EQ(writeYaml(parse(R"({"": 1, "a: b": 2, "8.8.8.8": 3})")), "\"\": 1\n\"a: b\": 2\n\"8.8.8.8\": 3\n");
}

TEST(YamlWriter, KeysPastTheImplicitKeyLimitAreWrittenExplicitly) {
    // A reader takes at most 1,024 characters as an implicit key; a longer
    // one goes in the explicit form, which has no limit.
    const std::string longKey(1500, 'k');
    Json value = Json::object();
    value["dns"]["nameserver-policy"][longKey] = "1.1.1.1";
    value["dns"]["nameserver-policy"]["+.example.com"] = Json::array({"a", "b"});
    value["list"] = Json::array({Json::object({{longKey, Json::object({{"x", 1}})}, {"z", 2}})});
    const std::string out = writeYaml(value);
    // After an explicit key a scalar follows ": " on the same line, while a map goes below a bare
    // colon, indented. The short keys beside the long ones keep the usual form.
    EXPECT_EQ(out, "dns:\n  nameserver-policy:\n    ? " + longKey +
                       "\n    : \"1.1.1.1\"\n    +.example.com:\n      - \"a\"\n" + "      - \"b\"\nlist:\n  - ? " +
                       longKey + "\n    :\n      x: 1\n    z: 2\n");
    EXPECT_EQ(veltrin::loadPlainYaml(out), value);

    // The limit counts written characters: quotes and escapes included, a
    // multi-byte character once.
    const auto written = [](const std::string &key) {
        Json map = Json::object();
        map[key] = 1;
        return writeYaml(map);
    };
    EXPECT_EQ(written(std::string(1024, 'k')), std::string(1024, 'k') + ": 1\n");
    EXPECT_EQ(written(std::string(1025, 'k')), "? " + std::string(1025, 'k') + "\n: 1\n");
    // The leading - calls for quotes: 1 + 1021 + 2 quotes = 1024 still fits, and one more k makes
    // 1025, which does not.
    EXPECT_EQ(written("-" + std::string(1021, 'k')), "\"-" + std::string(1021, 'k') + "\": 1\n");
    EXPECT_EQ(written("-" + std::string(1022, 'k')), "? \"-" + std::string(1022, 'k') + "\"\n: 1\n");
    std::string wide;
    for (int i = 0; i < 1000; ++i)
        wide += "\xE4\xB8\xAD";
    // 1000 characters but 3000 bytes: counting bytes would make this key explicit.
    EXPECT_EQ(written(wide), wide + ": 1\n");
    // The 400 control characters take four written characters each, \x01, so with quotes the key
    // comes to 1602 and turns explicit, though it is just 400 bytes long. The last key is both too
    // long and in need of quotes.
    for (const std::string &key :
         {std::string(1024, 'k'), std::string(1025, 'k'), "-" + std::string(1021, 'k'), "-" + std::string(1022, 'k'),
          std::string(400, '\x01'), std::string(2000, 'a') + ": b"}) {
        Json map = Json::object();
        map[key] = Json::object({{"x", key}});
        EXPECT_EQ(veltrin::loadPlainYaml(writeYaml(map)), map) << key.size();
    }
    // The same through the entry writer.
    const Json one = "v";
    EXPECT_EQ(writeYamlEntries({{longKey, &one}}), writeYaml(Json::object({{longKey, "v"}})));
}

TEST(YamlWriter, TheEntryWriterHandsOutItsTextInFinalStretches) {
    // Long enough for several stretches: maps in a list, a list of texts
    // written item by item, and keys that turn explicit ("? key") after
    // their text was written.
    Json proxies = Json::array(), longKeys = Json::object();
    for (int i = 0; i < 3000; ++i)
        proxies.push_back({{"name", "proxy " + std::to_string(i)}, {"port", i}, {"opts", {{"a", {1, "b"}}}}});
    // Over 1,024 characters, so these keys are explicit; the number in front keeps them distinct.
    for (int i = 0; i < 300; ++i)
        longKeys[std::to_string(i) + std::string(1100, 'k')] = {{"x", i}};
    std::vector<Json> ruleTexts;
    for (int i = 0; i < 30000; ++i)
        ruleTexts.push_back("DOMAIN-SUFFIX,site-" + std::to_string(i) + ".example,Proxy");
    // Taken after ruleTexts is complete: a vector that grows moves its items and would leave these
    // pointers dangling.
    std::vector<const Json *> rules;
    for (const Json &r : ruleTexts)
        rules.push_back(&r);
    // The rules entry has no value of its own but a list of pointers, written as a YAML list. long
    // and tail share one Json, and tail puts explicit keys at the very end, after earlier
    // stretches have gone out.
    const std::vector<veltrin::YamlEntry> entries = {
        {"proxies", &proxies}, {"long", &longKeys}, {"rules", nullptr, &rules}, {"tail", &longKeys}};

    std::vector<std::string> stretches;
    const std::string text = writeYamlEntries(entries, [&](std::string_view s) { stretches.emplace_back(s); });
    EXPECT_EQ(text, writeYamlEntries(entries));
    EXPECT_EQ(veltrin::loadPlainYaml(text)["tail"], longKeys);
    ASSERT_GE(stretches.size(), 4u);
    std::string joined;
    for (const std::string &s : stretches) {
        EXPECT_FALSE(s.empty());
        EXPECT_EQ(s.back(), '\n');
        joined += s;
    }
    // Fails if the writer changes text it has already handed out, for example to put the ? in
    // front of a long key.
    EXPECT_EQ(joined, text);
}

TEST(YamlWriter, DeepValuesDoNotExhaustTheStack) {
    constexpr int kDepth = 200000;
    Json v = 1;
    // Builds from the inside out: two rounds give [[1]], written "- - 1". Moving matters, since a
    // copy in each round would walk through the whole depth again, and copying a Json recurses.
    for (int i = 0; i < kDepth; ++i) {
        Json list = Json::array();
        list.push_back(std::move(v));
        v = std::move(list);
    }
    std::string expected;
    for (int i = 0; i < kDepth; ++i)
        expected += "- ";
    expected += "1\n";
    EXPECT_EQ(writeYaml(v), expected);
}

TEST(YamlWriter, BinaryValuesAreRefused) {
    EXPECT_THROW(writeYaml(Json::object({{"b", Json::binary({1, 2})}})), veltrin::YamlException);
}

TEST(YamlWriter, TheProcessWideEncoderIsTheWriter) {
    const Json v = parse(R"({"proxies": [{"name": "a", "port": 1}]})");
    EXPECT_EQ(veltrin::yaml().encode(v), writeYaml(v));
    // This second check pins the text itself, so the two cannot agree on a wrong one.
    EXPECT_EQ(writeYaml(v), "proxies:\n  - name: \"a\"\n    port: 1\n");
}

} // namespace

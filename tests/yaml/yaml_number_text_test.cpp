// Plain numbers that are not written canonically keep their source text when
// asked (YamlNumbers::keepText), write back byte for byte, and still read as
// numbers; another reading of the same text gets those texts back.
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

using veltrin::Json;
using veltrin::loadPlainYaml;
using veltrin::YamlNumbers;

namespace {

// The line is input and expected output at once, since a kept text must be written back unchanged.
struct NumberCase {
    const char *line; // "key: value", the value a plain scalar
    Json number;      // what a reader of the field as a number gets
};

// None of these is how the writer would print the number: 0x1F would come out as 31 and 1.50 as
// 1.5, so a lost text shows in the written bytes.
const NumberCase kKeptTexts[] = {
    {"short-id: 09561058", 9561058},
    {"id: +5", 5},
    {"h: 0x1F", 31},
    {"big: 123456789012345678901234567890", 123456789012345678901234567890.0},
    {"e: 1E3", 1000.0},
    {"f: .5", 0.5},
    {"o: 0o17", 15},
    {"z: -0", 0},
    {"r: 1.50", 1.5},
    {"i: .Inf", std::numeric_limits<double>::infinity()},
};

// Cuts at the first colon, so "short-id: 09561058" gives "short-id". The keys here hold no colon
// themselves; a line without one would come back whole.
std::string keyOf(const char *line) {
    const std::string text = line;
    return text.substr(0, text.find(':'));
}

TEST(YamlNumberText, PlainNumbersKeepTheirTextAndStillReadAsNumbers) {
    for (const NumberCase &c : kKeptTexts) {
        const std::string text = std::string(c.line) + "\n";
        const Json kept = loadPlainYaml(text, YamlNumbers::keepText);
        const Json &value = kept[keyOf(c.line)];
        EXPECT_TRUE(veltrin::isNumberText(value)) << c.line;
        // A kept text is a kind of its own, so code that tests is_number() or is_string() misses
        // it and has to go through numberValue or numberTextOf.
        EXPECT_FALSE(value.is_number() || value.is_string()) << c.line;
        EXPECT_EQ(veltrin::writeYaml(kept), text);
        EXPECT_EQ(veltrin::numberValue(value), c.number) << c.line;
        // Without the option the same text gives plain numbers, as before.
        EXPECT_EQ(loadPlainYaml(text)[keyOf(c.line)], c.number) << c.line;
        // numberTextsToValues changes its argument in place, hence the copy; the result must equal
        // a load without the option.
        Json plain = kept;
        veltrin::numberTextsToValues(plain);
        EXPECT_EQ(plain, loadPlainYaml(text)) << c.line;
    }
}

TEST(YamlNumberText, CanonicalNumbersQuotedTextsAndTaggedScalarsAreLeftAsTheyRead) {
    // The quotes, the !!int tag and the key position each rule out keeping a text, while 1.5 and
    // 1.0 are already what the writer prints. 007 is kept through its anchor and its alias.
    const Json kept = loadPlainYaml("port: 443\nneg: -7\nr: 1.5\nw: 1.0\nq: '0123'\nt: !!int 0x10\n0x10: key\n"
                                    "m: &a 007\nalias: *a\n",
                                    YamlNumbers::keepText);
    EXPECT_EQ(kept["port"], 443);
    EXPECT_EQ(kept["neg"], -7);
    EXPECT_EQ(kept["r"], 1.5);
    EXPECT_EQ(kept["w"], 1.0);
    EXPECT_EQ(kept["q"], "0123");
    EXPECT_EQ(kept["t"], 16);
    EXPECT_EQ(kept["0x10"], "key");
    EXPECT_EQ(veltrin::numberTextOf(kept["alias"]), "007");
    // The anchor and alias are gone: both places carry the text 007. The tagged 0x10 comes out as
    // its value 16.
    EXPECT_EQ(veltrin::writeYaml(kept), "port: 443\nneg: -7\nr: 1.5\nw: 1.0\nq: \"0123\"\nt: 16\n\"0x10\": \"key\"\n"
                                        "m: 007\nalias: 007\n");
}

TEST(YamlNumberText, AnotherReadingGetsTheSourceTextsBackWhereItHoldsTheSameValue) {
    // A profile in the writer's own layout, so load -> write is byte for byte.
    const std::string profile = "proxies:\n"
                                "  - name: \"a\"\n"
                                "    port: 443\n"
                                "    reality-opts:\n"
                                "      short-id: 09561058\n"
                                "    id: +5\n"
                                "    h: 0x1F\n"
                                "    big: 123456789012345678901234567890\n"
                                "    e: 1E3\n"
                                "    f: .5\n";
    const Json source = loadPlainYaml(profile, YamlNumbers::keepText);
    // Stops here if the layout is off, since the cases below would then fail for that reason and
    // not for the texts.
    ASSERT_EQ(veltrin::writeYaml(source), profile);

    struct Case {
        const char *name;
        const char *answer; // the JSON a core answers for the same file
        std::string written;
    };
    std::string changed = profile;
    changed.replace(changed.find("09561058"), 8, "1234");
    std::string reordered = profile;
    // The 14 characters are the whole port line with its indent and line feed; it goes back in
    // after the 10 of the f line, which puts port last, as in the answer.
    reordered.replace(reordered.find("    port: 443\n"), 14, "");
    reordered.insert(reordered.find("    f: .5\n") + 10, "    port: 443\n");
    const Case cases[] = {
        {"numbers", R"({"proxies": [{"name": "a", "port": 443, "reality-opts": {"short-id": 9561058}, "id": 5,
            "h": 31, "big": 1.2345678901234568e29, "e": 1000.0, "f": 0.5}]})",
         profile},
        {"the core read the text as text",
         R"({"proxies": [{"name": "a", "port": 443, "reality-opts": {"short-id": "09561058"}, "id": "+5",
            "h": "0x1F", "big": "123456789012345678901234567890", "e": "1E3", "f": ".5"}]})",
         profile},
        {"a changed value keeps its own", R"({"proxies": [{"name": "a", "port": 443,
            "reality-opts": {"short-id": 1234}, "id": 5, "h": 31, "big": 1.2345678901234568e29, "e": 1000.0,
            "f": 0.5}]})",
         changed},
        {"keys in another order", R"({"proxies": [{"name": "a", "reality-opts": {"short-id": 9561058}, "id": 5,
            "h": 31, "big": 1.2345678901234568e29, "e": 1000.0, "f": 0.5, "port": 443}]})",
         reordered},
    };
    // The reading of just the number texts serves as well as the whole one.
    const Json textsOnly = loadPlainYaml(profile, YamlNumbers::textsOnly);
    for (const Json *from : {&source, &textsOnly}) {
        for (const Case &c : cases) {
            // Parsed anew for both sources, because restoreNumberTexts rewrites the answer in
            // place.
            Json answer = Json::parse(c.answer);
            veltrin::restoreNumberTexts(answer, *from);
            EXPECT_EQ(veltrin::writeYaml(answer), c.written) << c.name;
        }
    }
}

TEST(YamlNumberText, TextsOnlyKeepsPositionsMergesAndAliases) {
    // Entries without a kept text vanish from maps, but in lists null holds their place, so that
    // 07 stays at index 1. c gets x through the merge and loses z; q is quoted and drops out.
    const Json got = loadPlainYaml("a: &b {x: 07, y: s, n: 1}\nc: {<<: *b, z: 1}\nl: [1, 07, [x]]\nd: *b\nq: '07'\n",
                                   YamlNumbers::textsOnly);
    const Json seven = veltrin::numberText("07");
    const Json want = {{"a", {{"x", seven}}},
                       {"c", {{"x", seven}}},
                       {"l", Json::array({nullptr, seven, Json::array({nullptr})})},
                       {"d", {{"x", seven}}}};
    EXPECT_EQ(got, want);
}

} // namespace

// The rope text itself (no bridge): queries at the edges, a randomised
// comparison with a plain string, snapshots, sameText, and the editor's
// whole-text computations on small fixtures.
#include "nimbrel/rope/rope.h"
#include "nimbrel/rope/text_scan.h"

#include <gtest/gtest.h>
#include <random>

using nimbrel::rope::FoldSpan;
using nimbrel::rope::Guide;
using nimbrel::rope::RopeText;

namespace {

// One text with its expected answers. chars and lineStarts count Unicode scalars, not bytes;
// lineStarts and lineTexts hold one entry per line, the texts without their LF.
struct LineCase {
    const char *name;
    std::string text;
    std::uint64_t chars;
    std::uint64_t lines;
    std::vector<std::uint64_t> lineStarts;
    std::vector<std::string> lineTexts;
};

TEST(RopeText, LineAndCharQueriesAtTheEdges) {
    const std::vector<LineCase> cases = {
        {"empty", "", 0, 1, {0}, {""}},
        {"one char and LF", "a\n", 2, 2, {0, 2}, {"a", ""}},
        {"no trailing LF", "ab\ncd", 5, 2, {0, 3}, {"ab", "cd"}},
        {"astral", "\xF0\x9F\x98\x80x\ny\xC3\xA9", 5, 2, {0, 3}, {"\xF0\x9F\x98\x80x", "y\xC3\xA9"}},
        {"only LFs", "\n\n", 2, 3, {0, 1, 2}, {"", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RopeText t = RopeText::fromUtf8(c.text);
        EXPECT_EQ(t.lenChars(), c.chars);
        EXPECT_EQ(t.lenLines(), c.lines);
        for (std::uint64_t i = 0; i < c.lines; ++i) {
            EXPECT_EQ(t.lineToChar(i), c.lineStarts[i]);
            EXPECT_EQ(t.line(i), c.lineTexts[i]);
            EXPECT_EQ(t.charToLine(c.lineStarts[i]), i);
        }
        // The text's length belongs to the last line.
        EXPECT_EQ(t.charToLine(c.chars), c.lines - 1);
        EXPECT_EQ(t.lines(0, c.lines), c.lineTexts);
        EXPECT_EQ(t.utf8(), c.text);
    }
    RopeText astral = RopeText::fromUtf8("\xF0\x9F\x98\x80x");
    EXPECT_EQ(astral.slice(0, 1), "\xF0\x9F\x98\x80");
    EXPECT_EQ(astral.slice(1, 2), "x");
    // Out-of-range input is clamped, never read past the end.
    EXPECT_EQ(astral.slice(1, 99), "x");
    EXPECT_EQ(astral.lineToChar(7), 0u);
    EXPECT_EQ(astral.line(7), "");
}

TEST(RopeText, LineBreaksBecomeLineFeedsOnEveryEntry) {
    RopeText t = RopeText::fromUtf8("a\r\nb\rc");
    EXPECT_EQ(t.utf8(), "a\nb\nc");
    t.insert(1, "x\r\ny\r");
    EXPECT_EQ(t.utf8(), "ax\ny\n\nb\nc");
    EXPECT_EQ(t.lenLines(), 5u);
}

// Random edits with multi-byte characters and line feeds, checked against
// a plain UTF-32 model after every step; snapshots keep their text.
TEST(RopeText, RandomEditsMatchAPlainString) {
    // A fixed seed and plain remainders, without a library distribution, give the same edits on
    // each run.
    std::mt19937 rng(42);
    const std::vector<std::u32string> pieces = {
        U"a", U"bc", U"\n", U"\u00e9", U"\u4e2d\u6587", U"\U0001F600", U"line\n", std::u32string(3000, U'x'), U"\n\n"};
    // Encodes the model without the rope's code, so that the two can be compared. For U+00E9 the
    // top bits give 0xC0 | 3 = 0xC3 and the low six 0x80 | 0x29 = 0xA9.
    auto toUtf8 = [](const std::u32string &s) {
        std::string out;
        for (char32_t c : s) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else if (c < 0x800) {
                out += static_cast<char>(0xC0 | (c >> 6));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | (c >> 12));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | (c >> 18));
                out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        return out;
    };
    std::u32string model;
    RopeText rope;
    std::vector<std::pair<RopeText, std::string>> snapshots;
    for (int step = 0; step < 1500; ++step) {
        // About two draws in three insert. An empty model has to, as the removal below takes a
        // remainder by its size, which must not be 0.
        if (model.empty() || rng() % 3 != 0) {
            std::uint64_t at = rng() % (model.size() + 1);
            const auto &piece = pieces[rng() % pieces.size()];
            model.insert(at, piece);
            rope.insert(at, toUtf8(piece));
        } else {
            std::uint64_t a = rng() % model.size();
            std::uint64_t b = std::min<std::uint64_t>(model.size(), a + rng() % 4000);
            model.erase(a, b - a);
            rope.remove(a, b);
        }
        if (step % 100 == 0)
            snapshots.emplace_back(rope, toUtf8(model));
        // The loop compares lengths only; the full text and the snapshots are compared after the
        // last edit, when a change leaking into a snapshot would show.
        ASSERT_EQ(rope.lenChars(), model.size()) << "step " << step;
    }
    const std::string text = toUtf8(model);
    ASSERT_EQ(rope.utf8(), text);
    std::uint64_t lf = 0;
    for (std::uint64_t i = 0; i < model.size(); ++i) {
        // lf counts the line feeds before i, which is the line of i. An LF belongs to the line it
        // ends, so the count goes up after this check.
        if (i % 97 == 0)
            ASSERT_EQ(rope.charToLine(i), lf) << i;
        if (model[i] == U'\n') {
            ++lf;
            ASSERT_EQ(rope.lineToChar(lf), i + 1);
        }
    }
    EXPECT_EQ(rope.lenLines(), lf + 1);
    for (int k = 0; k < 50; ++k) {
        std::uint64_t a = rng() % (model.size() + 1), b = rng() % (model.size() + 1);
        if (a > b)
            std::swap(a, b);
        ASSERT_EQ(rope.slice(a, b), toUtf8(model.substr(a, b - a)));
    }
    for (const auto &[snap, expected] : snapshots)
        EXPECT_EQ(snap.utf8(), expected);
    // Bounds the depth of the tree: one that grew lopsided could still pass the text checks above.
    EXPECT_LE(rope.height(), 6);
}

TEST(RopeText, SameTextAfterTypeAndDeleteAndWithSplices) {
    std::string big;
    // This makes 73890 ASCII characters, so offset 40000 lies well inside, and byte counts can
    // serve as character counts below.
    for (int i = 0; i < 5000; ++i)
        big += "key" + std::to_string(i) + ": value\n";
    RopeText live = RopeText::fromUtf8(big);
    RopeText saved = live; // a snapshot
    EXPECT_TRUE(live.sameText(saved));
    live.insert(40000, "x");
    EXPECT_FALSE(live.sameText(saved));
    live.remove(40000, 40001);
    EXPECT_TRUE(live.sameText(saved));
    // The roots differ, so the equality above was found from the contents and not from a shared
    // root.
    EXPECT_NE(live.root(), saved.root());

    // A splice that puts back line 3's own text compares equal.
    const std::uint64_t start = live.lineToChar(3);
    const std::string line3 = live.line(3);
    EXPECT_TRUE(live.sameText(saved, start, line3.size(), line3));
    EXPECT_FALSE(live.sameText(saved, start, line3.size(), "key3: valuE"));
    // The pending edit of a buffered line: the live rope lacks it.
    live.insert(start, "z");
    // The replaced range is one longer to cover the z, so line3 stands in for "zkey3: value".
    EXPECT_TRUE(live.sameText(saved, start, line3.size() + 1, line3));
    EXPECT_FALSE(live.sameText(saved));
    // Same length, different bytes far from any shared subtree.
    RopeText other = RopeText::fromUtf8(std::string(big).replace(big.size() - 3, 1, "Q"));
    EXPECT_FALSE(saved.sameText(other));
    EXPECT_TRUE(RopeText().sameText(RopeText::fromUtf8("")));
}

const char *kFoldFixture = "root:\n"
                           "  a: 1\n"
                           "  b:\n"
                           "    c: 2\n"
                           "\n"
                           "other: {\n"
                           "  x: [1,\n"
                           "    2]\n"
                           "}\n";

TEST(RopeText, FoldsOfIndentationAndBrackets) {
    RopeText t = RopeText::fromUtf8(kFoldFixture);
    std::vector<FoldSpan> expected = {{0, 3}, {2, 3}, {5, 8}, {6, 7}};
    EXPECT_EQ(nimbrel::rope::computeFolds(t, 2), expected);
    // Brackets closed on their own line fold nothing; a closer without an
    // opener is ignored; the earlier end of the two rules wins.
    RopeText u = RopeText::fromUtf8("f(a) {\n  g(\n  )\n}\n) k:\n  v\n");
    std::vector<FoldSpan> expectedU = {{0, 3}, {1, 2}, {4, 5}};
    EXPECT_EQ(nimbrel::rope::computeFolds(u, 2), expectedU);
    EXPECT_TRUE(nimbrel::rope::computeFolds(RopeText(), 2).empty());
}

TEST(RopeText, ViewportGuidesIncludeEnclosingBlocks) {
    RopeText t = RopeText::fromUtf8(kFoldFixture);
    std::vector<Guide> all = {{0, 4, 0, 0}, {2, 4, 1, 2}, {5, 8, 0, 0}, {6, 8, 1, 2}};
    EXPECT_EQ(nimbrel::rope::viewportGuides(t, 0, 8, 2), all);
    std::vector<Guide> inner = {{0, 4, 0, 0}, {2, 4, 1, 2}};
    EXPECT_EQ(nimbrel::rope::viewportGuides(t, 3, 3, 2), inner);
    RopeText tabs = RopeText::fromUtf8("a:\n\tb\n");
    std::vector<Guide> tabbed = {{0, 2, 0, 0}};
    EXPECT_EQ(nimbrel::rope::viewportGuides(tabs, 0, 1, 4), tabbed);
    // The space makes 1 column and the tab runs on to the next multiple of 4; with a tab size of 0
    // the tab counts as one column, 1 + 1 = 2.
    EXPECT_EQ(nimbrel::rope::leadingColumns(" \tx", 4), 4);
    EXPECT_EQ(nimbrel::rope::leadingColumns(" \tx", 0), 2);
}

TEST(RopeText, MatchingBrackets) {
    // Offsets in scalars: the astral character counts one.
    RopeText t = RopeText::fromUtf8("f(\xF0\x9F\x98\x80[a](b)) ) x");
    // The outer pair is at 1 and 9. Offset 0 is no bracket, 11 is a closer without an opener, and
    // 99 lies past the end.
    struct Case {
        std::uint64_t offset;
        std::optional<std::uint64_t> match;
    } cases[] = {{1, 9}, {9, 1}, {3, 5}, {5, 3}, {6, 8}, {0, std::nullopt}, {11, std::nullopt}, {99, std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(nimbrel::rope::matchingBracket(t, c.offset), c.match) << c.offset;
    // The inner pair closes, but the bracket at 0 is still open when the text ends.
    EXPECT_EQ(nimbrel::rope::matchingBracket(RopeText::fromUtf8("((x)"), 0), std::nullopt);
}

TEST(RopeText, WordsAreDistinctRunsStartingWithANonDigit) {
    RopeText t = RopeText::fromUtf8("proxy-groups: [proxy, 8080, a, x1, \xE4\xB8\xAD\xE6\x96\x87]\nproxy_name: proxy");
    auto words = nimbrel::rope::extractWords(t);
    // Words come in order of first appearance, so nothing is sorted here. The hyphen splits and
    // the underscore joins; 8080 starts with a digit, a is too short, and later uses of proxy are
    // repeats.
    std::vector<std::string> expected = {"proxy", "groups", "x1", "\xE4\xB8\xAD\xE6\x96\x87", "proxy_name"};
    EXPECT_EQ(words, expected);
}

} // namespace

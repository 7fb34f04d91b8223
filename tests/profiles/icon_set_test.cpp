/*
 * Checks how an icon-set document becomes a list of usable icons, and how those icons are then
 * matched against a searched text. Parsing drops unusable entries one by one and fails only when
 * the shape is wrong or nothing usable is left. Matching runs in two stages: names are compacted
 * and scored first, keeping their list position, then the scored icons are cut to one per url,
 * sorted and limited. The stages are tested apart, so ranking can be fed hand-made lengths and
 * scores.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/icon_set.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Turns the outcome into a string so that one comparison covers both success and the error text.
// Only IconSetFormatError is caught: another exception type would escape and fail the calling
// test.
QString parseFailure(const QString &text) {
    try {
        parseIconSet(text);
    } catch (const IconSetFormatError &e) {
        return e.message();
    }
    return "parsed";
}

TEST(IconSets, DocumentParsing) {
    // Three of the nine entries survive: "First", the blank-named flag and the upper-case HTTP
    // one. The bare 5, the repeated url, the ftp scheme, the url without a host, the relative path
    // and the numeric url are each skipped without failing the document.
    const ParsedIconSet set = parseIconSet(R"({"name": "  Flags ", "extra": 1, "icons": [
        5,
        {"name": "First", "url": "https://icons.example/a.png"},
        {"name": "Again", "url": "https://icons.example/a.png"},
        {"name": "  ", "url": "https://icons.example/flags/Japan%20East.svg"},
        {"url": "HTTP://icons.example"},
        {"name": "ftp", "url": "ftp://icons.example/x.png"},
        {"name": "nohost", "url": "https:///x.png"},
        {"name": "relative", "url": "/x.png"},
        {"name": "number", "url": 5}
    ]})");
    EXPECT_EQ(set.name, "Flags");
    ASSERT_EQ(set.icons.size(), 3);
    EXPECT_EQ(set.icons[0], IconSetIcon({.name = "First", .url = "https://icons.example/a.png"}));
    // A name that is blank after trimming is replaced by the last path segment, percent-decoded.
    // The url itself keeps its %20.
    EXPECT_EQ(set.icons[1].name(), "Japan East.svg");
    EXPECT_EQ(set.icons[1].url(), "https://icons.example/flags/Japan%20East.svg");
    // This url has no path to take a name from, so the icon is kept with an empty name.
    EXPECT_EQ(set.icons[2].name(), "");

    EXPECT_EQ(parseIconSet(R"({"icons": [{"url": "https://a.example/b.png"}]})").name, "");
}

TEST(IconSets, DocumentFailures) {
    EXPECT_EQ(parseFailure(R"({"icons": {"url": "https://a.example/x.png"}})"), "Not an icon set");
    EXPECT_EQ(parseFailure(R"([{"url": "https://a.example/x.png"}])"), "Not an icon set");
    EXPECT_EQ(parseFailure(R"({"name": "x"})"), "Not an icon set");
    // The shape is right here but no entry survives the url checks, which gives a different
    // message from a document of the wrong shape.
    EXPECT_EQ(parseFailure(R"({"icons": [{"url": "ftp://a.example/x.png"}]})"), "An icon set without icons");
    EXPECT_EQ(parseFailure(R"({"icons": [{"url": "https://"}, {"url": 3}]})"), "An icon set without icons");
    // The wording for malformed JSON is left open; only the exception type counts. The last check
    // shows that callers can also catch it as FormatError.
    EXPECT_NE(parseFailure("{icons"), "parsed");
    // 1e999 does not fit a double, and that fails the whole document although the url beside it is
    // usable.
    EXPECT_NE(parseFailure(R"({"icons": [{"url": "https://a.example/x.png", "size": 1e999}]})"), "parsed");
    EXPECT_THROW(parseIconSet("{icons"), FormatError);
}

TEST(IconSets, DerivedValuesAndIconJson) {
    // A label loses its last extension and shows underscores as spaces. A leading dot starts no
    // extension, so ".hidden" stays whole, and "a.b_c.svg" loses only ".svg".
    EXPECT_EQ(IconSetIcon({.name = "hong_kong.png", .url = "u"}).label(), "hong kong");
    EXPECT_EQ(IconSetIcon({.name = ".hidden", .url = "u"}).label(), ".hidden");
    EXPECT_EQ(IconSetIcon({.name = "a.b_c.svg", .url = "u"}).label(), "a.b c");

    const IconSet empty({.id = 12, .name = "S", .lastUpdateTime = DateTime()});
    EXPECT_EQ(empty.cover(), "");
    EXPECT_FALSE(empty.isRemote());
    EXPECT_EQ(empty.updatingKey(), "icon_set_12");
    const IconSet full =
        empty.copyWith({.url = QString("https://s.example/set.json"),
                        .icons = QList<IconSetIcon>{IconSetIcon({.name = "a", .url = "https://x/1"}),
                                                    IconSetIcon({.name = "b", .url = "https://x/2"})}});
    EXPECT_EQ(full.cover(), "https://x/1");
    EXPECT_TRUE(full.isRemote());

    EXPECT_EQ(IconSetIcon({.name = "n", .url = "https://x/1"}).toJson().dump(), R"({"name":"n","url":"https://x/1"})");
    // Reading a single icon is strict: a missing url or a non-string name throws, where document
    // parsing would pass over a bad url.
    EXPECT_THROW(IconSetIcon::fromJson(veltrin::test::parse(R"({"name": "n"})")), JsonReadError);
    EXPECT_THROW(IconSetIcon::fromJson(veltrin::test::parse(R"({"name": 1, "url": "u"})")), JsonReadError);
}

TEST(IconMatching, ScoresAndLengths) {
    const QStringList names = {"netflix.png", "Netflix_HK.svg", "nf.png", "ne", ".hidden", "日本.png"};
    // The query compacts to "netflixhk". "Netflix_HK.svg" compacts to the same nine characters and
    // scores 3; "netflix" is only a part of the query and scores 2. "ne" is a part too, but two
    // characters are too few for a partial match.
    EXPECT_EQ(matchIconNames(names, "Netflix HK"),
              (QList<IconNameMatch>{{.index = 0, .length = 7, .score = 2}, {.index = 1, .length = 9, .score = 3}}));
    // Two letters: only an exact compact name matches.
    EXPECT_EQ(matchIconNames(names, "ne"), (QList<IconNameMatch>{{.index = 3, .length = 2, .score = 3}}));
    // Three letters are enough to be found inside a longer name, which is the weakest match, score
    // 1.
    EXPECT_EQ(matchIconNames(names, "net"),
              (QList<IconNameMatch>{{.index = 0, .length = 7, .score = 1}, {.index = 1, .length = 9, .score = 1}}));
    EXPECT_EQ(matchIconNames(names, "hidden"), (QList<IconNameMatch>{{.index = 4, .length = 6, .score = 3}}));
    // Characters outside ASCII letters and digits are dropped, so this query and " - " both
    // compact to nothing. An empty query must match nothing, since every name contains the empty
    // string.
    EXPECT_TRUE(matchIconNames(names, "日本").isEmpty());
    EXPECT_TRUE(matchIconNames(names, " - ").isEmpty());
    EXPECT_EQ(compactIconName("Hong-Kong 01 ü"), "hongkong01");
}

TEST(IconMatching, RankingKeepsFirstPerUrlAndTopTwentyFour) {
    const QList<IconSetIcon> icons = {IconSetIcon({.name = "netflix.png", .url = "https://i/n"}),
                                      IconSetIcon({.name = "Netflix_HK.svg", .url = "https://i/hk"}),
                                      IconSetIcon({.name = "nf.png", .url = "https://i/nf"})};
    const QList<ScoredIcon> scored = iconsScoreFor(icons, "Netflix HK");
    // Scoring keeps the order of the icon list; only ranking moves the exact match to the front.
    ASSERT_EQ(scored.size(), 2);
    EXPECT_EQ(scored[0].icon, icons[0]);
    EXPECT_EQ(rankIconMatches(scored), (QList<IconSetIcon>{icons[1], icons[0]}));

    // The first entry of a url wins, whatever the later score.
    const IconSetIcon a({.name = "a", .url = "https://i/a"});
    const IconSetIcon b({.name = "b", .url = "https://i/b"});
    EXPECT_EQ(rankIconMatches({{a, 5, 1}, {a, 1, 3}, {b, 5, 1}}), (QList<IconSetIcon>{a, b}));
    // Equal keys keep their order; shorter names first among equal scores.
    EXPECT_EQ(rankIconMatches({{a, 5, 2}, {b, 4, 2}}), (QList<IconSetIcon>{b, a}));

    // All thirty keys are equal, so the cut at 24 must keep 0 to 23 in input order. A sort that is
    // not stable could change both ends.
    QList<ScoredIcon> many;
    for (int i = 0; i < 30; ++i)
        many.append({IconSetIcon({.name = QString::number(i), .url = "https://i/" + QString::number(i)}), 3, 1});
    const QList<IconSetIcon> top = rankIconMatches(many);
    ASSERT_EQ(top.size(), 24);
    EXPECT_EQ(top.first().name(), "0");
    EXPECT_EQ(top.last().name(), "23");
}

} // namespace

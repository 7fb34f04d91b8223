/*
 * Pins down the text helpers, mostly through tables of input and expected output: decoding,
 * recognising links, file names, flags, labels, random texts and search. Refused input shows up as
 * an empty optional, an empty text or the input unchanged, depending on the helper. The search
 * tests go from a query's terms to filtering whole lists, where a cache shared between rounds
 * saves building the fields again.
 */
#include "tests/support/temp_home.h"
#include "veltrin/common/text_ext.h"

#include <QSet>
#include <gtest/gtest.h>
#include <vector>

using namespace veltrin;

namespace {
// The literals hold flags and accented letters, so they are decoded explicitly as UTF-8.
QString utf8(const char *text) { return QString::fromUtf8(text); }
} // namespace

TEST(TextExt, StrictUtf8) {
    EXPECT_EQ(strictUtf8(QByteArray("caf\xc3\xa9")), QStringLiteral("caf\u00e9"));
    // Empty input is valid and gives an empty text, unlike the refused inputs below.
    EXPECT_EQ(strictUtf8(QByteArray()), QString());
    // A byte that never occurs in UTF-8, a lead byte with its continuation cut off, and an
    // overlong form of the slash.
    for (const QByteArray &bad : {QByteArray("a\xff"), QByteArray("caf\xc3"), QByteArray("\xc0\xaf")})
        EXPECT_FALSE(strictUtf8(bad)) << bad.toHex().constData();
}

TEST(TextExt, WebUri) {
    const struct {
        const char *text;
        const char *host; // nullptr: no web URL
    } cases[] = {
        {"https://example.com/sub?token=1", "example.com"},
        {"HTTP://Example.com/", "example.com"},
        {"ftp://files.example.org/a", "files.example.org"},
        {"https://user@mail.com:p@ss@host.example:8443/path", "host.example"},
        {"http:///nohost", nullptr},
        {"mailto:someone@example.com", nullptr},
        {"example.com", nullptr},
        {"vmess://abc", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const auto url = webUri(utf8(c.text));
        // isUrl is compared only on the refused rows; the accepted ones check the parsed host,
        // which comes out in lower case.
        if (c.host == nullptr) {
            EXPECT_FALSE(url.has_value()) << c.text;
            EXPECT_FALSE(isUrl(utf8(c.text))) << c.text;
        } else {
            ASSERT_TRUE(url.has_value()) << c.text;
            EXPECT_EQ(url->host(), utf8(c.host)) << c.text;
        }
    }
    // The last @ before the path ends the user info, and the first colon in it splits name from
    // password, so both may contain an @ themselves.
    const auto withAt = webUri(utf8("https://user@mail.com:p@ss@host.example/"));
    ASSERT_TRUE(withAt);
    EXPECT_EQ(withAt->userName(), utf8("user@mail.com"));
    EXPECT_EQ(withAt->password(), utf8("p@ss"));
}

TEST(TextExt, ShareLinks) {
    const struct {
        const char *text;
        bool expected;
    } cases[] = {
        {"vmess://eyJhZGQiOiIxIn0=", true},
        {"SS://abc@host:1#name with spaces", true},
        {"hy2+realm://x", true},
        {"://abc", false},
        {"vless://", false},
        {"vless://a\nvless://b", false},
        {"https://example.com", false},
        {"nonsense://abc", false},
    };
    // The scheme is matched without regard to case and must be a known one with something after
    // it. Spaces are accepted, but a line feed is not, so two links on two lines do not pass as
    // one.
    for (const auto &c : cases)
        EXPECT_EQ(isShareLink(utf8(c.text)), c.expected) << c.text;
}

TEST(TextExt, FileNamesAndSvg) {
    // A leading dot starts the name, not an extension, and only the last extension is removed.
    EXPECT_EQ(fileStem(utf8(".bashrc")), utf8(".bashrc"));
    EXPECT_EQ(fileStem(utf8("archive.tar.gz")), utf8("archive.tar"));
    EXPECT_EQ(fileStem(utf8("plain")), utf8("plain"));
    EXPECT_EQ(urlFileName(utf8("https://example.com/a/b/config.yaml")), utf8("config.yaml"));
    // A trailing slash is skipped, so the last segment that has text counts.
    EXPECT_EQ(urlFileName(utf8("https://example.com/a/b/")), utf8("b"));
    EXPECT_EQ(urlFileName(utf8("https://example.com")), utf8(""));

    EXPECT_TRUE(isSvg(utf8("data:image/svg+xml;base64,AAAA")));
    EXPECT_FALSE(isSvg(utf8("data:image/png;base64,AAAA")));
    // For a data URL the media type decides, whatever the content ends in. Otherwise the path's
    // extension does, with query and fragment left out.
    EXPECT_FALSE(isSvg(utf8("data:text/plain,x.svg")));
    EXPECT_TRUE(isSvg(utf8("https://example.com/icons/Flag.SVG?v=2")));
    EXPECT_FALSE(isSvg(utf8("https://example.com/icon.png#a.svg")));
    EXPECT_TRUE(isSvg(utf8("/local/path/icon.svg")));
}

TEST(TextExt, Md5TakeAndSplit) {
    EXPECT_EQ(toMd5(utf8("")), utf8("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(toMd5(utf8("é")), utf8("66ddcd97cfdeabb2f6fb8a999b4bc76f"));
    EXPECT_EQ(take(utf8("abcdef"), 3), utf8("abc"));
    EXPECT_EQ(take(utf8("ab"), 3), utf8("ab"));
    // A flag is two surrogate pairs; a cut inside a pair drops the half.
    EXPECT_EQ(take(utf8("a🇺🇸"), 2), utf8("a"));

    using Result = std::variant<QStringList, QString>;
    EXPECT_EQ(splitByMultipleSeparators(utf8("word")), Result(utf8("word")));
    EXPECT_EQ(splitByMultipleSeparators(utf8("a, b;c")), Result(QStringList{utf8("a"), utf8("b"), utf8("c")}));
    // Only one part is left once the blanks are dropped, so the text comes back whole, separators
    // and spaces included, and not as a list of one.
    EXPECT_EQ(splitByMultipleSeparators(utf8(" ;word, ")), Result(utf8(" ;word, ")));
}

TEST(TextExt, Flags) {
    EXPECT_EQ(countryFlagEmoji(utf8("us")), utf8("🇺🇸"));
    EXPECT_EQ(countryFlagEmoji(utf8("JP")), utf8("🇯🇵"));
    // Anything but exactly two ASCII letters is handed back as it is.
    EXPECT_EQ(countryFlagEmoji(utf8("usa")), utf8("usa"));
    EXPECT_EQ(countryFlagEmoji(utf8("u1")), utf8("u1"));
    EXPECT_EQ(flagCountryCode(utf8("🇯🇵 Tokyo 🇺🇸")), std::optional<QString>(utf8("JP")));
    EXPECT_EQ(flagCountryCode(utf8("Tokyo")), std::nullopt);
    // The spaces after the removed flag go with it, while a flag further on stays.
    EXPECT_EQ(withoutLeadingFlag(utf8("🇯🇵  Tokyo 🇺🇸")), utf8("Tokyo 🇺🇸"));
    EXPECT_EQ(withoutLeadingFlag(utf8("Tokyo 🇺🇸")), utf8("Tokyo 🇺🇸"));
}

using TextLogTest = veltrin::test::TempHomeTest;

TEST_F(TextLogTest, GetBase64) {
    EXPECT_EQ(getBase64(utf8("data:image/png;base64,aGVsbG8=")), std::optional<QByteArray>("hello"));
    // The payload ends at the line break; the text after it is neither decoded nor a reason to
    // refuse.
    EXPECT_EQ(getBase64(utf8("data:image/png;base64,aGVsbG8=\nnext line")), std::optional<QByteArray>("hello"));
    EXPECT_EQ(getBase64(utf8("data:image/png;base64,")), std::nullopt);
    EXPECT_EQ(getBase64(utf8("no data here")), std::nullopt);
    EXPECT_EQ(getBase64(utf8("data:image/png;base64,@@not*base64")), std::nullopt);
    // One character that fits in Latin-1 and, below, one that does not: neither may be skipped or
    // replaced on the way to the decoder.
    EXPECT_EQ(getBase64(utf8("data:image/png;base64,aGVs\u00e9bG8=")), std::nullopt);
    EXPECT_EQ(getBase64(utf8("data:image/png;base64,aGVs\u2713bG8=")), std::nullopt);
}

TEST(TextExt, TakeFirstValid) {
    EXPECT_EQ(takeFirstValid(utf8("  a "), {utf8("b")}), utf8("a"));
    // Missing and blank candidates are passed over, and the winner is trimmed.
    EXPECT_EQ(takeFirstValid(utf8("   "), {std::nullopt, utf8(" "), utf8(" c ")}), utf8("c"));
    EXPECT_EQ(takeFirstValid(std::nullopt, {}), utf8(""));
}

TEST(TextExt, UniqueLabelFor) {
    // Exactly the longest label allowed: the suffix "(1)" takes three characters, so 61 of the 64
    // remain.
    const QString long64(64, u'x');
    const struct {
        const char *name;
        QString label;
        QString fallback;
        QSet<QString> taken;
        QString expected;
    } cases[] = {
        {"free label", utf8(" Home "), utf8("Profile"), {}, utf8("Home")},
        {"taken gets a counter", utf8("Home"), utf8("Profile"), {utf8("Home")}, utf8("Home(1)")},
        {"counter continues", utf8("Home (1)"), utf8("Profile"), {utf8("Home (1)")}, utf8("Home (2)")},
        {"skips taken counters",
         utf8("Home"),
         utf8("P"),
         {utf8("Home"), utf8("Home(1)"), utf8("Home(2)")},
         utf8("Home(3)")},
        {"blank uses the fallback", utf8("   "), utf8(" Profile "), {}, utf8("Profile")},
        {"long label is cut for the suffix", long64, utf8("P"), {long64}, QString(61, u'x') + utf8("(1)")},
        {"nine-digit counter grows", utf8("a(999999999)"), utf8("P"), {utf8("a(999999999)")}, utf8("a(1000000000)")},
    };
    for (const auto &c : cases) {
        const QSet<QString> taken = c.taken;
        // An existing counter is raised in place, keeping the space before its bracket if there
        // was one; otherwise "(1)" is added. Counting goes on until the callback reports a label
        // as free.
        EXPECT_EQ(uniqueLabelFor(c.label, c.fallback, [&](const QString &s) { return taken.contains(s); }), c.expected)
            << c.name;
    }
}

TEST(TextExt, RandomTexts) {
    EXPECT_EQ(generateRandomSecret(0), utf8(""));
    EXPECT_EQ(generateRandomSecret(-3), utf8(""));
    const QString secret = generateRandomSecret(16);
    EXPECT_EQ(secret.size(), 16);
    for (QChar c : secret)
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
    // With 62 possible characters in 16 places, a repeat by chance is not a practical concern.
    EXPECT_NE(generateRandomSecret(16), secret);
    // Bytes from 248 up are drawn again; the rest pick byte % 62.
    const QList<quint8> bytes{248, 255, 0, 61, 62, 247, 123};
    qsizetype next = 0;
    // 248 and 255 are skipped, 0 gives a, 61 gives 9, 62 wraps round to a, and 247 leaves 61,
    // again 9. That is six bytes read for four characters, with 123 untouched. Using 248 to 255 as
    // well would favour the first eight characters.
    EXPECT_EQ(generateRandomSecret(4, [&] { return bytes[next++]; }), utf8("a9a9"));
    EXPECT_EQ(next, 6);
    // Length and characters are both random, so several draws are checked against the allowed
    // ranges.
    for (int i = 0; i < 20; ++i) {
        const QString text = generateRandomString();
        EXPECT_GE(text.size(), 20);
        EXPECT_LE(text.size(), 200);
        for (QChar c : text)
            EXPECT_TRUE((c.unicode() < 128 && c.isLetterOrNumber()) ||
                        (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5));
    }
}

TEST(SearchQueryTest, Matching) {
    EXPECT_FALSE(SearchQuery(utf8("   ")).isNotEmpty());
    // A blank query has no terms and therefore matches everything.
    EXPECT_TRUE(SearchQuery(utf8("   ")).matches({utf8("anything")}));
    const SearchQuery query(utf8("  Tokyo  HK "));
    EXPECT_EQ(query.terms(), (QStringList{utf8("tokyo"), utf8("hk")}));
    // Every term must be found, but each may sit in a different field and in any order; a missing
    // field is passed over.
    EXPECT_TRUE(query.matches({utf8("HK relay"), std::nullopt, utf8("tokyo-01")}));
    EXPECT_TRUE(query.matches({utf8("hk tokyo")}));
    EXPECT_FALSE(query.matches({utf8("Tokyo only")}));
    // A term never spans the line feed between two fields.
    EXPECT_FALSE(SearchQuery(utf8("ab")).matches({utf8("a"), utf8("b")}));
}

TEST(SearchQueryTest, WhereMatchesFiltersAndCachesSharedItems) {
    struct Item {
        QString name;
    };
    std::vector<std::shared_ptr<Item>> items{std::make_shared<Item>(Item{utf8("Alpha")}),
                                             std::make_shared<Item>(Item{utf8("Beta")})};
    int computed = 0;
    auto fields = [&](const std::shared_ptr<Item> &item) {
        ++computed;
        return SearchQuery::Fields{item->name};
    };
    // Lives outside the loop so that later rounds find the texts of the first. Without it three
    // rounds over two items would compute six times.
    SearchTextCache cache;
    for (int round = 0; round < 3; ++round) {
        std::vector<QString> names;
        // Before C++23 the temporary query is gone once the loop has its range, so the result must
        // not refer to it.
        for (const auto &item : whereMatches(items, SearchQuery(utf8("ALP")), fields, cache))
            names.push_back(item->name);
        EXPECT_EQ(names, std::vector<QString>{utf8("Alpha")});
    }
    EXPECT_EQ(computed, 2); // once per item, then from the cache

    std::vector<QString> plain{utf8("one"), utf8("two"), utf8("three")};
    std::vector<QString> hits;
    for (const auto &text :
         whereMatches(plain, SearchQuery(utf8("t")), [](const QString &s) { return SearchQuery::Fields{s}; }))
        hits.push_back(text);
    EXPECT_EQ(hits, (std::vector<QString>{utf8("two"), utf8("three")}));
    std::size_t all = 0;
    // A default query filters nothing out; the hits are counted by walking the result.
    for (const auto &text :
         whereMatches(plain, SearchQuery(), [](const QString &s) { return SearchQuery::Fields{s}; })) {
        (void)text;
        ++all;
    }
    EXPECT_EQ(all, plain.size());
}

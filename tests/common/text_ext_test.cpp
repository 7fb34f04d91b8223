#include "tests/support/temp_home.h"
#include "veltrin/common/text_ext.h"

#include <QSet>
#include <gtest/gtest.h>
#include <vector>

using namespace veltrin;

namespace {
QString q(const char *text) { return QString::fromUtf8(text); }
} // namespace

TEST(TextExt, StrictUtf8) {
    EXPECT_EQ(strictUtf8(QByteArray("caf\xc3\xa9")), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(strictUtf8(QByteArray()), QString());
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
        const auto url = webUri(q(c.text));
        if (c.host == nullptr) {
            EXPECT_FALSE(url.has_value()) << c.text;
            EXPECT_FALSE(isUrl(q(c.text))) << c.text;
        } else {
            ASSERT_TRUE(url.has_value()) << c.text;
            EXPECT_EQ(url->host(), q(c.host)) << c.text;
        }
    }
    const auto withAt = webUri(q("https://user@mail.com:p@ss@host.example/"));
    ASSERT_TRUE(withAt);
    EXPECT_EQ(withAt->userName(), q("user@mail.com"));
    EXPECT_EQ(withAt->password(), q("p@ss"));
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
    for (const auto &c : cases)
        EXPECT_EQ(isShareLink(q(c.text)), c.expected) << c.text;
}

TEST(TextExt, FileNamesAndSvg) {
    EXPECT_EQ(fileStem(q(".bashrc")), q(".bashrc"));
    EXPECT_EQ(fileStem(q("archive.tar.gz")), q("archive.tar"));
    EXPECT_EQ(fileStem(q("plain")), q("plain"));
    EXPECT_EQ(urlFileName(q("https://example.com/a/b/config.yaml")), q("config.yaml"));
    EXPECT_EQ(urlFileName(q("https://example.com/a/b/")), q("b"));
    EXPECT_EQ(urlFileName(q("https://example.com")), q(""));

    EXPECT_TRUE(isSvg(q("data:image/svg+xml;base64,AAAA")));
    EXPECT_FALSE(isSvg(q("data:image/png;base64,AAAA")));
    EXPECT_FALSE(isSvg(q("data:text/plain,x.svg")));
    EXPECT_TRUE(isSvg(q("https://example.com/icons/Flag.SVG?v=2")));
    EXPECT_FALSE(isSvg(q("https://example.com/icon.png#a.svg")));
    EXPECT_TRUE(isSvg(q("/local/path/icon.svg")));
}

TEST(TextExt, Md5TakeAndSplit) {
    EXPECT_EQ(toMd5(q("")), q("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(toMd5(q("é")), q("66ddcd97cfdeabb2f6fb8a999b4bc76f"));
    EXPECT_EQ(take(q("abcdef"), 3), q("abc"));
    EXPECT_EQ(take(q("ab"), 3), q("ab"));
    // A flag is two surrogate pairs; a cut inside a pair drops the half.
    EXPECT_EQ(take(q("a🇺🇸"), 2), q("a"));

    using Result = std::variant<QStringList, QString>;
    EXPECT_EQ(splitByMultipleSeparators(q("word")), Result(q("word")));
    EXPECT_EQ(splitByMultipleSeparators(q("a, b;c")), Result(QStringList{q("a"), q("b"), q("c")}));
    EXPECT_EQ(splitByMultipleSeparators(q(" ;word, ")), Result(q(" ;word, ")));
}

TEST(TextExt, Flags) {
    EXPECT_EQ(countryFlagEmoji(q("us")), q("🇺🇸"));
    EXPECT_EQ(countryFlagEmoji(q("JP")), q("🇯🇵"));
    EXPECT_EQ(countryFlagEmoji(q("usa")), q("usa"));
    EXPECT_EQ(countryFlagEmoji(q("u1")), q("u1"));
    EXPECT_EQ(flagCountryCode(q("🇯🇵 Tokyo 🇺🇸")), std::optional<QString>(q("JP")));
    EXPECT_EQ(flagCountryCode(q("Tokyo")), std::nullopt);
    EXPECT_EQ(withoutLeadingFlag(q("🇯🇵  Tokyo 🇺🇸")), q("Tokyo 🇺🇸"));
    EXPECT_EQ(withoutLeadingFlag(q("Tokyo 🇺🇸")), q("Tokyo 🇺🇸"));
}

using TextLogTest = veltrin::test::TempHomeTest;

TEST_F(TextLogTest, GetBase64) {
    EXPECT_EQ(getBase64(q("data:image/png;base64,aGVsbG8=")), std::optional<QByteArray>("hello"));
    EXPECT_EQ(getBase64(q("data:image/png;base64,aGVsbG8=\nnext line")), std::optional<QByteArray>("hello"));
    EXPECT_EQ(getBase64(q("data:image/png;base64,")), std::nullopt);
    EXPECT_EQ(getBase64(q("no data here")), std::nullopt);
    EXPECT_EQ(getBase64(q("data:image/png;base64,@@not*base64")), std::nullopt);
    EXPECT_EQ(getBase64(q("data:image/png;base64,aGVs\u00e9bG8=")), std::nullopt);
    EXPECT_EQ(getBase64(q("data:image/png;base64,aGVs\u2713bG8=")), std::nullopt);
}

TEST(TextExt, TakeFirstValid) {
    EXPECT_EQ(takeFirstValid(q("  a "), {q("b")}), q("a"));
    EXPECT_EQ(takeFirstValid(q("   "), {std::nullopt, q(" "), q(" c ")}), q("c"));
    EXPECT_EQ(takeFirstValid(std::nullopt, {}), q(""));
}

TEST(TextExt, UniqueLabelFor) {
    const QString long64(64, u'x');
    const struct {
        const char *name;
        QString label;
        QString fallback;
        QSet<QString> taken;
        QString expected;
    } cases[] = {
        {"free label", q(" Home "), q("Profile"), {}, q("Home")},
        {"taken gets a counter", q("Home"), q("Profile"), {q("Home")}, q("Home(1)")},
        {"counter continues", q("Home (1)"), q("Profile"), {q("Home (1)")}, q("Home (2)")},
        {"skips taken counters", q("Home"), q("P"), {q("Home"), q("Home(1)"), q("Home(2)")}, q("Home(3)")},
        {"blank uses the fallback", q("   "), q(" Profile "), {}, q("Profile")},
        {"long label is cut for the suffix", long64, q("P"), {long64}, QString(61, u'x') + q("(1)")},
        {"nine-digit counter grows", q("a(999999999)"), q("P"), {q("a(999999999)")}, q("a(1000000000)")},
    };
    for (const auto &c : cases) {
        const QSet<QString> taken = c.taken;
        EXPECT_EQ(uniqueLabelFor(c.label, c.fallback, [&](const QString &s) { return taken.contains(s); }), c.expected)
            << c.name;
    }
}

TEST(TextExt, RandomTexts) {
    EXPECT_EQ(generateRandomSecret(0), q(""));
    EXPECT_EQ(generateRandomSecret(-3), q(""));
    const QString secret = generateRandomSecret(16);
    EXPECT_EQ(secret.size(), 16);
    for (QChar c : secret)
        EXPECT_TRUE(c.isLetterOrNumber() && c.unicode() < 128);
    EXPECT_NE(generateRandomSecret(16), secret);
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
    EXPECT_FALSE(SearchQuery(q("   ")).isNotEmpty());
    EXPECT_TRUE(SearchQuery(q("   ")).matches({q("anything")}));
    const SearchQuery query(q("  Tokyo  HK "));
    EXPECT_EQ(query.terms(), (QStringList{q("tokyo"), q("hk")}));
    EXPECT_TRUE(query.matches({q("HK relay"), std::nullopt, q("tokyo-01")}));
    EXPECT_TRUE(query.matches({q("hk tokyo")}));
    EXPECT_FALSE(query.matches({q("Tokyo only")}));
    // A term never spans the line feed between two fields.
    EXPECT_FALSE(SearchQuery(q("ab")).matches({q("a"), q("b")}));
}

TEST(SearchQueryTest, WhereMatchesFiltersAndCachesSharedItems) {
    struct Item {
        QString name;
    };
    std::vector<std::shared_ptr<Item>> items{std::make_shared<Item>(Item{q("Alpha")}),
                                             std::make_shared<Item>(Item{q("Beta")})};
    int computed = 0;
    auto fields = [&](const std::shared_ptr<Item> &item) {
        ++computed;
        return SearchQuery::Fields{item->name};
    };
    SearchTextCache cache;
    for (int round = 0; round < 3; ++round) {
        std::vector<QString> names;
        for (const auto &item : whereMatches(items, SearchQuery(q("ALP")), fields, cache))
            names.push_back(item->name);
        EXPECT_EQ(names, std::vector<QString>{q("Alpha")});
    }
    EXPECT_EQ(computed, 2); // once per item, then from the cache

    std::vector<QString> plain{q("one"), q("two"), q("three")};
    std::vector<QString> hits;
    for (const auto &text :
         whereMatches(plain, SearchQuery(q("t")), [](const QString &s) { return SearchQuery::Fields{s}; }))
        hits.push_back(text);
    EXPECT_EQ(hits, (std::vector<QString>{q("two"), q("three")}));
    std::size_t all = 0;
    for (const auto &text :
         whereMatches(plain, SearchQuery(), [](const QString &s) { return SearchQuery::Fields{s}; })) {
        (void)text;
        ++all;
    }
    EXPECT_EQ(all, plain.size());
}

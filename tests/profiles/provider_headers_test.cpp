/*
 * Pins down how headers sent along with a profile become settings. Raw name and value lists pass
 * through `providerHeadersOf`, which filters them into an ordered map of lower-case names;
 * `ProviderHeaders` wraps that map, and its accessors decode, trim and check a value when asked.
 * Except for the first header test and the `Profile` one, the tests build the map directly, so
 * they exercise the accessors without the filter. Across them, a value that cannot be used mostly
 * reads as absent, not as an error.
 */
#include "tests/support/records/settings_test_support.h"
#include "veltrin/profiles/header_values.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/records/text_form.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Skips `providerHeadersOf`, so nothing here lower-cases or filters names: keys must be written
// the way the accessors look them up.
ProviderHeaders headersOf(std::initializer_list<std::pair<QString, QString>> entries) {
    OrderedMap<QString> map;
    for (const auto &[k, v] : entries)
        map.set(k, v);
    return ProviderHeaders(map);
}

QString base64(const QString &text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// Header numbers and configuration integers share one syntax; only the
// configuration reading allows blanks around the number.
TEST(HeaderValues, IntegerSyntax) {
    // `bare` is what the header reader returns and `trimmed` what the configuration reader
    // returns; the two differ for " 12 " alone.
    struct Case {
        const char *text;
        std::optional<qint64> bare, trimmed;
    };
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    // A sign goes before the hex prefix: "-0x1F" is -(1*16 + 15) = -31. One past the 64-bit
    // maximum gives no value instead of wrapping or clamping, and a prefix or sign without digits
    // is no number.
    const Case cases[] = {
        {"42", 42, 42},
        {"+7", 7, 7},
        {"-0x1F", -31, -31},
        {"0XaB", 171, 171},
        {" 12 ", std::nullopt, 12},
        {"1 2", std::nullopt, std::nullopt},
        {"9223372036854775807", kMax, kMax},
        {"-9223372036854775808", kMin, kMin},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
        {"2.5", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(headervalues::parseInteger(QString(c.text)), c.bare) << c.text;
        EXPECT_EQ(parseInteger(QString(c.text)), c.trimmed) << c.text;
    }
}

TEST(ProviderHeaders, KeptHeaders) {
    // Names are matched without regard to case, and unrelated headers or ones with an empty value
    // list are dropped. The later "PROFILE-TITLE" replaces the value but keeps the first position,
    // which the key order below relies on.
    const OrderedMap<QString> kept = providerHeadersOf({
        {"Profile-Title", {"First", "Second"}},
        {"orbelith-View", {"app.black:yes"}},
        {"Content-Type", {"text/yaml"}},
        {"Announce", {""}},
        {"support-url", {}},
        {"PROFILE-TITLE", {"Later"}},
    });
    EXPECT_EQ(kept.keys(), (QStringList{"profile-title", "orbelith-view", "announce"}));
    EXPECT_EQ(kept.value("profile-title"), "Later");
    EXPECT_EQ(kept.value("announce"), "");
    // The map keeps an empty header, yet the accessors report it as absent, so presence in the map
    // does not promise a value.
    EXPECT_EQ(ProviderHeaders(kept).fullAnnouncement(), std::nullopt);
    EXPECT_EQ(ProviderHeaders(kept).text("announce"), std::nullopt);
}

TEST(ProviderHeaders, PlainOrBase64Values) {
    struct Case {
        QString value;
        std::optional<QString> expected;
    };
    // Decoding is attempted with and without the prefix, and text that fails to decode is shown
    // unchanged, prefix included. "Home" is the trap: its four letters are well-formed base64, but
    // they decode to the bytes 1E 89 9E, which are not UTF-8, so the plain word must survive.
    const Case cases[] = {
        {"base64:" + base64("My VPN"), "My VPN"},
        {base64("My VPN"), "My VPN"},
        {"base64:%%%", "base64:%%%"},
        {"Home", "Home"},
        {"base64:" + base64("  padded  ").remove('='), "padded"},
        {"base64:" + base64("Ünïcode✓").replace('+', '-').replace('/', '_'), "Ünïcode✓"},
        {"base64:" + base64("ok").replace("=", "%3D"), "ok"},
        {"base64:" + base64("   "), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(headersOf({{"profile-title", c.value}}).title(), c.expected) << c.value.toStdString();
    EXPECT_EQ(headersOf({{"orbelith-servicename", base64("Acme")}}).serviceName(), "Acme");
    EXPECT_EQ(headersOf({{"orbelith-serverinfo", "Main Group"}}).serverGroup(), "Main Group");
}

TEST(ProviderHeaders, Announcement) {
    // Stricter than the title: an announcement whose marked base64 does not decode is withheld,
    // not shown raw.
    EXPECT_EQ(headersOf({{"announce", "base64:%%%"}}).announcement(), std::nullopt);
    EXPECT_EQ(headersOf({{"announce", "base64:" + base64(" Hello ")}}).announcement(), "Hello");
    EXPECT_EQ(headersOf({{"announce", " plain news "}}).announcement(), "plain news");

    // 199 letters, a blank, then emoji (two UTF-16 units each): the cut
    // counts code points and drops the blank before the ellipsis.
    const QString emoji = QString::fromUtf8("😀");
    // 199 letters, a blank and 50 emoji make 250 code points. The first 200 end in the blank, so
    // 199 letters and the ellipsis remain.
    QString text = QString(199, u'a') + u' ';
    for (int i = 0; i < 50; ++i)
        text += emoji;
    const auto cut = headersOf({{"announce", text}}).announcement();
    EXPECT_EQ(cut, QString(199, u'a') + QChar(0x2026));
    QString emojis;
    for (int i = 0; i < 250; ++i)
        emojis += emoji;
    const auto cutEmoji = headersOf({{"announce", emojis}}).announcement();
    // 250 emoji are 500 UTF-16 units; 200 whole emoji plus the ellipsis give 201 code points.
    // Cutting by units could split a surrogate pair.
    EXPECT_EQ(cutEmoji->toUcs4().size(), 201);
    EXPECT_EQ(headersOf({{"announce", emojis}}).fullAnnouncement(), emojis);
    const QString exact(200, u'b');
    EXPECT_EQ(headersOf({{"announce", exact}}).announcement(), exact);
}

TEST(ProviderHeaders, TypedValues) {
    struct IntervalCase {
        const char *value;
        std::optional<Duration> expected;
    };
    // The value is a whole number of hours, hex allowed (0x18 is 24). The upper limit 8784 is 366
    // days of 24 hours, and 8785 is refused, not clamped.
    const IntervalCase intervals[] = {
        {"24", std::chrono::hours(24)},
        {"8784", std::chrono::hours(8784)},
        {"0x18", std::chrono::hours(24)},
        {"0", std::nullopt},
        {"8785", std::nullopt},
        {"12.5", std::nullopt},
        {"  ", std::nullopt},
        {"-3", std::nullopt},
    };
    for (const IntervalCase &c : intervals)
        EXPECT_EQ(headersOf({{"profile-update-interval", c.value}}).updateInterval(), c.expected) << c.value;

    EXPECT_TRUE(headersOf({{"x-hwid-max-devices-reached", "TRUE"}}).deviceLimitReached());
    EXPECT_FALSE(headersOf({{"x-hwid-max-devices-reached", "1"}}).deviceLimitReached());
    EXPECT_TRUE(headersOf({{"x-hwid-not-supported", " true "}}).deviceIdUnsupported());

    // The list is split at commas, trimmed and lower-cased, and blank pieces vanish, leaving two
    // words out of three pieces.
    const ProviderHeaders specials = headersOf({{"orbelith-special", " NoGlobal , ,simple"}});
    EXPECT_EQ(specials.specials(), (QSet<QString>{"noglobal", "simple"}));
    // This accessor is inverted: the word "noglobal" turns it off, so without the header it must
    // be true.
    EXPECT_FALSE(specials.globalModeAllowed());
    EXPECT_TRUE(specials.simpleMode());
    EXPECT_FALSE(specials.onlyTun() || specials.widgetEditingDenied() || specials.oneGroup() ||
                 specials.providerMode() || specials.noVibration() || specials.hideIp() || specials.noLogo() ||
                 specials.noService());
    EXPECT_TRUE(ProviderHeaders().globalModeAllowed());
    // A header without any words yields an empty set while a missing header yields no value, so
    // callers can tell the two apart.
    EXPECT_EQ(headersOf({{"orbelith-settings", " , "}}).appSwitches(), QSet<QString>());
    EXPECT_EQ(ProviderHeaders().appSwitches(), std::nullopt);

    EXPECT_EQ(headersOf({{"orbelith-widgets", "Profiles, nope, networkSpeed"}}).dashboardWidgets(),
              (QList<DashboardWidget>{DashboardWidget::profiles, DashboardWidget::networkSpeed}));
    // Unknown widget names are skipped, but if none is left the result is no value, not an empty
    // list.
    EXPECT_EQ(headersOf({{"orbelith-widgets", "nope"}}).dashboardWidgets(), std::nullopt);

    // The manifest needs https, unlike the links in the next test, where http will do. The scheme
    // is compared without case and the text is returned as written.
    EXPECT_EQ(headersOf({{"orbelith-update", "http://u.example/m.json"}}).updateManifestUrl(), std::nullopt);
    EXPECT_EQ(headersOf({{"orbelith-update", "HTTPS://u.example/m.json"}}).updateManifestUrl(),
              "HTTPS://u.example/m.json");
}

TEST(ProviderHeaders, OnlyWebLinksAreOffered) {
    struct Case {
        const char *value;
        bool accepted;
    };
    const Case cases[] = {
        {"https://help.example/support", true},
        {"http://help.example", true},
        {"ftp://files.example/x", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"tg://resolve?domain=x", false},
        {"not a link", false},
    };
    for (const Case &c : cases) {
        // The same value goes into five headers at once, so each row checks that these accessors
        // share one rule for links.
        const ProviderHeaders h = headersOf({{"support-url", c.value},
                                             {"profile-web-page-url", c.value},
                                             {"orbelith-servicelogo", c.value},
                                             {"orbelith-buyplan", c.value},
                                             {"orbelith-background", c.value}});
        EXPECT_EQ(h.supportUrl().has_value(), c.accepted) << c.value;
        EXPECT_EQ(h.webPageUrl().has_value(), c.accepted) << c.value;
        EXPECT_EQ(h.serviceLogo().has_value(), c.accepted) << c.value;
        EXPECT_EQ(h.buyPlan().has_value(), c.accepted) << c.value;
        EXPECT_EQ(h.background().has_value(), c.accepted) << c.value;
    }
    EXPECT_EQ(headersOf({{"orbelith-servicelogo", base64("https://cdn.example/logo.png")}}).serviceLogo(),
              "https://cdn.example/logo.png");
}

TEST(ProviderHeaders, FallbackUrls) {
    const QUrl profileUrl("https://sub.example:8443/api/sub?token=abc");
    const ProviderHeaders h =
        headersOf({{"orbelith-newdomain",
                    "h1.example, sub.example, h1.example:8443, bad_host.example, h2.example/path, h3.example?x=1, "
                    "http://h4.example, h5.example, h6.example"}});
    EXPECT_EQ(h.fallbackHosts().size(), 5);
    QStringList urls;
    for (const QUrl &u : h.fallbackUrlsOf(profileUrl))
        urls.append(u.toString());
    // h1.example takes over port, path and query. The entry with an explicit 8443 then repeats the
    // same URL, and sub.example is the profile's own host, so both drop out.
    EXPECT_EQ(urls, (QStringList{"https://h1.example:8443/api/sub?token=abc"}));

    const ProviderHeaders two = headersOf({{"orbelith-newdomain", "h2, http://h2, ftp://h3, h4:443"}});
    QStringList moved;
    for (const QUrl &u : two.fallbackUrlsOf(profileUrl))
        moved.append(u.toString());
    // An entry's own scheme or port wins over the profile's, and ftp is refused. For h4 the port
    // 443 replaces 8443 and, being the https default, is not written.
    EXPECT_EQ(moved, (QStringList{"https://h2:8443/api/sub?token=abc", "http://h2:8443/api/sub?token=abc",
                                  "https://h4/api/sub?token=abc"}));

    QStringList noPort;
    for (const QUrl &u : two.fallbackUrlsOf(QUrl("https://sub.example/s")))
        noPort.append(u.toString());
    EXPECT_EQ(noPort, (QStringList{"https://h2/s", "http://h2/s", "https://h4/s"}));
    EXPECT_TRUE(two.fallbackUrlsOf(QUrl()).isEmpty());
}

TEST(ProviderHeaders, ProfileAccessors) {
    const Profile p({.id = 1,
                     .autoUpdateDuration = std::chrono::hours(1),
                     .providerHeaders = OrderedMap<QString>{{"announce", "News"}}});
    EXPECT_EQ(p.announcement(), "News");
    EXPECT_EQ(p.headers().raw().size(), 1);
}

} // namespace

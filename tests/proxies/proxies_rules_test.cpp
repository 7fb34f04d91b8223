/*
 * Checks the rules behind the proxies page, from sizes to the finished rows. The first tests fix
 * text heights and verify card sizes, column counts, group offsets and scroll targets as plain
 * numbers. The next ones cover a single card: its delay text and tone, what a tap sends, which
 * proxies may be copied and how a card is described. The last test feeds groups, stored picks,
 * delays and running tests into proxiesPageRows and checks that the joined rows apply such rules
 * together.
 */
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/proxies/proxies_rules.h"
#include "veltrin/workers/proxy_groups.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

// Fixed line heights make the expected sizes below exact numbers that do not depend on an
// installed font. Changing one of them shifts the heights computed from it.
const ProxiesTextHeights kText{.subheadline = 20, .footnote = 16, .caption2 = 13, .callout = 21, .caption1 = 16};

TEST(ProxiesMeasures, HeightsFollowTheTextLines) {
    struct Case {
        ProxyCardType type;
        double height;
    };
    for (const Case c : {Case{ProxyCardType::loose, 103}, Case{ProxyCardType::standard, 84},
                         Case{ProxyCardType::compact, 64}, Case{ProxyCardType::oneline, 40}}) {
        EXPECT_EQ(proxyItemHeight(c.type, kText), c.height) << wireName(c.type).toStdString();
        // A row takes its card's height plus a gap of 8, so a standard card of 84 advances the
        // list by 92, the extent used in the offset test below.
        EXPECT_EQ(proxyRowExtent(c.type, kText), c.height + 8) << wireName(c.type).toStdString();
    }
    // Adds up to 61, the header height that the group offset test below takes as its input.
    EXPECT_EQ(proxiesListHeaderHeight(kText), 21 + 20 + 2 + 16 + 2);
}

TEST(ProxiesMeasures, ListColumnsByWidthViewModeAndLayout) {
    struct Case {
        double width;
        ViewMode mode;
        ProxiesLayout layout;
        double textScale;
        int groupColumns;
        int perRow;
        double spacing;
    };
    // The view mode sets the plain spacing: 16 on desktop, 12 on laptop and 8 on mobile. With the
    // same desktop width, the layout changes only the cards per row: 1 for loose, 2 for standard,
    // 3 for tight. A text scale of 0.8 gives 14.4 and not 12.8, so spacing shrinks less than the
    // text does.
    const Case cases[] = {
        {1200, ViewMode::desktop, ProxiesLayout::standard, 1, 3, 2, 16},
        {1200, ViewMode::desktop, ProxiesLayout::tight, 1, 3, 3, 16},
        {1200, ViewMode::desktop, ProxiesLayout::loose, 1, 3, 1, 16},
        {1200, ViewMode::mobile, ProxiesLayout::standard, 1, 1, 5, 8}, // one column whatever the width
        {800, ViewMode::laptop, ProxiesLayout::standard, 1, 2, 2, 12},
        {100, ViewMode::laptop, ProxiesLayout::standard, 1, 1, 2, 12},       // never fewer than one group column
        {0, ViewMode::desktop, ProxiesLayout::loose, 1, 1, 1, 16},           // nor fewer than one card
        {1200, ViewMode::desktop, ProxiesLayout::standard, 0.8, 3, 2, 14.4}, // spacing shrinks, never grows
        {1200, ViewMode::desktop, ProxiesLayout::standard, 1.4, 3, 2, 16},   // capped at the plain spacing
    };
    for (const Case &c : cases) {
        const ProxiesListLayout layout = proxiesListLayout(c.width, c.mode, c.layout, c.textScale);
        EXPECT_EQ(layout.groupColumns, c.groupColumns) << c.width << ' ' << wireName(c.mode).toStdString();
        EXPECT_EQ(layout.proxiesPerRow, c.perRow) << c.width << ' ' << wireName(c.layout).toStdString();
        EXPECT_DOUBLE_EQ(layout.spacing, c.spacing) << c.textScale;
    }
    // Three such columns take 1076 of the 1200, so a column is narrower than a plain third. The
    // value is a repeating decimal, hence the tolerance.
    EXPECT_NEAR(proxiesListLayout(1200, ViewMode::desktop, ProxiesLayout::standard, 1).columnWidth, 358.67, 0.01);
}

TEST(ProxiesMeasures, GroupOffsetsStackRoundRobinColumns) {
    // Only the fields that the offsets depend on are set; the column width plays no part in
    // vertical positions.
    const ProxiesListLayout layout{.groupColumns = 3, .proxiesPerRow = 2, .spacing = 16};
    const double header = 61;
    const double extent = 92;
    // Five groups in three columns: 0 and 3, 1 and 4, 2.
    const QList<GroupExtent> groups{{"a", 5, true}, {"b", 0, true}, {"c", 3, false}, {"d", 1, true}, {"e", 0, false}};
    // Each offset counts from the top of the group's own column, so the first three are 0. Group d
    // sits under a, whose 5 cards at 2 per row need 3 rows: 61 + 16 + 276 + 2 = 355. Group e sits
    // under b, which is unfolded but empty and adds no rows and no extra 2: 61 + 16 = 77.
    EXPECT_EQ(groupOffsets(groups, layout, extent, header),
              (QList<double>{0, 0, 0, header + 16 + 3 * extent + 2, header + 16}));
    // In one column each group adds 77 for header and spacing. Only a and d add rows: c is folded
    // and b is empty. The offsets come to 0, 355, 432, 509 and 680.
    EXPECT_EQ(groupOffsets(groups, {.groupColumns = 1, .proxiesPerRow = 2, .spacing = 16}, extent, header),
              (QList<double>{0, 77 + 3 * extent + 2, 2 * 77 + 3 * extent + 2, 3 * 77 + 3 * extent + 2,
                             4 * 77 + 4 * extent + 4}));
    // The offset is the card's row times the extent: e has index 4, and 4 / 2 gives row 2, so 184.
    // A card in the first row yields 0, which must stay distinct from the nullopt for a name that
    // is not in the list.
    EXPECT_EQ(selectedRowOffset(2, {"a", "b", "c", "d", "e"}, "e", extent), 2 * extent);
    EXPECT_EQ(selectedRowOffset(2, {"a", "b"}, "b", extent), 0);
    EXPECT_EQ(selectedRowOffset(2, {"a", "b"}, "z", extent), std::nullopt);
}

TEST(ProxiesMeasures, AHeaderScrollsIntoViewByItsNearerEdge) {
    const double header = 60;
    const double viewport = 500;
    struct Case {
        double top;
        double current;
        std::optional<double> target;
    };
    // The view spans current to current + 500. A header at 470 ends at 530, so the view moves to
    // 530 - 500 + 24 = 54, just far enough to show it with a margin. One that starts above the
    // view is brought to the top without a margin. A nullopt means no scrolling at all, which is
    // not the same as a target of 0.
    const Case cases[] = {
        {100, 0, std::nullopt},                 // seen whole
        {470, 0, 470 + header - viewport + 24}, // cut at the bottom: its end 24 above the view's end
        {900, 0, 900 + header - viewport + 24}, // wholly below
        {180, 200, 180},                        // half under the top: its top at the top
        {0, 400, 0},                            // wholly above
        {100, 100, std::nullopt},               // exactly at the top
    };
    for (const Case &c : cases)
        EXPECT_EQ(headerScrollTarget(c.top, header, c.current, viewport), c.target) << c.top << ' ' << c.current;
}

TEST(ProxyCardRules, DelayTextStateToneAndWords) {
    // The expected words are English, so the language has to be loaded before the texts are
    // fetched.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    const AppLocalizations &texts = currentAppLocalizations();
    using Phase = std::optional<DelayTestPhase>;
    struct Case {
        Phase phase;
        std::optional<qint64> delay;
        DelayShow show;
        QString text;
        std::optional<DelayTone> tone;
    };
    // A phase takes precedence over a stored delay in what is shown: a running test hides the 120.
    // The tone still comes from that delay, so the colour of the last result remains known. The
    // warning tone begins at exactly 600, and an untested proxy has no tone.
    const Case cases[] = {
        {DelayTestPhase::running, 120, DelayShow::running, {}, DelayTone::success},
        {DelayTestPhase::queued, std::nullopt, DelayShow::queued, {}, std::nullopt},
        {std::nullopt, std::nullopt, DelayShow::untested, {}, std::nullopt},
        {std::nullopt, 599, DelayShow::value, "599 ms", DelayTone::success},
        {std::nullopt, 600, DelayShow::value, "600 ms", DelayTone::warning},
        {std::nullopt, -1, DelayShow::timeout, "Timeout", DelayTone::error},
        {std::nullopt, -2, DelayShow::failed, "Failed", DelayTone::error},
        {std::nullopt, 0, DelayShow::failed, "Failed", DelayTone::success},
    };
    for (const Case &c : cases) {
        const DelayShow show = delayShowOf(c.phase, c.delay);
        // The 99999 only marks a missing delay in the failure message; it never reaches the
        // functions under test.
        EXPECT_EQ(show, c.show) << c.delay.value_or(99999);
        EXPECT_EQ(delayText(show, c.delay, texts), c.text) << c.delay.value_or(99999);
        EXPECT_EQ(delayToneOf(c.delay), c.tone) << c.delay.value_or(99999);
    }
}

TEST(ProxyCardRules, TapsPinsAndWhatMayBeCopied) {
    struct Tap {
        GroupType type;
        std::optional<QString> stored;
        QString tapped;
        std::optional<QString> sent;
        bool pinned;
    };
    // An empty string and nullopt differ in sent: the first is a selection that clears the pin,
    // the second means the tap sends nothing, as for load-balance and relay groups. A selector has
    // no pins, so tapping its stored member sends the name again, while in a URL-test group the
    // same tap sends "".
    const Tap taps[] = {
        {GroupType::Selector, "a", "a", "a", false}, // the selected one is sent again
        {GroupType::Selector, "a", "b", "b", false},
        {GroupType::URLTest, std::nullopt, "a", "a", false},
        {GroupType::URLTest, "a", "a", "", true}, // a second tap unpins
        {GroupType::Fallback, "b", "a", "a", false},
        {GroupType::LoadBalance, std::nullopt, "a", std::nullopt, false},
        {GroupType::Relay, "a", "a", std::nullopt, false},
    };
    for (const Tap &t : taps) {
        EXPECT_EQ(selectionForTap(t.type, t.stored, t.tapped), t.sent) << wireName(t.type).toStdString();
        // The pin is judged from the state before the tap, so the row that unpins still expects
        // true here.
        EXPECT_EQ(isPinnedMember(t.type, t.stored, t.tapped), t.pinned) << wireName(t.type).toStdString();
    }

    // The provider comes before the description, so a call that needs only a description passes {}
    // for the provider, which becomes nullopt.
    const auto member = [](QString name, QString type, std::optional<QString> provider = std::nullopt,
                           std::optional<QString> description = std::nullopt) {
        return Proxy({.name = std::move(name),
                      .type = std::move(type),
                      .serverDescription = std::move(description),
                      .providerName = std::move(provider)});
    };
    struct Copy {
        Proxy member;
        bool custom;
        bool addable;
    };
    // Built-in and group types are refused wherever they come from. For a real proxy the profile
    // matters: in a custom profile it can be copied only if a provider supplies it.
    const Copy copies[] = {
        {member("hk", "Shadowsocks"), false, true},
        {member("hk", "Shadowsocks"), true, false},       // already one of the custom profile's own
        {member("hk", "Shadowsocks", "sub"), true, true}, // from a provider it may be copied
        {member("DIRECT", "Direct"), false, false},
        {member("Auto", "Selector"), false, false},
        {member("Auto", "URLTest", "sub"), true, false},
    };
    for (const Copy &c : copies)
        EXPECT_EQ(isAddableToLocal(c.member, c.custom), c.addable) << c.member.name().toStdString() << c.custom;

    // The server's own description comes first, then the proxy in effect, then the type. A proxy
    // in effect with the member's own name says nothing new, so Auto behind Auto falls through to
    // URLTest.
    EXPECT_EQ(proxyDescription(member("hk", "Shadowsocks"), std::nullopt), "Shadowsocks");
    EXPECT_EQ(proxyDescription(member("hk", "Shadowsocks", {}, "Hong Kong 01"), std::nullopt), "Hong Kong 01");
    EXPECT_EQ(proxyDescription(member("Auto", "URLTest"), "hk"), "hk"); // the proxy in effect behind it
    EXPECT_EQ(proxyDescription(member("Auto", "URLTest"), "Auto"), "URLTest");
    EXPECT_EQ(proxyDescription(member("Auto", "URLTest", {}, "Best"), "hk"), "Best");
}

} // namespace

namespace proxies_page_rows_test {

Proxy proxy(const QString &name, const QString &type = QStringLiteral("Shadowsocks")) {
    return Proxy({.name = name, .type = type});
}

// Without a testUrl the group relies on the page's default URL, as Main and Balance do below.
Group group(const QString &name, GroupType type, QList<Proxy> all, std::optional<QString> now = std::nullopt,
            std::optional<QString> testUrl = std::nullopt) {
    return Group({.type = type, .all = std::move(all), .now = now, .testUrl = testUrl, .name = name});
}

// One join of the page's inputs: picks come from the core's groups (the
// shown ones carry none), delays and phases from the proxy in effect behind
// a member under the innermost group's test URL.
TEST(ProxiesPageRows, PicksDelaysAndPhasesJoinedPerCard) {
    const QString url = QStringLiteral("https://default.test");
    const QString autoUrl = QStringLiteral("https://auto.test");
    ProxiesPageInputs in;
    // Seoul is listed twice in Auto to exercise duplicates, and Auto is itself a member of Main,
    // so its card there has to be resolved one level down.
    in.all = {group("Main", GroupType::Selector, {proxy("Tokyo"), proxy("Seoul"), proxy("Auto", "URLTest")}, "Tokyo"),
              group("Auto", GroupType::URLTest, {proxy("Seoul"), proxy("Paris"), proxy("Seoul")}, "Paris", autoUrl),
              group("Balance", GroupType::LoadBalance, {proxy("Tokyo")}, "Tokyo")};
    for (const Group &g : in.all)
        in.shown.append(g.copyWith({.now = QString()}));
    // The stored picks disagree with the core's on purpose: Main has Tokyo in the core and Seoul
    // stored, Auto has Paris and Seoul. Balance has no stored pick.
    in.selected = OrderedMap<QString>(
        {{QStringLiteral("Main"), QStringLiteral("Seoul")}, {QStringLiteral("Auto"), QStringLiteral("Seoul")}});
    in.unfolded = {QStringLiteral("Auto")};
    in.testing = {QStringLiteral("Main")};
    in.defaultTestUrl = url;
    // Delays are kept per test URL and then per name. Seoul is -1 under the default URL but 300
    // under Auto's, so a lookup under the wrong URL shows up as a wrong number.
    in.delays = DelayMap(
        {{url, OrderedMap<std::optional<qint64>>({{QStringLiteral("Tokyo"), 120}, {QStringLiteral("Seoul"), -1}})},
         {autoUrl,
          OrderedMap<std::optional<qint64>>({{QStringLiteral("Seoul"), 300}, {QStringLiteral("Paris"), 250}})}});
    // The key joins the URL and the name, not the group, so Tokyo must appear as running in both
    // Main and Balance.
    in.pending = {{delayTestKey(url, QStringLiteral("Tokyo")), DelayTestPhase::running}};

    const QList<ProxyGroupRow> rows = proxiesPageRows(in);
    // Stops the test on a wrong count, since the rows are indexed from here on.
    ASSERT_EQ(rows.size(), 3);
    const ProxyGroupRow &main = rows[0];
    EXPECT_EQ(main.subtitle, "Seoul"); // the stored pick is a member
    EXPECT_TRUE(main.testing);
    EXPECT_FALSE(main.unfolded);
    EXPECT_TRUE(main.timeout); // Seoul, in effect behind Main, timed out

    struct Card {
        int group;
        int index;
        bool selected;
        bool pinned;
        std::optional<qint64> delay;
        std::optional<DelayTestPhase> phase;
        QString description;
        int occurrence;
    };
    // Seoul shows -1 in Main and 300 in Auto because each group has its own test URL. In Auto,
    // selected and pinned fall on different cards, and both copies of Seoul are pinned; occurrence
    // 0 and 1 tells the two apart. Balance has no stored pick, so its selection comes from the
    // core.
    const Card cards[] = {
        {0, 0, false, false, 120, DelayTestPhase::running, "Shadowsocks", 0},
        {0, 1, true, false, -1, std::nullopt, "Shadowsocks", 0},
        // A group member: the proxy in effect behind it (the core's pick
        // of a URL-test group) and its delay under that group's test URL.
        {0, 2, false, false, 250, std::nullopt, "Paris", 0},
        // URL-test: the core's pick is selected, the stored one is pinned.
        {1, 0, false, true, 300, std::nullopt, "Shadowsocks", 0},
        {1, 1, true, false, 250, std::nullopt, "Shadowsocks", 0},
        {1, 2, false, true, 300, std::nullopt, "Shadowsocks", 1},
        {2, 0, true, false, 120, DelayTestPhase::running, "Shadowsocks", 0},
    };
    for (const Card &c : cards) {
        const ProxyCardRow &card = rows[c.group].cards[c.index];
        // Names the group and card in a failure, as in "1/2", since the loop would otherwise
        // report the same line for each card.
        const std::string at = std::to_string(c.group) + "/" + std::to_string(c.index);
        EXPECT_EQ(card.selected, c.selected) << at;
        EXPECT_EQ(card.pinned, c.pinned) << at;
        EXPECT_EQ(card.delay, c.delay) << at;
        EXPECT_EQ(card.phase, c.phase) << at;
        EXPECT_EQ(card.description, c.description) << at;
        EXPECT_EQ(card.occurrence, c.occurrence) << at;
    }
    // For a URL-test group the core's Paris wins over the stored Seoul, the opposite of Main,
    // where the stored pick is shown.
    EXPECT_EQ(rows[1].subtitle, "Paris");
    EXPECT_TRUE(rows[1].unfolded);
}

} // namespace proxies_page_rows_test

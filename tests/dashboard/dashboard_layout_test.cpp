// The density of a page size, the frame the page lays out, the one
// column, the fixed cards and the registry's placed kinds.
#include "veltrin/views/dashboard/dashboard_layout.h"
#include "veltrin/views/dashboard/dashboard_registry.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

namespace {

using D = DashboardDensity;
using W = DashboardWidget;

} // namespace

// The cases sit on both sides of each boundary. Below 640 wide the density is mobile, however high
// the page. From 640 to 859 and again from 1040 the height decides, with standard starting at 824.
// The widths from 860 to 1039 stay compact even at a height of 2000, so density does not rise
// steadily with width.
TEST(DashboardLayout, DensityOfASize) {
    struct Case {
        double width, height;
        D density;
    } cases[] = {
        {639, 2000, D::mobile},   {640, 823, D::compact},    {640, 824, D::standard},  {859, 900, D::standard},
        {860, 2000, D::compact},  {900, 300, D::compact},    {1039, 1200, D::compact}, {1040, 823, D::compact},
        {1040, 824, D::standard}, {1920, 1080, D::standard},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardDensityOf({c.width, c.height}), c.density) << c.width << " x " << c.height;
}

TEST(DashboardLayout, FrameByBodyAndTextScale) {
    // The expected frame lists the scale used, the page size divided by that scale, the density,
    // whether the page is wide, and the column count. Everything after the scale follows from the
    // divided size: 1200 x 900 at 1.5 becomes 800 x 600, which lies under the 860 needed for four
    // columns and under the 824 height needed for standard. It therefore gets two columns and
    // compact.
    struct Case {
        double width, height, scale;
        bool providerMode;
        DashboardFrame frame;
    } cases[] = {
        // 1200 x 900 at 1.5 is measured as 800 x 600.
        {1200, 900, 1.5, false, {1.5, {800, 600}, D::compact, true, 2}},
        {1200, 900, 1, false, {1, {1200, 900}, D::standard, true, 4}},
        // A scale below 1 counts as 1.
        {1200, 900, 0.8, false, {1, {1200, 900}, D::standard, true, 4}},
        {860, 700, 1, false, {1, {860, 700}, D::compact, true, 4}},
        {859, 900, 1, false, {1, {859, 900}, D::standard, true, 2}},
        {640, 500, 1, false, {1, {640, 500}, D::compact, true, 2}},
        {639, 500, 1, false, {1, {639, 500}, D::mobile, false, 1}},
        // Provider mode keeps the one column on a wide page.
        {1200, 900, 1, true, {1, {1200, 900}, D::standard, false, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardFrameOf({c.width, c.height}, c.scale, c.providerMode), c.frame) << c.width;
}

TEST(DashboardLayout, TheOneColumnIsAtMost560WideAndCentred) {
    // The inset is half of what 560 leaves, but never under 16. A width of 1000 gives (1000 - 560)
    // / 2 = 220, 592 is the exact width where the half reaches 16, and at 400 the half would be
    // negative, so the 16 holds.
    EXPECT_EQ(dashboardColumnInset(1000), 220);
    EXPECT_EQ(dashboardColumnInset(592), 16);
    EXPECT_EQ(dashboardColumnInset(400), 16);
    EXPECT_EQ(dashboardCardRadius(D::mobile), 34);
    EXPECT_EQ(dashboardCardRadius(D::compact), 32);
    EXPECT_EQ(dashboardCardPadding(D::mobile), QSizeF(22, 20));
    EXPECT_EQ(dashboardCardPadding(D::compact), QSizeF(20, 16));
    EXPECT_EQ(dashboardCardPadding(D::standard), QSizeF(20, 18));
    EXPECT_EQ(dashboardCardSpacing(ViewMode::mobile, 1), 8);
    EXPECT_EQ(dashboardCardSpacing(ViewMode::laptop, 1), 12);
    EXPECT_EQ(dashboardCardSpacing(ViewMode::desktop, 0.5), 8);
}

TEST(DashboardLayout, FixedCards) {
    // The status card (currentOutbound) is put in front when the list lacks it, and a current
    // announcement goes before it. A kind that is already listed is neither moved nor added again.
    // Provider mode turns off only the forced status card; one the user placed still shows.
    struct Case {
        QList<W> cards;
        bool announcement, providerMode;
        QList<W> shown;
    } cases[] = {
        {{}, false, false, {W::currentOutbound}},
        {{W::profiles}, true, false, {W::announcement, W::currentOutbound, W::profiles}},
        // A placed status card stays where the user put it.
        {{W::profiles, W::currentOutbound}, false, false, {W::profiles, W::currentOutbound}},
        // A placed announcement shows only while there is one, in its place.
        {{W::profiles, W::announcement}, false, false, {W::currentOutbound, W::profiles}},
        {{W::profiles, W::announcement}, true, false, {W::currentOutbound, W::profiles, W::announcement}},
        // Provider mode does not force the status card in.
        {{W::profiles}, false, true, {W::profiles}},
        {{W::currentOutbound}, false, true, {W::currentOutbound}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withFixedCards(c.cards, c.announcement, c.providerMode), c.shown);
}

TEST(DashboardLayout, WideRowsFollowTheKindsAndTheirSpans) {
    using R = WideRowKind;
    // The order matters as much as the kinds, because rows are cut from this list from front to
    // back without reordering it.
    const QList<W> defaults{W::currentOutbound, W::networkSpeed,    W::outboundMode, W::networkTakeover,
                            W::vpnButton,       W::intranetIp,      W::profiles,     W::serviceStatus,
                            W::memoryInfo,      W::connectionStats, W::proxyGroups};
    // A row takes neighbouring cards of one row kind until their spans fill the columns. With four
    // columns, outboundMode and networkTakeover fill a control row, so vpnButton opens a second
    // one. With two columns each of the three stands alone and the four middle cards split into
    // pairs. The bottom pair shares one row at both counts.
    struct Case {
        QList<W> cards;
        int columns;
        QList<WideRow> rows;
    } cases[] = {
        {defaults,
         4,
         {{R::top, {W::currentOutbound, W::networkSpeed}},
          {R::control, {W::outboundMode, W::networkTakeover}},
          {R::control, {W::vpnButton}},
          {R::middle, {W::intranetIp, W::profiles, W::serviceStatus, W::memoryInfo}},
          {R::bottom, {W::connectionStats, W::proxyGroups}}}},
        {defaults,
         2,
         {{R::top, {W::currentOutbound}},
          {R::top, {W::networkSpeed}},
          {R::control, {W::outboundMode}},
          {R::control, {W::networkTakeover}},
          {R::control, {W::vpnButton}},
          {R::middle, {W::intranetIp, W::profiles}},
          {R::middle, {W::serviceStatus, W::memoryInfo}},
          {R::bottom, {W::connectionStats, W::proxyGroups}}}},
        // Another kind in between starts a new row: the user's order rules.
        {{W::intranetIp, W::networkSpeed, W::memoryInfo},
         4,
         {{R::middle, {W::intranetIp}}, {R::top, {W::networkSpeed}}, {R::middle, {W::memoryInfo}}}},
        {{W::announcement, W::profiles}, 4, {{R::announcement, {W::announcement}}, {R::middle, {W::profiles}}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(wideRowsOf(c.cards, c.columns), c.rows) << c.columns;
    // A span is cut to the columns there are: networkSpeed takes half of a four-column row, yet 1
    // where only one column exists.
    EXPECT_EQ(wideSpan(W::announcement, 4), 4);
    EXPECT_EQ(wideSpan(W::proxyGroups, 4), 2);
    EXPECT_EQ(wideSpan(W::networkSpeed, 1), 1);
    // Columns share what the insets and spacing leave, at most 440 each
    // (times the text scale).
    EXPECT_DOUBLE_EQ(wideColumnWidth(1000, 4, 16, 1), (1000 - 40 - 48) / 4.0);
    // At 3000 wide an even share would be (3000 - 88) / 4 = 728, so the limit decides: 440, or 440
    // * 1.5 = 660 at the larger text scale.
    EXPECT_DOUBLE_EQ(wideColumnWidth(3000, 4, 16, 1), 440);
    EXPECT_DOUBLE_EQ(wideColumnWidth(3000, 4, 16, 1.5), 660);
}

TEST(DashboardLayout, WideRowHeightsByKindDensityScaleAndOffers) {
    using R = WideRowKind;
    // The height is a base for kind and density times the text scale, and a middle row with offers
    // gets 44 more before scaling. Compact middle is 152, so with offers at scale 2 it is (152 +
    // 44) * 2 = 392. Standard top at 1.5 is 208 * 1.5 = 312.
    struct Case {
        R kind;
        D density;
        double scale;
        bool offers;
        double height;
    } cases[] = {
        {R::announcement, D::compact, 1, false, 100}, {R::announcement, D::standard, 1, false, 112},
        {R::top, D::compact, 1, false, 176},          {R::top, D::standard, 1.5, false, 312},
        {R::control, D::compact, 1, false, 56},       {R::control, D::standard, 1, false, 64},
        {R::middle, D::compact, 1, false, 152},       {R::middle, D::standard, 1, true, 220},
        {R::middle, D::compact, 2, true, 392},        {R::bottom, D::compact, 1, true, 112},
        {R::bottom, D::standard, 0.8, false, 120},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(wideRowHeight(c.kind, c.density, c.scale, c.offers), c.height)
            << int(c.kind) << " " << int(c.density) << " " << c.scale << " " << c.offers;
}

TEST(DashboardRegistry, TheTableFollowsTheEnumerationAndPlacesOnlyBuiltOfferedKinds) {
    const QList<DashboardCardKind> &kinds = dashboardCardKinds();
    // The size check comes first and stops the test on a mismatch. Together with the loop it shows
    // that the table holds each kind exactly once, at the position of its enumeration value. A
    // kind inserted into the enumeration needs its table entry at the same place.
    ASSERT_EQ(kinds.size(), EnumMeta<DashboardWidget>::count);
    for (qsizetype i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(int(kinds[i].kind), i);
    // EXPECT_STREQ compares the characters, not the pointers. VPN carries a fixed label, while the
    // other two entries are checked by their text keys.
    EXPECT_STREQ(dashboardCardKind(W::vpnButton).fixedLabel, "VPN");
    EXPECT_STREQ(dashboardCardKind(W::currentOutbound).descriptionKey, "currentOutboundDesc");
    EXPECT_STREQ(dashboardCardKind(W::intranetIp).labelKey, "intranetIP");
    EXPECT_TRUE(dashboardOffers(W::networkTakeover, SupportPlatform::Linux));
    EXPECT_FALSE(dashboardOffers(W::vpnButton, SupportPlatform::Linux));

    // Whatever is built: the placed list keeps the fixed cards' rules, the
    // platform's offer and the stored order, without a kind twice.
    const QList<W> stored{W::vpnButton, W::memoryInfo, W::networkSpeed, W::memoryInfo, W::announcement};
    // The expected list is computed from the table's built flags, so it stays right when another
    // kind gets built. vpnButton is left out by hand because Linux does not offer it. The second
    // memoryInfo is dropped and the first keeps its place.
    QList<W> expected;
    for (W kind : withFixedCards({W::memoryInfo, W::networkSpeed, W::memoryInfo, W::announcement}, true)) {
        if (dashboardCardKind(kind).built && !expected.contains(kind))
            expected.append(kind);
    }
    EXPECT_EQ(dashboardPlacedKinds(stored, SupportPlatform::Linux, true, false), expected);
    // A name that matches no kind is dropped, and the known names around it keep their order.
    EXPECT_EQ(dashboardNamesOf(dashboardKindsOf({"memoryInfo", "nonsense", "profiles"})),
              QStringList({"memoryInfo", "profiles"}));
}

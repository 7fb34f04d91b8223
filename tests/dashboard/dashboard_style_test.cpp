// The dashboard's colours, text styles, shadows and number formats.
#include "veltrin/views/dashboard/dashboard_style.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::views;

TEST(DashboardStyle, NumberFormats) {
    // Units step by 1024, and TB is the last one, so tb * 1024 reads "1024 TB" instead of moving
    // to a larger unit. 1288490188 is 1.2 * 1024^3 with the fraction cut off.
    const double tb = 1024.0 * 1024 * 1024 * 1024;
    struct Case {
        double bytes;
        const char *traffic;
    } traffic[] = {
        {0, "0 B"}, {1023, "1023 B"}, {1024, "1 KB"}, {1536, "1.5 KB"}, {tb * 1024, "1024 TB"}, {1288490188, "1.2 GB"},
    };
    for (const Case &c : traffic)
        EXPECT_EQ(dashboardTraffic(c.bytes), QString::fromLatin1(c.traffic)) << c.bytes;
    // Two decimals before trimming: 1.20 GB.
    EXPECT_EQ(dashboardQuota(1288490188), "1.2 GB");
    // 1.2 * 1.05 = 1.26, so the second decimal stays when it is not zero.
    EXPECT_EQ(dashboardQuota(1288490188.0 * 1.05), "1.26 GB");
}

TEST(DashboardStyle, CountsAndRunTimes) {
    // The compact form follows the locale current when it is first used.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Counts are written out with group separators up to 99,999, and the compact form starts at
    // exactly 100000.
    struct Case {
        qint64 count;
        const char *text;
    } counts[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {99999, "99,999"}, {100000, "100K"}, {2500000, "2.5M"}};
    for (const Case &c : counts)
        EXPECT_EQ(dashboardCount(c.count), QString::fromLatin1(c.text)) << c.count;

    // Milliseconds are cut to whole seconds, so 3599999 is still 00:59:59. Hours may grow to three
    // digits, and from 1000 hours (3600000000 ms) the text stays at 999:59:59. No time at all
    // reads as zero.
    struct Time {
        std::optional<qint64> ms;
        const char *text;
    } times[] = {
        {std::nullopt, "00:00:00"}, {3599999, "00:59:59"},     {3600000, "01:00:00"},
        {360000000, "100:00:00"},   {3600000000, "999:59:59"}, {3603600000, "999:59:59"},
    };
    for (const Time &t : times)
        EXPECT_EQ(dashboardRunTime(t.ms), QString::fromLatin1(t.text));
}

TEST(DashboardStyle, ShadowsConvertTheBlurAndFollowTheBrightness) {
    // The radius is (blur / 2 - 0.5) / 0.57735 and not below 0. A blur of 1 gives exactly 0, and
    // 0.5 would give a negative value, so it is held at 0.
    EXPECT_EQ(dashboardBlurRadius(1), 0);
    EXPECT_EQ(dashboardBlurRadius(0.5), 0);
    EXPECT_NEAR(dashboardBlurRadius(6), (3 - 0.5) / 0.57735, 1e-12);
    // The rendered sigma of the converted radius is half the CSS length.
    EXPECT_NEAR(glass::shadowSigma(dashboardBlurRadius(32)), 16, 1e-4);

    struct Case {
        const QList<glass::BoxShadow> &list;
        QList<std::array<double, 4>> expected; // alpha, y, css blur, spread
    } cases[] = {
        {dashboardShadowsE1(false), {{13, 0.5, 1, 0}, {10, 2, 6, 0}, {23, 12, 32, -6}}},
        {dashboardShadowsE1(true), {{128, 1, 2, 0}, {140, 10, 28, -6}}},
        {dashboardShadowsE2(false), {{15, 1, 3, 0}, {20, 10, 24, 0}, {56, 32, 64, -12}}},
        {dashboardShadowsE2(true), {{128, 2, 6, 0}, {179, 32, 64, -12}}},
    };
    for (const Case &c : cases) {
        // The loop indexes the expected list by the position in the actual one, so unequal sizes
        // must stop the test here.
        ASSERT_EQ(c.list.size(), c.expected.size());
        for (qsizetype i = 0; i < c.list.size(); ++i) {
            const glass::BoxShadow &s = c.list[i];
            EXPECT_EQ(s.color, QColor(0, 0, 0, int(c.expected[i][0])));
            EXPECT_EQ(s.offset, QPointF(0, c.expected[i][1]));
            EXPECT_DOUBLE_EQ(s.blurRadius, dashboardBlurRadius(c.expected[i][2]));
            EXPECT_EQ(s.spreadRadius, c.expected[i][3]);
        }
    }
    // Built once per brightness.
    EXPECT_EQ(&dashboardShadowsE1(false), &dashboardShadowsE1(false));
}

TEST(DashboardStyle, ColoursComeFromTheSchemesSurfacesAndSemantics) {
    for (bool dark : {false, true}) {
        const color::ColorScheme scheme = color::seededColorScheme(0xff3366cc, dark);
        const DashboardColors colors = DashboardColors::of(scheme);
        EXPECT_EQ(colors.page.rgba(), color::surfaceColorOf(color::SurfaceLevel::page, scheme));
        EXPECT_EQ(colors.card.rgba(), color::surfaceColorOf(color::SurfaceLevel::card, scheme));
        EXPECT_EQ(colors.block.rgba(), color::surfaceColorOf(color::SurfaceLevel::block, scheme));
        EXPECT_EQ(colors.inset.rgba(), color::surfaceColorOf(color::SurfaceLevel::inset, scheme));
        EXPECT_EQ(colors.warningContainer.rgba(), color::warningContainer(scheme));
        EXPECT_EQ(colors.onSuccessContainer.rgba(), color::onSuccessContainer(scheme));
        // Soft primary: primary at 0.45 over the card, opaque.
        const QColor primary = scheme.color(color::Role::primary);
        EXPECT_EQ(colors.softPrimary.alpha(), 255);
        // The tolerance is one step of an 8-bit channel, since the blended colour may have been
        // rounded to whole channel values.
        EXPECT_NEAR(colors.softPrimary.redF(), primary.redF() * 0.45 + colors.card.redF() * 0.55, 1.0 / 255);
        EXPECT_NEAR(colors.softPrimary.blueF(), primary.blueF() * 0.45 + colors.card.blueF() * 0.55, 1.0 / 255);
    }
    // With only onSurface set in the scheme, the muted colour falls back to onSurface unchanged.
    color::ColorScheme bare;
    bare.set(color::Role::onSurface, 0xff112233);
    EXPECT_EQ(dashboardMuted(bare).rgba(), 0xff112233u);
}

TEST(DashboardStyle, TextStyles) {
    using R = DashboardTextRole;
    using S = AppTextStyle;
    // Without a base the role uses its own style, and a given base replaces it: unit is
    // subheadline by itself and caption1 when asked. The last expected value depends on the size
    // passed in; for figure it is -0.02 * 28 = -0.56, and for the other roles it is 0.
    struct Case {
        R role;
        std::optional<S> base;
        DashboardTextStyle expected;
    } cases[] = {
        {R::label, std::nullopt, {S::caption1, false, true, true, 0}},
        {R::figure, S::title1, {S::title1, true, true, false, -0.02 * 28}},
        {R::cardTitle, std::nullopt, {S::footnote, true, false, true, 0}},
        {R::mobileCardTitle, std::nullopt, {S::subheadline, true, false, false, 0}},
        {R::unit, std::nullopt, {S::subheadline, true, false, true, 0}},
        {R::unit, S::caption1, {S::caption1, true, false, true, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dashboardText(c.role, c.base, 28), c.expected) << int(c.role);
}

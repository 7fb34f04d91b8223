/*
 * Reads application settings from JSON, compares the typed result with the expected one and checks
 * what is written back. Two readers take part: fromJson throws on a damaged filter, while
 * safeFromJson drops damaged values and logs one line that names them. Earlier key and card names
 * are translated on reading. The log-capture fixture supplies warnings(), so a test can also
 * demand that reading stayed silent.
 */
#include "tests/support/json_text.h"
#include "tests/support/records/settings_test_support.h"
#include "veltrin/common/json.h"
#include "veltrin/settings/app_settings.h"

#include <gtest/gtest.h>

using namespace veltrin;
using W = DashboardWidget;

namespace {

using veltrin::test::parse;

using AppSettingsTest = test::LogCaptureTest;

TEST_F(AppSettingsTest, EmptyAndNullReadAsDefaults) {
    EXPECT_EQ(AppSettingProps::fromJson(Json::object()), AppSettingProps());
    // A missing object and an empty one mean the same here, unlike in the theme settings, where
    // the primary color tells them apart.
    EXPECT_EQ(AppSettingProps::safeFromJson(nullptr), AppSettingProps());
    EXPECT_EQ(AppSettingProps().filters().size(), 11);
    EXPECT_EQ(AppSettingProps().dashboardWidgets(), (QList<W>{W::currentOutbound, W::profiles}));
    EXPECT_TRUE(warnings().isEmpty());
}

TEST_F(AppSettingsTest, DashboardCards) {
    struct Case {
        const char *json;
        QList<W> cards;
        bool chosen;
    };
    // Without the chosen flag the reader judges the list itself. Old names are translated or
    // dropped and currentOutbound goes in front: outboundModeV2, trafficUsage, announce become
    // currentOutbound, outboundMode, networkSpeed, announcement, marked as chosen. The seven-card
    // list, or one with an unknown name beside an old one, gives the defaults instead. With the
    // flag set to true, an empty list stays empty and duplicates and unknown names go, but a list
    // left with nothing, like nope alone, gives the defaults.
    const Case cases[] = {
        {R"({"dashboardWidgets": [], "dashboardWidgetsChosen": true})", {}, true},
        {R"({"dashboardWidgets": []})", {W::currentOutbound}, true},
        {R"({"dashboardWidgets": ["trafficUsage", "networkDetection", "tunButton", "systemProxyButton",
                                  "outboundModeV2", "networkSpeed", "intranetIp"]})",
         {W::currentOutbound, W::profiles},
         false},
        {R"({"dashboardWidgets": ["outboundModeV2", "trafficUsage", "announce"]})",
         {W::currentOutbound, W::outboundMode, W::networkSpeed, W::announcement},
         true},
        {R"({"dashboardWidgets": ["runTime", "zashboardButton"]})", {W::currentOutbound}, true},
        {R"({"dashboardWidgets": ["runTime", "somethingElse"]})", {W::currentOutbound, W::profiles}, false},
        {R"({"dashboardWidgets": ["profiles", "profiles", "nope"], "dashboardWidgetsChosen": true})",
         {W::profiles},
         true},
        {R"({"dashboardWidgets": ["nope"], "dashboardWidgetsChosen": true})", {W::currentOutbound, W::profiles}, true},
        {R"({"dashboardWidgets": "profiles"})", {W::currentOutbound, W::profiles}, false},
        {R"({"dashboardWidgets": ["currentOutbound", "networkSpeed", "outboundMode", "profiles", "proxyGroups"]})",
         {W::currentOutbound, W::networkSpeed, W::outboundMode, W::profiles, W::proxyGroups},
         false},
        {R"({"dashboardWidgets": ["memoryInfo", "currentOutbound"], "dashboardWidgetsChosen": null})",
         {W::memoryInfo, W::currentOutbound},
         false},
    };
    for (const Case &c : cases) {
        const AppSettingProps p = AppSettingProps::fromJson(parse(c.json));
        EXPECT_EQ(p.dashboardWidgets(), c.cards) << c.json;
        EXPECT_EQ(p.dashboardWidgetsChosen(), c.chosen) << c.json;
    }
    // Lookup by name trims spaces, ignores case and drops repeats. It does not translate old
    // names: announce yields no card here, although the JSON reader turns it into announcement.
    EXPECT_EQ(dashboardWidgetsNamed({" Profiles ", "NETWORKSPEED", "profiles", "announce"}),
              (QList<W>{W::profiles, W::networkSpeed}));
}

TEST_F(AppSettingsTest, EarlierKeysAndPresets) {
    EXPECT_FALSE(AppSettingProps::fromJson(parse(R"({"showLabel": false})")).sidebarExpanded());
    // The presence of the newer key decides, not its value: a null sidebarExpanded still overrules
    // showLabel, so the result is true.
    EXPECT_TRUE(AppSettingProps::fromJson(parse(R"({"showLabel": false, "sidebarExpanded": null})")).sidebarExpanded());
    EXPECT_EQ(AppSettingProps::fromJson(parse(R"({"isAnimateToPage": true})")).tabAnimation(), TabAnimation::slide);
    EXPECT_EQ(AppSettingProps::fromJson(parse(R"({"isAnimateToPage": false, "tabAnimation": "slide"})")).tabAnimation(),
              TabAnimation::slide);

    const Json earlier = Json{{"filters",
                               {{{"label", "Hong Kong"}, {"regex", R"((?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\s*kong)"}},
                                {{"label", "HK"}, {"regex", R"((?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\s*kong)"}}}}};
    const QList<Filter> filters = AppSettingProps::fromJson(earlier).filters();
    ASSERT_EQ(filters.size(), 2);
    // Both entries store the same pattern and differ only in their label. The one labelled Hong
    // Kong must equal the first default filter, while the one labelled HK keeps its own label.
    EXPECT_EQ(filters[0], defaultFilters()[0]);
    EXPECT_EQ(filters[1].label(), "HK");
    EXPECT_TRUE(filters[1].regex().contains(QString::fromUtf8("港")));
}

TEST_F(AppSettingsTest, SalvageAndStrictReading) {
    const AppSettingProps p =
        AppSettingProps::safeFromJson(parse(R"({"delayTestTimeout": 2500.9, "requestFeed": "history", "autoRun": true,
                  "filters": [{"label": "A", "regex": "a"}, {"label": 1, "regex": "b"}, 5]})"));
    // The fraction is cut off, not rounded; rounding 2500.9 would give 2501.
    EXPECT_EQ(p.delayTestTimeout(), 2500);
    EXPECT_EQ(p.requestFeed(), RequestFeed::live);
    EXPECT_TRUE(p.autoRun());
    EXPECT_EQ(p.filters(), (QList<Filter>{Filter({.label = "A", .regex = "a"})}));
    // All damage goes into one line that lists every path but gives the reason for the first one
    // only. Indexes count the stored items, so filters[2] is the bare 5.
    EXPECT_EQ(warnings(),
              QStringList{"[APP] Discarded damaged app settings values requestFeed, filters[1], filters[2]: "
                          "`history` is not one of the supported values: recent, live"});
    // The strict reader throws on a filter without a regex instead of dropping the entry.
    EXPECT_THROW(AppSettingProps::fromJson(parse(R"({"filters": [{"label": "A"}]})")), JsonReadError);
}

TEST_F(AppSettingsTest, CertificateCheckIsNeverStored) {
    // A stored false has no effect: reading still gives true, and writing leaves the key out.
    const AppSettingProps p = AppSettingProps::fromJson(parse(R"({"checkCertificate": false})"));
    EXPECT_TRUE(p.checkCertificate());
    EXPECT_FALSE(AppSettingProps().toJson().contains("checkCertificate"));
}

TEST_F(AppSettingsTest, WritesFortyKeysAndRoundTrips) {
    const AppSettingProps p({.locale = "de",
                             .tableColumnWidths = ColumnWidths{{"rules", OrderedMap<double>{{"name", 120.5}}}},
                             .subscriptionNotices = OrderedMap<qint64>{{"1:3", 1700000000}},
                             .ownedSettings = OrderedSet<QString>(QStringList{"a", "a", "b"}),
                             .headerBackup = OrderedMap<Json>{{"theme.mode", Json{{"x", 1}}}}});
    const Json json = p.toJson();
    // A setting that is added to or removed from the written form changes this count, and the two
    // checks on the first and last key pin the order.
    EXPECT_EQ(json.size(), 40u);
    EXPECT_EQ(json["ownedSettings"].dump(), R"(["a","b"])");
    EXPECT_EQ(json.begin().key(), "locale");
    EXPECT_EQ((--json.end()).key(), "headerBackup");
    EXPECT_EQ(AppSettingProps::fromJson(json), p);
    EXPECT_EQ(AppSettingProps::fromJson(parse(R"({"ownedSettings": ["a", "a", "b"]})")).ownedSettings().values(),
              (QStringList{"a", "b"}));
    EXPECT_TRUE(warnings().isEmpty());
}

} // namespace

// Panel headers condensed for the settings, the update marker and the
// header backup's keys and codecs.
#include "tests/support/json_text.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/profiles/header_settings.h"
#include "veltrin/profiles/managed_settings.h"

#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// The id is fixed at 7, which is the number the update markers expected further down start with.
// Leaving out the second argument gives a profile with no update date, the case whose marker says
// "null".
Profile withHeaders(OrderedMap<QString> headers, std::optional<DateTime> updated = std::nullopt) {
    return Profile({.id = 7,
                    .lastUpdateDate = updated,
                    .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration,
                    .providerHeaders = std::move(headers)});
}

// Entries go in one by one in the order listed, so a test can build two maps with the same pairs
// in a different order.
OrderedMap<QString> headers(std::initializer_list<std::pair<const char *, const char *>> list) {
    OrderedMap<QString> out;
    for (const auto &[name, value] : list)
        out.set(QString::fromUtf8(name), QString::fromUtf8(value));
    return out;
}

} // namespace

TEST(HeaderSettings, ReadsThePanelHeadersOfAProfile) {
    // No profile at all and a profile with an empty header map must both read as the default
    // settings.
    EXPECT_EQ(profileHeaderSettingsOf(std::nullopt), ProfileHeaderSettings());
    EXPECT_EQ(profileHeaderSettingsOf(withHeaders({})), ProfileHeaderSettings());

    // View items are split at ";" and each into a key and a value. The second app.theme names no
    // known mode, so the earlier "dark" stays. Widget names are trimmed and matched without regard
    // to case, and "nonsense" is dropped without losing its neighbours.
    const ProfileHeaderSettings read = profileHeaderSettingsOf(withHeaders(headers({
        {"orbelith-view", "app.theme:dark; app.theme:purple; app.color:#00ff00; proxies.sort:name"},
        {"orbelith-widgets", " Announcement ,nonsense,memoryinfo"},
        {"orbelith-settings", "AutoRun, ,"},
        {"orbelith-special", "noglobal, onlytun,hideip,novibrate,denywidgets,simple"},
    })));
    ASSERT_TRUE(read.view);
    EXPECT_EQ(read.view->themeMode(), ThemeMode::dark);
    // The header gives only red, green and blue; the alpha byte is filled in as FF, so #00ff00
    // reads as 0xFF00FF00.
    EXPECT_EQ(read.view->primaryColor(), std::optional<qint64>(0xFF00FF00));
    EXPECT_EQ(read.view->sortType(), ProxiesSortType::name);
    EXPECT_EQ(read.widgets, (QList<DashboardWidget>{DashboardWidget::announcement, DashboardWidget::memoryInfo}));
    // Switch names are lowercased, and the blank pieces between the commas leave no entry in the
    // set.
    EXPECT_EQ(read.switches, QSet<QString>{QStringLiteral("autorun")});
    EXPECT_FALSE(read.globalModeAllowed);
    EXPECT_FALSE(read.systemProxyAllowed);
    EXPECT_TRUE(read.hideIp);
    EXPECT_TRUE(read.noVibration);
    EXPECT_TRUE(read.widgetsDenied);

    // Cards naming nothing known count as absent; switches naming no known
    // switch are present (all seven then go off); an unreadable colour is
    // no view item.
    const ProfileHeaderSettings odd = profileHeaderSettingsOf(withHeaders(headers({
        {"orbelith-view", "app.color:12345"},
        {"orbelith-widgets", "clock,weather"},
        {"orbelith-settings", "turbo"},
        {"orbelith-special", "simple,nologo"},
    })));
    // Its only item was rejected, so the view as a whole is absent rather than present with
    // nothing set.
    EXPECT_FALSE(odd.view);
    EXPECT_FALSE(odd.widgets);
    EXPECT_EQ(odd.switches, QSet<QString>{QStringLiteral("turbo")});
    EXPECT_TRUE(odd.globalModeAllowed);
    EXPECT_TRUE(odd.systemProxyAllowed);
    EXPECT_FALSE(odd.hideIp || odd.noVibration || odd.widgetsDenied);
}

TEST(HeaderSettings, TheUpdateMarkerFollowsProfileDownloadAndHeadersNotTheirOrder) {
    const auto first = headers({{"announce", "hi"}, {"orbelith-special", "hideip"}});
    const auto reordered = headers({{"orbelith-special", "hideip"}, {"announce", "hi"}});
    EXPECT_EQ(headersDigest(first), headersDigest(reordered));
    // MD5 of [["announce","hi"],["orbelith-special","hideip"]].
    EXPECT_EQ(headersDigest(first), toMd5(QStringLiteral(R"([["announce","hi"],["orbelith-special","hideip"]])")));
    // An empty map still has a digest, that of an empty JSON list, not an empty string.
    EXPECT_EQ(headersDigest({}), toMd5(QStringLiteral("[]")));

    EXPECT_EQ(profileHeadersUpdateOf(std::nullopt), std::nullopt);
    // The marker is the id, "@", the update time in whole seconds or "null", "#" and the digest.
    EXPECT_EQ(profileHeadersUpdateOf(withHeaders(first)), QStringLiteral("7@null#") + headersDigest(first));
    // One microsecond short of the next second: the marker must cut this down to 1700000000, not
    // round it up to 1700000001.
    const DateTime at = DateTime::fromMicrosecondsSinceEpoch(1700000000'999999, true);
    EXPECT_EQ(profileHeadersUpdateOf(withHeaders(first, at)), QStringLiteral("7@1700000000#") + headersDigest(first));
    // Id and time are equal here, so only the digest can tell the two markers apart.
    EXPECT_NE(profileHeadersUpdateOf(withHeaders(first, at)),
              profileHeadersUpdateOf(withHeaders(headers({{"announce", "bye"}}), at)));
}

TEST(HeaderSettings, TakingASettingOverDropsExactlyItsBackupEntries) {
    // Only the keys matter to this test, so the entries share the placeholder value true, except
    // the forced flag set below.
    OrderedMap<Json> backup;
    for (const char *key :
         {"proxies.type", "theme.mode", "theme.color", "theme.style", "theme.swatches", "switch.minimize",
          "switch.autorun", "app.widgets", "app.widgets.forced", "special.app.hideIp", "special.noglobal"})
        backup.set(QString::fromUtf8(key), Json(true));
    // Cards not forced (forced cards keep the whole backup; see the managed
    // settings tests).
    backup.set(QStringLiteral("app.widgets.forced"), Json(false));

    // Each row pairs the setting being taken over with the backup keys that must go. The last row
    // owns no entry, so the backup must come back with all its keys.
    const struct {
        QString owned;
        QStringList gone;
    } cases[] = {
        {viewkeys::appColor, {"theme.color", "theme.style", "theme.swatches"}},
        {appkeys::minimizeOnExit, {"switch.minimize"}},
        {appkeys::dashboardWidgets, {"app.widgets"}},
        {appkeys::hideIp, {"special.app.hideIp"}},
        {viewkeys::appTheme, {"theme.mode"}},
        {QStringLiteral("clash.mode"), {}},
    };
    for (const auto &c : cases) {
        const OrderedMap<Json> left = headerBackupWithout(backup, c.owned);
        QStringList expected = backup.keys();
        for (const QString &key : c.gone)
            expected.removeAll(key);
        // List equality also compares order, so the entries that stay must keep their sequence.
        EXPECT_EQ(left.keys(), expected) << c.owned.toStdString();
    }
}

TEST(HeaderSettings, CodecsDecodeOnlyValuesOfTheirType) {
    const auto theme = enumBackupCodec<ThemeMode>();
    EXPECT_EQ(theme.encode(ThemeMode::light), Json("light"));
    EXPECT_EQ(theme.decode(Json("dark")), ThemeMode::dark);
    // An unknown name and a value that is not a string both decode to nothing instead of falling
    // back to a default mode.
    EXPECT_EQ(theme.decode(Json("purple")), std::nullopt);
    EXPECT_EQ(theme.decode(Json(1)), std::nullopt);

    const auto flag = boolBackupCodec();
    EXPECT_EQ(flag.decode(Json(false)), false);
    EXPECT_EQ(flag.decode(Json("true")), std::nullopt);

    const auto color = colorBackupCodec();
    EXPECT_EQ(color.encode(std::nullopt), Json(nullptr));
    // Two optionals are nested: the outer one says whether the value could be read, the inner one
    // whether a colour was set. A stored null is therefore a successful read of "no colour",
    // unlike the failed read below.
    EXPECT_EQ(color.decode(Json(nullptr)), std::optional<std::optional<qint64>>(std::optional<qint64>()));
    EXPECT_EQ(color.decode(color.encode(0xFF112233)), std::optional<std::optional<qint64>>(0xFF112233));
    // The backup holds colours as the codec encodes them; the "#" text form used in the headers is
    // refused.
    EXPECT_EQ(color.decode(Json("#112233")), std::nullopt);

    const auto cards = cardsBackupCodec();
    const DashboardCards chosen{.cards = {DashboardWidget::profiles, DashboardWidget::vpnButton}, .chosen = true};
    EXPECT_EQ(cards.decode(cards.encode(chosen)), chosen);
    EXPECT_EQ(cards.encode(chosen).dump(), R"({"cards":["profiles","vpnButton"],"chosen":true})");
    // The unknown name and the number are skipped one by one, and the known card survives.
    EXPECT_EQ(cards.decode(veltrin::test::parse(R"({"cards":["profiles","clock",3],"chosen":false})")),
              (DashboardCards{.cards = {DashboardWidget::profiles}, .chosen = false}));
    // Faults in the outer shape reject the whole value: "chosen" missing, "chosen" not a boolean,
    // "cards" not a list, and a root that is not an object.
    for (const char *bad : {R"({"cards":["profiles"]})", R"({"cards":["profiles"],"chosen":"yes"})",
                            R"({"cards":"profiles","chosen":true})", R"(["profiles"])"})
        EXPECT_EQ(cards.decode(veltrin::test::parse(bad)), std::nullopt) << bad;
}

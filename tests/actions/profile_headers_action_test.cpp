// Panel headers of the current profile applied to the settings: overrides
// with the user's value put aside and given back, owned settings, forced
// flags, taken-away features and the dashboard's cards.
#include "actions_fixture.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/profile_headers_action.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/state/profile_cells.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

// The tests feed provider headers in through a stored profile and check what the action makes of
// them in the settings cells. A typical test sets the user's own values, calls useHeaders one or
// more times, and compares the settings with the headerBackup map, where the user's values are
// kept under keys such as "theme.mode". The tests share profile 1, so each useHeaders call
// replaces the headers of the one before.
class ProfileHeadersActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        startCore();
        // The returned action is not used. The call makes sure it exists before a test stores a
        // profile, because useHeaders never calls it and just waits for the marker it leaves.
        container->controller(profileHeadersActionProvider);
    }

    // Makes profile 1, with these headers, the current profile and waits
    // until they are applied.
    void useHeaders(std::initializer_list<std::pair<const char *, const char *>> list) {
        OrderedMap<QString> headers;
        for (const auto &[name, value] : list)
            headers.set(QString::fromUtf8(name), QString::fromUtf8(value));
        Profile profile = fileProfile(1).copyWith({.providerHeaders = headers});
        container->controller(profilesProvider)->put(profile);
        // The profile has to be stored before it becomes current, so that the headers are there to
        // be read when the current id changes.
        await(drainDatabaseWrites());
        setCurrent(1);
        const auto marker = profileHeadersUpdateOf(profile);
        // The marker follows from the headers. Passing the headers already applied would end this
        // wait at once with nothing done, so tests that want a fresh run vary an unrelated header
        // such as "announce".
        ASSERT_TRUE(spinUntil([&] { return app().appliedHeadersUpdate() == marker; }));
    }

    AppSettingProps app() const { return container->read(appSettingProvider); }
    ThemeProps theme() const { return container->read(themeSettingProvider); }
    // A missing key gives a null Json, which equals none of the expected values, so a value that
    // was never put aside fails the comparison. Use backedUp to test for absence.
    Json backup(const char *key) const { return app().headerBackup().value(QString::fromUtf8(key), Json()); }
    bool backedUp(const char *key) const { return app().headerBackup().contains(QString::fromUtf8(key)); }
    // Changes a setting without adding its key to ownedSettings, so the headers may still override
    // it. Call own as well when the user is meant to have taken the setting over.
    template <typename H, typename F> void change(const H &handle, F &&f) {
        container->controller(handle)->setState(f(container->read(handle)));
    }
    // Ownership uses the keys from viewkeys and appkeys, not the backup keys such as "theme.mode".
    void own(const QString &key) {
        change(appSettingProvider, [&](const AppSettingProps &p) {
            return p.copyWith({.ownedSettings = p.ownedSettings().inserted(key)});
        });
    }
};

} // namespace

TEST_F(ProfileHeadersActionTest, AViewItemOverridesUntilItGoesOrTheUserTakesTheSettingOver) {
    change(themeSettingProvider, [](const ThemeProps &t) { return t.copyWith({.themeMode = ThemeMode::light}); });
    useHeaders({{"orbelith-view", "app.theme:dark"}});
    EXPECT_EQ(theme().themeMode(), ThemeMode::dark);
    EXPECT_EQ(backup("theme.mode"), Json("light"));

    // Changed meanwhile without taking it over: the next marker applies the
    // header again and the user's first value stays put aside.
    change(themeSettingProvider, [](const ThemeProps &t) { return t.copyWith({.themeMode = ThemeMode::system}); });
    useHeaders({{"orbelith-view", "app.theme:dark"}, {"announce", "new"}});
    EXPECT_EQ(theme().themeMode(), ThemeMode::dark);
    EXPECT_EQ(backup("theme.mode"), Json("light"));

    // Without the view header the override ends. The theme returns to light, the first value put
    // aside, and not to system, which was set while the override was in force.
    useHeaders({{"announce", "gone"}});
    EXPECT_EQ(theme().themeMode(), ThemeMode::light);
    EXPECT_FALSE(backedUp("theme.mode"));

    // An owned setting is neither overridden nor put aside, so the theme stays light and no backup
    // appears.
    own(viewkeys::appTheme);
    useHeaders({{"orbelith-view", "app.theme:dark"}});
    EXPECT_EQ(theme().themeMode(), ThemeMode::light);
    EXPECT_FALSE(backedUp("theme.mode"));
}

TEST_F(ProfileHeadersActionTest, HandingASettingBackAppliesTheProvidersValueAtOnce) {
    useHeaders({{"orbelith-view", "app.theme:dark"}});
    auto managed = container->controller(managedSettingsActionProvider);
    // Taking over comes before the change to light, which makes light the user's own choice and
    // the value that release must put aside.
    managed->takeOver(viewkeys::appTheme);
    change(themeSettingProvider, [](const ThemeProps &t) { return t.copyWith({.themeMode = ThemeMode::light}); });

    // Same headers, no new marker: only the hand-back brings "dark" back.
    managed->release(viewkeys::appTheme);
    EXPECT_EQ(theme().themeMode(), ThemeMode::dark);
    EXPECT_EQ(backup("theme.mode"), Json("light"));

    managed->takeOver(viewkeys::appTheme);
    change(themeSettingProvider, [](const ThemeProps &t) { return t.copyWith({.themeMode = ThemeMode::light}); });
    // releaseAll has to apply the header value at once too, just as release does for a single key.
    managed->releaseAll();
    EXPECT_EQ(theme().themeMode(), ThemeMode::dark);
}

TEST_F(ProfileHeadersActionTest, SwitchesGoOnOrOffTogetherAndComeBackWhenTheHeaderEnds) {
    // These three start on, so that the header visibly turns them off and their return can be
    // checked afterwards.
    change(appSettingProvider, [](const AppSettingProps &p) {
        return p.copyWith({.autoLaunch = true, .closeConnections = true, .minimizeOnExit = true});
    });
    const AppSettingProps before = app();
    useHeaders({{"orbelith-settings", "openlogs"}});
    EXPECT_TRUE(app().openLogs());
    // The header lists a single word, and the switches it leaves out are forced off. The
    // expression is false only if all six are off.
    EXPECT_FALSE(app().autoLaunch() || app().closeConnections() || app().minimizeOnExit() || app().autoRun() ||
                 app().silentLaunch() || app().autoCheckUpdate());
    // Every known switch word gets a backup, whether or not the header changed its value. The
    // temporary byte array behind constData lives until the end of the full expression, so the
    // pointer stays valid during the call.
    for (const auto &[word, owned] : appSwitchWordKeys())
        EXPECT_TRUE(backedUp(("switch." + word).toUtf8().constData())) << word.toStdString();
    EXPECT_EQ(backup("switch.autorun"), Json(true));

    // An empty list still makes a new marker, since the headers differ from the previous ones.
    // That run restores the switches and empties the backup.
    useHeaders({});
    EXPECT_EQ(app().openLogs(), before.openLogs());
    EXPECT_EQ(app().autoLaunch(), before.autoLaunch());
    EXPECT_EQ(app().closeConnections(), before.closeConnections());
    EXPECT_EQ(app().minimizeOnExit(), before.minimizeOnExit());
    EXPECT_TRUE(app().headerBackup().isEmpty());
}

TEST_F(ProfileHeadersActionTest, OnlyTunTakesTheSystemProxyAwayOnlyWhenItWasOn) {
    change(networkSettingProvider, [](const NetworkProps &p) { return p.copyWith({.systemProxy = true}); });
    useHeaders({{"orbelith-special", "onlytun"}});
    EXPECT_FALSE(container->read(networkSettingProvider).systemProxy());
    // The backup records that the header turned the system proxy off. The VPN key stays absent, so
    // nothing will be restored for it.
    EXPECT_EQ(backup("special.onlytun.system"), Json(true));
    EXPECT_FALSE(backedUp("special.onlytun.vpn"));
    useHeaders({});
    EXPECT_TRUE(container->read(networkSettingProvider).systemProxy());
    EXPECT_FALSE(backedUp("special.onlytun.system"));

    // With the proxy already off there is nothing to take away. No backup is made, and the end of
    // the header must not turn the proxy on.
    change(networkSettingProvider, [](const NetworkProps &p) { return p.copyWith({.systemProxy = false}); });
    useHeaders({{"orbelith-special", "onlytun"}, {"announce", "again"}});
    EXPECT_FALSE(backedUp("special.onlytun.system"));
    useHeaders({});
    EXPECT_FALSE(container->read(networkSettingProvider).systemProxy());
}

TEST_F(ProfileHeadersActionTest, NoGlobalSwitchesToRuleAndBackUnlessTheUserPickedAMode) {
    auto mode = [&] { return container->read(patchClashConfigProvider).mode(); };
    setup()->changeMode(Mode::global);
    useHeaders({{"orbelith-special", "noglobal"}});
    EXPECT_EQ(mode(), Mode::rule);
    useHeaders({});
    EXPECT_EQ(mode(), Mode::global);

    useHeaders({{"orbelith-special", "noglobal"}, {"announce", "1"}});
    EXPECT_EQ(mode(), Mode::rule);
    // Dropping the backup stands for the user picking a mode during the restriction. When the
    // header ends there is nothing to go back to, so the mode stays rule instead of returning to
    // global.
    container->controller(profileHeadersActionProvider)->forgetTakenMode();
    EXPECT_FALSE(backedUp("special.noglobal"));
    useHeaders({});
    EXPECT_EQ(mode(), Mode::rule);
}

TEST_F(ProfileHeadersActionTest, ForcedCardsReplaceEvenOwnedCardsAndTheSavedOnesComeBack) {
    const QList<DashboardWidget> mine = {DashboardWidget::profiles, DashboardWidget::networkSpeed};
    const QList<DashboardWidget> panel = {DashboardWidget::announcement};
    change(appSettingProvider, [&](const AppSettingProps &p) {
        return p.copyWith({.dashboardWidgets = mine, .dashboardWidgetsChosen = true});
    });
    // Ownership alone would keep the panel's cards out. The "denywidgets" flag overrides it, which
    // the next call checks.
    own(appkeys::dashboardWidgets);

    useHeaders({{"orbelith-widgets", "announcement"}, {"orbelith-special", "denywidgets"}});
    EXPECT_EQ(app().dashboardWidgets(), panel);
    EXPECT_EQ(backup("app.widgets.forced"), Json(true));
    // The cards and the chosen flag are saved as one object, so both come back together. The
    // comparison is on the compact text and so also fixes the key order and the card names.
    EXPECT_EQ(backup("app.widgets").dump(), R"({"cards":["profiles","networkSpeed"],"chosen":true})");

    // The force ends while the cards stay listed: owned, so the user's come back.
    useHeaders({{"orbelith-widgets", "announcement"}});
    EXPECT_EQ(app().dashboardWidgets(), mine);
    EXPECT_TRUE(app().headerBackup().isEmpty());

    // Not owned: the listed cards stay as an ordinary override with the
    // saved cards put aside again.
    change(appSettingProvider,
           [](const AppSettingProps &p) { return p.copyWith({.ownedSettings = OrderedSet<QString>()}); });
    // The force is applied first and then dropped by the next call, so the change from forced
    // cards to an ordinary override is covered. The saved cards must survive it, while the forced
    // mark goes.
    useHeaders({{"orbelith-widgets", "announcement"}, {"orbelith-special", "denywidgets"}});
    useHeaders({{"orbelith-widgets", "announcement"}, {"announce", "x"}});
    EXPECT_EQ(app().dashboardWidgets(), panel);
    EXPECT_EQ(backup("app.widgets").dump(), R"({"cards":["profiles","networkSpeed"],"chosen":true})");
    EXPECT_FALSE(backedUp("app.widgets.forced"));
}

TEST_F(ProfileHeadersActionTest, ABackupOfTheWrongTypeIsDroppedAndTheSettingKept) {
    // Set to true so that a restore writing false in place of the unusable backup would show.
    change(themeSettingProvider, [](const ThemeProps &t) { return t.copyWith({.pureBlack = true}); });
    change(appSettingProvider, [](const AppSettingProps &p) {
        return p.copyWith({.headerBackup = OrderedMap<Json>().inserted(QStringLiteral("theme.black"), Json("no"))});
    });
    // No header covers the black theme here, so the leftover backup is due for restoring. It holds
    // a string where a bool is needed, and is discarded without touching the setting.
    useHeaders({{"announce", "hello"}});
    EXPECT_TRUE(theme().pureBlack());
    EXPECT_FALSE(backedUp("theme.black"));
}

TEST_F(ProfileHeadersActionTest, AHeaderColourIsAddedToTheSwatchesOnlyWhenNew) {
    const QList<qint64> swatches = theme().primaryColors();
    ASSERT_FALSE(swatches.isEmpty());
    const qint64 known = swatches.first();
    // The temporaries that build this string live until the whole call has returned, so the
    // pointer in the list stays valid while useHeaders copies it.
    useHeaders({{"orbelith-view", ("app.color:#" + QString::number(known, 16)).toUtf8().constData()}});
    EXPECT_EQ(theme().primaryColor(), known);
    EXPECT_EQ(theme().primaryColors(), swatches);
    EXPECT_FALSE(backedUp("theme.swatches"));

    // Six hex digits mean an opaque colour: "#123456" becomes 0xFF123456, and is appended after
    // the existing swatches.
    useHeaders({{"orbelith-view", "app.color:#123456"}});
    EXPECT_EQ(theme().primaryColors(), swatches + QList<qint64>{0xFF123456});
    // The backup lists the colours that were added, not the old swatches. When the header ends,
    // those colours are taken out again.
    EXPECT_EQ(backup("theme.swatches"), Json::array({0xFF123456}));
    useHeaders({});
    EXPECT_EQ(theme().primaryColors(), swatches);
    EXPECT_FALSE(backedUp("theme.swatches"));
    EXPECT_FALSE(backedUp("theme.color"));
}

TEST_F(ProfileHeadersActionTest, ForcedFlagsRestoreTheUserValueAndAnUnchangedMarkerOnlyAdopts) {
    useHeaders({{"orbelith-special", "hideip,novibrate"}});
    EXPECT_TRUE(app().hideIp());
    EXPECT_FALSE(app().vibration());
    EXPECT_EQ(app().panelSetSettings(), (OrderedSet<QString>{appkeys::hideIp, appkeys::vibration}));
    useHeaders({});
    EXPECT_FALSE(app().hideIp());
    EXPECT_TRUE(app().vibration());
    EXPECT_TRUE(app().panelSetSettings().isEmpty());

    // At a start with unchanged headers and hide-IP already on, the flag is
    // only recorded as set by the panel.
    OrderedMap<QString> headers;
    headers.set(QStringLiteral("orbelith-special"), QStringLiteral("hideip"));
    const Profile profile = fileProfile(1).copyWith({.providerHeaders = headers});
    // Hide-IP and the matching marker must be in place before the profile is stored, or the
    // headers would count as new and be applied. Profile 1 is still current from the calls above,
    // so setCurrent is not needed.
    change(appSettingProvider, [&](const AppSettingProps &p) {
        return p.copyWith({.hideIp = true, .appliedHeadersUpdate = profileHeadersUpdateOf(profile)});
    });
    container->controller(profilesProvider)->put(profile);
    await(drainDatabaseWrites());
    // The marker already matches and cannot signal that the action has run, so the wait is on the
    // recorded flag. No backup is made, since the action did not change the value.
    ASSERT_TRUE(spinUntil([&] { return app().panelSetSettings().contains(appkeys::hideIp); }));
    EXPECT_TRUE(app().headerBackup().isEmpty());
    EXPECT_TRUE(app().hideIp());
}

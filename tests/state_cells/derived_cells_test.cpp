/*
 * Checks the cells that are computed from other cells, from database rows and from the preferences
 * file. The usual path is to change a source, let events settle, then read the derived value and
 * compare how often its listeners were called. The counts matter as much as the values, because a
 * signal without a real change would set off work for nothing. One database and one temporary home
 * serve the whole run, so the base fixture empties the tables before each test, and a second
 * fixture adds a preferences store that can refuse writes.
 */
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/state/empty_store.h"
#include "tests/support/state/heard.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/clash_config_cell.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/proxy_chain_cells.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/setup_cells.h"
#include "veltrin/state/system_cells.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::await;
using veltrin::test::drainEvents;
using veltrin::test::spinUntil;

namespace {

using veltrin::test::Heard;

// The URL is built from the id for custom and file profiles too. Its host, sub.example.com, is
// what shows up where a label is blank.
Profile profile(qint64 id, ProfileType type, const QString &label, OrderedMap<QString> headers = {}) {
    return Profile({.id = id,
                    .type = type,
                    .label = label,
                    .url = QStringLiteral("https://sub.example.com/p%1").arg(id),
                    .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration,
                    .providerHeaders = headers});
}

OrderedMap<QString> special(const QString &words) {
    OrderedMap<QString> h;
    h.set(QStringLiteral("orbelith-special"), words);
    return h;
}

// The process's one store lives in a temporary home made once for the run;
// each test starts from empty tables and a fresh container.
class DerivedCellsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Static, so the directory lasts until the process ends. gtest calls this function again
        // for the fixture derived from this one, and both must find the same home under the one
        // store.
        static QTemporaryDir home;
        installAppPathBelowForTesting(home.path());
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    }
    void SetUp() override {
        // The tables are emptied before the container exists, so no cell can load rows from the
        // test before.
        veltrin::test::emptyStore();
        container = std::make_unique<StateContainer>();
        // As the application-state manager does: keeps the settings cells.
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
    }
    // Queued writes finish first, and their events are delivered while the container can still
    // receive them. The subscription is dropped before the container it came from, and the last
    // drain runs whatever that posted.
    void TearDown() override {
        await(drainDatabaseWrites());
        drainEvents();
        settings = {};
        container.reset();
        drainEvents();
    }

    // The rows come back to profilesProvider through the database, so after the writes are drained
    // the cell may still lag, and its size is waited for. That comparison holds only if the table
    // was empty before, so call this once in a test. A failed ASSERT_TRUE leaves just this
    // function, not the test that called it.
    void putProfiles(const QList<Profile> &list) {
        auto profiles = container->controller(profilesProvider);
        for (const Profile &p : list)
            profiles->put(p);
        await(drainDatabaseWrites());
        ASSERT_TRUE(spinUntil([&] { return container->read(profilesProvider).size() == list.size(); }));
    }
    void settle() { drainEvents(); }

    std::unique_ptr<StateContainer> container;
    // Declared after the container, so it is destroyed before it.
    CellSubscription settings;
};

TEST_F(DerivedCellsTest, CurrentProfileAndWhatItsHeadersSay) {
    // One header carries several words, and the row for profile 1 below shows what each does:
    // noglobal removes the global mode, simple turns simple mode on, denywidgets forbids editing
    // the widgets and onlytun rules out the system proxy.
    OrderedMap<QString> announced = special(QStringLiteral("noglobal, simple, denywidgets, onlytun"));
    announced.set(QStringLiteral("announce"), QString(250, QChar(u'x')));
    // The labels prepare the provider names checked further down: a name with blanks around it,
    // the same name without them, a custom profile and an empty label.
    putProfiles({profile(1, ProfileType::url, QStringLiteral(" Home "), announced),
                 profile(2, ProfileType::url, QStringLiteral("Home")), profile(3, ProfileType::custom, "Mine"),
                 profile(4, ProfileType::url, QString())});
    // Listening starts when the profiles are already in, so the count covers only changes of the
    // current id.
    Heard<std::optional<Profile>> heard(*container, currentProfileProvider);
    Heard<bool> simple(*container, simpleModeProvider);

    struct Expect {
        std::optional<qint64> current;
        QList<Mode> modes;
        bool simple, denied, systemProxy, hasAnnouncement;
    };
    const QList<Expect> table = {
        {std::nullopt, {Mode::rule, Mode::global, Mode::direct}, false, false, true, false},
        {1, {Mode::rule, Mode::direct}, true, true, false, true},
        {2, {Mode::rule, Mode::global, Mode::direct}, false, false, true, false},
        {99, {Mode::rule, Mode::global, Mode::direct}, false, false, true, false},
    };
    for (const Expect &e : table) {
        container->controller(currentProfileIdProvider)->setValue(e.current);
        settle();
        const auto current = container->read(currentProfileProvider);
        // An id that names no profile must give the same answers as no id at all, which is why the
        // rows for 99 and for nullopt expect the same.
        EXPECT_EQ(current.has_value(), e.current && *e.current != 99) << e.current.value_or(-1);
        EXPECT_EQ(container->read(availableModesProvider), e.modes) << e.current.value_or(-1);
        EXPECT_EQ(container->read(simpleModeProvider), e.simple);
        EXPECT_EQ(container->read(widgetEditingDeniedProvider), e.denied);
        EXPECT_EQ(container->read(systemProxyAllowedProvider), e.systemProxy);
        EXPECT_EQ(container->read(announcementProvider).has_value(), e.hasAnnouncement);
    }
    // none -> 1 -> 2 -> none (99 names no profile): three changes.
    EXPECT_EQ(heard.count, 3);
    container->controller(currentProfileIdProvider)->setValue(1);
    settle();
    // 250 characters went in and 201 come out: the cell shortens a long announcement.
    EXPECT_EQ(container->read(announcementProvider)->size(), 201);
    // Unlocked full settings win over the provider's simple mode.
    container->controller(fullSettingsUnlockedProvider)->setValue(true);
    settle();
    EXPECT_FALSE(container->read(simpleModeProvider));

    // The store renames the second "Home"; custom profiles are left out; a
    // blank label falls back to the URL's host.
    const OrderedMap<qint64> providers = container->read(profileProvidersProvider);
    EXPECT_EQ(providers.keys(), (QStringList{"Home", "Home(1)", "sub.example.com"}));
    // The same label twice (as from outside the store): the later profile.
    const OrderedMap<qint64> same = profileProvidersOf({profile(5, ProfileType::url, QStringLiteral("Same")),
                                                        profile(6, ProfileType::file, QStringLiteral(" Same "))});
    EXPECT_EQ(same.keys(), QStringList{"Same"});
    EXPECT_EQ(same.value(QStringLiteral("Same")), 6);
    EXPECT_EQ(container->read(profilesStateProvider).currentProfileId(), 1);
    // Standard is also the answer when there is no id to look up.
    EXPECT_EQ(container->read(extendTypeProvider(3)), ExtendType::standard);
    EXPECT_EQ(container->read(extendTypeProvider(std::nullopt)), ExtendType::standard);
}

// A change should wake the one signal it concerns and leave the other alone. Mixed port, mode and
// credentials go to the update parameters, socks port and system DNS to the setup patch, and the
// bypass domains to neither.
TEST_F(DerivedCellsTest, HotUpdateAndRebuildSignalsSplitThePatch) {
    Heard<SetupPatch> setup(*container, setupPatchProvider);
    Heard<UpdateParams> update(*container, updateParamsProvider);
    // The two numbers are running totals, not differences: after "credentials" the update count is
    // 3, from the mixed port, the mode and the credentials. Moving or adding a step therefore
    // shifts the numbers of those after it.
    struct Step {
        const char *name;
        std::function<void()> change;
        int setupAfter, updateAfter;
    };
    auto patch = container->controller(patchClashConfigProvider);
    auto network = container->controller(networkSettingProvider);
    const QList<Step> steps = {
        {"mixed port", [&] { patch->update([](PatchClashConfig p) { return p.copyWith({.mixedPort = 7999}); }); }, 0,
         1},
        {"mode", [&] { patch->update([](PatchClashConfig p) { return p.copyWith({.mode = Mode::global}); }); }, 0, 2},
        {"socks port", [&] { patch->update([](PatchClashConfig p) { return p.copyWith({.socksPort = 1080}); }); }, 1,
         2},
        {"append system DNS",
         [&] { network->update([](NetworkProps n) { return n.copyWith({.appendSystemDns = true}); }); }, 2, 2},
        {"credentials",
         [&] {
             network->update([](NetworkProps n) {
                 return n.copyWith(
                     {.authentication = AuthenticationProps({.enable = true, .username = "u", .password = "p"})});
             });
         },
         2, 3},
        {"unrelated bypass domains",
         [&] { network->update([](NetworkProps n) { return n.copyWith({.bypassDomain = {"x.local"}}); }); }, 2, 3},
    };
    for (const Step &s : steps) {
        s.change();
        settle();
        EXPECT_EQ(setup.count, s.setupAfter) << s.name;
        EXPECT_EQ(update.count, s.updateAfter) << s.name;
    }
    // Enabled credentials are passed on as one "user:password" text in a list.
    EXPECT_EQ(container->read(updateParamsProvider).authentication(), QStringList{"u:p"});
}

TEST_F(DerivedCellsTest, ManagedOwnedLockedAndReleasable) {
    OrderedMap<QString> headers = special(QStringLiteral("novibrate"));
    // A single word in this header can stand for a group of settings: "autorun" takes in
    // app.minimizeOnExit as well, as the checks on keys show.
    headers.set(QStringLiteral("orbelith-settings"), QStringLiteral("autorun"));
    putProfiles({profile(1, ProfileType::url, "A", headers), profile(2, ProfileType::url, "B")});
    const QString vibration = QStringLiteral("app.vibration");
    const QString minimize = QStringLiteral("app.minimizeOnExit");
    const QString hideIp = QStringLiteral("app.hideIp");
    Heard<SettingKeys> managed(*container, managedSettingsProvider);
    Heard<bool> lockedHideIp(*container, settingLockedProvider(hideIp));

    // Adds the key to those already owned, so after own(vibration) and own(hideIp) both are owned.
    auto own = [&](const QString &key) {
        container->controller(appSettingProvider)->update([key](AppSettingProps a) {
            return a.copyWith({.ownedSettings = a.ownedSettings().inserted(key)});
        });
        settle();
    };
    // The rows follow one rule. A managed setting is locked until the user owns it, and from then
    // on it is releasable instead. Owning a setting that is not managed makes it neither: hideIp
    // ends as owned, unlocked and not releasable.
    struct Row {
        QString key;
        bool owned, locked, releasable;
    };
    auto check = [&](const char *when, const QList<Row> &rows) {
        for (const Row &r : rows) {
            EXPECT_EQ(container->read(settingOwnedProvider(r.key)), r.owned) << when << ' ' << r.key.toStdString();
            EXPECT_EQ(container->read(settingLockedProvider(r.key)), r.locked) << when << ' ' << r.key.toStdString();
            EXPECT_EQ(container->read(settingReleasableProvider(r.key)), r.releasable)
                << when << ' ' << r.key.toStdString();
        }
    };

    container->controller(currentProfileIdProvider)->setValue(1);
    settle();
    const SettingKeys keys = container->read(managedSettingsProvider);
    EXPECT_EQ(keys.size(), 8); // seven switches for one word, and vibration
    EXPECT_TRUE(keys.contains(minimize) && keys.contains(vibration) && !keys.contains(hideIp));
    check("managed, not owned", {{vibration, false, true, false}, {hideIp, false, false, false}});
    own(vibration);
    own(hideIp); // not managed: wakes nobody watching its lock
    check("after taking over", {{vibration, true, false, true}, {hideIp, true, false, false}});
    EXPECT_EQ(lockedHideIp.count, 0);

    auto clash = container->controller(managedClashKeysProvider);
    clash->set(SettingKeys{"clash.mode", "clash.ipv6"});
    settle();
    const int before = managed.count;
    // The same two keys in another order count as equal, so nobody who watches the managed
    // settings is woken.
    clash->set(SettingKeys{"clash.ipv6", "clash.mode"});
    settle();
    EXPECT_EQ(managed.count, before);

    // Another profile without headers: only the core keys stay managed.
    container->controller(currentProfileIdProvider)->setValue(2);
    settle();
    // The keys stand in the order of the first set: the reordered one was equal to it and did not
    // replace it.
    EXPECT_EQ(container->read(managedSettingsProvider).values(), (QStringList{"clash.mode", "clash.ipv6"}));
    // Ownership belongs to the user and outlasts the change of profile, but with vibration no
    // longer managed there is nothing left to release.
    check("profile changed", {{vibration, true, false, false}});
}

TEST_F(DerivedCellsTest, SuspendRunningAndHotKeys) {
    Heard<bool> suspend(*container, suspendProvider);
    auto ssid = container->controller(currentSSIDProvider);
    auto excluded = container->controller(excludeSSIDsProvider);
    struct Step {
        std::optional<QString> ssid;
        QStringList excluded;
        bool suspended;
        int heardAfter;
    };
    // The answer is whether the current network's name is in the excluded list; with no name it is
    // false. It flips at each step after the first, so the count goes 0, 1, 2, 3. The last step
    // changes only the list, which shows that both sources are watched.
    for (const Step &s : QList<Step>{{std::nullopt, {"home"}, false, 0},
                                     {QStringLiteral("home"), {"home"}, true, 1},
                                     {QStringLiteral("cafe"), {"home"}, false, 2},
                                     {QStringLiteral("cafe"), {"home", "cafe"}, true, 3}}) {
        ssid->setValue(s.ssid);
        excluded->setValue(s.excluded);
        settle();
        EXPECT_EQ(container->read(suspendProvider), s.suspended);
        EXPECT_EQ(suspend.count, s.heardAfter);
    }

    Heard<bool> start(*container, isStartProvider);
    auto runTime = container->controller(runTimeProvider);
    // A later run time while already running is no new start. The answer goes to true once and
    // back to false when the time is cleared, which makes two changes for three writes.
    runTime->setValue(1000);
    runTime->setValue(2000);
    settle();
    EXPECT_TRUE(container->read(isStartProvider));
    runTime->setValue(std::nullopt);
    settle();
    EXPECT_EQ(start.count, 2);

    const auto key = [](HotAction a, std::optional<qint64> k, OrderedSet<KeyboardModifier> m) {
        return HotKeyAction({.action = a, .key = k, .modifiers = m});
    };
    // Only the first of these four may appear in the tray: tun has no key, view uses Caps Lock as
    // its modifier, and proxy is reported as failed just below, so showing it would promise a
    // shortcut that does not work.
    container->controller(hotKeyActionsProvider)
        ->setValue({key(HotAction::mode, 65, {KeyboardModifier::shift}),
                    key(HotAction::tun, std::nullopt, {KeyboardModifier::alt}),
                    key(HotAction::view, 66, {KeyboardModifier::capsLock}),
                    key(HotAction::proxy, 67, {KeyboardModifier::control})});
    container->controller(hotKeyFailuresProvider)->setValue({{HotAction::proxy, QStringLiteral("taken")}});
    settle();
    const TrayHotKeys tray = container->read(trayHotKeysProvider);
    EXPECT_NE(tray.find(HotAction::mode), nullptr);
    EXPECT_EQ(tray.find(HotAction::tun), nullptr);
    EXPECT_EQ(tray.find(HotAction::view), nullptr);
    EXPECT_EQ(tray.find(HotAction::proxy), nullptr);
    EXPECT_EQ(container->read(getHotKeyActionProvider(HotAction::mode)).key(), 65);
    // An action that nobody configured reads as one without a key, not as an error, so callers
    // need no special case.
    EXPECT_EQ(container->read(getHotKeyActionProvider(HotAction::start)), HotKeyAction({.action = HotAction::start}));
}

TEST_F(DerivedCellsTest, VpnOptionsAndRoutes) {
    auto network = container->controller(networkSettingProvider);
    auto vpn = container->controller(vpnSettingProvider);
    network->update([](NetworkProps n) { return n.copyWith({.bypassPrivateRoute = false}); });
    vpn->update([](VpnProps v) { return v.copyWith({.enable = true, .systemProxy = true}); });
    // The options are computed asynchronously, so the first value is awaited and not read
    // directly.
    VpnOptions options = await(container->future(vpnOptionsProvider));
    // With the bypass off the route list is empty. That must not be taken for "all routes
    // excluded", hence the separate check beside it.
    EXPECT_TRUE(options.routeAddress().isEmpty());
    EXPECT_FALSE(options.excludesAllRoutes());
    EXPECT_TRUE(options.enable());
    EXPECT_TRUE(options.systemProxy());
    EXPECT_EQ(options.port(), 7890);

    network->update([](NetworkProps n) {
        return n.copyWith({.bypassPrivateRoute = true,
                           .authentication = AuthenticationProps({.enable = true, .username = "u", .password = "p"})});
    });
    settle();
    // While an asynchronous cell recomputes, it may still show its former value. The wait
    // therefore asks for a value that is no longer loading and already has routes; reading at once
    // could return the empty list from before.
    ASSERT_TRUE(spinUntil([&] {
        const auto v = container->read(vpnOptionsProvider);
        return v.hasValue() && !v.isLoading() && !v.value().routeAddress().isEmpty();
    }));
    options = container->read(vpnOptionsProvider).value();
    // Whole IPv4 and IPv6 space less the private ranges.
    EXPECT_TRUE(options.routeAddress().contains(QStringLiteral("1.0.0.0/8")));
    EXPECT_FALSE(options.routeAddress().contains(QStringLiteral("10.0.0.0/8")));
    EXPECT_FALSE(options.systemProxy()); // credentials forbid the system proxy

    // Other TUN changes do not recompute the routes.
    Heard<AsyncValue<QStringList>> routes(*container, vpnRouteAddressProvider);
    // The MTU belongs to the options but not to the routes, so the options must arrive with 1400
    // while the route cell stays silent.
    container->controller(patchClashConfigProvider)->update([](PatchClashConfig p) {
        return p.copyWith({.tun = p.tun().copyWith({.mtu = 1400})});
    });
    settle();
    EXPECT_EQ(routes.count, 0);
    ASSERT_TRUE(spinUntil([&] {
        const auto v = container->read(vpnOptionsProvider);
        return v.hasValue() && !v.isLoading() && v.value().mtu() == 1400;
    }));
}

TEST_F(DerivedCellsTest, SetupStateReadsWhatTypeAndModeNeed) {
    // Set to script mode but given no script, to show that the state then simply has none.
    Profile script = profile(3, ProfileType::url, "S").copyWith({.extendType = ExtendType::script});
    Profile standard = profile(1, ProfileType::url, "Sub").copyWith({.matchTarget = QStringLiteral("Proxy")});
    putProfiles({standard, profile(2, ProfileType::custom, "Mine"), script});
    // putRule without a second argument stores a global rule; with 2 the rule belongs to profile
    // 2. The ids come back from the database and serve as the expected values in the table.
    const qint64 global = await(database().rulesDao().putRule(Rule::parse(u"DOMAIN,a.com,DIRECT")));
    const qint64 own = await(database().rulesDao().putRule(Rule::parse(u"DOMAIN,b.com,REJECT"), 2));
    container->controller(patchClashConfigProvider)->update([](PatchClashConfig p) {
        return p.copyWith({.dnsOverrideKeys = DnsOverrideKeys{DnsOverrideKey::useHosts, DnsOverrideKey::nameserver}});
    });
    settle();

    struct Case {
        std::optional<qint64> id;
        ProfileType type;
        QList<qint64> addedRuleIds, ruleIds;
        bool hasMatchTarget;
        int providerLabels;
    };
    // What is read depends on the profile. Without an id nothing is; a standard profile gets the
    // global rule as an added rule; a custom one gets its own rules and the names of the other
    // profiles, here "Sub" and "S", hence 2; one in script mode gets none of these.
    const QList<Case> cases = {
        {std::nullopt, ProfileType::file, {}, {}, false, 0},
        {42, ProfileType::file, {global}, {}, false, 0}, // names no profile: still reads its added rules
        {1, ProfileType::url, {global}, {}, true, 0},
        {2, ProfileType::custom, {}, {own}, false, 2},
        {3, ProfileType::url, {}, {}, false, 0}, // script mode without a script
    };
    auto ids = [](const QList<Rule> &rules) {
        QList<qint64> out;
        for (const Rule &r : rules)
            out.append(r.id());
        return out;
    };
    for (const Case &c : cases) {
        const SetupState state = await(container->future(setupStateProvider(c.id)));
        const std::string name = std::to_string(c.id.value_or(-1));
        EXPECT_EQ(state.profileId(), c.id) << name;
        EXPECT_EQ(state.profileType(), c.type) << name;
        EXPECT_EQ(ids(state.addedRules()), c.addedRuleIds) << name;
        EXPECT_EQ(ids(state.rules()), c.ruleIds) << name;
        EXPECT_FALSE(state.script().has_value()) << name;
        EXPECT_EQ(state.matchTarget().has_value(), c.hasMatchTarget) << name;
        EXPECT_EQ(state.profileProviders().keys().size(), c.providerLabels) << name;
        // Two keys were chosen in the patch, but only nameserver reaches the overrides and
        // useHosts is left out. Custom profiles are not held to this.
        if (c.type != ProfileType::custom) {
            EXPECT_EQ(state.overrides().dnsOverrideKeys(), DnsOverrideKeys{DnsOverrideKey::nameserver}) << name;
        }
    }

    // Watched: a change of the patch's override sections recomputes it; a
    // change elsewhere in the patch does not.
    Heard<AsyncValue<SetupState>> heard(*container, setupStateProvider(1));
    ASSERT_TRUE(spinUntil([&] { return container->read(setupStateProvider(1)).hasValue(); }));
    // Taken only once a value is there, since the way from loading to the first value may be heard
    // as changes too.
    const int settled = heard.count;
    auto patch = container->controller(patchClashConfigProvider);
    patch->update([](PatchClashConfig p) { return p.copyWith({.mixedPort = 7001}); });
    settle();
    EXPECT_EQ(heard.count, settled);
    patch->update(
        [](PatchClashConfig p) { return p.copyWith({.tunOverrideKeys = TunOverrideKeys{TunOverrideKey::mtu}}); });
    ASSERT_TRUE(spinUntil([&] {
        const auto v = container->read(setupStateProvider(1));
        return !v.isLoading() && v.hasValue() && !v.value().overrides().tunOverrideKeys().isEmpty();
    }));
    // One recompute may be heard more than once, as loading and then as a value, so only growth is
    // asked for and no exact number.
    EXPECT_GT(heard.count, settled);
}

// No core runs here: a custom profile's outbounds must not ask for one.
TEST_F(DerivedCellsTest, ClashConfigOfACustomProfileIsEmptyWithoutTheCore) {
    putProfiles({profile(2, ProfileType::custom, "Mine")});
    // The answer is an empty config and not an error, and it arrives without anything to ask.
    const ClashConfig config = await(container->future(clashConfigProvider(2)));
    EXPECT_EQ(config, ClashConfig());
}

// The settings file store, refusing writes while asked to.
class RefusingStore : public AtomicFilePreferencesStore {
public:
    RefusingStore() : AtomicFilePreferencesStore([] { return appPath().sharedPreferencesPath(); }) {}
    // A refused write answers false and leaves the file alone. acceptsLeft counts down and refuses
    // at 0; with 1, the first write is taken and the second refused. At -1 neither test on it
    // applies, so it sets no limit.
    QCoro::Task<bool> setValue(QString type, QString name, Json value) override {
        if (refuse || acceptsLeft == 0)
            co_return false;
        if (acceptsLeft > 0)
            --acceptsLeft;
        auto pendingSetValue = AtomicFilePreferencesStore::setValue(type, name, value);
        co_return co_await pendingSetValue;
    }
    // Tested before acceptsLeft, so a write refused by this flag does not use up one of the
    // accepted ones.
    bool refuse = false;
    // Writes taken before it refuses (-1: no such limit).
    int acceptsLeft = -1;
};

// Proxy chains are kept in the preferences and not in the database that the base fixture empties,
// so the settings file has to be removed for each test too. That happens between the reset and the
// install, while no store is in place.
class ProxyChainCellsTest : public DerivedCellsTest {
protected:
    void SetUp() override {
        DerivedCellsTest::SetUp();
        resetPreferencesForTesting();
        QFile::remove(appPath().sharedPreferencesPath());
        store = std::make_shared<RefusingStore>();
        installPreferencesStore(store);
    }
    // The base class drains its writes and drops the container first, while the store is still
    // there for them.
    void TearDown() override {
        DerivedCellsTest::TearDown();
        resetPreferencesForTesting();
    }
    // Reads through the cell, whereas stored() goes to the preferences directly. Comparing the two
    // shows whether what the cell holds has also been saved.
    QList<ProxyChain> chainsOf(qint64 id) { return await(container->future(proxyChainsProvider(id))); }
    std::shared_ptr<ProxyChainsNotifier> chains(qint64 id) { return container->controller(proxyChainsProvider(id)); }
    std::optional<QString> stored(qint64 id) { return await(preferences().getText(proxyChainsKey(id))); }

    std::shared_ptr<RefusingStore> store;
};

TEST_F(ProxyChainCellsTest, ChangesRunInOrderAndARefusedWriteKeepsTheList) {
    const ProxyChain a("a", "A", {"x", "y"}, true), b("b", "B", {"x", "y", "z"}, false);
    EXPECT_TRUE(chainsOf(1).isEmpty());
    // Issued back to back: the second applies to the first's result.
    auto first = chains(1)->put(a);
    auto second = chains(1)->put(b);
    // Awaited only after both were issued. If the second put had started from the list as it was
    // at the call, a would be lost and only b left.
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(chainsOf(1), (QList<ProxyChain>{a, b}));
    // A put with an id already in the list replaces that chain where it stands: a stays ahead of b
    // and is merely switched off.
    await(chains(1)->put(a.copyWith(false)));
    EXPECT_EQ(chainsOf(1), (QList<ProxyChain>{a.copyWith(false), b}));
    EXPECT_EQ(stored(1), encodeProxyChains({a.copyWith(false), b}));

    store->refuse = true;
    // The list must not run ahead of the file: the refused write throws and a is still listed. The
    // same call succeeds once writes are accepted again, so one failure does not block later
    // changes.
    EXPECT_THROW(await(chains(1)->remove("a")), ProxyChainsSaveException);
    EXPECT_EQ(chainsOf(1), (QList<ProxyChain>{a.copyWith(false), b}));
    store->refuse = false;
    await(chains(1)->remove("a"));
    EXPECT_EQ(chainsOf(1), QList<ProxyChain>{b});
    // Chains are kept per profile, so nothing done to profile 1 shows up under 2.
    EXPECT_TRUE(chainsOf(2).isEmpty());
}

// Stored rules and MATCH targets that name a chain: its own profile's count,
// a global rule does not.
TEST_F(ProxyChainCellsTest, AChainNamedByItsProfilesMatchTargetOrAddedRulesIsInUse) {
    Profile one = profile(1, ProfileType::url, "One").copyWith({.matchTarget = QStringLiteral("Home")});
    putProfiles({one, profile(2, ProfileType::url, "Two")});
    RulesDao rules = database().rulesDao();
    // Rule 11 belongs to profile 2, while 12 has no owner and is therefore global.
    await(rules.putRule(Rule({.id = 11, .ruleAction = RuleAction::MATCH, .ruleTarget = QStringLiteral("Work")}), 2));
    await(rules.putRule(Rule({.id = 12, .ruleAction = RuleAction::MATCH, .ruleTarget = QStringLiteral("Away")})));
    // No chain with these names is stored anywhere in the test: the answer comes from the
    // profile's MATCH target and its rules, by name alone. nullopt means that the name is free to
    // be switched off or deleted.
    const struct {
        qint64 profile;
        const char *name;
        std::optional<QString> message;
    } cases[] = {
        {1, "Home", "Home is the MATCH target. Pick another target before turning it off or deleting it"},
        {2, "Work", "Work is the target of added rules. Point them elsewhere before turning it off or deleting it"},
        {1, "Work", std::nullopt}, // another profile's rule
        {1, "Away", std::nullopt}, // a global rule
        {2, "Home", std::nullopt}, // another profile's MATCH target
    };
    for (const auto &c : cases)
        EXPECT_EQ(await(proxyChainInUseMessage(*container, c.profile, QString::fromUtf8(c.name))), c.message)
            << c.profile << " " << c.name;
}

// A rename carries the old name's rules and MATCH target of the chain's
// profile over; another profile and the global rules keep theirs. When the
// rewrite fails the chain is put back; when that fails too it is logged.
TEST_F(ProxyChainCellsTest, ARenameMovesTheProfilesTargetsOrRollsTheChainBack) {
    const QString home = QStringLiteral("Home");
    putProfiles({profile(1, ProfileType::url, "One").copyWith({.matchTarget = home}),
                 profile(2, ProfileType::url, "Two").copyWith({.matchTarget = home})});
    RulesDao rules = database().rulesDao();
    // Rules 21 and 22 belong to profile 1, 23 to profile 2 and 24 to nobody, and all four point to
    // Home. After the rename only the first two may say Away.
    for (const auto &[id, owner] : {std::pair<qint64, std::optional<qint64>>{21, 1}, {22, 1}, {23, 2}, {24, {}}})
        await(rules.putRule(Rule({.id = id, .ruleAction = RuleAction::MATCH, .ruleTarget = home}), owner));
    // A rule without a target is listed as an empty string and not skipped, so the number of
    // entries is also the number of rules.
    const auto targets = [&](qint64 profileId) {
        QStringList out;
        for (const Rule &rule : await(rules.queryProfileRules(profileId).get()))
            out.append(rule.ruleTarget().value_or(QString()));
        return out;
    };
    // Gives an empty string both for a profile without a target and for an id that is not found.
    const auto matchOf = [&](qint64 id) {
        for (const Profile &p : container->read(profilesProvider))
            if (p.id() == id)
                return p.matchTarget().value_or(QString());
        return QString();
    };
    const ProxyChain before("c", home, {"A", "B"}, true);
    await(chains(1)->put(before));
    const ProxyChain renamed("c", QStringLiteral("Away"), {"A", "B"}, true);
    // Both versions of the chain are passed, the new one first. They share the id "c", so the
    // stored chain is replaced, and their different names are what calls for the rewrite of the
    // targets.
    await(putProxyChainRenaming(*container, 1, renamed, before));
    EXPECT_EQ(chainsOf(1), QList<ProxyChain>{renamed});
    EXPECT_EQ(targets(1), QStringList({"Away", "Away"}));
    EXPECT_EQ(targets(2), QStringList({"Home"}));
    EXPECT_EQ(await(rules.queryGlobalRules().get()).constFirst().ruleTarget(), home);
    EXPECT_EQ(matchOf(1), QStringLiteral("Away"));
    EXPECT_EQ(matchOf(2), home);

    // The rules' rewrite fails: the chain keeps its name. A save that keeps
    // the name never reaches the table (the failure stays armed for the next).
    await(database().failNextStatementContaining(QStringLiteral("UPDATE rules SET rule_target")));
    // The chain is already saved as Elsewhere when the rewrite of the rules breaks. The list must
    // then read as renamed again, with the hops A and B, and the MATCH target must not have moved
    // either.
    const ProxyChain again("c", QStringLiteral("Elsewhere"), {"A", "C"}, true);
    EXPECT_THROW(await(putProxyChainRenaming(*container, 1, again, renamed)), ProxyChainsSaveException);
    EXPECT_EQ(chainsOf(1), QList<ProxyChain>{renamed});
    EXPECT_EQ(matchOf(1), QStringLiteral("Away"));
    // Armed once more, as the first failure has been used up. It lies unused through the save of
    // sameName and strikes at the next real rename.
    await(database().failNextStatementContaining(QStringLiteral("UPDATE rules SET rule_target")));
    const ProxyChain sameName("c", QStringLiteral("Away"), {"A", "C"}, false);
    await(putProxyChainRenaming(*container, 1, sameName, renamed));
    EXPECT_EQ(chainsOf(1), QList<ProxyChain>{sameName});

    // The put-back is refused as well: logged, and still the save failure.
    veltrin::test::LogCapture log;
    // The one accepted write saves the chain as Elsewhere. The rewrite of the rules then fails,
    // and the second write, which would put the old chain back, is refused. The list therefore
    // stays at the new name while the rules still say Away, and only the log tells of it.
    store->acceptsLeft = 1;
    EXPECT_THROW(await(putProxyChainRenaming(*container, 1, again, sameName)), ProxyChainsSaveException);
    EXPECT_EQ(chainsOf(1), QList<ProxyChain>{again});
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("not rolled back")))
        << log.lines().join(u'\n').toStdString();
}

TEST_F(ProxyChainCellsTest, EnabledChainsReachTheSetupStateOfNonCustomProfilesOnly) {
    putProfiles({profile(1, ProfileType::url, "Sub"), profile(2, ProfileType::custom, "Mine")});
    const ProxyChain on("on", "On", {"x", "y"}, true), off("off", "Off", {"x", "y"}, false);
    // Both profiles get the same two chains, so any difference in their setup states comes from
    // the type of profile.
    for (const qint64 id : {1, 2}) {
        await(chains(id)->put(on));
        await(chains(id)->put(off));
    }
    Heard<AsyncValue<SetupState>> heard(*container, setupStateProvider(1));
    // Only the chain that is on gets through, in its JSON form; the one that is off stays behind.
    EXPECT_EQ(await(container->future(setupStateProvider(1))).proxyChains(), QList<Json>{on.toJson()});
    EXPECT_TRUE(await(container->future(setupStateProvider(2))).proxyChains().isEmpty());

    // Switching the second chain on must reach the setup state that is being watched, which then
    // carries two chains.
    await(chains(1)->put(off.copyWith(true)));
    ASSERT_TRUE(spinUntil([&] {
        const auto v = container->read(setupStateProvider(1));
        return v.hasValue() && !v.isLoading() && v.value().proxyChains().size() == 2;
    }));
}

TEST_F(ProxyChainCellsTest, BackupRestoreAndForget) {
    const ProxyChain a("a", "A", {"x", "y"}, true);
    await(chains(1)->put(a));
    await(chains(2)->put(a.copyWith(false)));
    const Json backup = await(proxyChainsBackup({1, 2, 3}));
    // Profile 3 has no chains and is left out of the backup, not entered with an empty list. Each
    // value is the encoded list as text inside the JSON, which is why it is dumped once more to
    // build the expected string.
    EXPECT_EQ(backup, veltrin::test::parse(R"({"1":)" + Json(encodeProxyChains({a}).toStdString()).dump() + R"(,"2":)" +
                                           Json(encodeProxyChains({a.copyWith(false)}).toStdString()).dump() + "}"));

    // Not an object: nothing changes.
    await(restoreProxyChains(*container, Json::array(), {1, 2}));
    // An array cannot be keyed by profile, so the whole restore is passed over. This differs from
    // an object that lacks a profile's key, which removes the chains of that profile.
    EXPECT_EQ(chainsOf(1), QList<ProxyChain>{a});

    // 1 restored as stored, 2 holds an object (removed), 3 absent (removed),
    // 4 gets chains it did not have.
    await(chains(3)->put(a));
    Json restored = backup;
    restored["2"] = R"({"id":"a"})";
    restored["4"] = encodeProxyChains({a}).toStdString();
    await(restoreProxyChains(*container, restored, {1, 2, 3, 4}));
    EXPECT_EQ(chainsOf(1), QList<ProxyChain>{a});
    EXPECT_TRUE(chainsOf(2).isEmpty());
    // Removal takes the key out of the preferences; no empty list is left under it.
    EXPECT_FALSE(stored(2).has_value());
    EXPECT_TRUE(chainsOf(3).isEmpty());
    EXPECT_EQ(chainsOf(4), QList<ProxyChain>{a});

    // A refused write fails the restore at the end, after every profile.
    store->refuse = true;
    restored["5"] = encodeProxyChains({a}).toStdString();
    EXPECT_THROW(await(restoreProxyChains(*container, restored, {5, 4})), ProxyChainsSaveException);
    store->refuse = false;

    // Both the stored key and the cell's list have to go, or a cell still alive would keep showing
    // the chain of a forgotten profile.
    await(forgetProxyChains(*container, 1));
    EXPECT_FALSE(stored(1).has_value());
    EXPECT_TRUE(chainsOf(1).isEmpty());
}

// No core runs here: only the answers that need none.
TEST_F(ProxyChainCellsTest, GraphOfAMissingOrCustomProfileIsNoneAndIssuesReadAsText) {
    putProfiles({profile(2, ProfileType::custom, "Mine")});
    // Null in both cases, for two reasons: 2 is a custom profile, and 9 does not exist.
    EXPECT_EQ(await(container->future(proxyChainGraphProvider(2))), nullptr);
    EXPECT_EQ(await(container->future(proxyChainGraphProvider(9))), nullptr);
    // The text for a missing hop names it, while the one for a repeated hop leaves the name "c"
    // out.
    EXPECT_EQ(proxyChainIssueText({ProxyChainIssueKind::missingHop, "HK"}), "HK is not in this profile");
    EXPECT_EQ(proxyChainIssueText({ProxyChainIssueKind::repeatedHop, "c"}), "The same hop is picked twice");
}

} // namespace

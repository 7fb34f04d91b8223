// Taking managed settings over and handing them back, on a real container;
// the dialog answers as each test tells it.

#include "actions_fixture.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/profiles/managed_settings.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"

#include <qcoro/qcorotimer.h>

namespace veltrin::test {
namespace {

// Answers the take-over dialog with `answer` after `delay`, and keeps what
// it was asked.
class ConfirmRecorder : public RecordingPresenter {
public:
    // The question is recorded before the wait, so a dialog still open already counts as asked.
    // The answer is read only after the wait, and a cancelled dialog is recorded just like a
    // confirmed one.
    QCoro::Task<bool> showMessage(QString body, QString title, QString confirmText, std::optional<QString>) override {
        asked.append(QStringList{title, body, confirmText});
        auto pendingSleepFor = QCoro::sleepFor(delay);
        co_await pendingSleepFor;
        co_return answer;
    }
    QList<QStringList> asked;
    bool answer = true;
    std::chrono::milliseconds delay{0};
};

// Works without starting a core: the fixture puts in its own presenter and a new container, marks
// one key as managed, and replaces re-applying a profile with a recorder. Tests then look at
// ownership, locks, the number of setting changes and the recorded profile ids.
class ManagedSettingsTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        confirm = std::make_shared<ConfirmRecorder>();
        dialogs().setPresenter(confirm);
        // Replaces the container the base fixture set up, so the global state has to be pointed at
        // the new one before any action is taken from it.
        container = std::make_unique<StateContainer>();
        globalState().setContainer(container.get());
        // The profile's configuration manages the outbound mode.
        container->controller(managedClashKeysProvider)->set(SettingKeys{{QStringLiteral("clash.mode")}});
        action = container->controller(managedSettingsActionProvider);
        // Records the profile's id instead of applying it, with -1 standing for no current
        // profile.
        action->setReapplyForTesting([this](StateContainer &, const std::optional<Profile> &profile) {
            reapplied.append(profile ? profile->id() : -1);
        });
        // The subscription lives as long as `changes`, which is why the tests and the teardown
        // clear it before the container goes.
        changes = container->listen(appSettingProvider, [this](const auto &, const auto &) { ++settingChanges; });
    }
    // The subscription and the action both belong to the container, so they are let go before the
    // base teardown runs.
    void TearDown() override {
        changes = {};
        action.reset();
        ActionsTest::TearDown();
    }

    // Sets the counter back to zero after the write, so that it covers what the test does next and
    // not its preparation.
    void setApp(const std::function<AppSettingProps(const AppSettingProps &)> &change) {
        container->controller(appSettingProvider)->update(change);
        settingChanges = 0;
    }
    AppSettingProps app() const { return container->read(appSettingProvider); }
    // A key is locked when it is managed and not among the owned settings; either change alone
    // lifts or restores the lock.
    bool locked(const char *key) const { return container->read(settingLockedProvider(QString::fromLatin1(key))); }

    std::shared_ptr<ConfirmRecorder> confirm;
    std::shared_ptr<ManagedSettingsAction> action;
    CellSubscription changes;
    int settingChanges = 0;
    QList<qint64> reapplied;
};

const QString kMode = QStringLiteral("clash.mode");

TEST_F(ManagedSettingsTest, ConfirmAsksOnlyForALockedKey) {
    // Not managed, and managed but owned: allowed at once, nothing changes.
    EXPECT_TRUE(await(action->confirmTakeOver(QStringLiteral("clash.ipv6"))));
    setApp([](const AppSettingProps &p) {
        return p.copyWith({.ownedSettings = SettingKeys{{QStringLiteral("clash.mode")}}});
    });
    EXPECT_TRUE(await(action->confirmTakeOver(kMode)));
    EXPECT_TRUE(confirm->asked.isEmpty());
    EXPECT_EQ(settingChanges, 0);

    // Locked: a cancelled dialog changes nothing; a confirmed one owns the key.
    setApp([](const AppSettingProps &p) { return p.copyWith({.ownedSettings = SettingKeys()}); });
    // Makes sure that emptying the owned settings really brought the lock back; without it the two
    // dialogs below would prove nothing.
    ASSERT_TRUE(locked("clash.mode"));
    confirm->answer = false;
    EXPECT_FALSE(await(action->confirmTakeOver(kMode)));
    EXPECT_TRUE(locked("clash.mode"));
    confirm->answer = true;
    EXPECT_TRUE(await(action->confirmTakeOver(kMode)));
    EXPECT_FALSE(locked("clash.mode"));
    EXPECT_EQ(app().ownedSettings(), SettingKeys{{kMode}});
    // One entry for the refusal and one for the confirmation; the two unlocked calls above added
    // none.
    ASSERT_EQ(confirm->asked.size(), 2);
    EXPECT_EQ(confirm->asked[0],
              (QStringList{QStringLiteral("Managed by your provider"), currentAppLocalizations().managedByProviderTip(),
                           QStringLiteral("Change")}));
}

// A switch the user flips on purpose (the TUN card's): a locked key is
// offered first, a refusal writes nothing, a free field is written at once.
TEST_F(ManagedSettingsTest, AWriteTakingOverAsksForTheFieldsLockedKeyFirst) {
    const std::shared_ptr<SettingsAction> settings = container->controller(settingsActionProvider);
    const QString patch = QStringLiteral("patchClashConfig");
    confirm->answer = false;
    // The refusal has to stop the write as well as the take-over: the mode stays rule and the key
    // stays locked.
    EXPECT_FALSE(await(settings->writeTakingOver(patch, QStringLiteral("mode"), QStringLiteral("global"))));
    EXPECT_EQ(container->read(patchClashConfigProvider).mode(), Mode::rule);
    EXPECT_TRUE(locked("clash.mode"));
    confirm->answer = true;
    EXPECT_TRUE(await(settings->writeTakingOver(patch, QStringLiteral("mode"), QStringLiteral("global"))));
    EXPECT_EQ(container->read(patchClashConfigProvider).mode(), Mode::global);
    EXPECT_EQ(app().ownedSettings(), SettingKeys{{kMode}});
    // The field is given by its path inside the configuration. Its key is not managed in this
    // fixture, so the write goes through although no further dialog appears.
    EXPECT_TRUE(await(settings->writeTakingOver(patch, QStringLiteral("tun.enable"), false)));
    EXPECT_FALSE(container->read(patchClashConfigProvider).tun().enable());
    EXPECT_EQ(confirm->asked.size(), 2) << "only the locked key asked";
}

TEST_F(ManagedSettingsTest, AConfirmationAfterTheContainerEndedChangesNothing) {
    // Keeps the dialog open for 50 ms, long enough for the container to be destroyed while the
    // question is pending.
    confirm->delay = std::chrono::milliseconds(50);
    auto asking = action->confirmTakeOver(kMode);
    // The test's own handles go first, then the container, so the waiting task resumes with
    // nothing of the test's holding the old state.
    action.reset();
    changes = {};
    container.reset();
    // The dialog answers true, so false can only come from noticing that the container has ended.
    // Writing the ownership at that point would touch destroyed state.
    EXPECT_FALSE(await(std::move(asking)));
}

TEST_F(ManagedSettingsTest, TakeOverKeepsTheOrderAndDropsTheSettingsBackup) {
    // Each entry belongs to one of the keys taken over below: `switch.minimize` to
    // `app.minimizeOnExit`, and `theme.mode` to `view.app.theme`.
    const OrderedMap<Json> backup = OrderedMap<Json>()
                                        .inserted(QStringLiteral("theme.mode"), Json("dark"))
                                        .inserted(QStringLiteral("switch.minimize"), Json(false));
    setApp([&](const AppSettingProps &p) {
        return p.copyWith(
            {.ownedSettings = SettingKeys{{QStringLiteral("app.minimizeOnExit"), kMode}}, .headerBackup = backup});
    });
    action->takeOver(QStringLiteral("app.minimizeOnExit"));
    // Taking over a key that is already owned neither adds it twice nor moves it to the end, yet
    // its backup entry is still dropped.
    EXPECT_EQ(app().ownedSettings(), (SettingKeys{{QStringLiteral("app.minimizeOnExit"), kMode}}));
    EXPECT_EQ(app().headerBackup(), backup.removed(QStringLiteral("switch.minimize")));
    // A key not owned before is added as the third, and removing its entry leaves the backup
    // empty.
    action->takeOver(QStringLiteral("view.app.theme"));
    EXPECT_EQ(app().ownedSettings().size(), 3);
    EXPECT_TRUE(app().headerBackup().keys().isEmpty());
}

TEST_F(ManagedSettingsTest, DisownRestoresTheLockWithoutChangingValues) {
    action->disown(kMode);
    // The counter would rise on a write that notified listeners, so zero shows that a needless
    // disown stays silent.
    EXPECT_EQ(settingChanges, 0) << "disowning a key not owned notifies nobody";
    action->takeOverIfLocked(kMode);
    EXPECT_FALSE(locked("clash.mode"));
    const AppSettingProps before = app();
    action->disown(kMode);
    EXPECT_TRUE(locked("clash.mode"));
    // Compares the complete settings with the earlier copy, the owned list aside, so a disown that
    // also put some value back would be caught.
    EXPECT_EQ(app(), before.copyWith({.ownedSettings = SettingKeys()}));
    action->takeOverIfLocked(QStringLiteral("clash.ipv6"));
    EXPECT_TRUE(app().ownedSettings().isEmpty()) << "a key not managed is not taken over";
    EXPECT_TRUE(reapplied.isEmpty()) << "only a release re-applies";
}

TEST_F(ManagedSettingsTest, ReleasingReappliesTheProvidersValues) {
    const OrderedMap<Json> backup = OrderedMap<Json>().inserted(QStringLiteral("switch.autorun"), Json(true));
    setApp([&](const AppSettingProps &p) {
        return p.copyWith(
            {.ownedSettings = SettingKeys{{kMode, QStringLiteral("view.app.glass")}}, .headerBackup = backup});
    });
    action->release(QStringLiteral("clash.ipv6"));
    EXPECT_EQ(reapplied, QList<qint64>{-1}) << "a key never owned still re-applies, here without a profile";
    // Only the named key leaves the list; the other owned key has to stay for the release of all
    // below.
    action->release(kMode);
    EXPECT_EQ(app().ownedSettings(), SettingKeys{{QStringLiteral("view.app.glass")}});
    action->releaseAll();
    EXPECT_TRUE(app().ownedSettings().isEmpty());
    // Unlike a take-over, a release leaves the backup as it was.
    EXPECT_EQ(app().headerBackup(), backup);
    // Three releases, three re-applies: the key never owned, the mode key, and the call that
    // releases everything left.
    EXPECT_EQ(reapplied.size(), 3);
}

TEST_F(ManagedSettingsTest, APickedModeIsTakenOverBeforeItChanges) {
    // This entry is tied to the mode key, so it shows whether picking a mode ran the take-over:
    // kept after a refusal, gone after a confirmation.
    const OrderedMap<Json> backup = OrderedMap<Json>().inserted(QStringLiteral("special.noglobal"), Json(true));
    setApp([&](const AppSettingProps &p) { return p.copyWith({.headerBackup = backup}); });
    auto setup = container->controller(setupActionProvider);
    const auto mode = [&] { return container->read(patchClashConfigProvider).mode(); };

    confirm->answer = false;
    // The task finishes normally on a refusal, so only the unchanged mode and backup show that
    // nothing was picked.
    await(setup->pickMode(Mode::global));
    EXPECT_EQ(mode(), Mode::rule) << "a refused take-over changes nothing";
    EXPECT_EQ(app().headerBackup(), backup);

    confirm->answer = true;
    await(setup->pickMode(Mode::global));
    EXPECT_EQ(mode(), Mode::global);
    EXPECT_EQ(app().ownedSettings(), SettingKeys{{kMode}});
    EXPECT_TRUE(app().headerBackup().keys().isEmpty()) << "the hold on the global mode is forgotten";

    // Without asking: taken over silently.
    action->disown(kMode);
    // The disown above locked the key again, so this pick has a lock to pass. With false the
    // dialog is skipped, yet the key must still end up owned.
    await(setup->pickMode(Mode::direct, false));
    EXPECT_EQ(mode(), Mode::direct);
    EXPECT_EQ(app().ownedSettings(), SettingKeys{{kMode}});
    // The refused and the confirmed pick each asked once; the silent one added nothing.
    EXPECT_EQ(confirm->asked.size(), 2);
}

} // namespace
} // namespace veltrin::test

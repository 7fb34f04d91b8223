// The first-frame attach over real parts: the process's SQLite store in a
// temporary home, the stand-in core as a real process, a recording desktop
// and recorded dialogs. Shows the order of the steps and the ways it stops
// (refused disclaimer, unreadable settings store).
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/state/stand_in_state_test.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/app/bootstrap.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/runtime_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

// Each test puts a fresh container under the process-wide bootstrap with build(), drives it with
// attach(), and then reads two things: the ordered strings in the shared events list and the cells
// left in the container. The recorded desktop, window and consent hooks write to that list, so its
// order is the order of the steps. Bootstrap, global state, preferences, dialogs and desktop hooks
// are shared by the whole process, which is why SetUp and TearDown reset them around each test.
// The first-start TUN test calls the bootstrap directly and builds no container.
QCoro::Task<void> noted(std::shared_ptr<QStringList> events, QString event) {
    events->append(event);
    co_return;
}

// The parameters are values because the coroutine frame then owns its copies; reference parameters
// could dangle if the task outlived the call.
QCoro::Task<bool> answered(std::shared_ptr<QStringList> events, QString event, bool answer) {
    events->append(event);
    co_return answer;
}

// Records the message dialogs and answers them.
class AnsweringPresenter : public DialogPresenter {
public:
    explicit AnsweringPresenter(std::shared_ptr<QStringList> events) : events_(std::move(events)) {}
    void showNotifier(const QString &, MessageLevel, std::optional<NotifierAction>) override {}
    QCoro::Task<void> showAlert(QString, std::optional<QString>, bool) override { co_return; }
    void showFailureList(QList<FailedItem>) override {}
    // Records the text before answering, so a message shows up in events even when the answer is
    // no. The other dialogs leave no entry.
    QCoro::Task<bool> showMessage(QString message, QString, QString, std::optional<QString>) override {
        events_->append(QStringLiteral("message: ") + message);
        co_return confirm;
    }
    // Read when a message is shown, so a test can change it after the presenter is installed. The
    // default declines.
    bool confirm = false;

private:
    std::shared_ptr<QStringList> events_;
};

class AttachTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepareStandInSuite(); }

    void SetUp() override {
        // A value inherited from the shell that runs the tests could otherwise suppress the
        // disclaimer question.
        qunsetenv("VELTRIN_ACCEPT_DISCLAIMER");
        globalState().resetForTesting();
        globalState().setPackageInfo(PackageInfo::current());
        resetPreferencesForTesting();
        // The path is given as a callable, so the store asks appPath() for it instead of holding a
        // path fixed here.
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
        presenter = std::make_shared<AnsweringPresenter>(events);
        dialogs().setPresenter(presenter);

        SystemDesktop desktop;
        desktop.updateTray = [this](StateContainer &, std::optional<Traffic>, TrayState) {
            return noted(events, QStringLiteral("tray"));
        };
        desktop.closeWindow = [this] { return noted(events, QStringLiteral("closeWindow")); };
        // Only records. Control therefore returns to the exit sequence, and the test can still
        // inspect the container afterwards.
        desktop.endProcess = [this] { events->append(QStringLiteral("endProcess")); };
        SystemAction::setDesktop(desktop);
    }

    void TearDown() override {
        // The condition is never true, so this waits the full 50 ms and gives work still queued a
        // chance to run before the parts below are taken down.
        spinUntil([] { return false; }, std::chrono::milliseconds(50));
        await(drainDatabaseWrites());
        closeCore();
        bootstrap().resetForTesting();
        settings = {};
        container.reset();
        globalState().resetForTesting();
        standIn.reset();
        dialogs().setPresenter(nullptr);
        // The desktop hooks capture this fixture, so they must not stay installed once it is
        // destroyed.
        SystemAction::setDesktop({});
        resetPreferencesForTesting();
        qunsetenv("VELTRIN_ACCEPT_DISCLAIMER");
    }

    // The container start-up would have built, with these settings.
    void build(AppSettingProps app = {}) {
        closeCore();
        bootstrap().resetForTesting();
        settings = {};
        container.reset();
        standIn = std::make_unique<StandInFacade>();
        container = standIn->makeContainer();
        // The updater ignores the present settings and returns the given ones, so no value from
        // before survives. It runs ahead of attach(), which decides by these settings.
        container->controller(appSettingProvider)->update([app](const AppSettingProps &) { return app; });
        globalState().setContainer(container.get());
        // The settings cells live while the settings record is watched.
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
        bootstrap().resetForTesting();
        // A raw pointer: the fixture keeps ownership, so the bootstrap has to be reset before the
        // container is destroyed.
        bootstrap().adoptContainerForTesting(container.get());
        BootstrapPlatform platform;
        platform.showWindow = [this] { return noted(events, QStringLiteral("show")); };
        platform.hideWindow = [this] { return noted(events, QStringLiteral("hide")); };
        platform.updateAutoLaunch = [this](bool wanted) {
            return noted(events,
                         QStringLiteral("autoLaunch ") + (wanted ? QStringLiteral("on") : QStringLiteral("off")));
        };
        // The hook captures the fixture and reads the flag when attach asks, not when the platform
        // is built. The same holds for the consent flag below.
        platform.preferencesReadable = [this] { return answered(events, QStringLiteral("preferences"), readable); };
        platform.disclaimerConsent = [this] { return answered(events, QStringLiteral("disclaimer"), consent); };
        platform.settingsFilePath = [] { return appPath().sharedPreferencesPath(); };
        bootstrap().setPlatform(platform);
    }

    void attach() {
        try {
            await(bootstrap().attach());
        } catch (const std::exception &error) {
            // The exit sequence's outcome, seen because the recorded end of
            // the process did not end it.
            events->append(QStringLiteral("exit outcome: ") + QString::fromUtf8(error.what()));
        }
        // Leaves another 20 ms for work that attach set going without awaiting it, so that the
        // tests look at a settled state.
        spinUntil([] { return false; }, std::chrono::milliseconds(20));
    }

    void closeCore() {
        if (standIn)
            standIn->close();
    }

    bool coreStarted() const { return container->read(coreStatusProvider) == CoreStatus::connected; }

    std::shared_ptr<QStringList> events = std::make_shared<QStringList>();
    std::shared_ptr<AnsweringPresenter> presenter;
    std::unique_ptr<StandInFacade> standIn;
    std::unique_ptr<StateContainer> container;
    // Declared after the container, so that member destruction, which runs in reverse order, also
    // releases the subscription first.
    CellSubscription settings;
    bool readable = true;
    bool consent = true;
    LogCapture logs;
};

TEST_F(AttachTest, RunsItsStepsInOrderOnceAndStartsTheCore) {
    build(AppSettingProps().copyWith({.autoLaunch = true}));
    attach();
    // Compares the whole list, so an extra, missing or swapped step fails. The settings ask for no
    // silent launch, hence "show", and neither closeWindow nor endProcess may appear.
    EXPECT_EQ(*events, (QStringList{"tray", "autoLaunch on", "show", "preferences", "disclaimer"}));
    EXPECT_TRUE(coreStarted());
    EXPECT_TRUE(container->read(initProvider));
    EXPECT_TRUE(bootstrap().attached());
    EXPECT_EQ(container->read(appSettingProvider).acceptedDisclaimerVersion(), 2);

    // With the list emptied, any entry after the second attach would mean that a step ran twice.
    events->clear();
    attach();
    EXPECT_TRUE(events->isEmpty());
}

TEST_F(AttachTest, TheDisclaimerVariableCountsOnlyWhenItIsExactlyOne) {
    const struct {
        const char *value;
        bool asked;
    } cases[] = {{"1", false}, {"true", true}, {"yes", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        qputenv("VELTRIN_ACCEPT_DISCLAIMER", c.value);
        // Accepted version 1 is below the 2 expected afterwards, so consent is still due. With "1"
        // it is recorded without a question; with "true" or "yes" the hook is asked, agrees, and
        // the version again becomes 2.
        build(AppSettingProps().copyWith({.silentLaunch = true, .acceptedDisclaimerVersion = 1}));
        events->clear();
        attach();
        EXPECT_EQ(events->contains("disclaimer"), c.asked);
        // A silent launch hides the window; the tray is still refreshed.
        EXPECT_TRUE(events->contains("hide"));
        EXPECT_FALSE(events->contains("show"));
        EXPECT_TRUE(events->contains("tray"));
        EXPECT_EQ(container->read(appSettingProvider).acceptedDisclaimerVersion(), 2);
        EXPECT_TRUE(coreStarted());
    }
}

TEST_F(AttachTest, ARefusedDisclaimerExitsWithoutStartingTheCore) {
    consent = false;
    build();
    attach();
    EXPECT_TRUE(events->contains("disclaimer"));
    EXPECT_TRUE(events->contains("endProcess"));
    EXPECT_FALSE(coreStarted());
    EXPECT_FALSE(container->read(initProvider));
    // The default settings begin at version 0, and a refusal must leave that number alone so that
    // the question comes back at the next start.
    EXPECT_EQ(container->read(appSettingProvider).acceptedDisclaimerVersion(), 0);
}

TEST_F(AttachTest, AnUnreadableSettingsStoreAsksFirstAndAlwaysExits) {
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        // Written anew in each round. The declining round runs first and keeps its file;
        // truncating makes the confirming round start from the same bytes.
        QFile file(appPath().sharedPreferencesPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("{ damaged");
        file.close();
        // This flag is what makes the preferences hook answer no; the damaged text mainly lets the
        // end of the round tell whether the file was touched.
        readable = false;
        presenter->confirm = confirm;
        build();
        events->clear();
        attach();
        // Guards the at() calls below: index 4 needs five entries. Tray, auto launch and show take
        // indexes 0 to 2.
        ASSERT_GE(events->size(), 5);
        EXPECT_EQ(events->at(3), "preferences");
        EXPECT_EQ(events->at(4), "message: The cache is corrupted. Clear it?");
        EXPECT_FALSE(events->contains("disclaimer"));
        EXPECT_TRUE(events->contains("endProcess"));
        EXPECT_FALSE(coreStarted());
        // Only the confirming answer deletes the file; the exit does not
        // save over the one kept.
        EXPECT_EQ(QFile::exists(appPath().sharedPreferencesPath()), !confirm);
        // Existence alone would not reveal a save during the exit, so the kept file is compared
        // byte for byte.
        if (!confirm) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), "{ damaged");
            file.close();
        }
    }
}

// A first start's settings: TUN (on by default) stays on only where the
// helper service already answers ready; the hook is not asked when TUN is
// off anyway.
TEST_F(AttachTest, AFirstStartKeepsTunOnlyWhereTheHelperIsReady) {
    // With TUN wanted, no hook or a hook answering false turns it off, and only true keeps it on.
    // With {false, true} the ready helper changes nothing and is asked zero times.
    const struct {
        bool wanted;
        std::optional<bool> helperReady; // none: no hook
        bool on;
        int asked;
    } cases[] = {
        {true, std::nullopt, false, 0}, {true, false, false, 1}, {true, true, true, 1}, {false, true, false, 0}};
    for (const auto &c : cases) {
        int asked = 0;
        // A fresh platform each round, so the case without a hook does not inherit the previous
        // one. The hook refers to this round's counter, so the call has to be awaited before the
        // round ends.
        BootstrapPlatform platform;
        if (c.helperReady)
            platform.helperReady = [&asked, ready = *c.helperReady]() -> QCoro::Task<bool> {
                ++asked;
                co_return ready;
            };
        bootstrap().setPlatform(platform);
        const Config defaults;
        const PatchClashConfig patch = defaults.patchClashConfig();
        // The nested copies change only the TUN switch; the rest of the configuration keeps its
        // defaults.
        const Config start = defaults.copyWith(
            {.patchClashConfig = patch.copyWith({.tun = patch.tun().copyWith({.enable = c.wanted})})});
        const Config settled = await(bootstrap().firstStartTun(start));
        EXPECT_EQ(settled.patchClashConfig().tun().enable(), c.on) << c.wanted << ' ' << c.helperReady.value_or(false);
        EXPECT_EQ(asked, c.asked);
    }
    // Pins the premise of the cases above: an untouched configuration has TUN on.
    EXPECT_TRUE(Config().patchClashConfig().tun().enable());
}

TEST_F(AttachTest, TheRestartCommandRestartsTheCoreAndSaysSo) {
    build();
    attach();
    // Stops here if the core is not running, since the command would then be tested as a start and
    // not as a restart.
    ASSERT_TRUE(coreStarted());
    EXPECT_TRUE(await(restartCoreByCommand(*container)));
    EXPECT_TRUE(logs.contains("Core restarted by a command", LogLevel::info));
    EXPECT_TRUE(coreStarted());
}

} // namespace
} // namespace veltrin::test

// The current profile's own core options as managed settings, against the
// stand-in core (each profile file declares the base the core reports).
#include "actions_fixture.h"
#include "tests/support/log_capture.h"
#include "veltrin/actions/profile_settings_action.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/runtime_cells.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Switches between profiles and checks which settings the profile's own file takes over. Nothing
// here calls the action directly: SetUp creates it, and from then on it reacts when the current
// profile, a profile's row or the core status changes. It asks the core for the profile's base,
// writes the options into the ordinary setting cells and lists their keys as managed. This runs
// asynchronously, so each change is followed by settleApply() before anything is read.
class ProfileSettingsActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        startCore();
        logs = std::make_unique<LogCapture>();
        auto profiles = container->controller(profilesProvider);
        for (qint64 id : {1, 2, 3})
            profiles->put(Profile::normal(QStringLiteral("p%1").arg(id)).copyWith({.id = id}));
        settle();
        // The pieces join into one line of JSON. Profile 1 declares three options, profile 2
        // declares none, and profile 3 has no file until its test writes one.
        writeBase(1, R"({"config":{"mixed-port":7999,"external-controller":"0.0.0.0:9090",)"
                     R"("authentication":["nouser","u:p:w"]},"digest":"d",)"
                     R"("present":["mixed-port","external-controller","authentication"],"global-override":true})");
        writeBase(2, R"({"config":{},"digest":"e","present":[]})");
        kept_ = container->listen(managedClashKeysProvider, [](const auto &, const auto &) {});
        // Asking for the controller creates the action, and that is enough to make it follow the
        // cells.
        container->controller(profileSettingsActionProvider);
    }
    static void writeBase(qint64 id, const QByteArray &base) {
        QDir().mkpath(appPath().profilesPath());
        QFile file(appPath().getProfilePath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The base travels in a YAML comment, so it must stay on one line: a line break would end
        // the comment and turn the rest into configuration.
        file.write("# stand-in base: " + base + "\nmixed-port: 1\n");
    }
    void makeCurrent(qint64 id) {
        container->controller(currentProfileIdProvider)->setValue(id);
        settleApply();
    }
    void settleApply() {
        drainEvents();
        // The condition is never true, so this runs the event loop for the full 150 ms. Waiting
        // for a value would not do, because some checks expect that nothing changes.
        spinUntil([] { return false; }, std::chrono::milliseconds(150));
    }
    qint64 mixedPort() const { return container->read(patchClashConfigProvider).mixedPort(); }
    QStringList managed() const { return container->read(managedClashKeysProvider).values(); }

    std::unique_ptr<LogCapture> logs;
    CellSubscription kept_;
};

TEST_F(ProfileSettingsActionTest, TheProfilesOptionsAreManagedUnlessTheUserOwnsThem) {
    makeCurrent(1);
    // The keys come in the order of the "present" list. The global override is applied too, but
    // has no key here.
    EXPECT_EQ(managed(), QStringList({QStringLiteral("clash.mixed-port"), QStringLiteral("clash.external-controller"),
                                      QStringLiteral("clash.authentication")}));
    EXPECT_EQ(mixedPort(), 7999);
    EXPECT_TRUE(container->read(globalOverrideProvider));
    // "nouser" has no colon and is passed over. "u:p:w" is split at the first colon only, so the
    // password keeps the second one.
    const AuthenticationProps auth = container->read(networkSettingProvider).authentication();
    EXPECT_TRUE(auth.enable());
    EXPECT_EQ(auth.username(), QStringLiteral("u"));
    EXPECT_EQ(auth.password(), QStringLiteral("p:w"));
    EXPECT_TRUE(logs->contains(QStringLiteral("0.0.0.0:9090 without a secret"), LogLevel::warning));

    // The user takes the port over: a renewed file leaves their port.
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.ownedSettings = OrderedSet<QString>({QStringLiteral("clash.mixed-port")})});
    });
    container->controller(patchClashConfigProvider)->update([](const PatchClashConfig &p) {
        return p.copyWith({.mixedPort = 8000});
    });
    // The new update date makes the action read the profile again. The file still says 7999, so
    // 8000 surviving shows that the owned key was left alone.
    container->controller(profilesProvider)->put(profile(1)->copyWith({.lastUpdateDate = DateTime::now()}));
    settleApply();
    EXPECT_EQ(mixedPort(), 8000);

    // Released and switched to a profile without the option: the default.
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.ownedSettings = OrderedSet<QString>()});
    });
    makeCurrent(2);
    EXPECT_TRUE(managed().isEmpty());
    // The port goes back to the default and not to the user's 8000, which was given up together
    // with the ownership.
    EXPECT_EQ(mixedPort(), 7890);
    EXPECT_FALSE(container->read(globalOverrideProvider));
    EXPECT_FALSE(container->read(networkSettingProvider).authentication().enable());

    // A script-mode profile manages nothing and changes no setting.
    makeCurrent(1);
    container->controller(profilesProvider)->put(profile(1)->copyWith({.extendType = ExtendType::script}));
    settleApply();
    EXPECT_TRUE(managed().isEmpty());
    // Switching to profile 2 reset the values, but turning to script mode only empties the managed
    // list: 7999, applied just before, stays.
    EXPECT_EQ(mixedPort(), 7999);
}

TEST_F(ProfileSettingsActionTest, AnUnreadableProfileIsReadAgainWhenTheCoreConnects) {
    makeCurrent(3); // no file yet: the core cannot read it
    EXPECT_TRUE(logs->contains(QStringLiteral("profile 3 settings not read: "), LogLevel::warning));
    EXPECT_TRUE(managed().isEmpty());
    writeBase(3, R"({"config":{"mixed-port":7001},"digest":"f","present":["mixed-port"]})");
    auto status = container->controller(coreStatusProvider);
    // Going through disconnected makes the next line a real change, whatever the status was
    // before.
    status->setValue(CoreStatus::disconnected);
    status->setValue(CoreStatus::connected);
    settleApply();
    EXPECT_EQ(mixedPort(), 7001);
    EXPECT_EQ(managed(), QStringList({QStringLiteral("clash.mixed-port")}));
}

} // namespace

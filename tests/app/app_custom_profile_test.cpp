// The custom profile editor in the running application: reached from the
// profiles page (the add menu's "Custom", a custom card's "Edit"), its
// overview named for a screen reader, drawn as its golden image and still
// at rest; left untouched, the new profile goes again; renamed and given a
// group, it stays, and leaving applies the configuration once.
#include "tests/app/real_window.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/kit/motion.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/views/profiles/profiles_page.h"

#include <QAccessible>
#include <QSignalSpy>

namespace veltrin::test::custom_profile_app {
namespace {

class AppCustomProfileTest : public RealWindowTest {
protected:
    // Deleting a profile forgets its proxy chains in the preferences.
    void beforeContainer() override {
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
    }
    void beforeLoad() override { kit::Motion::instance()->setReduced(true); }
    void SetUp() override {
        RealWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(spinUntil([&] { return shown("sidebar") != nullptr; }));
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        resetPreferencesForTesting();
        kit::Motion::instance()->setReduced(false);
    }
    // The sidebar's Profiles, then the page's model.
    views::ProfilesPage *openProfiles() {
        QQuickItem *destination = nullptr;
        if (!spinUntil([&] {
                return (destination = shownButtonNamed(shown("sidebar"), currentAppLocalizations().profiles()));
            }))
            return nullptr;
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(destination);
        if (!node || !node->actionInterface())
            return nullptr;
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        if (!spinUntil([&] { return shown("profilesPage") != nullptr; }))
            return nullptr;
        return shown("profilesPage")->property("model").value<views::ProfilesPage *>();
    }
    QList<Profile> customProfiles() const {
        QList<Profile> found;
        for (const Profile &profile : container->read(profilesProvider))
            if (profile.type() == ProfileType::custom)
                found.append(profile);
        return found;
    }
    // Back from the editor, until its page is destroyed (the popped route
    // goes by a deferred delete, which the test's spinning does not run).
    bool leave() {
        QPointer<QQuickItem> page = shown("customProfilePage");
        navigation::Navigator::of(page)->maybePop();
        return spinUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return page.isNull();
            },
            std::chrono::seconds(20));
    }
    void pause(std::chrono::milliseconds span) {
        spinUntil([] { return false; }, span);
    }
};

TEST_F(AppCustomProfileTest, ANewCustomProfileLeftUntouchedGoesAndAChangedOneIsAppliedOnceOnLeaving) {
    await(container->controller(coreActionProvider)->startCore());
    QAccessible::setActive(true);
    views::ProfilesPage *model = openProfiles();
    ASSERT_TRUE(model);

    // The add menu's "Custom": the editor over the new "Unnamed" profile.
    model->addCustom();
    ASSERT_TRUE(spinUntil([&] { return shown("customMoreRow") != nullptr; }));
    ASSERT_EQ(customProfiles().size(), 1);
    EXPECT_EQ(shown("customProfilePage")->property("title").toString(), QStringLiteral("Unnamed"));
    pause(std::chrono::milliseconds(800));
    expectReadable();
    for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
    }
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
    QQuickItem *page = shown("customProfilePage");
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    EXPECT_TRUE(
        matchesGoldenIn(testPath(ORBELITH_APP_GOLDEN),
                        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()),
                        "custom-profile-editor", 8));

    // "More" leads to the profile's further sections.
    click(shown("customMoreRow"));
    ASSERT_TRUE(spinUntil([&] { return shown("customTunRow") != nullptr; }));
    pause(std::chrono::milliseconds(500));
    expectReadable();
    navigation::Navigator::of(shown("customMorePage"))->maybePop();
    ASSERT_TRUE(spinUntil([&] { return shown("customMorePage") == nullptr && shown("customMoreRow"); }));

    // Left untouched: the profile goes again, without a question.
    ASSERT_TRUE(leave());
    ASSERT_TRUE(spinUntil([&] { return customProfiles().isEmpty() && !container->read(currentProfileIdProvider); }));

    // Renamed and given a group while open: it stays, and the
    // configuration is applied once.
    model->addCustom();
    ASSERT_TRUE(spinUntil([&] { return shown("customMoreRow") != nullptr; }));
    ASSERT_EQ(customProfiles().size(), 1);
    const Profile made = customProfiles()[0];
    container->controller(profilesActionProvider)->putProfile(made.copyWith({.label = QStringLiteral("Work")}));
    ASSERT_TRUE(spinUntil([&] { return shown("customProfilePage")->property("title") == QStringLiteral("Work"); }));
    container->controller(proxyGroupsProvider(made.id()))
        ->put(ProxyGroup({.id = 71, .name = "Proxy", .type = GroupType::Selector, .proxies = QStringList{"DIRECT"}}));
    pause(std::chrono::milliseconds(500));
    const qsizetype before = calls(QStringLiteral("setupConfig")).size();
    ASSERT_TRUE(leave());
    ASSERT_TRUE(
        spinUntil([&] { return calls(QStringLiteral("setupConfig")).size() == before + 1; }, std::chrono::seconds(20)));
    pause(std::chrono::milliseconds(1500));
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), before + 1);
    ASSERT_EQ(customProfiles().size(), 1);
    EXPECT_EQ(customProfiles()[0].label(), QStringLiteral("Work"));

    // A custom card's "Edit" opens the same editor, for a profile that is
    // not new: leaving deletes nothing.
    model->act(QStringLiteral("edit"), 0);
    ASSERT_TRUE(spinUntil([&] { return shown("customMoreRow") != nullptr; }));
    ASSERT_TRUE(leave());
    pause(std::chrono::milliseconds(500));
    EXPECT_EQ(customProfiles().size(), 1);

    // Given a rule but still "Unnamed": leaving offers the name first, and
    // the profile stays with the one given.
    model->addCustom();
    ASSERT_TRUE(spinUntil([&] { return shown("customMoreRow") != nullptr && customProfiles().size() == 2; }));
    const qint64 second = customProfiles()[1].id();
    container->controller(profileRulesProvider(second))->put(Rule::parse(u"DOMAIN,example.com,DIRECT", 81));
    pause(std::chrono::milliseconds(500));
    QPointer<QQuickItem> page2 = shown("customProfilePage");
    navigation::Navigator::of(page2)->maybePop();
    QQuickItem *field = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (field = shown("inputField")) != nullptr; }));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Unnamed"));
    pause(std::chrono::milliseconds(500));
    field->setProperty("text", QStringLiteral("Lab"));
    click(shown("dialogSubmit"));
    ASSERT_TRUE(spinUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page2.isNull();
    }));
    ASSERT_TRUE(spinUntil([&] { return customProfiles().size() == 2 && customProfiles()[1].label() == "Lab"; }));
    // Not the current profile: its change leaves what the core runs
    // current, so nothing is applied; the apply is over before the window
    // goes.
    pause(std::chrono::milliseconds(1500));
    EXPECT_EQ(calls(QStringLiteral("setupConfig")).size(), before + 1);
    QAccessible::setActive(false);
}

} // namespace
} // namespace veltrin::test::custom_profile_app

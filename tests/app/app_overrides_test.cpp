// The current profile's NTP and sniffer overrides in the running
// application, reached through the settings hub: the empty state's button
// opens the add sheet, a chosen key becomes a row that writes the
// profile's overrides, its remove button switches it off again; the page
// names every control, matches its golden image and draws nothing at rest.
#include "tests/support/state/recording_presenter.h"
#include "tests/support/state/stand_in_state_test.h"
#include "tests/support/test_paths.h"
#include "tests/support/view/accessibility.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/app/application.h"
#include "veltrin/app/main_window.h"
#include "veltrin/app/view_shell.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test::overrides_app {

QCoro::Task<void> attachNone() { co_return; }

QQuickItem *shownNamed(QQuickItem *under, const QString &name, const QString &title = {}) {
    for (QQuickItem *child : under ? under->childItems() : QList<QQuickItem *>()) {
        if (!child->isVisible())
            continue;
        if (child->objectName() == name && (title.isEmpty() || child->property("title").toString() == title))
            return child;
        if (QQuickItem *found = shownNamed(child, name, title))
            return found;
    }
    return nullptr;
}

constexpr qint64 kProfile = 7;

class AppOverridesTest : public StandInStateTest<RecordingPresenter> {
protected:
    void SetUp() override {
        StandInStateTest::SetUp();
        // Pages land at once: the golden image never meets a transition's
        // last fraction.
        kit::Motion::instance()->setReduced(true);
        qmlWarnings = std::make_unique<QmlWarnings>();
        makeContainer();
        container->controller(profilesProvider)
            ->put(Profile::normal(QStringLiteral("Work")).copyWith({.id = kProfile, .type = ProfileType::custom}));
        container->controller(currentProfileIdProvider)->setValue(kProfile);
        frame = std::make_unique<MainWindowFrame>();
        frame->load(*container, QUrl::fromLocalFile(testPath(ORBELITH_MAIN_QML)));
        shell = std::make_unique<ViewShell>(*container, frame->window());
        root = std::make_unique<Application>(
            *container, Application::Options{.attach = attachNone, .window = frame->window(), .buildManagers = false});
        root->start();
        window()->resize(1300, 850);
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
    }
    void TearDown() override {
        root.reset();
        shell.reset();
        frame.reset();
        EXPECT_EQ(qmlWarnings->take(), QStringList()) << "the main window logged QML warnings";
        qmlWarnings.reset();
        kit::Motion::instance()->setReduced(false);
        StandInStateTest::TearDown();
    }
    QQuickWindow *window() const { return frame->window(); }
    QQuickItem *shown(const char *name, const QString &title = {}) const {
        return shownNamed(window()->contentItem(), QString::fromLatin1(name), title);
    }
    void click(QQuickItem *item) {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    void pause(std::chrono::milliseconds span) {
        spinUntil([] { return false; }, span);
    }
    ProfileOverrides overrides() const {
        for (const Profile &profile : container->read(profilesProvider))
            if (profile.id() == kProfile)
                return profile.overrides();
        return {};
    }
    int framesWithin(std::chrono::milliseconds span) {
        int frames = 0;
        const QMetaObject::Connection counting =
            QObject::connect(window(), &QQuickWindow::frameSwapped, window(), [&frames] { ++frames; });
        QTest::qWait(int(span.count()));
        QObject::disconnect(counting);
        return frames;
    }
    // The settings hub, then the row of that title.
    void openFromHub(const QString &row) {
        container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
        ASSERT_TRUE(spinUntil([&] { return shown("formRow", row) != nullptr; }));
        pause(std::chrono::milliseconds(300));
        click(shown("formRow", row));
        ASSERT_TRUE(spinUntil([&] { return shown("overridePage") != nullptr; }));
    }

    std::unique_ptr<QmlWarnings> qmlWarnings;
    std::unique_ptr<MainWindowFrame> frame;
    std::unique_ptr<ViewShell> shell;
    std::unique_ptr<Application> root;
};

TEST_F(AppOverridesTest, TheNtpOverrideAddsAKeyFromItsSheetAndRemovesIt) {
    openFromHub(QStringLiteral("NTP"));
    ASSERT_TRUE(spinUntil([&] { return shown("emptyAddEntry") != nullptr; }));
    pause(std::chrono::milliseconds(500));
    click(shown("emptyAddEntry"));
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") != nullptr; }));
    pause(std::chrono::milliseconds(600));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Write to system")));
    ASSERT_TRUE(spinUntil([&] { return overrides().ntpOverrideKeys().contains(NtpOverrideKey::writeToSystem); }));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Status")));
    ASSERT_TRUE(spinUntil([&] { return overrides().ntpOverrideKeys().size() == 2; }));
    // The sheet stays while keys are left; back to the page.
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shown("overrideAddSheet") == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("Write to system")) != nullptr; }));
    EXPECT_EQ(overrides().ntpOverrideKeys(), NtpOverrideKeys({NtpOverrideKey::writeToSystem, NtpOverrideKey::enable}));

    // The switch writes the value; the remove button switches the key off.
    click(shown("formRow", QStringLiteral("Status")));
    ASSERT_TRUE(spinUntil([&] { return overrides().ntp().enable(); }));
    pause(std::chrono::milliseconds(800));
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
    // Once the last motion has ended, nothing is drawn.
    for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
    }
    EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
    QQuickItem *page = shown("overridePage");
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    EXPECT_TRUE(matchesGoldenIn(
        testPath(ORBELITH_APP_GOLDEN),
        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), "ntp-override", 8));

    QQuickItem *row = shown("formRow", QStringLiteral("Status"));
    click(shownNamed(row->parentItem()->parentItem(), QStringLiteral("removeButton")));
    ASSERT_TRUE(spinUntil([&] { return !overrides().ntpOverrideKeys().contains(NtpOverrideKey::enable); }));
    EXPECT_FALSE(overrides().ntp().enable());
}

TEST_F(AppOverridesTest, TheSnifferOverrideOpensAProtocolPage) {
    container->controller(profilesProvider)->updateProfile(kProfile, [](const Profile &profile) {
        return profile.copyWith({.overrides = profile.overrides().copyWith(
                                     {.snifferOverrideKeys = SnifferOverrideKeys({SnifferOverrideKey::sniffTls})})});
    });
    openFromHub(QStringLiteral("Sniffer"));
    ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("TLS")) != nullptr; }));
    EXPECT_EQ(shown("formRow", QStringLiteral("TLS"))->property("subtitle").toString(), QStringLiteral("Default"));
    pause(std::chrono::milliseconds(500));
    click(shown("formRow", QStringLiteral("TLS")));
    ASSERT_TRUE(spinUntil([&] { return shown("sniffProtocolPage") && shown("formRow", QStringLiteral("Ports")); }));
    pause(std::chrono::milliseconds(800));
    EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
    EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
}

} // namespace veltrin::test::overrides_app

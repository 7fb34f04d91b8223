// The quick edit of an override section in the running application: the
// NTP page's action opens the editor page with the section's YAML; a
// pasted edit is applied on leaving, and a YAML bomb is refused with the
// reader's message and the question whether to discard, declining keeps
// the editor and writes nothing.
#include "tests/app/real_window.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QClipboard>
#include <QGuiApplication>

namespace veltrin::test::quick_edit_app {

constexpr qint64 kProfile = 7;

class AppQuickEditTest : public RealWindowTest {
protected:
    void beforeLoad() override {
        kit::Motion::instance()->setReduced(true);
        const ProfileOverrides ntpPort = ProfileOverrides().copyWith(
            {.ntp = Ntp().copyWith({.port = 4123}), .ntpOverrideKeys = NtpOverrideKeys({NtpOverrideKey::port})});
        container->controller(profilesProvider)
            ->put(Profile::normal(QStringLiteral("Work"))
                      .copyWith({.id = kProfile, .type = ProfileType::custom, .overrides = ntpPort}));
        container->controller(currentProfileIdProvider)->setValue(kProfile);
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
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
    // The editor's whole text replaced by `text`, as a paste.
    void paste(const QString &text) {
        QQuickItem *field = codeFieldIn(shown("editor"));
        ASSERT_NE(field, nullptr);
        QGuiApplication::clipboard()->setText(text);
        QMetaObject::invokeMethod(field, "selectAll");
        QMetaObject::invokeMethod(field, "paste");
        pause(std::chrono::milliseconds(300));
    }
    static QQuickItem *codeFieldIn(QQuickItem *at) {
        if (!at || at->inherits("quillet::CodeFieldItem"))
            return at;
        for (QQuickItem *child : at->childItems())
            if (QQuickItem *found = codeFieldIn(child))
                return found;
        return nullptr;
    }
    void openQuickEdit() {
        container->controller(currentPageLabelProvider)->setValue(PageLabel::tools);
        ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("NTP")) != nullptr; }));
        pause(std::chrono::milliseconds(300));
        click(shown("formRow", QStringLiteral("NTP")));
        ASSERT_TRUE(spinUntil([&] { return shown("formRow", QStringLiteral("Port")) != nullptr; }));
        pause(std::chrono::milliseconds(500));
        click(shownButtonNamed(window()->contentItem(), QStringLiteral("Quick edit")));
        ASSERT_TRUE(spinUntil([&] { return shown("editor") != nullptr; }));
        pause(std::chrono::milliseconds(600));
    }
};

TEST_F(AppQuickEditTest, AQuickEditIsAppliedOnLeavingAndABombIsRefused) {
    openQuickEdit();
    // (The editor page is titled with the section.)
    EXPECT_EQ(shown("titleField")->property("text").toString(), QStringLiteral("NTP"));

    QString bomb = QStringLiteral("a: &a [x, x, x, x, x, x, x, x, x, x]\n");
    for (char level = 'b'; level <= 'i'; ++level)
        bomb += QString::fromLatin1("%1: &%1 [*%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2]\n")
                    .arg(QChar(level), QChar(level - 1));
    paste(bomb);
    click(shown("backButton"));
    ASSERT_TRUE(spinUntil([&] { return shown("message") != nullptr; }));
    EXPECT_EQ(shown("message")->property("text").toString(),
              QStringLiteral("The YAML expands past what can be read\n\nDiscard the changes?"));
    pause(std::chrono::milliseconds(400));
    click(shown("cancel"));
    ASSERT_TRUE(spinUntil([&] { return shown("message") == nullptr; }));
    pause(std::chrono::milliseconds(400));
    EXPECT_NE(shown("editor"), nullptr);
    EXPECT_EQ(overrides().ntpOverrideKeys(), NtpOverrideKeys({NtpOverrideKey::port}));
    EXPECT_EQ(overrides().ntp().port(), 4123);

    // A readable edit: the port's line changed, a line for a key that was off.
    paste(QStringLiteral("enable: true\nport: 5123\n"));
    click(shown("backButton"));
    ASSERT_TRUE(spinUntil([&] { return shown("editor") == nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return overrides().ntp().port() == 5123; }));
    EXPECT_EQ(overrides().ntpOverrideKeys(), NtpOverrideKeys({NtpOverrideKey::enable, NtpOverrideKey::port}));
    EXPECT_TRUE(overrides().ntp().enable());
}

} // namespace veltrin::test::quick_edit_app

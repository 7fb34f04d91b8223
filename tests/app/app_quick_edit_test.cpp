// The quick edit of an override section in the running application: the
// NTP page's action opens the editor page with the section's YAML; a
// pasted edit is applied on leaving, and a YAML bomb is refused with the
// reader's message and the question whether to discard, declining keeps
// the editor and writes nothing.
#include "tests/app/settings_app_fixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace veltrin::test::quick_edit_app {

class AppQuickEditTest : public SettingsAppTest {
protected:
    void beforeLoad() override {
        SettingsAppTest::beforeLoad();
        putCurrentProfile(ProfileOverrides().copyWith(
            {.ntp = Ntp().copyWith({.port = 4123}), .ntpOverrideKeys = NtpOverrideKeys({NtpOverrideKey::port})}));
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
        openFromHub(QStringLiteral("NTP"), "overridePage");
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

// The profiles screens in the main window as the program shows it (a
// QApplication on the display, the product's own QML, the application root
// and the view shell over the stand-in core): the profiles page reached
// through the sidebar, and from a card's menu the Extend page, the runtime
// configuration's preview and the edit page's file editor; each shown
// with its controls named and nothing hidden exposed.
#include "tests/app/real_window.h"
#include "tests/support/view/accessibility.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/actions/system_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/editor/editor_state.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/views/profiles/profiles_page.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test::app_profiles {
namespace {

class AppProfilesTest : public RealWindowTest {
protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(spinUntil([&] { return shown("sidebar") != nullptr; }));
    }
};

// The sidebar's Profiles, then a file profile's menu entries: Extend (its
// mode rows), Runtime config (the built text, read-only) and Edit with its
// file row opening the file in the editor page.
TEST_F(AppProfilesTest, TheProfileMenusPagesAreReachedFromTheProfilesPage) {
    await(container->controller(coreActionProvider)->startCore());
    const Profile local = Profile::normal(QStringLiteral("local"));
    {
        QFile file(appPath().getProfilePath(local.id()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly));
        file.write("proxies:\n  - {name: Tokyo, type: ss, server: 192.0.2.1, port: 8388, cipher: aes-128-gcm, "
                   "password: pw}\n");
    }
    container->controller(profilesActionProvider)->putProfile(local);
    QAccessible::setActive(true);
    QQuickItem *destination = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        return (destination = shownButtonNamed(shown("sidebar"), currentAppLocalizations().profiles())) != nullptr;
    }));
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(destination);
    ASSERT_TRUE(node && node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(spinUntil([&] { return shown("profileCard") != nullptr; }));
    auto *model = shown("profilesPage")->property("model").value<views::ProfilesPage *>();
    ASSERT_TRUE(model);
    const auto back = [&](const char *page) {
        navigation::Navigator::of(shown(QString::fromLatin1(page)))->maybePop();
        // (A loaded machine's time: the page's way out is an animation.)
        return spinUntil([&] { return shown(QString::fromLatin1(page)) == nullptr; }, std::chrono::seconds(20));
    };

    model->act(QStringLiteral("extend"), 0);
    // (A loaded machine's time: the page comes in and reads the profile.)
    ASSERT_TRUE(spinUntil([&] { return shown("mode_standard") && shown("mode_script"); }, std::chrono::seconds(20)));
    settle();
    expectReadable();
    ASSERT_TRUE(back("extendPage"));

    model->act(QStringLiteral("preview"), 0);
    editor::EditorState *state = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            QQuickItem *page = shown("profilePreviewPage");
            state = page ? qvariant_cast<editor::EditorState *>(page->property("model")) : nullptr;
            return state && state->hasDocument();
        },
        std::chrono::seconds(20)));
    EXPECT_TRUE(state->controller()->text().contains(QStringLiteral("Tokyo")));
    EXPECT_TRUE(state->readOnly());
    settle();
    expectReadable();
    ASSERT_TRUE(back("profilePreviewPage"));

    model->act(QStringLiteral("edit"), 0);
    ASSERT_TRUE(spinUntil([&] { return shown("profileFileRow") != nullptr; }));
    settle();
    expectReadable();
    QQuickItem *row = shown("profileFileRow");
    QTest::mouseClick(frame->window(), Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    ASSERT_TRUE(spinUntil([&] { return shown("profileFileEditor") != nullptr; }));
    QAccessible::setActive(false);
}

} // namespace
} // namespace veltrin::test::app_profiles

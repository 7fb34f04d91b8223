// The profile screens that open the editor page or a dialog, in a window
// over the stand-in core as a real process and a loopback subscription
// server: a card's "Runtime config" shows the configuration a profile
// builds to, read-only (a failed build: its error and an empty page); the
// edit page's file row edits the file in the editor and uploads one, kept
// until Save writes it checked by the core, and back asks while it is
// kept; a custom profile's Rename.
#include "tests/profile_views/profiles_fixture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/editor/editor_state.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>

using namespace veltrin;
using test::ProfilesPageTest;

namespace {

// The editor page's state on the page named `name`, once its document is
// shown.
editor::EditorState *openedEditor(test::ViewHarness &harness, const std::function<QQuickItem *()> &page) {
    editor::EditorState *state = nullptr;
    harness.waitFor(
        [&] {
            QQuickItem *at = page();
            state = at ? qvariant_cast<editor::EditorState *>(at->property("model")) : nullptr;
            return state && state->hasDocument();
        },
        15000);
    return state && state->hasDocument() ? state : nullptr;
}

} // namespace

// "Runtime config" of a card that is not the current one: the built text
// with the profile's proxies and the settings' port, on a read-only page
// titled with the profile's label; the current profile stays. A profile
// whose file does not read shows the error and an empty page.
TEST_F(ProfilesPageTest, TheRuntimeConfigShowsWhatAProfileBuildsToReadOnly) {
    add("/a");
    server.route("/c", [](const test::TestRequest &) {
        return test::TestReply::text(200,
                                     "proxies:\n  - {name: Osaka, type: ss, server: 192.0.2.2, port: 8388, "
                                     "cipher: aes-128-gcm, password: pw}\nrules:\n  - MATCH,DIRECT\n",
                                     {{"profile-title", "Osaka"}});
    });
    const qint64 other = add("/c");
    const std::optional<qint64> current = container->read(currentProfileIdProvider);
    ASSERT_NE(current, std::optional<qint64>(other));
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 2; }));
    QStringList more;
    for (const QVariant &entry : model->menuAt(1))
        if (entry.toMap().value(QStringLiteral("id")) == QStringLiteral("more"))
            for (const QVariant &child : entry.toMap().value(QStringLiteral("children")).toList())
                more.append(child.toMap().value(QStringLiteral("label")).toString());
    EXPECT_EQ(more, (QStringList{QStringLiteral("Runtime config"), QStringLiteral("Copy link"),
                                 QStringLiteral("QR code"), QStringLiteral("Export file")}));

    model->act(QStringLiteral("preview"), 1);
    editor::EditorState *state = openedEditor(*harness, [&] { return item(QStringLiteral("profilePreviewPage")); });
    ASSERT_TRUE(state) << presenter->notices.join(u'\n').toStdString();
    const QString text = state->controller()->text();
    ASSERT_FALSE(text.isEmpty()) << presenter->notices.join(u'\n').toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Osaka"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Tokyo"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("mixed-port: 7890"))) << text.toStdString();
    EXPECT_TRUE(state->readOnly());
    EXPECT_EQ(item(QStringLiteral("profilePreviewPage"))->property("title").toString(), QStringLiteral("Osaka"));
    EXPECT_EQ(container->read(currentProfileIdProvider), current);
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()).join(u'\n'), QString());
    ASSERT_TRUE(navigation::Navigator::of(item(QStringLiteral("profilePreviewPage")))->pop());
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("profilePreviewPage")) == nullptr; }));

    QFile file(appPath().getProfilePath(other));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("proxies: [\n");
    file.close();
    presenter->notices.clear();
    model->act(QStringLiteral("preview"), 1);
    state = openedEditor(*harness, [&] { return item(QStringLiteral("profilePreviewPage")); });
    ASSERT_TRUE(state);
    EXPECT_EQ(state->controller()->text(), QString());
    EXPECT_EQ(presenter->notices.size(), 1);
    EXPECT_TRUE(item(QStringLiteral("profilePreviewPage"))) << "the page stays";
}

// The edit page's file row shows the file's size; a tap opens the file in
// the editor, whose save has the core check the text: a text the core
// refuses shows its error and the editor stays, an accepted one closes it
// and is kept by the page. Save asks whether to turn automatic update off
// (the answer kept on), writes the file once the core checked it and
// stores the profile without downloading it.
TEST_F(ProfilesPageTest, AFileEditedInTheEditorIsWrittenWhenTheEditPageSaves) {
    add("/a");
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 1; }));
    model->act(QStringLiteral("edit"), 0);
    QQuickItem *row = nullptr;
    ASSERT_TRUE(harness->waitFor([&] { return (row = item(QStringLiteral("profileFileRow"))) != nullptr; }));
    auto *editor = item(QStringLiteral("profileEditPage"))->property("editor").value<views::ProfileEditor *>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->fileSize(), traffic(double(test::kProfileConfig.size())).show());
    EXPECT_FALSE(editor->fileModified().isNull());
    settle();
    click(row);
    editor::EditorState *state = openedEditor(*harness, [&] { return item(QStringLiteral("profileFileEditor")); });
    ASSERT_TRUE(state);
    EXPECT_EQ(state->controller()->text(), QString::fromUtf8(test::kProfileConfig.toByteArray()));
    EXPECT_FALSE(state->readOnly());

    state->controller()->typeText(QStringLiteral("oops\n"));
    state->save();
    ASSERT_TRUE(harness->waitFor([&] { return presenter->alerts.size() == 1; }));
    EXPECT_TRUE(presenter->alerts.first().contains(QStringLiteral("yaml: line 1")))
        << presenter->alerts.first().toStdString();
    settle();
    EXPECT_TRUE(item(QStringLiteral("profileFileEditor"))) << "a refused text keeps the editor";
    EXPECT_FALSE(editor->hasPendingFile());
    state->undoController().undo();
    state->controller()->typeText(QStringLiteral("# edited\n"));
    state->save();
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("profileFileEditor")) == nullptr; }));
    EXPECT_TRUE(editor->hasPendingFile());
    const QByteArray edited = "# edited\n" + test::kProfileConfig.toByteArray();
    EXPECT_EQ(editor->fileSize(), traffic(double(edited.size())).show());

    const int downloads = served["/a"];
    ASSERT_TRUE(editor->save());
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("profileEditPage")) == nullptr; }))
        << presenter->notices.join(u'\n').toStdString();
    ASSERT_EQ(presenter->messages.size(), 1);
    EXPECT_EQ(presenter->messages.first().message,
              QStringLiteral("The profile has been modified. Turn off auto update?"));
    QFile file(appPath().getProfilePath(container->read(profilesProvider).first().id()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), edited);
    EXPECT_TRUE(container->read(profilesProvider).first().autoUpdate());
    settle(600);
    EXPECT_EQ(served["/a"], downloads);
}

// An uploaded file is kept until Save: back asks "The file has been
// modified. Save the changes?" and Cancel leaves with the file unchanged.
// A file profile whose age secret key changed is stored with the key
// (trimmed), nothing downloaded.
TEST_F(ProfilesPageTest, BackWithAnUploadAsksAndAFileProfilesNewKeyIsStored) {
    const QString picked = appPath().tempPath() + QStringLiteral("/picked.yaml");
    {
        QFile file(picked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("mode: global\n");
    }
    PickerDialogs dialogs;
    dialogs.openFile = [picked](QString) { return test::pickedPath(picked); };
    dialogs.saveFile = [](QByteArray, QString, QString) { return test::pickedPath({}); };
    dialogs.pickImage = [] { return test::pickedPath({}); };
    dialogs.qrCodesIn = [](QString) { return test::noCodes(); };
    picker().setDialogs(dialogs);
    Profile local = Profile::normal(QStringLiteral("local"));
    container->controller(profilesActionProvider)->putProfile(local);
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 1; }));
    const auto openEdit = [&]() -> views::ProfileEditor * {
        model->act(QStringLiteral("edit"), 0);
        QQuickItem *edit = nullptr;
        harness->waitFor([&] { return (edit = item(QStringLiteral("profileEditPage"))) != nullptr; });
        auto *editor = edit ? edit->property("editor").value<views::ProfileEditor *>() : nullptr;
        return editor && harness->waitFor([&] { return editor->fileKnown(); }) ? editor : nullptr;
    };
    views::ProfileEditor *editor = openEdit();
    ASSERT_TRUE(editor);
    editor->upload();
    ASSERT_TRUE(harness->waitFor([&] { return editor->hasPendingFile(); }))
        << presenter->notices.join(u'\n').toStdString() << logs->lines().join(u'\n').toStdString();
    EXPECT_EQ(editor->fileSize(), traffic(13).show());
    auto *nav = navigation::Navigator::of(item(QStringLiteral("profileEditPage")));
    ASSERT_TRUE(nav);
    nav->maybePop();
    ASSERT_TRUE(harness->waitFor([&] { return presenter->messages.size() == 1; }));
    EXPECT_EQ(presenter->messages.first().message, QStringLiteral("The file has been modified. Save the changes?"));
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("profileEditPage")) == nullptr; }));
    QFile file(appPath().getProfilePath(local.id()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray());

    editor = openEdit();
    ASSERT_TRUE(editor);
    editor->form()->writeKey(QStringLiteral("ageSecretKey"), QStringLiteral("  AGE-SECRET-KEY-1  "));
    ASSERT_TRUE(editor->save());
    ASSERT_TRUE(harness->waitFor([&] {
        return container->read(profilesProvider).first().ageSecretKey() == QStringLiteral("AGE-SECRET-KEY-1");
    }));
}

// A custom profile's Rename opens the dialog with its label; the name rule
// refuses an empty name and takes spaces; a new name is stored, the same
// one stores nothing.
TEST_F(ProfilesPageTest, RenameStoresANewNameThatPassesTheNameRule) {
    container->controller(profilesActionProvider)->putProfile(Profile::custom(QStringLiteral("Home")));
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 1; }));
    EXPECT_EQ(model->nameProblem(QString()), QStringLiteral("Please enter the profile name"));
    EXPECT_EQ(model->nameProblem(QStringLiteral("  ")), QString());
    model->act(QStringLiteral("rename"), 0);
    QQuickItem *field = nullptr;
    ASSERT_TRUE(harness->waitFor([&] { return (field = item(QStringLiteral("inputField"))) != nullptr; }));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("Home"));
    settle();
    field->setProperty("text", QStringLiteral("Lab"));
    click(item(QStringLiteral("dialogSubmit")));
    ASSERT_TRUE(harness->waitFor([&] { return model->labelAt(0) == QStringLiteral("Lab"); }));
}

// "Custom" in the add menu (its own section) stores an "Unnamed" custom
// profile, current since none was, and opens the custom profile editor
// (no file row).
TEST_F(ProfilesPageTest, TheAddMenusCustomEntryStoresAnUnnamedCustomProfile) {
    open();
    click(item(QStringLiteral("addProfileButton")));
    QQuickItem *entry = nullptr;
    ASSERT_TRUE(harness->waitFor(
        [&] { return (entry = named(harness->window()->contentItem(), QStringLiteral("Custom"))) != nullptr; }));
    // Pressed as a screen reader presses it: a pointer on a loaded machine
    // may meet the menu while it still unfolds.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(entry);
    ASSERT_TRUE(node && node->actionInterface());
    node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("customProfilePage")) != nullptr; }));
    const QList<Profile> stored = container->read(profilesProvider);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().type(), ProfileType::custom);
    EXPECT_EQ(stored.first().label(), QStringLiteral("Unnamed"));
    EXPECT_EQ(container->read(currentProfileIdProvider), std::optional<qint64>(stored.first().id()));
    settle();
    EXPECT_FALSE(item(QStringLiteral("profileFileRow")));
}

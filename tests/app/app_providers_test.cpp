// The rule providers and scripts screens in the running application,
// reached through the settings hub: providers imported from URLs (a batch
// named after the URLs' files), written from scratch in the editor page,
// synced and deleted through the providers action; scripts started from
// the template and imported over HTTP (anything but http and https
// refused in the dialog), deleted with their files; the Extend page's
// link to the scripts. Each page names its controls, matches its golden
// image and draws nothing at rest.
#include "tests/app/real_window.h"
#include "tests/support/http/http_test_server.h"
#include "veltrin/actions/core_action.h"
#include "veltrin/actions/profiles_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/editor/editor_state.h"
#include "veltrin/kit/motion.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/views/profiles/profiles_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltrin::test::providers_app {

// Drives the two settings pages by real clicks and key presses on the window, then checks the
// results in the state container, on disk and in the rows shown. The fixture holds the shared
// steps: open a page from the hub, choose an entry from an add menu or a row's menu, wait for an
// editor's document, and compare a page at rest with its golden image. The presenter stands in for
// prompts and confirmations, so a test sets its answer before the step that asks. Within a test
// the steps build on each other, since later counts and labels include the items added earlier.
class AppProvidersTest : public RealWindowTest {
protected:
    void beforeLoad() override { kit::Motion::instance()->setReduced(true); }
    // The reduced motion flag lives on a shared instance and would carry over into later tests in
    // the same process, so it is put back here, after the base class has finished its own
    // teardown.
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    // As in the other void helpers, a failed ASSERT returns from the helper only, and the calling
    // test runs on to its own next check.
    void openFromHub(const QString &row, const char *page) {
        openHubRow(row);
        ASSERT_TRUE(spinUntil([&] { return shown(QString::fromLatin1(page)) != nullptr; }));
        settle(300);
    }
    // The add button's menu, then its entry.
    void addBy(const char *button, const QString &entry) {
        click(shown(QString::fromLatin1(button)));
        QQuickItem *item = nullptr;
        // The entry is searched for from the window's content item, not from the button, so the
        // lookup does not depend on where the menu is placed in the item tree.
        ASSERT_TRUE(spinUntil([&] { return (item = shownButtonNamed(window()->contentItem(), entry)) != nullptr; }));
        settle(300);
        click(item);
    }
    // A row's context menu (a secondary click), then its entry.
    void fromMenu(const char *rowName, const QString &title, const QString &entry) {
        QQuickItem *row = shown(QString::fromLatin1(rowName), title);
        ASSERT_TRUE(row);
        // QTest wants window coordinates, so the row's centre is mapped to the scene before the
        // click.
        QTest::mouseClick(window(), Qt::RightButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QQuickItem *item = nullptr;
        ASSERT_TRUE(spinUntil([&] { return (item = shownButtonNamed(window()->contentItem(), entry)) != nullptr; }));
        settle(300);
        click(item);
    }
    // Waits until the page is shown, has a model and that model has its document, so callers can
    // read or insert text at once. On a timeout it returns what the last poll found: null without
    // a page or model, but possibly a state that has no document yet.
    editor::EditorState *editorOf(const char *page) {
        editor::EditorState *state = nullptr;
        spinUntil(
            [&] {
                QQuickItem *item = shown(QString::fromLatin1(page));
                state = item ? qvariant_cast<editor::EditorState *>(item->property("model")) : nullptr;
                return state && state->hasDocument();
            },
            std::chrono::seconds(20));
        return state;
    }
    // Sends the keys to the window, not to a given item, so the field must have been clicked
    // first. A newline goes out as the Return key, and the other characters must be Latin-1,
    // because toLatin1 turns anything else into a zero.
    void type(const QString &text) {
        for (const QChar c : text)
            if (c == u'\n')
                QTest::keyClick(window(), Qt::Key_Return);
            else
                QTest::keyClick(window(), c.toLatin1());
    }
    QStringList providerLabels() const {
        QStringList labels;
        for (const ClashProvider &provider : container->controller(clashProvidersProvider)->list())
            labels.append(provider.label());
        return labels;
    }
    QList<Script> scripts() const { return container->controller(scriptsProvider)->list(); }
    // At rest: named controls, nothing hidden exposed, no frame, the golden.
    void expectAtRest(const char *page, const char *golden) {
        settle(800);
        expectReadable();
        // Up to eight windows of 1.5 seconds, about 12 seconds in all, let late drawing die down;
        // the loop ends at the first window without a frame and asserts nothing itself. The check
        // after it then demands two full seconds with no frame.
        for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
        }
        EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
        QQuickItem *item = shown(QString::fromLatin1(page));
        const qreal ratio = window()->effectiveDevicePixelRatio();
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // The grabbed image is in device pixels while the item's rectangle is in logical ones, so
        // both corner and size are scaled. At a ratio of 2, an item at (200, 0) of 600 by 400 is
        // cut out at (400, 0) as 1200 by 800.
        EXPECT_TRUE(matchesGoldenIn(
            testPath(ORBELITH_APP_GOLDEN),
            window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), golden, 8));
    }
};

TEST_F(AppProvidersTest, RuleProvidersAreImportedEditedSyncedAndDeletedFromTheHub) {
    await(container->controller(coreActionProvider)->startCore());
    openFromHub(QStringLiteral("Rule providers"), "clashProvidersPage");
    ASSERT_TRUE(spinUntil([&] { return shown("addProviderButton") != nullptr; }));

    // A batch of three URLs of the same file name.
    addBy("addProviderButton", QStringLiteral("Import from URL"));
    ASSERT_TRUE(spinUntil([&] { return shown("namedUrlForm") != nullptr; }));
    settle(300);
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Batch import")));
    ASSERT_TRUE(spinUntil([&] { return shown("batchBox") != nullptr; }));
    click(shown("batchBox"));
    type(QStringLiteral("https://a.example/rules.yaml\nhttps://b.example/x/rules.yaml\nhttp://c.example/rules.yaml"));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Submit")));
    ASSERT_TRUE(spinUntil([&] { return providerLabels().size() == 3; }, std::chrono::seconds(20)));
    // Each label is the file name without its extension, and a name already taken gets a counter:
    // the second rules.yaml becomes rules(1), the third rules(2). The comparison also fixes the
    // order, which follows the typed lines.
    EXPECT_EQ(providerLabels(), QStringList({"rules", "rules(1)", "rules(2)"}));
    ASSERT_TRUE(spinUntil([&] { return shown("providerRow", QStringLiteral("rules(2)")) != nullptr; }));
    EXPECT_EQ(shown("providerRow", QStringLiteral("rules"))->property("subtitle").toString(), QStringLiteral("Remote"));

    // Written from scratch: no title, so the name is asked for.
    presenter->inputAnswer = QStringLiteral(" lan ");
    addBy("addProviderButton", QStringLiteral("Start from scratch"));
    editor::EditorState *state = editorOf("providerEditor");
    ASSERT_TRUE(state);
    state->controller()->insertAtCurrentCursor(QStringLiteral("ads.example\ntrack.example\n"));
    state->save();
    ASSERT_TRUE(spinUntil([&] { return shown("providerEditor") == nullptr; }, std::chrono::seconds(20)));
    // Exactly one prompt was raised, the one titled Save, so the three URL imports before it asked
    // for no name.
    EXPECT_EQ(presenter->inputs, QStringList{QStringLiteral("Save")});
    ASSERT_EQ(providerLabels().size(), 4);
    const ClashProvider lan = container->controller(clashProvidersProvider)->list().last();
    // The answer was given as " lan " with spaces around it; the stored label is trimmed.
    EXPECT_EQ(lan.label(), QStringLiteral("lan"));
    EXPECT_EQ(lan.behavior(), RuleProviderBehavior::domain);
    // absolutePath is the file's folder, so with the slash appended to the root the file has to
    // sit in a folder below the cache root, not directly in it. The slash also keeps out a sibling
    // folder whose name merely begins the same way.
    EXPECT_TRUE(QFileInfo(lan.path()).absolutePath().startsWith(appPath().providerCacheRootPath() + u'/'));
    ASSERT_TRUE(spinUntil([&] { return shown("providerRow", QStringLiteral("lan")) != nullptr; }));
    EXPECT_EQ(shown("providerRow", QStringLiteral("lan"))->property("subtitle").toString(), QStringLiteral("Local"));
    expectAtRest("clashProvidersPage", "rule-providers");

    // Sync downloads a remote one again.
    const qsizetype compiles = calls(QStringLiteral("compileRuleSet")).size();
    fromMenu("providerRow", QStringLiteral("rules(1)"), QStringLiteral("Sync"));
    // Counted against the number taken just before the sync, so compilations from earlier steps do
    // not matter.
    ASSERT_TRUE(spinUntil([&] { return calls(QStringLiteral("compileRuleSet")).size() == compiles + 1; }));

    // Delete asks first; a refusal keeps it.
    fromMenu("providerRow", QStringLiteral("rules"), QStringLiteral("Delete"));
    ASSERT_TRUE(spinUntil([&] { return !presenter->messages.isEmpty(); }));
    EXPECT_EQ(presenter->messages.last().message, QStringLiteral("Are you sure you want to delete this rules?"));
    // Gives a deletion that wrongly went ahead time to show up before the count is checked.
    settle(300);
    EXPECT_EQ(providerLabels().size(), 4);
    presenter->confirmMessages = true;
    fromMenu("providerRow", QStringLiteral("rules"), QStringLiteral("Delete"));
    // The list is searched for the exact label, so rules(1) and rules(2), which stay, do not keep
    // this waiting.
    ASSERT_TRUE(spinUntil([&] { return !providerLabels().contains(QStringLiteral("rules")); }));
    ASSERT_TRUE(spinUntil([&] { return shown("providerRow", QStringLiteral("rules")) == nullptr; }));
}

TEST_F(AppProvidersTest, ScriptsStartFromTheTemplateAndAreImportedOnlyOverHttp) {
    TestHttpServer server;
    // The script throws if its main is ever called, and the import is expected to store it without
    // running it.
    const QByteArray body = "const main = (config) => { throw new Error('never run here'); }";
    server.route("/s/rewrite.js", [&](const TestRequest &) { return TestReply::text(200, body); });
    openFromHub(QStringLiteral("Script"), "scriptsPage");
    ASSERT_TRUE(spinUntil([&] { return shown("addScriptButton") != nullptr; }));

    // The template, saved under a name asked for; cancelling it keeps the
    // page open and stores nothing.
    addBy("addScriptButton", QStringLiteral("Start from scratch"));
    editor::EditorState *state = editorOf("scriptEditor");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->controller()->text(), QStringLiteral("const main = (config) => {\n  return config;\n}"));
    state->controller()->insertAtCurrentCursor(QStringLiteral("// mine\n"));
    state->save();
    // Waiting for the recorded prompt as well as for not busy matters: before the save gets going
    // the state may not be busy yet, and that alone could end the wait too early.
    ASSERT_TRUE(spinUntil([&] { return presenter->inputs.size() == 1 && !state->busy(); }));
    settle(300);
    EXPECT_NE(shown("scriptEditor"), nullptr);
    EXPECT_TRUE(scripts().isEmpty());
    presenter->inputAnswer = QStringLiteral("mine");
    state->save();
    ASSERT_TRUE(spinUntil([&] { return shown("scriptEditor") == nullptr; }, std::chrono::seconds(20)));
    ASSERT_EQ(scripts().size(), 1);
    // A copy, so its path is still at hand for the last check, after the script has left the list.
    const Script mine = scripts().first();
    EXPECT_EQ(mine.label(), QStringLiteral("mine"));
    QFile file(mine.path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The inserted line comes before the template, so the editor opens with its cursor at the
    // start of the text.
    EXPECT_TRUE(file.readAll().startsWith("// mine\nconst main = (config) => {"));

    // An ftp address stays in the dialog with its problem; https passes.
    addBy("addScriptButton", QStringLiteral("Import from URL"));
    ASSERT_TRUE(
        spinUntil([&] { return shownButtonNamed(window()->contentItem(), QStringLiteral("Submit")) != nullptr; }));
    settle(300);
    click(shown("inputField"));
    type(QStringLiteral("ftp://127.0.0.1/s/rewrite.js"));
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Submit")));
    settle(300);
    // The Submit button still being there shows that the dialog did not close.
    EXPECT_NE(shownButtonNamed(window()->contentItem(), QStringLiteral("Submit")), nullptr);
    EXPECT_TRUE(scripts().size() == 1);
    // Selects the refused address so that the typing after it replaces it instead of adding to it.
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    type(server.url(QStringLiteral("/s/rewrite.js")).toString());
    click(shownButtonNamed(window()->contentItem(), QStringLiteral("Submit")));
    ASSERT_TRUE(spinUntil([&] { return scripts().size() == 2; }, std::chrono::seconds(20)))
        << presenter->alerts.join(u'|').toStdString() << presenter->notices.join(u'|').toStdString();
    const Script imported = scripts().last();
    EXPECT_EQ(imported.label(), QStringLiteral("rewrite"));
    EXPECT_EQ(imported.url(), server.url(QStringLiteral("/s/rewrite.js")).toString());
    QFile downloaded(imported.path());
    ASSERT_TRUE(downloaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(downloaded.readAll(), body);
    ASSERT_TRUE(spinUntil([&] { return shown("scriptRow", QStringLiteral("rewrite")) != nullptr; }));
    EXPECT_EQ(shown("scriptRow", QStringLiteral("rewrite"))->property("subtitle").toString(), QStringLiteral("Remote"));
    expectAtRest("scriptsPage", "scripts");

    // Delete asks, then removes the row and its file.
    presenter->confirmMessages = true;
    fromMenu("scriptRow", QStringLiteral("mine"), QStringLiteral("Delete"));
    ASSERT_TRUE(spinUntil([&] { return scripts().size() == 1; }));
    EXPECT_EQ(presenter->messages.last().message, QStringLiteral("Are you sure you want to delete this Script?"));
    // Checked without a wait: the file has to be gone by the time the list has dropped the script.
    EXPECT_FALSE(QFile::exists(mine.path()));
}

TEST_F(AppProvidersTest, TheExtendPageOpensTheScriptsInASheet) {
    // The profile is stored with its extend type already set to script, so the test does not have
    // to pick the mode on the page.
    const Profile local = Profile::normal(QStringLiteral("local")).copyWith({.extendType = ExtendType::script});
    {
        // The inner block closes the file, which flushes its text to disk before the profile is
        // put into the list. The folder is made first because QFile does not create missing
        // folders.
        QFile file(appPath().getProfilePath(local.id()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()) && file.open(QIODevice::WriteOnly));
        file.write("proxies: []\n");
    }
    container->controller(profilesActionProvider)->putProfile(local);
    // Switches the page through its state cell, without a click in the sidebar.
    container->controller(currentPageLabelProvider)->setValue(PageLabel::profiles);
    ASSERT_TRUE(spinUntil([&] { return shown("profileCard") != nullptr; }));
    auto *model = shown("profilesPage")->property("model").value<views::ProfilesPage *>();
    ASSERT_TRUE(model);
    model->act(QStringLiteral("extend"), 0);
    ASSERT_TRUE(spinUntil([&] { return shown("goToScripts") != nullptr; }));
    settle(300);
    click(shown("goToScripts"));
    ASSERT_TRUE(spinUntil([&] { return shown("scriptsPage") != nullptr; }));
    settle();
    expectReadable();
}

} // namespace veltrin::test::providers_app

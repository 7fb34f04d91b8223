// The editor page in a window: a file opened, edited and saved through the
// callback; leaving with changes asks the leave callback through the
// navigator's back handling while a clean page leaves at once; a page
// without a save callback refuses edits; without the native library the
// page shows its unavailable view and opens nothing.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/code_area/code_field_item.h"
#include "quillet/code_area/code_renderer.h"
#include "tests/support/async.h"
#include "tests/support/state/recording_presenter.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/editor/editor_state.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/popup_route.h"
#include "veltrin/navigation/route.h"
#include "veltrin/navigation/route_animation.h"
#include "veltrin/scaffold/scroll_bar.h"
#include "veltrin/state/dialogs.h"

#include <QFile>
#include <QInputMethodEvent>
#include <QJSValue>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::editor::EditorState;

namespace {

// GoogleTest builds a new fixture for each test, so the window and scene are fresh every time. The
// native library and the editorNativeReady hook are global and outlive a test.
class EditorPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The library stays initialised across tests in one process, so only the first test to get
        // here waits for init.
        if (!isNimbrelLibInitialized())
            test::await(NimbrelLib::instance().init());
    }
    void TearDown() override {
        // Puts the real check back after each test, because one test replaces this global hook
        // with a function that returns false. Without this, tests running later in the same
        // process would get the unavailable page.
        editor::editorNativeReady = [] { return isNimbrelLibInitialized(); };
    }

    // Loads a scene whose EditorPage is named "page".
    QQuickItem *load(const QByteArray &qml) {
        // The imports are put in front here, so callers pass just the root element. Callers assert
        // on the returned root before they use any helper that reads it.
        root = harness.load("import QtQuick\nimport Veltrin.Navigation\nimport Veltrin.Editor\n" + qml);
        return root;
    }
    // Loads a scene of a root navigator whose first page is `page` (an
    // EditorPage named "page"); `scene` adds properties to the scene
    // (id `scene`).
    QQuickItem *loadInNavigator(const QByteArray &page, const QByteArray &scene = {}) {
        // The extra properties land directly inside the item with id scene, so handlers written in
        // the page can reach them as scene.name.
        return load("Item {\n    id: scene\n    width: 800; height: 600\n" + scene +
                    "\n    Navigator {\n        objectName: \"nav\"; anchors.fill: parent; root: true\n"
                    "        initialPage: Component {\n" +
                    page + "\n        }\n    }\n}");
    }
    // The page on top of the scene's navigator, else the scene's page (a
    // popped page may linger until it is deleted).
    EditorState *state() {
        // Looks the navigator up on each call, so the result follows pushes and pops. A scene
        // without a navigator takes the second branch and searches by object name. The result is
        // null when no page is found, which is why the helpers below test it before use.
        auto *nav = root->findChild<navigation::Navigator *>(QStringLiteral("nav"));
        QQuickItem *page =
            nav && nav->current() ? nav->current()->content() : root->findChild<QQuickItem *>(QStringLiteral("page"));
        return page ? qvariant_cast<EditorState *>(page->property("model")) : nullptr;
    }
    // Waits for the model, its document and the field together. Tests call this first, since
    // type() and the direct uses of editorField() dereference the field without a check.
    bool opened() {
        return harness.waitFor([&] { return state() && state()->hasDocument() && editorField(); });
    }
    QQuickItem *editorField() { return state() ? state()->field() : nullptr; }
    // Sends one key click per character to the window, so the field must take the focus first. The
    // characters go through toLatin1, which limits the text to Latin-1.
    void type(const QString &text) {
        editorField()->forceActiveFocus();
        for (QChar c : text)
            QTest::keyClick(harness.window(), c.toLatin1());
    }

    // Searches the visual tree, starting with the item itself, and returns the first match depth
    // first. Items made by a Repeater are visual children but not QObject children, so findChild
    // can miss them. The item must not be null.
    static QQuickItem *findNamed(QQuickItem *item, const QString &name) {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findNamed(child, name))
                return found;
        return nullptr;
    }
    // The popup menu standing on the scene's navigator once it has opened,
    // and the labels of its root items.
    navigation::CommonPopupRoute *openPopup() {
        auto *nav = root->findChild<navigation::Navigator *>(QStringLiteral("nav"));
        navigation::CommonPopupRoute *popup = nullptr;
        // Waits for the opening animation to reach 1, so that rows stand at their final place
        // before a test clicks them. The wait's own result is dropped: the caller checks the
        // returned pointer, which is null when the top route is not a popup.
        harness.waitFor([&] {
            popup = nav ? qobject_cast<navigation::CommonPopupRoute *>(nav->current()) : nullptr;
            return popup && popup->content() && popup->animation()->value() >= 1;
        });
        return popup;
    }
    // Reads the menu's model as the JavaScript array held by the popup's body. Without a body the
    // value is undefined, its length converts to 0, and labelsOf returns an empty list.
    static QJSValue itemsOf(navigation::CommonPopupRoute *popup) {
        QObject *body = popup->content()->property("body").value<QObject *>();
        return body ? body->property("items").value<QJSValue>() : QJSValue();
    }
    static QStringList labelsOf(navigation::CommonPopupRoute *popup) {
        const QJSValue items = itemsOf(popup);
        QStringList labels;
        for (quint32 i = 0; i < items.property("length").toUInt(); ++i)
            labels << items.property(i).property("label").toString();
        return labels;
    }
    // Checks just that the top route is no longer a popup. The closed popup's object may still
    // exist at that point.
    bool popupGone() {
        auto *nav = root->findChild<navigation::Navigator *>(QStringLiteral("nav"));
        return harness.waitFor([&] { return !qobject_cast<navigation::CommonPopupRoute *>(nav->current()); });
    }
    // The click goes to the centre of the row, found by its object name, "menuRow " plus the
    // label. A failed ASSERT here leaves this helper but not the calling test, so the caller still
    // has to check the effect of the click.
    void clickRow(navigation::CommonPopupRoute *popup, const QString &label) {
        QQuickItem *row = findNamed(popup->content(), QStringLiteral("menuRow ") + label);
        ASSERT_TRUE(row) << label.toStdString();
        QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    }

    test::ViewHarness harness{QSize(800, 600)};
    QQuickItem *root = nullptr;
};

} // namespace

TEST_F(EditorPage, OpensAFileAndSavesTheEditedTextThroughTheCallback) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("config.yaml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("mode: rule\n");
    // Closing flushes the text to disk before the page opens the same path.
    file.close();
    // The saved property starts as "none" rather than empty, so the wait further down can tell a
    // callback that has not run from one that delivered an empty text.
    ASSERT_TRUE(load(R"(Item {
    width: 800; height: 600
    property string saved: "none"
    property string savedTitle
    EditorPage {
        objectName: "page"; anchors.fill: parent
        title: "config"; filePath: ")" +
                     path.toUtf8() + R"("
        save: function(title, content) {
            parent.savedTitle = title;
            content.readText(function(text) { parent.saved = text; });
        }
    }
})"));
    ASSERT_TRUE(opened());
    EditorState *s = state();
    EXPECT_FALSE(s->readOnly());
    EXPECT_FALSE(s->dirty());
    EXPECT_TRUE(s->hasCompletionSource());
    // "standard" is the settings' standard editor size.
    EXPECT_EQ(s->fontSize(), s->fontSizeFor(QStringLiteral("standard")));
    EXPECT_LT(s->fontSizeFor(QStringLiteral("standard")), s->fontSizeFor(QStringLiteral("large")));
    EXPECT_LT(s->fontSizeFor(QStringLiteral("large")), s->fontSizeFor(QStringLiteral("extraLarge")));
    // The caret of a newly opened document stands at the start, so the x lands in front of "mode".
    type(QStringLiteral("x"));
    EXPECT_EQ(s->controller()->text(), QStringLiteral("xmode: rule\n"));
    EXPECT_TRUE(s->dirty());
    QTest::keyClick(harness.window(), Qt::Key_S, Qt::ControlModifier);
    // The save callback gets a content object and reads its text through another callback, so the
    // result is awaited instead of checked right after the shortcut.
    ASSERT_TRUE(harness.waitFor([&] { return root->property("saved").toString() != QStringLiteral("none"); }));
    EXPECT_EQ(root->property("saved").toString(), QStringLiteral("xmode: rule\n"));
    EXPECT_EQ(root->property("savedTitle").toString(), QStringLiteral("config"));
    EXPECT_FALSE(s->busy());
    // Typing a key's start opens the popup at the caret; Enter accepts.
    QTest::keyClick(harness.window(), Qt::Key_End);
    QTest::keyClick(harness.window(), Qt::Key_Return);
    type(QStringLiteral("mo"));
    QQuickItem *popup = nullptr;
    ASSERT_TRUE(harness.waitFor([&] {
        popup = root->findChild<QQuickItem *>(QStringLiteral("completionPopup"));
        return popup && popup->isVisible();
    }));
    EXPECT_EQ(s->suggestions().value(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("mode"));
    EXPECT_GE(popup->width(), 160);
    const QRectF caret = s->field()->caretRectangle();
    // Maps the popup's corner into the field's coordinates, the ones caretRectangle uses, so the
    // two can be compared: the popup must start at or below the caret's lower edge.
    const QPointF popupAt = popup->mapToItem(s->field(), QPointF(0, 0));
    EXPECT_GE(popupAt.y(), caret.bottom());
    QTest::keyClick(harness.window(), Qt::Key_Return);
    EXPECT_EQ(s->controller()->text(), QStringLiteral("xmode: rule\nmode: \n"));
    EXPECT_FALSE(popup->isVisible());
    // A line break that an input method commits on its own accepts too.
    QTest::keyClick(harness.window(), Qt::Key_Down);
    type(QStringLiteral("log-le"));
    ASSERT_TRUE(harness.waitFor([&] { return popup->isVisible(); }));
    EXPECT_EQ(s->suggestions().value(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("log-level"));
    QInputMethodEvent lineBreak;
    lineBreak.setCommitString(QStringLiteral("\n"));
    // sendEvent delivers the event before it returns, so the text can be checked at once without a
    // wait.
    QCoreApplication::sendEvent(s->field(), &lineBreak);
    EXPECT_EQ(s->controller()->text(), QStringLiteral("xmode: rule\nmode: \nlog-level: "));
    EXPECT_FALSE(popup->isVisible());
    // A missing file reads as the fallback text.
    s->openFile(dir.filePath(QStringLiteral("absent.yaml")), QStringLiteral("rules: []\n"));
    ASSERT_TRUE(harness.waitFor([&] { return s->controller()->text() == QStringLiteral("rules: []\n"); }));
    EXPECT_FALSE(s->dirty());
}

TEST_F(EditorPage, LeavingWithChangesAsksAndACleanPageLeavesAtOnce) {
    // The scene counts the questions in asked and answers each with allow, which starts as false.
    // The editor passes readOnly: false because it has no save callback, and a page with neither
    // would refuse the edit.
    ASSERT_TRUE(load(R"(Item {
    id: scene
    width: 800; height: 600
    property int asked: 0
    property bool allow: false
    property string leftWith
    Navigator {
        objectName: "nav"; anchors.fill: parent; root: true
        initialPage: Component { Item { objectName: "home" } }
    }
    property Component editor: Component {
        EditorPage {
            objectName: "page"
            title: "section"; initialText: "dns:\n"; readOnly: false
            pop: function(title, content) {
                scene.asked += 1;
                content.readText(function(text) { scene.leftWith = text; });
                return scene.allow;
            }
        }
    }
})"));
    auto *nav = root->findChild<navigation::Navigator *>(QStringLiteral("nav"));
    ASSERT_TRUE(nav);
    // Pushes a new editor page from the home item and waits for it to open. Each call makes a
    // fresh page, so state() must be read again after a push.
    const auto push = [&] {
        QQuickItem *home = root->findChild<QQuickItem *>(QStringLiteral("home"));
        navigation::BaseNavigator::pushFrom(home, qvariant_cast<QQmlComponent *>(root->property("editor")));
        return opened();
    };
    ASSERT_TRUE(push());
    // Clean: no question; the page frame's back button leaves.
    QQuickItem *back = findNamed(nav->current()->content(), QStringLiteral("backButton"));
    ASSERT_TRUE(back);
    // The click point is computed once, so the page has to finish its entering animation first. A
    // button still moving could be elsewhere when the click arrives.
    ASSERT_TRUE(harness.waitFor([&] { return back->isVisible() && nav->current()->animation()->value() >= 1; }));
    QTest::mouseClick(harness.window(), Qt::LeftButton, {},
                      back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint());
    // Depth 1 means that just the home page is left, and depth 2 that the editor still stands on
    // it.
    ASSERT_TRUE(harness.waitFor([&] { return nav->depth() == 1; }));
    EXPECT_EQ(root->property("asked").toInt(), 0);

    ASSERT_TRUE(push());
    state()->controller()->typeText(QStringLiteral("a"));
    ASSERT_TRUE(state()->dirty());
    // The edited page must have its guard in place before maybePop is called, because the guard is
    // what lets the leave callback hold the page back.
    ASSERT_TRUE(nav->current()->popGuard());
    nav->maybePop();
    // The callback returned false, so the page stays at depth 2. It must also be idle again, or
    // the second attempt could not be made.
    ASSERT_TRUE(harness.waitFor([&] { return root->property("asked").toInt() == 1; }));
    EXPECT_FALSE(state()->busy());
    EXPECT_EQ(nav->depth(), 2);
    root->setProperty("allow", true);
    nav->maybePop();
    ASSERT_TRUE(harness.waitFor([&] { return nav->depth() == 1; }));
    // The count over the whole test is 0 for the clean leave, 1 for the refused one and 1 for the
    // allowed one. The text handed over holds the edit, "a" in front of "dns:\n".
    EXPECT_EQ(root->property("asked").toInt(), 2);
    EXPECT_EQ(root->property("leftWith").toString(), QStringLiteral("adns:\n"));
}

TEST_F(EditorPage, WithoutASaveCallbackThePageIsReadOnly) {
    // Neither save nor readOnly is given here, so the page works out by itself that it is
    // read-only.
    ASSERT_TRUE(loadInNavigator(R"(EditorPage { objectName: "page"; title: "preview"; initialText: "mode: rule\n" })"));
    ASSERT_TRUE(opened());
    EditorState *s = state();
    EXPECT_TRUE(s->readOnly());
    EXPECT_FALSE(s->hasSave());
    EXPECT_FALSE(s->hasCompletionSource());
    // One inserting and one deleting key are both tried, and neither may change the text or mark
    // the page dirty.
    type(QStringLiteral("x"));
    QTest::keyClick(harness.window(), Qt::Key_Backspace);
    EXPECT_EQ(s->controller()->text(), QStringLiteral("mode: rule\n"));
    EXPECT_FALSE(s->dirty());
    QQuickItem *saveButton = root->findChild<QQuickItem *>(QStringLiteral("saveButton"));
    ASSERT_TRUE(saveButton);
    // The navigator's first page has nothing to go back to.
    QQuickItem *back = findNamed(root, QStringLiteral("backButton"));
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(saveButton->isVisible());
    // The context menu offers neither cut nor paste; without a selection
    // no copy either.
    const QPointF inText = editorField()->mapToScene(QPointF(100, 40));
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, inText.toPoint());
    navigation::CommonPopupRoute *menu = openPopup();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menu->modal());
    EXPECT_EQ(menu->placementValue(), int(navigation::PopupPlacement::BelowPoint));
    // The anchor is a rectangle of zero size at the click. The expected value uses the rounded
    // point because that is the position the mouse click was sent with.
    EXPECT_EQ(menu->anchorRect(), QRectF(inText.toPoint(), QSizeF(0, 0)));
    EXPECT_EQ(labelsOf(menu), QStringList{QStringLiteral("Select all")});
    menu->dismiss();
    ASSERT_TRUE(popupGone());
    // Ctrl+H opens plain find on a read-only page.
    editorField()->forceActiveFocus();
    QTest::keyClick(harness.window(), Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(s->findActive());
    EXPECT_FALSE(s->replaceMode());
}

TEST_F(EditorPage, TheOverflowAndContextMenusArePopupMenusThatRunTheirEntries) {
    // The handler just records the chosen value and does not feed it back to the page. wrapChosen
    // starts as null, which keeps "not chosen yet" apart from true and false.
    ASSERT_TRUE(loadInNavigator(R"(EditorPage {
    objectName: "page"; title: "config"; initialText: "mode: rule\n"
    fontSizeName: "large"
    save: function(title, content) {}
    onLineWrapChosen: wrap => scene.wrapChosen = wrap
})",
                                "property var wrapChosen: null"));
    ASSERT_TRUE(opened());
    EditorState *s = state();
    QQuickItem *more = root->findChild<QQuickItem *>(QStringLiteral("menuButton"));
    ASSERT_TRUE(more);
    // The point is kept and used again for the second opening of the menu further down.
    const QPoint moreAt = more->mapToScene(QPointF(more->width() / 2, more->height() / 2)).toPoint();
    // Clean: undo and redo are disabled, the size submenu checks the
    // current size, word wrap writes the opposite of what is shown.
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, moreAt);
    navigation::CommonPopupRoute *menu = openPopup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(labelsOf(menu), (QStringList{QStringLiteral("Undo"), QStringLiteral("Redo"), QStringLiteral("Size"),
                                           QStringLiteral("Word wrap")}));
    const QJSValue items = itemsOf(menu);
    // A disabled entry is one without a callable action, so this is how the test tells enabled
    // from disabled.
    EXPECT_FALSE(items.property(0).property("action").isCallable());
    EXPECT_FALSE(items.property(1).property("action").isCallable());
    const QJSValue sizes = items.property(2).property("children");
    ASSERT_EQ(sizes.property("length").toInt(), 3);
    // The page was given fontSizeName "large", the middle one of the three sizes, so entry 1 is
    // checked and entries 0 and 2 are not.
    for (quint32 i = 0; i < 3; ++i)
        EXPECT_EQ(sizes.property(i).property("checked").toBool(), i == 1) << i;
    EXPECT_FALSE(items.property(3).property("checked").toBool());
    // The pick runs once the menu has closed back into its button.
    clickRow(menu, QStringLiteral("Word wrap"));
    // Word wrap was shown unchecked, so picking it must report true.
    ASSERT_TRUE(harness.waitFor([&] { return root->property("wrapChosen") == QVariant(true); }));
    EXPECT_TRUE(popupGone());
    // After an edit, Undo is offered and undoes it.
    type(QStringLiteral("x"));
    ASSERT_TRUE(s->dirty());
    QTest::mouseClick(harness.window(), Qt::LeftButton, {}, moreAt);
    menu = openPopup();
    ASSERT_TRUE(menu);
    // The menu is read afresh, since its items reflect the state at opening: the same entry had no
    // action while the page was clean.
    EXPECT_TRUE(itemsOf(menu).property(0).property("action").isCallable());
    clickRow(menu, QStringLiteral("Undo"));
    ASSERT_TRUE(harness.waitFor([&] { return s->controller()->text() == QStringLiteral("mode: rule\n"); }));
    EXPECT_TRUE(popupGone());

    // All selected in an editable page: cut, copy and paste; typing closes
    // the menu.
    editorField()->forceActiveFocus();
    // With the whole text selected the menu has no "Select all" entry. The right click that
    // follows lands in the selection and must keep it, otherwise Cut and Copy would be missing.
    QTest::keyClick(harness.window(), Qt::Key_A, Qt::ControlModifier);
    const QPointF inText = editorField()->mapToScene(QPointF(100, 10));
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, inText.toPoint());
    menu = openPopup();
    ASSERT_TRUE(menu);
    EXPECT_EQ(labelsOf(menu), (QStringList{QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste")}));
    // The key closes the menu, and the full selection has to go with it: the next menu is expected
    // to offer "Select all" again, and clickRow fails if that row is absent.
    QTest::keyClick(harness.window(), Qt::Key_Right);
    EXPECT_TRUE(popupGone());
    // Select all from the menu.
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, inText.toPoint());
    menu = openPopup();
    ASSERT_TRUE(menu);
    clickRow(menu, QStringLiteral("Select all"));
    ASSERT_TRUE(popupGone());
    EXPECT_TRUE(editorField()->property("isAllSelected").toBool());
    // Warnings gathered by the harness also fail the test, even when each visible result was
    // right.
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST_F(EditorPage, ShowsTheScrollbarWithTheLinePillWhileItsThumbIsDragged) {
    // The 340 entries are joined with line breaks and none follows the last, so the document has
    // exactly 340 lines. A break at the end would make it 341.
    ASSERT_TRUE(loadInNavigator(R"(EditorPage {
    objectName: "page"; title: "long"
    initialText: Array.from({ length: 340 }, (_, i) => "key" + i + ": value").join("\n")
})"));
    ASSERT_TRUE(opened());
    auto *field = qobject_cast<quillet::CodeFieldItem *>(editorField());
    ASSERT_TRUE(field);
    auto *bar = root->findChild<scaffold::CommonScrollBar *>();
    QQuickItem *floating = root->findChild<QQuickItem *>(QStringLiteral("editorScrollbar"));
    QQuickItem *pill = root->findChild<QQuickItem *>(QStringLiteral("scrollbarHintPill"));
    ASSERT_TRUE(bar && floating && pill);
    // Waits for both the full line count and a scrollable bar, because the thumb's place and the
    // hint's total depend on them.
    ASSERT_TRUE(harness.waitFor([&] { return field->lineCount() == 340 && bar->scrollable(); }));
    // The thumb shows before any scrolling; the pill only while dragged.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->shown(), 1);
    EXPECT_FALSE(pill->isVisible());
    field->setContentY(11 * field->renderer()->lineHeight());
    // Taken after the scroll, since the thumb moves with the content and the press has to hit it
    // where it now stands.
    const QPoint thumb = bar->mapRectToScene(bar->thumbRect()).center().toPoint();
    QTest::mousePress(harness.window(), Qt::LeftButton, {}, thumb);
    ASSERT_TRUE(harness.waitFor([&] { return pill->isVisible() && pill->opacity() > 0; }));
    EXPECT_EQ(floating->property("hintText").toString(), QStringLiteral("12 / 340"));
    const QPointF bottom = bar->mapToScene(QPointF(bar->width() - 4, bar->height() - 1));
    // Drags straight down to the bar's last pixel row, which is at least as far as the thumb can
    // go, so the content must stop exactly at its maximum.
    QTest::mouseMove(harness.window(), QPoint(thumb.x(), int(bottom.y())));
    ASSERT_TRUE(harness.waitFor([&] { return field->contentY() == field->maxContentY(); }));
    EXPECT_GT(field->topLineNumber(), 12);
    // At the very end the top line is still below 340, because the last lines fill the view. The
    // expected hint is therefore built from the field's own top line number.
    EXPECT_EQ(floating->property("hintText").toString(), QStringLiteral("%1 / 340").arg(field->topLineNumber()));
    QTest::mouseRelease(harness.window(), Qt::LeftButton, {}, QPoint(thumb.x(), int(bottom.y())));
    EXPECT_TRUE(harness.waitFor([&] { return !pill->isVisible(); }));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST_F(EditorPage, WithoutTheNativeLibraryThePageIsUnavailable) {
    // Replaced before the scene is loaded, so the page finds the library missing from the start.
    // TearDown restores the hook.
    editor::editorNativeReady = [] { return false; };
    ASSERT_TRUE(load(R"(Item {
    width: 800; height: 600
    EditorPage { objectName: "page"; anchors.fill: parent; title: "config"; initialText: "mode: rule\n" }
})"));
    QQuickItem *label = root->findChild<QQuickItem *>(QStringLiteral("unavailableLabel"));
    ASSERT_TRUE(label);
    EXPECT_TRUE(harness.waitFor([&] { return label->isVisible(); }));
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Editor unavailable"));
    // The model exists even without the library and carries the reason as its error, while no
    // document is opened.
    EXPECT_EQ(state()->error(), QStringLiteral("Bad state: NimbrelLib is not initialized"));
    EXPECT_FALSE(state()->hasDocument());
}

TEST_F(EditorPage, OnlyTheNewestOpenIsShownAndAFailureIsReported) {
    ASSERT_TRUE(load(R"(Item {
    width: 800; height: 600
    EditorPage { objectName: "page"; anchors.fill: parent; title: "section"; initialText: "first: 1\n"; readOnly: false }
})"));
    ASSERT_TRUE(opened());
    EditorState *s = state();
    QStringList failures;
    // Connected once the first text is open, so the list holds just the failures of later
    // requests. An added "!" records that the signal's newest flag was true.
    QObject::connect(s, &EditorState::openFailed,
                     [&](const QString &message, bool newest) { failures.append(message + (newest ? "!" : "")); });
    // Two texts in quick succession: the second is shown.
    s->openText(QStringLiteral("second: 2\n"));
    s->openText(QStringLiteral("third: 3\n"));
    ASSERT_TRUE(harness.waitFor([&] { return s->controller()->text() == QStringLiteral("third: 3\n"); }));
    // The third text may arrive before the second has finished. Draining the events gives a late
    // second open the chance to overwrite it, which the repeated check would catch.
    test::drainEvents();
    EXPECT_EQ(s->controller()->text(), QStringLiteral("third: 3\n"));
    EXPECT_FALSE(s->dirty());
    // A failing open is reported as the newest request, in the page's own
    // "Tip" alert; the text stays.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    auto presenter = std::make_shared<test::RecordingPresenter>();
    // The presenter is shared by the whole process. It records alerts and notices instead of
    // showing them, and the last line of the test removes it again.
    dialogs().setPresenter(presenter);
    // The co_return after the throw is never reached but must stay: it makes the lambda a
    // coroutine, so the exception is stored in the task and surfaces when open awaits it. Without
    // it the lambda would be a plain function and throw while being called.
    s->open([]() -> QCoro::Task<quillet::QuilletDocument> {
        throw std::runtime_error("unreadable");
        co_return quillet::QuilletDocument();
    });
    ASSERT_TRUE(harness.waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_TRUE(failures.front().endsWith(u'!'));
    EXPECT_TRUE(failures.front().contains(QStringLiteral("unreadable")));
    EXPECT_EQ(s->controller()->text(), QStringLiteral("third: 3\n"));
    // An ASSERT and not an EXPECT, because front() on an empty list below would be undefined.
    ASSERT_EQ(presenter->alerts.size(), 1);
    EXPECT_TRUE(presenter->alerts.front().contains(QStringLiteral("unreadable")));
    EXPECT_EQ(presenter->alertTitles.front(), QStringLiteral("Tip"));
    // A copy that could not reach the clipboard is said at the error level.
    QMetaObject::invokeMethod(s->field(), "clipboardWriteFailed");
    EXPECT_EQ(presenter->notices,
              QStringList({QStringLiteral("Couldn't copy to the clipboard. The selection may be too large")}));
    EXPECT_EQ(presenter->levels, QList<MessageLevel>({MessageLevel::error}));
    dialogs().setPresenter(nullptr);
}

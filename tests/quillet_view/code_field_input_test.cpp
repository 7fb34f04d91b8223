// The render item's keys and pointer in a real window through QTest: typing,
// Shift+arrow and double-click selection, cut and paste over the system
// clipboard, undo and redo (Ctrl+Y and Ctrl+Shift+Z), a fold icon press and
// its unfold, Page Down without moving the caret, and the key table.
#include "code_view_fixture.h"
#include "quillet/code_area/code_field_item.h"
#include "quillet/code_area/system_clipboard.h"
#include "quillet/keyboard_shortcuts.h"
#include "tests/support/view/clock_scene.h"
#include "tests/support/view/view_harness.h"
#include "veltrin/scaffold/scroll_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace quillet;
using quillet::test::CodeViewFixture;

namespace {

// Adds to the base fixture an undo history and a counter used as the time. Tests that call show()
// get the controller wired to both and the field focused, so keys sent to the window reach it; the
// two frame tests and the key table test build what they need themselves.
class CodeFieldInput : public CodeViewFixture {
protected:
    // Returns null when the QML does not load or its root is another type, so callers assert the
    // result before use. The text is loaded first and the document disposed once the controller
    // has loaded it; only then is the field given the controller. The anchors make the field fill
    // its parent, which lets tests pass at() points to QTest as window positions.
    CodeFieldItem *show(veltrin::test::ViewHarness &harness, const QString &text) {
        QQuickItem *root = harness.load("import QtQuick\nimport Quillet.CodeArea\nCodeField { anchors.fill: parent }");
        auto *field = qobject_cast<CodeFieldItem *>(root);
        if (!field)
            return nullptr;
        QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(text));
        controller->load(doc);
        doc.dispose();
        controller->setUndoController(&history);
        // Typing in one burst merges into one step; the tests type apart.
        controller->now = [this] { return clock += 1000; };
        field->setController(controller.get());
        field->setTextStyle(quillet::test::editorTextStyle());
        // QTest sends key events to the window, which hands them to the item with active focus;
        // without this line the typed keys would not reach the field.
        field->forceActiveFocus();
        // Renders one frame before the test goes on, since at() and the mouse steps read line and
        // gutter geometry from the renderer.
        harness.grab();
        return field;
    }
    // Sends a press and a release for each character. The text must stay within Latin-1, because
    // toLatin1() gives 0 for any other character.
    void keys(QQuickWindow *window, const QString &text) {
        for (QChar c : text)
            QTest::keyClick(window, c.toLatin1());
    }
    // Gives the point at the vertical middle of a zero-based line. Whole columns lie on the
    // boundary between two characters and fractions inside one, so column 8.5 is the middle of the
    // ninth character. Vertical scroll is taken off but horizontal scroll is not, so the result
    // holds only while contentX is 0.
    QPointF at(CodeFieldItem *field, qint64 line, double column) {
        CodeRenderer &r = *field->renderer();
        return QPointF(r.gutterWidth() + r.innerPadding().left + column * advance(),
                       r.lineTop(line) - field->contentY() + r.innerPadding().top + r.lineHeight() / 2);
    }

    // One history serves the whole test; the case loop in HandleKeyTakesWhatTheStateAsksFor
    // attaches it to a new controller on each pass.
    UndoRedoController history;
    // Moves on by 1000 at every reading, so the first call returns 1000 and the second 2000, and
    // no two edits share a time. The controller's lambda reaches it through this fixture.
    qint64 clock = 0;
};

} // namespace

// One document runs through the whole test and each step starts from the text and caret the last
// one left, so a step can't be moved or dropped without changing the expectations after it.
TEST_F(CodeFieldInput, TypeSelectCutPasteUndoRedo) {
    veltrin::test::ViewHarness harness(QSize(500, 300));
    CodeFieldItem *field = show(harness, QStringLiteral("alpha beta\ngamma"));
    ASSERT_TRUE(field);
    QQuickWindow *w = harness.window();
    // Puts the caret at offset 0 explicitly, so the expected text does not depend on where loading
    // leaves it.
    QTest::keyClick(w, Qt::Key_Home, Qt::ControlModifier);
    keys(w, QStringLiteral("xy "));
    EXPECT_EQ(controller->text(), QStringLiteral("xy alpha beta\ngamma"));
    EXPECT_EQ(controller->selection(), Selection::collapsed(3));
    // Shift+Right twice selects "al"; Ctrl+X cuts it.
    QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(w, Qt::Key_Right, Qt::ShiftModifier);
    // Offsets count from the start of the document, base first and extent second: "xy " takes 0 to
    // 3, so the two letters after it are 3 to 5.
    EXPECT_EQ(controller->selection(), (Selection{3, 5}));
    QTest::keyClick(w, Qt::Key_X, Qt::ControlModifier);
    // Clipboard calls are tasks that may finish after the key event returns, so the text is
    // polled. The clipboard is read only once the cut has shown in the document.
    ASSERT_TRUE(harness.waitFor([&] { return controller->text() == QStringLiteral("xy pha beta\ngamma"); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("al"));
    // Paste at the end of the document.
    QTest::keyClick(w, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    // The paste has to read the clipboard first, so it is polled like the cut. The last line
    // "gamma" becomes "gammaal" and the caret ends behind the inserted text.
    ASSERT_TRUE(harness.waitFor([&] { return controller->text() == QStringLiteral("xy pha beta\ngammaal"); }));
    EXPECT_EQ(controller->selection(), Selection::collapsed(controller->length()));
    // Undo the paste and the cut, redo both ways.
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    // Only the paste goes: the cut before it is a step of its own, which the next Ctrl+Z takes
    // back.
    EXPECT_EQ(controller->text(), QStringLiteral("xy pha beta\ngamma"));
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(controller->text(), QStringLiteral("xy alpha beta\ngamma"));
    QTest::keyClick(w, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(controller->text(), QStringLiteral("xy pha beta\ngamma"));
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(controller->text(), QStringLiteral("xy pha beta\ngammaal"));
    // A double click selects the word under it.
    harness.grab();
    QTest::mouseDClick(w, Qt::LeftButton, Qt::NoModifier, at(field, 0, 8.5).toPoint());
    // In "xy pha beta" the word "beta" covers offsets 7 to 11, and column 8.5 falls inside its
    // "e".
    EXPECT_EQ(controller->selection(), (Selection{7, 11}));
    EXPECT_EQ(controller->documentSubstring(7, 11), QStringLiteral("beta"));
    // Typing replaces it; Backspace and Enter edit.
    keys(w, QStringLiteral("z"));
    // Removes the "z" that replaced "beta", which leaves "xy pha " with its trailing space. Return
    // then adds a break in front of the existing one, hence the empty line in the expected text.
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClick(w, Qt::Key_Return);
    EXPECT_EQ(controller->text(), QStringLiteral("xy pha \n\ngammaal"));
    // A click places the caret; Shift+click extends from its base.
    harness.grab();
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at(field, 0, 1).toPoint());
    EXPECT_EQ(controller->selection(), Selection::collapsed(1));
    QTest::mouseClick(w, Qt::LeftButton, Qt::ShiftModifier, at(field, 0, 4).toPoint());
    // The earlier plain click set the base to 1, and the Shift+click moves only the extent, to 4.
    EXPECT_EQ(controller->selection(), (Selection{1, 4}));
    // Read-only: edits are swallowed, moves still work.
    field->setReadOnly(true);
    // Ctrl+D comes from the shortcut table and "q" is plain typing, so both routes into the text
    // are tried while the field is read-only.
    QTest::keyClick(w, Qt::Key_D, Qt::ControlModifier);
    keys(w, QStringLiteral("q"));
    EXPECT_EQ(controller->text(), QStringLiteral("xy pha \n\ngammaal"));
    QTest::keyClick(w, Qt::Key_Home);
    // Home drops the selection from 1 to 4 as well as moving: the result is a collapsed caret at
    // the start of the first line.
    EXPECT_EQ(controller->selection(), Selection::collapsed(0));
}

TEST_F(CodeFieldInput, AFoldIconPressFoldsAndUnfoldsWithoutMovingTheCaret) {
    veltrin::test::ViewHarness harness(QSize(500, 300));
    CodeFieldItem *field = show(harness, QStringLiteral("dns:\n  a: 1\n  b: 2\nmode: rule"));
    ASSERT_TRUE(field);
    QQuickWindow *w = harness.window();
    controller->setSelection(Selection::collapsed(0));
    harness.grab();
    CodeRenderer &r = *field->renderer();
    const QPointF icon(r.gutterWidth() - r.foldIconStripWidth() / 2, at(field, 0, 0).y());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, icon.toPoint());
    harness.grab();
    EXPECT_TRUE(controller->isLineInFoldedRegion(1));
    EXPECT_TRUE(controller->isLineInFoldedRegion(2));
    // A press elsewhere in the gutter selects the line, which here would give 0 to 5. The
    // unchanged caret shows that the icon took the press.
    EXPECT_EQ(controller->selection(), Selection::collapsed(0));
    // Down from the header skips the hidden lines.
    QTest::keyClick(w, Qt::Key_Down);
    EXPECT_EQ(controller->getLineAtOffset(controller->selection().extent), 3);
    // The same point still hits the icon, because folding hides lines below the header and leaves
    // the header where it was.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, icon.toPoint());
    harness.grab();
    EXPECT_FALSE(controller->isLineInFoldedRegion(1));
    EXPECT_EQ(controller->getLineAtOffset(controller->selection().extent), 3);
    // A secondary press asks for a menu and leaves the selection.
    QSignalSpy menu(field, &CodeFieldItem::contextMenuRequested);
    QTest::mouseClick(w, Qt::RightButton, Qt::NoModifier, at(field, 0, 2).toPoint());
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(controller->getLineAtOffset(controller->selection().extent), 3);
    // A gutter press selects the line, break included.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(4, int(at(field, 1, 0).y())));
    EXPECT_EQ(controller->selection(),
              (Selection{controller->getLineStartOffset(1), controller->getLineStartOffset(2)}));
}

// The 200 lines make the document taller than one page step, so the first scroll can run its full
// length before the second part tests the limit.
TEST_F(CodeFieldInput, PageDownScrolls650PixelsAndLeavesTheCaret) {
    veltrin::test::ViewHarness harness(QSize(400, 300));
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("key%1: value").arg(i);
    CodeFieldItem *field = show(harness, lines.join(u'\n'));
    ASSERT_TRUE(field);
    controller->setSelection(Selection::collapsed(3));
    harness.grab();
    field->setContentY(0);
    QTest::keyClick(harness.window(), Qt::Key_PageDown);
    // The key only starts the scroll; contentY reaches its goal over later frames.
    EXPECT_TRUE(field->pageScrolling());
    // Each poll renders a frame until the scroll reports its end. Only then is the position
    // settled enough for the exact comparison below.
    ASSERT_TRUE(harness.waitFor([&] {
        harness.grab();
        return !field->pageScrolling();
    }));
    EXPECT_DOUBLE_EQ(field->contentY(), CodeFieldItem::kPageScroll);
    EXPECT_EQ(controller->selection(), Selection::collapsed(3));
    // Near the end it stops at the extent.
    field->setContentY(field->maxContentY() - 100);
    // Only 100 pixels are left below this position, less than a page step, so the scroll has to be
    // cut short at the largest offset.
    QTest::keyClick(harness.window(), Qt::Key_PageDown);
    ASSERT_TRUE(harness.waitFor([&] {
        harness.grab();
        return !field->pageScrolling();
    }));
    EXPECT_DOUBLE_EQ(field->contentY(), field->maxContentY());
}

TEST_F(CodeFieldInput, TheKeyTableHasThirtyEntriesInOrder) {
    quillet::test::prepareEditorViews();
    QuilletController c;
    const auto table = shortcutActions(c, {});
    ASSERT_EQ(table.size(), 30u);
    // Entry 23 has no keys but still takes up a place, so the indexes expected below, such as 28
    // and 29, count it.
    EXPECT_FALSE(table[23].keys);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        int entry; // -1: none
    };
    // Modifiers must match exactly: one extra Shift, Alt or Meta either picks another entry or
    // none. Home gives entry 21 alone, 6 with Ctrl+Shift and nothing with Alt. Two different keys
    // may share an entry, as both redo combinations do with 29.
    const Case cases[] = {
        {Qt::Key_D, Qt::ControlModifier, 0},
        {Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, 6},
        {Qt::Key_Home, Qt::NoModifier, 21},
        {Qt::Key_Home, Qt::AltModifier, -1},
        {Qt::Key_Z, Qt::ControlModifier, 28},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, 29},
        {Qt::Key_Y, Qt::ControlModifier, 29},
        {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, 11},
        {Qt::Key_C, Qt::ControlModifier | Qt::MetaModifier, -1},
    };
    for (const Case &k : cases) {
        const ShortcutEntry *entry = matchShortcut(table, k.key, k.modifiers);
        // A match points into the table, so subtracting its start gives the index; null means no
        // match and is mapped to -1.
        EXPECT_EQ(entry ? int(entry - table.data()) : -1, k.entry) << k.key;
    }
}

// The key pipeline itself, case by case: what is taken (an ignored key goes
// on to the page, where Escape would close it) and what it did, read-only,
// with the suggestion list open, in a snippet and with the find panel open.
TEST_F(CodeFieldInput, HandleKeyTakesWhatTheStateAsksFor) {
    // The state the editor is put in before the key arrives; the branches in the loop below build
    // each one.
    enum Setup { plain, readOnly, popup, snippet, find };
    // The second line has an indent of two for the tab rows to change, and the final break leaves
    // an empty third line where the popup and snippet rows add their text.
    const QString text = QStringLiteral("mixed-port: 1\n  log: 2\n");
    const struct Case {
        const char *name;
        Setup setup;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool taken;
        // After the key: the text (empty: unchanged), the list still open,
        // the snippet still active, the find panel asked to close.
        QString textAfter;
        bool popupAfter;
        bool snippetAfter;
        bool hidesFind;
    } cases[] = {
        {"escape with nothing to end", plain, Qt::Key_Escape, Qt::NoModifier, false, {}, false, false, false},
        {"alt+up is the page's", plain, Qt::Key_Up, Qt::AltModifier, false, {}, false, false, false},
        {"shift+tab unindents", plain, Qt::Key_Tab, Qt::ShiftModifier, true, "mixed-port: 1\nlog: 2\n", false, false,
         false},
        {"ctrl+shift+tab indents", plain, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, true,
         "mixed-port: 1\n    log: 2\n", false, false, false},
        {"read-only ctrl+x", readOnly, Qt::Key_X, Qt::ControlModifier, true, {}, false, false, false},
        {"read-only ctrl+d", readOnly, Qt::Key_D, Qt::ControlModifier, true, {}, false, false, false},
        {"read-only backspace", readOnly, Qt::Key_Backspace, Qt::NoModifier, true, {}, false, false, false},
        {"read-only tab", readOnly, Qt::Key_Tab, Qt::NoModifier, true, {}, false, false, false},
        {"popup down moves", popup, Qt::Key_Down, Qt::NoModifier, true, {}, true, false, false},
        {"popup enter accepts", popup, Qt::Key_Return, Qt::NoModifier, true, "mixed-port: 1\n  log: 2\nmode", false,
         false, false},
        {"popup shift+enter accepts", popup, Qt::Key_Return, Qt::ShiftModifier, true, "mixed-port: 1\n  log: 2\nmode",
         false, false, false},
        {"popup tab accepts", popup, Qt::Key_Tab, Qt::NoModifier, true, "mixed-port: 1\n  log: 2\nmode", false, false,
         false},
        {"popup escape closes it", popup, Qt::Key_Escape, Qt::NoModifier, true, {}, false, false, false},
        {"popup ctrl+z undoes first", popup, Qt::Key_Z, Qt::ControlModifier, true, "mixed-port: 1\n  log: 2\n", false,
         false, false},
        {"snippet escape ends it", snippet, Qt::Key_Escape, Qt::NoModifier, true, {}, false, false, false},
        {"snippet tab steps", snippet, Qt::Key_Tab, Qt::NoModifier, true, {}, false, true, false},
        {"find escape closes it", find, Qt::Key_Escape, Qt::NoModifier, true, {}, false, false, true},
    };
    // Each row gets its own controller, window and field, so an open list or active snippet can't
    // carry over to the next row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window and field of the previous pass are gone by now, as they live inside the loop
        // body, so no field still shows the controller being replaced.
        controller = std::make_unique<QuilletController>();
        controller->insertSpaces = true;
        // The tab rows count on steps of two spaces: from an indent of two, unindenting leaves
        // none and indenting makes four.
        controller->tabSize = 2;
        veltrin::test::ViewHarness harness(QSize(500, 300));
        CodeFieldItem *field = show(harness, text);
        ASSERT_TRUE(field);
        controller->setSelection(Selection::collapsed(controller->getLineStartOffset(1) + 2));
        if (c.setup == readOnly) {
            // With everything selected, a Ctrl+X or Backspace that got through would empty the
            // document, so the unchanged text is a real check.
            controller->selectAll();
            field->setReadOnly(true);
        } else if (c.setup == popup) {
            controller->setSelection(Selection::collapsed(controller->length()));
            controller->setWordCompletionEnabled(true);
            // Answers every request with the same two suggestions for the prefix "m". Their order
            // matters: "mode" is first and is what the accepting rows insert, and "mixed" is the
            // one Down moves to.
            controller->setCompletionSource([](const QuilletCompletionRequest &) {
                return std::optional<QuilletCompletion>(
                    QuilletCompletion{QStringLiteral("m"), {{QStringLiteral("mode")}, {QStringLiteral("mixed")}}});
            });
            keys(harness.window(), QStringLiteral("m"));
            // Waits for the answer to arrive and for no request to be pending, so that the key
            // under test meets a settled list.
            ASSERT_TRUE(veltrin::test::spinUntil(
                [&] { return !controller->completionPending() && controller->suggestions().has_value(); }));
        } else if (c.setup == snippet) {
            // Inserts "a: b" with two stops at the end of the document. Tab moves from the first
            // stop to the second, which keeps the snippet active, and must not indent the line.
            controller->insertSnippet(QuilletSnippet{QStringLiteral("${1:a}: ${2:b}")}, controller->length());
            ASSERT_TRUE(controller->snippetActive());
        } else if (c.setup == find) {
            field->setFindActive(true);
        }
        // Read after the setup, so "unchanged" includes the typed "m" or the inserted snippet. The
        // Ctrl+Z row expects the text without that "m".
        const QString before = controller->text();
        QSignalSpy hides(field, &CodeFieldItem::findHideRequested);
        // The event is built by hand and given straight to handleKey(), because its return value
        // is what the rows check and a key click through the window would not show it.
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers,
                        c.key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        EXPECT_EQ(field->handleKey(&event), c.taken);
        EXPECT_EQ(controller->text(), c.textAfter.isEmpty() ? before : c.textAfter);
        EXPECT_EQ(controller->suggestions().has_value(), c.popupAfter);
        // Among the popup rows only Down leaves the list open; it moves the choice from index 0 to
        // 1.
        if (c.setup == popup && c.popupAfter)
            EXPECT_EQ(controller->selectedSuggestion(), 1);
        EXPECT_EQ(controller->snippetActive(), c.snippetAfter);
        EXPECT_EQ(hides.count(), c.hidesFind ? 1 : 0);
    }
}

// The worker is used from 65536 characters on: 65535 leaves the count of background writes as it
// was and one more character raises it.
TEST_F(CodeFieldInput, LongCopiesArePreparedInTheWorkerAndStayInOrder) {
    SystemClipboard &clipboard = SystemClipboard::shared();
    // The clipboard object is shared across tests, so the count is compared with this starting
    // value and not with zero.
    const int before = clipboard.backgroundWrites();
    EXPECT_TRUE(veltrin::test::await(clipboard.setClipboardText(QString(65535, u'a'))));
    EXPECT_EQ(clipboard.backgroundWrites(), before);
    // A long write, then a short one: the short one waits, a read after
    // both gives the second text.
    QCoro::Task<bool> first = clipboard.setClipboardText(QString(65536, u'b'));
    // QCoro tasks start running when they are called, so both writes and the read are under way
    // before the first await. Their order is therefore up to the clipboard and not to the awaits.
    QCoro::Task<bool> second = clipboard.setClipboardText(QStringLiteral("second"));
    QCoro::Task<std::optional<QString>> read = clipboard.getClipboardText();
    EXPECT_TRUE(veltrin::test::await(std::move(first)));
    EXPECT_TRUE(veltrin::test::await(std::move(second)));
    EXPECT_EQ(veltrin::test::await(std::move(read)), QStringLiteral("second"));
    EXPECT_EQ(clipboard.backgroundWrites(), before + 1);
}

TEST_F(CodeFieldInput, TheEditorFrameHoldsTheFieldItsSlotsAndTheMenuRequest) {
    veltrin::test::ViewHarness harness(QSize(400, 300));
    QQuickItem *root = harness.load("import QtQuick\nimport Quillet.CodeArea\n"
                                    "Quillet { anchors.fill: parent; accessibleName: \"profile.yaml\"\n"
                                    "  findPanel: Component { Rectangle { objectName: \"panel\"; height: 30 } }\n"
                                    "  scrollbarSlot: Component { Item { objectName: \"vbar\"; width: 10 } } }");
    ASSERT_TRUE(root);
    // The root here is the frame around the field, so show() can't be used; the field is reached
    // through the frame's property and set up by hand.
    auto *field = root->property("field").value<CodeFieldItem *>();
    ASSERT_TRUE(field);
    QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(QStringLiteral("one two\nthree")));
    controller->load(doc);
    doc.dispose();
    field->setController(controller.get());
    field->setTextStyle(quillet::test::editorTextStyle());
    field->forceActiveFocus();
    harness.grab();
    EXPECT_TRUE(root->findChild<QQuickItem *>(QStringLiteral("vbar")));
    // The scrollbar slot is filled at once, but the panel component is not created until
    // findActive is set.
    EXPECT_FALSE(root->findChild<QQuickItem *>(QStringLiteral("panel")));
    EXPECT_EQ(root->property("scrollbarLineNumber").toInt(), 1);
    // Ctrl+F asks for the panel; the owner opens it.
    QSignalSpy find(root, SIGNAL(findRequested(bool)));
    QTest::keyClick(harness.window(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(find.count(), 1);
    EXPECT_FALSE(find.first().first().toBool());
    // Plays the owner's part: the shortcut only emitted the signal, and the panel appears because
    // this property changes.
    root->setProperty("findActive", true);
    harness.grab();
    EXPECT_TRUE(root->findChild<QQuickItem *>(QStringLiteral("panel")));
    QSignalSpy hide(root, SIGNAL(findHideRequested()));
    QTest::keyClick(harness.window(), Qt::Key_Escape);
    EXPECT_EQ(hide.count(), 1);
    // A secondary press describes the selection.
    controller->selectAll();
    harness.grab();
    QSignalSpy menu(root, SIGNAL(contextMenuRequested(QPointF, bool, QRectF, bool, bool)));
    // The field sits inside a frame, so the point is mapped to the scene. 20 pixels right of the
    // gutter is in the text and inside the selection, which the press must keep.
    const QPointF inField = field->mapToScene(QPointF(field->renderer()->gutterWidth() + 20, 10));
    QTest::mouseClick(harness.window(), Qt::RightButton, Qt::NoModifier, inField.toPoint());
    ASSERT_EQ(menu.count(), 1);
    EXPECT_TRUE(menu.first().at(1).toBool());
    EXPECT_TRUE(menu.first().at(3).toBool());
    EXPECT_EQ(controller->selection(), (Selection{0, controller->length()}));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
}

TEST_F(CodeFieldInput, TheScaffoldsScrollbarShowsTheTopLineOverTheLineCount) {
    // The scene's clock is moved by the test through at() and runTo(), so the scrollbar is checked
    // at chosen times and not after real waits.
    veltrin::test::ClockScene scene(QSize(400, 300), R"(
import QtQuick
import Quillet.CodeArea
import Veltrin.Scaffold
Quillet {
    id: editor
    width: 400; height: 300
    accessibleName: "profile.yaml"
    scrollbarSlot: Component {
        FloatingScrollbar {
            objectName: "floating"
            target: editor.scrollbarTarget
            thumbAlwaysVisible: true
            hint: function(progress) { return editor.scrollbarHint }
        }
    }
}
)");
    ASSERT_TRUE(scene.root);
    auto *field = scene.root->property("field").value<CodeFieldItem *>();
    ASSERT_TRUE(field);
    QStringList lines;
    for (int i = 0; i < 340; ++i)
        lines << QStringLiteral("key%1: value").arg(i);
    QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(lines.join(u'\n')));
    controller->load(doc);
    doc.dispose();
    field->setController(controller.get());
    field->setTextStyle(quillet::test::editorTextStyle());
    scene.at(0.1);
    auto *bar = scene.root->findChild<veltrin::scaffold::CommonScrollBar *>();
    QQuickItem *floating = scene.item("floating");
    ASSERT_TRUE(bar && floating);
    EXPECT_EQ(field->lineCount(), 340);
    EXPECT_TRUE(bar->scrollable());
    // The thumb shows before any scrolling and stays.
    EXPECT_EQ(bar->shown(), 1);
    field->setContentY(11 * field->renderer()->lineHeight());
    scene.runTo(2);
    // The thumb is still fully shown long after the scroll, because thumbAlwaysVisible is set.
    EXPECT_EQ(bar->shown(), 1);
    // Scrolling by 11 line heights puts the line with index 11 at the top, and the hint counts
    // from one, hence 12.
    EXPECT_EQ(scene.root->property("scrollbarHint").toString(), QStringLiteral("12 / 340"));
    EXPECT_NEAR(bar->progress(), field->contentY() / field->maxContentY(), 1e-9);
    // A thumb drag scrubs the field and the pill reads the line there.
    const QPoint thumb = bar->mapRectToScene(bar->thumbRect()).center().toPoint();
    QTest::mousePress(scene.harness.window(), Qt::LeftButton, {}, thumb);
    scene.at(2.05);
    scene.at(2.1);
    EXPECT_EQ(floating->property("hintText").toString(), QStringLiteral("12 / 340"));
    QTest::mouseMove(scene.harness.window(), QPoint(thumb.x(), 295));
    scene.at(2.15);
    // The pointer goes to y 295 in a view 300 high, which drags the thumb as far down as it goes,
    // and the field must land exactly on its largest offset.
    EXPECT_DOUBLE_EQ(field->contentY(), field->maxContentY());
    // The top line at the end depends on how many lines fit in the view, so the expected text is
    // built from the field's own number.
    EXPECT_EQ(floating->property("hintText").toString(), QStringLiteral("%1 / 340").arg(field->topLineNumber()));
    EXPECT_GT(field->topLineNumber(), 12);
    QTest::mouseRelease(scene.harness.window(), Qt::LeftButton, {}, QPoint(thumb.x(), 295));
    scene.at(2.2);
    EXPECT_TRUE(scene.harness.takeWarnings().isEmpty());
}

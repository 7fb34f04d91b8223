// The platform's text input over the input window: Qt's preedit and commit
// events through the adapter (plain commits, CJK composition, a composition
// over a selection, a selection reaching beyond the window, backspace by a
// replacement range, an interrupted composition) give the expected document
// and one undo step; the window's size and place; deltas straight into the
// engine (composition followed by typing, CR LF positions).
#include "code_view_fixture.h"
#include "quillet/code_area/ime_adapter.h"

#include <QInputMethodEvent>

using namespace quillet;
using quillet::test::CodeViewFixture;

namespace {

// One input method event as the tests write it. A step with only a commit has an empty preedit,
// and a step with neither, as in {QString()}, is how a composition is cancelled.
struct Step {
    QString preedit;
    QString commit;
    // Qt counts the replacement from the cursor, so -1 with length 1 covers the character just
    // before it. The defaults replace nothing.
    int replaceStart = 0;
    int replaceLength = 0;
};

// Needs no renderer: the tests talk to the controller's engine and read back the text, selection
// and undo history. A test calls load before anything else, since the adapter does not exist until
// then.
class Ime : public CodeViewFixture {
protected:
    // May be called several times in one test, as the case table does. The previous adapter is
    // destroyed by the assignment before the new one attaches to the engine.
    void load(const QString &text) {
        QuilletDocument doc = veltrin::test::await(QuilletDocument::fromText(text));
        controller->load(doc);
        doc.dispose();
        controller->setUndoController(&history);
        // Each reading is 1000 later than the one before, so no two readings are equal and results
        // do not depend on how fast the test runs.
        controller->now = [this] { return clock += 1000; };
        adapter = std::make_unique<QtImeAdapter>(controller->ime());
        adapter->attach();
    }
    // Hands the event straight to the adapter without a widget or event loop, so its effect can be
    // checked as soon as this returns.
    void send(const Step &step) {
        QList<QInputMethodEvent::Attribute> attributes;
        // For a Cursor attribute the start is the position inside the preedit, here its end, and a
        // non-zero length makes the cursor visible.
        attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(step.preedit.size()), 1);
        QInputMethodEvent event(step.preedit, attributes);
        event.setCommitString(step.commit, step.replaceStart, step.replaceLength);
        adapter->handle(event);
    }

    // The controller keeps a pointer to this. TearDown destroys the controller while the fixture's
    // members still exist, so the history outlives it.
    UndoRedoController history;
    qint64 clock = 0;
    std::unique_ptr<QtImeAdapter> adapter;
};

} // namespace

TEST_F(Ime, PreeditAndCommitSequencesGiveTheDocumentAndOneUndoStep) {
    struct Case {
        const char *name;
        QString text;
        Selection selection;
        std::vector<Step> steps;
        QString expected;
        qint64 caret;
    };
    // Each character is one UTF-16 unit, so committing the two of nippon at offset 1 puts the
    // caret at 3.
    const QString ni = QStringLiteral("\u306B"), niho = QStringLiteral("\u306B\u307B"),
                  nihon = QStringLiteral("\u306B\u307B\u3093"), nippon = QStringLiteral("\u65E5\u672C");
    // The expected caret is the start of the replaced part plus the committed length. Over the
    // selection 1 to 3 of "abcd", "xy" gives "axyd" and 1 + 2 = 3. In the backspace case the range
    // -1, 1 from caret 3 removes offset 2, which leaves the caret at 2.
    const Case cases[] = {
        {"plain commit",
         QStringLiteral("hello"),
         Selection::collapsed(5),
         {{QString(), QStringLiteral(" world")}},
         QStringLiteral("hello world"),
         11},
        {"CJK composition",
         QStringLiteral("ab"),
         Selection::collapsed(1),
         {{QStringLiteral("n")}, {ni}, {niho}, {nihon}, {nippon}, {QString(), nippon}},
         QStringLiteral("a") + nippon + QStringLiteral("b"),
         3},
        {"composition over a selection",
         QStringLiteral("abcd"),
         Selection{1, 3},
         {{QStringLiteral("x")}, {QStringLiteral("xy")}, {QString(), QStringLiteral("xy")}},
         QStringLiteral("axyd"),
         3},
        {"backspace by a replacement range",
         QStringLiteral("abc"),
         Selection::collapsed(3),
         {{QString(), QString(), -1, 1}},
         QStringLiteral("ab"),
         2},
        {"a cancelled composition",
         QStringLiteral("ab"),
         Selection::collapsed(1),
         {{QStringLiteral("k")}, {QStringLiteral("ka")}, {QString()}},
         QStringLiteral("ab"),
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        load(c.text);
        controller->setSelection(c.selection);
        // Cleared after the load and the selection, so whatever can be undone later comes from the
        // steps alone.
        history.clear();
        const qint64 version = controller->version();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            send(c.steps[i]);
            // The composing text never enters the document.
            if (!c.steps[i].preedit.isEmpty() && c.steps[i].commit.isEmpty() && c.selection.isCollapsed()) {
                // Checked for a collapsed start only. For the case that begins with a selection,
                // just the final state is compared.
                EXPECT_EQ(controller->text(), c.text);
                EXPECT_EQ(controller->version(), version);
                // ASSERT leaves the test here, because the next line dereferences the composition.
                ASSERT_TRUE(controller->ime().composition());
                EXPECT_EQ(controller->ime().composition()->composingText, c.steps[i].preedit);
            }
        }
        EXPECT_EQ(controller->text(), c.expected);
        EXPECT_EQ(controller->selection(), Selection::collapsed(c.caret));
        EXPECT_FALSE(controller->ime().isComposing());
        if (c.expected != c.text) {
            ASSERT_TRUE(history.canUndo());
            history.undo();
            EXPECT_EQ(controller->text(), c.text);
            // One undo brought back the starting text and nothing remains, so all the steps
            // together made a single entry.
            EXPECT_FALSE(history.canUndo());
        }
    }
}

TEST_F(Ime, ASelectionBeyondTheWindowIsReplacedWholeInOneStep) {
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    const QString text = lines.join(u'\n');
    load(text);
    controller->setSelection(Selection{controller->getLineStartOffset(10), controller->getLineStartOffset(9990)});
    history.clear();
    // The platform holds only a window of 4,096 scalars around the caret.
    EXPECT_LE(adapter->held().text.size(), ImeEngine::kOffsetWindow);
    send({QString(), QStringLiteral("Z")});
    EXPECT_EQ(controller->lineCount(), 20);
    EXPECT_EQ(controller->getLineText(10), QStringLiteral("Zline 9990"));
    history.undo();
    EXPECT_EQ(controller->text(), text);
    EXPECT_FALSE(history.canUndo());
    // Composing over such a selection removes it whole as well.
    controller->setSelection(Selection{controller->getLineStartOffset(5), controller->getLineStartOffset(9000)});
    history.clear();
    send({QStringLiteral("k")});
    send({QString(), QStringLiteral("K")});
    EXPECT_EQ(controller->getLineText(5), QStringLiteral("Kline 9000"));
    history.undo();
    EXPECT_EQ(controller->text(), text);
}

TEST_F(Ime, AnInterruptedCompositionCommitsTheKeysAsTyped) {
    load(QStringLiteral("> "));
    controller->setSelection(Selection::collapsed(2));
    // The input method shows a separator the user did not type.
    for (const char *shown : {"x", "xi", "xia", "xi'an"})
        send({QString::fromUtf8(shown)});
    ASSERT_TRUE(controller->ime().composition());
    // The commit text differs from the composing text, which still has the apostrophe.
    EXPECT_EQ(controller->ime().composition()->commitText, QStringLiteral("xian"));
    // A click elsewhere commits it.
    controller->setSelection(Selection::collapsed(0));
    EXPECT_EQ(controller->text(), QStringLiteral("> xian"));
    // The text is committed at offset 2, where it was composed, and the requested selection at 0
    // is still honoured.
    EXPECT_EQ(controller->selection(), Selection::collapsed(0));
    history.undo();
    EXPECT_EQ(controller->text(), QStringLiteral("> "));
}

TEST_F(Ime, TheWindowIsLinesAroundTheCaretOrAnOffsetWindow) {
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("l%1").arg(i);
    load(lines.join(u'\n'));
    controller->setSelection(Selection::collapsed(controller->getLineStartOffset(10)));
    // Two lines on each side of the caret's line; at the start of the document there are none
    // above, so the window shrinks to three.
    EXPECT_EQ(controller->ime().projectionText(), QStringLiteral("l8\nl9\nl10\nl11\nl12"));
    controller->setSelection(Selection::collapsed(0));
    EXPECT_EQ(controller->ime().projectionText(), QStringLiteral("l0\nl1\nl2"));
    // One long line: 4,096 scalars from 2,048 before the caret, kept while
    // the caret moves a little.
    load(QString(100000, u'q'));
    controller->setSelection(Selection::collapsed(50000));
    EXPECT_EQ(controller->ime().projectionStart(), 50000 - 2048);
    EXPECT_EQ(controller->ime().projectionText().size(), 4096);
    controller->setSelection(Selection::collapsed(50010));
    // The window covers 47952 to 52048. A caret at 50010 is well inside, so the start does not
    // move to 47962.
    EXPECT_EQ(controller->ime().projectionStart(), 50000 - 2048);
    // CR LF from the platform: positions after it map one earlier.
    EXPECT_EQ(controller->ime().windowOffsetToGlobal(10, QStringLiteral("ab\r\ncd"), 5), 10 + 4);
}

TEST_F(Ime, CompositionFollowedByTypingInOneListCommitsThenTypes) {
    load(QStringLiteral("ab"));
    controller->setSelection(Selection::collapsed(1));
    ImeEngine &ime = controller->ime();
    const QString base = ime.currentEditingValue().text;
    // Puts "ka" at offset 1 of the text the platform holds, with the caret at 3 and 1 to 3 marked
    // as composing.
    ime.updateWithDeltas({ImeDelta::insertion(base, 1, QStringLiteral("ka"), 3, 3, ImeRange{1, 3})});
    ASSERT_TRUE(ime.isComposing());
    const QString shown = QStringLiteral("akab");
    // The first delta changes no text but ends the composing range, which commits "ka". The second
    // then types "!" at 3, giving "aka!b" with the caret at 4. Both arrive in one call, so the
    // engine has to finish the commit before it applies the insertion.
    ime.updateWithDeltas(
        {ImeDelta::nonText(shown, 3, 3, ImeRange{}), ImeDelta::insertion(shown, 3, QStringLiteral("!"), 4, 4)});
    EXPECT_FALSE(ime.isComposing());
    EXPECT_EQ(controller->text(), QStringLiteral("aka!b"));
    EXPECT_EQ(controller->selection(), Selection::collapsed(4));
}

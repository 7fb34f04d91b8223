// The history: merging by time and class, groups, the cap, redo.
#include "quillet_fixture.h"

using namespace quillet;

namespace {

class QuilletUndo : public test::EditorFixture {
protected:
    // The clock moves before the edit, so advanceMs is the time since the previous edit. The caret
    // is placed after the inserted text, as real typing would leave it.
    void typeAt(qint64 at, const QString &text, qint64 advanceMs) {
        clock += advanceMs;
        controller->handleInsertion(at, text, Selection::collapsed(at + text.size()));
        controller->notifyListeners();
    }
};

TEST_F(QuilletUndo, KeystrokesWithin500MsAreOneStep) {
    load(QString());
    typeAt(0, QStringLiteral("a"), 0);
    typeAt(1, QStringLiteral("b"), 500);
    // The first and last keys are 1,000 ms apart and still merge: the pause is measured from the
    // previous key, not from the start of the step.
    typeAt(2, QStringLiteral("c"), 500);
    EXPECT_EQ(history.undoStack().size(), 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->text(), QString());
    EXPECT_EQ(caret(), 0);
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(controller->text(), QStringLiteral("abc"));
    EXPECT_EQ(caret(), 3);
}

TEST_F(QuilletUndo, A501MsPauseSplits) {
    load(QString());
    typeAt(0, QStringLiteral("a"), 0);
    typeAt(1, QStringLiteral("b"), 501);
    EXPECT_EQ(history.undoStack().size(), 2);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->text(), QStringLiteral("a"));
}

TEST_F(QuilletUndo, BlanksAndWordsAreSeparateSteps) {
    load(QString());
    const char *keys[] = {"a", "b", " ", "c", "d"};
    for (int i = 0; i < 5; ++i)
        typeAt(i, QString::fromUtf8(keys[i]), 10);
    // The steps are "ab", the blank and "cd".
    EXPECT_EQ(history.undoStack().size(), 3);
    typeAt(5, QStringLiteral(" "), 10);
    typeAt(6, QStringLiteral(" "), 10);
    EXPECT_EQ(history.undoStack().size(), 4); // two blanks merge
}

TEST_F(QuilletUndo, BackspacesMergeInDocumentOrder) {
    load(QStringLiteral("abcdef"));
    caretAt(5);
    for (int i = 0; i < 3; ++i) {
        clock += 50;
        controller->backspace();
    }
    ASSERT_EQ(history.undoStack().size(), 1);
    // The stack holds operations through a common base; the cast gives null for another kind, and
    // the assertion below stops the test before it is used.
    auto *del = dynamic_cast<DeleteOperation *>(history.undoStack().back().get());
    ASSERT_NE(del, nullptr);
    // Backspace removed e, d and c in that order. Each earlier character is put in front, and the
    // offset moves down with it from 4 to 2.
    EXPECT_EQ(del->text, QStringLiteral("cde"));
    EXPECT_EQ(del->offset, 2);
    caretAt(0);
    // Without this the count below would include the step left by the backspaces.
    history.clear();
    for (int i = 0; i < 2; ++i) {
        clock += 50;
        controller->deleteForward();
    }
    // Forward deletes grow the other way: "a" and then "b" are appended, both taken at offset 0.
    ASSERT_EQ(history.undoStack().size(), 1);
    EXPECT_EQ(dynamic_cast<DeleteOperation *>(history.undoStack().back().get())->text, QStringLiteral("ab"));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->text(), QStringLiteral("abf"));
}

TEST_F(QuilletUndo, RecordingAfterUndoEmptiesRedo) {
    load(QString());
    typeAt(0, QStringLiteral("a"), 0);
    ASSERT_TRUE(history.undo());
    EXPECT_TRUE(history.canRedo());
    // Even an edit after a long pause, which could not merge with anything, empties redo.
    typeAt(0, QStringLiteral("b"), 1000);
    EXPECT_FALSE(history.canRedo());
}

TEST_F(QuilletUndo, ACompoundGroupUndoesWhole) {
    load(QStringLiteral("line\n"));
    typeAt(0, QStringLiteral("x"), 0);
    CompoundOperationHandle group = history.beginCompoundOperation();
    typeAt(1, QStringLiteral("y"), 10); // not merged into the entry before the group
    controller->replaceRange(3, 6, QStringLiteral("NE\nmore"));
    controller->backspace();
    group.end();
    // Ending a group twice is harmless: the stack still holds two entries, the typed "x" and the
    // group.
    group.end();
    ASSERT_EQ(history.undoStack().size(), 2);
    // The three are the typed "y", the replacement, which counts once although it removes and
    // inserts, and the backspace.
    EXPECT_EQ(history.undoStack().back()->describe(), QStringLiteral("Compound(3 operations)"));
    const QString after = controller->text();
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->text(), QStringLiteral("xline\n"));
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(controller->text(), after);
    EXPECT_FALSE(UndoRedoController().resumeLast().has_value());
}

// The 999 entries and the group's two make 1,001, so the oldest is dropped while the group is
// open, and the group's start has to shift with it. Folding two entries into one then leaves 999.
TEST_F(QuilletUndo, TheCapDropsTheOldestAndGroupsStillFoldRight) {
    load(QString());
    for (int i = 0; i < 999; ++i)
        typeAt(i, QStringLiteral("\n"), 0); // line breaks never merge
    CompoundOperationHandle group = history.beginCompoundOperation();
    typeAt(999, QStringLiteral("\n"), 0);
    typeAt(1000, QStringLiteral("\n"), 0);
    EXPECT_EQ(history.undoStack().size(), UndoRedoController::kMaxEntries);
    group.end();
    EXPECT_EQ(history.undoStack().size(), 999);
    ASSERT_TRUE(history.undo());
    // Undo takes back just the group's two line breaks, 1,001 - 2 = 999. The dropped entry lost
    // its undo, but its line break stays in the text.
    EXPECT_EQ(controller->length(), 999);
}

TEST_F(QuilletUndo, UndoWithoutAnAttachedControllerDoesNothing) {
    UndoRedoController lonely;
    lonely.recordEdit(std::make_shared<InsertOperation>(0, QStringLiteral("a"), 1, Selection(), Selection(), 0));
    // A failed undo must leave its entry on the stack.
    EXPECT_FALSE(lonely.undo());
    EXPECT_TRUE(lonely.canUndo());
}

} // namespace

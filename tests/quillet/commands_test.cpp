// The editing commands.
#include "quillet_fixture.h"

using namespace quillet;

namespace {

class QuilletCommands : public test::EditorFixture {};

// Selections are pairs of character offsets, and equal ends mean a caret. The command is a member
// pointer, so a row can name any controller method that takes nothing and returns nothing.
struct CommandCase {
    const char *name;
    const char *text;
    Selection selection;
    void (QuilletController::*command)();
    const char *after;
    Selection selectionAfter;
};

TEST_F(QuilletCommands, CaseTable) {
    using C = QuilletController;
    // Indenting at a caret inserts two spaces there, while a range indents whole lines, including
    // one the range only touches at column 0: {0, 2} in "a\nb\nc" also indents "b" and becomes {2,
    // 6}. Deleting a word forward crosses breaks and indentation to reach the next word, but with
    // only blanks ahead it does nothing. Deleting backward takes the blanks and the word together,
    // stopping at punctuation: "a.b  " leaves "a.". At column 0 the backward deletions join the
    // lines.
    const CommandCase cases[] = {
        {"backspace at 0", "ab", {0, 0}, &C::backspace, "ab", {0, 0}},
        {"delete at the end", "ab", {2, 2}, &C::deleteForward, "ab", {2, 2}},
        {"backspace joins lines", "a\nb", {2, 2}, &C::backspace, "ab", {1, 1}},
        {"indent at a caret mid-word", "abcd", {2, 2}, &C::indent, "ab  cd", {4, 4}},
        {"indent a range ending at column 0", "a\nb\nc", {0, 2}, &C::indent, "  a\n  b\nc", {2, 6}},
        {"unindent one space", " a", {2, 2}, &C::unindent, "a", {1, 1}},
        {"unindent leaves a tab", "\ta", {2, 2}, &C::unindent, "\ta", {2, 2}},
        {"unindent a unit", "    a\n  b", {0, 9}, &C::unindent, "  a\nb", {0, 5}},
        {"word forward over empty lines", "x\n\n\n  word rest", {1, 1}, &C::deleteWordForward, "x rest", {1, 1}},
        {"word forward in a line", "ab cd", {0, 0}, &C::deleteWordForward, " cd", {0, 0}},
        {"word forward at the end", "ab\n  ", {5, 5}, &C::deleteWordForward, "ab\n  ", {5, 5}},
        {"word backward with blanks", "a.b  ", {5, 5}, &C::deleteWordBackward, "a.", {2, 2}},
        {"word backward over blanks only", "   ", {3, 3}, &C::deleteWordBackward, "  ", {2, 2}},
        {"word backward at a line start", "a\nb", {2, 2}, &C::deleteWordBackward, "ab", {1, 1}},
        {"to line start", "ab\ncde", {5, 5}, &C::deleteToLineStart, "ab\ne", {3, 3}},
        {"to line start joins", "ab\ncd", {3, 3}, &C::deleteToLineStart, "abcd", {2, 2}},
        {"duplicate a line", "ab\ncd", {1, 1}, &C::duplicateLine, "ab\nab\ncd", {3, 3}},
        {"duplicate a range", "abc", {0, 2}, &C::duplicateLine, "ababc", {4, 4}},
        {"move down", "a\nbb\nc", {0, 1}, &C::moveLineDown, "bb\na\nc", {3, 4}},
        {"move down on the last line", "a\nb", {2, 2}, &C::moveLineDown, "a\nb", {2, 2}},
        {"move up", "a\nbb\nc", {3, 3}, &C::moveLineUp, "bb\na\nc", {1, 1}},
        {"move up on line 0", "a\nb", {0, 0}, &C::moveLineUp, "a\nb", {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.text));
        // Set after loading, because a load places the caret itself and a selection is clamped to
        // the text present at that time.
        controller->setSelection(c.selection);
        (controller.get()->*c.command)();
        EXPECT_EQ(controller->text(), QString::fromUtf8(c.after));
        EXPECT_EQ(controller->selection(), c.selectionAfter);
    }
}

TEST_F(QuilletCommands, ReplaceTextChangesOnlyTheDifferingSpan) {
    load(QStringLiteral("a\U0001F600b\nc"));
    // Drops whatever loading recorded, so canUndo below speaks for replaceText alone.
    history.clear();
    int edits = 0;
    // No reported offset or length is negative, so -1 shows that the listener never ran.
    qint64 start = -1, removed = -1, inserted = -1;
    controller->addEditListener([&](qint64 s, qint64 r, qint64 i) {
        ++edits;
        start = s;
        removed = r;
        inserted = i;
    });
    // Equal text must report no edit and leave no undo step.
    controller->replaceText(QStringLiteral("a\U0001F600b\nc"));
    EXPECT_EQ(edits, 0);
    EXPECT_FALSE(history.canUndo());
    // The two emoji share their first UTF-16 unit and differ in the second, so a comparison by
    // units would start inside the pair. Offsets count the emoji as one character, giving start 1
    // and length 1. The "\r\n" is normalised before comparing, otherwise the span would reach the
    // line break as well.
    controller->replaceText(QStringLiteral("a\U0001F601b\r\nc"));
    EXPECT_EQ(controller->text(), QStringLiteral("a\U0001F601b\nc"));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(start, 1); // the pair is never split
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(caret(), 2);
}

TEST_F(QuilletCommands, EachCommandIsOneUndoStep) {
    load(QStringLiteral("a\nb\nc"));
    history.clear();
    controller->setSelection(Selection{0, 3});
    controller->indent();
    controller->moveLineDown();
    // Two commands in direct succession must not merge into one step either.
    EXPECT_EQ(history.undoStack().size(), 2);
    ASSERT_TRUE(history.undo());
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->text(), QStringLiteral("a\nb\nc"));
}

} // namespace

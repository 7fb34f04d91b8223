// The typing conveniences: closing pairs, stepping over a closing character
// and indentation after a line break.
#include "quillet_fixture.h"

using namespace quillet;

namespace {

class QuilletTyping : public test::EditorFixture {};

// One keystroke or paste: the text and caret before it, what is typed, and the text and caret
// expected after it.
struct TypingCase {
    const char *name;
    const char *text;
    qint64 caret;
    const char *typed;
    const char *after;
    qint64 caretAfter;
};

// The fixture's two-space unit explains the carets after a line break. "key:" with the caret at 4
// gets a line feed and one unit, so 4 + 1 + 2 = 7. Between the braces of "  x {}" the new line
// keeps two blanks and adds two, so 5 + 1 + 4 = 10, and the closer moves to a line of its own.
TEST_F(QuilletTyping, PairsStepsAndIndentation) {
    const TypingCase cases[] = {
        {"open paren pairs", "f", 1, "(", "f()", 2},
        {"closing steps over", "f()", 2, ")", "f()", 3},
        {"quote after a letter stays single", "ab", 2, "\"", "ab\"", 3},
        {"quote after a blank pairs", "a ", 2, "'", "a ''", 3},
        {"brace pairs", "", 0, "{", "{}", 1},
        {"enter after a colon adds a unit", "key:", 4, "\n", "key:\n  ", 7},
        {"enter keeps the indentation", "  a: 1", 6, "\n", "  a: 1\n  ", 9},
        {"enter between braces opens a block", "  x {}", 5, "\n", "  x {\n    \n  }", 10},
        {"enter before blank lines then the closer", "{\n\n  \n}", 1, "\n", "{\n  \n\n\n  \n}", 4},
        {"enter with CR LF typed", "a", 1, "\r\n", "a\n", 2},
        {"pasted CR LF is normalised", "", 0, "x\r\ny\rz", "x\ny\nz", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        load(QString::fromUtf8(c.text));
        caretAt(c.caret);
        controller->typeText(QString::fromUtf8(c.typed));
        EXPECT_EQ(controller->text(), QString::fromUtf8(c.after));
        EXPECT_EQ(caret(), c.caretAfter);
    }
}

TEST_F(QuilletTyping, TypingReplacesASelection) {
    load(QStringLiteral("hello world"));
    controller->setSelection(Selection{6, 11});
    controller->typeText(QStringLiteral("there"));
    EXPECT_EQ(controller->text(), QStringLiteral("hello there"));
    // The caret lands after the new word: 6 + 5 = 11.
    EXPECT_EQ(caret(), 11);
}

TEST_F(QuilletTyping, ReadOnlyIgnoresTyping) {
    load(QStringLiteral("abc"));
    controller->readOnly = true;
    controller->typeText(QStringLiteral("x"));
    // Indenting goes through another method than typing and has to respect the flag as well.
    controller->indent();
    EXPECT_EQ(controller->text(), QStringLiteral("abc"));
}

} // namespace

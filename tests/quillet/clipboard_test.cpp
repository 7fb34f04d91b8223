// Copy, cut and paste over an in-process clipboard (the view supplies the
// system one).
#include "quillet_fixture.h"

#include <stdexcept>

using namespace quillet;
using veltrin::test::await;

namespace {

class QuilletClipboard : public test::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
        // stored function must stay in place until the task it returned has finished.
        controller->clipboard.setText = [this](QString text) -> QCoro::Task<bool> {
            if (failWrites)
                co_return false;
            board = text;
            co_return true;
        };
        controller->clipboard.getText = [this]() -> QCoro::Task<std::optional<QString>> {
            // Thrown inside the coroutine, the exception surfaces when the controller awaits the
            // task, not when it calls the function.
            if (failReads)
                throw std::runtime_error("no clipboard");
            co_return board;
        };
        controller->onClipboardWriteFailed = [this] { ++writeFailures; };
    }

    // Empty until a first write succeeds, which differs from holding an empty string.
    std::optional<QString> board;
    bool failWrites = false;
    bool failReads = false;
    int writeFailures = 0;
};

TEST_F(QuilletClipboard, AWholeLineCopyPastesAboveTheCaretsLine) {
    load(QStringLiteral("one\ntwo\nthree"));
    caretAt(1);
    await(controller->copy());
    EXPECT_EQ(board, QStringLiteral("one\n"));
    // The copied line goes in at offset 8, the start of "three", not at the caret. Its four
    // characters push the caret from 9 to 13.
    caretAt(9); // t|hree
    await(controller->paste());
    EXPECT_EQ(controller->text(), QStringLiteral("one\ntwo\none\nthree"));
    EXPECT_EQ(caret(), 13); // same column, moved down with its line
}

TEST_F(QuilletClipboard, ARangeCopyPastesAtTheCaret) {
    // Loading turns the lone "\r" into "\n", and the paste below does the same to "\r\n" from the
    // clipboard.
    load(QStringLiteral("abc\r"));
    controller->setSelection(Selection{0, 2});
    await(controller->copy());
    caretAt(3);
    await(controller->paste());
    EXPECT_EQ(controller->text(), QStringLiteral("abcab\n"));
    board = QStringLiteral("x\r\ny");
    await(controller->paste());
    EXPECT_EQ(controller->text(), QStringLiteral("abcabx\ny\n"));
}

TEST_F(QuilletClipboard, CutOfTheLastLineTakesItsLineBreak) {
    load(QStringLiteral("first\nsecond"));
    caretAt(8);
    await(controller->cut());
    // The last line has no break of its own, so the clipboard text gains one and the document
    // loses the break before the line.
    EXPECT_EQ(board, QStringLiteral("second\n"));
    EXPECT_EQ(controller->text(), QStringLiteral("first"));
    EXPECT_EQ(caret(), 0);
    load(QStringLiteral("a\nb\nc"));
    // A backward selection: the cut must order the ends itself and remove offsets 1 to 3, "\nb".
    controller->setSelection(Selection{3, 1});
    await(controller->cut());
    EXPECT_EQ(controller->text(), QStringLiteral("a\nc"));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->text(), QStringLiteral("a\nb\nc"));
}

TEST_F(QuilletClipboard, FailuresChangeNothing) {
    load(QStringLiteral("keep"));
    failWrites = true;
    caretAt(2);
    // Text may be removed only once the clipboard has taken it, or a refused write would lose it.
    await(controller->cut());
    EXPECT_EQ(controller->text(), QStringLiteral("keep"));
    EXPECT_EQ(writeFailures, 1);
    failReads = true;
    // The read error must end inside paste; if it escaped, await would rethrow it here.
    await(controller->paste());
    EXPECT_EQ(controller->text(), QStringLiteral("keep"));
    controller->readOnly = true;
    // Writes work again, so the read-only flag alone has to stop this cut.
    failWrites = false;
    await(controller->cut());
    EXPECT_EQ(controller->text(), QStringLiteral("keep"));
}

} // namespace

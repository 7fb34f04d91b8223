// Loading, reading through the line buffer, the flush, the modified test,
// listeners and the line-edit log.
#include "quillet_fixture.h"

using namespace quillet;
using veltrin::test::await;
using veltrin::test::spinUntil;

namespace {

class QuilletControllerTest : public test::EditorFixture {};

TEST_F(QuilletControllerTest, LoadShowsTheDocumentAsTheBaseline) {
    const qint64 before = controller->version();
    load(QStringLiteral("a: 1\nb: 2\n"));
    // A load counts as one change of version, however long the text is.
    EXPECT_EQ(controller->version(), before + 1);
    EXPECT_FALSE(controller->isModified());
    // The caret lands at the end: two lines of five characters each make 10. The final line break
    // opens a third, empty line.
    EXPECT_EQ(controller->selection(), Selection::collapsed(10));
    EXPECT_EQ(controller->lineCount(), 3);
    // Taking the change also clears it, so a second call finds no replacement to report.
    QuilletChange change = controller->takeChange();
    EXPECT_TRUE(change.documentReplaced);
    EXPECT_FALSE(controller->takeChange().documentReplaced);
}

TEST_F(QuilletControllerTest, TypedTextStaysInTheLineBufferUntilTheFlush) {
    load(QStringLiteral("ab\ncd\nef"));
    caretAt(4); // c|d
    int edits = 0;
    controller->addEditListener([&](qint64, qint64, qint64) { ++edits; });
    const qint64 version = controller->version();
    // Each call is one edit and one version step. The emoji counts as one character although it
    // takes two UTF-16 units, so the length grows by 3.
    for (const char *c : {"x", "\U0001F600", "y"})
        controller->typeText(QString::fromUtf8(c));
    EXPECT_EQ(edits, 3);
    EXPECT_EQ(controller->version(), version + 3);
    ASSERT_TRUE(controller->bufferActive());
    // The rope still holds the old line; every read overlays the buffer.
    EXPECT_EQ(controller->rope().length(), 8);
    EXPECT_EQ(controller->length(), 11);
    EXPECT_EQ(controller->getLineText(1), QStringLiteral("cx\U0001F600yd"));
    EXPECT_EQ(controller->getLineStartOffset(2), 9);
    EXPECT_EQ(controller->getLineAtOffset(7), 1); // just after the typed text
    EXPECT_EQ(controller->getLineAtOffset(8), 1); // end of the buffered line
    EXPECT_EQ(controller->getLineAtOffset(9), 2);
    // The range begins before the buffered line and ends after it, so the result is pieced
    // together from rope, buffer and rope again.
    EXPECT_EQ(controller->documentSubstring(1, 10), QStringLiteral("b\ncx\U0001F600yd\ne"));
    EXPECT_EQ(controller->getLinesRange(0, 3),
              QStringList({QStringLiteral("ab"), QStringLiteral("cx\U0001F600yd"), QStringLiteral("ef")}));
    EXPECT_EQ(controller->text(), QStringLiteral("ab\ncx\U0001F600yd\nef"));
    EXPECT_EQ(caret(), 7);

    // The flush runs later from the event loop, so the test has to let events through before it
    // looks at the rope.
    ASSERT_TRUE(spinUntil([&] { return !controller->bufferActive(); }));
    EXPECT_EQ(controller->rope().getText(), QStringLiteral("ab\ncx\U0001F600yd\nef"));
    EXPECT_EQ(controller->version(), version + 3); // a flush is no change of the text
}

TEST_F(QuilletControllerTest, AnEditAcrossALineBreakFlushesFirst) {
    load(QStringLiteral("ab\ncd"));
    caretAt(1);
    controller->typeText(QStringLiteral("x"));
    ASSERT_TRUE(controller->bufferActive());
    // Offsets refer to the text with the buffer in it. The buffer holds a single line, so a range
    // that crosses a break can only be applied once it is back in the rope.
    controller->replaceRange(2, 5, QString()); // "axb\ncd" loses "b\nc"
    EXPECT_FALSE(controller->bufferActive());
    EXPECT_EQ(controller->text(), QStringLiteral("axd"));
    QuilletChange change = controller->takeChange();
    ASSERT_TRUE(change.editedLines.has_value());
    EXPECT_EQ(*change.editedLines, (EditedLines{0, 1, 0}));
}

TEST_F(QuilletControllerTest, TypingAndDeletingLeavesTheTextUnmodified) {
    load(QStringLiteral("key: value\nother: 1\n"));
    caretAt(3);
    controller->typeText(QStringLiteral("z"));
    EXPECT_TRUE(controller->isModified());
    // Being modified depends on the content, not on whether edits took place: two edits that
    // cancel out bring the text back to its baseline.
    controller->backspace();
    EXPECT_FALSE(controller->isModified()); // compared with the buffer spliced in
    ASSERT_TRUE(spinUntil([&] { return !controller->bufferActive(); }));
    EXPECT_FALSE(controller->isModified());
    // The length stays the same here, so comparing lengths alone would miss this change.
    controller->replaceRange(0, 1, QStringLiteral("K"));
    EXPECT_TRUE(controller->isModified());
}

TEST_F(QuilletControllerTest, SelectionIsClampedAndNotified) {
    load(QStringLiteral("abc"));
    int notified = 0;
    controller->addListener([&] { ++notified; });
    controller->setSelection(Selection{1, 99});
    EXPECT_EQ(controller->selection(), (Selection{1, 3}));
    EXPECT_EQ(notified, 1);
    // Equals the clamped selection already in place, so listeners must not hear of it again.
    controller->setSelection(Selection{1, 3});
    EXPECT_EQ(notified, 1);
}

TEST_F(QuilletControllerTest, ListenersMayRemoveThemselvesWhileNotified) {
    load(QStringLiteral("abc"));
    int first = 0, second = 0;
    // Declared before the lambda, which captures it by reference and reads the id that addListener
    // returns only afterwards.
    QuilletController::ListenerId self = 0;
    self = controller->addListener([&] {
        ++first;
        controller->removeListener(self);
    });
    controller->addListener([&] { ++second; });
    // The first listener leaves the list in the middle of this round, and the second must still be
    // called in it.
    controller->notifyListeners();
    controller->notifyListeners();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
}

TEST_F(QuilletControllerTest, ReplaceDocumentIsOneUndoStepUnlessTheTextIsTheSame) {
    load(QStringLiteral("a\nb"));
    QuilletDocument same = await(QuilletDocument::fromText(QStringLiteral("a\nb")));
    int notified = 0;
    controller->addListener([&] { ++notified; });
    controller->replaceDocument(same);
    EXPECT_EQ(notified, 0);
    EXPECT_FALSE(history.canUndo());
    // The caller keeps ownership of a document it hands over and disposes of it in either case.
    // Below, the text stays readable after the disposal.
    same.dispose();

    QuilletDocument other = await(QuilletDocument::fromText(QStringLiteral("x\ny\nz")));
    controller->replaceDocument(other);
    other.dispose();
    EXPECT_EQ(controller->text(), QStringLiteral("x\ny\nz"));
    EXPECT_TRUE(controller->isModified());
    // Two old lines, 0 to 1, became three, 0 to 2.
    EXPECT_EQ(controller->takeChange().editedLines, (EditedLines{0, 1, 2}));
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(controller->text(), QStringLiteral("a\nb"));
    // The baseline is still the loaded text, since replacing the document does not move it, so
    // undoing returns to unmodified.
    EXPECT_FALSE(controller->isModified());
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(controller->text(), QStringLiteral("x\ny\nz"));
}

TEST_F(QuilletControllerTest, LineEditLogKeepsTheNewest256) {
    load(QStringLiteral("a\nb\nc"));
    const qint64 start = controller->version();
    // An empty range of versions gives no value, the same answer as for a range the log no longer
    // covers. Callers cannot tell the two apart by the result alone.
    EXPECT_FALSE(controller->linesEditedBetween(start, start).has_value());
    controller->replaceRange(0, 1, QStringLiteral("x\ny")); // line 0 becomes two lines
    controller->replaceRange(4, 5, QStringLiteral("q"));    // line 2 ("b")
    auto edited = controller->linesEditedBetween(start, controller->version());
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(*edited, (EditedLines{0, 1, 2})); // "a", "b" became "x", "y", "q"
    // Putting "x" over "x" still counts as an edit. 300 of them push the first entries out, and
    // the log must then give no answer rather than a partial one.
    for (int i = 0; i < 300; ++i)
        controller->replaceRange(0, 1, QStringLiteral("x"));
    EXPECT_FALSE(controller->linesEditedBetween(start, controller->version()).has_value());
    EXPECT_TRUE(controller->linesEditedBetween(controller->version() - 10, controller->version()).has_value());
}

TEST_F(QuilletControllerTest, DocumentLinesKeepTheirLineCount) {
    QString text;
    for (int i = 0; i < 600; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    load(text);
    DocumentLines lines = controller->lines();
    // 600 line breaks make 601 lines, the last one empty.
    EXPECT_EQ(lines.size(), 601);
    EXPECT_EQ(lines.at(300), QStringLiteral("line 300"));
    // The view keeps the count it was made with, so indexes up to 600 stay valid although the text
    // is now one line. Only indexes outside that count throw.
    controller->replaceRange(0, controller->length(), QStringLiteral("short"));
    EXPECT_EQ(lines.size(), 601);
    EXPECT_EQ(lines.at(599), QString());                  // a new block reads the current text: past its end
    EXPECT_EQ(lines.at(299), QStringLiteral("line 299")); // a cached block
    EXPECT_THROW(lines.at(601), std::out_of_range);
    EXPECT_THROW(lines.at(-1), std::out_of_range);
}

TEST_F(QuilletControllerTest, LargeTextsAreReadThroughBytes) {
    QString big;
    // The accented letter takes two bytes in UTF-8, so byte and character offsets drift apart a
    // little more on each line.
    for (int i = 0; big.size() < 140000; ++i)
        big += QStringLiteral("key%1: \u00e9\n").arg(i);
    load(big);
    controller->setSelection(Selection::collapsed(5));
    // Typed just before the reads, so both have to include it even if it still sits in the line
    // buffer. At offset 5 it follows "key0:".
    controller->typeText(QStringLiteral("!"));
    QString expected = big;
    expected.insert(5, QLatin1Char('!'));
    EXPECT_EQ(await(controller->readText()), expected);
    EXPECT_EQ(await(controller->readBytes()), expected.toUtf8());
}

} // namespace

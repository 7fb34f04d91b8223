// Caret moves by character, word, line and document, around folds.
#include "quillet_fixture.h"

using namespace quillet;

namespace {

class QuilletNavigation : public test::EditorFixture {
protected:
    std::vector<qint64> stops(void (QuilletController::*move)(bool), int count) {
        std::vector<qint64> out;
        for (int i = 0; i < count; ++i) {
            (controller.get()->*move)(false);
            out.push_back(caret());
        }
        return out;
    }
};

TEST_F(QuilletNavigation, WordMovesStopAtEachEnd) {
    load(QStringLiteral("abc def"));
    caretAt(0);
    EXPECT_EQ(stops(&QuilletController::moveWordRight, 3), (std::vector<qint64>{3, 4, 7}));
    EXPECT_EQ(stops(&QuilletController::moveWordLeft, 2), (std::vector<qint64>{4, 0}));
    load(QStringLiteral("ab  \n\n\n  cd"));
    // From the end of "ab" no run starts after the caret on its line: the
    // move goes on to the first non-blank character below.
    caretAt(2);
    EXPECT_EQ(stops(&QuilletController::moveWordRight, 2), (std::vector<qint64>{9, 11}));
    caretAt(3);
    controller->moveWordRight();
    EXPECT_EQ(caret(), 9);
    load(QStringLiteral("x.y  "));
    caretAt(5);
    EXPECT_EQ(stops(&QuilletController::moveWordLeft, 3), (std::vector<qint64>{2, 1, 0}));
}

TEST_F(QuilletNavigation, WordRightJumpsOverBlankLines) {
    load(QStringLiteral("ab\n\n  \n  word"));
    caretAt(0);
    controller->moveWordRight();
    EXPECT_EQ(caret(), 2);
    controller->moveWordRight();
    EXPECT_EQ(caret(), 3);
    load(QStringLiteral("ab  \n\n  word"));
    caretAt(3);
    controller->moveWordRight(); // from trailing blanks over the empty line
    EXPECT_EQ(caret(), 8);
}

TEST_F(QuilletNavigation, CharacterAndLineMoves) {
    load(QStringLiteral("0123456789ab\nxyz\n0123456789ab"));
    controller->setSelection(Selection{2, 5});
    controller->pressLeftArrowKey();
    EXPECT_EQ(controller->selection(), Selection::collapsed(2));
    controller->setSelection(Selection{2, 5});
    controller->pressRightArrowKey();
    EXPECT_EQ(controller->selection(), Selection::collapsed(5));
    controller->pressRightArrowKey(true);
    EXPECT_EQ(controller->selection(), (Selection{5, 6}));

    caretAt(10);
    controller->pressDownArrowKey();
    EXPECT_EQ(caret(), 16); // column 3 of "xyz"
    controller->pressDownArrowKey();
    EXPECT_EQ(caret(), 20); // no sticky column: column 3 again
    controller->pressDownArrowKey();
    EXPECT_EQ(caret(), controller->length());
    caretAt(5);
    controller->pressUpArrowKey();
    EXPECT_EQ(caret(), 0);
    caretAt(0);
    controller->pressLeftArrowKey();
    EXPECT_EQ(caret(), 0);
    controller->pressDocumentEndKey();
    controller->pressRightArrowKey();
    EXPECT_EQ(caret(), controller->length());
    caretAt(14);
    controller->pressHomeKey();
    EXPECT_EQ(caret(), 13);
    controller->pressEndKey(true);
    EXPECT_EQ(controller->selection(), (Selection{13, 16}));
}

TEST_F(QuilletNavigation, FoldedRegionsAreNeverEntered) {
    // Lines 1 to 2 are folded under line 0.
    load(QStringLiteral("a:\n  b\n  c\nd\ne"));
    controller->folds.hiding = [](qint64 line) -> std::optional<std::pair<qint64, qint64>> {
        if (line >= 1 && line <= 2)
            return std::make_pair(qint64(0), qint64(2));
        return std::nullopt;
    };
    controller->folds.foldedEndAt = [](qint64 line) -> std::optional<qint64> {
        return line == 0 ? std::optional<qint64>(2) : std::nullopt;
    };
    caretAt(1);
    controller->pressDownArrowKey();
    EXPECT_EQ(caret(), 12); // column 1 of "d"
    controller->pressUpArrowKey();
    EXPECT_EQ(caret(), 1);
    caretAt(2);
    controller->pressRightArrowKey();
    EXPECT_EQ(caret(), 11); // into the fold, out at the next line
    controller->pressLeftArrowKey();
    EXPECT_EQ(caret(), 2); // back into it: the header's end
}

TEST_F(QuilletNavigation, SelectAll) {
    load(QString());
    controller->selectAll();
    EXPECT_EQ(controller->selection(), Selection::collapsed(0));
    load(QStringLiteral("ab"));
    controller->selectAll();
    EXPECT_EQ(controller->selection(), (Selection{0, 2}));
}

} // namespace

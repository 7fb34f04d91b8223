// Folding: which lines start a block and where it ends, fold and unfold
// with remembered inner folds, the hidden lines, unfolding around the caret,
// the background computation above 10,000 lines and how folds follow edits.
#include "code_view_fixture.h"
#include "quillet/folding.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace quillet;
using quillet::test::CodeViewFixture;

namespace {

class Folding : public CodeViewFixture {
protected:
    CodeRenderer &fold(const QString &text) {
        CodeRenderer &r = open(text);
        r.enableFolding();
        return r;
    }
    RendererFolding &f() { return *renderer->folding(); }
    FoldRangePtr at(qint64 line) { return f().getOrComputeFoldRange(line); }
    std::pair<qint64, qint64> lines(const FoldRangePtr &range) { return {range->startLine, range->endLine}; }
    // An edit through the rope, taken by the renderer as the item would.
    void replace(qint64 start, qint64 end, const QString &text) {
        controller->replaceRange(start, end, text);
        renderer->onControllerChange();
    }
    void type(const QString &text) {
        controller->typeText(text);
        renderer->onControllerChange();
    }
    bool hidden(qint64 line) { return renderer->lines().isHidden(line); }
};

} // namespace

TEST_F(Folding, RuleFindsBracketAndIndentationEnds) {
    struct Case {
        const char *text;
        qint64 line;
        std::optional<qint64> end;
    };
    const Case cases[] = {
        // An unclosed parenthesis and a colon: the smaller end wins.
        {"call(a,:\n  b\n  c)\n  d\ne", 0, 2},
        {"call(a,:\n  b\n  c\n  d\n)", 0, 3},
        // A brace after a colon does not end with a colon.
        {"key: {\n  a: 1\n}\nnext", 0, 2},
        {"key: {a: 1}\n  deeper", 0, std::nullopt},
        {"{\n}", 0, 1},
        // A closer of another kind never ends the block; a later opener
        // claims the next closer of its kind.
        {"f(\n ]\n (x)\n)", 0, 3},
        // A YAML key: deeper lines, two blank lines, a line at its level.
        {"dns:\n  enable: true\n  list:\n    - a\n\n\nmode: rule", 0, 3},
        {"dns:\nmode: rule\n  deeper", 0, std::nullopt},
        {"dns:\n\n\n", 0, std::nullopt},
        {"\tkey:\n\t\tvalue\n\tnext", 0, 1},
    };
    for (const Case &c : cases) {
        fold(QString::fromUtf8(c.text));
        FoldRangePtr range = computeFoldRangeForLine(*controller, c.line);
        if (!c.end) {
            EXPECT_FALSE(range) << c.text;
            continue;
        }
        ASSERT_TRUE(range) << c.text;
        EXPECT_EQ(range->endLine, *c.end) << c.text;
    }
    EXPECT_EQ(measureLeadingIndentColumns(QStringLiteral(" \t x"), 4), 5);
    EXPECT_EQ(measureLeadingIndentColumns(QStringLiteral("\t\tx"), 0), 2);
}

TEST_F(Folding, FoldAndUnfoldRememberInnerFoldsAndMoveTheCaret) {
    CodeRenderer &r = fold(QStringLiteral("outer:\n  inner:\n    a\n    b\n  c\nend"));
    controller->setSelection(Selection::collapsed(controller->getLineStartOffset(3) + 2));
    r.onControllerChange();
    ASSERT_TRUE(f().toggleFold(at(1)));
    EXPECT_EQ(lines(at(1)), (std::pair<qint64, qint64>{1, 3}));
    // The caret left the hidden lines for the end of the header.
    EXPECT_EQ(controller->selection().extent, controller->lineEndOffset(1));
    EXPECT_TRUE(hidden(2));
    EXPECT_TRUE(hidden(3));
    EXPECT_FALSE(hidden(4));
    EXPECT_EQ(controller->foldHiding(3), (std::pair<qint64, qint64>{1, 3}));
    EXPECT_FALSE(controller->isLineInFoldedRegion(1));

    ASSERT_TRUE(f().toggleFold(at(0)));
    EXPECT_TRUE(at(0)->isFolded);
    EXPECT_FALSE(at(1)->isFolded);
    EXPECT_EQ(at(0)->children->size(), 1u);
    EXPECT_TRUE(hidden(1) && hidden(4));
    EXPECT_FALSE(hidden(5));
    // Unfolding the outer block folds the remembered inner one again.
    ASSERT_TRUE(f().toggleFold(at(0)));
    EXPECT_FALSE(at(0)->isFolded);
    EXPECT_TRUE(at(1)->isFolded);
    EXPECT_FALSE(hidden(1));
    EXPECT_TRUE(hidden(2));
    // A line that starts nothing: no command.
    EXPECT_FALSE(at(5));
    EXPECT_FALSE(f().toggleFold(nullptr));
}

TEST_F(Folding, CaretOnAHiddenLineUnfoldsWhatHidesIt) {
    CodeRenderer &r = fold(QStringLiteral("a:\n  b:\n    x\n  c:\n    y\nz"));
    ASSERT_TRUE(f().toggleFold(at(1)));
    ASSERT_TRUE(f().toggleFold(at(3)));
    ASSERT_TRUE(f().toggleFold(at(0)));
    EXPECT_EQ(at(0)->children->size(), 2u);
    // The find controller puts the caret on line 2 (inside b, inside a).
    controller->setSelection(Selection::collapsed(controller->getLineStartOffset(2) + 4));
    r.onControllerChange();
    EXPECT_FALSE(at(0)->isFolded);
    EXPECT_FALSE(at(1)->isFolded);
    // The other remembered block folds again.
    EXPECT_TRUE(at(3)->isFolded);
    EXPECT_FALSE(hidden(2));
    EXPECT_TRUE(hidden(4));
    EXPECT_THROW(controller->scrollToLine(0), std::logic_error);
}

TEST_F(Folding, FoldsFollowEdits) {
    CodeRenderer &r = fold(QStringLiteral("top\nkey: {\n  a: 1,\n  b: 2\n}\nafter:\n  x\n  y"));
    ASSERT_TRUE(f().toggleFold(at(1)));
    // Lines inserted above move it down and keep it folded.
    replace(0, 0, QStringLiteral("new\nlines\n"));
    ASSERT_TRUE(at(3) && at(3)->isFolded);
    EXPECT_EQ(lines(at(3)), (std::pair<qint64, qint64>{3, 6}));
    EXPECT_TRUE(hidden(4) && hidden(6));
    EXPECT_FALSE(hidden(7));
    // Typing on the header keeps it while it computes to the same block.
    controller->setSelection(Selection::collapsed(controller->getLineStartOffset(3) + 3));
    r.onControllerChange();
    type(QStringLiteral("s"));
    ASSERT_TRUE(at(3) && at(3)->isFolded);
    EXPECT_TRUE(hidden(5));
    // A line break at the very start of the header moves it one down.
    const qint64 header = controller->getLineStartOffset(3);
    replace(header, header, QStringLiteral("\n"));
    ASSERT_TRUE(at(4) && at(4)->isFolded);
    EXPECT_EQ(lines(at(4)), (std::pair<qint64, qint64>{4, 7}));
    // Removing the header's brace drops the fold and shows the lines.
    const qint64 brace = controller->lineEndOffset(4) - 1;
    ASSERT_EQ(controller->charAt(brace), QStringLiteral("{"));
    replace(brace, brace + 1, QString());
    r.lines();
    EXPECT_FALSE(controller->isLineInFoldedRegion(5));
    EXPECT_FALSE(hidden(5));
}

TEST_F(Folding, BreakingAFoldedHeaderDropsTheFold) {
    fold(QStringLiteral("key: {\n  a\n}"));
    ASSERT_TRUE(f().toggleFold(at(0)));
    const qint64 end = controller->lineEndOffset(0);
    replace(end, end, QStringLiteral("\n"));
    EXPECT_FALSE(controller->isLineInFoldedRegion(2));
    EXPECT_FALSE(hidden(2));
}

TEST_F(Folding, IndentedLineBelowAFoldedKeyBlockDropsIt) {
    fold(QStringLiteral("dns:\n  a\n\nmode: x"));
    ASSERT_TRUE(f().toggleFold(at(0)));
    const qint64 mode = controller->getLineStartOffset(3);
    replace(mode, mode, QStringLiteral("  b\n"));
    EXPECT_FALSE(controller->isLineInFoldedRegion(1));
    EXPECT_FALSE(hidden(1));
}

TEST_F(Folding, AnUnfoldedBlockKeepsItsMovedEndUntilTheRecheck) {
    fold(QStringLiteral("a:\n  x\n  y\nb"));
    ASSERT_EQ(lines(at(0)), (std::pair<qint64, qint64>{0, 2}));
    const qint64 x = controller->lineEndOffset(1);
    replace(x, x, QStringLiteral("\n  w"));
    ASSERT_TRUE(f().cache().value(0));
    EXPECT_EQ(lines(f().cache().value(0)), (std::pair<qint64, qint64>{0, 3}));
    EXPECT_TRUE(f().recheckPending());
    f().fireRecheckTimer();
    EXPECT_FALSE(f().cache().contains(0));
    EXPECT_EQ(lines(at(0)), (std::pair<qint64, qint64>{0, 3}));
}

TEST_F(Folding, AboveTenThousandLinesFoldsComeFromTheBackground) {
    QStringList text;
    for (int i = 0; i < 5000; ++i)
        text << QStringLiteral("k%1:").arg(i) << QStringLiteral("  v");
    fold(text.join(u'\n'));
    EXPECT_EQ(controller->lineCount(), 10000);
    EXPECT_FALSE(f().inBackground());
    EXPECT_TRUE(at(0));
    text << QStringLiteral("last");
    fold(text.join(u'\n'));
    ASSERT_TRUE(f().inBackground());
    EXPECT_FALSE(at(2));
    EXPECT_TRUE(f().computePending());
    f().fireComputeTimer();
    QElapsedTimer timer;
    timer.start();
    while (f().computing() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(f().lastComputedVersion(), controller->version());
    ASSERT_TRUE(at(2));
    EXPECT_EQ(lines(at(2)), (std::pair<qint64, qint64>{2, 3}));
    ASSERT_TRUE(f().toggleFold(at(2)));
    EXPECT_TRUE(hidden(3));
    // Another run keeps the folded block that still computes the same.
    replace(0, 0, QStringLiteral("x\n"));
    ASSERT_TRUE(at(3) && at(3)->isFolded);
    ASSERT_TRUE(f().computePending());
    f().fireComputeTimer();
    timer.restart();
    while (f().computing() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(at(3));
    EXPECT_TRUE(at(3)->isFolded);
    EXPECT_TRUE(hidden(4));
}

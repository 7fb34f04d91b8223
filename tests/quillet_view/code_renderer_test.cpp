/*
 * Checks the code renderer's layout, caret geometry, long-line slices and paint lists against
 * numbers worked out from a fixed character advance. The fixture's make() or open() supplies a
 * renderer, and its controller holds the text and selection. A controller change reaches the
 * renderer through onControllerChange(), while scroll and viewport values are written straight to
 * its fields and a new width goes through layoutContent(). paint() returns a PaintList, so the
 * tests read rows and rectangles instead of pixels. Document offsets count Unicode scalars, but
 * QString indices count UTF-16 units, and TextOffsets converts between them.
 */
#include "code_view_fixture.h"
#include "quillet/code_area/ime_adapter.h"
#include "quillet/text_offsets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextLine>
#include <cmath>

using namespace quillet;
using quillet::test::CodeViewFixture;

namespace {

// Joins the generated lines with line breaks between them and none after the last, so the document
// has exactly count lines.
QString lines(int count, const std::function<QString(int)> &line) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(line(i));
    return out.join(u'\n');
}

// Whether the characters on both sides of a position run in different
// directions (a space between them takes the direction before it).
bool isDirectionBoundary(const QString &text, int u) {
    // Only strong right-to-left characters count; digits, spaces and punctuation fall on the other
    // side. The space between two Hebrew words therefore has a boundary on both of its sides.
    auto rtl = [](QChar c) {
        const auto d = c.direction();
        return d == QChar::DirR || d == QChar::DirAL;
    };
    // The two ends of the text have a character on one side only and are no boundary; the check
    // also keeps both index accesses below in range.
    if (u <= 0 || u >= text.size())
        return false;
    return rtl(text[u - 1]) != rtl(text[u]);
}

} // namespace

using CodeLayout = CodeViewFixture;

// Passing true to make() turns wrapping on. CodeLayout and the later suite names are aliases of
// one fixture class, so they group the tests without changing their setup.
TEST_F(CodeLayout, WrapWidthsGiveRowsPerLine) {
    struct Case {
        QString text;
        int columns;
        int rows;
    };
    // 100 letters at 40 columns need rows of 40, 40 and 20; 41 letters spill one onto a second
    // row. Words break at spaces: eight "word " groups take 40 of 42 columns and a ninth would end
    // at 44, so 20 words make rows of 8, 8 and 4. An empty line still has one row.
    const Case cases[] = {
        {QString(100, u'a'), 40, 3}, {QString(40, u'a'), 40, 1},
        {QString(41, u'a'), 40, 2},  {QStringLiteral("word ").repeated(20), 42, 3},
        {QString(), 40, 1},
    };
    for (const Case &c : cases) {
        CodeRenderer &r = make(c.text, true);
        // The half pixel of slack keeps rounding from pushing the last character of a full row
        // onto the next one. The gutter is added because wrapWidth() is what remains after it.
        const double width = c.columns * advance() + 0.5 + r.gutterWidth();
        r.viewportWidth = width;
        r.viewportHeight = 400;
        r.layoutContent(width, 400);
        EXPECT_NEAR(r.wrapWidth(), c.columns * advance() + 0.5, 1e-6);
        EXPECT_EQ(r.paragraphFor(0)->rowCount(), c.rows) << c.text.toStdString();
        EXPECT_EQ(r.lines().rows(0), c.rows);
        EXPECT_EQ(r.lineExtent(0), c.rows * r.lineHeight());
    }
    // Less than 100 pixels for text wraps at 100.
    CodeRenderer &narrow = make(QString(50, u'a'), true);
    // Leaves 30 pixels for text, well under the minimum.
    narrow.layoutContent(narrow.gutterWidth() + 30, 400);
    EXPECT_EQ(narrow.wrapWidth(), CodeRenderer::kMinWrapWidth);
    // Within one pixel of the width in force nothing changes; beyond it
    // the new width waits for the item's 150 ms timer.
    narrow.layoutContent(narrow.gutterWidth() + 100.8, 400);
    EXPECT_FALSE(narrow.pendingWrapWidth());
    narrow.layoutContent(narrow.gutterWidth() + 300, 400);
    ASSERT_TRUE(narrow.pendingWrapWidth());
    EXPECT_EQ(*narrow.pendingWrapWidth(), 300);
    narrow.applyWrapWidth(300);
    EXPECT_EQ(narrow.wrapWidth(), 300);
    // A new wrap width makes the earlier row counts useless, so the line goes back to being
    // unmeasured.
    EXPECT_FALSE(narrow.lines().isMeasured(0));
}

TEST_F(CodeLayout, LongLinesAreCutAtTenThousandScalars) {
    // The first line is one scalar over the limit and the second exactly at it, which pins the
    // limit as inclusive.
    CodeRenderer &r = open(QString(10001, u'x') + u'\n' + QString(10000, u'y') + QStringLiteral("\nshort"));
    EXPECT_EQ(r.lineText(0).size(), 10000);
    EXPECT_TRUE(r.isCut(0));
    EXPECT_FALSE(r.isCut(1));
    EXPECT_EQ(r.lineText(1).size(), 10000);
    // The ellipsis is painted as a row of its own on the cut line, with its own paragraph, and is
    // not part of lineText().
    const PaintList list = r.paint();
    bool marker = false;
    for (const PaintList::TextRow &row : list.rows)
        marker = marker || (row.line == 0 && row.paragraph->text() == QStringLiteral(" \u2026"));
    EXPECT_TRUE(marker);
    // The content is as wide as the cut line and its marker.
    EXPECT_NEAR(r.longestLineWidth(), r.paragraphFor(0)->longestRow() + r.cutMarker()->longestRow(), 0.01);
    // A caret past the cut shows every line whole from then on.
    controller->setSelection(Selection::collapsed(10001));
    // Offset 10001 is the end of the first line, one past the last scalar shown, so the caret
    // could not be placed while the line stayed cut.
    r.onControllerChange();
    EXPECT_TRUE(r.showsWholeLines());
    EXPECT_EQ(r.lineText(0).size(), 10001);
    EXPECT_FALSE(r.isCut(0));
}

TEST_F(CodeLayout, RowsAreSampledAbove512Lines) {
    // Lengths run from 25 to 175 letters in steps of 25, which at 40 columns gives 1, 2, 2, 3, 4,
    // 4 and 5 rows: 21 rows over 7 lines.
    const auto text = [](int count) {
        // 1 to 5 rows at 40 columns, 3 on average over any sample.
        return lines(count, [](int i) { return QString((i % 7 + 1) * 25, u'a'); });
    };
    // 512 is the last size at which every line is measured, 513 the first that is sampled, and
    // 5000 shows that the sample does not grow with the document.
    for (int count : {512, 513, 5000}) {
        CodeRenderer &r = make(text(count), true);
        const double width = 40 * advance() + 0.5 + r.gutterWidth();
        r.viewportWidth = width;
        // One pixel of height keeps the lines measured for painting to almost none, so the count
        // below reflects the sample.
        r.viewportHeight = 1;
        r.layoutContent(width, 1);
        qint64 measured = 0;
        double sum = 0;
        for (qint64 line = 0; line < count; ++line) {
            if (r.lines().isMeasured(line)) {
                ++measured;
                sum += r.lines().rows(line);
            }
        }
        if (count <= 512) {
            EXPECT_EQ(measured, count);
        } else {
            // Every (count / 64)-th line plus the ones the first paint
            // measured: about 64, whatever the size.
            EXPECT_GE(measured, 64);
            // For 513 lines the step is 513 / 64 = 8 and for 5000 it is 78; both give 65 samples.
            // Both steps leave 1 when divided by 7, so the samples go through all seven line
            // lengths in turn and their mean stays near 3.
            EXPECT_LE(measured, 66) << count;
            EXPECT_NEAR(r.lines().estimate(), sum / double(measured), 0.1);
            EXPECT_GT(r.lines().estimate(), 2.5);
            EXPECT_LT(r.lines().estimate(), 3.5);
        }
    }
}

TEST_F(CodeLayout, HiddenLinesAreNeitherPaintedNorNumbered) {
    CodeRenderer &r = open(lines(20, [](int i) { return QStringLiteral("line %1").arg(i); }));
    r.lines().setHiddenRanges({HiddenRange{8, 4}});
    const PaintList list = r.paint();
    EXPECT_EQ(list.lines, (std::vector<qint64>{0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    QStringList numbers;
    for (const PaintList::Label &label : list.numbers)
        numbers.append(label.text);
    EXPECT_FALSE(numbers.contains(QStringLiteral("5")));
    EXPECT_TRUE(numbers.contains(QStringLiteral("9")));
    EXPECT_EQ(r.lineAtY(4 * r.lineHeight() + 1), 8);
}

TEST_F(CodeLayout, EditsMoveCachedParagraphsAndWidenTheGutter) {
    CodeRenderer &r = open(lines(30, [](int i) { return QStringLiteral("key-%1: value").arg(i); }));
    // A serial identifies one built paragraph. Finding the same serial after the edit proves that
    // the paragraph was kept and not laid out again.
    const quint64 serial = r.paragraphFor(20)->serial();
    const quint64 before = r.paragraphFor(5)->serial();
    controller->replaceRange(controller->getLineStartOffset(10), controller->getLineStartOffset(10),
                             QStringLiteral("\n\n"));
    controller->notifyListeners();
    r.onControllerChange();
    EXPECT_EQ(r.paragraphFor(22)->serial(), serial);
    EXPECT_EQ(r.paragraphFor(5)->serial(), before);
    EXPECT_EQ(r.lines().lineCount(), 32);

    // The controller now serves this nine-line text, so the edit below goes to it.
    CodeRenderer &nine = open(lines(9, [](int i) { return QString::number(i); }));
    const double narrow = nine.gutterWidth();
    // One digit at 14 * 0.6 = 8.4 plus 44 of fixed padding gives 52.4. The tenth line needs a
    // second digit and adds another 8.4.
    EXPECT_NEAR(narrow, 1 * 14 * 0.6 + 2 * (14 + 8), 1e-9);
    controller->replaceRange(controller->length(), controller->length(), QStringLiteral("\nten"));
    controller->notifyListeners();
    nine.onControllerChange();
    EXPECT_NEAR(nine.gutterWidth() - narrow, 0.6 * 14, 1e-9);
}

TEST_F(CodeLayout, CachesAreThinnedAroundTheViewPast3000Entries) {
    CodeRenderer &r = open(lines(5000, [](int i) { return QStringLiteral("k%1: v").arg(i); }));
    for (qint64 line = 0; line < 3000; ++line)
        r.lineText(line);
    r.paint(); // the view is at the top: lines 0 .. about 24
    EXPECT_EQ(r.cachedTexts(), 3000);
    r.lineText(4000);
    r.paint();
    EXPECT_LE(r.cachedTexts(), 430);
    EXPECT_GE(r.cachedTexts(), 400);
}

using CodeCoordinates = CodeViewFixture;

TEST_F(CodeCoordinates, CaretAndHitTestRoundTrip) {
    const QStringList texts = {
        QStringLiteral("plain: ascii text"),
        QStringLiteral("\tkey:\t\"tab\tbed\""),
        QStringLiteral("emoji: \"x\U0001F600y\U0001D11Ez\""),
        QStringLiteral("name: \"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD\" # rtl"),
        QStringLiteral("mixed: \"abc \u0645\u0631\u062D\u0628\u0627 def\""),
        QString(),
    };
    CodeRenderer &r = open(texts.join(u'\n'));
    for (qint64 line = 0; line < texts.size(); ++line) {
        const QString &text = texts[line];
        const ParagraphPtr paragraph = r.paragraphFor(line);
        const qint64 start = controller->getLineStartOffset(line);
        const TextOffsets offsets(text);
        // Steps over caret positions, not units, so it never stops inside a surrogate pair. At the
        // text's end nextCursorPosition() returns its argument unchanged, and the u + 1 is what
        // ends the loop.
        for (int u = 0; u <= text.size(); u = u < text.size() ? paragraph->layout().nextCursorPosition(u) : u + 1) {
            // The paragraph works in UTF-16 units and the controller in scalars, so each position
            // is converted before it is added to the line's start.
            const qint64 offset = start + offsets.toScalarOffset(u);
            const CaretInfo caret = r.caretInfoAt(offset);
            EXPECT_EQ(caret.lineIndex, line);
            EXPECT_EQ(caret.offset.y(), r.lineTop(line));
            // Aims at the middle of the row, since a point on its top edge could be rounded into
            // the line above.
            const qint64 hit = r.textOffsetAt(QPointF(caret.offset.x(), caret.offset.y() + r.lineHeight() / 2));
            // Where runs of opposite directions meet, one x stands for both
            // ends of the right-to-left run: a click there gives one of them.
            if (isDirectionBoundary(text, u)) {
                EXPECT_TRUE(isDirectionBoundary(text, int(offsets.toUtf16Offset(hit - start))))
                    << "line " << line << " unit " << u;
            } else {
                EXPECT_EQ(hit, offset) << "line " << line << " unit " << u;
            }
        }
    }
    // A tab advances to the next tab stop: two columns here.
    const ParagraphPtr tabbed = r.paragraphFor(1);
    EXPECT_NEAR(tabbed->cursorToX(1).first, 2 * advance(), 0.01);
    // An astral character is one scalar and one caret step.
    const qint64 emojiLine = controller->getLineStartOffset(2);
    // The emoji is scalar 9 and takes units 9 and 10, so scalar offsets 9 and 10 correspond to
    // units 9 and 11.
    EXPECT_NEAR(r.caretInfoAt(emojiLine + 10).offset.x() - r.caretInfoAt(emojiLine + 9).offset.x(),
                r.paragraphFor(2)->cursorToX(11).first - r.paragraphFor(2)->cursorToX(9).first, 0.01);
    // Right of a line's end gives its end; below the last line, the last.
    EXPECT_EQ(r.textOffsetAt(QPointF(5000, 1)), controller->getLineStartOffset(1) - 1);
    // The last line is empty, so its only offset is the document's length.
    EXPECT_EQ(r.textOffsetAt(QPointF(5000, 5000)), controller->length());
}

TEST_F(CodeCoordinates, CaretOnAWrappedRowAndScrollingToIt) {
    CodeRenderer &r = make(QString(100, u'a') + QStringLiteral("\nb"), true);
    const double width = 40 * advance() + 0.5 + r.gutterWidth();
    r.viewportWidth = width;
    r.viewportHeight = 2 * r.lineHeight();
    r.layoutContent(width, r.viewportHeight);
    // Offset 85 is 5 columns into the third row, as two rows of 40 come before it. The x is
    // measured from the text's left edge, without the gutter.
    const CaretInfo caret = r.caretInfoAt(85);
    EXPECT_EQ(caret.offset.y(), 2 * r.lineHeight());
    EXPECT_NEAR(caret.offset.x(), 5 * advance(), 0.01);
    // The caret's row is below the view: its bottom meets the view's.
    const auto target = r.scrollForCaret(0, 10 * r.lineHeight());
    ASSERT_TRUE(target);
    controller->setSelection(Selection::collapsed(85));
    // The caret's row ends at 3 line heights and the view is 2 high, so scrolling by 1 is just
    // enough.
    EXPECT_NEAR(r.scrollForCaret(0, 10 * r.lineHeight())->y(), r.lineHeight(), 1e-9);
}

TEST_F(CodeCoordinates, HorizontalScrollKeepsTheCaretBesideTheGutter) {
    CodeRenderer &r = open(QString(300, u'a'), QSizeF(400, 100));
    controller->setSelection(Selection::collapsed(200));
    r.onControllerChange();
    const auto right = r.scrollForCaret(10000, 0);
    ASSERT_TRUE(right);
    // scrollForCaret() only returns the target; the caller has to apply it before caretRect()
    // shows the new place.
    r.scrollX = right->x();
    // Scrolling right goes only as far as needed: the caret's right edge, its width included,
    // meets the view's right edge at 400.
    EXPECT_NEAR(r.caretRect().x() + CodeRenderer::kCaretWidth, 400, 0.01);
    controller->setSelection(Selection::collapsed(10));
    r.onControllerChange();
    const auto left = r.scrollForCaret(10000, 0);
    ASSERT_TRUE(left);
    r.scrollX = left->x();
    // Going back left, the caret must stop at the gutter's edge and not at x = 0, where the gutter
    // would cover it.
    EXPECT_NEAR(r.caretRect().x(), r.gutterWidth(), 0.01);
}

TEST_F(CodeCoordinates, WordsAndGutterRanges) {
    CodeRenderer &r = open(QStringLiteral("proxy_group-1 a.b  c\nnext"));
    // The underscore belongs to the word and the hyphen ends it, so the word is the 11 characters
    // "proxy_group".
    EXPECT_EQ(r.wordAt(3), (Selection{0, 11}));
    EXPECT_EQ(r.wordAt(11), (Selection{0, 11})); // just after the word
    // Offset 18 lies between two spaces and touches no word, which gives an empty selection there.
    EXPECT_EQ(r.wordAt(18), (Selection{18, 18}));
    EXPECT_EQ(r.gutterLineRange(0), (std::pair<qint64, qint64>{0, 21}));
    EXPECT_EQ(r.gutterLineRange(1), (std::pair<qint64, qint64>{21, 25}));
}

using CodeSlices = CodeViewFixture;

TEST_F(CodeSlices, LongLinesPaintTheSliceInView) {
    QString line;
    // An emoji every 97 characters makes units and scalars drift apart and puts surrogate pairs
    // where slice ends could fall.
    for (int i = 0; line.size() < 100000; ++i)
        line += i % 97 == 0 ? QStringLiteral("\U0001F600") : QStringLiteral("a");
    CodeRenderer &r = open(QString(4096, u'b') + u'\n' + QString(4097, u'c') + u'\n' + line, QSizeF(600, 200));
    // Without this the third line would be cut at 10,000 scalars and the scrolling below would run
    // past it.
    r.showWholeLines();
    r.layoutContent(600, 200);
    // 4096 units is the longest line painted from its whole paragraph; one more makes it sliced.
    EXPECT_FALSE(r.sliceInView(0, r.lineText(0), r.paragraphFor(0)));
    EXPECT_TRUE(r.sliceInView(1, r.lineText(1), r.paragraphFor(1)));
    const QString text = r.lineText(2);
    const ParagraphPtr whole = r.paragraphFor(2);
    std::optional<LineSlice> previous;
    int rebuilt = 0;
    // The step is much smaller than the 600-pixel view, so successive views overlap and most steps
    // should find the previous slice still good.
    for (double x = 0; x < 300000; x += 173) {
        r.scrollX = x;
        const auto slice = r.sliceInView(2, text, whole);
        ASSERT_TRUE(slice);
        if (!previous || previous->start != slice->start || previous->end != slice->end) {
            ++rebuilt;
            // Only a view that left the old cover makes a new slice.
            if (previous)
                EXPECT_GT(-r.textLeft() + 600, previous->cover.right);
        }
        // The slice covers the view and never splits a surrogate pair.
        const double viewLeft = -r.textLeft();
        EXPECT_LE(slice->origin.x(), std::max(0.0, viewLeft) + 0.01);
        // Near the line's end there may be less text than view, so the slice need only reach the
        // nearer of the two right edges.
        EXPECT_GE(slice->origin.x() + slice->paragraph->longestRow(),
                  std::min(whole->longestRow(), viewLeft + 600) - 0.01);
        // A slice that began or ended on a low surrogate would leave half a character on each side
        // of the cut.
        EXPECT_FALSE(slice->start > 0 && text[slice->start].isLowSurrogate());
        EXPECT_FALSE(slice->end < text.size() && text[slice->end].isLowSurrogate());
        EXPECT_EQ(slice->scalarStart, TextOffsets(text).toScalarOffset(slice->start));
        EXPECT_EQ(slice->scalarEnd, TextOffsets(text).toScalarOffset(slice->end));
        previous = slice;
    }
    // A slice reaches at least a view width past each side, so it is made
    // again at most about every view width of scrolling, not every step.
    EXPECT_LT(rebuilt, 300000 / 600 + 5);
    // The lower limit, 300000 / 4800 = 62, guards the other side: far fewer slices would mean each
    // one is so wide that slicing saves little.
    EXPECT_GT(rebuilt, 300000 / (8 * 600));
}

TEST_F(CodeSlices, LongPlainLinesAreMeasuredInPiecesThatEditsReuse) {
    QString text;
    for (int i = 0; text.size() < 30000; ++i)
        text += i % 41 == 0 ? QStringLiteral("\U0001F600") : i % 37 == 0 ? QStringLiteral(" ") : QStringLiteral("k");
    const QFont font = editorFont(QStringLiteral("JetBrainsMono"), {}, 14);
    // The tab is two columns of 14 * 0.6 = 8.4 pixels each.
    const double h = 16.8, tab = 16.8;
    const LineParagraph whole(text, font, {}, h, tab, std::nullopt);
    // The last argument asks for measuring in pieces. Everything else is equal, so the whole-line
    // paragraph serves as the reference for positions.
    const LineParagraph pieced(text, font, {}, h, tab, std::nullopt, true);
    ASSERT_FALSE(whole.isPieced());
    ASSERT_TRUE(pieced.isPieced());
    EXPECT_EQ(pieced.rowCount(), 1);
    EXPECT_NEAR(pieced.longestRow(), whole.longestRow(), 0.5);
    // Positions, hits and clusters agree with the whole line's layout.
    for (int u = 1; u < text.size(); u += 97) {
        // A low surrogate is the middle of a character and no caret position, so the two layouts
        // need not agree on it.
        if (text[u].isLowSurrogate())
            continue;
        const double x = whole.cursorToX(u).first;
        EXPECT_NEAR(pieced.cursorToX(u).first, x, 0.5) << u;
        // The small nudge to the right keeps the point clear of the exact edge, where a rounding
        // difference between the two could pick different sides.
        EXPECT_EQ(pieced.xToCursor(x + 0.1, h / 2), whole.xToCursor(x + 0.1, h / 2)) << u;
        const auto a = pieced.clusterAt(x + 2);
        const auto b = whole.clusterAt(x + 2);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->start, b->start) << u;
        EXPECT_EQ(a->end, b->end) << u;
        EXPECT_NEAR(a->left, b->left, 0.5) << u;
    }
    // Points outside the text are clamped to its first and last positions.
    EXPECT_EQ(pieced.xToCursor(-5, 0), 0);
    EXPECT_EQ(pieced.xToCursor(pieced.longestRow() + 50, 0), text.size());
    ASSERT_EQ(pieced.rangeRects(10, 20).size(), 1u);
    EXPECT_NEAR(pieced.rangeRects(10, 20).front().width(), whole.rangeRects(10, 20).front().width(), 0.01);
    // An edit in the middle or at the end measures again only the pieces it
    // touched, and the result is what measuring afresh gives.
    for (const auto &[at, insert] :
         {std::pair{15000, QStringLiteral("typed")}, {int(text.size()), QStringLiteral("z")}}) {
        QString edited = text;
        edited.insert(at, insert);
        // The unedited paragraph is passed as the source of piece measurements. Both edits start
        // from it, so the second does not build on the first.
        const LineParagraph again(edited, font, {}, h, tab, std::nullopt, true, &pieced);
        const LineParagraph fresh(edited, font, {}, h, tab, std::nullopt, true);
        // The edited text has over 20 pieces, and an insertion may disturb only the piece it falls
        // in and its neighbours.
        EXPECT_LE(again.piecesMeasured(), 3) << at;
        EXPECT_GT(fresh.piecesMeasured(), 20);
        EXPECT_NEAR(again.longestRow(), fresh.longestRow(), 0.5) << at;
        EXPECT_NEAR(again.cursorToX(at + 1).first, fresh.cursorToX(at + 1).first, 0.5) << at;
        EXPECT_NEAR(again.cursorToX(int(edited.size())).first, fresh.longestRow(), 0.5) << at;
    }
}

using CodeLayers = CodeViewFixture;

TEST_F(CodeLayers, SelectionsAndMatchesFillTheirRows) {
    CodeRenderer &r = open(QStringLiteral("alpha\n\nbeta gamma"));
    controller->setSelection(Selection{2, 9});
    r.onControllerChange();
    PaintList list = r.paint();
    // Line 0 from column 2, the empty line as an 8-pixel block, line 2 to
    // column 2.
    ASSERT_EQ(list.under.size(), 3u);
    EXPECT_NEAR(list.under[0].rect.width(), 3 * advance(), 0.01);
    EXPECT_NEAR(list.under[1].rect.width(), 8, 1e-9);
    EXPECT_NEAR(list.under[1].rect.left(), r.textLeft(), 1e-9);
    EXPECT_NEAR(list.under[2].rect.width(), 2 * advance(), 0.01);
    for (const auto &rect : list.under)
        EXPECT_NEAR(rect.rect.height(), r.lineHeight(), 1e-9);

    // The selection is collapsed first so that its rectangles do not mix with those of the matches
    // in the same layer.
    controller->setSelection(Selection::collapsed(0));
    r.onControllerChange();
    // A match across a line break is filled on both lines.
    r.setSearchHighlights({SearchHighlight{3, 7, true}, SearchHighlight{12, 17, false}});
    list = r.paint();
    ASSERT_EQ(list.under.size(), 2u);
    EXPECT_EQ(list.under[0].color, QColor(0xFF01A2FF));
    EXPECT_NEAR(list.under[0].rect.width(), 2 * advance(), 0.01);
    EXPECT_EQ(list.under[1].color, QColor::fromRgba(0xA348D7FF));
    EXPECT_NEAR(list.under[1].rect.left(), r.textLeft() + 5 * advance(), 0.01);
}

TEST_F(CodeLayers, TheCompositionCoversItsLineAndRedrawsAViewWidthOfTheTail) {
    const QString longLine(20000, u'q');
    CodeRenderer &r = open(QStringLiteral("key: value\n") + longLine, QSizeF(600, 200));
    r.showWholeLines();
    r.hasFocus = true;
    QtImeAdapter adapter(controller->ime());
    adapter.attach();
    struct Case {
        qint64 offset;
        qsizetype tailUnits; // at most
    };
    // At offset 5 the tail is "value", 5 units. The second case stands 300 columns into the long
    // line, where a 600-pixel view holds about 71 characters of 8.4 pixels, so 85 units is a loose
    // upper limit against the 19,700 that follow.
    for (const Case &c : {Case{5, 5}, Case{11 + 300, 600 / 8 + 10}}) {
        controller->setSelection(Selection::collapsed(c.offset));
        r.onControllerChange();
        // The Cursor attribute puts the caret after the first letter of "ab", so it has to be
        // drawn within the composing text and not at its end.
        QInputMethodEvent event(QStringLiteral("ab"), {{QInputMethodEvent::Cursor, 1, 1}});
        adapter.handle(event);
        r.onControllerChange();
        r.layoutContent(600, 200);
        const PaintList list = r.paint();
        ASSERT_EQ(list.compositionRows.size(), 2u) << c.offset;
        ASSERT_EQ(list.compositionCover.size(), 1u);
        const PaintList::TextRow &composing = list.compositionRows[0];
        const PaintList::TextRow &tail = list.compositionRows[1];
        EXPECT_EQ(composing.paragraph->text(), QStringLiteral("ab"));
        EXPECT_NEAR(composing.origin.x(), r.toView(r.caretInfo().offset).x(), 0.01);
        // The text after the insertion point is drawn again, shifted right by the composition's
        // width, because the composing text is not yet part of the line.
        EXPECT_NEAR(tail.origin.x(), composing.origin.x() + r.compositionWidth(), 0.01);
        EXPECT_LE(tail.paragraph->text().size(), c.tailUnits);
        EXPECT_GE(tail.paragraph->text().size(), std::min<qsizetype>(5, c.tailUnits));
        // The cover hides the line from the insertion point on.
        EXPECT_NEAR(list.compositionCover[0].rect.left(), composing.origin.x(), 0.01);
        EXPECT_NEAR(r.compositionCaretX(), composing.paragraph->cursorToX(1).first, 0.01);
        // One caret, inside the composing text.
        ASSERT_EQ(list.over.size(), 1u);
        EXPECT_NEAR(list.over[0].rect.left(), composing.origin.x() + r.compositionCaretX(), 0.01);
        // Ends the composition so that the next case starts without one, and checks that its rows
        // disappear.
        controller->ime().commitComposition();
        r.onControllerChange();
        EXPECT_TRUE(r.paint().compositionRows.empty());
    }
}

TEST_F(CodeLayers, BracketPairsAtTheCaretAreBoxed) {
    CodeRenderer &r = open(QStringLiteral("f(a[1]) x"));
    r.hasFocus = true;
    struct Case {
        qint64 caret;
        std::optional<std::pair<qint64, qint64>> pair;
    };
    // The pair lists the bracket beside the caret first and its partner second: at 7 it is ")" at
    // 6, then "(" at 1. In these cases an opening bracket counts when it follows the caret and a
    // closing one when it precedes it, which is why 5 gives nothing.
    const Case cases[] = {
        {7, std::pair<qint64, qint64>{6, 1}}, // right after ")"
        {1, std::pair<qint64, qint64>{1, 6}}, // before "(" after a letter
        {3, std::pair<qint64, qint64>{3, 5}}, // before "["
        {5, std::nullopt},                    // before "]" after "1"
        {9, std::nullopt},
    };
    for (const Case &c : cases) {
        controller->setSelection(Selection::collapsed(c.caret));
        r.onControllerChange();
        EXPECT_EQ(r.bracketPairAtCursor(), c.pair) << c.caret;
        const PaintList list = r.paint();
        // Four strokes per box, and the caret.
        EXPECT_EQ(list.over.size(), c.pair ? 9u : 1u) << c.caret;
    }
    // The caret returns to 7, which gave a pair above, so the missing result can only come from
    // the pause.
    r.bracketPaused = true;
    controller->setSelection(Selection::collapsed(7));
    r.onControllerChange();
    EXPECT_FALSE(r.bracketPairAtCursor());
}

TEST_F(CodeLayers, GuidesMarkBlocksAndEmphasiseTheCaretsInnermost) {
    CodeRenderer &r = open(QStringLiteral("a:\n  b:\n    c: 1\n    d: 2\n  e: 3\nf: 4"));
    controller->setSelection(Selection::collapsed(controller->getLineStartOffset(2) + 5));
    r.onControllerChange();
    const std::vector<GuideBlockEntry> blocks = r.guideBlocks(0, 5);
    ASSERT_GE(blocks.size(), 2u);
    const PaintList list = r.paint();
    std::vector<PaintList::Rect> guides;
    // Guides share the layer under the text with wider fills, so they are picked out by width: at
    // most one pixel, and exactly one for the emphasised guide.
    for (const auto &rect : list.under)
        if (rect.rect.width() <= 1.0)
            guides.push_back(rect);
    ASSERT_EQ(guides.size(), blocks.size());
    int emphasised = 0;
    for (const auto &guide : guides)
        emphasised += guide.rect.width() == 1.0 ? 1 : 0;
    EXPECT_EQ(emphasised, 1);
    // The inner block's guide stands at its header's indentation.
    const auto inner = std::find_if(blocks.begin(), blocks.end(), [](const auto &b) { return b.startLine == 1; });
    ASSERT_NE(inner, blocks.end());
    EXPECT_NEAR(inner->guideX, 2 * advance(), 0.01);
    EXPECT_TRUE(CodeRenderer::shouldShortenGuideToPreviousLine(QStringLiteral("if (x) {  ")));
    EXPECT_FALSE(CodeRenderer::shouldShortenGuideToPreviousLine(QStringLiteral("a: [1]")));
}

TEST_F(CodeLayers, SelectionHandlesAndTheVisibleSelection) {
    CodeRenderer &r = open(QStringLiteral("alpha beta\ngamma\ndelta"));
    EXPECT_NEAR(r.lineHeight(), 16.8, 1e-9);
    // The radius is half the 16.8 line height.
    EXPECT_NEAR(r.handleRadius(), 8.4, 1e-9);
    EXPECT_NEAR(r.handleSize(), 20.16, 1e-9);
    r.paint();
    EXPECT_FALSE(r.startHandleRect());
    controller->setSelection(Selection{6, 13});
    r.onControllerChange();
    r.paint();
    ASSERT_TRUE(r.startHandleRect());
    ASSERT_TRUE(r.endHandleRect());
    // Each handle hangs below its line and is shifted outwards: the start handle to the left of
    // its column, the end handle to the right.
    EXPECT_NEAR(r.startHandleRect()->center().x(), r.textLeft() + 6 * advance() - r.handleOverhang(), 0.01);
    EXPECT_NEAR(r.startHandleRect()->center().y(), r.lineHeight() + r.handleRadius(), 0.01);
    EXPECT_NEAR(r.endHandleRect()->center().x(), r.textLeft() + 2 * advance() + r.handleOverhang(), 0.01);
    const auto visible = r.visibleSelectionRect();
    ASSERT_TRUE(visible);
    // A selection over several lines reports the full rows, so its left edge is the gutter and not
    // column 6.
    EXPECT_EQ(visible->left(), r.gutterWidth());
    EXPECT_EQ(visible->top(), 0);
    EXPECT_NEAR(visible->bottom(), 2 * r.lineHeight(), 1e-9);
    // The caret's rectangle is published only while it is in view.
    controller->setSelection(Selection::collapsed(8));
    r.onControllerChange();
    ASSERT_TRUE(r.visibleCaretRect());
    // The caret stands on the first line, which ends at 16.8, so scrolling by 100 takes it out of
    // view.
    r.scrollY = 100;
    EXPECT_FALSE(r.visibleCaretRect());

    TextStyle small = quillet::test::editorTextStyle(10);
    small.height = 1;
    r.setTextStyle(small);
    // Half of this smaller line would be 5, so the lower limit of 6 applies.
    EXPECT_EQ(r.handleRadius(), 6);
}

TEST_F(CodeLayout, TypingInAWideLineSetsTheContentWidthToIt) {
    CodeRenderer &r = open(QString(300, u'a') + u'\n' + QString(200, u'b'), QSizeF(400, 200));
    EXPECT_NEAR(r.longestLineWidth(), 300 * advance(), 0.5);
    controller->setSelection(Selection::collapsed(301 + 10));
    r.onControllerChange();
    controller->typeText(QStringLiteral("x"));
    r.onControllerChange();
    EXPECT_EQ(r.lineText(1).size(), 201); // from the line buffer
    EXPECT_NEAR(r.lineWidth(1), 201 * advance(), 0.5);
    // The flush 100 ms later is the line edit that measures the line.
    controller->flushBuffer();
    r.onControllerChange();
    EXPECT_NEAR(r.longestLineWidth(), 201 * advance(), 0.5);
    EXPECT_TRUE(r.takeNeedsLayout());
}

TEST_F(CodeLayout, PaintedLinesArePlainUntilTheBackgroundHighlightingReturns) {
    // 24 lines in view, 2,400 units together: the worker's share.
    CodeRenderer &r = open(lines(
        40, [](int i) { return QStringLiteral("key-%1: \"%2\"").arg(i, 3, 10, QChar(u'0')).arg(QString(89, u'v')); }));
    r.setLanguage(Language::yaml);
    TextStyle attr;
    attr.color = QColor(Qt::blue);
    // Gives one token kind a style, so that the check after the second paint has formats to find.
    r.setEditorTheme({{QStringLiteral("attr"), attr}});
    bool ready = false;
    r.onHighlightReady = [&ready] { ready = true; };
    r.paint();
    EXPECT_FALSE(r.paragraphFor(0)->highlighted);
    EXPECT_TRUE(r.paragraphFor(0)->layout().formats().isEmpty());
    EXPECT_TRUE(r.highlighter().warmUpPending());
    QElapsedTimer timer;
    timer.start();
    // The ready callback arrives through the event loop, which nothing else runs here, so events
    // are processed by hand. After ten seconds the loop gives up and the assertion after it fails
    // the test.
    while (!ready && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(ready);
    // The callback alone does not change what is shown; this paint replaces the plain paragraphs
    // with highlighted ones.
    r.paint();
    EXPECT_TRUE(r.paragraphFor(0)->highlighted);
    EXPECT_FALSE(r.paragraphFor(0)->layout().formats().isEmpty());
}

TEST_F(CodeLayers, FoldsFromTheFoldingLayerDrawIconsBandsAndMarkers) {
    CodeRenderer &r =
        open(lines(12, [](int i) { return i % 4 == 0 ? QStringLiteral("block:") : QStringLiteral("  item: 1"); }));
    // A stand-in for the folding layer: blocks at lines 0, 4 and 8, the
    // one at 4 folded (its lines hidden).
    r.folds.rangeAt = [](qint64 line) -> std::optional<FoldInfo> {
        if (line % 4 != 0)
            return std::nullopt;
        // A block runs from its header to the third line after it, both included.
        return FoldInfo{line, line + 3, line == 4};
    };
    r.lines().setHiddenRanges({HiddenRange{8, 5}});
    const PaintList list = r.paint();
    ASSERT_EQ(list.icons.size(), 3u);
    EXPECT_FALSE(list.icons[0].folded);
    EXPECT_TRUE(list.icons[1].folded);
    int bands = 0, markers = 0;
    // The folded header's band is the only fill that starts at the gutter's edge, which is how it
    // is told from the guides.
    for (const auto &rect : list.under)
        bands += rect.rect.left() == r.gutterWidth() ? 1 : 0;
    for (const auto &row : list.rows)
        markers += row.paragraph->text() == QStringLiteral(" ...") ? 1 : 0;
    EXPECT_EQ(bands, 1);
    EXPECT_EQ(markers, 1);
    // The marker after "block:" on line 4 (the fifth visible row here).
    const double y = r.lineTop(4) + r.lineHeight() / 2;
    // "block:" is 6 columns wide and the marker " ..." 4, so two columns further on is the
    // marker's middle.
    const double x = r.textLeft() + 6 * advance() + 2 * advance();
    EXPECT_TRUE(r.foldMarkerAt(QPointF(x, y)));
    EXPECT_FALSE(r.foldMarkerAt(QPointF(r.textLeft() + 2 * advance(), y)));
    EXPECT_TRUE(r.foldIconAt(QPointF(r.gutterWidth() - 4, y), 4));
    EXPECT_FALSE(r.foldIconAt(QPointF(2, y), 4));
    EXPECT_FALSE(r.foldIconAt(QPointF(r.gutterWidth() - 4, y), 9));
    // A press on the folded header's number selects the whole block.
    EXPECT_EQ(r.gutterLineRange(4),
              (std::pair<qint64, qint64>{controller->getLineStartOffset(4), controller->getLineStartOffset(8)}));
}

TEST_F(CodeSlices, WrappedLongLinesAreSlicedByRows) {
    CodeRenderer &r = make(QString(20000, u'w'), true);
    const double width = 100 * advance() + 0.5 + r.gutterWidth();
    r.viewportWidth = width;
    r.viewportHeight = 10 * r.lineHeight();
    r.layoutContent(width, r.viewportHeight);
    const QString text = r.lineText(0);
    const ParagraphPtr whole = r.paragraphFor(0);
    // A wrapped line is not cut at 10,000: all 20,000 characters are there, in 200 rows of 100.
    ASSERT_EQ(whole->rowCount(), 200);
    // At the top the slice starts at the line's start and covers the view
    // plus one view height below.
    auto top = r.sliceInView(0, text, whole);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->start, 0);
    // Rows 0 to 20 are taken: 10 in view, 10 below and one more for a row that is partly visible.
    EXPECT_EQ(top->end, whole->rowStart(21));
    // In the middle: one view height above and below.
    r.scrollY = 100 * r.lineHeight();
    auto middle = r.sliceInView(0, text, whole);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->start, whole->rowStart(90));
    EXPECT_EQ(middle->origin.y(), 90 * r.lineHeight());
    // Scrolled to row 100, the slice begins 10 rows higher at 90 and ends before 100 + 10 + 10 + 1
    // = 121.
    EXPECT_EQ(middle->end, whole->rowStart(121));
    // Near the end it runs to the text's end.
    r.scrollY = 195 * r.lineHeight();
    // From row 195 the same sum gives 216, past the last row, so the end is held at the text's
    // length.
    auto bottom = r.sliceInView(0, text, whole);
    ASSERT_TRUE(bottom);
    EXPECT_EQ(bottom->end, text.size());
    // An edited line's old slice is not used again.
    const quint64 serial = bottom->paragraph->serial();
    // Asking again with the same text and scroll position returns the same paragraph, so only the
    // changed text can explain the new serial below.
    EXPECT_EQ(r.sliceInView(0, text, whole)->paragraph->serial(), serial);
    const QString edited = text + u'x';
    EXPECT_NE(r.sliceInView(0, edited, whole)->paragraph->serial(), serial);
}

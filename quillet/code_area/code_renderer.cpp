/*
 * Turns document lines, selection, folds, matches and composing text into one `PaintList` per
 * frame, and answers hit tests, caret positions and scroll targets from the same laid-out text. A
 * line goes from `lineText` through its highlight spans to a `LineParagraph` in `paragraphFor`; a
 * long line is then drawn from a slice around the view. Building a paragraph can change the line's
 * row count or the longest width, which sets `needsLayout_`, so painting may itself ask for
 * another layout. `onControllerChange` brings the caches in step with an edit and has to run
 * before the next paint. Document offsets count scalars while paragraphs count UTF-16 units, and
 * `TextOffsets` converts between them.
 */
#include "quillet/code_area/code_renderer.h"

#include "nimbrel/bridge/nimbrel_lib.h"
#include "quillet/ime.h"
#include "quillet/text_offsets.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace quillet {

namespace {

// Numbers paragraphs from 1. Unlike an address, a serial does not come back when a paragraph is
// freed and another takes its memory, so it can stand for the paragraph in a key.
std::atomic<quint64> nextParagraphSerial{1};

// QFixed keeps 6 of its 32 bits for the fraction and ends near 33.5 million, so this width leaves
// about a factor of two for sums of positions.
constexpr double kLayoutUnbounded = 16e6; // within QFixed's range

// True when a cut at `index` would split a valid surrogate pair. In an `a`, a pair and a `b`
// (units 0 to 3) only index 2 gives true. Both ends of the text and a lone low surrogate give
// false, so callers may pass any boundary.
bool isLowSurrogateAt(const QString &text, qsizetype index) {
    return index > 0 && index < text.size() && text[index].isLowSurrogate() && text[index - 1].isHighSurrogate();
}

// Counts by dividing by ten: 1234 goes to 123, 12 and 1, which makes 4 digits. Zero has one digit,
// and a negative number counts as zero.
qint64 decimalDigits(qint64 n) {
    qint64 digits = 1;
    for (n = std::max<qint64>(n, 0); n >= 10; n /= 10)
        ++digits;
    return digits;
}

// Replaces the colour's own alpha (0 to 255) and does not multiply it, so a translucent input can
// come out more opaque.
QColor withAlpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

} // namespace

// ---------------------------------------------------------------- paragraphs

namespace {

// Shared by whole lines and pieces, so that both measure alike. Trailing spaces count towards the
// natural width; without that, a piece that ends in a space would be too narrow and the pieces
// after it would start too far left. The direction is fixed to left-to-right whatever the text
// holds.
QTextOption paragraphOption(bool wrap, double tabWidth) {
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(tabWidth);
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    return option;
}

// Only a line on one unbounded row and without formats is split into pieces. The constructor asks
// twice, once to choose the text of `layout_` and once in its body, and both calls have to get the
// same answer.
bool isPiecedLine(const QString &text, const QList<QTextLayout::FormatRange> &formats, bool bounded, bool mayPiece) {
    return mayPiece && !bounded && formats.isEmpty() && text.size() > LineParagraph::kPiecedAbove;
}

// Where a piece that starts at `start` ends, at most at `limit`: after a
// tab or else a space in the second half of its nominal length, else at
// that length moved past a low surrogate or a combining mark; a rest of up
// to half a piece more stays with it.
int pieceEnd(const QString &text, int start, int limit) {
    constexpr int nominal = int(LineParagraph::kPieceUnits);
    // With a nominal length of 1000, a rest of 1500 units stays whole and one of 1501 is cut. This
    // keeps the last piece from being tiny, and past this test `target` lies below `limit`, so the
    // reads of `text` below stay in range.
    if (limit - start <= nominal + nominal / 2)
        return limit;
    const int target = start + nominal;
    // The whole window is searched for a tab before any space is considered, so a far tab wins
    // over a near space. Each piece counts its tab stops from its own left edge: after a tab the
    // next piece begins on a stop of this one, and the stops of the two line up if this piece
    // began on a stop.
    for (QChar wanted : {QChar(u'\t'), QChar(u' ')})
        for (int i = target; i > start + nominal / 2; --i)
            if (text[i - 1] == wanted)
                return i;
    // No tab or space was found. Cutting before a low surrogate or a mark would part it from its
    // base character, so the end moves right, at most to `limit`. The result lies beyond `start`,
    // which the loop in `measurePieces` needs to finish.
    int i = target;
    while (i < limit && (text[i].isLowSurrogate() || text[i].isMark()))
        ++i;
    return i;
}

} // namespace

// Lays the text out once; a paragraph's text and font do not change afterwards. An absent or
// infinite `width` means a single unbounded row. For an empty or a pieced text `layout_` holds
// just a space, so that there is still one row, while `text_` keeps the real text; this is why the
// query methods clamp to `text_.size()`. `previous` is read only during construction and need not
// outlive it.
LineParagraph::LineParagraph(const QString &text, const QFont &font, const QList<QTextLayout::FormatRange> &formats,
                             double lineHeight, double tabWidth, std::optional<double> width, bool mayPiece,
                             const LineParagraph *previous)
    : text_(text), layout_(text.isEmpty() || isPiecedLine(text, formats, width && std::isfinite(*width), mayPiece)
                               ? QStringLiteral(" ")
                               : text,
                           font),
      lineHeight_(lineHeight), serial_(nextParagraphSerial++), font_(font), tabWidth_(tabWidth) {
    const bool bounded = width && std::isfinite(*width);
    const bool pieced = isPiecedLine(text, formats, bounded, mayPiece);
    layout_.setTextOption(paragraphOption(bounded, tabWidth));
    if (!pieced)
        layout_.setFormats(formats);
    // Keeps the shaped glyphs after `endLayout`, so that the many cursor and hit queries do not
    // shape the text again.
    layout_.setCacheEnabled(true);
    // Every row is one line height, its baseline where the editor font puts
    // it, whatever fallback glyphs it holds.
    const QFontMetricsF metrics(font);
    // Centres the font's ascent and descent in the line height. With a line height of 24, an
    // ascent of 15 and a descent of 4 the baseline is (24 - 19) / 2 + 15 = 17.5 below the row's
    // top.
    const double baseline = (lineHeight - (metrics.ascent() + metrics.descent())) / 2 + metrics.ascent();
    layout_.beginLayout();
    for (int row = 0;; ++row) {
        QTextLine line = layout_.createLine();
        if (!line.isValid())
            break;
        // A wrap width below 1 counts as 1, and a huge one is held to the range QFixed can store.
        line.setLineWidth(bounded ? std::clamp(*width, 1.0, kLayoutUnbounded) : kLayoutUnbounded);
        // Subtracting the row's own ascent puts its baseline on the fixed place. With a baseline
        // of 17.5, a row whose fallback glyphs have an ascent of 18 starts at -0.5, and its
        // letters still line up with those of its neighbours.
        line.setPosition(QPointF(0, row * lineHeight + baseline - line.ascent()));
        longestRow_ = std::max(longestRow_, double(line.naturalTextWidth()));
    }
    layout_.endLayout();
    // The widths of the old pieces hold only for the same font and tab width, so a paragraph built
    // with others is not reused. `measurePieces` also replaces `longestRow_`, which up to here
    // describes the single space.
    if (pieced)
        measurePieces(previous && previous->isPieced() && previous->font_ == font_ && previous->tabWidth_ == tabWidth_
                          ? previous
                          : nullptr);
}

LineParagraph::~LineParagraph() = default;

// Lays units `start` to `end` out as a text of their own at x 0. Callers add the piece's `x` to
// what they read from it and subtract its `start` from the positions they pass in.
std::unique_ptr<QTextLayout> LineParagraph::layPiece(int start, int end) const {
    auto layout = std::make_unique<QTextLayout>(text_.mid(start, end - start), font_);
    layout->setTextOption(paragraphOption(false, tabWidth_));
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(kLayoutUnbounded);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    return layout;
}

// Fills `pieces_` so that they cover the text without gaps, and measures only what an edit
// touched. Say the old pieces are 0-1000, 1000-2000 and 2000-3000 and 5 units are inserted at
// 1500. The prefix is 1500 and the suffix 1500, so the first piece stays, the third moves to
// 2005-3005, and only 1000-2005 is laid out again.
void LineParagraph::measurePieces(const LineParagraph *previous) {
    const int n = int(text_.size());
    // The pieces of the previous text that the edit left alone: those
    // wholly before the first changed unit and those wholly after the last
    // (moved by the change in length).
    std::vector<Piece> head;
    std::vector<Piece> tail;
    if (previous) {
        const QString &old = previous->text_;
        const int m = int(old.size());
        const int prefix = int(commonPrefixLength(old, text_));
        // The suffix may use only what the prefix left of the shorter text. Going from `aaaa` to
        // `aaa`, the prefix takes 3 units and the suffix gets none; otherwise both would claim the
        // same units and a piece could be kept twice.
        const int suffix = int(commonSuffixLength(old, text_, std::min(n, m) - prefix));
        for (const Piece &piece : previous->pieces_) {
            // A piece that overlaps the change goes to neither list. The kept ones carry only a
            // valid width at this point, as every `x` is computed again at the end.
            if (piece.end <= prefix)
                head.push_back(piece);
            else if (piece.start >= m - suffix)
                tail.push_back(Piece{piece.start + n - m, piece.end + n - m, 0, piece.width});
        }
    }
    // The stretch to measure. `from` cannot pass `to`, since the prefix and the suffix do not
    // overlap.
    int from = head.empty() ? 0 : head.back().end;
    int to = tail.empty() ? n : tail.front().start;
    // A small change joins a neighbour, so that typing does not leave a
    // trail of tiny pieces.
    constexpr int small = int(kPieceUnits / 2);
    // The piece before is joined first, and the test below then sees the larger stretch, so the
    // piece after joins only if that is still small. A deletion exactly between two pieces leaves
    // an empty stretch and still lays out a neighbour again.
    if (to - from < small && !head.empty()) {
        from = head.back().start;
        head.pop_back();
    }
    if (to - from < small && !tail.empty()) {
        to = tail.front().end;
        tail.erase(tail.begin());
    }
    pieces_ = std::move(head);
    for (int start = from; start < to;) {
        const int end = pieceEnd(text_, start, to);
        std::unique_ptr<QTextLayout> layout = layPiece(start, end);
        pieces_.push_back(Piece{start, end, 0, double(layout->lineAt(0).naturalTextWidth())});
        ++piecesMeasured_;
        // The layout just made is kept under the piece's index, since the next query is likely to
        // need it. Appending the tail later does not shift these indices.
        pieceLayouts_.emplace_back(int(pieces_.size()) - 1, std::move(layout));
        if (pieceLayouts_.size() > 4)
            pieceLayouts_.erase(pieceLayouts_.begin());
        start = end;
    }
    pieces_.insert(pieces_.end(), tail.begin(), tail.end());
    // Each piece starts where the widths before it end: widths of 800, 750 and 900 give `x` values
    // of 0, 800 and 1550 and a total of 2450.
    double x = 0;
    for (Piece &piece : pieces_) {
        piece.x = x;
        x += piece.width;
    }
    longestRow_ = x;
}

// A cache of the four piece layouts used last, with the newest at the back and the front one
// evicted. A hit is rotated to the back, and a miss lays the piece out again. The reference stays
// good when the vector moves its entries, but not once four other pieces have been asked for, so
// use it at once. The method is const yet changes the cache, so two threads must not query one
// paragraph together.
const QTextLayout &LineParagraph::pieceLayout(int index) const {
    for (auto it = pieceLayouts_.begin(); it != pieceLayouts_.end(); ++it) {
        if (it->first == index) {
            std::rotate(it, std::next(it), pieceLayouts_.end());
            return *pieceLayouts_.back().second;
        }
    }
    pieceLayouts_.emplace_back(index, layPiece(pieces_[index].start, pieces_[index].end));
    if (pieceLayouts_.size() > 4)
        pieceLayouts_.erase(pieceLayouts_.begin());
    return *pieceLayouts_.back().second;
}

// Finds the last piece whose start is not after `position`. A position on a border belongs to the
// piece that begins there, one past the end to the last piece, and a negative one to the first.
int LineParagraph::pieceAt(int position) const {
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), position,
                               [](int p, const Piece &piece) { return p < piece.start; });
    return int(std::max<std::ptrdiff_t>(0, std::distance(pieces_.begin(), it) - 1));
}

// The same search by x, which works because the `x` values ascend. A point left of the text gives
// the first piece and one right of it the last.
int LineParagraph::pieceAtX(double x) const {
    auto it =
        std::upper_bound(pieces_.begin(), pieces_.end(), x, [](double v, const Piece &piece) { return v < piece.x; });
    return int(std::max<std::ptrdiff_t>(0, std::distance(pieces_.begin(), it) - 1));
}

// The edge before the unit at `position`, or the full width at the end of the text. On a border
// between pieces this reads the later piece, whereas `cursorToX` reads the earlier one.
double LineParagraph::xAt(int position) const {
    if (position >= text_.size())
        return longestRow_;
    const int k = pieceAt(position);
    return pieces_[k].x + pieceLayout(k).lineAt(0).cursorToX(position - pieces_[k].start);
}

// The end of the text is allowed as a position and belongs to the last row.
int LineParagraph::rowOf(int position) const {
    if (isPieced())
        return 0;
    const QTextLine line = layout_.lineForTextPosition(std::clamp(position, 0, int(text_.size())));
    return line.isValid() ? line.lineNumber() : std::max(0, rowCount() - 1);
}

// The row is clamped to those that exist. The result is held to the text's size, because `layout_`
// may contain the single space in place of an empty text.
int LineParagraph::rowStart(int row) const {
    if (isPieced())
        return 0;
    const QTextLine line = layout_.lineAt(std::clamp(row, 0, std::max(0, rowCount() - 1)));
    return line.isValid() ? std::min(line.textStart(), int(text_.size())) : 0;
}

// Gives the caret's x and row. The row is that of the character before the slot, so at a soft wrap
// the caret stays at the end of the upper row: if row 0 holds units 0 to 9, position 10 is at the
// right edge of row 0, not at the left of row 1.
std::pair<double, int> LineParagraph::cursorToX(int position) const {
    position = std::clamp(position, 0, int(text_.size()));
    if (position == 0 || rowCount() == 0)
        return {0.0, 0};
    if (isPieced()) {
        // The slot after the character before it: in that character's piece.
        const int k = pieceAt(position - 1);
        return {pieces_[k].x + pieceLayout(k).lineAt(0).cursorToX(position - pieces_[k].start), 0};
    }
    // The slot after the character before it: on that character's row.
    const int row = rowOf(position - 1);
    const QTextLine line = layout_.lineAt(row);
    return {line.cursorToX(position), row};
}

// Picks the slot nearest to `x` on the row that holds `y`; points outside are clamped to the
// nearest row and to the text. A pieced line has one row, so `y` plays no part there. The result
// counts UTF-16 units.
int LineParagraph::xToCursor(double x, double y) const {
    if (rowCount() == 0 || text_.isEmpty())
        return 0;
    if (isPieced()) {
        const int k = pieceAtX(x);
        const int local = pieceLayout(k).lineAt(0).xToCursor(x - pieces_[k].x, QTextLine::CursorBetweenCharacters);
        return std::clamp(pieces_[k].start + local, 0, int(text_.size()));
    }
    const int row = std::clamp(int(std::floor(y / lineHeight_)), 0, rowCount() - 1);
    const QTextLine line = layout_.lineAt(row);
    return std::clamp(line.xToCursor(x, QTextLine::CursorBetweenCharacters), 0, int(text_.size()));
}

// Rectangles for the units from `start` up to but not including `end`, one per row and each a full
// line height, relative to the paragraph's top left. An empty or reversed range gives none.
std::vector<QRectF> LineParagraph::rangeRects(int start, int end) const {
    std::vector<QRectF> out;
    start = std::clamp(start, 0, int(text_.size()));
    end = std::clamp(end, 0, int(text_.size()));
    if (start >= end)
        return out;
    if (isPieced()) {
        // Only the pieces that hold the two ends are laid out, however many lie between them.
        const double x1 = xAt(start);
        const double x2 = xAt(end);
        out.emplace_back(QPointF(std::min(x1, x2), 0), QPointF(std::max(x1, x2), lineHeight_));
        return out;
    }
    // Starts at the row that holds `start` and leaves once a row begins at or after `end`, so rows
    // outside the range cost nothing.
    for (int row = rowOf(start); row < rowCount(); ++row) {
        const QTextLine line = layout_.lineAt(row);
        const int rowBegin = line.textStart();
        const int rowEnd = rowBegin + line.textLength();
        if (rowBegin >= end)
            break;
        const int a = std::max(start, rowBegin);
        const int b = std::min(end, rowEnd);
        if (a >= b)
            continue;
        // Right-to-left text can put the later position further left, hence the minimum and
        // maximum below.
        const double x1 = line.cursorToX(a);
        const double x2 = line.cursorToX(b);
        const double top = row * lineHeight_;
        QRectF rect(QPointF(std::min(x1, x2), top), QPointF(std::max(x1, x2), top + lineHeight_));
        if (!out.empty() && std::abs(out.back().top() - top) < 0.01)
            out.back() = out.back().united(rect);
        else
            out.push_back(rect);
    }
    return out;
}

// Finds the whole character, with its marks or surrogate pair, under `x` on a row, and its left
// and right edges. The slicing code cuts at these ends so that no character is split. The work is
// done in the coordinates of the piece or of the layout and moved back by `base` and `left` at the
// end.
std::optional<LineParagraph::Cluster> LineParagraph::clusterAt(double x, int row) const {
    if (text_.isEmpty() || rowCount() == 0)
        return std::nullopt;
    const bool pieced = isPieced();
    const int k = pieced ? pieceAtX(x) : 0;
    const QTextLayout &layout = pieced ? pieceLayout(k) : layout_;
    const int base = pieced ? pieces_[k].start : 0;
    const double left = pieced ? pieces_[k].x : 0;
    const int size = pieced ? pieces_[k].end - base : int(text_.size());
    const QTextLine line = layout.lineAt(pieced ? 0 : std::clamp(row, 0, rowCount() - 1));
    int position = std::clamp(line.xToCursor(x - left, QTextLine::CursorOnCharacter), 0, size);
    // Right of the text there is no character, so the last one is taken.
    if (position >= size)
        position = layout.previousCursorPosition(size);
    // At least one unit is covered, even if the layout reports no later cursor position.
    const int end = std::max(position + 1, layout.nextCursorPosition(position));
    const double a = line.cursorToX(position);
    // The right edge is read no further than the end of this row; a position on the next row would
    // give an x that belongs there.
    const double b = line.cursorToX(std::min(end, line.textStart() + line.textLength()));
    return Cluster{base + position, base + std::min(end, size), left + std::min(a, b), left + std::max(a, b)};
}

// ---------------------------------------------------------------- set-up

CodeRenderer::CodeRenderer(QuilletController &controller) : controller_(&controller) {
    // Comes first, because it sets the line height that the line layout takes and the font size
    // that the gutter width may fall back on.
    applyTextStyle();
    highlighter_ = std::make_unique<SyntaxHighlighter>(language_);
    layout_ = ViewLineLayout(lineHeight_);
    layout_.reset(controller.lineCount());
    updateGutterWidth();
    lineCount_ = controller.lineCount();
    // Discards the changes gathered so far. The line count read above already includes them, and
    // leaving them pending would make the next `onControllerChange` apply them a second time.
    controller.takeChange();
    seenSelection_ = controller.selection();
}

CodeRenderer::~CodeRenderer() {
    *alive_ = false;
    // Its hooks capture `this` and it was handed `layout_`, so it is destroyed while the
    // renderer's other members still exist.
    folding_.reset();
}

// A second call does nothing. Until the first one `folds.rangeAt` is empty, and the drawing and
// hit-test code checks for that, so a renderer without folding simply shows no icons, bands or
// markers.
void CodeRenderer::enableFolding() {
    if (folding_)
        return;
    RendererFolding::Hooks hooks;
    hooks.repaint = [this] {
        if (onFoldsChanged)
            onFoldsChanged();
    };
    // The flag is set before the callback, so a listener that calls `takeNeedsLayout` at once
    // already sees it.
    hooks.relayout = [this] {
        needsLayout_ = true;
        if (onFoldsChanged)
            onFoldsChanged();
    };
    hooks.invalidateCaret = [this] { invalidateCaret(); };
    folding_ = std::make_unique<RendererFolding>(*controller_, layout_, std::move(hooks));
    // Answers null for a line outside the document. The range is computed on demand, and the
    // caller gets a copy of its values, which a later fold or unfold does not change.
    folds.rangeAt = [this](qint64 line) -> std::optional<FoldInfo> {
        if (line < 0 || line >= controller_->lineCount())
            return std::nullopt;
        FoldRangePtr range = folding_->getOrComputeFoldRange(line);
        if (!range)
            return std::nullopt;
        return FoldInfo{range->startLine, range->endLine, range->isFolded};
    };
}

// The colours are resolved before the caches are dropped, since new paragraphs use `textColor_`
// for spans without a colour. Row counts and the longest width are kept.
void CodeRenderer::setEditorTheme(const EditorTheme &theme) {
    theme_ = resolveTheme(theme);
    applyColors();
    rebuildHighlighter(false);
}

void CodeRenderer::setLanguage(Language language) {
    language_ = language;
    rebuildHighlighter(false);
}

// The order matters: the gutter width may depend on the new font size, and the rebuild resets the
// line layout with the new line height.
void CodeRenderer::setTextStyle(const TextStyle &style) {
    textStyle_ = style;
    applyTextStyle();
    updateGutterWidth();
    rebuildHighlighter(true);
}

void CodeRenderer::setInnerPadding(const EdgeInsets &padding) {
    padding_ = padding;
    needsLayout_ = true;
}

// Turning wrap on leaves an infinite `wrapWidth_` as it is; the next `layoutContent` takes the
// first real width without delay. Row counts and the longest width from the other mode do not
// apply, so both are reset.
void CodeRenderer::setLineWrap(bool wrap) {
    lineWrap_ = wrap;
    if (!wrap)
        wrapWidth_ = std::numeric_limits<double>::infinity();
    pendingWrapWidth_.reset();
    invalidateAll(true);
    needsLayout_ = true;
}

void CodeRenderer::setGutterStyle(const GutterStyle &style) {
    gutterStyle_ = style;
    updateGutterWidth();
    needsLayout_ = true;
}

void CodeRenderer::setSelectionStyle(const CodeSelectionStyle &style) {
    selectionStyle_ = style;
    applyColors();
}

// Holds until the controller reports a change of its highlights, when `onControllerChange`
// replaces the list with the controller's.
void CodeRenderer::setSearchHighlights(std::vector<SearchHighlight> highlights) {
    searchHighlights_ = PackedHighlights::from(highlights);
}

// Paragraphs contain their highlight formats, so they go together with the old highlighter. Pass
// true for `layout` when the font or line height changed too, as the row counts and widths then no
// longer hold.
void CodeRenderer::rebuildHighlighter(bool layout) {
    highlighter_ = std::make_unique<SyntaxHighlighter>(language_);
    invalidateAll(layout);
    needsLayout_ = true;
}

// A size of 14 and a height factor of 1.5 give a line height of 21. This does not reach `layout_`,
// whose row height changes only in `resetLineLayout`, so a caller has to follow up with
// `invalidateAll(true)`, as `setTextStyle` does through `rebuildHighlighter`.
void CodeRenderer::applyTextStyle() {
    const double size = fontSize();
    lineHeight_ = size * textStyle_.height.value_or(kDefaultHeightFactor);
    font_ = editorFont(textStyle_.fontFamily.value_or(QStringLiteral("JetBrainsMono")), textStyle_.fontFamilyFallback,
                       size, textStyle_.fontWeight, textStyle_.italic);
    applyColors();
}

// The text style's own colour wins over the theme's `root` entry, and black is the last resort.
void CodeRenderer::applyColors() {
    const auto root = theme_.constFind(QStringLiteral("root"));
    if (textStyle_.color)
        textColor_ = *textStyle_.color;
    else if (root != theme_.constEnd() && root->color)
        textColor_ = *root->color;
    else
        textColor_ = Qt::black;
}

QColor CodeRenderer::textColor() const { return textColor_; }

QColor CodeRenderer::backgroundColor() const {
    const auto root = theme_.constFind(QStringLiteral("root"));
    if (root != theme_.constEnd() && root->backgroundColor)
        return *root->backgroundColor;
    return Qt::white;
}

// A tab size of zero or less counts as one space, since a tab stop needs a positive distance. With
// 4 spaces of 8.4 pixels each the stops are 33.6 apart.
double CodeRenderer::tabWidth() const {
    return std::max(1, controller_->tabSize) * QFontMetricsF(font_).horizontalAdvance(QLatin1Char(' '));
}

// Null spans, and spans whose class the theme does not style, add no format. This matters beyond
// colour: a line whose list stays empty can still be laid out in pieces.
QList<QTextLayout::FormatRange> CodeRenderer::formatsFor(const LineSpans &spans) const {
    QList<QTextLayout::FormatRange> out;
    if (!spans)
        return out;
    for (const HighlightSpan &span : *spans) {
        const auto style = theme_.constFind(highlightClassName(span.cls));
        if (style == theme_.constEnd())
            continue;
        QTextCharFormat format;
        format.setForeground(style->color.value_or(textColor_));
        if (style->fontWeight)
            format.setFontWeight(*style->fontWeight);
        if (style->italic)
            format.setFontItalic(*style->italic);
        out.append({span.start, span.length, format});
    }
    return out;
}

ParagraphPtr CodeRenderer::buildParagraph(const QString &text, std::optional<double> width, const LineSpans &spans) {
    return std::make_shared<LineParagraph>(text, font_, formatsFor(spans), lineHeight_, tabWidth(), width);
}

// Passes true for `mayPiece` and hands over the paragraph it replaces, so after an edit in a long
// line only the touched pieces are measured again.
ParagraphPtr CodeRenderer::buildLineParagraph(const QString &text, std::optional<double> width, const LineSpans &spans,
                                              const LineParagraph *previous) {
    return std::make_shared<LineParagraph>(text, font_, formatsFor(spans), lineHeight_, tabWidth(), width, true,
                                           previous);
}

// ---------------------------------------------------------------- layout

QSizeF CodeRenderer::layoutContent(double maxWidth, double minHeight) {
    ensureFolds();
    if (folding_)
        folding_->foldLayoutPending = false;
    if (lineWrap_) {
        // The width left for text, but at least `kMinWrapWidth`, so a very narrow view does not
        // wrap after every letter.
        const double available = std::max(kMinWrapWidth, maxWidth - gutterWidth_ - padding_.left - padding_.right);
        if (std::isfinite(wrapWidth_)) {
            // A new width is only noted, because applying it means wrapping the document again.
            // With text wrapped at 800, a view that leaves 700 keeps the old rows until
            // `applyWrapWidth(700)`; if it returns to within a pixel of 800 first, the pending
            // width is dropped.
            if (std::abs(available - wrapWidth_) > 1)
                pendingWrapWidth_ = available;
            else
                pendingWrapWidth_.reset();
        } else {
            pendingWrapWidth_.reset();
            // The first width after wrap was turned on is used at once, since there are no older
            // rows to keep showing. It has to be set before the row estimate, which needs a finite
            // width.
            wrapWidth_ = available;
        }
        estimateWrappedRows();
    } else {
        wrapWidth_ = std::numeric_limits<double>::infinity();
        updateLongLineWidth(controller_->lineCount());
    }
    const double height = layout_.totalHeight() + padding_.top + padding_.bottom;
    // Wrapped content is as wide as the view and leaves nothing to scroll sideways. Otherwise the
    // gutter and padding are added to the longest line known so far.
    const double width = lineWrap_ ? maxWidth : longestLineWidth_ + padding_.left + gutterWidth_ + padding_.right;
    return QSizeF(std::max(width, maxWidth), std::max(height, minHeight));
}

// Every row count depends on the width, so all are reset, and the next `layoutContent` makes a new
// estimate.
void CodeRenderer::applyWrapWidth(double width) {
    wrapWidth_ = width;
    pendingWrapWidth_.reset();
    invalidateAll(true);
    needsLayout_ = true;
}

// Reads and clears the flag in one step. A line measured after this call sets it again for the
// next round.
bool CodeRenderer::takeNeedsLayout() {
    const bool needed = needsLayout_;
    needsLayout_ = false;
    return needed;
}

// Feeds a freshly built paragraph's real size back into the layout, and asks for a new layout only
// if something changed. When wrapped, the height gives the rows: 63 at a line height of 21 is 3.
// Otherwise the longest width can only grow here.
void CodeRenderer::recordExtent(qint64 line, const LineParagraph &paragraph) {
    if (lineWrap_) {
        const int rows = std::max(1, int(std::lround(paragraph.height() / lineHeight_)));
        if (!layout_.setRows(line, rows))
            return;
        // Other rows in this line move the lines below it, so cached caret positions may be too
        // high or too low.
        caretInfos_.clear();
    } else {
        const double width = paragraph.longestRow() + (isCut(line) ? cutMarker()->longestRow() : 0);
        if (width <= longestLineWidth_)
            return;
        longestLineWidth_ = width;
    }
    needsLayout_ = true;
}

// Runs once after each reset of the line layout. A small document has every line measured. A large
// one has evenly spaced lines measured, and their average stands for the rest: with 10000 lines
// and 100 samples the step is 100, and 130 rows in all give an estimate of 1.3 rows per line.
void CodeRenderer::estimateWrappedRows() {
    if (!needsRowEstimate_ || !std::isfinite(wrapWidth_))
        return;
    needsRowEstimate_ = false;
    const qint64 n = layout_.lineCount();
    if (n > kSampleAbove) {
        const qint64 step = std::max<qint64>(1, n / kSamples);
        double sum = 0;
        qint64 count = 0;
        for (qint64 line = 0; line < n; line += step) {
            if (!layout_.isMeasured(line))
                paragraphFor(line);
            sum += layout_.rows(line);
            ++count;
        }
        layout_.setEstimate(sum / double(count));
    } else {
        for (qint64 line = 0; line < n; ++line)
            if (!layout_.isMeasured(line))
                paragraphFor(line);
    }
}

// The width of the shown text with its cut marker, kept per line. A short line is measured without
// highlighting in a throwaway paragraph. A long one goes through `paragraphFor`, so that the
// costly layout is kept and painting can use it again.
double CodeRenderer::lineWidth(qint64 line) {
    if (auto found = lineWidths_.constFind(line); found != lineWidths_.constEnd())
        return *found;
    const QString text = lineText(line);
    const ParagraphPtr paragraph = text.size() <= kLongLineUnits ? buildParagraph(text) : paragraphFor(line);
    const double width = paragraph->longestRow() + (isCut(line) ? cutMarker()->longestRow() : 0);
    lineWidths_.insert(line, width);
    return width;
}

// A longest width of 0 means unknown, and only then is anything measured: the visible lines in and
// near the view, not the whole document. A longer line further away counts once it is built and
// passes `recordExtent`.
void CodeRenderer::updateLongLineWidth(qint64 n) {
    if (longestLineWidth_ != 0 || n <= 0)
        return;
    const double y = std::max(0.0, scrollY - padding_.top);
    const double h = viewportHeight;
    qint64 line = layout_.nextVisible(std::max<qint64>(0, lineAtY(y) - kWidthMargin));
    const qint64 last = std::min(n - 1, lineAtY(y + h) + kWidthMargin);
    while (line <= last) {
        longestLineWidth_ = std::max(longestLineWidth_, lineWidth(line));
        // `nextVisible` skips folded lines. When it gives nothing beyond the current line there
        // are no more, and going on would loop forever.
        const qint64 next = layout_.nextVisible(line + 1);
        if (next <= line)
            break;
        line = next;
    }
}

// The height a line takes in the content: 0 if it is folded away or outside the document. A
// wrapped line that has only an estimate is measured first, so the lines being painted have their
// true heights.
double CodeRenderer::lineExtent(qint64 line) {
    if (line < 0 || line >= layout_.lineCount())
        return 0;
    if (lineWrap_ && !layout_.isMeasured(line))
        paragraphFor(line);
    if (layout_.isHidden(line))
        return 0;
    return layout_.rows(line) * layout_.rowHeight;
}

std::vector<qint64> CodeRenderer::collectPaintLines(double top, double bottom) {
    if (layout_.lineCount() == 0)
        return {0};
    std::vector<qint64> out;
    qint64 line = layout_.lineAt(top);
    while (true) {
        const double extent = lineExtent(line);
        out.push_back(line);
        if (layout_.lineTop(line) + extent >= bottom)
            break;
        const qint64 next = layout_.nextVisible(line + 1);
        if (next <= line)
            break;
        line = next;
    }
    return out;
}

// Where the text's left edge stands in the view. It is negative once the text has scrolled far
// enough, and does not follow `scrollX` when wrapped.
double CodeRenderer::textLeft() const { return gutterWidth_ + padding_.left - (lineWrap_ ? 0 : scrollX); }

// Content coordinates start at the text's own corner, beyond the gutter and padding, and do not
// change with scrolling.
QPointF CodeRenderer::toContent(QPointF local) const {
    return QPointF(local.x() - textLeft(), local.y() - padding_.top + scrollY);
}

// The inverse of `toContent`. With a gutter of 40, a left padding of 8 and a scroll of 100,
// content x 60 lands at 60 + 48 - 100 = 8, which is under the gutter.
QPointF CodeRenderer::toView(QPointF content) const {
    return QPointF(content.x() + textLeft(), content.y() + padding_.top - scrollY);
}

// The number counts from 1 and is held to the document's lines; an empty document gives 1.
qint64 CodeRenderer::scrollbarLineNumberAt(double scrollOffset) {
    const qint64 n = controller_->lineCount();
    if (n == 0)
        return 1;
    return std::clamp<qint64>(lineAtY(scrollOffset), 0, n - 1) + 1;
}

// ---------------------------------------------------------------- texts

qint64 CodeRenderer::ropeLineEnd(qint64 line) const {
    // The offset just before the line break; the last line has none and ends with the document.
    if (line + 1 < controller_->lineCount())
        return controller_->getLineStartOffset(line + 1) - 1;
    return controller_->length();
}

QString CodeRenderer::fetchLineText(qint64 line) {
    // Of a line above the limit only the first `kCutScalars` scalars are read from the document,
    // so a huge line is not copied to show its beginning.
    if (cutsLongLines()) {
        const qint64 start = controller_->getLineStartOffset(line);
        if (ropeLineEnd(line) - start > kCutScalars)
            return controller_->documentSubstring(start, start + kCutScalars);
    }
    return controller_->getLineText(line);
}

QString CodeRenderer::shownBufferLine(const QString &text) {
    // Remembers the last buffer text and its cut form. Comparing the shared storage costs the same
    // for any length, and the copy held here keeps that storage alive, so a different text cannot
    // turn up at the same place.
    if (shownBuffer_ && shownBuffer_->first.isSharedWith(text))
        return shownBuffer_->second;
    QString shown = text;
    if (cutsLongLines()) {
        // The limit counts scalars while the string counts UTF-16 units, so it is converted before
        // cutting, which also keeps a surrogate pair together.
        const qsizetype cut = TextOffsets(text).toUtf16Offset(kCutScalars);
        if (cut < text.size())
            shown = text.left(cut);
    }
    shownBuffer_ = std::make_pair(text, shown);
    return shown;
}

// Gives the text as it is shown, so a cut line ends at its limit and later columns are not in it.
// The line being typed in is read from the controller each time and does not enter `lineTexts_`,
// because it changes with each key.
QString CodeRenderer::lineText(qint64 line) {
    if (controller_->bufferLine() == line)
        return shownBufferLine(controller_->getLineText(line));
    if (auto found = lineTexts_.constFind(line); found != lineTexts_.constEnd())
        return *found;
    QString text = fetchLineText(line);
    lineTexts_.insert(line, text);
    return text;
}

bool CodeRenderer::isCut(qint64 line) {
    if (!cutsLongLines())
        return false;
    const QString text = lineText(line);
    // A short shown text settles the question without asking for line offsets. Beyond that, the
    // buffered line is compared with its full text, since the document does not have its latest
    // length yet, and other lines are judged by their offsets.
    if (text.size() <= kNeverCutUnits)
        return false;
    if (controller_->bufferLine() == line)
        return text != controller_->getLineText(line);
    return ropeLineEnd(line) - controller_->getLineStartOffset(line) > kCutScalars;
}

ParagraphPtr CodeRenderer::cutMarker() {
    // One marker serves every cut line. `invalidateAll` drops it, so it is built again in a new
    // font or colour.
    if (!cutMarker_)
        cutMarker_ = buildParagraph(QStringLiteral(" \u2026"));
    return cutMarker_;
}

// Texts cut earlier sit in several caches, hence the full drop. The line layout stays, and longer
// widths come in as the lines are measured.
void CodeRenderer::showWholeLines() {
    showsWholeLines_ = true;
    invalidateAll(false);
    needsLayout_ = true;
}

void CodeRenderer::showWholeLinesPastCaret() {
    const Selection selection = controller_->selection();
    // Acts only on a selection that differs from the last one seen, so repeated calls for other
    // changes cost nothing. The new selection is recorded even when nothing else follows.
    if (selection == seenSelection_)
        return;
    seenSelection_ = selection;
    if (!cutsLongLines() || !selection.isCollapsed())
        return;
    // Only a lone caret beyond the cut brings out the whole lines, as it would otherwise stand in
    // text that is not shown. A selected range that reaches there does not.
    const qint64 line = controller_->getLineAtOffset(selection.extent);
    if (isCut(line) && selection.extent - controller_->getLineStartOffset(line) > kCutScalars) {
        showWholeLines();
        // Measures the caret's line now, so that a long line's full width is recorded before the
        // next layout.
        lineWidth(line);
    }
}

// The central cache: returns the line's paragraph and builds it if the text changed or
// highlighting has arrived since. A build runs `recordExtent`, so even a call that only wants to
// read can set `needsLayout_` and clear cached caret positions.
ParagraphPtr CodeRenderer::paragraphFor(qint64 line) {
    const QString text = lineText(line);
    // Wrapped lines are highlighted at once, because font weight affects where rows break and late
    // formats could change the row count. The line being typed in is too, so it does not flicker.
    // Other lines appear plain until the background run has their spans.
    const bool highlightNow = lineWrap_ || controller_->bufferLine() == line;
    const bool ready = highlightNow || highlighter_->hasLineSpan(text);
    ParagraphPtr previous;
    if (auto found = paragraphs_.constFind(line); found != paragraphs_.constEnd()) {
        // A plain paragraph is kept as long as the highlighter has nothing better for this text.
        if (found->text == text && (found->highlighted || !ready))
            return found->paragraph;
        // The outdated paragraph still helps: the new one can take over the pieces the edit did
        // not touch.
        previous = found->paragraph;
    }
    LineSpans spans;
    if (highlightNow)
        spans = highlighter_->lineSpan(text);
    else if (auto cached = highlighter_->cachedLineSpan(text))
        spans = *cached;
    ParagraphPtr paragraph =
        buildLineParagraph(text, lineWrap_ ? std::optional<double>(wrapWidth_) : std::nullopt, spans, previous.get());
    paragraph->highlighted = ready;
    paragraphs_.insert(line, CachedParagraph{ready, paragraph, text});
    recordExtent(line, *paragraph);
    return paragraph;
}

// ---------------------------------------------------------------- invalidation

void CodeRenderer::invalidateCaret() {
    // Offset -1 matches no caret, so the next `caretInfoAt` looks up the line and its start again.
    caretInfos_.clear();
    caretOffset_ = -1;
}

// Drops everything built from text, font or theme. With `layout` false the row counts and longest
// width survive, which suits a change that leaves the font alone; with true the width becomes 0,
// which makes `updateLongLineWidth` measure again.
void CodeRenderer::invalidateAll(bool layout) {
    paragraphs_.clear();
    slices_.clear();
    shownBuffer_.reset();
    cutMarker_.reset();
    foldMarker_.reset();
    compositionParagraph_.reset();
    compositionTail_.reset();
    lineTexts_.clear();
    lineWidths_.clear();
    guideCache_.clear();
    indentCache_.clear();
    bracketCache_.clear();
    invalidateCaret();
    if (layout) {
        resetLineLayout();
        longestLineWidth_ = 0;
    }
}

// All lines go back to an estimate of one row each in the current line height. With wrap on, the
// flag makes `estimateWrappedRows` improve on that at the next layout.
void CodeRenderer::resetLineLayout() {
    layout_.rowHeight = lineHeight_;
    layout_.setEstimate(1);
    layout_.invalidateAll();
    needsRowEstimate_ = true;
    caretInfos_.clear();
}

void CodeRenderer::invalidateFrom(const EditedLines &edit) {
    const qint64 first = edit.line;
    const qint64 last = edit.line + edit.removed;
    const qint64 shift = edit.inserted - edit.removed;
    QHash<qint64, CachedParagraph> kept;
    kept.reserve(paragraphs_.size());
    for (auto it = paragraphs_.begin(); it != paragraphs_.end(); ++it) {
        if (it.key() < first)
            kept.insert(it.key(), it.value());
        else if (it.key() > last)
            kept.insert(it.key() + shift, it.value());
        else if (edit.removed == 0 && edit.inserted == 0 && it->paragraph->isPieced())
            // An edit inside a long line: its next paragraph measures again
            // only the pieces the edit touched (the text no longer matches,
            // so this one is not used as it is).
            kept.insert(it.key(), it.value());
    }
    paragraphs_ = std::move(kept);
    // These caches are cheap to refill, so entries from the edited line on are dropped, not
    // renumbered.
    auto dropFrom = [first](auto &cache) {
        for (auto it = cache.begin(); it != cache.end();)
            it = it.key() >= first ? cache.erase(it) : std::next(it);
    };
    dropFrom(lineTexts_);
    dropFrom(lineWidths_);
    dropFrom(guideCache_);
    dropFrom(indentCache_);
    // An edit can change the partner of a bracket far above it, and later offsets shift, so no
    // entry can be kept.
    bracketCache_.clear();
    invalidateCaret();
}

bool CodeRenderer::spliceLayout(const EditedLines &edit) {
    // The line layout is patched only if the edit explains the new line count; on false the caller
    // resets the layout as a whole.
    if (layout_.lineCount() + edit.inserted - edit.removed != controller_->lineCount())
        return false;
    layout_.splice(edit.line, edit.removed + 1, edit.inserted + 1);
    return true;
}

// The caches are cleared first, because measuring the line below would otherwise read its old
// text.
void CodeRenderer::applyEdit(const EditedLines &edit) {
    invalidateFrom(edit);
    if (!spliceLayout(edit)) {
        layout_.reset(controller_->lineCount());
        resetLineLayout();
    }
    const qint64 count = controller_->lineCount();
    // With another line count the longest line may be gone, so the width becomes unknown and the
    // next layout measures again. The gutter may need another digit: going from 99 to 100 lines
    // adds one.
    if (count != lineCount_) {
        lineCount_ = count;
        longestLineWidth_ = 0;
        updateGutterWidth();
        needsLayout_ = true;
        return;
    }
    // With the same line count only the edited line is measured, so ordinary typing in a line that
    // fits the view asks for no layout.
    const double width = lineWidth(edit.line);
    if (width > viewportWidth - gutterWidth_ - padding_.left - padding_.right || width > longestLineWidth_) {
        longestLineWidth_ = width;
        needsLayout_ = true;
    }
}

void CodeRenderer::resetForReplacedDocument() {
    lineCount_ = controller_->lineCount();
    // The new line count has to be in `layout_` before `invalidateAll` resets its rows.
    layout_.reset(lineCount_);
    invalidateAll(true);
    updateGutterWidth();
    needsLayout_ = true;
}

// Takes the pending change from the controller and brings caches, folds and highlights in step
// with it; the result tells the caller what to do next. The change is cleared by taking it, so a
// second call sees only what happened in between.
CodeRenderer::ChangeResult CodeRenderer::onControllerChange() {
    const QuilletChange change = controller_->takeChange();
    if (change.documentReplaced) {
        // The selection of the new document counts as seen, so it is not taken for a caret that
        // has just moved past a cut.
        seenSelection_ = controller_->selection();
        resetForReplacedDocument();
        if (folding_)
            folding_->invalidateFoldRanges();
        return {true, true};
    }
    // The line layout is updated before the folds, which work on lines and have to find the new
    // count.
    if (change.editedLines)
        applyEdit(*change.editedLines);
    if (change.searchHighlightsChanged)
        searchHighlights_ = controller_->searchHighlights();
    // Text typed into the buffered line is not in the document yet and comes without
    // `editedLines`. The folds are told of it as an edit of that one line, with no breaks added or
    // removed.
    if (folding_) {
        if (change.editedLines)
            folding_->applyLineEditToFolds(*change.editedLines);
        else if (change.typedInLine && controller_->bufferLine())
            folding_->applyLineEditToFolds(EditedLines{*controller_->bufferLine(), 0, 0});
        if (change.selectionChanged || change.compositionChanged || change.typedInLine)
            folding_->revealCaret();
    }
    // Comes after the edit was applied, because it reads the text and start of the caret's line.
    showWholeLinesPastCaret();
    if (!change.selectionChanged && !change.compositionChanged && !change.searchHighlightsChanged &&
        !change.typedInLine && !change.editedLines)
        return {};
    const bool caretMoved = change.selectionChanged || change.compositionChanged || change.typedInLine;
    if (change.compositionChanged) {
        caretInfos_.clear();
        // An ended composition no longer moves the input method's caret.
        if (!controller_->ime().isComposing())
            compositionCaretX_ = compositionWidth_ = 0;
    }
    if (!change.editedLines && change.typedInLine) {
        invalidateCaret();
        // The buffered line's width no longer holds; its text is read from
        // the buffer anyway.
        if (auto line = controller_->bufferLine())
            lineWidths_.remove(*line);
    }
    const bool edited = change.editedLines.has_value() || change.typedInLine;
    // An edit that left the selection alone, such as one made from elsewhere, counts as a caret
    // move only while the field has focus.
    return {true, caretMoved || (change.editedLines && hasFocus), edited};
}

void CodeRenderer::pruneViewportCaches(qint64 first, qint64 last) {
    const qint64 lo = std::max<qint64>(0, first - kKeepAround);
    const qint64 hi = std::min<qint64>(controller_->lineCount() - 1, last + kKeepAround);
    auto thin = [lo, hi](auto &cache) {
        if (cache.size() <= kCacheLimit)
            return;
        for (auto it = cache.begin(); it != cache.end();)
            it = (it.key() < lo || it.key() > hi) ? cache.erase(it) : std::next(it);
    };
    thin(lineTexts_);
    thin(lineWidths_);
    thin(paragraphs_);
    thin(indentCache_);
    thin(guideCache_);
    // Brackets and carets are stored by offset, not by line, so they cannot be thinned by distance
    // and are dropped together.
    if (bracketCache_.size() > kCacheLimit)
        bracketCache_.clear();
    if (caretInfos_.size() > kCacheLimit)
        caretInfos_.clear();
}

// ---------------------------------------------------------------- long lines

const LineSlice *CodeRenderer::cachedSlice(qint64 line) const {
    // Hands out the stored slice without checking that it still fits the text or the view. The
    // pointer holds only until `slices_` changes.
    auto found = slices_.constFind(line);
    return found == slices_.constEnd() ? nullptr : &*found;
}

// Null means the line is short enough to draw whole. For a long one this gives a part that reaches
// beyond the view, and the same slice serves until the view leaves its `cover`, so small scroll
// steps build nothing.
std::optional<LineSlice> CodeRenderer::sliceInView(qint64 line, const QString &text, const ParagraphPtr &paragraph) {
    if (text.size() <= kLongLineUnits)
        return std::nullopt;
    // The view in the line's own coordinates. With a gutter and padding of 48 and a scroll of
    // 1000, `textLeft` is -952 and the view begins at x 952 of the line.
    const double left = -textLeft();
    const double top = paintViewTop() - lineTop(line);
    const QRectF view(QPointF(left, top), QPointF(left + viewportWidth, top + viewportHeight));
    const LineSlice *previous = nullptr;
    if (auto found = slices_.constFind(line); found != slices_.constEnd() && found->text == text)
        previous = &*found;
    if (previous && previous->cover.contains(view))
        return *previous;
    LineSlice slice =
        lineWrap_ ? sliceRows(text, paragraph, view, previous) : sliceColumns(text, paragraph, view, previous);
    // `previous` points into this hash, so the new slice is finished before it takes the old one's
    // place.
    slices_.insert(line, slice);
    return slice;
}

// Builds the slice for units `start` to `end` and works out the scalar offsets of its ends;
// `origin` is its place in the line. Without a ready paragraph it lays out the text itself.
LineSlice CodeRenderer::makeSlice(const QString &text, int start, int end, const LineSlice *previous, SliceCover cover,
                                  QPointF origin, ParagraphPtr paragraph, std::optional<double> width) {
    LineSlice slice;
    slice.text = text;
    slice.start = start;
    slice.end = end;
    // Counting scalars from the line's beginning costs time in proportion to its length, so an
    // earlier slice is used as a base. If it started at unit 10000, which was scalar 9990, a start
    // at 10500 only needs units 10000 to 10500 counted.
    if (!previous) {
        slice.scalarStart = TextOffsets(text).toScalarOffset(start);
    } else if (start < previous->start) {
        slice.scalarStart = previous->scalarStart - scalarLength(text.mid(start, previous->start - start));
    } else {
        slice.scalarStart = previous->scalarStart + scalarLength(text.mid(previous->start, start - previous->start));
    }
    slice.scalarEnd = slice.scalarStart + scalarLength(text.mid(start, end - start));
    slice.paragraph = paragraph ? std::move(paragraph) : buildParagraph(text.mid(start, end - start), width);
    slice.origin = origin;
    slice.cover = cover;
    return slice;
}

// Picks the part of an unwrapped line from one view width left of the view to one right of it. If
// the last slice still overlaps that stretch, the new one grows from a character whose x is known;
// otherwise both ends are looked up in the whole line's paragraph.
LineSlice CodeRenderer::sliceColumns(const QString &text, const ParagraphPtr &paragraph, QRectF view,
                                     const LineSlice *previous) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double width = view.width();
    // A view from 5000 to 6000 asks for 4000 to 7000.
    const double L = view.left() - width;
    const double R = view.right() + width;
    // An end inside the line may hold a half-finished run, so the cover stops two font sizes short
    // of it and a new slice is made before that edge is seen.
    const double slack = 2 * fontSize();
    const int length = int(text.size());
    auto avoidSplit = [&text](int at) { return isLowSurrogateAt(text, at) ? at + 1 : at; };
    auto vertical = [inf](double left, double right) { return SliceCover{left, -inf, right, inf}; };
    if (previous) {
        const double prevRight = previous->origin.x() + previous->paragraph->longestRow();
        // Pixels per unit in the last slice, used to guess how much text to take. The floor of 1
        // keeps the divisions below finite.
        const double average =
            std::max(1.0, previous->paragraph->longestRow() / std::max(1, previous->end - previous->start));
        // Looks a character up in the last slice and gives its units and edges in the line's
        // coordinates.
        auto clusterIn = [&](double x) -> std::optional<LineParagraph::Cluster> {
            auto c = previous->paragraph->clusterAt(x - previous->origin.x(), 0);
            if (!c)
                return std::nullopt;
            return LineParagraph::Cluster{c->start + previous->start, c->end + previous->start,
                                          c->left + previous->origin.x(), c->right + previous->origin.x()};
        };
        // Scrolled right: the new left end lies inside the last slice. The character there starts
        // the new slice at its known x, and the right end is found by trying.
        if (L > 0 && previous->origin.x() <= L && L < prevRight) {
            if (auto c = clusterIn(L)) {
                int end = c->start;
                ParagraphPtr built;
                do {
                    // A missing 3000 pixels at 8 per unit makes 375 units. Each round adds at
                    // least 64, so the loop ends when the text is wide enough or the line is used
                    // up.
                    const int n = int(std::ceil((R - c->left) / average));
                    end = std::clamp(end + std::max(n, 64), 0, length);
                    end = std::min(avoidSplit(end), length);
                    built = buildParagraph(text.mid(c->start, end - c->start));
                } while (end < length && built->longestRow() - slack < R - c->left);
                const double coverRight = end < length ? c->left + built->longestRow() - slack : inf;
                return makeSlice(text, c->start, end, previous, vertical(c->left, coverRight), QPointF(c->left, 0),
                                 built, std::nullopt);
            }
        }
        // Scrolled left: now the right end is known, and the slice grows to the left from there.
        if (previous->origin.x() < R && R < prevRight) {
            if (auto c = clusterIn(R)) {
                int start = c->end;
                ParagraphPtr built;
                do {
                    const int n = int(std::ceil((c->right - L) / average));
                    start = std::clamp(start - std::max(n, 64), 0, length);
                    start = avoidSplit(start);
                    built = buildParagraph(text.mid(start, c->end - start));
                } while (start > 0 && built->longestRow() - slack < c->right - L);
                // Only the right edge has a known x, so the left one is that less the measured
                // width.
                const double originX = c->right - built->longestRow();
                const double coverLeft = start > 0 ? originX + slack : -inf;
                return makeSlice(text, start, c->end, previous, vertical(coverLeft, c->right), QPointF(originX, 0),
                                 built, std::nullopt);
            }
        }
    }
    // No earlier slice helps, for instance after a jump. In a pieced line each lookup lays out
    // just the piece under that point. An end that lies beyond the line needs no lookup.
    std::optional<LineParagraph::Cluster> c1, c2;
    if (L > 0)
        c1 = paragraph->clusterAt(L, 0);
    if (R < paragraph->longestRow())
        c2 = paragraph->clusterAt(R, 0);
    const int start = c1 ? c1->start : 0;
    const int end = std::max(start, c2 ? c2->end : length);
    const double left = start > 0 ? c1->left : 0;
    // Where the slice reaches an end of the line the cover is infinite, so scrolling into the
    // empty space there does not build it again.
    return makeSlice(text, start, end, previous, vertical(start > 0 ? c1->left : -inf, end < length ? c2->right : inf),
                     QPointF(left, 0), nullptr, std::nullopt);
}

// Picks whole rows of a wrapped line, with one view height above and below. With rows of 20 and a
// view from 1000 to 1600, `first` is 400 / 20 = 20 and `last` 2200 / 20 = 110, and the cover runs
// from y 400 to 2220. The cut has to fall on a row start, as a cut inside a row would shift the
// breaks that follow.
LineSlice CodeRenderer::sliceRows(const QString &text, const ParagraphPtr &paragraph, QRectF view,
                                  const LineSlice *previous) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double h = lineHeight_;
    const double H = view.height();
    const int rows = std::max(1, int(std::lround(paragraph->height() / h)));
    const int first = int(std::floor((view.top() - H) / h));
    const int finalRow = rows < 2 ? 0 : rows - 1;
    const int last = std::min(int(std::ceil((view.bottom() + H) / h)), finalRow);
    const int f = std::max(first, 0);
    // A row past the last one starts at the end of the text, so the row after `last` can be asked
    // for without a check.
    auto rowStart = [&](int r) { return r >= paragraph->rowCount() ? int(text.size()) : paragraph->rowStart(r); };
    const int start = first > 0 ? rowStart(f) : 0;
    const int end = last == finalRow ? int(text.size()) : std::max(start, rowStart(last + 1));
    const SliceCover cover{-inf, first > 0 ? f * h : -inf, inf, last == finalRow ? inf : (last + 1) * h};
    return makeSlice(text, start, end, previous, cover, QPointF(0, f * h), nullptr, wrapWidth_);
}

// ---------------------------------------------------------------- caret

std::pair<double, double> CodeRenderer::slotBefore(qint64 line, const QString &text, int u) {
    // Gives the caret slot before unit `u`, relative to the line's top left. `u` has to be at
    // least 1, since the slot is found from the character before it; callers treat 0 as the line's
    // corner.
    const ParagraphPtr paragraph = paragraphFor(line);
    if (text.size() > kLongLineUnits) {
        // The slice serves only if it holds the whole character before the slot, which is two
        // units for a surrogate pair. Using it puts the caret exactly on the text that is drawn.
        const int s = isLowSurrogateAt(text, u - 1) ? u - 2 : u - 1;
        auto found = slices_.constFind(line);
        if (found != slices_.constEnd() && found->text == text && s >= found->start && u <= found->end) {
            const auto [x, row] = found->paragraph->cursorToX(u - found->start);
            return {x + found->origin.x(), found->origin.y() + row * lineHeight_};
        }
    }
    const auto [x, row] = paragraph->cursorToX(u);
    return {x, row * lineHeight_};
}

CaretInfo CodeRenderer::caretInfo() { return caretInfoAt(controller_->selection().extent); }

// Position of the slot at a document offset, in content coordinates, and cached by offset. The
// cache has to be cleared whenever text or row counts change above the offset or in its line.
CaretInfo CodeRenderer::caretInfoAt(qint64 e) {
    if (controller_->lineCount() == 0)
        return caretInfos_[e] = CaretInfo{0, lineHeight_, 0, QPointF(0, 0)};
    if (auto found = caretInfos_.constFind(e); found != caretInfos_.constEnd())
        return *found;
    // Line and line start of the last offset are kept apart from the positions, because a line
    // that wraps differently moves the caret but does not change which line it is in.
    if (e != caretOffset_) {
        caretLine_ = controller_->getLineAtOffset(e);
        caretLineStart_ = controller_->getLineStartOffset(caretLine_);
        caretOffset_ = e;
    }
    const qint64 line = caretLine_;
    const double top = lineTop(line);
    const QString text = lineText(line);
    // An offset in the hidden part of a cut line lands at the end of the shown text.
    const int u = int(std::clamp<qsizetype>(TextOffsets(text).toUtf16Offset(e - caretLineStart_), 0, text.size()));
    double x = 0, rowTop = 0;
    if (!text.isEmpty() && u > 0)
        std::tie(x, rowTop) = slotBefore(line, text, u);
    const CaretInfo info{e - caretLineStart_, lineHeight_, line, QPointF(x, top + rowTop)};
    // Stored last, because `slotBefore` may measure the line, and a changed row count empties this
    // cache.
    caretInfos_.insert(e, info);
    return info;
}

QRectF CodeRenderer::caretRect() {
    const CaretInfo caret = caretInfo();
    // While composing, the input method's caret stands inside the composing
    // text.
    return QRectF(toView(caret.offset) + QPointF(compositionCaretX_, 0), QSizeF(2, caret.height));
}

// Maps a content point to a document offset in scalars. A point beside the text gives the nearest
// slot of its row, and in a cut line no offset beyond the shown text can come out.
qint64 CodeRenderer::textOffsetAt(QPointF content) {
    if (controller_->lineCount() == 0)
        return 0;
    const qint64 line = lineAtY(content.y());
    const QString text = lineText(line);
    const ParagraphPtr paragraph = paragraphFor(line);
    const double top = lineTop(line);
    // The small margin keeps a point at the very bottom on the last row; at the full height the
    // division would name a row past the end.
    const int u = paragraph->xToCursor(content.x(), std::clamp(content.y() - top, 0.0, paragraph->height() - 0.01));
    const qint64 scalars = TextOffsets(text).toScalarOffset(std::clamp<qsizetype>(u, 0, text.size()));
    return std::clamp<qint64>(controller_->getLineStartOffset(line) + scalars, 0, controller_->length());
}

// Gives the scroll position that brings the caret into view, or null if it is there already. Say
// the view is 600 high with a padding of 10, the line height 20 and the scroll 0. A caret at
// content y 700 has its bottom at 730, which is below 590, so the view scrolls to 730 - 590 = 140.
std::optional<QPointF> CodeRenderer::scrollForCaret(double maxX, double maxY) {
    const CaretInfo caret = caretInfo();
    const double y = caret.offset.y() + padding_.top;
    const double h = caret.height;
    const double p = scrollY;
    const double V = viewportHeight;
    double newY = p;
    if (y >= 0 && y <= p + padding_.top)
        newY = std::clamp(y - padding_.top, 0.0, std::max(0.0, maxY));
    else if (y + h > p + V - padding_.bottom)
        newY = std::clamp(y + h - (V - padding_.bottom), 0.0, std::max(0.0, maxY));
    double newX = scrollX;
    // Sideways the caret has to clear the gutter: with text starting at 48 and a scroll of 100, a
    // caret at view x 30 gives 100 + 30 - 48 = 82. Wrapped text has no sideways scroll.
    if (!lineWrap_) {
        const double x = caret.offset.x() + textLeft();
        const double leftEdge = gutterWidth_ + padding_.left;
        const double W = viewportWidth;
        if (x < leftEdge)
            newX = std::clamp(scrollX + x - leftEdge, 0.0, std::max(0.0, maxX));
        else if (x + kCaretWidth > W - padding_.right)
            newX = std::clamp(scrollX + x + kCaretWidth - (W - padding_.right), 0.0, std::max(0.0, maxX));
    }
    if (newX == scrollX && newY == scrollY)
        return std::nullopt;
    return QPointF(newX, newY);
}

// Extends from the offset in both directions while word characters follow. In `foo bar`, offset 5
// gives 4 to 7. With no word character on either side the result is an empty selection at the
// offset.
Selection CodeRenderer::wordAt(qint64 offset) {
    const qint64 line = controller_->getLineAtOffset(offset);
    const qint64 start = controller_->getLineStartOffset(line);
    const QString text = lineText(line);
    const TextOffsets offsets(text);
    const qsizetype u = offsets.toUtf16Offset(offset - start);
    qsizetype a = u, b = u;
    while (a > 0 && isWordChar(text[a - 1].unicode()))
        --a;
    while (b < text.size() && isWordChar(text[b].unicode()))
        ++b;
    return Selection{start + offsets.toScalarOffset(a), start + offsets.toScalarOffset(b)};
}

// The span that a gutter click selects, including the final line break, so it ends at the start of
// the next line. A folded header brings its hidden lines along; the last line ends with the
// document.
std::pair<qint64, qint64> CodeRenderer::gutterLineRange(qint64 line) {
    qint64 last = line;
    if (folds.rangeAt) {
        if (auto fold = folds.rangeAt(line); fold && fold->isFolded && fold->startLine == line)
            last = fold->endLine;
    }
    const qint64 start = controller_->getLineStartOffset(line);
    const qint64 end =
        last + 1 < controller_->lineCount() ? controller_->getLineStartOffset(last + 1) : controller_->length();
    return {start, end};
}

// True right of the shown text of a cut line, where the marker stands.
bool CodeRenderer::pastCut(QPointF content) {
    if (!cutsLongLines() || controller_->lineCount() == 0)
        return false;
    const qint64 line = lineAtY(content.y());
    return isCut(line) && content.x() > paragraphFor(line)->longestRow();
}

std::optional<FoldInfo> CodeRenderer::foldMarkerAt(QPointF local) {
    if (local.x() < gutterWidth_ || controller_->lineCount() == 0 || !folds.rangeAt)
        return std::nullopt;
    const QPointF c = toContent(local);
    const qint64 line = lineAtY(c.y());
    // Where the marker would stand first: the fold rule reads the whole
    // line, which a hover over a long line should not pay for.
    if (!foldMarker_)
        foldMarker_ = buildParagraph(QStringLiteral(" ..."));
    // The same sum that `paint` uses to place the marker; if one changes, the other has to follow,
    // or clicks will miss what is drawn.
    const double w = paragraphFor(line)->longestRow() + (isCut(line) ? cutMarker()->longestRow() : 0);
    const double top = lineTop(line);
    if (c.x() < w || c.x() > w + foldMarker_->longestRow() || c.y() < top || c.y() > top + foldMarker_->height())
        return std::nullopt;
    const auto fold = folds.rangeAt(line);
    if (!fold || !fold->isFolded || fold->startLine >= fold->endLine)
        return std::nullopt;
    return fold;
}

std::optional<FoldInfo> CodeRenderer::foldIconAt(QPointF local, qint64 line) {
    // Only the left edge of the icon's area is tested: with a gutter of 60 and a number size of
    // 14, x has to be at least 38. The line comes from the caller.
    if (local.x() < gutterWidth_ - (lineNumberFontSize() + 8) || !folds.rangeAt)
        return std::nullopt;
    const auto fold = folds.rangeAt(line);
    if (fold && fold->startLine < fold->endLine)
        return fold;
    return std::nullopt;
}

// Puts the middle of the line in the middle of the view, as far as the scroll range allows. A line
// at 2000 with a height of 20 and 580 of free height gives 2010 - 290 = 1720.
double CodeRenderer::scrollTargetForLine(qint64 line, double maxY) {
    const double top = lineTop(line);
    const double extent = lineExtent(line);
    const double space = std::max(0.0, viewportHeight - padding_.top - padding_.bottom);
    // If the padding uses up the view's height, the full height is used in its place.
    const double viewHeight = space > 0 ? space : viewportHeight;
    return std::clamp(top + extent / 2 - viewHeight / 2, 0.0, std::max(0.0, maxY));
}

std::optional<QRectF> CodeRenderer::visibleCaretRect() {
    const CaretInfo caret = caretInfo();
    const QPointF at = toView(caret.offset);
    // The caret has to be in view over its whole height, and one that has scrolled under the
    // gutter counts as out of view.
    if (at.x() < gutterWidth_ || at.x() > viewportWidth || at.y() < 0 || at.y() + caret.height > viewportHeight)
        return std::nullopt;
    return QRectF(at, QSizeF(0, caret.height));
}

// Like `caretInfoAt`, but in view coordinates and without the cache, so the ends of a selection do
// not fill it.
QPointF CodeRenderer::slotInView(qint64 offset) {
    const qint64 line = controller_->getLineAtOffset(offset);
    const QString text = lineText(line);
    const int u =
        int(TextOffsets(text).toUtf16Offset(std::max<qint64>(0, offset - controller_->getLineStartOffset(line))));
    double x = 0, rowTop = 0;
    if (u > 0 && !text.isEmpty())
        std::tie(x, rowTop) = slotBefore(line, text, u);
    return toView(QPointF(x, lineTop(line) + rowTop));
}

void CodeRenderer::updateSelectionHandles(const std::vector<qint64> &painted) {
    // Both go first, so a handle whose line has scrolled out of view or whose selection has
    // collapsed does not linger. `painted` has to ascend for the binary search.
    startHandle_.reset();
    endHandle_.reset();
    const Selection selection = controller_->selection();
    if (selection.isCollapsed() || painted.empty())
        return;
    auto isPainted = [&painted](qint64 line) { return std::binary_search(painted.begin(), painted.end(), line); };
    const double size = handleSize();
    // The handle is a square centred on the slot and moved down below its row; the start handle is
    // shifted left and the end handle right.
    auto handleAt = [&](qint64 offset, double shift) {
        const QPointF slot = slotInView(offset);
        return QRectF(slot.x() - size / 2 + shift, slot.y() - size / 2 + lineHeight_ + handleRadius(), size, size);
    };
    if (isPainted(controller_->getLineAtOffset(selection.start())))
        startHandle_ = handleAt(selection.start(), -handleOverhang());
    if (isPainted(controller_->getLineAtOffset(selection.end())))
        endHandle_ = handleAt(selection.end(), handleOverhang());
}

std::optional<QRectF> CodeRenderer::visibleSelectionRect() {
    const Selection selection = controller_->selection();
    if (selection.isCollapsed())
        return std::nullopt;
    const double top = slotInView(selection.start()).y();
    // The last selected character decides, not the end offset. A selection that ends at the start
    // of a line therefore does not include that line.
    const double bottom = slotInView(selection.end() - 1).y() + lineHeight_;
    // Spans the full text width, not just the selected letters, and is cut to the view; nothing is
    // left if the selection has scrolled away.
    const QRectF rect = QRectF(QPointF(gutterWidth_, top), QPointF(viewportWidth, bottom))
                            .intersected(QRectF(0, 0, viewportWidth, viewportHeight));
    if (rect.isEmpty())
        return std::nullopt;
    return rect;
}

// ---------------------------------------------------------------- gutter

double CodeRenderer::lineNumberFontSize() const {
    if (gutterStyle_.lineNumberStyle && gutterStyle_.lineNumberStyle->fontSize)
        return *gutterStyle_.lineNumberStyle->fontSize;
    return fontSize();
}

void CodeRenderer::updateGutterWidth() {
    // A digit counts as 0.6 of the font size: 1234 lines at size 14 need 4 * 14 * 0.6 = 33.6, plus
    // an icon strip on each side that keeps the number centred. Call this whenever the line count
    // or either font size changes.
    gutterWidth_ =
        double(decimalDigits(controller_->lineCount())) * lineNumberFontSize() * 0.6 + 2 * foldIconStripWidth();
}

bool CodeRenderer::shouldShortenGuideToPreviousLine(const QString &text) {
    // Trailing white space is ignored, and a blank line gives false. A block opened by a bracket
    // at the end of its first line has its guide end one line earlier.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    if (end == 0)
        return false;
    const QChar last = text[end - 1];
    return last == u'{' || last == u'(' || last == u'[';
}

// Turns the computed indentation blocks into guides with an x. `end` is worked out anew each time,
// while `guideX` depends only on the block's first line and comes from the cache until that line
// or one above it is edited.
std::vector<GuideBlockEntry> CodeRenderer::guideBlocks(qint64 first, qint64 last) {
    std::vector<GuideBlockEntry> out;
    const int tab = controller_->tabSize;
    const QList<veltrin::GuideBlock> native =
        veltrin::guidesComputeViewport(controller_->rope().bridge(), quint64(first), quint64(last), quint32(tab));
    for (const veltrin::GuideBlock &block : native) {
        qint64 start = block.startLine;
        qint64 end = block.endLine;
        if (start >= end)
            continue;
        const QString text = lineText(start);
        if (shouldShortenGuideToPreviousLine(text))
            end = std::clamp(end - 1, start + 1, end);
        double guideX = 0;
        if (auto cached = guideCache_.constFind(start); cached != guideCache_.constEnd()) {
            guideX = cached->guideX;
        } else if (block.leadingColumns >= 1) {
            // Walks the indentation to the text that fills the wanted columns. A tab goes to the
            // next multiple of the tab size: with size 4, two spaces and a tab count 1, 2, 4.
            // Measuring that text, and not multiplying columns, puts the guide where the tab is
            // drawn.
            qsizetype walked = 0;
            qint64 columns = 0;
            while (walked < text.size() && columns < block.leadingColumns) {
                if (text[walked] == u' ')
                    columns += 1;
                else if (text[walked] == u'\t')
                    columns = tab > 0 ? (columns / tab + 1) * tab : columns + 1;
                else
                    break;
                ++walked;
            }
            guideX = walked > 0 ? buildParagraph(text.left(walked))->longestRow() : 0;
        }
        // A guide is drawn from the line after `start` down to the top of `end`, so two lines is
        // the least that leaves anything to see.
        end = std::max(end, start + 2);
        const GuideBlockEntry entry{end, guideX, block.indentLevel, start};
        guideCache_.insert(start, entry);
        if (end >= first)
            out.push_back(entry);
    }
    return out;
}

// ---------------------------------------------------------------- highlights

std::optional<qint64> CodeRenderer::findMatchingBracket(qint64 offset) {
    // Misses are cached as well, so a bracket without a partner is not searched for on every
    // frame.
    if (auto found = bracketCache_.constFind(offset); found != bracketCache_.constEnd())
        return *found;
    // The native side reads the rope, which lacks a typed line until the
    // buffer is flushed (100 ms after typing, well within the boxes' pause).
    if (controller_->bufferActive())
        return std::nullopt;
    std::optional<qint64> match;
    // Offsets outside the document skip the search and are remembered as having no match.
    if (offset >= 0 && offset < controller_->length()) {
        if (auto native = veltrin::foldsFindMatchingBracket(controller_->rope().bridge(), quint64(offset)))
            match = qint64(*native);
    }
    bracketCache_.insert(offset, match);
    return match;
}

std::optional<std::pair<qint64, qint64>> CodeRenderer::bracketPairAtCursor() {
    const qint64 c = controller_->selection().extent;
    const qint64 n = controller_->length();
    if (bracketPaused || c < 0 || n == 0)
        return std::nullopt;
    static const QString any = QStringLiteral("{}[]()");
    static const QString opening = QStringLiteral("{[(");
    // The character before the caret comes first and may be any bracket; the one after it is tried
    // only if it opens. With the caret inside `()` the pair is found from the opening one on its
    // left.
    if (c > 0 && c <= n && any.contains(controller_->charAt(c - 1))) {
        if (auto match = findMatchingBracket(c - 1))
            return std::make_pair(c - 1, *match);
    }
    if (c < n && opening.contains(controller_->charAt(c))) {
        if (auto match = findMatchingBracket(c))
            return std::make_pair(c, *match);
    }
    return std::nullopt;
}

// Adds the rectangles for units `u0` to `u1` of one line, in view coordinates. In a long line the
// range is cut to the slice, so a match or selection that runs far beyond the view costs no more
// than the part near it.
void CodeRenderer::lineRangeRects(std::vector<PaintList::Rect> &out, qint64 line, int u0, int u1, const QColor &color) {
    const QString text = lineText(line);
    const ParagraphPtr paragraph = paragraphFor(line);
    const QPointF origin = toView(QPointF(0, lineTop(line)));
    if (auto slice = sliceInView(line, text, paragraph)) {
        u0 = std::max(u0, slice->start);
        u1 = std::min(u1, slice->end);
        if (u0 >= u1)
            return;
        for (const QRectF &rect : slice->paragraph->rangeRects(u0 - slice->start, u1 - slice->start))
            out.push_back({rect.translated(origin + slice->origin), color});
        return;
    }
    for (const QRectF &rect : paragraph->rangeRects(u0, u1))
        out.push_back({rect.translated(origin), color});
}

void CodeRenderer::rangeRects(std::vector<PaintList::Rect> &out, qint64 start, qint64 end, const QColor &color,
                              const std::vector<qint64> &painted, bool caretBlocks) {
    const qint64 startLine = controller_->getLineAtOffset(start);
    const qint64 endLine = controller_->getLineAtOffset(end);
    // Only painted lines are visited, so selecting a whole large document costs no more than one
    // screen.
    for (qint64 line : painted) {
        if (line < startLine || line > endLine)
            continue;
        const qint64 s = controller_->getLineStartOffset(line);
        const QString text = lineText(line);
        const TextOffsets offsets(text);
        const qsizetype n = text.size();
        const qint64 lineScalars = offsets.scalarLength();
        // Limits the range to this line: a start above it becomes 0 and an end below it the text's
        // size. With lines of 10 characters at offsets 0, 11 and 22, the range 5 to 25 gives 5-10,
        // 0-10 and 0-3.
        const int u0 = int(start - s < lineScalars ? offsets.toUtf16Offset(std::max<qint64>(0, start - s)) : n);
        const int u1 = int(end - s < lineScalars ? offsets.toUtf16Offset(std::max<qint64>(0, end - s)) : n);
        if (u0 < u1) {
            lineRangeRects(out, line, u0, u1, color);
        } else if (caretBlocks && line != endLine) {
            // The selected line break: a block at the caret slot.
            double x = 0, rowTop = 0;
            if (u0 > 0)
                std::tie(x, rowTop) = slotBefore(line, text, u0);
            const QPointF at = toView(QPointF(x, lineTop(line) + rowTop));
            out.push_back({QRectF(at, QSizeF(8, lineHeight_)), color});
        }
    }
}

void CodeRenderer::paintBrackets(PaintList &out) {
    const Selection selection = controller_->selection();
    if (!selection.isCollapsed() || bracketPaused || out.lines.empty())
        return;
    const auto pair = bracketPairAtCursor();
    if (!pair)
        return;
    for (qint64 offset : {pair->first, pair->second}) {
        const qint64 line = controller_->getLineAtOffset(offset);
        // The partner is often out of view or inside a fold, and then only the visible bracket
        // gets its box.
        if (line < out.lines.front() || line > out.lines.back() || layout_.isHidden(line))
            continue;
        const QString text = lineText(line);
        const qint64 column = offset - controller_->getLineStartOffset(line);
        // The column may lie beyond the shown text of a cut line, where there is nothing to box.
        if (column < 0 || column >= scalarLength(text))
            continue;
        const int u = int(TextOffsets(text).toUtf16Offset(column));
        const int width = text[u].isHighSurrogate() && u + 1 < text.size() ? 2 : 1;
        std::vector<PaintList::Rect> boxes;
        lineRangeRects(boxes, line, u, u + width, textColor_);
        if (boxes.empty())
            continue;
        const QRectF box = boxes.front().rect;
        // A box of width 8 at x 10 gets an outline from 8.5 to 19.5, so the lines do not touch the
        // bracket.
        const QRectF outline(box.left() - 1.5, box.top() - 1, box.width() + 3, lineHeight_ + 2.5);
        constexpr double stroke = 1.2;
        out.over.push_back({QRectF(outline.left(), outline.top(), outline.width(), stroke), textColor_});
        out.over.push_back({QRectF(outline.left(), outline.bottom() - stroke, outline.width(), stroke), textColor_});
        // The side bars leave out the corners already covered by the top and bottom bars; overlaps
        // would look darker in a translucent colour.
        out.over.push_back(
            {QRectF(outline.left(), outline.top() + stroke, stroke, outline.height() - 2 * stroke), textColor_});
        out.over.push_back(
            {QRectF(outline.right() - stroke, outline.top() + stroke, stroke, outline.height() - 2 * stroke),
             textColor_});
    }
}

void CodeRenderer::paintGuides(PaintList &out, qint64 first, qint64 last) {
    const std::vector<GuideBlockEntry> blocks = guideBlocks(first, last);
    const qint64 caretLine = controller_->getLineAtOffset(controller_->selection().extent);
    const GuideBlockEntry *active = nullptr;
    // The shortest block around the caret's line is the innermost one and is drawn stronger. Of
    // two equally short blocks the first is taken.
    for (const GuideBlockEntry &block : blocks) {
        if (block.startLine <= caretLine && caretLine < block.endLine &&
            (!active || block.endLine - block.startLine < active->endLine - active->startLine))
            active = &block;
    }
    for (const GuideBlockEntry &block : blocks) {
        const bool isActive = &block == active;
        const double x = textLeft() + block.guideX;
        if (x < gutterWidth_ || x > viewportWidth)
            continue;
        // From below the block's first line to the top of `endLine`. Folded lines have no height,
        // so the guide shrinks with them.
        double top = toView(QPointF(0, lineTop(block.startLine + 1))).y();
        double bottom = toView(QPointF(0, lineTop(block.endLine))).y();
        if (bottom < 0 || top > viewportHeight)
            continue;
        // A block can be thousands of lines long; clamping keeps its rectangle within the view.
        top = std::clamp(top, 0.0, viewportHeight);
        bottom = std::clamp(bottom, 0.0, viewportHeight);
        const double width = isActive ? 1.0 : 0.5;
        out.under.push_back(
            {QRectF(x - width / 2, top, width, bottom - top), isActive ? textColor_ : withAlpha(textColor_, 100)});
    }
}

void CodeRenderer::paintGutter(PaintList &out) {
    out.gutter = QRectF(0, 0, gutterWidth_, viewportHeight);
    out.gutterColor = gutterStyle_.backgroundColor.value_or(backgroundColor());
    TextStyle style = gutterStyle_.lineNumberStyle.value_or(textStyle_);
    if (!style.color) {
        const auto root = theme_.constFind(QStringLiteral("root"));
        if (root != theme_.constEnd())
            style.color = root->color;
    }
    const Selection selection = controller_->selection();
    qint64 spanFirst = controller_->getLineAtOffset(selection.start());
    qint64 spanLast = controller_->getLineAtOffset(selection.end());
    if (spanFirst != spanLast && selection.end() == controller_->getLineStartOffset(spanLast))
        --spanLast;
    const double size = lineNumberFontSize();
    const QFont font =
        editorFont(style.fontFamily.value_or(textStyle_.fontFamily.value_or(QStringLiteral("JetBrainsMono"))),
                   style.fontFamilyFallback, size, style.fontWeight, style.italic);
    const QFontMetricsF metrics(font);
    for (qint64 line : out.lines) {
        if (line >= controller_->lineCount() && controller_->lineCount() > 0)
            continue;
        const bool selected = line >= spanFirst && line <= spanLast;
        QColor color = style.color ? (selected ? *style.color : withAlpha(*style.color, 120))
                                   : (selected ? QColor(Qt::white) : QColor(0xFF9E9E9E));
        const QString number = QString::number(line + 1);
        const double width = metrics.horizontalAdvance(number);
        const double top = toView(QPointF(0, lineTop(line))).y();
        out.numbers.push_back(
            {number, font, color,
             QRectF((gutterWidth_ - width) / 2, top + (lineHeight_ - metrics.height()) / 2, width, metrics.height())});
        if (folds.rangeAt) {
            if (auto fold = folds.rangeAt(line); fold && fold->startLine < fold->endLine && !layout_.isHidden(line)) {
                const double iconSize = foldIconSize();
                // Centres the icon in the strip at the gutter's right: with a strip of 20 and an
                // icon of 12 it starts 16 before the edge and ends 4 before it.
                out.icons.push_back({fold->isFolded, gutterStyle_.iconColor.value_or(color),
                                     QRectF(gutterWidth_ - (foldIconStripWidth() + iconSize) / 2,
                                            top + (lineHeight_ - iconSize) / 2, iconSize, iconSize)});
            }
        }
    }
}

// Builds the frame's list. Backgrounds are added in the order matches, flash, fold bands,
// selection, guides, then come the text rows, the gutter, bracket boxes and caret. Measuring lines
// on the way may set `needsLayout_`, so check it after painting too.
PaintList CodeRenderer::paint() {
    ensureFolds();
    PaintList out;
    out.background = backgroundColor();
    out.text = textColor_;
    const double top = paintViewTop();
    out.lines = collectPaintLines(top, top + viewportHeight);
    const qint64 first = out.lines.front();
    const qint64 last = out.lines.back();
    // Done before any line is read, so that what this frame adds is not thrown away again.
    pruneViewportCaches(first, last);
    const bool hasLines = controller_->lineCount() > 0;

    // Background highlighting of the painted lines (a running warm-up asks
    // for a repaint when it ends, which looks again).
    for (qint64 line : out.lines) {
        // One background run at a time. The first painted line without spans starts a run for all
        // painted lines, and the loop then ends.
        if (!hasLines || highlighter_->warmUpPending())
            break;
        const QString text = lineText(line);
        // Long lines are left out of the background run, so they do not start one again on every
        // frame.
        if (text.size() > kLongLineUnits)
            continue;
        if (!highlighter_->hasLineSpan(text)) {
            // The run may end after the renderer is gone; the expired pointer then stops the
            // callback before it touches any member.
            std::weak_ptr<bool> alive = alive_;
            highlighter_->preHighlightLines(
                QList<qint64>(out.lines.begin(), out.lines.end()), [this](qint64 l) { return lineText(l); },
                [this, alive, first, last] {
                    if (alive.expired())
                        return;
                    // Only the plain paragraphs among the lines that were on screen when the run
                    // began are dropped, and the next paint builds them with their spans.
                    for (auto it = paragraphs_.begin(); it != paragraphs_.end();)
                        it = (it.key() >= first && it.key() <= last && !it->highlighted) ? paragraphs_.erase(it)
                                                                                         : std::next(it);
                    // Font weights from the spans may change where rows break.
                    if (lineWrap_)
                        needsLayout_ = true;
                    if (onHighlightReady)
                        onHighlightReady();
                });
            break;
        }
    }

    if (hasLines && !searchHighlights_.empty()) {
        for (qint64 line : out.lines) {
            const qint64 lineStart = controller_->getLineStartOffset(line);
            const QString text = lineText(line);
            const TextOffsets offsets(text);
            const ParagraphPtr paragraph = paragraphFor(line);
            const auto slice = sliceInView(line, text, paragraph);
            // In a long line only matches that touch the slice are visited, which matters for a
            // line with thousands of them.
            const qint64 segStart = lineStart + (slice ? slice->scalarStart : 0);
            const qint64 segEnd = lineStart + (slice ? slice->scalarEnd : offsets.scalarLength());
            // `u` and `scalar` mark the same place in both ways of counting and move along with
            // the matches, so each conversion goes on from the last one and not from the line's
            // start. This needs the matches in ascending order and without overlap.
            qsizetype u = slice ? slice->start : 0;
            qint64 scalar = slice ? slice->scalarStart : 0;
            for (qsizetype i = searchHighlights_.firstEndingAfter(segStart);
                 i < searchHighlights_.size() && searchHighlights_[i].start < segEnd; ++i) {
                const SearchHighlight h = searchHighlights_[i];
                const auto *it = &h;
                const qint64 a = std::max(it->start, segStart) - lineStart;
                const qint64 b = std::min(it->end, segEnd) - lineStart;
                const qsizetype ua = offsets.utf16After(u, a - scalar);
                const qsizetype ub = offsets.utf16After(ua, b - a);
                u = ub;
                scalar = b;
                lineRangeRects(out.under, line, int(ua), int(ub),
                               it->isCurrent ? QColor(0xFF01A2FF) : QColor::fromRgba(0xA348D7FF));
            }
        }
    }

    if (flashLine && flashOpacity > 0 && *flashLine >= first && *flashLine <= last && !layout_.isHidden(*flashLine)) {
        const QPointF at = toView(QPointF(0, lineTop(*flashLine)));
        // The opacity is multiplied with the text colour's own alpha, so a translucent text colour
        // gives a fainter flash.
        QColor color = textColor_;
        color.setAlphaF(float(color.alphaF() * flashOpacity));
        out.under.push_back({QRectF(at.x(), at.y(), viewportWidth - gutterWidth_ - padding_.left - padding_.right,
                                    lineExtent(*flashLine)),
                             color});
    } else if (flashLine && flashOpacity <= 0) {
        // A flash that has faded out is forgotten, so later frames skip it.
        flashLine.reset();
    }

    // The band on folded header lines.
    if (hasLines && folds.rangeAt) {
        for (qint64 line : out.lines) {
            const auto fold = folds.rangeAt(line);
            if (!fold || !fold->isFolded || fold->startLine != line || fold->startLine >= fold->endLine)
                continue;
            const double y = toView(QPointF(0, lineTop(line))).y();
            out.under.push_back({QRectF(gutterWidth_, y, viewportWidth - gutterWidth_, lineExtent(line)),
                                 withAlpha(selectionStyle_.selectionColor, 60)});
        }
    }

    const Selection selection = controller_->selection();
    if (hasLines && !selection.isCollapsed())
        rangeRects(out.under, selection.start(), selection.end(), selectionStyle_.selectionColor, out.lines, true);
    // The handles are placed while painting, so they belong to the lines of this frame.
    if (hasLines)
        updateSelectionHandles(out.lines);

    // The difference also counts folded lines between the first and last painted one, so a large
    // fold in view can switch the guides off.
    if (hasLines && last - first < kGuideLineLimit)
        paintGuides(out, first, last);

    // Once the text has scrolled sideways it is clipped at the gutter, or it would run under the
    // numbers.
    out.textClip =
        QRectF(QPointF(lineWrap_ || scrollX <= 0 ? 0 : gutterWidth_, 0), QPointF(viewportWidth, viewportHeight));
    for (qint64 line : out.lines) {
        if (!hasLines)
            break;
        const QString text = lineText(line);
        const ParagraphPtr paragraph = paragraphFor(line);
        const QPointF origin = toView(QPointF(0, lineTop(line)));
        // Adds only the rows that touch the view; a wrapped line can have many more above and
        // below it.
        auto addRows = [&](const ParagraphPtr &p, QPointF at) {
            for (int row = 0; row < p->rowCount(); ++row) {
                const double rowTop = at.y() + row * lineHeight_;
                if (rowTop + lineHeight_ > 0 && rowTop < viewportHeight)
                    out.rows.push_back({line, p, row, at});
            }
        };
        if (auto slice = sliceInView(line, text, paragraph))
            addRows(slice->paragraph, origin + slice->origin);
        else
            addRows(paragraph, origin);
        // The end of the whole line, not of the slice, since both markers follow the line's last
        // character.
        double w = paragraph->longestRow();
        if (isCut(line)) {
            addRows(cutMarker(), QPointF(textLeft() + w, origin.y()));
            w += cutMarker()->longestRow();
        }
        if (folds.rangeAt) {
            if (auto fold = folds.rangeAt(line); fold && fold->startLine < fold->endLine && fold->isFolded) {
                if (!foldMarker_)
                    foldMarker_ = buildParagraph(QStringLiteral(" ..."));
                addRows(foldMarker_, QPointF(textLeft() + w, origin.y()));
            }
        }
    }
    // A slice holds its own text and paragraph, so those of lines that left the view are freed at
    // once.
    for (auto it = slices_.begin(); it != slices_.end();)
        it = (it.key() < first || it.key() > last) ? slices_.erase(it) : std::next(it);

    paintGutter(out);

    if (hasFocus && hasLines)
        paintBrackets(out);
    // `paintComposition` comes first in the test because it also resets the composing caret and
    // must run on every frame. When it returns true it has drawn its own caret, and a second one
    // is not wanted.
    if (!paintComposition(out) && !readOnly && hasFocus && caretShown) {
        const CaretInfo caret = caretInfo();
        const QColor color = selectionStyle_.cursorColor.value_or(textColor_);
        out.over.push_back({QRectF(toView(caret.offset), QSizeF(kCaretWidth, caret.height)), color});
    }
    return out;
}

// ---------------------------------------------------------------- composition

void CodeRenderer::setCompositionFormats(const QString &text, QList<QTextLayout::FormatRange> formats) {
    // The formats are kept with the text they were made for and are ignored while another text is
    // being composed. The paragraph is dropped even if the text is the same, as only its formats
    // may have changed.
    compositionFormatsText_ = text;
    compositionFormats_ = std::move(formats);
    compositionParagraph_.reset();
}

ParagraphPtr CodeRenderer::compositionParagraph(const QString &text) {
    if (compositionParagraph_ && compositionParagraph_->text() == text)
        return compositionParagraph_;
    // The composing text in the text colour, underlined at alpha 150; the
    // input method's own formats (its segments, its selection) go over
    // that.
    QTextCharFormat base;
    base.setForeground(textColor_);
    base.setFontUnderline(true);
    base.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    base.setUnderlineColor(withAlpha(textColor_, 150));
    QList<QTextLayout::FormatRange> formats{{0, int(text.size()), base}};
    if (compositionFormatsText_ == text) {
        for (const QTextLayout::FormatRange &range : compositionFormats_) {
            // Ranges come from the input method and may reach outside the text, so they are
            // clamped and empty ones are skipped.
            const int start = std::clamp(range.start, 0, int(text.size()));
            const int end = std::clamp(range.start + range.length, start, int(text.size()));
            if (start == end)
                continue;
            // Starting from the base format keeps the colour and underline wherever the input
            // method sets nothing of its own.
            QTextCharFormat format = base;
            format.merge(range.format);
            formats.append({start, end - start, format});
        }
    }
    compositionParagraph_ =
        std::make_shared<LineParagraph>(text, font_, formats, lineHeight_, tabWidth(), std::nullopt);
    return compositionParagraph_;
}

// Draws text that is being composed, which is not in the document yet, as if it were inserted: it
// covers the rest of the line with the background, then puts the composing text and the shifted
// rest on top. False means nothing was drawn, and the ordinary caret is shown.
bool CodeRenderer::paintComposition(PaintList &out) {
    // Reset before the early returns, so that a caret shift from an earlier frame does not outlast
    // its composition.
    compositionCaretX_ = 0;
    compositionWidth_ = 0;
    const std::optional<ImeComposition> &composition = controller_->ime().composition();
    if (!composition || composition->composingText.isEmpty() || controller_->lineCount() == 0)
        return false;
    const qint64 line = controller_->getLineAtOffset(composition->offset);
    if (layout_.isHidden(line))
        return false;
    const double y = toView(QPointF(0, lineTop(line))).y();
    if (y + lineHeight_ < 0 || y > viewportHeight)
        return false;
    const QString text = lineText(line);
    const qint64 column = composition->offset - controller_->getLineStartOffset(line);
    const int u = int(std::clamp<qsizetype>(TextOffsets(text).toUtf16Offset(column), 0, text.size()));
    double x = 0, rowTop = 0;
    if (u > 0)
        std::tie(x, rowTop) = slotBefore(line, text, u);
    const QPointF at = toView(QPointF(x, lineTop(line) + rowTop));

    const ParagraphPtr composing = compositionParagraph(composition->composingText);
    const double w = composing->longestRow();
    const ParagraphPtr paragraph = paragraphFor(line);
    const double rest = std::max(0.0, paragraph->longestRow() - x);
    // Has to hide the old rest of the line and leave room for the new text: with 40 of rest and 30
    // of composing text it is 72 wide, and the rest is drawn again 30 further right.
    out.compositionCover.push_back({QRectF(at, QSizeF(rest + w + 2, lineHeight_)), backgroundColor()});
    out.compositionRows.push_back({line, composing, 0, at});
    if (u < text.size()) {
        // The rest of the line after the composing text; of a long line
        // about one view width of it.
        int end = int(text.size());
        if (text.size() > kLongLineUnits) {
            if (auto cluster = paragraph->clusterAt(x + viewportWidth, paragraph->rowOf(u)))
                end = std::max(u, cluster->end);
        }
        const QString tail = text.mid(u, end - u);
        // The rest of the line usually stays the same while composing goes on, so its paragraph is
        // kept until the text differs.
        if (!compositionTail_ || compositionTail_->text() != tail)
            compositionTail_ = buildParagraph(tail);
        out.compositionRows.push_back({line, compositionTail_, 0, at + QPointF(w, 0)});
    }
    const int cursor = std::clamp(composition->cursor, 0, int(composition->composingText.size()));
    if (cursor >= 1) {
        // The caret stands at the right edge of the composing text before the cursor. At cursor 0
        // it stays at the insertion point.
        const std::vector<QRectF> boxes = composing->rangeRects(0, cursor);
        compositionCaretX_ = boxes.empty() ? 0 : boxes.back().right();
    }
    compositionWidth_ = w;
    if (!readOnly && hasFocus && caretShown)
        out.over.push_back({QRectF(at + QPointF(compositionCaretX_, 0), QSizeF(kCaretWidth, lineHeight_)),
                            selectionStyle_.cursorColor.value_or(textColor_)});
    return true;
}

} // namespace quillet

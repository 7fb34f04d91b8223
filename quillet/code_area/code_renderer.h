#pragma once

// The editor's render object without the scene graph: it lays out the
// lines of a controller's document (QTextLayout paragraphs with the
// highlighter's formats, every visual row exactly one line height), wraps
// or cuts them, measures or estimates their rows, slices lines too long to
// paint whole, places the caret, maps points to document offsets and back,
// and turns the view into a paint list (coloured rectangles, text rows,
// line numbers, guides, caret). The viewport item (`CodeFieldItem`) owns
// one and draws its lists; tests drive it headless.
//
// Coordinates: content coordinates start at the left edge of the text area
// and the top of line 0, before scrolling and without the padding; view
// coordinates are the item's (the viewport's). Offsets count Unicode
// scalar values; paragraphs work in UTF-16 units.
#include "nimbrel/bridge/nimbrel_records.h"
#include "quillet/code_area/renderer_folding.h"
#include "quillet/code_area/styling.h"
#include "quillet/controller.h"
#include "quillet/syntax_highlighter.h"
#include "quillet/view_line_layout.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QTextLayout>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// One laid-out line (or slice of a line): a QTextLayout whose rows are
// placed one line height apart. `serial` is new for every paragraph made,
// so a painted row's texture can be keyed by it.
//
// A plain line longer than `kPiecedAbove` units without a wrap width is
// never drawn whole (a slice of it is), so when its maker allows it
// (`mayPiece`) it is not laid out whole either:
// it is measured in pieces of about `kPieceUnits` units laid out one by
// one, placed end to end, and its queries go to the piece that holds the
// position or x. Given the paragraph of the line's previous text, only the
// pieces the edit touched are measured again, so typing in a long line
// costs a piece or two instead of the whole line. Pieces end after a tab
// or a space where one is near, never inside a surrogate pair or before a
// combining mark; a tab inside a piece that does not start after a tab
// measures from the piece's start.
class LineParagraph {
public:
    static constexpr qsizetype kPiecedAbove = 4096;
    static constexpr qsizetype kPieceUnits = 1024;

    LineParagraph(const QString &text, const QFont &font, const QList<QTextLayout::FormatRange> &formats,
                  double lineHeight, double tabWidth, std::optional<double> width, bool mayPiece = false,
                  const LineParagraph *previous = nullptr);
    ~LineParagraph();

    const QString &text() const { return text_; }
    // The layout that draws the paragraph's rows; a pieced paragraph is
    // never drawn (its layout holds no text).
    QTextLayout &layout() { return layout_; }
    const QTextLayout &layout() const { return layout_; }
    int rowCount() const { return layout_.lineCount(); }
    double height() const { return rowCount() * lineHeight_; }
    double longestRow() const { return longestRow_; }
    double lineHeight() const { return lineHeight_; }
    quint64 serial() const { return serial_; }
    bool highlighted = false;
    bool isPieced() const { return !pieces_.empty(); }
    // Pieces laid out while this paragraph was made (tests and benchmarks).
    int piecesMeasured() const { return piecesMeasured_; }

    // The x of a cursor position (a UTF-16 index, clamped) on its row, and
    // that row; a position at a row's end belongs to the row it ends
    // unless it is the row's start too.
    std::pair<double, int> cursorToX(int position) const;
    // The cursor position nearest to (x, y) in paragraph coordinates.
    int xToCursor(double x, double y) const;
    // The row that holds the UTF-16 index.
    int rowOf(int position) const;
    // The UTF-16 start of a row.
    int rowStart(int row) const;
    // [left, right) x ranges covering [start, end) on each row they touch.
    std::vector<QRectF> rangeRects(int start, int end) const;
    // The cluster of text at x on a row: [start, end) and its edges.
    struct Cluster {
        int start = 0;
        int end = 0;
        double left = 0;
        double right = 0;
    };
    std::optional<Cluster> clusterAt(double x, int row = 0) const;

private:
    struct Piece {
        int start = 0;
        int end = 0;
        double x = 0;
        double width = 0;
    };
    void measurePieces(const LineParagraph *previous);
    std::unique_ptr<QTextLayout> layPiece(int start, int end) const;
    const QTextLayout &pieceLayout(int index) const;
    int pieceAt(int position) const;
    int pieceAtX(double x) const;
    double xAt(int position) const;

    QString text_;
    QTextLayout layout_;
    double lineHeight_;
    double longestRow_ = 0;
    quint64 serial_;
    QFont font_;
    double tabWidth_ = 0;
    std::vector<Piece> pieces_;
    int piecesMeasured_ = 0;
    // The last few pieces asked about, laid out (most recent last).
    mutable std::vector<std::pair<int, std::unique_ptr<QTextLayout>>> pieceLayouts_;
};

using ParagraphPtr = std::shared_ptr<LineParagraph>;

// Where the view may lie for a slice to stay valid, in the line
// paragraph's coordinates; unbounded sides are infinite.
struct SliceCover {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    bool contains(const QRectF &view) const {
        return left <= view.left() && right >= view.right() && top <= view.top() && bottom >= view.bottom();
    }
};

// The part of a long line that is painted (see `sliceInView`).
struct LineSlice {
    QString text; // the whole shown text it was cut from
    int start = 0;
    int end = 0;
    qint64 scalarStart = 0;
    qint64 scalarEnd = 0;
    ParagraphPtr paragraph;
    QPointF origin;
    SliceCover cover;
};

struct CaretInfo {
    qint64 columnIndex = 0;
    double height = 0;
    qint64 lineIndex = 0;
    QPointF offset;
};

struct GuideBlockEntry {
    qint64 endLine = 0;
    double guideX = 0;
    qint64 indentLevel = 0;
    qint64 startLine = 0;
};

// What the folding layer tells the renderer; empty until folding fills it.
struct FoldInfo {
    qint64 startLine = 0;
    qint64 endLine = 0;
    bool isFolded = false;
};
struct FoldSource {
    std::function<std::optional<FoldInfo>(qint64 line)> rangeAt;
};

// A frame to draw, in view coordinates, in paint order.
struct PaintList {
    struct Rect {
        QRectF rect;
        QColor color;
    };
    struct TextRow {
        qint64 line = 0;
        ParagraphPtr paragraph;
        int row = 0;
        QPointF origin; // the paragraph's top-left corner
    };
    struct Label {
        QString text;
        QFont font;
        QColor color;
        QRectF rect; // where the laid-out text goes
    };
    struct Icon {
        bool folded = false;
        QColor color;
        QRectF rect;
    };
    QColor background;
    QColor text;               // the pen of text without a format of its own
    std::vector<Rect> under;   // matches, flash, folded bands, selection, guides
    QRectF textClip;           // the text area (the gutter stays clear)
    std::vector<TextRow> rows; // text, markers included
    QRectF gutter;
    QColor gutterColor;
    std::vector<Label> numbers;
    std::vector<Icon> icons;
    // The input method's composition, over the text and under the gutter:
    // a cover hiding its line from the insertion point on, then the
    // composing text and the rest of the line after it.
    std::vector<Rect> compositionCover;
    std::vector<TextRow> compositionRows;
    std::vector<Rect> over;    // bracket boxes, caret (clipped to textClip)
    std::vector<qint64> lines; // the painted lines
};

class CodeRenderer {
public:
    static constexpr double kDefaultFontSize = 14;
    static constexpr double kDefaultHeightFactor = 1.2;
    static constexpr qint64 kCutScalars = 10000;
    static constexpr qsizetype kNeverCutUnits = 9999;
    static constexpr qsizetype kLongLineUnits = 4096;
    static constexpr qint64 kSampleAbove = 512;
    static constexpr qint64 kSamples = 64;
    static constexpr qint64 kWidthMargin = 50;
    static constexpr qint64 kKeepAround = 400;
    static constexpr qsizetype kCacheLimit = 3000;
    static constexpr qint64 kGuideLineLimit = 200;
    static constexpr double kMinWrapWidth = 100;
    static constexpr double kCaretWidth = 1.5;

    explicit CodeRenderer(QuilletController &controller);
    ~CodeRenderer();

    QuilletController &controller() { return *controller_; }

    // --- styles (each set rebuilds what depends on it)
    void setEditorTheme(const EditorTheme &theme);
    void setLanguage(Language language);
    void setTextStyle(const TextStyle &style);
    void setInnerPadding(const EdgeInsets &padding);
    void setLineWrap(bool wrap);
    void setGutterStyle(const GutterStyle &style);
    void setSelectionStyle(const CodeSelectionStyle &style);
    void setSearchHighlights(std::vector<SearchHighlight> highlights);
    const TextStyle &textStyle() const { return textStyle_; }
    bool lineWrap() const { return lineWrap_; }
    const EdgeInsets &innerPadding() const { return padding_; }
    FoldSource folds;
    // Plugs the folding layer in: `folds` then answers from its cache and
    // the line layout hides its folded lines. (Without it `folds` and the
    // hidden ranges are whatever the owner sets.)
    void enableFolding();
    RendererFolding *folding() { return folding_.get(); }
    // A fold change needs a frame (with a layout pass when `takeNeedsLayout`
    // says so).
    std::function<void()> onFoldsChanged;

    // --- the viewport (the item keeps these current)
    double scrollX = 0;
    double scrollY = 0;
    double viewportWidth = 0;
    double viewportHeight = 0;
    bool hasFocus = false;
    bool readOnly = false;
    bool caretShown = true;
    // The line being flashed after a jump and the flash's opacity.
    std::optional<qint64> flashLine;
    double flashOpacity = 0;

    // --- layout pass: the content size for a viewport width (the wrap
    // width follows it, at once the first time, else through
    // `pendingWrapWidth` which the item applies after 150 ms of quiet).
    QSizeF layoutContent(double maxWidth, double minHeight);
    std::optional<double> pendingWrapWidth() const { return pendingWrapWidth_; }
    void applyWrapWidth(double width);
    double wrapWidth() const { return wrapWidth_; }

    // --- controller changes; true when a repaint is needed. The item
    // relayouts when `needsLayout` was raised.
    struct ChangeResult {
        bool repaint = false;
        bool caretMoved = false;
        // The text changed: the bracket boxes pause while typing goes on.
        bool edited = false;
    };
    ChangeResult onControllerChange();
    bool takeNeedsLayout();

    // --- painting
    PaintList paint();
    // Lines in [top, bottom) of content y, visible ones, ascending.
    std::vector<qint64> collectPaintLines(double top, double bottom);

    // --- geometry
    ViewLineLayout &lines() {
        ensureFolds();
        return layout_;
    }
    double lineHeight() const { return lineHeight_; }
    double gutterWidth() const { return gutterWidth_; }
    double longestLineWidth() const { return longestLineWidth_; }
    double lineTop(qint64 line) { return lines().lineTop(line); }
    qint64 lineAtY(double y) { return lines().lineAt(y); }
    double lineExtent(qint64 line);
    double textLeft() const;
    double paintViewTop() const { return std::max(0.0, scrollY - padding_.top); }
    QPointF toContent(QPointF local) const;
    QPointF toView(QPointF content) const;
    qint64 scrollbarLineNumberAt(double scrollOffset);

    // --- text
    QString lineText(qint64 line);
    bool cutsLongLines() const { return !lineWrap_ && !showsWholeLines_; }
    bool isCut(qint64 line);
    bool showsWholeLines() const { return showsWholeLines_; }
    void showWholeLines();
    ParagraphPtr paragraphFor(qint64 line);
    ParagraphPtr cutMarker();
    double lineWidth(qint64 line);
    void invalidateAll(bool layout = false);
    qsizetype cachedParagraphs() const { return paragraphs_.size(); }
    qsizetype cachedTexts() const { return lineTexts_.size(); }
    SyntaxHighlighter &highlighter() { return *highlighter_; }

    // --- long lines
    std::optional<LineSlice> sliceInView(qint64 line, const QString &text, const ParagraphPtr &paragraph);
    const LineSlice *cachedSlice(qint64 line) const;

    // --- caret and coordinates
    CaretInfo caretInfo();
    CaretInfo caretInfoAt(qint64 offset);
    // The caret's rectangle in view coordinates (2 wide), as the text
    // input is told.
    QRectF caretRect();
    qint64 textOffsetAt(QPointF content);
    // Where the view should scroll to show the caret, or none.
    std::optional<QPointF> scrollForCaret(double maxX, double maxY);
    // The selection for a word at an offset.
    Selection wordAt(qint64 offset);
    std::pair<qint64, qint64> gutterLineRange(qint64 line);
    bool pastCut(QPointF content);
    // The folded fold whose " ..." marker is at a point of the view, and
    // the fold whose gutter icon is at a point of the line's gutter row.
    std::optional<FoldInfo> foldMarkerAt(QPointF local);
    std::optional<FoldInfo> foldIconAt(QPointF local, qint64 line);
    // The scroll offset that centres a line.
    double scrollTargetForLine(qint64 line, double maxY);
    // The caret's rectangle (zero width) in view coordinates while it is
    // wholly in the text area's view, else none.
    std::optional<QRectF> visibleCaretRect();

    // --- selection handles (touch) and the selection's visible extent
    double handleOverhang() const { return textStyle_.fontSize ? *textStyle_.fontSize / 2 : 7; }
    double handleRadius() const { return std::clamp(lineHeight_ / 2, 6.0, 12.0); }
    double handleSize() const { return handleRadius() * 2 * 1.2; }
    // Recomputed by every paint: none while the selection is collapsed or
    // its end lies outside the painted lines.
    const std::optional<QRectF> &startHandleRect() const { return startHandle_; }
    const std::optional<QRectF> &endHandleRect() const { return endHandle_; }
    // From the gutter's right edge to the view's, over the selected rows,
    // within the view; none for a collapsed or hidden selection.
    std::optional<QRectF> visibleSelectionRect();

    // --- gutter
    double lineNumberFontSize() const;
    double foldIconSize() const { return lineNumberFontSize() + 4; }
    double foldIconStripWidth() const { return foldIconSize() + 4; }
    void updateGutterWidth();
    std::vector<GuideBlockEntry> guideBlocks(qint64 first, qint64 last);
    static bool shouldShortenGuideToPreviousLine(const QString &text);

    // --- highlight layers
    std::optional<std::pair<qint64, qint64>> bracketPairAtCursor();
    std::optional<qint64> findMatchingBracket(qint64 offset);
    bool bracketPaused = false;

    // --- the input method's composition
    // The formats the input method gives its composing text (UTF-16 ranges
    // of `text`), drawn over the composition's own underline while it shows
    // that text.
    void setCompositionFormats(const QString &text, QList<QTextLayout::FormatRange> formats);
    // The caret's x inside the composing text and the composing text's
    // width, as the last paint drew them (0 without a composition).
    double compositionCaretX() const { return compositionCaretX_; }
    double compositionWidth() const { return compositionWidth_; }

    // Called when background highlighting finished and a repaint is due.
    std::function<void()> onHighlightReady;

private:
    struct CachedParagraph {
        bool highlighted = false;
        ParagraphPtr paragraph;
        QString text;
    };

    void ensureFolds() {
        if (folding_)
            folding_->ensureFoldedLineCacheValid();
    }
    void applyTextStyle();
    void applyColors();
    void rebuildHighlighter(bool layout);
    void resetLineLayout();
    void invalidateFrom(const EditedLines &edit);
    bool spliceLayout(const EditedLines &edit);
    void applyEdit(const EditedLines &edit);
    void resetForReplacedDocument();
    void pruneViewportCaches(qint64 first, qint64 last);
    void recordExtent(qint64 line, const LineParagraph &paragraph);
    void estimateWrappedRows();
    void updateLongLineWidth(qint64 lineCount);
    void showWholeLinesPastCaret();
    void invalidateCaret();
    QString fetchLineText(qint64 line);
    qint64 ropeLineEnd(qint64 line) const;
    QString shownBufferLine(const QString &text);
    ParagraphPtr buildParagraph(const QString &text, std::optional<double> width = std::nullopt,
                                const LineSpans &spans = std::nullopt);
    // The paragraph of a whole line (pieced when long and plain).
    ParagraphPtr buildLineParagraph(const QString &text, std::optional<double> width, const LineSpans &spans,
                                    const LineParagraph *previous);
    QList<QTextLayout::FormatRange> formatsFor(const LineSpans &spans) const;
    QColor textColor() const;
    QColor backgroundColor() const;
    double fontSize() const { return textStyle_.fontSize.value_or(kDefaultFontSize); }
    double tabWidth() const;
    // The caret slot before a UTF-16 index: x and the row's top.
    std::pair<double, double> slotBefore(qint64 line, const QString &text, int u);
    LineSlice makeSlice(const QString &text, int start, int end, const LineSlice *previous, SliceCover cover,
                        QPointF origin, ParagraphPtr paragraph, std::optional<double> width);
    LineSlice sliceColumns(const QString &text, const ParagraphPtr &paragraph, QRectF view, const LineSlice *previous);
    LineSlice sliceRows(const QString &text, const ParagraphPtr &paragraph, QRectF view, const LineSlice *previous);
    // Fills [start, end) (document offsets) on the painted lines.
    void rangeRects(std::vector<PaintList::Rect> &out, qint64 start, qint64 end, const QColor &color,
                    const std::vector<qint64> &painted, bool caretBlocks);
    void lineRangeRects(std::vector<PaintList::Rect> &out, qint64 line, int u0, int u1, const QColor &color);
    void paintGuides(PaintList &out, qint64 first, qint64 last);
    void paintGutter(PaintList &out);
    void paintBrackets(PaintList &out);
    // True when a composition was drawn (the plain caret then stays off).
    bool paintComposition(PaintList &out);
    ParagraphPtr compositionParagraph(const QString &text);
    void updateSelectionHandles(const std::vector<qint64> &painted);
    // The view position of the caret slot before an offset.
    QPointF slotInView(qint64 offset);

    QuilletController *controller_;
    QuilletController::ListenerId unused_ = 0;
    EditorTheme theme_;
    Language language_ = Language::plain;
    TextStyle textStyle_;
    EdgeInsets padding_;
    bool lineWrap_ = false;
    GutterStyle gutterStyle_;
    CodeSelectionStyle selectionStyle_;
    PackedHighlights searchHighlights_;
    std::unique_ptr<SyntaxHighlighter> highlighter_;

    double lineHeight_ = kDefaultFontSize * kDefaultHeightFactor;
    QFont font_;
    QColor textColor_;
    double gutterWidth_ = 0;

    ViewLineLayout layout_;
    double wrapWidth_ = std::numeric_limits<double>::infinity();
    std::optional<double> pendingWrapWidth_;
    double longestLineWidth_ = 0;
    bool needsRowEstimate_ = true;
    bool needsLayout_ = false;
    qint64 lineCount_ = 0;
    bool showsWholeLines_ = false;
    Selection seenSelection_;

    QHash<qint64, QString> lineTexts_;
    QHash<qint64, double> lineWidths_;
    QHash<qint64, CachedParagraph> paragraphs_;
    QHash<qint64, LineSlice> slices_;
    std::optional<std::pair<QString, QString>> shownBuffer_; // (buffer text, shown)
    ParagraphPtr cutMarker_;
    ParagraphPtr foldMarker_;
    QHash<qint64, CaretInfo> caretInfos_;
    qint64 caretOffset_ = -1;
    qint64 caretLine_ = 0;
    qint64 caretLineStart_ = 0;
    QHash<qint64, GuideBlockEntry> guideCache_;
    QHash<qint64, qint64> indentCache_;
    QHash<qint64, std::optional<qint64>> bracketCache_;
    QString compositionFormatsText_;
    QList<QTextLayout::FormatRange> compositionFormats_;
    ParagraphPtr compositionParagraph_;
    ParagraphPtr compositionTail_;
    double compositionCaretX_ = 0;
    double compositionWidth_ = 0;
    std::optional<QRectF> startHandle_;
    std::optional<QRectF> endHandle_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<RendererFolding> folding_;
};

} // namespace quillet

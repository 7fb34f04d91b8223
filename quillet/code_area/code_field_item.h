#pragma once

// The editor's render item: a viewport-sized Qt Quick item (never as large
// as the content) that emulates the content's extents and both scroll
// offsets, and draws what `CodeRenderer` lists for the view. Each visible
// text row is rasterised once into textures of at most 512 pixels' width,
// kept by (paragraph, row, tile) in a cache with a byte budget that evicts
// rows out of view first; the caret, selections, matches, the flash,
// guides and bracket boxes are coloured geometry, so a blink or a
// selection change uploads no text.
#include "quillet/code_area/code_renderer.h"
#include "quillet/code_area/ime_adapter.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QVariantAnimation>
#include <memory>

class QSGTexture;

namespace quillet {

class CodeFieldItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(CodeField)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY contentWidthChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentHeightChanged)
    // The content starts at 0 (as a Flickable's origin, for scrollbars that
    // read a scroll view's extents).
    Q_PROPERTY(qreal originY READ originY NOTIFY originYChanged)
    // The document's line count.
    Q_PROPERTY(int lineCount READ lineCount NOTIFY lineCountChanged)
    Q_PROPERTY(qreal contentX READ contentX WRITE setContentX NOTIFY contentXChanged)
    Q_PROPERTY(qreal contentY READ contentY WRITE setContentY NOTIFY contentYChanged)
    Q_PROPERTY(bool lineWrap READ lineWrap WRITE setLineWrap NOTIFY lineWrapChanged)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly NOTIFY readOnlyChanged)
    Q_PROPERTY(qreal caretBlink READ caretBlink WRITE setCaretBlink NOTIFY caretBlinkChanged)
    // The caret's rectangle while it is in view (a null rectangle otherwise),
    // for the suggestion popup to follow.
    Q_PROPERTY(QRectF caretRectangle READ caretRectangle NOTIFY caretRectangleChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool isAllSelected READ isAllSelected NOTIFY selectionChanged)
    // The 1-based number of the line at the top of the view.
    Q_PROPERTY(int topLineNumber READ topLineNumber NOTIFY contentYChanged)
    // The find panel is open (Escape then asks to close it).
    Q_PROPERTY(bool findActive READ findActive WRITE setFindActive NOTIFY findActiveChanged)

public:
    static constexpr int kTileWidth = 512;
    static constexpr qint64 kTextureBudgetBytes = 64ll * 1024 * 1024;
    static constexpr int kWrapDelayMs = 150;
    static constexpr int kBracketPauseMs = 500;
    static constexpr int kJumpMs = 300;
    static constexpr int kFlashMs = 800;
    static constexpr int kBlinkMs = 500;
    static constexpr double kPageScroll = 650;
    static constexpr int kPageScrollMs = 300;

    explicit CodeFieldItem(QQuickItem *parent = nullptr);
    ~CodeFieldItem() override;

    // The controller is fixed once set: another controller needs another
    // item.
    void setController(QuilletController *controller);
    CodeRenderer *renderer() { return renderer_.get(); }

    void setEditorTheme(const EditorTheme &theme);
    void setLanguage(Language language);
    void setTextStyle(const TextStyle &style);
    void setInnerPadding(const EdgeInsets &padding);
    void setGutterStyle(const GutterStyle &style);
    void setSelectionStyle(const CodeSelectionStyle &style);
    void setSearchHighlights(std::vector<SearchHighlight> highlights);

    qreal contentWidth() const { return contentSize_.width(); }
    qreal contentHeight() const { return contentSize_.height(); }
    qreal originY() const { return 0; }
    int lineCount() const { return lineCount_; }
    qreal contentX() const { return scroll_.x(); }
    qreal contentY() const { return scroll_.y(); }
    void setContentX(qreal x);
    void setContentY(qreal y);
    qreal maxContentX() const { return std::max(0.0, contentSize_.width() - width()); }
    qreal maxContentY() const { return std::max(0.0, contentSize_.height() - height()); }
    bool lineWrap() const { return lineWrap_; }
    void setLineWrap(bool wrap);
    bool readOnly() const { return readOnly_; }
    void setReadOnly(bool readOnly);
    qreal caretBlink() const { return caretBlink_; }
    void setCaretBlink(qreal value);

    // The document offset under a point of the item, and the caret's
    // top-left point in content coordinates.
    Q_INVOKABLE qint64 textOffsetAt(QPointF point);
    QPointF caretOffset();
    // Centres a line over 300 ms and flashes it.
    Q_INVOKABLE void scrollToLine(qint64 line);
    void ensureCaretVisible();
    QRectF caretRectangle() const { return caretRectangle_; }
    // The selection's visible rectangle in global coordinates, null when
    // there is none (where a context menu places itself).
    Q_INVOKABLE QRectF visibleSelectionRect();
    // Inside the item, or on a selection handle that sticks out of it.
    bool contains(const QPointF &point) const override;
    // The caret rectangle for the platform's text input.
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    bool hasSelection() const;
    bool isAllSelected() const;
    int topLineNumber();
    // The context menu's commands.
    Q_INVOKABLE void copy();
    Q_INVOKABLE void cut();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void selectAll();
    bool findActive() const { return findActive_; }
    void setFindActive(bool active);
    // The key table's find commands and the keys it leaves to the page.
    bool handleKey(QKeyEvent *event);
    // Scrolls one page (650 px over 300 ms) up (-1) or down (+1); the caret
    // stays.
    void scrollPage(int direction);
    bool pageScrolling() const;

    // Counters for tests and benchmarks: tiles rasterised (text rows among
    // them), bytes held by the texture cache, texture nodes of the last
    // frame.
    struct Stats {
        quint64 rasterisedTiles = 0;
        quint64 rasterisedRows = 0;
        qint64 cacheBytes = 0;
        int textureNodes = 0;
        quint64 frames = 0;
    };
    Stats stats() const { return stats_; }
    // The texture cache's byte budget (64 MiB unless set).
    void setTextureBudget(qint64 bytes) { budget_ = bytes; }
    // Runs the layout and paint step now (what a frame's polish does).
    void layoutAndPaintNow() { updatePolish(); }

signals:
    void contentSizeChanged();
    void contentWidthChanged();
    void contentHeightChanged();
    void originYChanged();
    void lineCountChanged();
    void contentXChanged();
    void contentYChanged();
    void lineWrapChanged();
    void readOnlyChanged();
    void caretBlinkChanged();
    void caretRectangleChanged();
    void findActiveChanged();
    void selectionChanged();
    // Ctrl+F (replace false) and Ctrl+H (replace unless read-only).
    void findRequested(bool replace);
    // Escape while the find panel is open.
    void findHideRequested();
    // A secondary press at a point of the item; the selection is left as
    // it is.
    void contextMenuRequested(QPointF position);
    // A copy or cut could not reach the clipboard.
    void clipboardWriteFailed();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void releaseResources() override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    struct Tile {
        QSGTexture *texture = nullptr;
        QImage pending;
        qint64 bytes = 0;
        quint64 lastFrame = 0;
    };
    struct DrawTile {
        QByteArray key;
        QRectF rect;
    };

    void requestFrame();
    void onControllerChange();
    void updateLineCount();
    void setupInput();
    void resetCaretBlink();
    bool handleEditingKey(int key, bool alt, bool controlOrMeta, bool shift);
    bool handleSuggestionKey(int key);
    void selectLinesFromGutter(qint64 line, bool shift);
    void extendGutterSelection(qint64 line);
    void endGesture();
    QByteArray ensureRowTile(const PaintList::TextRow &row, int tile, QRectF &rect);
    QByteArray ensureLabelTile(const PaintList::Label &label);
    QByteArray ensureIconTile(const PaintList::Icon &icon);
    Tile &newTile(const QByteArray &key, QImage image);
    void dropTextures();
    void evict();

    QPointer<QuilletController> controller_;
    std::unique_ptr<CodeRenderer> renderer_;
    QuilletController::ListenerId listener_ = 0;
    QSizeF contentSize_;
    int lineCount_ = 0;
    QPointF scroll_;
    bool lineWrap_ = false;
    bool readOnly_ = false;
    qreal caretBlink_ = 1;
    bool revealCaret_ = false;
    QTimer wrapTimer_;
    QTimer bracketTimer_;
    QVariantAnimation jump_;
    QVariantAnimation flash_;
    std::optional<qint64> jumpLine_;
    QRectF lastCaretRect_;
    QRectF caretRectangle_;
    bool findActive_ = false;
    QVariantAnimation blink_;
    QVariantAnimation pageScroll_;
    // Pointer gestures: the text drag's anchor offset, the gutter drag's
    // anchor range, a press that toggled a fold.
    std::optional<qint64> dragAnchor_;
    std::optional<std::pair<qint64, qint64>> gutterAnchor_;
    bool foldToggledOnPress_ = false;
    // The platform's input method over the controller's input window.
    std::unique_ptr<QtImeAdapter> ime_;
    void commitPreedit();
    bool composing() const;

    PaintList frame_;
    std::vector<DrawTile> textTiles_;
    std::vector<DrawTile> compositionTiles_;
    std::vector<DrawTile> labelTiles_;
    std::vector<DrawTile> iconTiles_;
    QHash<QByteArray, Tile> tiles_;
    qint64 tileBytes_ = 0;
    qint64 budget_ = kTextureBudgetBytes;
    quint64 frameNumber_ = 0;
    Stats stats_;
};

} // namespace quillet

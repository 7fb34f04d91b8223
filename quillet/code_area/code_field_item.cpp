/*
 * Draws the code editor as a Qt Quick item and passes input, scrolling, folding and style changes
 * to a CodeRenderer. A change that affects the picture ends in requestFrame(), which schedules
 * updatePolish() and then updatePaintNode(). The polish step lays out the content, settles the
 * scroll offset, takes a PaintList from the renderer into frame_ and rasterises text, labels and
 * icons into images cached in tiles_. The paint step belongs to the render thread: it evicts old
 * tiles, turns waiting images into textures and rebuilds the scene graph from frame_.
 * setController() has to come first, since without a renderer there is nothing to lay out or
 * paint.
 */
#include "quillet/code_area/code_field_item.h"

#include "quillet/code_area/system_clipboard.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGClipNode>
#include <QSGGeometryNode>
#include <QSGRectangleNode>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <QSGVertexColorMaterial>
#include <QTextLine>
#include <climits>
#include <cmath>

namespace quillet {

namespace {

// Deletes textures on the render thread.
class TextureRelease : public QRunnable {
public:
    // Takes over the pointers: run() deletes them, so the caller must have dropped its own
    // references by then.
    explicit TextureRelease(std::vector<QSGTexture *> textures) : textures_(std::move(textures)) {}
    void run() override {
        for (QSGTexture *texture : textures_)
            delete texture;
    }

private:
    std::vector<QSGTexture *> textures_;
};

// Puts all the rectangles into one node, six vertices each, so three rectangles make 18 vertices.
// An empty list gives null, which callers must test before appending. The node owns its geometry
// and material, so deleting it frees both.
QSGGeometryNode *colouredRects(const std::vector<PaintList::Rect> &rects) {
    if (rects.empty())
        return nullptr;
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), int(rects.size() * 6));
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::ColoredPoint2D *v = geometry->vertexDataAsColoredPoint2D();
    for (const PaintList::Rect &r : rects) {
        // The vertex colour material blends premultiplied colours, so each channel is scaled by
        // alpha first: full red at half opacity becomes red 128 with alpha 128. Unscaled channels
        // would make translucent rectangles too bright.
        const float a = r.color.alphaF();
        const auto premul = [a](float c) { return uchar(std::lround(c * a * 255)); };
        const uchar cr = premul(r.color.redF()), cg = premul(r.color.greenF()), cb = premul(r.color.blueF()),
                    ca = uchar(std::lround(a * 255));
        const float x0 = float(r.rect.left()), y0 = float(r.rect.top()), x1 = float(r.rect.right()),
                    y1 = float(r.rect.bottom());
        // Two triangles share the diagonal from top right to bottom left: the first three corners
        // cover the upper left half, the last three the lower right half.
        const float xs[6] = {x0, x1, x0, x0, x1, x1};
        const float ys[6] = {y0, y0, y1, y1, y0, y1};
        for (int i = 0; i < 6; ++i)
            (v++)->set(xs[i], ys[i], cr, cg, cb, ca);
    }
    auto *node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    node->setMaterial(new QSGVertexColorMaterial);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

// The clip rectangle repeats the geometry because a rectangular clip can be applied from the
// rectangle alone; the two must stay equal.
QSGClipNode *clipTo(const QRectF &rect) {
    auto *clip = new QSGClipNode;
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 4);
    QSGGeometry::updateRectGeometry(geometry, rect);
    clip->setGeometry(geometry);
    clip->setFlag(QSGNode::OwnsGeometry);
    clip->setIsRectangular(true);
    clip->setClipRect(rect);
    return clip;
}

// Rounds the origin to the nearest device pixel and the size up to whole ones. At a ratio of 1.5,
// x 10.3 is 15.45 pixels and becomes 15, or 10.0 in item units; width 100.1 is 150.15 and becomes
// 151. The row tile images round their size up in the same way, which keeps texels and pixels in
// step.
QRectF snapped(const QRectF &rect, qreal dpr) {
    return QRectF(std::round(rect.x() * dpr) / dpr, std::round(rect.y() * dpr) / dpr,
                  std::ceil(rect.width() * dpr) / dpr, std::ceil(rect.height() * dpr) / dpr);
}

// The leading letter keeps the kinds of tile apart in the shared cache, and the colons keep 1, 23
// distinct from 12, 3. Parts 7, 0, 2 with kind 'p' give "p:7:0:2".
QByteArray keyOf(std::initializer_list<qint64> parts, char kind) {
    QByteArray key(1, kind);
    for (qint64 part : parts) {
        key += ':';
        key += QByteArray::number(part);
    }
    return key;
}

} // namespace

CodeFieldItem::CodeFieldItem(QQuickItem *parent) : QQuickItem(parent) {
    // Without this flag Qt Quick would not call updatePaintNode() for the item.
    setFlag(ItemHasContents);
    setFlag(ItemAcceptsInputMethod);
    setFlag(ItemIsFocusScope, false);
    setActiveFocusOnTab(true);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setupInput();
    setClip(true);
    wrapTimer_.setSingleShot(true);
    wrapTimer_.setInterval(kWrapDelayMs);
    // updatePolish() restarts this timer while a new wrap width is pending, so a resize drag
    // re-wraps the document once, after the width has rested, and not on each step.
    connect(&wrapTimer_, &QTimer::timeout, this, [this] {
        if (!renderer_ || !window())
            return;
        if (auto width = renderer_->pendingWrapWidth())
            renderer_->applyWrapWidth(*width);
        requestFrame();
    });
    bracketTimer_.setSingleShot(true);
    bracketTimer_.setInterval(kBracketPauseMs);
    // Each edit restarts this timer in onControllerChange(), so the bracket boxes return only
    // after a full pause in typing.
    connect(&bracketTimer_, &QTimer::timeout, this, [this] {
        if (!renderer_)
            return;
        renderer_->bracketPaused = false;
        requestFrame();
    });
    jump_.setDuration(kJumpMs);
    jump_.setEasingCurve(QEasingCurve::InOutCubic);
    // Going through setContentY() keeps each animation step inside the scroll range and emits the
    // change signal for it.
    connect(&jump_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setContentY(value.toDouble()); });
    // Stopping an animation early does not emit finished(), so a jump that is interrupted by
    // another one does not flash its line.
    connect(&jump_, &QVariantAnimation::finished, this, [this] {
        if (!renderer_ || !jumpLine_ || !window())
            return;
        renderer_->flashLine = jumpLine_;
        renderer_->flashOpacity = flash_.startValue().toDouble();
        // Starting a running animation does nothing, so it is stopped first; a second jump then
        // fades from 0.55 again.
        flash_.stop();
        flash_.start();
    });
    flash_.setDuration(kFlashMs);
    flash_.setStartValue(0.55);
    flash_.setEndValue(0.0);
    flash_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&flash_, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (!renderer_)
            return;
        renderer_->flashOpacity = value.toDouble();
        requestFrame();
    });
}

// The controller holds a listener and hooks that capture this item, so the ones below are taken
// back before the members they use are destroyed. The textures go last.
CodeFieldItem::~CodeFieldItem() {
    if (controller_ && listener_)
        controller_->removeListener(listener_);
    if (controller_ && ime_) {
        ime_->detach();
        controller_->ime().resetConnection = nullptr;
    }
    if (controller_) {
        controller_->mountedScrollToLine = nullptr;
        controller_->viewHasFocus = nullptr;
    }
    dropTextures();
}

// Works once: a null controller or a second call is ignored. Line wrap and read-only state set
// earlier are kept in the item and handed over here, while setters such as setEditorTheme() reach
// only an existing renderer and so have to be called after this.
void CodeFieldItem::setController(QuilletController *controller) {
    if (renderer_ || !controller)
        return;
    controller_ = controller;
    renderer_ = std::make_unique<CodeRenderer>(*controller);
    renderer_->setLineWrap(lineWrap_);
    renderer_->readOnly = readOnly_;
    controller->readOnly = readOnly_;
    renderer_->onHighlightReady = [this] { requestFrame(); };
    renderer_->onFoldsChanged = [this] { requestFrame(); };
    renderer_->enableFolding();
    controller->clipboard = SystemClipboard::shared().access();
    ime_ = std::make_unique<QtImeAdapter>(controller->ime());
    ime_->onStateChanged = [] { QGuiApplication::inputMethod()->update(Qt::ImQueryInput); };
    // Resets the platform's input method before attaching the adapter again, so the new session
    // does not begin with the old preedit text. Without focus the platform's input belongs to
    // another item and is left alone.
    controller->ime().resetConnection = [this] {
        if (ime_ && hasActiveFocus()) {
            QGuiApplication::inputMethod()->reset();
            ime_->attach();
        }
    };
    if (hasActiveFocus())
        ime_->attach();
    controller->onClipboardWriteFailed = [this] { emit clipboardWriteFailed(); };
    controller->mountedScrollToLine = [this](qint64 line) { scrollToLine(line); };
    controller->viewHasFocus = [this] { return hasActiveFocus(); };
    // Registered once the renderer and input adapter exist, because onControllerChange() uses the
    // renderer at once. Text already in the document causes no notice, hence the explicit line
    // count and frame request that follow.
    listener_ = controller->addListener([this] { onControllerChange(); });
    updateLineCount();
    requestFrame();
}

// Both calls are needed: polish() leads to updatePolish(), which refreshes frame_, and update()
// leads to updatePaintNode(), which shows it. Repeated requests before the next frame merge into
// one.
void CodeFieldItem::requestFrame() {
    polish();
    update();
}

void CodeFieldItem::updateLineCount() {
    // The property is an int, so a larger 64-bit count stops at INT_MAX. Without a controller the
    // count is 0.
    const int count = controller_ ? int(std::min<qint64>(controller_->lineCount(), INT_MAX)) : 0;
    if (count != lineCount_) {
        lineCount_ = count;
        emit lineCountChanged();
    }
}

void CodeFieldItem::onControllerChange() {
    if (!renderer_)
        return;
    updateLineCount();
    const CodeRenderer::ChangeResult result = renderer_->onControllerChange();
    resetCaretBlink();
    // Emitted for each controller notice, before the repaint test, so listeners must expect it
    // even when the selection has not moved.
    emit selectionChanged();
    if (!result.repaint)
        return;
    // Typing hides the bracket boxes until it pauses.
    if (result.edited) {
        renderer_->bracketPaused = true;
        bracketTimer_.start();
    }
    // Only a request: the caret's new place is known after layout, so updatePolish() does the
    // scrolling.
    if (result.caretMoved)
        revealCaret_ = true;
    requestFrame();
}

void CodeFieldItem::setEditorTheme(const EditorTheme &theme) {
    if (renderer_)
        renderer_->setEditorTheme(theme);
    requestFrame();
}

void CodeFieldItem::setLanguage(Language language) {
    if (renderer_)
        renderer_->setLanguage(language);
    requestFrame();
}

void CodeFieldItem::setTextStyle(const TextStyle &style) {
    if (renderer_)
        renderer_->setTextStyle(style);
    requestFrame();
}

void CodeFieldItem::setInnerPadding(const EdgeInsets &padding) {
    if (renderer_)
        renderer_->setInnerPadding(padding);
    requestFrame();
}

void CodeFieldItem::setGutterStyle(const GutterStyle &style) {
    if (renderer_)
        renderer_->setGutterStyle(style);
    requestFrame();
}

void CodeFieldItem::setSelectionStyle(const CodeSelectionStyle &style) {
    if (renderer_)
        renderer_->setSelectionStyle(style);
    requestFrame();
}

void CodeFieldItem::setSearchHighlights(std::vector<SearchHighlight> highlights) {
    if (renderer_)
        renderer_->setSearchHighlights(std::move(highlights));
    requestFrame();
}

void CodeFieldItem::setContentX(qreal x) {
    // Clamping comes before the comparison, so a request for -20 while already at 0 counts as no
    // change and emits nothing. std::clamp needs an upper bound of at least 0.
    x = std::clamp(x, 0.0, maxContentX());
    if (x == scroll_.x())
        return;
    // The renderer gets its copy at once, not at the next polish, so hit tests made before then
    // use the new offset.
    scroll_.setX(x);
    if (renderer_)
        renderer_->scrollX = x;
    emit contentXChanged();
    requestFrame();
}

void CodeFieldItem::setContentY(qreal y) {
    y = std::clamp(y, 0.0, maxContentY());
    if (y == scroll_.y())
        return;
    scroll_.setY(y);
    if (renderer_)
        renderer_->scrollY = y;
    emit contentYChanged();
    requestFrame();
}

void CodeFieldItem::setLineWrap(bool wrap) {
    if (wrap == lineWrap_)
        return;
    lineWrap_ = wrap;
    if (renderer_)
        renderer_->setLineWrap(wrap);
    emit lineWrapChanged();
    requestFrame();
}

void CodeFieldItem::setReadOnly(bool readOnly) {
    if (readOnly == readOnly_)
        return;
    readOnly_ = readOnly;
    if (renderer_)
        renderer_->readOnly = readOnly;
    if (controller_)
        controller_->readOnly = readOnly;
    // The platform's input is open only while the editor is editable.
    if (ime_ && readOnly) {
        if (controller_->ime().isComposing())
            controller_->ime().commitCompositionOnClose();
        ime_->detach();
    } else if (ime_ && hasActiveFocus()) {
        ime_->attach();
    }
    resetCaretBlink();
    emit readOnlyChanged();
    requestFrame();
}

void CodeFieldItem::setCaretBlink(qreal value) {
    if (value == caretBlink_)
        return;
    // Read before the value is replaced, as a flip is found by comparing both sides of 0.5: going
    // from 0.6 to 0.4 hides the caret, while 0.9 to 0.6 only emits the signal.
    const bool wasShown = caretBlink_ > 0.5;
    caretBlink_ = value;
    emit caretBlinkChanged();
    // Only a flip of the caret's visibility repaints.
    if ((value > 0.5) != wasShown && renderer_) {
        renderer_->caretShown = value > 0.5;
        requestFrame();
    }
}

// Takes a point in item coordinates; toContent() converts it before the renderer looks up the
// text. Without a renderer the offset is 0.
qint64 CodeFieldItem::textOffsetAt(QPointF point) {
    if (!renderer_)
        return 0;
    return renderer_->textOffsetAt(renderer_->toContent(point));
}

QPointF CodeFieldItem::caretOffset() { return renderer_ ? renderer_->caretInfo().offset : QPointF(); }

// Lines outside 0 to lineCount() - 1 are ignored. If the line was folded away, the content is laid
// out at once, because unfolding changes the positions from which the scroll target is computed.
void CodeFieldItem::scrollToLine(qint64 line) {
    if (!renderer_ || !controller_ || line < 0 || line >= controller_->lineCount())
        return;
    if (RendererFolding *folding = renderer_->folding(); folding && folding->unfoldAround(line))
        layoutAndPaintNow();
    jumpLine_ = line;
    // Stopping first lets a new jump begin at the offset the old one had reached, without flashing
    // the old line.
    jump_.stop();
    jump_.setStartValue(scroll_.y());
    jump_.setEndValue(renderer_->scrollTargetForLine(line, maxContentY()));
    jump_.start();
}

void CodeFieldItem::ensureCaretVisible() {
    if (!renderer_)
        return;
    // Scrolls at once through the public setters, unlike the reveal in updatePolish(). No target
    // means nothing moves.
    if (auto target = renderer_->scrollForCaret(maxContentX(), maxContentY())) {
        setContentX(target->x());
        setContentY(target->y());
    }
}

QRectF CodeFieldItem::visibleSelectionRect() {
    if (!renderer_)
        return QRectF();
    const auto rect = renderer_->visibleSelectionRect();
    if (!rect)
        return QRectF();
    // Both corners are mapped to global coordinates, for use outside the window. An empty
    // rectangle stands for no visible selection.
    return QRectF(mapToGlobal(rect->topLeft()), mapToGlobal(rect->bottomRight()));
}

// Selection handles can stick out beyond the item's bounds. Qt Quick asks this method before
// delivering pointer events, so accepting the handle areas keeps those parts within reach.
bool CodeFieldItem::contains(const QPointF &point) const {
    if (QQuickItem::contains(point))
        return true;
    if (!renderer_)
        return false;
    const auto &start = renderer_->startHandleRect();
    const auto &end = renderer_->endHandleRect();
    return (start && start->contains(point)) || (end && end->contains(point));
}

void CodeFieldItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A move without a resize changes neither layout nor tiles, so it asks for no frame.
    if (newGeometry.size() != oldGeometry.size())
        requestFrame();
}

void CodeFieldItem::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemActiveFocusHasChanged && renderer_) {
        renderer_->hasFocus = value.boolValue;
        requestFrame();
    }
    if (change == ItemSceneChange) {
        // Detached: nothing waits to act on this window any more.
        wrapTimer_.stop();
        bracketTimer_.stop();
        jump_.stop();
        // Textures belong to the graphics context of the window that created them and cannot
        // follow the item to another one.
        dropTextures();
        // The direct connection matters: a queued call would run on the GUI thread after the
        // graphics context had gone. The draw lists keep their keys, and textureFor() returns null
        // for a missing tile until a later polish rasterises it again.
        if (value.window)
            connect(
                value.window, &QQuickWindow::sceneGraphInvalidated, this,
                [this] {
                    // The render thread, with the GUI thread blocked: the
                    // textures die with the graph.
                    for (Tile &tile : tiles_)
                        delete tile.texture;
                    tiles_.clear();
                    tileBytes_ = 0;
                },
                Qt::DirectConnection);
    }
    QQuickItem::itemChange(change, value);
}

void CodeFieldItem::releaseResources() { dropTextures(); }

// Gathers the texture pointers, empties the cache and only then releases them, so no tile is left
// with a dangling pointer. The draw lists are cleared too, as their keys no longer lead anywhere.
// Tiles not yet uploaded have no texture; their images go with the cache.
void CodeFieldItem::dropTextures() {
    std::vector<QSGTexture *> textures;
    for (Tile &tile : tiles_)
        if (tile.texture)
            textures.push_back(tile.texture);
    tiles_.clear();
    tileBytes_ = 0;
    textTiles_.clear();
    compositionTiles_.clear();
    labelTiles_.clear();
    iconTiles_.clear();
    if (textures.empty())
        return;
    // The window runs the job on its render thread and deletes it afterwards. Without a window
    // there is no such thread to hand it to, so the textures are deleted here.
    if (QQuickWindow *w = window())
        w->scheduleRenderJob(new TextureRelease(std::move(textures)), QQuickWindow::NoStage);
    else
        TextureRelease(std::move(textures)).run();
}

QVariant CodeFieldItem::inputMethodQuery(Qt::InputMethodQuery query) const {
    auto *self = const_cast<CodeFieldItem *>(this);
    switch (query) {
    case Qt::ImEnabled:
        return !readOnly_;
    // Cursor and anchor both report the caret, so input method popups stay beside it even when
    // text is selected.
    case Qt::ImCursorRectangle:
    case Qt::ImAnchorRectangle:
        return self->renderer_ ? self->renderer_->caretRect() : QRectF();
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
    case Qt::ImMaximumTextLength:
        // Text queries are answered by the adapter, which exists only once a controller is set;
        // until then Qt's defaults apply.
        if (self->ime_)
            return self->ime_->query(query);
        return QQuickItem::inputMethodQuery(query);
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

void CodeFieldItem::hoverMoveEvent(QHoverEvent *event) {
    if (renderer_) {
        const QPointF at = event->position();
        // Fold markers are tested first because they can lie in the text area, where the I-beam
        // would otherwise win.
        if (renderer_->foldMarkerAt(at)) {
            setCursor(Qt::PointingHandCursor);
        } else if (at.x() < 0) {
            setCursor(Qt::IBeamCursor);
        } else if (at.x() < renderer_->gutterWidth()) {
            const qint64 line = renderer_->lineAtY(renderer_->toContent(at).y());
            if (renderer_->foldIconAt(at, line))
                setCursor(Qt::PointingHandCursor);
            else
                unsetCursor();
        } else {
            setCursor(Qt::IBeamCursor);
        }
    }
    QQuickItem::hoverMoveEvent(event);
}

// ---------------------------------------------------------------- frames

CodeFieldItem::Tile &CodeFieldItem::newTile(const QByteArray &key, QImage image) {
    // The key must not be in the cache yet: a second insertion would count its bytes twice and
    // lose the old texture pointer. The image waits in pending until textureFor() uploads it on
    // the render thread, and the current frame number protects the tile from evict().
    Tile &tile = tiles_[key];
    tile.bytes = image.sizeInBytes();
    tile.pending = std::move(image);
    tile.lastFrame = frameNumber_;
    tileBytes_ += tile.bytes;
    ++stats_.rasterisedTiles;
    return tile;
}

// Finds or rasterises one horizontal slice of a text row. rect is set even when the tile is
// cached, because scrolling moves a slice without changing its pixels.
QByteArray CodeFieldItem::ensureRowTile(const PaintList::TextRow &row, int tile, QRectF &rect) {
    const double lineHeight = row.paragraph->lineHeight();
    const QTextLine line = row.paragraph->layout().lineAt(row.row);
    // Must match the width used in updatePolish(), or the two would disagree on which tile is the
    // last. An empty line still gives a width of 2.
    const double rowWidth = std::max(1.0, double(line.naturalTextWidth()) + 2);
    const double left = tile * double(kTileWidth);
    // The last slice is only as wide as what remains: if kTileWidth were 512, a row 1100 wide
    // would end with a slice of 76.
    const double tileWidth = std::min(double(kTileWidth), rowWidth - left);
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // On whole device pixels, one texel per pixel: no filtering blur.
    rect = snapped(QRectF(row.origin.x() + left, row.origin.y() + row.row * lineHeight, tileWidth, lineHeight), dpr);
    // The position is left out of the key, so a scrolled row reuses its pixels.
    const QByteArray key = keyOf({qint64(row.paragraph->serial()), row.row, tile}, 'p');
    if (auto found = tiles_.find(key); found != tiles_.end()) {
        found->lastFrame = frameNumber_;
        return key;
    }
    // The size is in device pixels, while setDevicePixelRatio() lets the painter work in item
    // units. A height of 20.5 at a ratio of 1.5 is 30.75 and takes 31 pixels.
    QImage image(QSize(int(std::ceil(tileWidth * dpr)), int(std::ceil(lineHeight * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is moved into the cache; an image must not
        // be moved while it is being painted on.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The source rectangle is in layout coordinates and lets the layout skip other lines. The
        // translation brings the slice's corner to the image's origin, and the clip cuts off
        // neighbouring rows and slices.
        const QRectF source(left, row.row * lineHeight, tileWidth, lineHeight);
        painter.setClipRect(QRectF(0, 0, tileWidth, lineHeight));
        painter.translate(-left, -row.row * lineHeight);
        painter.setPen(frame_.text);
        row.paragraph->layout().draw(&painter, QPointF(0, 0), {}, source);
    }
    newTile(key, std::move(image));
    ++stats_.rasterisedRows;
    return key;
}

QByteArray CodeFieldItem::ensureLabelTile(const PaintList::Label &label) {
    // Text, colour and font decide the pixels, so labels equal in these share one tile wherever
    // they stand.
    const QByteArray key = "n:" + label.text.toUtf8() + ':' + QByteArray::number(label.color.rgba()) + ':' +
                           QByteArray::number(label.font.pixelSize()) + ':' + label.font.family().toUtf8();
    if (auto found = tiles_.find(key); found != tiles_.end()) {
        found->lastFrame = frameNumber_;
        return key;
    }
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The 2 extra units of width must match the rectangle built in updatePolish(), or the label
    // would be stretched.
    QImage image(QSize(int(std::ceil((label.rect.width() + 2) * dpr)), int(std::ceil(label.rect.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(label.font);
        painter.setPen(label.color);
        // Drawing at a point places the baseline there, so the ascent moves the text down into the
        // image.
        painter.drawText(QPointF(0, QFontMetricsF(label.font).ascent()), label.text);
    }
    newTile(key, std::move(image));
    return key;
}

QByteArray CodeFieldItem::ensureIconTile(const PaintList::Icon &icon) {
    // The width enters the key in eighths of a unit, so tiny differences share a tile: 12.3 and
    // 12.28 both give 98.
    const QByteArray key =
        keyOf({icon.folded, qint64(icon.color.rgba()), qint64(std::lround(icon.rect.width() * 8))}, 'i');
    if (auto found = tiles_.find(key); found != tiles_.end()) {
        found->lastFrame = frameNumber_;
        return key;
    }
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const double s = icon.rect.width();
    QImage image(QSize(int(std::ceil(s * dpr)), int(std::ceil(s * dpr))), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        // An outlined chevron: right-pointing when folded, down otherwise.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The stroke grows with the icon but stays at least 1 wide: 1.6 for size 16, and 1 for
        // size 8.
        painter.setPen(QPen(icon.color, std::max(1.0, s / 10), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        if (icon.folded) {
            path.moveTo(s * 0.38, s * 0.25);
            path.lineTo(s * 0.63, s * 0.5);
            path.lineTo(s * 0.38, s * 0.75);
        } else {
            path.moveTo(s * 0.25, s * 0.38);
            path.lineTo(s * 0.5, s * 0.63);
            path.lineTo(s * 0.75, s * 0.38);
        }
        painter.drawPath(path);
    }
    newTile(key, std::move(image));
    return key;
}

// Prepares a frame in a fixed order: layout, caret reveal, painting, a second layout if painting
// asked for it, then tiles. With no size or a disposed controller it returns early and the
// previous frame_ stays.
void CodeFieldItem::updatePolish() {
    if (!renderer_ || !controller_ || controller_->isDisposed() || width() <= 0 || height() <= 0)
        return;
    // Advanced before any tile is looked up, because evict() spares just the tiles stamped with
    // the current number.
    ++frameNumber_;
    ++stats_.frames;
    CodeRenderer &r = *renderer_;
    r.viewportWidth = width();
    r.viewportHeight = height();
    // Can run twice in one polish, so it reads the scroll offset anew each time.
    auto layoutPass = [this, &r] {
        r.scrollX = scroll_.x();
        r.scrollY = scroll_.y();
        const QSizeF size = r.layoutContent(width(), height());
        // (Re)started by every layout that sees another width: the document
        // re-wraps once the width has rested for 150 ms.
        if (r.pendingWrapWidth())
            wrapTimer_.start();
        else
            wrapTimer_.stop();
        if (size != contentSize_) {
            // The new size is stored before the signals, so handlers that read it see the current
            // value.
            const QSizeF old = contentSize_;
            contentSize_ = size;
            if (size.width() != old.width())
                emit contentWidthChanged();
            if (size.height() != old.height())
                emit contentHeightChanged();
            emit contentSizeChanged();
        }
        // Offsets stay inside the (emulated) extents.
        const QPointF clamped(std::clamp(scroll_.x(), 0.0, maxContentX()), std::clamp(scroll_.y(), 0.0, maxContentY()));
        // Content can shrink under the view: if folding lowers maxContentY() to 300, an offset of
        // 1400 becomes 300.
        if (clamped != scroll_) {
            const bool xChanged = clamped.x() != scroll_.x();
            scroll_ = clamped;
            emit xChanged ? contentXChanged() : contentYChanged();
        }
        // Clamping may have moved the offset since the renderer got its copy above, and painting
        // must use the final one.
        r.scrollX = scroll_.x();
        r.scrollY = scroll_.y();
    };
    // Clears earlier requests, so the same test after painting reports only what came up in the
    // meantime.
    r.takeNeedsLayout();
    layoutPass();
    // A fold command keeps the view where it is for its frame.
    RendererFolding *folding = r.folding();
    if (folding && folding->foldToggling) {
        folding->foldToggling = false;
        revealCaret_ = false;
    }
    if (revealCaret_) {
        revealCaret_ = false;
        if (auto target = r.scrollForCaret(maxContentX(), maxContentY())) {
            // Written directly, since setContentX() and setContentY() would request another frame
            // from inside this one. The renderer's copies are then updated by hand, before paint()
            // uses them.
            scroll_ = *target;
            emit contentXChanged();
            emit contentYChanged();
            r.scrollX = scroll_.x();
            r.scrollY = scroll_.y();
        }
    }
    // Kept as a member because ensureRowTile() takes its text colour from it and updatePaintNode()
    // draws from it later.
    frame_ = r.paint();
    // Measurements made while painting widen or heighten the content.
    if (r.takeNeedsLayout())
        layoutPass();

    textTiles_.clear();
    compositionTiles_.clear();
    labelTiles_.clear();
    iconTiles_.clear();
    const double visibleLeft = std::max(0.0, frame_.textClip.left());
    const double visibleRight = width();
    // Only the slices of a row that cross the visible span are rasterised, so a very long line
    // costs no more than the view shows.
    auto addRowTiles = [&](const std::vector<PaintList::TextRow> &rows, std::vector<DrawTile> &into) {
        for (const PaintList::TextRow &row : rows) {
            const QTextLine line = row.paragraph->layout().lineAt(row.row);
            const double rowWidth = std::max(1.0, double(line.naturalTextWidth()) + 2);
            // Subtracting 0.001 keeps an exact multiple from gaining an empty slice: with slices
            // of 512, a width of 1024 ends at index 1, not 2.
            const int lastTile = int(std::floor((rowWidth - 0.001) / kTileWidth));
            // With slices of 512, a row starting at -600 and a view from 40 to 800 gives 640 / 512
            // and 1400 / 512, so slices 1 to 2.
            const int from = std::clamp(int(std::floor((visibleLeft - row.origin.x()) / kTileWidth)), 0, lastTile);
            const int to = std::clamp(int(std::floor((visibleRight - row.origin.x()) / kTileWidth)), 0, lastTile);
            // Clamping would give a row wholly outside the view its first or last slice, so such
            // rows are skipped here.
            if (row.origin.x() + rowWidth < visibleLeft || row.origin.x() > visibleRight)
                continue;
            for (int tile = from; tile <= to; ++tile) {
                QRectF rect;
                QByteArray key = ensureRowTile(row, tile, rect);
                into.push_back({std::move(key), rect});
            }
        }
    };
    addRowTiles(frame_.rows, textTiles_);
    addRowTiles(frame_.compositionRows, compositionTiles_);
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    for (const PaintList::Label &label : frame_.numbers)
        labelTiles_.push_back(
            {ensureLabelTile(label),
             snapped(QRectF(label.rect.topLeft(), QSizeF(label.rect.width() + 2, label.rect.height())), dpr)});
    for (const PaintList::Icon &icon : frame_.icons)
        iconTiles_.push_back({ensureIconTile(icon), snapped(icon.rect, dpr)});

    const QRectF shown = r.visibleCaretRect().value_or(QRectF());
    if (shown != caretRectangle_) {
        caretRectangle_ = shown;
        emit caretRectangleChanged();
    }
    // The remembered caret changes only while the item has focus, so a move made without focus is
    // still reported in the first polish after focus returns.
    const QRectF caret = r.caretRect();
    if (caret != lastCaretRect_ && hasActiveFocus()) {
        lastCaretRect_ = caret;
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
    }
}

void CodeFieldItem::evict() {
    // Deletes textures, so it has to run on the render thread; updatePaintNode() calls it. Tiles
    // of the current frame are not candidates, so the cache stays over budget when one frame alone
    // needs more.
    if (tileBytes_ <= budget_)
        return;
    // Rows out of view first, the least recently drawn before the others.
    std::vector<std::pair<quint64, QByteArray>> order;
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it)
        if (it->lastFrame != frameNumber_)
            order.emplace_back(it->lastFrame, it.key());
    // Sorts by frame number, then key. With a budget of 100 and tiles of 60 from frame 7, 50 from
    // frame 8 and 40 from the current frame 9, dropping the first leaves 90 and the loop stops.
    std::sort(order.begin(), order.end());
    for (const auto &[frame, key] : order) {
        if (tileBytes_ <= budget_)
            break;
        auto found = tiles_.find(key);
        tileBytes_ -= found->bytes;
        delete found->texture;
        tiles_.erase(found);
    }
}

// Keeps the root between frames but rebuilds its children. The order of appending is the drawing
// order: background, lower rectangles, text, composition, gutter, labels, icons, upper rectangles.
QSGNode *CodeFieldItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    QSGNode *root = old ? old : new QSGNode;
    while (QSGNode *child = root->firstChild()) {
        root->removeChildNode(child);
        delete child;
    }
    if (!renderer_ || !window())
        return root;
    evict();
    auto textureFor = [this](const QByteArray &key) -> QSGTexture * {
        auto found = tiles_.find(key);
        if (found == tiles_.end())
            return nullptr;
        // Uploads a tile when it is first drawn, then frees the image so the pixels are not held
        // twice. A tile without a texture gives null and is left out of the scene.
        if (!found->texture && !found->pending.isNull()) {
            found->texture = window()->createTextureFromImage(found->pending);
            found->pending = QImage();
        }
        return found->texture;
    };
    auto textureNode = [](QSGTexture *texture, const QRectF &rect) {
        auto *node = new QSGSimpleTextureNode;
        node->setTexture(texture);
        // tiles_ keeps ownership; otherwise deleting the child nodes on the next frame would
        // destroy cached textures.
        node->setOwnsTexture(false);
        node->setRect(rect);
        node->setFiltering(QSGTexture::Linear);
        return node;
    };
    int textureNodes = 0;

    QSGRectangleNode *background = window()->createRectangleNode();
    background->setRect(QRectF(0, 0, width(), height()));
    background->setColor(frame_.background);
    root->appendChildNode(background);
    if (QSGGeometryNode *under = colouredRects(frame_.under))
        root->appendChildNode(under);
    QSGClipNode *textClip = clipTo(frame_.textClip);
    root->appendChildNode(textClip);
    auto addTextures = [&](QSGNode *parent, const std::vector<DrawTile> &list) {
        for (const DrawTile &tile : list) {
            if (QSGTexture *texture = textureFor(tile.key)) {
                parent->appendChildNode(textureNode(texture, tile.rect));
                ++textureNodes;
            }
        }
    };
    addTextures(textClip, textTiles_);
    // Goes between the two text layers, so it hides the ordinary text beneath the composition but
    // not the composition itself.
    if (QSGGeometryNode *cover = colouredRects(frame_.compositionCover))
        textClip->appendChildNode(cover);
    addTextures(textClip, compositionTiles_);
    // Appended after the clipped text, so it lies over it, and before the labels and icons, which
    // must show on top.
    QSGRectangleNode *gutter = window()->createRectangleNode();
    gutter->setRect(frame_.gutter);
    gutter->setColor(frame_.gutterColor);
    root->appendChildNode(gutter);
    addTextures(root, labelTiles_);
    addTextures(root, iconTiles_);
    // colouredRects() returns null for an empty list, which must not be appended. These rectangles
    // need a second clip node, because the first one is drawn before the gutter.
    if (!frame_.over.empty()) {
        QSGClipNode *overClip = clipTo(frame_.textClip);
        overClip->appendChildNode(colouredRects(frame_.over));
        root->appendChildNode(overClip);
    }
    stats_.textureNodes = textureNodes;
    stats_.cacheBytes = tileBytes_;
    return root;
}

} // namespace quillet

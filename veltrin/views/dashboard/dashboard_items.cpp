/*
 * Draws and lays out three independent Qt Quick items: a shape badge with an optional flag and
 * border, a row that lifts the child last pressed, and a row that caps its trailing item's width.
 * The badge's setters go through `changed()`, which schedules `updatePaintNode()`; there the
 * outline is built and turned into meshes, and a flag picture decoded earlier by `loadFlag()`
 * becomes a texture. `flagDirty_` carries that handover from picture to texture. The two rows
 * place nothing in their setters: they call `polish()`, and `updatePolish()` sizes and positions
 * the children before the next frame.
 */
#include "veltrin/views/dashboard/dashboard_items.h"
#include "veltrin/ui/shader_uniforms.h"

#include "veltrin/common/logger.h"
#include "veltrin/lists/rounded_polygon.h"
#include "veltrin/ui/shape_geometry.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickWindow>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGTexture>
#include <QTouchEvent>
#include <optional>

#include <algorithm>
#include <cmath>

namespace veltrin::views {

// -------------------------------------------------------------- shape badge

QList<QPointF> placedUnitOutline(const QList<QPointF> &unit, QSizeF box, double rotation) {
    // Scales the unit points to the box first and then turns them about its centre, so a box that
    // is not square turns as a whole and can reach outside itself. In a 40 by 20 box the point (1,
    // 0.5) lands on (40, 10) unturned, and on (20, 30) after a quarter turn. With y pointing down,
    // a positive angle in radians turns clockwise.
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    const QPointF centre(box.width() / 2, box.height() / 2);
    QList<QPointF> placed;
    placed.reserve(unit.size());
    for (const QPointF &p : unit) {
        const double x = (p.x() - 0.5) * box.width();
        const double y = (p.y() - 0.5) * box.height();
        placed.append(centre + QPointF(x * c - y * s, x * s + y * c));
    }
    return placed;
}

namespace {

// Names match exactly, including case; an unknown one gives nullopt, which the callers turn into
// an empty outline. A new shape can be reached by name only once it has an entry here.
std::optional<lists::ShapeKind> shapeKindNamed(const QString &name) {
    using K = lists::ShapeKind;
    static const QHash<QString, K> kinds{
        {QStringLiteral("circle"), K::circle},       {QStringLiteral("cookie4"), K::cookie4},
        {QStringLiteral("cookie6"), K::cookie6},     {QStringLiteral("cookie7"), K::cookie7},
        {QStringLiteral("cookie9"), K::cookie9},     {QStringLiteral("cookie12"), K::cookie12},
        {QStringLiteral("sunny"), K::sunny},         {QStringLiteral("verySunny"), K::verySunny},
        {QStringLiteral("clover8"), K::clover8},     {QStringLiteral("softBurst"), K::softBurst},
        {QStringLiteral("puffy"), K::puffy},         {QStringLiteral("puffyDiamond"), K::puffyDiamond},
        {QStringLiteral("pentagon"), K::pentagon},   {QStringLiteral("gem"), K::gem},
        {QStringLiteral("clamShell"), K::clamShell}, {QStringLiteral("flower"), K::flower},
    };
    const auto kind = kinds.constFind(name);
    if (kind == kinds.cend())
        return std::nullopt;
    return *kind;
}

} // namespace

const QList<QPointF> &unitShapeOutline(const QString &name) {
    // Static because the function returns a reference: an unknown name still needs an empty list
    // that outlives the call.
    static const QList<QPointF> none;
    const std::optional<lists::ShapeKind> kind = shapeKindNamed(name);
    if (!kind)
        return none;
    // The shapes are made once for the process; their outlines live as
    // long as they do.
    return lists::shapeOf(*kind)->outline();
}

// Returns by value, unlike `unitShapeOutline()`, since the points depend on the progress asked
// for. An empty result tells `ShapeBadge::outline()` to fall back to the path or the plain shape.
QList<QPointF> unitMorphOutline(const QString &name, double progress) {
    const std::optional<lists::ShapeKind> kind = shapeKindNamed(name);
    if (!kind)
        return {};
    // The morph is made once per shape for the process.
    return lists::morphFromCircle(*kind)->outlineAt(progress);
}

namespace {

// The flag picture masked by the fill mesh's coverage (its vertex alpha).
class FlagMaskMaterial : public QSGMaterial {
public:
    // The mask's alpha only shows at the edges when the node is blended with what lies beneath it.
    FlagMaskMaterial() { setFlag(Blending); }
    // The material owns its texture. `updatePaintNode()` deletes the old one itself before it puts
    // a new one in its place.
    ~FlagMaskMaterial() override { delete texture; }
    QSGMaterialType *type() const override {
        // One static object for the class: its address tells the renderer which materials share a
        // shader, so it must be the same for every instance.
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    // The renderer may draw nodes that compare equal with a single set of uniforms and textures.
    // The box therefore has to count as well as the texture, or two badges with the same picture
    // could share one placement.
    int compare(const QSGMaterial *other) const override {
        const auto *o = static_cast<const FlagMaskMaterial *>(other);
        if (texture != o->texture)
            return texture < o->texture ? -1 : 1;
        return box == o->box ? 0 : 1;
    }

    QSGTexture *texture = nullptr;
    // The item's rectangle in its own coordinates, passed to the shader as a uniform.
    QRectF box;
};

class FlagMaskShader : public QSGMaterialShader {
public:
    FlagMaskShader() {
        setShaderFileName(VertexStage, QStringLiteral(":/veltrin/views/dashboard/shaders/flag_mask.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/veltrin/views/dashboard/shaders/flag_mask.frag.qsb"));
    }
    bool updateUniformData(RenderState &state, QSGMaterial *next, QSGMaterial *) override {
        QByteArray *buffer = state.uniformData();
        ui::writeMatrixAndOpacity(state, buffer);
        const QRectF box = static_cast<FlagMaskMaterial *>(next)->box;
        // Width and height are kept at 0.001 or more, so an item without a size never hands the
        // shader a zero extent.
        const float values[4] = {float(box.x()), float(box.y()), std::max(1e-3f, float(box.width())),
                                 std::max(1e-3f, float(box.height()))};
        // The box follows the matrix and opacity as four floats in bytes 80 to 95. This offset
        // must agree with the uniform block of both shader stages.
        std::memcpy(buffer->data() + 80, values, 16);
        return true;
    }
    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture, QSGMaterial *next,
                            QSGMaterial *) override {
        // The picture is the only sampled image, at binding 1, which must match the fragment
        // shader.
        if (binding != 1)
            return;
        auto *material = static_cast<FlagMaskMaterial *>(next);
        // Queues the pending upload of the picture; without it the texture would be sampled before
        // its pixels arrive.
        if (material->texture)
            material->texture->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = material->texture;
    }
};

QSGMaterialShader *FlagMaskMaterial::createShader(QSGRendererInterface::RenderMode) const { return new FlagMaskShader; }

// The picture scaled to cover a square of `side` pixels, centred.
QImage coverSquare(const QImage &image, int side) {
    // The larger of the two ratios is used, so the square is filled and the longer side is cropped
    // equally at both ends. A 60 by 40 picture on a side of 80 scales by 2 to 120 by 80 and is
    // drawn from x = -20. A null picture or a side of 0 gives a null image, which `loadFlag()`
    // takes as a failed read.
    if (image.isNull() || side <= 0)
        return {};
    QImage square(side, side, QImage::Format_RGBA8888_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = std::max(double(side) / image.width(), double(side) / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    painter.drawImage(QRectF(QPointF((side - drawn.width()) / 2, (side - drawn.height()) / 2), drawn), image);
    return square;
}

// 1 MiB, compared with the size of the file and not of the decoded picture.
constexpr qint64 kMaxFlagBytes = 1 << 20;

} // namespace

ShapeBadge::ShapeBadge(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    setImplicitSize(size_, size_);
}

QVariantList ShapeBadge::path() const {
    QVariantList points;
    for (const QPointF &p : path_)
        points.append(p);
    return points;
}

void ShapeBadge::setPath(const QVariantList &path) {
    QList<QPointF> points;
    // Converted before comparing, so an equal list from QML causes neither a repaint nor a signal.
    // A path of fewer than three points is stored too, but `outline()` passes over it.
    for (const QVariant &p : path)
        points.append(p.toPointF());
    if (points == path_)
        return;
    path_ = points;
    changed();
}

void ShapeBadge::setMorphTo(const QString &shape) {
    if (shape == morphTo_)
        return;
    morphTo_ = shape;
    changed();
}

void ShapeBadge::setMorph(double progress) {
    if (progress == morph_)
        return;
    morph_ = progress;
    changed();
}

void ShapeBadge::setShape(const QString &shape) {
    if (shape == shape_)
        return;
    shape_ = shape;
    changed();
}

void ShapeBadge::setColor(const QColor &color) {
    if (color == color_)
        return;
    color_ = color;
    changed();
}

void ShapeBadge::setSize(double size) {
    if (size == size_)
        return;
    // Must be stored before `loadFlag()`, which derives the decoded picture's side from it. The
    // size only sets the implicit size; the outline follows the item's real width and height.
    size_ = size;
    setImplicitSize(size_, size_);
    if (!flagSource_.isEmpty())
        loadFlag();
    changed();
}

void ShapeBadge::setShapeRotation(double rotation) {
    if (rotation == rotation_)
        return;
    rotation_ = rotation;
    changed();
}

void ShapeBadge::setBorderColor(const QColor &color) {
    if (color == borderColor_)
        return;
    borderColor_ = color;
    changed();
}

void ShapeBadge::setBorderWidth(double width) {
    if (width == borderWidth_)
        return;
    borderWidth_ = width;
    changed();
}

void ShapeBadge::setBorderAlign(double align) {
    if (align == borderAlign_)
        return;
    borderAlign_ = align;
    changed();
}

void ShapeBadge::setFlagSource(const QUrl &source) {
    if (source == flagSource_)
        return;
    flagSource_ = source;
    loadFlag();
    changed();
}

void ShapeBadge::loadFlag() {
    // Remembered so that `flagLoadedChanged` is emitted only when a flag appears or disappears,
    // not when one picture replaces another.
    const bool had = !flag_.isNull();
    flag_ = QImage();
    if (!flagSource_.isEmpty()) {
        // Image readers take a resource as ":/path", not as a qrc URL, so "qrc:/flags/a.svg"
        // becomes ":/flags/a.svg". Other URLs are taken as local files.
        const QString file =
            flagSource_.scheme() == QLatin1String("qrc") ? u':' + flagSource_.path() : flagSource_.toLocalFile();
        // A flag file is small; anything larger is not read.
        if (QFile(file).size() <= kMaxFlagBytes) {
            // Twice the device pixels, so the picture is scaled down when drawn: a size of 40 at a
            // ratio of 1.5 gives 120. Without a window the ratio counts as 1.
            const int side = int(std::ceil(size_ * (window() ? window()->effectiveDevicePixelRatio() : 1) * 2));
            QImageReader reader(file);
            const QSize natural = reader.size();
            if (natural.isValid() && natural.width() > 0 && natural.height() > 0) {
                // Asks the decoder for the covering size directly, so a vector flag is rendered at
                // that resolution instead of being enlarged afterwards. When the reader can't tell
                // the size in advance, `coverSquare()` does all the scaling.
                const double scale = std::max(double(side) / natural.width(), double(side) / natural.height());
                reader.setScaledSize((QSizeF(natural) * scale).toSize());
            }
            flag_ = coverSquare(reader.read(), side);
            if (flag_.isNull())
                commonPrint().log(QStringLiteral("flag picture not readable: ") + file, LogLevel::warning);
        }
    }
    // Set even when no picture was loaded; the texture itself is made later in
    // `updatePaintNode()`, where the window's scene graph can be used.
    flagDirty_ = true;
    if (had != !flag_.isNull())
        emit flagLoadedChanged();
}

void ShapeBadge::itemChange(ItemChange change, const ItemChangeData &value) {
    // The decoded size depends on the window's pixel ratio, and a texture belongs to one window's
    // scene graph, so entering a window loads the flag again and marks it dirty. Leaving one
    // passes a null window and does nothing here.
    if (change == ItemSceneChange && value.window && !flagSource_.isEmpty()) {
        loadFlag();
        update();
    }
    QQuickItem::itemChange(change, value);
}

void ShapeBadge::changed() {
    update();
    emit lookChanged();
}

QList<QPointF> ShapeBadge::outline() const {
    // A morph comes first, then a custom path of at least three points, then the named shape. A
    // morph name that is unknown falls through to the other two, and the rotation applies in each
    // case.
    if (!morphTo_.isEmpty()) {
        const QList<QPointF> morphed = unitMorphOutline(morphTo_, morph_);
        if (morphed.size() >= 3)
            return placedUnitOutline(morphed, QSizeF(width(), height()), rotation_);
    }
    const QList<QPointF> &unit = path_.size() >= 3 ? path_ : unitShapeOutline(shape_);
    return placedUnitOutline(unit, QSizeF(width(), height()), rotation_);
}

// Runs while the scene graph synchronises, with the GUI thread blocked, so the item's fields can
// be read here. Nodes from the last frame are reused and found by their order under the root,
// which must stay fill, flag, border.
QSGNode *ShapeBadge::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // Children: the fill (with the border when there is no flag), the
    // flag, the border over the flag.
    QSGNode *root = old ? old : new QSGNode;
    auto *fill = static_cast<QSGGeometryNode *>(root->firstChild());
    if (!fill) {
        fill = newShapeMeshNode();
        root->appendChildNode(fill);
    }
    const QList<QPointF> shape = outline();
    const bool withFlag = !flag_.isNull();
    const std::optional<ShapeStroke> border =
        borderWidth_ > 0 && borderColor_.alpha() > 0
            ? std::optional(ShapeStroke{.color = borderColor_, .width = borderWidth_, .align = borderAlign_})
            : std::nullopt;
    ShapeMesh mesh;
    // With a flag the border is left out of the fill, because the flag drawn next would cover its
    // inner part.
    appendShape(mesh, shape, color_, withFlag ? std::nullopt : border);
    setShapeMesh(fill, mesh);

    auto *flag = static_cast<QSGGeometryNode *>(fill->nextSibling());
    if (withFlag) {
        if (!flag) {
            flag = newShapeMeshNode();
            flag->setMaterial(new FlagMaskMaterial);
            root->appendChildNode(flag);
            // A new node has no texture yet, even if the picture was already uploaded for an
            // earlier node.
            flagDirty_ = true;
        }
        auto *material = static_cast<FlagMaskMaterial *>(flag->material());
        if (flagDirty_ && window()) {
            delete material->texture;
            material->texture = window()->createTextureFromImage(flag_);
            material->texture->setFiltering(QSGTexture::Linear);
            flagDirty_ = false;
        }
        material->box = QRectF(0, 0, width(), height());
        flag->markDirty(QSGNode::DirtyMaterial);
        ShapeMesh mask;
        // Opaque white, so the mesh's alpha carries nothing but the shape's coverage.
        appendShape(mask, shape, Qt::white, std::nullopt);
        setShapeMesh(flag, mask);
        auto *front = static_cast<QSGGeometryNode *>(flag->nextSibling());
        if (!front) {
            front = newShapeMeshNode();
            root->appendChildNode(front);
        }
        // Stays empty without a border, which clears a stroke left from an earlier frame.
        ShapeMesh stroke;
        if (border)
            appendShape(stroke, shape, Qt::transparent, border);
        setShapeMesh(front, stroke);
    } else if (flag) {
        // Removes both the flag and the border node; the border then returns to the fill's mesh.
        while (QSGNode *extra = fill->nextSibling()) {
            root->removeChildNode(extra);
            delete extra;
        }
    }
    return root;
}

// --------------------------------------------------------------- raised row

DashboardRaisedRow::DashboardRaisedRow(QQuickItem *parent) : QQuickItem(parent) {
    // Without this flag `childMouseEventFilter()` would not be called and a press on a child would
    // raise nothing.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
}

void DashboardRaisedRow::setGap(double gap) {
    if (gap == gap_)
        return;
    gap_ = gap;
    polish();
    emit layoutChanged();
}

void DashboardRaisedRow::setAlignment(int alignment) {
    if (alignment == alignment_)
        return;
    alignment_ = alignment;
    polish();
    emit layoutChanged();
}

void DashboardRaisedRow::setRightToLeft(bool rightToLeft) {
    if (rightToLeft == rightToLeft_)
        return;
    rightToLeft_ = rightToLeft;
    polish();
    emit layoutChanged();
}

// Slots follow the order of the children, which a change of z does not alter, so raising a child
// never moves it. A hidden child takes no slot and the others widen.
QList<QQuickItem *> DashboardRaisedRow::slots_() const {
    QList<QQuickItem *> items;
    for (QQuickItem *child : childItems()) {
        if (child->isVisible())
            items.append(child);
    }
    return items;
}

void DashboardRaisedRow::itemChange(ItemChange change, const ItemChangeData &value) {
    if (change == ItemChildAddedChange) {
        connect(value.item, &QQuickItem::visibleChanged, this, &QQuickItem::polish);
        connect(value.item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
        polish();
    } else if (change == ItemChildRemovedChange) {
        disconnect(value.item, nullptr, this, nullptr);
        // Clears the pointer when the raised child leaves, or a later `raise()` would set the z of
        // an item that may be gone.
        if (value.item == raised_) {
            raised_ = nullptr;
            emit raisedChanged();
        }
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void DashboardRaisedRow::geometryChange(const QRectF &next, const QRectF &old) {
    QQuickItem::geometryChange(next, old);
    polish();
}

void DashboardRaisedRow::updatePolish() {
    const QList<QQuickItem *> items = slots_();
    const qsizetype n = items.size();
    double tallest = 0;
    for (QQuickItem *item : items)
        tallest = std::max(tallest, item->implicitHeight());
    // Set before `height()` is read below: a row without an explicit height takes on the implicit
    // one at once. An empty row gets 0 and stops before the division by `n`.
    setImplicitHeight(tallest);
    if (n == 0)
        return;
    // Equal widths after the gaps: 320 wide with three children and a gap of 10 gives slots of 100
    // at x = 0, 110 and 220, assigned in reverse from right to left.
    const double slot = std::max(0.0, (width() - gap_ * double(n - 1)) / double(n));
    for (qsizetype i = 0; i < n; ++i) {
        QQuickItem *item = items[i];
        const double x = (rightToLeft_ ? double(n - 1 - i) : double(i)) * (slot + gap_);
        // An alignment of 0 stretches the child to the row's height. Otherwise it keeps its
        // implicit height, capped at the row's, and sits at the top unless centred or at the
        // bottom.
        const double h = alignment_ == 0 ? height() : std::min(height(), item->implicitHeight());
        double y = 0;
        if (alignment_ & Qt::AlignVCenter)
            y = (height() - h) / 2;
        else if (alignment_ & Qt::AlignBottom)
            y = height() - h;
        item->setPosition(QPointF(x, y));
        item->setSize(QSizeF(slot, h));
    }
}

void DashboardRaisedRow::raise(QQuickItem *child) {
    if (child == raised_)
        return;
    // Just one child at a time has z 1; the previous one drops back to 0. A null child only lowers
    // it.
    if (raised_)
        raised_->setZ(0);
    raised_ = child;
    if (raised_)
        raised_->setZ(1);
    emit raisedChanged();
}

void DashboardRaisedRow::raiseAt(QPointF point) {
    for (QQuickItem *child : slots_()) {
        const QRectF box(child->position(), child->size());
        // The right and bottom edges are excluded, so with a gap of 0 a point on a shared edge
        // belongs to the later slot. A press in a gap keeps the child raised so far.
        if (point.x() >= box.left() && point.x() < box.right() && point.y() >= box.top() && point.y() < box.bottom()) {
            raise(child);
            return;
        }
    }
}

bool DashboardRaisedRow::childMouseEventFilter(QQuickItem *, QEvent *event) {
    // Every press that reaches the row, whichever child takes it.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
        const auto *pointer = static_cast<QPointerEvent *>(event);
        if (!pointer->points().isEmpty())
            raiseAt(mapFromScene(pointer->points().first().scenePosition()));
    }
    // Never consumes the event, so the pressed child still handles it.
    return false;
}

// --------------------------------------------------------------- capped row

DashboardCappedRow::DashboardCappedRow(QQuickItem *parent) : QQuickItem(parent) {}

double DashboardCappedRow::trailingShare(double width, double gap, double fraction) {
    // For a width of 300, a gap of 12 and a fraction of 0.5 the trailing item may take 144. A gap
    // wider than the row gives 0, not a negative share.
    return std::max(width - gap, 0.0) * fraction;
}

void DashboardCappedRow::watch(QQuickItem *item) {
    if (!item)
        return;
    connect(item, &QQuickItem::implicitWidthChanged, this, &QQuickItem::polish);
    connect(item, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish);
    if (item->parentItem() != this)
        item->setParentItem(this);
}

void DashboardCappedRow::setLeading(QQuickItem *item) {
    if (item == leading_)
        return;
    // Drops the old item's connections so that its size changes no longer lay out this row.
    if (leading_)
        disconnect(leading_, nullptr, this, nullptr);
    leading_ = item;
    watch(item);
    polish();
    emit layoutChanged();
}

void DashboardCappedRow::setTrailing(QQuickItem *item) {
    if (item == trailing_)
        return;
    if (trailing_)
        disconnect(trailing_, nullptr, this, nullptr);
    trailing_ = item;
    watch(item);
    polish();
    emit layoutChanged();
}

void DashboardCappedRow::setMaxTrailingFraction(double fraction) {
    if (fraction == fraction_)
        return;
    fraction_ = fraction;
    polish();
    emit layoutChanged();
}

void DashboardCappedRow::setGap(double gap) {
    if (gap == gap_)
        return;
    gap_ = gap;
    polish();
    emit layoutChanged();
}

void DashboardCappedRow::geometryChange(const QRectF &next, const QRectF &old) {
    QQuickItem::geometryChange(next, old);
    polish();
}

void DashboardCappedRow::updatePolish() {
    const double w = width();
    const double h = height();
    const double share = trailingShare(w, gap_, fraction_);
    double trailingWidth = 0;
    if (trailing_ && trailing_->isVisible()) {
        const double natural = trailing_->implicitWidth();
        // A trailing item that is too wide is shrunk as a picture, not laid out narrower. At 300
        // wide with a share of 144, a natural width of 200 gives a scale of 0.72. It keeps its
        // size of 200 at x = 100 and, scaled about its right edge, covers 156 to 300. With a gap
        // of 12 the leading item gets 144.
        scale_ = natural > share && natural > 0 ? share / natural : 1;
        const double naturalHeight = h > 0 ? h : trailing_->implicitHeight();
        trailing_->setSize(QSizeF(natural, naturalHeight));
        trailing_->setTransformOrigin(QQuickItem::Right);
        trailing_->setScale(scale_);
        trailing_->setPosition(QPointF(w - natural, (h - naturalHeight) / 2));
        trailingWidth = natural * scale_;
    } else {
        scale_ = 1;
    }
    if (leading_) {
        // The gap is reserved only when the trailing item takes up width; otherwise the leading
        // item gets the whole row.
        const double used = trailingWidth > 0 ? trailingWidth + gap_ : 0;
        leading_->setPosition(QPointF(0, 0));
        leading_->setSize(QSizeF(std::max(0.0, w - used), h > 0 ? h : leading_->implicitHeight()));
    }
    double tallest = 0;
    if (leading_)
        tallest = std::max(tallest, leading_->implicitHeight());
    if (trailing_)
        tallest = std::max(tallest, trailing_->implicitHeight());
    // Uses the unscaled heights, so shrinking the trailing item does not lower the row. If this
    // changes the row's height, `geometryChange()` polishes again and the children are placed with
    // the new height.
    setImplicitHeight(tallest);
    emit placed();
}

} // namespace veltrin::views

/*
 * Draws soft shadows around rounded surfaces, either by a shader program that works out the blur
 * on the graphics card or as a blurred picture in a texture. updateShadowNode() chooses between
 * them and keeps its inputs in a ShadowRoot, so an unchanged surface costs no rebuild. The picture
 * path goes through cachedPicture(), which looks in a per-window cache and on a miss has
 * outerShadowImage() paint and blur the shadows on the CPU. Cache and nodes share each texture,
 * and one mutex guards the caches of all windows. SurfaceShadow is the item that feeds its
 * properties into this and asks for pictures.
 */
#include "veltrin/glass/surface_shadow.h"
#include "veltrin/ui/shader_uniforms.h"

#include <QFile>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGMaterial>
#include <QSGMaterialShader>
#include <QSGRendererInterface>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace veltrin::glass {

namespace {

// Three box blurs per direction approximate a Gaussian of `sigma` (in
// pixels) closely; the image is premultiplied, so colours blur with their
// coverage.
std::array<int, 3> boxesFor(double sigma) {
    // The ideal box width is rarely an odd integer, so the nearest odd widths around it are mixed:
    // the first m boxes take the lower, the rest the upper. For sigma 4 the ideal is 8.06, the
    // widths are 7 and 9, and m rounds from 1.5 to 2.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i) {
        // Halving turns a width into a radius, so the result holds radii: sigma 4 gives 3, 3, 4. A
        // width of 1 gives 0, which boxBlurLine() treats as a plain copy.
        sizes[size_t(i)] = (i < m ? lower : upper) / 2;
    }
    return sizes;
}

// Slides a window of running channel sums along one line, so the cost per pixel does not grow with
// the radius. `stride` counts pixels and applies to both buffers. `in` and `out` must not overlap,
// since pixels leaving the window are read after their places in `out` have been written.
void boxBlurLine(const quint32 *in, quint32 *out, int count, int stride, int radius) {
    if (radius <= 0) {
        for (int i = 0; i < count; ++i) {
            out[i * stride] = in[i * stride];
        }
        return;
    }
    const int width = 2 * radius + 1;
    std::array<int, 4> sum{};
    const auto channel = [](quint32 p, int c) { return int((p >> (8 * c)) & 0xff); };
    // Outside the line counts as transparent (the picture has room around
    // the shape).
    for (int i = -radius; i <= radius; ++i) {
        if (i >= 0 && i < count) {
            for (int c = 0; c < 4; ++c) {
                sum[size_t(c)] += channel(in[i * stride], c);
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        quint32 value = 0;
        for (int c = 0; c < 4; ++c) {
            // Adding half the width rounds to nearest. A sum is at most 255 * width, so the
            // quotient stays within its byte.
            value |= quint32((sum[size_t(c)] + width / 2) / width) << (8 * c);
        }
        out[i * stride] = value;
        // The window moves from i to i + 1: pixel i - radius drops out and i + radius + 1 comes
        // in. The bounds checks mirror those of the first fill, so only what was added is taken
        // away.
        const int leaving = i - radius;
        const int entering = i + radius + 1;
        for (int c = 0; c < 4; ++c) {
            if (leaving >= 0) {
                sum[size_t(c)] -= channel(in[leaving * stride], c);
            }
            if (entering < count) {
                sum[size_t(c)] += channel(in[entering * stride], c);
            }
        }
    }
}

void gaussianBlur(QImage &image, double sigma) {
    if (sigma <= 0 || image.isNull()) {
        return;
    }
    // One fixed 32-bit layout lets the blur treat each pixel as a quint32 with four byte channels.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    std::vector<quint32> scratch(size_t(w) * size_t(h));
    auto *pixels = reinterpret_cast<quint32 *>(image.bits());
    // The column pass uses this stride for the scratch buffer too, whose rows are w apart. The two
    // agree because a 32-bit QImage that allocates its own pixels has no padding at the end of its
    // rows.
    const int stride = int(image.bytesPerLine() / 4);
    // Each round goes across the rows into scratch and back down the columns into the image, so
    // the result ends up in the image after every round.
    for (int radius : boxesFor(sigma)) {
        for (int y = 0; y < h; ++y) {
            boxBlurLine(pixels + y * stride, scratch.data() + size_t(y) * size_t(w), w, 1, radius);
        }
        for (int x = 0; x < w; ++x) {
            boxBlurLine(scratch.data() + x, pixels + x, h, stride, radius);
        }
    }
}

// The offset moves the shape and the spread then grows it on every side. A negative spread shrinks
// it, possibly to an empty rect.
QRectF shadowRect(const QRectF &rect, const BoxShadow &shadow) {
    return rect.translated(shadow.offset)
        .adjusted(-shadow.spreadRadius, -shadow.spreadRadius, shadow.spreadRadius, shadow.spreadRadius);
}

// ---- The program -------------------------------------------------------------

constexpr int kUniformBytes = 64 + 16 + 3 * 16;

// Carries the numbers of one shadow to the program. They are copied to the uniform buffer as raw
// bytes, so their order here is the layout the shader reads.
class ShadowMaterial : public QSGMaterial {
public:
    // The full matrix requirement keeps the renderer from baking the node's transform into the
    // vertices, which would move them out of the item coordinates that the shape values use.
    ShadowMaterial() { setFlag(Blending | RequiresFullMatrix); }
    QSGMaterialType *type() const override {
        static QSGMaterialType type;
        return &type;
    }
    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;
    // Zero tells the renderer that two materials are interchangeable; comparing bytes is enough
    // because every shadow parameter lives in `values`.
    int compare(const QSGMaterial *other) const override {
        const auto *o = static_cast<const ShadowMaterial *>(other);
        return std::memcmp(values.data(), o->values.data(), sizeof(float) * values.size());
    }
    // shape (4), sigma, corner, exponent, 0, premultiplied colour (4).
    std::array<float, 12> values{};
};

class ShadowShader : public QSGMaterialShader {
public:
    ShadowShader() {
        setShaderFileName(VertexStage, QStringLiteral(":/veltrin/glass/shaders/surface_shadow.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/veltrin/glass/shaders/surface_shadow.frag.qsb"));
    }
    bool updateUniformData(RenderState &state, QSGMaterial *next, QSGMaterial *) override {
        QByteArray *buffer = state.uniformData();
        Q_ASSERT(buffer->size() >= kUniformBytes);
        ui::writeMatrixAndOpacity(state, buffer);
        const auto *material = static_cast<ShadowMaterial *>(next);
        // The block starts with 64 bytes of matrix and 16 for the opacity, so the twelve floats
        // begin at 80 and fill the remaining 48 of kUniformBytes.
        std::memcpy(buffer->data() + 80, material->values.data(), sizeof(float) * material->values.size());
        return true;
    }
};

QSGMaterialShader *ShadowMaterial::createShader(QSGRendererInterface::RenderMode) const { return new ShadowShader; }

bool programAvailable(QQuickItem *item) {
    // Looked up once per process, as compiled-in resources do not come and go. The window's
    // graphics API is asked each time, because the software renderer cannot run shaders.
    static const bool compiled = QFile::exists(QStringLiteral(":/veltrin/glass/shaders/surface_shadow.frag.qsb"));
    QQuickWindow *window = item->window();
    return compiled && window && window->rendererInterface() &&
           window->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
}

// The ring between the shape's outline and the outline pushed out by
// `reach` along its normals (a convex shape's offset curve), as triangles.
void ringGeometry(QSGGeometry &geometry, const QRectF &rect, const RadiusSet &radii, double reach) {
    const QList<QPointF> inner = superellipseOutline(rect, radii);
    const qsizetype n = inner.size();
    // Two triangles for each outline edge, without an index buffer.
    geometry.allocate(int(n * 6));
    auto *v = geometry.vertexDataAsPoint2D();
    std::vector<QPointF> outer(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF a = inner[(i + n - 1) % n];
        const QPointF b = inner[i];
        const QPointF c = inner[(i + 1) % n];
        const auto normalOf = [](QPointF from, QPointF to) {
            const QPointF d = to - from;
            const double l = std::hypot(d.x(), d.y());
            // Clockwise on screen (y down): outward is (dy, -dx).
            return l > 0 ? QPointF(d.y() / l, -d.x() / l) : QPointF();
        };
        // The sum of the two neighbouring edge normals points along the bisector of the corner,
        // and normalising it moves each point out by exactly `reach`. An edge of no length, from
        // doubled points, adds nothing; if nothing is left, the point goes straight up instead of
        // dividing by zero.
        QPointF normal = normalOf(a, b) + normalOf(b, c);
        const double l = std::hypot(normal.x(), normal.y());
        normal = l > 0 ? normal / l : QPointF(0, -1);
        outer[size_t(i)] = b + normal * reach;
    }
    qsizetype at = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype j = (i + 1) % n;
        // Both triangles share the diagonal from outer i to inner j. The wrap in j closes the ring
        // from the last point to the first.
        const QPointF quad[6] = {inner[i], outer[size_t(i)], inner[j], inner[j], outer[size_t(i)], outer[size_t(j)]};
        for (const QPointF &p : quad) {
            v[at++].set(float(p.x()), float(p.y()));
        }
    }
}

// The root of one surface's shadow nodes. Besides its children it keeps the inputs they were built
// from, which updateShadowNode() compares to decide whether to rebuild.
class ShadowRoot : public QSGNode {
public:
    bool program = false;
    QRectF rect;
    RadiusSet radii;
    QList<BoxShadow> shadows;
    double dpr = 1;
    bool outside = true;
    // The picture this node draws, shared with the window's cache and any
    // other node of the same shape (released with the last of them).
    std::shared_ptr<QSGTexture> texture;
    // The image node goes before the picture it points to.
    ~ShadowRoot() override {
        // Deleting a node unlinks it from its parent, so firstChild() moves on. Members are
        // destroyed after this body, which is why the children go here and not in the base
        // destructor.
        while (QSGNode *child = firstChild())
            delete child;
    }
};

// ---- The pictures --------------------------------------------------------------

// Every input of a picture, exactly: size, radii, each shadow's colour,
// offset, blur and spread, the pixel ratio and whether it is the outer ring.
QByteArray pictureKey(QSizeF size, const RadiusSet &radii, const QList<BoxShadow> &shadows, double dpr, bool outside) {
    std::vector<double> values{size.width(),     size.height(),     radii.topLeft, radii.topRight,
                               radii.bottomLeft, radii.bottomRight, dpr,           outside ? 1.0 : 0.0};
    for (const BoxShadow &s : shadows) {
        // The 16-bit channels tell colours apart that would look equal in 8 bits.
        const QRgba64 c = s.color.rgba64();
        values.insert(values.end(), {double(c.red()), double(c.green()), double(c.blue()), double(c.alpha()),
                                     s.offset.x(), s.offset.y(), s.blurRadius, s.spreadRadius});
    }
    // The byte array copies the data, so the local vector may go. Eight values plus eight per
    // shadow also make keys with different numbers of shadows differ in length.
    return {reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(double))};
}

// The pictures of one window's shadows, most recently used last, bounded in
// count and in bytes. Touched only on the window's render thread with its
// scene graph; the lock guards the map of windows (each render thread its
// own windows).
struct ShadowPictures {
    struct Entry {
        QByteArray key;
        std::shared_ptr<QSGTexture> texture;
        qint64 bytes = 0;
    };
    std::vector<Entry> entries;
    // The sum of the entries' bytes; whoever adds or removes an entry must adjust it in the same
    // step.
    qint64 bytes = 0;
};

constexpr int kPictureLimit = 64;
// 24 MiB. A 728 x 528 picture takes 4 bytes a pixel, about 1.5 million, so sixteen of that size
// fit and this limit bites well before the count of 64.
constexpr qint64 kPictureBytes = 24 << 20;
// Pictures no node draws any more (the sizes a surface passed through
// while its layout settled) kept beside the ones in use, most recent first:
// enough for a size that comes back.
constexpr int kUnusedPictures = 4;
// Atomic because shadowPicturesMade() reads it without taking the lock.
std::atomic<int> picturesMade{0};
QMutex picturesLock;
// Call and use the result only with picturesLock held. The window pointer serves as a key.
std::unordered_map<QQuickWindow *, ShadowPictures> &pictureCaches() {
    static std::unordered_map<QQuickWindow *, ShadowPictures> caches;
    return caches;
}

// Forgets a window's pictures while its scene graph can still release
// them, or once the window is gone.
void forgetPictures(QQuickWindow *window) {
    // Declared outside the locked block so the textures are released after the mutex is free. A
    // second call for the same window finds no entry and returns.
    ShadowPictures dropped;
    {
        QMutexLocker locker(&picturesLock);
        auto it = pictureCaches().find(window);
        if (it == pictureCaches().end()) {
            return;
        }
        dropped = std::move(it->second);
        pictureCaches().erase(it);
    }
}

// Returns the shared picture for these inputs, painting and uploading it on a miss. The lock is
// held throughout, painting included, and QMutex is not recursive by default, so nothing called
// from here may take it again.
std::shared_ptr<QSGTexture> cachedPicture(QQuickWindow *window, QSizeF size, const RadiusSet &radii,
                                          const QList<BoxShadow> &shadows, double dpr, bool outside) {
    const QByteArray key = pictureKey(size, radii, shadows, dpr, outside);
    // Declared before the locker and so destroyed after it: evicted textures are released once the
    // lock is gone.
    std::vector<ShadowPictures::Entry> evicted;
    QMutexLocker locker(&picturesLock);
    // Asked before operator[] creates the entry, so the signals are connected when a cache is
    // created and not on each lookup.
    const bool known = pictureCaches().count(window) > 0;
    ShadowPictures &cache = pictureCaches()[window];
    if (!known) {
        // A direct connection runs on the thread that emits the signal, while the textures'
        // graphics resources still exist; a queued call would come too late.
        QObject::connect(
            window, &QQuickWindow::sceneGraphAboutToStop, window, [window] { forgetPictures(window); },
            Qt::DirectConnection);
        QObject::connect(window, &QObject::destroyed, [window] { forgetPictures(window); });
    }
    auto &entries = cache.entries;
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const auto &e) { return e.key == key; });
    if (found != entries.end()) {
        // Moves the hit to the end and keeps the order of the others: A B C D with a hit on B
        // becomes A C D B.
        std::rotate(found, found + 1, entries.end());
        return entries.back().texture;
    }
    ++picturesMade;
    const QImage image = outerShadowImage(size, radii, shadows, dpr, outside);
    std::shared_ptr<QSGTexture> texture(window->createTextureFromImage(image));
    const qint64 bytes = image.sizeInBytes();
    entries.push_back({key, texture, bytes});
    cache.bytes += bytes;
    int unused = 0;
    // Walks from newest to oldest, so the most recent unused pictures are the ones kept. A use
    // count of 1 means that only the cache holds the texture; the new entry counts as used through
    // the local `texture`. Going backwards, an erase does not shift the entries still to be
    // visited.
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i].texture.use_count() > 1 || ++unused <= kUnusedPictures)
            continue;
        cache.bytes -= entries[i].bytes;
        evicted.push_back(std::move(entries[i]));
        entries.erase(entries.begin() + qsizetype(i));
    }
    // Drops the oldest first, even if nodes still draw them: their own shared pointers keep those
    // textures alive. The newest entry always stays, even when it exceeds the byte limit alone.
    while (entries.size() > 1 && (entries.size() > size_t(kPictureLimit) || cache.bytes > kPictureBytes)) {
        cache.bytes -= entries.front().bytes;
        evicted.push_back(std::move(entries.front()));
        entries.erase(entries.begin());
    }
    return texture;
}

// Geometry and material are members, so the node must not be given the flags that make it delete
// them.
class ShadowGeometryNode : public QSGGeometryNode {
public:
    ShadowGeometryNode() : geometry_(QSGGeometry::defaultAttributes_Point2D(), 0) {
        geometry_.setDrawingMode(QSGGeometry::DrawTriangles);
        setGeometry(&geometry_);
        setMaterial(&material_);
    }
    QSGGeometry geometry_;
    ShadowMaterial material_;
};

} // namespace

int shadowPicturesMade() { return picturesMade.load(); }

int shadowPicturesKept(QQuickWindow *window) {
    QMutexLocker locker(&picturesLock);
    const auto it = pictureCaches().find(window);
    return it == pictureCaches().end() ? 0 : int(it->second.entries.size());
}

// A blur of 24 gives about 14.36. No blur gives exactly 0, which paintShadows() tests for to draw
// a hard edge.
double shadowSigma(double blurRadius) { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0; }

// The farthest any of the shadows gets from the surface, as a maximum and not a sum, since each
// starts from the surface itself. An offset of (0, 8) with blur 24 and no spread reaches 8 + 3 *
// 14.36, about 51.07. A negative spread counts as 0.
double shadowReach(const QList<BoxShadow> &shadows) {
    double reach = 0;
    for (const BoxShadow &s : shadows) {
        reach = std::max(reach, std::hypot(s.offset.x(), s.offset.y()) + std::max(s.spreadRadius, 0.0) +
                                    3 * shadowSigma(s.blurRadius));
    }
    return reach;
}

void paintShadows(QPainter &painter, const QRectF &rect, const RadiusSet &radii, const QList<BoxShadow> &shadows) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Painted in list order, so later shadows lie over earlier ones.
    for (const BoxShadow &shadow : shadows) {
        const QRectF shape = shadowRect(rect, shadow);
        if (shape.isEmpty()) {
            continue;
        }
        const double sigma = shadowSigma(shadow.blurRadius);
        if (sigma == 0) {
            painter.fillPath(superellipsePath(shape, radii), shadow.color);
            continue;
        }
        // The shape drawn into a picture with room for the blur, blurred,
        // then laid where it belongs.
        const double margin = std::ceil(3 * sigma) + 1;
        const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
        QImage picture((area.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        {
            // The inner block ends this painter before the blur works on the pixels directly.
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.translate(-area.topLeft());
            p.fillPath(superellipsePath(shape, radii), shadow.color);
        }
        // The blur counts device pixels, so the logical sigma is scaled by the pixel ratio.
        gaussianBlur(picture, sigma * dpr);
        picture.setDevicePixelRatio(dpr);
        painter.drawImage(area.topLeft(), picture);
    }
}

void paintOuterShadows(QPainter &painter, const QRectF &rect, const RadiusSet &radii, const QList<BoxShadow> &shadows) {
    if (shadows.isEmpty()) {
        return;
    }
    const double reach = shadowReach(shadows);
    // With the odd-even rule the clip covers the outer rect minus the surface's shape, so no
    // shadow shows through a translucent surface.
    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRect(rect.adjusted(-reach, -reach, reach, reach));
    ring.addPath(superellipsePath(rect, radii));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(ring);
    paintShadows(painter, rect, radii, shadows);
    painter.restore();
}

QImage outerShadowImage(QSizeF size, const RadiusSet &radii, const QList<BoxShadow> &shadows, double dpr,
                        bool outside) {
    // Rounded up exactly as updateShadowNode() does when it places the picture; if the two
    // differed, the shadow would be stretched. For a 300 x 200 surface and a reach of 51.07 the
    // picture is 404 x 304, or 808 x 608 pixels at ratio 2, with the surface at (52, 52).
    const double reach = std::ceil(shadowReach(shadows));
    const QSizeF whole(size.width() + 2 * reach, size.height() + 2 * reach);
    QImage image((whole * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRectF rect(QPointF(reach, reach), size);
    if (outside) {
        paintOuterShadows(painter, rect, radii, shadows);
    } else {
        painter.setRenderHint(QPainter::Antialiasing);
        paintShadows(painter, rect, radii, shadows);
    }
    return image;
}

// Builds or refreshes the shadow nodes and returns the root, or null when there is nothing to
// draw. `old` must be null or a root this function returned; it is deleted here whenever it is not
// returned.
QSGNode *updateShadowNode(QSGNode *old, QQuickItem *item, const QRectF &rect, const RadiusSet &radii,
                          const QList<BoxShadow> &shadows, bool outside, ShadowDrawing drawing) {
    if (shadows.isEmpty() || rect.isEmpty() || !item->window()) {
        delete old;
        return nullptr;
    }
    const bool program = drawing == ShadowDrawing::Fitting && programAvailable(item);
    const double dpr = item->window()->effectiveDevicePixelRatio();
    auto *root = static_cast<ShadowRoot *>(old);
    if (root && root->program == program && root->rect == rect && root->radii == radii && root->shadows == shadows &&
        root->dpr == dpr && root->outside == outside) {
        return root;
    }
    // The two ways of drawing do not share a root, so a switch between them starts afresh.
    if (!root || root->program != program) {
        delete root;
        root = new ShadowRoot;
        root->program = program;
    }
    root->rect = rect;
    root->radii = radii;
    root->shadows = shadows;
    root->dpr = dpr;
    root->outside = outside;
    // Unlinking would leave the old nodes to no one (a node owned by its
    // parent goes with the parent only while it is linked).
    while (QSGNode *child = root->firstChild())
        delete child;
    // Only after the image node is gone, since it points to this texture. Letting go here also
    // makes the old picture count as unused when cachedPicture() trims the cache.
    root->texture.reset();
    if (program) {
        const RadiusSet clamped = clampRadii(rect.size(), radii);
        const double reach = shadowReach(shadows) + 1;
        for (const BoxShadow &shadow : shadows) {
            auto *node = new ShadowGeometryNode;
            node->setFlag(QSGNode::OwnedByParent);
            // The ring leaves out the pixels under the surface; otherwise two triangles cover the
            // whole area. Either way every shadow's geometry spans the reach of the farthest one
            // plus 1.
            if (outside) {
                ringGeometry(node->geometry_, rect, radii, reach);
            } else {
                const QRectF all = rect.adjusted(-reach, -reach, reach, reach);
                node->geometry_.allocate(6);
                auto *v = node->geometry_.vertexDataAsPoint2D();
                const QPointF quad[6] = {all.topLeft(),     all.topRight(),   all.bottomRight(),
                                         all.bottomRight(), all.bottomLeft(), all.topLeft()};
                for (int i = 0; i < 6; ++i) {
                    v[i].set(float(quad[i].x()), float(quad[i].y()));
                }
            }
            const QRectF shape = shadowRect(rect, shadow);
            // The shadow's own corner: the surface's, grown by the spread.
            const double corner =
                std::clamp(clamped.topLeft + shadow.spreadRadius, 0.0, std::min(shape.width(), shape.height()) / 2);
            // The program models each corner within a box of `corner`. The
            // outline's own exponent spans the whole side (large on a long
            // side: nearly square within that box), while its apex lies
            // where a circle of the radius puts it: exponent 2 matches that
            // in every size.
            const double exponent = 2.0;
            const QColor c = shadow.color;
            // The colour is multiplied by its alpha for premultiplied blending: red at half alpha
            // becomes (0.5, 0, 0, 0.5).
            node->material_.values = {float(shape.left()),
                                      float(shape.top()),
                                      float(shape.right()),
                                      float(shape.bottom()),
                                      float(shadowSigma(shadow.blurRadius)),
                                      float(corner),
                                      float(exponent),
                                      0.0F,
                                      c.redF() * c.alphaF(),
                                      c.greenF() * c.alphaF(),
                                      c.blueF() * c.alphaF(),
                                      c.alphaF()};
            root->appendChildNode(node);
        }
    } else {
        const double reach = std::ceil(shadowReach(shadows));
        QSGImageNode *image = item->window()->createImageNode();
        image->setFlag(QSGNode::OwnedByParent);
        // The size goes into the key but not the position, so a surface that only moves finds its
        // picture again. The root holds the shared pointer because the image node gets just a raw
        // one.
        root->texture = cachedPicture(item->window(), rect.size(), radii, shadows, dpr, outside);
        image->setTexture(root->texture.get());
        image->setRect(rect.adjusted(-reach, -reach, reach, reach));
        image->setFiltering(QSGTexture::Linear);
        root->appendChildNode(image);
    }
    return root;
}

// ---- Item --------------------------------------------------------------------

SurfaceShadow::SurfaceShadow(QQuickItem *parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

// update() schedules updatePaintNode(); an equal value causes neither a repaint nor a signal,
// which also stops binding loops.
void SurfaceShadow::setRadius(double radius) {
    if (radius_ != radius) {
        radius_ = radius;
        update();
        emit changed();
    }
}

void SurfaceShadow::setOutside(bool outside) {
    if (outside_ != outside) {
        outside_ = outside;
        update();
        emit changed();
    }
}

void SurfaceShadow::setShadows(const QList<BoxShadow> &shadows) {
    if (shadows_ != shadows) {
        shadows_ = shadows;
        update();
        emit changed();
    }
}

// Qt passes back the node returned last time, so updateShadowNode() can compare it with the
// current properties and keep it if nothing changed.
QSGNode *SurfaceShadow::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    // A surface's shadows stay while it stays: one picture per size, radius
    // and shadows, shared by every surface alike, costs a textured quad a
    // frame where the program would work out the blur again every frame.
    return updateShadowNode(old, this, boundingRect(), AppRadius::all(radius_), shadows_, outside_,
                            ShadowDrawing::Picture);
}

} // namespace veltrin::glass

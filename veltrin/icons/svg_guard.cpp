/*
 * Draws an SVG document into an image, giving up once it proves too costly. drawSvg first has
 * svgShapeFault count elements, nesting and references on the bare XML, then lets QSvgRenderer
 * paint on a GuardedDevice. The device's GuardedEngine passes state and drawings on to a second
 * painter over the image, adding up stroke work and watching the clock. The first bound passed
 * leaves a reason, which stops further drawing and becomes the result in place of the picture.
 */
#include "veltrin/icons/svg_guard.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <vector>

namespace veltrin::icons {

namespace {

QString timeText(std::chrono::milliseconds budget) {
    return QStringLiteral("drawing takes longer than ") + QString::number(budget.count()) + QStringLiteral(" ms");
}

} // namespace

// Gives the reason for refusing, or nothing. Text that is not well-formed XML also gives nothing,
// which leaves the verdict to QSvgRenderer.
std::optional<QString> svgShapeFault(const QByteArray &bytes, const SvgLimits &limits) {
    // One node per element; its edges are its children and, for a
    // reference, the element it names (resolved after the whole document,
    // since a reference may come before its target).
    std::vector<std::vector<int>> edges;
    std::vector<QString> references(1);
    QHash<QString, int> ids;
    std::vector<int> open;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            open.pop_back();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        // Tested before the element is stored, so the tables do not outgrow the limit: with a
        // limit of 3, the fourth element is refused.
        if (int(edges.size()) >= limits.elements)
            return QStringLiteral("more than ") + QString::number(limits.elements) + QStringLiteral(" elements");
        if (int(open.size()) >= limits.depth)
            return QStringLiteral("elements nested deeper than ") + QString::number(limits.depth);
        const int node = int(edges.size());
        edges.emplace_back();
        references.resize(edges.size());
        if (!open.empty())
            edges[size_t(open.back())].push_back(node);
        open.push_back(node);
        // name() leaves out the namespace prefix, so href and xlink:href are both taken. The
        // mid(1) below drops the #, giving the text under which the id was stored.
        const bool use = xml.name() == QLatin1String("use");
        for (const QXmlStreamAttribute &attribute : xml.attributes()) {
            if (attribute.name() == QLatin1String("id"))
                ids.insert(attribute.value().toString(), node);
            else if (use && attribute.name() == QLatin1String("href") && attribute.value().startsWith(u'#'))
                references[size_t(node)] = attribute.value().mid(1).toString();
        }
    }
    if (xml.hasError())
        return std::nullopt;
    for (size_t node = 0; node < edges.size(); ++node) {
        if (const auto target = ids.constFind(references[node]); !references[node].isEmpty() && target != ids.cend())
            edges[node].push_back(*target);
    }

    // How many elements each node draws, in post-order over an explicit
    // stack (a long chain of references must not exhaust the thread's).
    enum class Visit : unsigned char { fresh, open, done };
    std::vector<Visit> visits(edges.size(), Visit::fresh);
    std::vector<double> drawn(edges.size(), 0);
    std::vector<std::pair<int, size_t>> stack;
    for (size_t start = 0; start < edges.size(); ++start) {
        if (visits[start] != Visit::fresh)
            continue;
        stack.emplace_back(int(start), 0);
        visits[start] = Visit::open;
        while (!stack.empty()) {
            // These refer into the stack's last entry, and emplace_back may move the entries, so
            // next is advanced before the push and the loop starts over after it.
            auto &[node, next] = stack.back();
            const std::vector<int> &out = edges[size_t(node)];
            if (next < out.size()) {
                const int child = out[next++];
                // A reference back into its own ancestors draws nothing
                // again (the renderer breaks such loops): it counts 0.
                if (visits[size_t(child)] == Visit::fresh) {
                    visits[size_t(child)] = Visit::open;
                    stack.emplace_back(child, 0);
                }
                continue;
            }
            // The node itself plus what its edges draw, a target counting once for each reference.
            // A group a holding one path draws 2; a group b with two uses of a draws 1 + 3 + 3 =
            // 7; a group c with two uses of b draws 1 + 8 + 8 = 17. Each level adds three elements
            // to the file but more than doubles the count. Finished nodes keep their totals, so
            // none is worked out twice.
            double total = 1;
            for (const int child : out)
                total += visits[size_t(child)] == Visit::done ? drawn[size_t(child)] : 0;
            if (total > limits.elements)
                return QStringLiteral("references draw more than ") + QString::number(limits.elements) +
                       QStringLiteral(" elements");
            drawn[size_t(node)] = total;
            visits[size_t(node)] = Visit::done;
            stack.pop_back();
        }
    }
    return std::nullopt;
}

namespace {

// Passes every state change and drawing on to a painter over the image,
// weighing each stroke first and checking the clock after each drawing.
// Once a bound is passed nothing more is drawn and the reason is kept.
class GuardedEngine : public QPaintEngine {
public:
    // AllFeatures keeps QPainter from emulating features itself before calling the engine. Image,
    // limits and clock are held by reference and must outlive it. The diagonal is the longest
    // straight line in the image, about 271.5 for 192 × 192.
    GuardedEngine(QImage &image, const SvgLimits &limits, const QElapsedTimer &clock)
        : QPaintEngine(QPaintEngine::AllFeatures), image_(image), limits_(limits), clock_(clock),
          diagonal_(std::hypot(qreal(image.width()), qreal(image.height()))) {}

    const QString &refusal() const { return refusal_; }

    // The device QPainter passes in is the guard; the second painter opens on the image instead.
    bool begin(QPaintDevice *) override { return target_.begin(&image_); }
    bool end() override { return target_.end(); }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState &state) override {
        const DirtyFlags dirty = state.state();
        // The transform first: a clip is given in the coordinates it sets.
        if (dirty & DirtyTransform)
            target_.setTransform(state.transform());
        if (dirty & DirtyPen)
            target_.setPen(state.pen());
        if (dirty & DirtyBrush)
            target_.setBrush(state.brush());
        if (dirty & DirtyBrushOrigin)
            target_.setBrushOrigin(state.brushOrigin());
        if (dirty & DirtyBackground)
            target_.setBackground(state.backgroundBrush());
        if (dirty & DirtyBackgroundMode)
            target_.setBackgroundMode(state.backgroundMode());
        if (dirty & DirtyFont)
            target_.setFont(state.font());
        if (dirty & DirtyHints)
            target_.setRenderHints(state.renderHints());
        if (dirty & DirtyCompositionMode)
            target_.setCompositionMode(state.compositionMode());
        if (dirty & DirtyOpacity)
            target_.setOpacity(state.opacity());
        if (dirty & DirtyClipPath)
            target_.setClipPath(state.clipPath(), state.clipOperation());
        if (dirty & DirtyClipRegion)
            target_.setClipRegion(state.clipRegion(), state.clipOperation());
        // Last, because setting a clip path or region also switches clipping on and would undo a
        // clip turned off in the same update.
        if (dirty & DirtyClipEnabled)
            target_.setClipping(state.isClipEnabled());
    }

    void drawPath(const QPainterPath &path) override {
        if (admit(path))
            target_.drawPath(path);
        checkClock();
    }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        // Built for weighing only. Closing it counts the last edge too: a triangle gives one move
        // and three lines, 4 elements.
        path.addPolygon(QPolygonF(QList<QPointF>(points, points + count)));
        if (mode != PolylineMode)
            path.closeSubpath();
        if (admit(path)) {
            if (mode == PolylineMode)
                target_.drawPolyline(points, count);
            else
                target_.drawPolygon(points, count, mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
        }
        checkClock();
    }
    void drawPixmap(const QRectF &rect, const QPixmap &pixmap, const QRectF &source) override {
        if (refusal_.isEmpty())
            target_.drawPixmap(rect, pixmap, source);
        checkClock();
    }
    void drawImage(const QRectF &rect, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override {
        if (refusal_.isEmpty())
            target_.drawImage(rect, image, source, flags);
        checkClock();
    }

private:
    // Weighs the stroke of `path` with the current pen; false once refused.
    bool admit(const QPainterPath &path) {
        if (!refusal_.isEmpty())
            return false;
        const QPen pen = target_.pen();
        if (pen.style() == Qt::NoPen)
            return true;
        const QTransform &transform = target_.transform();
        // The square root of the determinant is the mean scale: 4 across and 1 down gives 2. A
        // cosmetic pen keeps its width whatever the transform.
        const qreal scale = std::sqrt(std::abs(transform.determinant()));
        const qreal width = pen.isCosmetic() ? std::max<qreal>(pen.widthF(), 1) : pen.widthF() * scale;
        double segments = path.elementCount();
        if (pen.style() != Qt::SolidLine) {
            // Dash lengths are in units of the pen's width; a pattern that
            // adds up to nothing (or to a fraction too small to hold) has
            // no end of dashes.
            const QList<qreal> pattern = pen.dashPattern();
            qreal period = 0;
            for (const qreal length : pattern)
                period += length;
            period *= width;
            const qreal length = transform.map(path).length();
            // Dashes replace elements as the count. A pattern of 4 and 2 at width 3 has a period
            // of 18 pixels, so a line of 180 pixels gives 10 periods of one dash each, 10
            // segments. A zero period gives HUGE_VAL, which the limit below refuses.
            const double dashesPerPeriod = std::max<double>(1, double(pattern.size() / 2));
            segments = period > 0 ? double(length / period) * dashesPerPeriod : HUGE_VAL;
        }
        // The sum runs over the whole picture: 10 segments at width 3 add 30. A hairline counts as
        // 1 pixel wide, and a width beyond the diagonal is capped there. The inner max keeps the
        // upper bound from falling below the lower, as std::clamp needs. Testing comes before
        // drawing, so the stroke that passes the limit is not drawn.
        work_ += segments * double(std::clamp<qreal>(width, 1, std::max<qreal>(diagonal_, 1)));
        if (work_ > limits_.strokeWork) {
            refusal_ = QStringLiteral("its strokes need more than ") + QString::number(limits_.strokeWork) +
                       QStringLiteral(" segment pixels");
            return false;
        }
        return true;
    }
    void checkClock() {
        // An earlier reason stays. The test follows each drawing, so the one running when time
        // ends completes and the next is held back.
        if (refusal_.isEmpty() && clock_.elapsed() >= limits_.budget.count())
            refusal_ = timeText(limits_.budget);
    }

    QImage &image_;
    const SvgLimits &limits_;
    const QElapsedTimer &clock_;
    qreal diagonal_;
    QPainter target_;
    double work_ = 0;
    QString refusal_;
};

// A paint device of the image's size whose engine is the guard.
class GuardedDevice : public QPaintDevice {
public:
    GuardedDevice(QImage &image, const SvgLimits &limits, const QElapsedTimer &clock)
        : image_(image), engine_(image, limits, clock) {}
    ~GuardedDevice() override = default;

    const QString &refusal() const { return engine_.refusal(); }
    QPaintEngine *paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
            return image_.width();
        case PdmHeight:
            return image_.height();
        case PdmWidthMM:
            return image_.widthMM();
        case PdmHeightMM:
            return image_.heightMM();
        case PdmNumColors:
            return image_.colorCount();
        case PdmDepth:
            return image_.depth();
        case PdmDpiX:
            return image_.logicalDpiX();
        case PdmDpiY:
            return image_.logicalDpiY();
        case PdmPhysicalDpiX:
            return image_.physicalDpiX();
        case PdmPhysicalDpiY:
            return image_.physicalDpiY();
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QImage &image_;
    // Mutable since paintEngine() is const but hands out a changeable engine. Each call gives the
    // same one, so the refusal can be read after painting.
    mutable GuardedEngine engine_;
};

} // namespace

PictureDrawing drawSvg(const QByteArray &bytes, int side, const SvgLimits &limits) {
    // Started first, so that the shape check, the parsing and the drawing share one budget.
    QElapsedTimer clock;
    clock.start();
    // Comes before the renderer, whose constructor already parses the whole document.
    if (std::optional<QString> fault = svgShapeFault(bytes, limits))
        return {.outcome = PictureDrawing::Outcome::overBounds, .reason = std::move(*fault)};
    QSvgRenderer renderer(bytes);
    if (!renderer.isValid())
        return {};
    if (clock.elapsed() >= limits.budget.count())
        return {.outcome = PictureDrawing::Outcome::overBounds, .reason = timeText(limits.budget)};
    QSize natural = renderer.defaultSize();
    if (natural.isEmpty())
        natural = QSize(side, side);
    // This enlarges as well as shrinks: with a side of 192, 24 × 24 becomes 192 × 192 and 100 × 50
    // becomes 192 × 96. A very flat picture such as 1000 × 1 comes out with a height of 0 and
    // gives no picture.
    const QSize size = natural.scaled(side, side, Qt::KeepAspectRatio);
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    GuardedDevice device(image, limits, clock);
    {
        // The block ends this painter, and with it the one on the image, before the refusal is
        // read and the image moved out.
        QPainter painter(&device);
        renderer.render(&painter);
    }
    if (!device.refusal().isEmpty())
        return {.outcome = PictureDrawing::Outcome::overBounds, .reason = device.refusal()};
    return {.outcome = PictureDrawing::Outcome::drawn, .image = std::move(image)};
}

} // namespace veltrin::icons

/*
 * Draws the pulse line: a status picks a seven-point wave, pulseMesh strokes it and its moving
 * highlight into one triangle mesh, and updatePaintNode copies that mesh into a scene graph node.
 * Two progress values drive the picture: morph_ blends the previous wave into the current one, and
 * motion_ places the highlight. A change of status, reduced motion, window or visibility goes
 * through animate(), which decides what moves; tick() then advances both values from start times
 * taken on the window's clock. The item stays on that clock only while a start time is set.
 */
#include "veltrin/views/dashboard/core_pulse.h"

#include "veltrin/kit/glyph_painter.h"
#include "veltrin/kit/motion.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QQuickWindow>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>
#include <QTimerEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace veltrin::views {

namespace {

constexpr double kMorphSeconds = 0.36;
constexpr double kConnectingSweep = 1.0;
// Must stay shorter than kBeatPeriodMs: a 1.1 s sweep in a 4 s period leaves 2.9 s of rest, in
// which the item is off the clock.
constexpr double kBeatSweep = 1.1;
constexpr int kBeatPeriodMs = 4000;
// Connected, the wave beats this many times once it comes into view or the
// status changes, then rests: a beat that never ended would keep the whole
// window drawing every frame of it, every four seconds, for as long as the
// dashboard is open.
constexpr int kBeatsShown = 3;
// In grid units, so the highlight scales with the item like the wave itself.
constexpr double kHighlightLength = 9;

using Points = std::array<QPointF, 7>;

QColor withAlpha(QColor color, double factor) {
    color.setAlphaF(float(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

QColor lerpColor(const QColor &a, const QColor &b, double t) {
    auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    QColor out;
    out.setRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                mix(a.alphaF(), b.alphaF()));
    return out;
}

double segment(const QPointF &a, const QPointF &b) { return std::hypot(b.x() - a.x(), b.y() - a.y()); }

// The area of a stroke along `points` (grid units) as mesh vertices in the
// item, each coloured by `color` times its coverage (premultiplied).
void appendStroke(const QList<QPointF> &points, double width, double scale, const QPointF &offset, const QColor &color,
                  std::vector<QSGGeometry::ColoredPoint2D> &vertices, std::vector<quint32> &indices) {
    // A fully transparent layer adds no vertices, as with the highlight at the very start of a
    // morph.
    if (points.size() < 2 || color.alpha() == 0)
        return;
    QPainterPath line;
    line.moveTo(points.front() * scale + offset);
    for (qsizetype i = 1; i < points.size(); ++i)
        line.lineTo(points.at(i) * scale + offset);
    QPainterPathStroker stroker;
    stroker.setWidth(width * scale);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const kit::GlyphMesh mesh = kit::triangulateArea(stroker.createStroke(line), 1.0);
    // The new mesh counts its vertices from 0, so its indices are shifted past the layers already
    // stored: with 10 vertices present, index 3 becomes 13.
    const auto base = quint32(vertices.size());
    const float r = color.redF(), g = color.greenF(), b = color.blueF(), a = color.alphaF();
    for (const kit::GlyphMesh::Vertex &v : mesh.vertices) {
        // Colour and alpha are both scaled by k, as QSGVertexColorMaterial expects premultiplied
        // colours: red 1 at alpha 0.5 and coverage 0.5 is stored as red 64, alpha 64.
        const float k = a * v.coverage;
        vertices.push_back({v.x, v.y, uchar(std::lround(r * k * 255)), uchar(std::lround(g * k * 255)),
                            uchar(std::lround(b * k * 255)), uchar(std::lround(k * 255))});
    }
    for (quint32 index : mesh.indices)
        indices.push_back(base + index);
}

} // namespace

// Each wave has seven points and the same two ends, (2.5, 12) and (21.5, 12), so lerpWave can pair
// them by index and the ends stay put during a morph.
PulseWave pulseWaveOf(CoreStatusView status, const QColor &warning, const QColor &error) {
    switch (status) {
    case CoreStatusView::connected:
        return {Points{QPointF(2.5, 12), QPointF(7, 12), QPointF(9.2, 6.5), QPointF(12.4, 17.5), QPointF(14.8, 10),
                       QPointF(16.3, 12), QPointF(21.5, 12)},
                withAlpha(kPulseGreen, 0.5)};
    case CoreStatusView::connecting:
        return {Points{QPointF(2.5, 12), QPointF(7, 12), QPointF(9.2, 9), QPointF(12.4, 15), QPointF(14.8, 11),
                       QPointF(16.3, 12), QPointF(21.5, 12)},
                withAlpha(warning, 0.4)};
    case CoreStatusView::disconnected:
        break;
    }
    return {Points{QPointF(2.5, 12), QPointF(6, 12), QPointF(7.6, 9.4), QPointF(9.2, 14.4), QPointF(10.6, 12),
                   QPointF(16.3, 12), QPointF(21.5, 12)},
            error};
}

PulseWave lerpWave(const PulseWave &a, const PulseWave &b, double t) {
    PulseWave out;
    // Halfway from connected to connecting, the peak at (9.2, 6.5) moving to (9.2, 9) stands at
    // (9.2, 7.75).
    for (size_t i = 0; i < out.points.size(); ++i)
        out.points[i] = a.points[i] + (b.points[i] - a.points[i]) * t;
    out.color = lerpColor(a.color, b.color, t);
    return out;
}

double waveLengthTo(const PulseWave &wave) {
    double length = 0;
    for (size_t i = 0; i < 4; ++i)
        length += segment(wave.points[i], wave.points[i + 1]);
    return length;
}

double waveLength(const PulseWave &wave) {
    double length = 0;
    for (size_t i = 0; i + 1 < wave.points.size(); ++i)
        length += segment(wave.points[i], wave.points[i + 1]);
    return length;
}

// Walks the segments with a running length and interpolates the cut ends. On the connected wave,
// whose first segment is 4.5 long, the piece from 1 to 3 is (3.5, 12) to (5.5, 12). An empty or
// reversed range gives no points, which appendStroke ignores.
QList<QPointF> wavePiece(const PulseWave &wave, double from, double to) {
    QList<QPointF> out;
    from = std::max(from, 0.0);
    if (to <= from)
        return out;
    double walked = 0;
    for (size_t i = 0; i + 1 < wave.points.size(); ++i) {
        const QPointF a = wave.points[i], b = wave.points[i + 1];
        const double length = segment(a, b);
        const double start = walked, end = walked + length;
        walked = end;
        // Skipping zero-length segments also keeps `at` from dividing by zero.
        if (end < from || length <= 0)
            continue;
        if (start > to)
            break;
        auto at = [&](double d) { return a + (b - a) * ((d - start) / length); };
        // Only the first segment touched adds its start; later ones begin where the one before
        // ended, so adding theirs would double the corner.
        if (out.isEmpty())
            out.append(at(std::max(from, start)));
        out.append(at(std::min(to, end)));
        if (end >= to)
            break;
    }
    return out;
}

std::optional<std::pair<double, double>> pulseHighlight(double m, double length) {
    // Written as a negation so that NaN is rejected too.
    if (!(m > 0 && m < 1))
        return std::nullopt;
    // The head travels the line plus the highlight's own length, so the tail reaches the end just
    // as m reaches 1. For a line of 20, m = 0.5 puts the head at 14.5 and the piece at 5.5 to
    // 14.5; at m = 0.9 the head is at 26.1 and only 17.1 to 20 is left.
    const double head = m * (length + kHighlightLength);
    return std::make_pair(std::max(head - kHighlightLength, 0.0), std::min(head, length));
}

PulseMesh pulseMesh(const PulseFrame &frame) {
    PulseMesh mesh;
    const double side = std::min(frame.size.width(), frame.size.height());
    if (side <= 0)
        return mesh;
    // The 24-unit grid fills the largest centred square: a 40 by 24 item gets scale 1 and offset
    // (8, 0).
    const double scale = side / 24.0;
    const QPointF offset((frame.size.width() - side) / 2, (frame.size.height() - side) / 2);
    const PulseWave &wave = frame.wave;
    const QList<QPointF> line(wave.points.begin(), wave.points.end());
    if (frame.status == CoreStatusView::disconnected) {
        // The beat fades out into a flat line.
        appendStroke(line, frame.lineWidth, scale, offset, withAlpha(wave.color, 0.35), mesh.vertices, mesh.indices);
        // The first four segments end at (10.6, 12), where the disconnected wave is back on its
        // base line, so the full colour covers the beat and the faint layer shows alone after it.
        appendStroke(wavePiece(wave, 0, waveLengthTo(wave)), frame.lineWidth, scale, offset, wave.color, mesh.vertices,
                     mesh.indices);
        return mesh;
    }
    appendStroke(line, frame.lineWidth, scale, offset, wave.color, mesh.vertices, mesh.indices);
    if (const auto piece = pulseHighlight(frame.motion, waveLength(wave))) {
        const QColor tone = frame.status == CoreStatusView::connected ? kPulseGreen : frame.warning;
        // The morph as alpha factor lets the highlight fade in along with the new wave.
        appendStroke(wavePiece(wave, piece->first, piece->second), frame.lineWidth, scale, offset,
                     withAlpha(tone, frame.morph), mesh.vertices, mesh.indices);
    }
    return mesh;
}

CorePulse::CorePulse(QQuickItem *parent) : QQuickItem(parent) {
    // Without this flag Qt Quick doesn't call updatePaintNode.
    setFlag(ItemHasContents);
    setImplicitSize(24, 24);
}

void CorePulse::setStatus(const QString &status) {
    const CoreStatusView next = coreStatusFromWire(status);
    if (next == status_)
        return;
    // The wave on screen becomes the one the next morph starts from.
    previous_ = shownWave();
    // From here on shownWave() blends towards the new status, so the wave on screen has to be
    // taken before this line.
    status_ = next;
    if (reduced_) {
        morph_ = 1;
        morphStart_.reset();
    } else {
        morph_ = 0;
        morphStart_ = clock_.joinedNow();
    }
    // Runs after the morph is set up: it cancels the morph if the item is out of sight, and
    // decides from morphStart_ whether the clock is needed.
    animate();
    emit statusChanged();
    update();
}

void CorePulse::setWarningColor(const QColor &color) {
    if (color == warning_)
        return;
    warning_ = color;
    emit looksChanged();
    update();
}

void CorePulse::setErrorColor(const QColor &color) {
    if (color == error_)
        return;
    error_ = color;
    emit looksChanged();
    update();
}

void CorePulse::setLineWidth(double width) {
    if (width == lineWidth_)
        return;
    lineWidth_ = width;
    emit looksChanged();
    update();
}

void CorePulse::setReducedMotion(bool reduced) {
    if (reduced == reduced_)
        return;
    reduced_ = reduced;
    emit looksChanged();
    animate();
    update();
}

double CorePulse::easedMorph() const { return kit::Curves::transform(kit::Curves::EaseInOut, morph_); }

PulseWave CorePulse::shownWave() const {
    // Computed afresh on each call, so a new warning or error colour shows at the next repaint,
    // even within a morph.
    const PulseWave target = pulseWaveOf(status_, warning_, error_);
    if (!previous_)
        return target;
    return lerpWave(*previous_, target, easedMorph());
}

// Clears the sweep and the beat timer first, then starts what the present state calls for. A morph
// under way is kept while the item is visible with motion allowed; disconnected has no sweep, so
// only the morph can move it.
void CorePulse::animate() {
    beat_.stop();
    beatsLeft_ = 0;
    motionStart_.reset();
    motion_ = 0;
    repeats_ = false;
    if (!isVisible() || reduced_) {
        // Out of sight (or with reduced motion) nothing moves; coming back
        // into view starts again.
        morph_ = 1;
        morphStart_.reset();
    } else if (status_ == CoreStatusView::connecting) {
        motionSeconds_ = kConnectingSweep;
        repeats_ = true;
        motionStart_ = clock_.joinedNow();
    } else if (status_ == CoreStatusView::connected) {
        startBeat();
        // The first beat has just started, so two are left for the timer: sweeps begin at about 0,
        // 4 and 8 s.
        beatsLeft_ = kBeatsShown - 1;
        beat_.start(kBeatPeriodMs, this);
    }
    syncClock();
    emit framed();
}

void CorePulse::startBeat() {
    motionSeconds_ = kBeatSweep;
    repeats_ = false;
    // The item has usually left the clock since the last beat; a start taken from a stale time
    // would skip part of the sweep.
    motionStart_ = clock_.joinedNow();
}

void CorePulse::timerEvent(QTimerEvent *event) {
    if (event->timerId() != beat_.timerId()) {
        QQuickItem::timerEvent(event);
        return;
    }
    if (status_ == CoreStatusView::connected && !reduced_ && beatsLeft_ > 0) {
        --beatsLeft_;
        startBeat();
        syncClock();
    }
    // Ends the timer with the last beat; the sweep just started runs on by the clock.
    if (beatsLeft_ == 0)
        beat_.stop();
}

// `seconds` is the clock's time, not a step, so progress depends on the start times and late
// frames don't slow it down.
void CorePulse::tick(double seconds) {
    if (morphStart_) {
        morph_ = std::clamp((seconds - *morphStart_) / kMorphSeconds, 0.0, 1.0);
        if (morph_ >= 1)
            morphStart_.reset();
    }
    if (motionStart_) {
        // A frame time earlier than the start counts as no progress.
        const double t = std::max(seconds - *motionStart_, 0.0) / motionSeconds_;
        if (repeats_) {
            // Keeps the fraction only: 2.3 sweeps in, the highlight is at 0.3 of its third pass.
            motion_ = t - std::floor(t);
        } else if (t >= 1) {
            // At 0 pulseHighlight gives no piece, so the line rests without a highlight.
            motion_ = 0;
            motionStart_.reset();
        } else {
            motion_ = t;
        }
    }
    syncClock();
    emit framed();
    update();
}

void CorePulse::syncClock() { clock_.want(morphStart_.has_value() || motionStart_.has_value()); }

void CorePulse::itemChange(ItemChange change, const ItemChangeData &data) {
    if (change == ItemSceneChange) {
        // The new clock has to be in place before animate() takes start times from it.
        clock_.follow(data.window);
        // The surroundings changed: the motion starts again from here.
        animate();
    } else if (change == ItemVisibleHasChanged) {
        animate();
        update();
    }
    QQuickItem::itemChange(change, data);
}

QSGNode *CorePulse::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<QSGGeometryNode *>(old);
    if (!node) {
        node = new QSGGeometryNode;
        // Indices are 32 bits wide to match the quint32 ones copied in below.
        auto *geometry =
            new QSGGeometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        node->setGeometry(geometry);
        // With the ownership flags the node deletes its geometry and material along with itself.
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new QSGVertexColorMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
    }
    const PulseMesh mesh = pulseMesh({.status = status_,
                                      .wave = shownWave(),
                                      .morph = easedMorph(),
                                      .motion = motion_,
                                      .warning = warning_,
                                      .lineWidth = lineWidth_,
                                      .size = size()});
    const auto &vertices = mesh.vertices;
    const auto &indices = mesh.indices;
    QSGGeometry *geometry = node->geometry();
    // The vertex count changes from frame to frame with the highlight, so the buffers are sized
    // anew; an item without area gets empty ones and draws nothing.
    geometry->allocate(int(vertices.size()), int(indices.size()));
    if (!vertices.empty())
        std::memcpy(geometry->vertexData(), vertices.data(), vertices.size() * sizeof(vertices.front()));
    if (!indices.empty())
        std::memcpy(geometry->indexDataAsUInt(), indices.data(), indices.size() * sizeof(quint32));
    // The scene graph doesn't notice writes into the buffers; without this mark the old picture
    // could stay.
    node->markDirty(QSGNode::DirtyGeometry);
    return node;
}

} // namespace veltrin::views

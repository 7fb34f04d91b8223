#pragma once

// The core pulse: the core status button's small heartbeat line. A calm
// green beat while connected (one 1.1 s sweep every 4 s), a busy orange
// sweep while connecting (one a second), a red line that goes flat while
// disconnected. A status change morphs from the wave on screen (also from
// the middle of a morph) to the new one over 360 ms. Everything moves on
// the window's animation clock; with reduced motion the wave of the status
// shows at once, without highlight or beat.

#include "veltrin/ui/animation_clock.h"
#include "veltrin/views/dashboard/core_status.h"

#include <QBasicTimer>
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QSGGeometry>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <optional>
#include <vector>

namespace veltrin::views {

// Seven points on the 24-unit grid, joined as an open polyline, and its
// colour.
struct PulseWave {
    std::array<QPointF, 7> points;
    QColor color;
};

// The fixed green of the connected beat, the same in light and dark.
inline const QColor kPulseGreen = QColor(0x2e, 0xc2, 0x71);

PulseWave pulseWaveOf(CoreStatusView status, const QColor &warning, const QColor &error);
PulseWave lerpWave(const PulseWave &a, const PulseWave &b, double t);
// The summed length of the first four segments (through the dip).
double waveLengthTo(const PulseWave &wave);
double waveLength(const PulseWave &wave);
// The part of the polyline from length `from` to length `to` (clamped).
QList<QPointF> wavePiece(const PulseWave &wave, double from, double to);
// The highlight at motion value m along a line of length `length`: a
// piece 9 units long whose head runs from the start to past the end; none
// when m is not strictly between 0 and 1.
std::optional<std::pair<double, double>> pulseHighlight(double m, double length);

// What one frame of the pulse draws: the status, the wave on screen, the
// eased morph (the highlight's opacity), the motion value, the warning
// colour, the line width and the item's size.
struct PulseFrame {
    CoreStatusView status = CoreStatusView::disconnected;
    PulseWave wave;
    double morph = 1;
    double motion = 0;
    QColor warning;
    double lineWidth = 1.8;
    QSizeF size;
};
// The frame as triangles with premultiplied colours per vertex (the
// coverage fringe faded in), layers in painting order.
struct PulseMesh {
    std::vector<QSGGeometry::ColoredPoint2D> vertices;
    std::vector<quint32> indices;
};
PulseMesh pulseMesh(const PulseFrame &frame);

class CorePulse : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(QColor warningColor READ warningColor WRITE setWarningColor NOTIFY looksChanged)
    Q_PROPERTY(QColor errorColor READ errorColor WRITE setErrorColor NOTIFY looksChanged)
    Q_PROPERTY(double lineWidth READ lineWidth WRITE setLineWidth NOTIFY looksChanged)
    Q_PROPERTY(bool reducedMotion READ reducedMotion WRITE setReducedMotion NOTIFY looksChanged)
    // The morph's progress (1: at rest) and the highlight's motion value
    // (tests).
    Q_PROPERTY(double morph READ morph NOTIFY framed)
    Q_PROPERTY(double motion READ motion NOTIFY framed)
public:
    explicit CorePulse(QQuickItem *parent = nullptr);

    QString status() const { return coreStatusWire(status_); }
    void setStatus(const QString &status);
    QColor warningColor() const { return warning_; }
    void setWarningColor(const QColor &color);
    QColor errorColor() const { return error_; }
    void setErrorColor(const QColor &color);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double width);
    bool reducedMotion() const { return reduced_; }
    void setReducedMotion(bool reduced);
    double morph() const { return morph_; }
    double motion() const { return motion_; }

    // The wave on screen now (the morph's blend).
    PulseWave shownWave() const;

    void tick(double seconds) override;

signals:
    void statusChanged();
    void looksChanged();
    void framed();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void animate();
    void startBeat();
    void syncClock();
    double easedMorph() const;

    CoreStatusView status_ = CoreStatusView::disconnected;
    QColor warning_ = QColor(0xf5, 0x9e, 0x0b);
    QColor error_ = QColor(0xe5, 0x39, 0x35);
    double lineWidth_ = 1.8;
    bool reduced_ = false;
    std::optional<PulseWave> previous_;

    double morph_ = 1;
    std::optional<double> morphStart_;
    double motion_ = 0;
    // The sweep: its start and duration; `repeats` loops it (connecting).
    std::optional<double> motionStart_;
    double motionSeconds_ = 1;
    bool repeats_ = false;
    QBasicTimer beat_;
    int beatsLeft_ = 0;

    ClockMembership clock_{this};
};

} // namespace veltrin::views

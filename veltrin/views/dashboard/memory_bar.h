#pragma once

// The memory card's bar: a strip clipped to a pill, one block per part in
// proportion to its bytes, 2 px between two parts that both hold bytes,
// the inset colour alone while nothing holds any. Shares and gaps move to
// their new values over 300 ms (the standard curve) on the window's
// animation clock, at once under reduced motion and on first showing.
//
//   MemoryBar { segments: [{ bytes: app, color: Theme.primary },
//                          { bytes: core, color: DashboardStyle.softPrimary }]
//               emptyColor: DashboardStyle.inset }

#include "veltrin/ui/animation_clock.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace veltrin::views {

// What the bar moves to: per part its share as a whole percentage times 100
// (negative bytes count as 0) and the gap before it (none before the first).
struct MemoryBarTargets {
    QList<double> flex;
    QList<double> gaps;
    bool empty = true;
};
MemoryBarTargets memoryBarTargets(const QList<qint64> &bytes);

// The parts' spans [start, end) across a bar of `width`, from the (moving)
// flex values and gaps.
QList<std::pair<double, double>> memoryBarSpans(const QList<double> &flex, const QList<double> &gaps, double width);

class MemoryBar : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList segments READ segments WRITE setSegments NOTIFY segmentsChanged)
    Q_PROPERTY(QColor emptyColor READ emptyColor WRITE setEmptyColor NOTIFY emptyColorChanged)
    Q_PROPERTY(bool moving READ moving NOTIFY movingChanged)
public:
    static constexpr double kDurationSeconds = 0.3;

    explicit MemoryBar(QQuickItem *parent = nullptr);
    ~MemoryBar() override;

    QVariantList segments() const { return segments_; }
    void setSegments(const QVariantList &segments);
    QColor emptyColor() const { return emptyColor_; }
    void setEmptyColor(const QColor &color);
    bool moving() const { return moving_; }

    // The spans as drawn now (tests).
    QList<std::pair<double, double>> spans() const { return memoryBarSpans(flex_, gaps_, width()); }

    void tick(double seconds) override;

signals:
    void segmentsChanged();
    void emptyColorChanged();
    void movingChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void retarget();
    void setMoving(bool moving);
    void leaveClock();

    QVariantList segments_;
    QList<QColor> colors_;
    QColor emptyColor_ = Qt::lightGray;
    MemoryBarTargets target_;
    bool wasEmpty_ = true;
    QList<double> flex_;
    QList<double> gaps_;
    QList<double> fromFlex_;
    QList<double> fromGaps_;
    bool shown_ = false;
    bool moving_ = false;
    double startTime_ = -1;
    QPointer<AnimationClock> clock_;
};

} // namespace veltrin::views

#pragma once

// The spinner: a faint ring with a comet running round it once a second,
// drawn as anti-aliased geometry and turned by the window's animation
// clock. It spins whether or not motion is reduced (it says work is under
// way). Side: `size`, else the ambient icon theme's size, else 24 (QML
// binds the item's implicit size); the ring's outer diameter is five sixths
// of the side.

#include "veltrin/ui/animation_clock.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::controls {

class LoadingRing : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // The turn in progress, 0 to 1 (the clock's time modulo one second).
    Q_PROPERTY(double turn READ turn NOTIFY turned)
public:
    static constexpr double kCometSweep = 0.72; // of a full turn

    explicit LoadingRing(QQuickItem *parent = nullptr);
    ~LoadingRing() override;

    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double turn() const { return turn_; }

    // Stroke width and ring radius for a side; the radius is 0 or less
    // when nothing is drawn.
    static double strokeWidth(double side);
    static double ringRadius(double side);

    void tick(double seconds) override;

signals:
    void colorChanged();
    void turned();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    QColor color_ = Qt::blue;
    double turn_ = 0;
    AnimationClock *clock_ = nullptr;
};

} // namespace veltrin::controls

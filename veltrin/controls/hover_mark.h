#pragma once

// The hover mark a group of tonal buttons shares: one pill under the
// buttons that slides from where it last stood to the hovered button (a
// stiff spring) and fades in and out (a 380 ms spring without bounce), on
// the window's animation clock. The hovered button's rectangle is read each
// frame, so nothing is stored per button.

#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/simulation.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::controls {

class HoverMark : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double fade READ fade NOTIFY moved)
    Q_PROPERTY(double slide READ slide NOTIFY moved)
    Q_PROPERTY(QRectF markRect READ markRect NOTIFY moved)
public:
    explicit HoverMark(QQuickItem *parent = nullptr);
    ~HoverMark() override;

    QColor color() const { return color_; }
    void setColor(const QColor &color);
    double fade() const { return fade_; }
    double slide() const { return slide_; }
    QRectF markRect() const { return last_.value_or(QRectF()); }

    // The pointer entered or left a button of the group.
    Q_INVOKABLE void enter(QQuickItem *button);
    Q_INVOKABLE void leave(QQuickItem *button);

    void tick(double seconds) override;

signals:
    void colorChanged();
    void moved();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    struct Run {
        SpringSimulation simulation;
        double start = -1; // frame time of the first tick; -1 before it
    };
    void startClock();
    std::optional<QRectF> slotRect() const;
    void place();

    QColor color_ = Qt::black;
    QPointer<QQuickItem> current_;
    std::optional<QRectF> from_;
    std::optional<QRectF> last_;
    double slide_ = 1;
    double fade_ = 0;
    double slideVelocity_ = 0;
    double fadeVelocity_ = 0;
    std::optional<Run> slideRun_;
    std::optional<Run> fadeRun_;
    AnimationClock *clock_ = nullptr;
    bool ticking_ = false;
};

} // namespace veltrin::controls

#pragma once

// The navigation dock's bar and the pieces drawn from its springs. The bar
// owns every pointer over it: a press lifts the lens and sends it to the
// pressed item, a drag makes it follow the pointer, a flick may carry the
// choice one item further, and the release reports the chosen index once
// (`selected`); a hovering mouse swells the bar a little and leans the lens
// and the items toward it. Everything moves on springs of the window's
// clock; the views (NavigationDock.qml) read the springs' values and only
// repaint. The dock holds no page state.

#include "veltrin/glass/liquid_glass.h"
#include "veltrin/kit/spring.h"
#include "veltrin/ui/velocity_tracker.h"

#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <vector>

class QPointingDevice;

namespace veltrin::dock {

using kit::Spring;

// The dock's springs (mass 1).
namespace dockSprings {
SpringDescription travel();  // 400 ms, bounce 0.15: the lens to a destination
SpringDescription follow();  // the lens following the pointer
SpringDescription hover();   // 260 ms, bounce 0.18: lens lean and item parallax
SpringDescription lift();    // 250 ms: the lens's lift
SpringDescription jelly();   // the lens's squash and stretch
SpringDescription glowIn();  // 100 ms
SpringDescription glowOut(); // 500 ms
} // namespace dockSprings

// The bar's layout for a content width and a number of destinations: where
// the first item starts, the lens's width and the distance between items.
struct DockLayout {
    double inset = 4;
    double lensWidth = 0;
    double step = 0;
};
DockLayout dockLayout(double contentWidth, int count);

// The lens rectangle seen from an item of width `itemWidth` and height
// `itemHeight`, the lens standing `position` items from it.
QRectF lensRect(double itemHeight, double lift, double itemWidth, double position, double jelly, double lensWidth);

// Whether the lens overlaps `rect` by more than 4 px across (and at all
// vertically).
bool lensOverlaps(const QRectF &lens, const QRectF &rect);

// Whether a point (local) reaches a box of `size` with 8 px of slop around
// it; a box without area is never hit.
bool hitSlopContains(QSizeF size, QPointF point);

// Selection feedback of the platform: the desktop has none.
void selectionClick();

class FloatingNavigationBar : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY layoutChanged)
    // Layout of the content box (the bar less 4 px on every side).
    Q_PROPERTY(double inset READ inset NOTIFY layoutChanged)
    Q_PROPERTY(double lensWidth READ lensWidth NOTIFY layoutChanged)
    Q_PROPERTY(double step READ step NOTIFY layoutChanged)
    // The lens in the content box, its left edge counted from the start
    // edge (mirror it in right-to-left text); every frame of the motion.
    Q_PROPERTY(QRectF lensRect READ lensRectInContent NOTIFY motionChanged)
    Q_PROPERTY(double lensPosition READ lensPosition NOTIFY motionChanged)
    Q_PROPERTY(double lift READ lift NOTIFY motionChanged)
    Q_PROPERTY(double jelly READ jelly NOTIFY motionChanged)
    Q_PROPERTY(bool lifted READ lifted NOTIFY liftedChanged)
    Q_PROPERTY(double swell READ swell NOTIFY barMotionChanged)
    Q_PROPERTY(double stretch READ stretch NOTIFY barMotionChanged)
    // The press glow the bar's glass shows: a small bright spot under the
    // finger (centre in bar coordinates) that spreads to four times its
    // radius as it fades after release.
    Q_PROPERTY(veltrin::glass::LiquidGlassGlow glow READ glow NOTIFY glowChanged)
    // Glass on for the dock (the glass scope's dockOf) and glass at ultra
    // quality (then the lens is glass too).
    Q_PROPERTY(bool glass READ glass NOTIFY glassChanged)
    Q_PROPERTY(bool glassLens READ glassLens NOTIFY glassChanged)
    // The destination the press points at, -1 without a press.
    Q_PROPERTY(int pressedIndex READ pressedIndex NOTIFY pressedIndexChanged)
public:
    explicit FloatingNavigationBar(QQuickItem *parent = nullptr);
    ~FloatingNavigationBar() override;

    int count() const { return count_; }
    void setCount(int count);
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool rtl);

    double inset() const { return layout_.inset; }
    double lensWidth() const { return layout_.lensWidth; }
    double step() const { return layout_.step; }
    QRectF lensRectInContent() const;
    double lensPosition() const { return lens_.value(); }
    double lift() const { return lift_.value(); }
    double jelly() const { return jelly_.value(); }
    bool lifted() const { return lifted_; }
    double swell() const { return swell_.value(); }
    double stretch() const { return stretch_.value(); }
    glass::LiquidGlassGlow glow() const;
    int pressedIndex() const { return pressedIndex_.value_or(-1); }
    bool glass() const;
    bool glassLens() const;

    // Item i's content shift, in fractions of the item's width.
    Q_INVOKABLE double parallax(int index) const;
    const Spring &lensSpring() const { return lens_; }
    const Spring &liftSpring() const { return lift_; }
    const Spring &jellySpring() const { return jelly_; }
    // Where the lens rests: the selected item, leaning toward a hovering
    // mouse over it.
    double lensRest() const;
    // The fractional destination under a point of the bar.
    double positionAt(QPointF point) const;
    // The widest label in `font` (one line).
    Q_INVOKABLE double maxLabelWidth(const QStringList &labels, const QFont &font) const;

    bool contains(const QPointF &point) const override;

signals:
    void countChanged();
    void selectedIndexChanged();
    void layoutChanged();
    void motionChanged();
    void barMotionChanged();
    void liftedChanged();
    void glowChanged();
    void pressedIndexChanged();
    void glassChanged();
    // Item i's parallax moved.
    void parallaxChanged(int index);
    // The user chose destination `index` (never the one already selected).
    void selected(int index);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &next, const QRectF &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;

private:
    struct PointerKey {
        const QPointingDevice *device = nullptr;
        int id = 0;
        bool operator==(const PointerKey &) const = default;
    };
    // A scene position in the bar's own coordinates, undeformed by the
    // press transform it stands in.
    QPointF localOf(QPointF scenePosition) const;
    int lastIndex() const { return std::max(count_ - 1, 0); }
    int clampedSelected() const { return std::clamp(selectedIndex_, 0, lastIndex()); }
    int indexAt(double position) const;
    double leanAt(double position) const;
    void relayout();
    void parentUpdated();

    void pointerDown(const PointerKey &key, QPointF local, quint64 timestamp);
    bool realHover(const QHoverEvent *event);
    void pointerMove(QPointF local, quint64 timestamp);
    void pointerEnd(bool up, QPointF local);
    void press(QPointF local);
    void slide(QPointF local);
    void fling(double velocity);
    void release(bool commit);
    void dropLift();
    void noteLift();
    void wobble();
    void shine();
    void handleHover(QPointF local);
    void handleExit();
    void trackHover();
    void leanLens();
    void settleSwell(const SpringDescription &spring);
    void leanContent();
    void syncParallax();
    void setHoverPosition(std::optional<double> position);
    void setPressedIndex(std::optional<int> index);

    int count_ = 0;
    int selectedIndex_ = 0;
    bool rightToLeft_ = false;
    DockLayout layout_;

    Spring lens_;
    Spring lift_;
    Spring swell_;
    Spring stretch_;
    Spring jelly_;
    Spring glow_;
    Spring glowSpread_;
    std::vector<std::unique_ptr<Spring>> parallax_;

    QPointF glowCenter_;
    std::optional<double> hoverPosition_;
    std::optional<QPointF> hoverAt_;
    std::optional<PointerKey> pointer_;
    std::optional<int> pressedIndex_;
    double downX_ = 0;
    bool dragging_ = false;
    bool released_ = false;
    bool lifted_ = false;
    std::optional<ui::VelocityTracker> tracker_;
    QPointer<QObject> glassScope_;
};

// What one dock item paints where the lens lies over it: the lens in the
// item's box (mirrored in right-to-left text), whether it overlaps, the
// sideways shift of the content and the magnification inside the lens.
// The item's shader takes these and draws its content outside the lens
// untinted and inside it tinted and magnified.
class LensTint : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veltrin::dock::FloatingNavigationBar *bar READ bar WRITE setBar NOTIFY barChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY barChanged)
    Q_PROPERTY(QRectF lens READ lens NOTIFY paintChanged)
    Q_PROPERTY(bool overlapping READ overlapping NOTIFY paintChanged)
    Q_PROPERTY(double shift READ shift NOTIFY paintChanged)
    Q_PROPERTY(double magnify READ magnify NOTIFY paintChanged)
public:
    explicit LensTint(QQuickItem *parent = nullptr);

    FloatingNavigationBar *bar() const { return bar_; }
    void setBar(FloatingNavigationBar *bar);
    int index() const { return index_; }
    void setIndex(int index);
    QRectF lens() const { return lens_; }
    bool overlapping() const { return overlapping_; }
    double shift() const { return shift_; }
    double magnify() const { return magnify_; }

signals:
    void barChanged();
    void paintChanged();

protected:
    void geometryChange(const QRectF &next, const QRectF &previous) override;

private:
    void recompute();

    QPointer<FloatingNavigationBar> bar_;
    int index_ = 0;
    QRectF lens_;
    bool overlapping_ = false;
    double shift_ = 0;
    double magnify_ = 1;
    QList<QMetaObject::Connection> connections_;
};

} // namespace veltrin::dock

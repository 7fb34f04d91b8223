#pragma once

// The application's scrollbar: a pill thumb beside a vertical scroll view
// that thickens (6 to 10 px) and darkens under the pointer and while
// dragged, fades 1.2 s after scrolling stops (unless always visible),
// hides while the snap sheet it belongs to is not fully open, and keeps
// its track clear of the floating app bar. A dragged thumb scrubs the
// view (through the scroll controller's position when there is one, so a
// sheet around it leaves the gesture alone). BaseScrollBehavior gives
// every vertical scroll view below it the bar.

#include "veltrin/scrolling/scroll_controller.h"
#include "veltrin/ui/animation_clock.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::kit {
class FloatingBarScope;
}

namespace veltrin::scaffold {

// Android, iOS and Fuchsia; this desktop build runs on none of them.
bool isTouchPlatform();

// The scrub rate of a thumb drag with the finger `sideways` px from where
// it started: 1 off touch platforms; on them 1, 1/2, 1/4, 1/8 for each 48 px.
double scrubRate(double sideways, bool touch);

// Where the thumb stands (bar coordinates) so that a hint pill can sit
// beside it: the track between the insets, the thumb at least 48 long.
struct ThumbGeometry {
    double top = 0;
    double length = 0;
    double centre() const { return top + length / 2; }
};
ThumbGeometry thumbGeometry(double pixels, double minExtent, double maxExtent, double viewport, double topInset,
                            double bottomInset, double height, bool reversed = false);

// The hint pill's centre: beside the thumb, never above half its height
// nor below the available height less the bottom inset and 8 px.
double hintPillCentre(double thumbCentre, double pillHeight, double availableHeight, double bottomInset);

// The clearance below the floating app bar: its height less the system's
// top padding, never below 0.
double barClearance(std::optional<double> floatingBar, double topPadding);

class CommonScrollBar : public QQuickItem, public ClockTicker {
    Q_OBJECT
    QML_ELEMENT
    // The scroll view (a Flickable or ListView); the bar lies over it.
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    // Optional: the controller driving a non-interactive list.
    Q_PROPERTY(
        veltrin::scrolling::ScrollController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool thumbAlwaysVisible READ thumbAlwaysVisible WRITE setThumbAlwaysVisible NOTIFY optionsChanged)
    Q_PROPERTY(double topPadding READ topPadding WRITE setTopPadding NOTIFY optionsChanged)
    Q_PROPERTY(double bottomPadding READ bottomPadding WRITE setBottomPadding NOTIFY optionsChanged)
    // The view scrolls a snap sheet: the bar shows only while the sheet is
    // open (a sheet sets `sheetOpen`).
    Q_PROPERTY(bool sheetScroll READ sheetScroll WRITE setSheetScroll NOTIFY optionsChanged)
    Q_PROPERTY(bool sheetOpen READ sheetOpen WRITE setSheetOpen NOTIFY optionsChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY optionsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY optionsChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY stateChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY stateChanged)
    Q_PROPERTY(double emphasis READ emphasis NOTIFY painted)
    Q_PROPERTY(double presence READ presence NOTIFY painted)
    Q_PROPERTY(double shown READ shown NOTIFY painted)
    Q_PROPERTY(QRectF thumbRect READ thumbRect NOTIFY painted)
    Q_PROPERTY(double progress READ progress NOTIFY painted)
    Q_PROPERTY(bool scrollable READ scrollable NOTIFY painted)
public:
    explicit CommonScrollBar(QQuickItem *parent = nullptr);
    ~CommonScrollBar() override;

    QQuickItem *target() const { return target_; }
    void setTarget(QQuickItem *target);
    scrolling::ScrollController *controller() const { return controller_; }
    void setController(scrolling::ScrollController *controller);
    bool thumbAlwaysVisible() const { return alwaysVisible_; }
    void setThumbAlwaysVisible(bool v);
    double topPadding() const { return topPadding_; }
    void setTopPadding(double v);
    double bottomPadding() const { return bottomPadding_; }
    void setBottomPadding(double v);
    bool sheetScroll() const { return sheetScroll_; }
    void setSheetScroll(bool v);
    bool sheetOpen() const { return sheetOpen_; }
    void setSheetOpen(bool v);
    QColor color() const { return color_; }
    void setColor(const QColor &c);
    bool dark() const { return dark_; }
    void setDark(bool v);

    bool hovered() const { return hovered_; }
    bool dragging() const { return dragging_; }
    // Eased 0..1; the thumb is 6 + 4 x emphasis thick.
    double emphasis() const;
    double presence() const { return presence_.value; }
    double shown() const { return alwaysVisible_ ? 1 : shown_.value; }
    QRectF thumbRect() const;
    double progress() const;
    bool scrollable() const;
    // The thumb's colour now (tests).
    QColor thumbColor() const;

    void tick(double seconds) override;

signals:
    void targetChanged();
    void controllerChanged();
    void optionsChanged();
    void stateChanged();
    void painted();
    // A thumb drag began or its rate changed; ended.
    void scrubbed(double rate);
    void scrubEnded();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    bool contains(const QPointF &point) const override;
    void hoverEnterEvent(QHoverEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void hoverLeaveEvent(QHoverEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private slots:
    void onScrolled();
    void onDimensions();

private:
    // A value moving linearly toward its target over `duration` seconds.
    struct Ramp {
        double value = 0;
        double from = 0;
        double target = 0;
        double start = 0;
        double duration = 0;
        bool moving = false;
    };
    void rampTo(Ramp &ramp, double target, double duration);
    void followSheet();
    void scrolled();
    void setHovered(bool hovered);
    void endDrag();
    void updatePresence(bool animate);
    double now() const;
    double clearance() const;
    void readClearance();
    double topInset() const { return topPadding_ + clearance(); }
    void scrubTo(double pixels);
    struct Extents {
        double pixels = 0, min = 0, max = 0, viewport = 0;
    };
    Extents extents() const;

    QPointer<QQuickItem> target_;
    // The bar's size and the target's height as last announced. The getters
    // QML binds to (thumbRect, progress) read these, never the items' own
    // geometry: a geometry read from C++ inside a binding's evaluation
    // becomes a hidden dependency of that binding, and Qt 6.4 crashes when
    // such a binding is notified again in the middle of a layout pass.
    QSizeF size_;
    double targetHeight_ = 0;
    QPointer<scrolling::ScrollController> controller_;
    QMetaObject::Connection sheetConnection_;
    QPointer<AnimationClock> clock_;
    kit::FloatingBarScope *barScope_ = nullptr;
    double clearance_ = 0;
    bool ticking_ = false;
    bool alwaysVisible_ = false;
    double topPadding_ = 0, bottomPadding_ = 0;
    bool sheetScroll_ = false, sheetOpen_ = true;
    QColor color_ = Qt::black;
    bool dark_ = false;
    bool hovered_ = false, dragging_ = false;
    Ramp emphasis_, presence_{1, 1, 1}, shown_;
    double hideAt_ = -1;
    double grabOffset_ = 0;
    double lastY_ = 0;
    double virtualY_ = 0;
    double startX_ = 0;
    double rate_ = 1;
};

// Gives every vertical scroll view below it the bar (`kind` Base: on
// platforms that are not touch platforms; ShowBar: always; HiddenBar:
// never). A view that places its own bar (CommonScrollBar with `target`
// set to it) is left alone.
class BaseScrollBehavior : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    Q_PROPERTY(double topInset READ topInset WRITE setTopInset NOTIFY kindChanged)
    Q_PROPERTY(double bottomInset READ bottomInset WRITE setBottomInset NOTIFY kindChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY kindChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY kindChanged)
public:
    enum Kind { Base, ShowBar, HiddenBar };
    Q_ENUM(Kind)

    explicit BaseScrollBehavior(QQuickItem *parent = nullptr);
    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    double topInset() const { return topInset_; }
    void setTopInset(double v);
    double bottomInset() const { return bottomInset_; }
    void setBottomInset(double v);
    QColor color() const { return color_; }
    void setColor(const QColor &c);
    bool dark() const { return dark_; }
    void setDark(bool dark);
    // The bars made so far (tests).
    int barCount() const;
    // Looks for scroll views now (also done after every change of the tree).
    void scan();

signals:
    void kindChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void watch(QQuickItem *item);
    void rescanSoon();
    void changedSoon(QQuickItem *item);
    void schedule();
    void visit(QQuickItem *item, const BaseScrollBehavior *governing);

    Kind kind_ = Base;
    double topInset_ = 0, bottomInset_ = 0;
    QColor color_ = Qt::black;
    bool dark_ = false;
    bool queued_ = false;
    bool fullScan_ = false;
    QList<QPointer<QQuickItem>> pending_;
    QList<QPointer<CommonScrollBar>> bars_;
    QSet<QQuickItem *> watched_;
};

} // namespace veltrin::scaffold

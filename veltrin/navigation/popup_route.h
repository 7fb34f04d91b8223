#pragma once

// The route every popup of the kit is shown on (menus of buttons, rows and
// titles, context menus): a popup route in the window's overlay layer,
// 450 ms forward (linear; the morph curves it) and 200 ms back, 500 ms
// back when it morphs out of an anchor's snapshot; a pop part of the way
// open still takes the whole time back. It carries what the popup's
// content and its opener share:
// - `platter`: on while the morph draws the card behind the content (the
//   menu's own cards draw no glass meanwhile): during the opening until a
//   nested level unfolds, and again while a snapshot route closes;
// - the carried press: the opener forwards the press that opened the
//   popup (`slideCarried`, `releaseCarried`, `cancelCarried`) and the
//   content follows it through the matching signals;
// - `topCard`: a function the content sets, giving the rectangle of its
//   deepest unfolded card in scene coordinates (or undefined), which the
//   closing morph flows back from;
// - `runPicked(fn)`: runs a picked action at once without a snapshot, else
//   after the closing morph, once the route is gone.
// The placement (`anchorRect` and `avoid` in scene coordinates,
// `placement`) is read by the popup's frame (PopupLayout).

#include "veltrin/navigation/popup_placement.h"
#include "veltrin/navigation/route.h"

#include <QJSValue>
#include <QPointer>
#include <QRectF>

namespace veltrin::navigation {

// The placement's QML face: PopupRoute.OverAnchorEnd and so on.
class PopupRouteEnums : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PopupPlacement)
    QML_UNCREATABLE("an enumeration")
public:
    enum Placement { OverAnchorEnd, OverAnchorStart, BelowPoint };
    Q_ENUM(Placement)
};

class CommonPopupRoute : public Route {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("popup routes are made by their openers")
    Q_PROPERTY(QRectF anchorRect READ anchorRect WRITE setAnchorRect NOTIFY anchorRectChanged)
    Q_PROPERTY(int placement READ placementValue CONSTANT)
    Q_PROPERTY(QRectF avoid READ avoid CONSTANT)
    Q_PROPERTY(bool hasAvoid READ hasAvoid CONSTANT)
    Q_PROPERTY(bool modal READ modal CONSTANT)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot CONSTANT)
    Q_PROPERTY(QQuickItem *snapshot READ snapshot WRITE setSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(QColor sourceColor READ sourceColor CONSTANT)
    Q_PROPERTY(bool platter READ platter NOTIFY platterChanged)
    Q_PROPERTY(bool unfolded READ unfolded NOTIFY platterChanged)
    Q_PROPERTY(QJSValue topCard READ topCard WRITE setTopCard NOTIFY topCardChanged)
public:
    struct Options {
        QRectF anchor;
        PopupPlacement placement = PopupPlacement::OverAnchorEnd;
        std::optional<QRectF> avoid;
        bool modal = true;
        // The route morphs out of a snapshot of its anchor (set later).
        bool snapshot = false;
        QColor sourceColor = Qt::transparent;
    };
    static constexpr int kForwardMs = 450;
    static constexpr int kReverseMs = 200;
    static constexpr int kSnapshotReverseMs = 500;

    explicit CommonPopupRoute(const Options &options, QObject *parent = nullptr);

    QRectF anchorRect() const { return options_.anchor; }
    void setAnchorRect(const QRectF &rect);
    PopupPlacement placement() const { return options_.placement; }
    int placementValue() const { return int(options_.placement); }
    QRectF avoid() const { return options_.avoid.value_or(QRectF()); }
    bool hasAvoid() const { return options_.avoid.has_value(); }
    std::optional<QRectF> avoidRect() const { return options_.avoid; }
    bool modal() const { return options_.modal; }
    bool hasSnapshot() const { return options_.snapshot; }
    QColor sourceColor() const { return options_.sourceColor; }

    // The anchor's picture (a texture provider), once taken; the route
    // does not own it.
    QQuickItem *snapshot() const { return snapshot_; }
    void setSnapshot(QQuickItem *snapshot);

    bool platter() const { return platter_; }
    bool unfolded() const { return unfolded_; }
    // A nested level of the content unfolded: the platter goes.
    Q_INVOKABLE void unfold();

    QJSValue topCard() const { return topCard_; }
    void setTopCard(const QJSValue &fn);
    // The content's deepest unfolded card in scene coordinates, if any.
    std::optional<QRectF> topCardRect() const;

    Q_INVOKABLE void runPicked(const QJSValue &action);
    // Calls `fn` after the window's next frame, nothing when the route is
    // gone by then.
    Q_INVOKABLE void afterFrame(const QJSValue &fn);
    // A tap outside the popup: pops it while it is the current route.
    Q_INVOKABLE bool dismiss();

    // The opener's press, forwarded into the content (scene positions).
    Q_INVOKABLE void slideCarried(QPointF scenePosition) { emit carriedSlide(scenePosition); }
    Q_INVOKABLE void releaseCarried(QPointF scenePosition) { emit carriedRelease(scenePosition); }
    Q_INVOKABLE void cancelCarried() { emit carriedCancel(); }

    TransitionFrame frame(const TransitionInputs &inputs) const override;
    bool opaque() const override { return false; }
    void didPop(const QVariant &result) override;

signals:
    void anchorRectChanged();
    void snapshotChanged();
    void platterChanged();
    void topCardChanged();
    void carriedSlide(QPointF scenePosition);
    void carriedRelease(QPointF scenePosition);
    void carriedCancel();

private:
    void updatePlatter();

    Options options_;
    QPointer<QQuickItem> snapshot_;
    bool platter_ = true;
    bool unfolded_ = false;
    QJSValue topCard_;
    QList<QJSValue> picked_;
};

// Shows `popup` (an item made from the component, sized to its content) on
// a popup route of the navigator nearest `context`, inside the frame made
// from `frame` (which places, morphs and dismisses it).
CommonPopupRoute *showPopup(QQuickItem *context, QQmlComponent *frame, const CommonPopupRoute::Options &options,
                            const QVariantMap &properties = {});

// Places its one child (`popup`) with the popup route's layout delegate:
// the largest size the popup may take is given to it as `maxWidth` and
// `maxHeight` (properties the popup reads), its position follows the
// delegate and its pin. The insets are the media's view insets plus
// padding.
class PopupLayout : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *popup READ popup WRITE setPopup NOTIFY popupChanged)
    Q_PROPERTY(QRectF anchor READ anchor WRITE setAnchor NOTIFY layoutChanged)
    Q_PROPERTY(int placement READ placement WRITE setPlacement NOTIFY layoutChanged)
    Q_PROPERTY(QRectF avoid READ avoid WRITE setAvoid NOTIFY layoutChanged)
    Q_PROPERTY(bool hasAvoid READ hasAvoid WRITE setHasAvoid NOTIFY layoutChanged)
    Q_PROPERTY(double insetTop READ insetTop WRITE setInsetTop NOTIFY layoutChanged)
    Q_PROPERTY(double insetBottom READ insetBottom WRITE setInsetBottom NOTIFY layoutChanged)
    Q_PROPERTY(double maxWidth READ maxWidth NOTIFY placed)
    Q_PROPERTY(double maxHeight READ maxHeight NOTIFY placed)
public:
    explicit PopupLayout(QQuickItem *parent = nullptr);
    QQuickItem *popup() const { return popup_; }
    void setPopup(QQuickItem *popup);
    QRectF anchor() const { return delegate_.anchor; }
    void setAnchor(const QRectF &anchor);
    int placement() const { return int(delegate_.placement); }
    void setPlacement(int placement);
    QRectF avoid() const { return avoid_; }
    void setAvoid(const QRectF &avoid);
    bool hasAvoid() const { return hasAvoid_; }
    void setHasAvoid(bool has);
    double insetTop() const { return delegate_.insets.top(); }
    void setInsetTop(double v);
    double insetBottom() const { return delegate_.insets.bottom(); }
    void setInsetBottom(double v);
    double maxWidth() const { return max_.width(); }
    double maxHeight() const { return max_.height(); }

signals:
    void popupChanged();
    void layoutChanged();
    void placed();

protected:
    void geometryChange(const QRectF &next, const QRectF &previous) override;
    void updatePolish() override;

private:
    void changed();

    QPointer<QQuickItem> popup_;
    PopupLayoutDelegate delegate_;
    PopupPin pin_;
    QRectF avoid_;
    bool hasAvoid_ = false;
    QSizeF max_;
};

} // namespace veltrin::navigation

#pragma once

// A press-and-hold gesture around a control: holding it long enough fires
// `held` beside the control's own tap, with a cue when the hold starts and
// when it is let go early and a strong pulse when it completes. The desktop
// has no haptics: `cue` and `pulse` are signals a platform with a vibration
// service connects to; nothing vibrates here.
//
// While `holdEnabled` is false (as the desktop passes it) the view is
// exactly its child: the child gets every event and nothing else happens.
// The hold watches the child's presses without taking them, and stays out
// of the accessibility tree.
//
//   RisingHold { holdEnabled: false; duration: 5000; onHeld: reset(); StartToggle {} }

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <optional>

namespace veltrin::kit {

class RisingHold : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool holdEnabled READ holdEnabled WRITE setHoldEnabled NOTIFY holdEnabledChanged)
    // The whole gesture in milliseconds: the long press is recognised after
    // 500 ms, the hold then completes `duration` − 500 ms later (4.5 s of a
    // 5-second hold).
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY durationChanged)
    Q_PROPERTY(bool holding READ holding NOTIFY holdingChanged)
public:
    static constexpr int kLongPressMs = 500;

    explicit RisingHold(QQuickItem *parent = nullptr);
    ~RisingHold() override;

    bool holdEnabled() const { return enabled_; }
    void setHoldEnabled(bool enabled);
    int duration() const { return duration_; }
    void setDuration(int duration);
    // The time a recognised long press must still last.
    int rise() const { return std::max(0, duration_ - kLongPressMs); }
    bool holding() const { return riseTimer_.isActive(); }

    // The gesture's steps (the long press's start, its end or cancellation,
    // the rise timer firing).
    void startHold();
    void releaseHold();

signals:
    void holdEnabledChanged();
    void durationChanged();
    void holdingChanged();
    void held();
    // The short cue: a hold started, or was let go early.
    void cue();
    // The strong pulse of a completed hold.
    void pulse();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void complete();
    void pressed(QPointF scenePos);
    void moved(QPointF scenePos);
    void ended();
    void followChild();

    bool enabled_ = false;
    int duration_ = 5000;
    QTimer longPress_;
    QTimer riseTimer_;
    std::optional<QPointF> pressAt_;
    QPointer<QQuickItem> child_;
    QMetaObject::Connection childWidth_;
    QMetaObject::Connection childHeight_;
};

} // namespace veltrin::kit

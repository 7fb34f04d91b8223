#pragma once

// The press gesture of a popup menu's rows: one primary-button press at a
// time, reported as it goes (`started`, `slid`, `ended` with scene
// positions; `canceled`) whether it lands on the area itself or on an item
// inside (a list, which may still take the press to scroll: the menu then
// cancels). No slop: the highlight follows the pointer at once; nothing is
// claimed while the pointer moves.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::overlays {

class RowPressArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool tracking READ tracking NOTIFY trackingChanged)
public:
    explicit RowPressArea(QQuickItem *parent = nullptr);
    bool tracking() const { return tracking_; }
    // Forgets the press without ending it (a list took it to scroll).
    Q_INVOKABLE void cancel();

signals:
    void started(QPointF scenePosition);
    void slid(QPointF scenePosition);
    void ended(QPointF scenePosition);
    void canceled();
    void trackingChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;

private:
    // Whether the event was one of the tracked press's.
    bool handle(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPointF scene);
    void setTracking(bool tracking);

    bool tracking_ = false;
};

} // namespace veltrin::overlays

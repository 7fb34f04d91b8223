#pragma once

// A drag on a sheet's own surface (not on a list inside it): vertical
// moves past the drag distance move the sheet, stretching it past its
// tallest stop; the release settles or closes it at the finger's velocity.
// The viewport takes such drags where nothing inside took the press, and a
// `SheetDragArea` (the sheet's toolbar) takes them over the content below.

#include "veltrin/sheets/sheet_model.h"
#include "veltrin/ui/velocity_tracker.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::sheets {

class SheetSurfaceDrag {
public:
    // Handles a mouse or touch event for `model` (accepting it).
    void pointer(QPointerEvent *event, SheetModel *model);
    // The grab went away.
    void cancel(SheetModel *model);
    bool dragging() const { return dragging_; }

private:
    void end(SheetModel *model, std::optional<double> velocity);

    bool tracking_ = false;
    bool dragging_ = false;
    QPointF start_;
    double lastY_ = 0;
    ui::VelocityTracker velocity_;
};

// An area that gives the drags starting on it to its sheet (`model`: the
// sheet's model, `SheetOverhangScope.overhang` inside a snap sheet);
// nothing outside a snap sheet.
class SheetDragArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit SheetDragArea(QQuickItem *parent = nullptr);
    QObject *model() const { return model_; }
    void setModel(QObject *model);

signals:
    void modelChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override { handle(event); }
    void mouseMoveEvent(QMouseEvent *event) override { handle(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { handle(event); }
    void touchEvent(QTouchEvent *event) override { handle(event); }
    void mouseUngrabEvent() override;
    void touchUngrabEvent() override;

private:
    void handle(QPointerEvent *event);

    QPointer<SheetModel> model_;
    SheetSurfaceDrag drag_;
};

} // namespace veltrin::sheets

#pragma once

// Where a snap sheet stands on screen. The viewport fills the overlay; it
// lays the sheet out at its current height (the model's stops computed for
// the viewport's height and the keyboard inset) and the content at the
// height the model asks for, and places the sheet with a transform: its top
// at its height plus the keyboard above the bottom edge, slid down by the
// part of the presentation still missing, and shrunk about its top centre
// and raised while another snap sheet covers it. Presentation and cover
// changes only move the sheet (its y and scale); the model's changes and a
// new keyboard inset lay it out again.
//
// Drags that start on the sheet but not on a list inside it move the sheet
// (stretching past its tallest stop), also when an item inside (a page, a
// button) took the press; a wheel or trackpad step that no list
// took moves it one stop, once per burst (a pause of 500 ms between steps).

#include "veltrin/sheets/sheet_drag.h"
#include "veltrin/sheets/sheet_route.h"

#include <QPointer>
#include <QQuickItem>
#include <optional>

namespace veltrin::sheets {

class SheetViewport : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veltrin::sheets::SnapSheetRoute *route READ route WRITE setRoute NOTIFY routeChanged)
    // The bottom view inset (the on-screen keyboard).
    Q_PROPERTY(double keyboard READ keyboard WRITE setKeyboard NOTIFY keyboardChanged)
    // The moving surface and the content box inside it.
    Q_PROPERTY(QQuickItem *sheet READ sheet WRITE setSheet NOTIFY sheetChanged)
    Q_PROPERTY(QQuickItem *content READ content WRITE setContent NOTIFY contentChanged)
    // The content's natural height (0: it fills whatever it is given).
    Q_PROPERTY(double naturalHeight READ naturalHeight WRITE setNaturalHeight NOTIFY naturalHeightChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)
public:
    static constexpr double kCoverShrink = 0.08350000000000002;
    static constexpr double kCoverRise = 14;
    static constexpr ulong kWheelPauseMs = 500;

    explicit SheetViewport(QQuickItem *parent = nullptr);
    ~SheetViewport() override;

    SnapSheetRoute *route() const { return route_; }
    void setRoute(SnapSheetRoute *route);
    double keyboard() const { return keyboard_; }
    void setKeyboard(double keyboard);
    QQuickItem *sheet() const { return sheet_; }
    void setSheet(QQuickItem *sheet);
    QQuickItem *content() const { return content_; }
    void setContent(QQuickItem *content);
    double naturalHeight() const { return naturalHeight_; }
    void setNaturalHeight(double height);
    bool dragging() const { return drag_.dragging(); }

    // Only the sheet takes input; the rest of the viewport lets it through
    // to the barrier.
    bool contains(const QPointF &point) const override;

signals:
    void routeChanged();
    void keyboardChanged();
    void sheetChanged();
    void contentChanged();
    void naturalHeightChanged();
    void draggingChanged();

protected:
    void geometryChange(const QRectF &next, const QRectF &previous) override;
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void relayout();
    void place();
    void pointer(QPointerEvent *event);

    QPointer<SnapSheetRoute> route_;
    QList<QMetaObject::Connection> routeConnections_;
    double keyboard_ = 0;
    QPointer<QQuickItem> sheet_;
    QPointer<QQuickItem> content_;
    double naturalHeight_ = 0;
    bool layingOut_ = false;
    bool again_ = false;

    SheetSurfaceDrag drag_;
    // A press on an item inside the sheet that is no list and no drag area
    // of its own (a page's route host, a button): a vertical drag from it
    // moves the sheet.
    SheetSurfaceDrag childDrag_;
    std::optional<ulong> lastWheel_;
};

} // namespace veltrin::sheets

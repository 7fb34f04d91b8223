#pragma once

// Where the text loupe (the magnifier above the caret while a selection
// handle is dragged) sits: centred on the finger, kept 10 px from the
// screen edges, lifted above the caret line, following a finger below the
// line a tenth of the way.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace veltrin {

struct TextLoupeGeometry {
    static constexpr QSizeF size{80, 47.5};
    static constexpr double magnification = 1.25;
    static constexpr double screenMargin = 10;
    static constexpr double lift = 26;
    static constexpr double slideIn = 26;
    static constexpr int inOutMs = 150;
    static constexpr int moveMs = 45;
};

struct TextLoupePlacement {
    QPointF topLeft;
    // The caret line's offset from the focal line (0 or negative).
    double focalCorrection = 0;
    // The magnifier's focal point relative to the lens centre.
    QPointF focalPoint() const { return {0, focalCorrection + 49.75}; }
};

TextLoupePlacement placeTextLoupe(const QRectF &caretRect, const QPointF &globalGesture, double screenWidth);

// The lens's vertical offset and opacity at in/out progress v (0..1).
inline double textLoupeSlide(double v) { return (1 - v) * TextLoupeGeometry::slideIn; }

// The loupe's placement for QML (TextLoupe.qml): from the caret rectangle
// and the finger's position in the coordinates of `space` (the overlay the
// loupe lies in, as wide as the screen), where the lens goes and which part
// of `sourceItem` it shows: the caret's centre line at the lens's x,
// magnified 1.25 times.
class TextLoupePlacer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QRectF caretRect READ caretRect WRITE setCaretRect NOTIFY inputChanged)
    Q_PROPERTY(QPointF gesturePosition READ gesturePosition WRITE setGesturePosition NOTIFY inputChanged)
    Q_PROPERTY(QQuickItem *space READ space WRITE setSpace NOTIFY inputChanged)
    Q_PROPERTY(QQuickItem *sourceItem READ sourceItem WRITE setSourceItem NOTIFY inputChanged)
    Q_PROPERTY(double lensX READ lensX NOTIFY placed)
    Q_PROPERTY(double lensY READ lensY NOTIFY placed)
    Q_PROPERTY(double focalCorrection READ focalCorrection NOTIFY placed)
    // The part of sourceItem under the lens, in its own coordinates.
    Q_PROPERTY(QRectF sourceRect READ sourceRect NOTIFY placed)
public:
    explicit TextLoupePlacer(QObject *parent = nullptr) : QObject(parent) {}

    QRectF caretRect() const { return caretRect_; }
    void setCaretRect(const QRectF &rect);
    QPointF gesturePosition() const { return gesture_; }
    void setGesturePosition(const QPointF &position);
    QQuickItem *space() const { return space_; }
    void setSpace(QQuickItem *space);
    QQuickItem *sourceItem() const { return source_; }
    void setSourceItem(QQuickItem *item);

    double lensX() const { return placement_.topLeft.x(); }
    double lensY() const { return placement_.topLeft.y(); }
    double focalCorrection() const { return placement_.focalCorrection; }
    QRectF sourceRect() const { return sourceRect_; }

signals:
    void inputChanged();
    void placed();

private:
    void reposition();

    QRectF caretRect_;
    QPointF gesture_;
    QPointer<QQuickItem> space_;
    QPointer<QQuickItem> source_;
    QMetaObject::Connection widthConnection_;
    TextLoupePlacement placement_;
    QRectF sourceRect_;
};

} // namespace veltrin
